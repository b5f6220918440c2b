/*
 * Turns asset references into text names and back. Both directions rely on the same separators (@,
 * # and $), so a change to one needs the same change in the other.
 */
#include "assets/ReferenceName.h"

#include "assets/MobReference.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

void ComposeOffsetName(const char* fileName, uint32_t offset, std::string& out)
{
    out = fileName ? fileName : "";
    out += '@';
    out += std::to_string(offset);
}

void ComposeReferenceName(const CMobReference& reference, std::string& out)
{
    if (reference.GetIndex() == -1 && reference.GetRawOffset() == 0)
        out = reference.GetFileName();
    else if (reference.GetRawOffset() != 0)
        ComposeOffsetName(reference.GetFileName().c_str(), reference.GetRawOffset(), out);
    else
    {
        out = reference.GetFileName();
        out += '#';
        out += std::to_string(reference.GetIndex());
        if (reference.GetKind() != -1)
        {
            out += '$';
            out += std::to_string(reference.GetKind());
        }
    }
}

void ParseReferenceName(const char* text, CMobReference& reference)
{
    const std::string name = text ? text : "";
    int32_t index = -1;
    int32_t kind = -1;
    uint32_t offset = 0;
    size_t nameEnd = name.size();
    // Scanning from the end lets the last # or @ decide. A $ before a digit sets the kind without
    // stopping the scan, because the index stands to its left: "a.mob#12$3" gives kind 3, then
    // index 12 and file "a.mob".
    for (size_t i = name.size(); i-- > 0;)
    {
        const char c = name[i];
        if (c == '$' && i + 1 < name.size() &&
            std::isdigit(static_cast<unsigned char>(name[i + 1])))
        {
            kind = int32_t(std::strtol(name.c_str() + i + 1, nullptr, 10));
            nameEnd = i;
        }
        else if (c == '#')
        {
            index = int32_t(std::strtol(name.c_str() + i + 1, nullptr, 10));
            nameEnd = i;
            break;
        }
        else if (c == '@')
        {
            offset = uint32_t(std::strtoul(name.c_str() + i + 1, nullptr, 10));
            nameEnd = i;
            break;
        }
    }
    const std::string file = name.substr(0, nameEnd);
    // Offset 0 counts as no offset, so "x@0" becomes an entry of file "x" with index -1 and kind
    // -1.
    if (offset != 0)
        reference.SetFileRange(file.c_str(), offset, 1);
    else
        reference.SetEntry(file.c_str(), index, kind);
}
