/*
 * Saves the layers of a group that have content, either as numbered image files or as one archive.
 * Both ways skip empty layers and number the rest without gaps, so a number is a position among
 * the saved layers and not in m_Layers. The image files are written first and the group's leftover
 * numbered files deleted after that; the archive is put together in memory and reaches the disk in
 * a single call at the end.
 */
#include "assets/MobFile.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "platform/DebugPrint.h"
#include "terrain/BitmapLayers.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>

namespace
{
// The folder part of a group name (through its last backslash, else its
// last slash) and the rest.
void SplitGroupName(const std::string& name, std::string& folder, std::string& base)
{
    size_t cut = name.rfind('\\');
    if (cut == std::string::npos)
        cut = name.rfind('/');
    folder = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
    base = cut == std::string::npos ? name : name.substr(cut + 1);
}

// The number of a file of this group, "<base>NN.tga" or "<base>NN.tex",
// or -1 for any other file.
int GroupFileNumber(const char* fileName, const std::string& base)
{
    // Two digits and a four-character extension make the 6: for base "Rock", "Rock07.tga" has 10
    // characters and gives 7. The exact length keeps out groups whose names merely begin with this
    // base.
    const size_t n = base.size();
    if (std::strlen(fileName) != n + 6 || strncasecmp(fileName, base.c_str(), n) != 0)
        return -1;
    const char* tail = fileName + n;
    if (!std::isdigit(uint8_t(tail[0])) || !std::isdigit(uint8_t(tail[1])))
        return -1;
    if (strcasecmp(tail + 2, ".tga") != 0 && strcasecmp(tail + 2, ".tex") != 0)
        return -1;
    return (tail[0] - '0') * 10 + (tail[1] - '0');
}
} // namespace

bool CBitmapLayerGroup::SaveTargas()
{
    // Every layer first: the old files stay until the new ones are written.
    std::set<int> written;
    // Counts from 1 and moves on only after a successful save.
    int number = 1;
    for (CBitmapLayerDescriptor* layer : m_Layers)
    {
        if (!layer->HasContent())
            continue;
        char path[1024];
        std::snprintf(path, sizeof(path), "%s%.2d.tga", m_Name.c_str(), number);
        if (!layer->Save(path))
        {
            DebugPrintf("CBitmapLayerGroup: could not write %s; no layer file was removed.\n",
                        path);
            return false;
        }
        written.insert(number++);
    }

    // Then this group's own numbered files that this save did not write.
    std::string folder, base;
    SplitGroupName(m_Name, folder, base);
    std::vector<std::string> files;
    const std::string scanned = folder.empty() ? std::string(".") : folder;
    ScanDirectory(scanned.c_str(), "*.tga", files, false);
    ScanDirectory(scanned.c_str(), "*.tex", files, false);
    // If no layer had content, the set is empty and every numbered file found for the group is
    // deleted.
    for (const std::string& file : files)
    {
        const int n = GroupFileNumber(GetFileNameFromPath(file.c_str()), base);
        if (n >= 0 && !written.count(n))
            DeleteFileByName(file.c_str());
    }
    return true;
}

bool CBitmapLayerGroup::SaveArchive()
{
    std::vector<CBitmapLayerDescriptor*> saved;
    for (CBitmapLayerDescriptor* layer : m_Layers)
        if (layer->HasContent())
            saved.push_back(layer);
    DebugPrintf("ShadedMesh: Writing Textures To File...\n");

    CMemoryIOStream bodies;
    std::vector<CMobfileRecord> records(saved.size());
    // Offsets are kept while the bodies are written, and turned into pointers only once the stream
    // has stopped growing. Bodies of 100 and 40 bytes start at 0 and 100.
    std::vector<uint32_t> starts;
    for (size_t i = 0; i < saved.size(); ++i)
    {
        const int start = bodies.Tell();
        if (!saved[i]->Serialize(bodies, 0x3000))
            return false;
        CMobfileRecord& record = records[i];
        // Numbers in the archive start at 0, unlike those of the image files.
        std::snprintf(record.name, sizeof(record.name), "%s%.2d.tex", m_Name.c_str(), int(i));
        record.kind = int32_t(i);
        record.index = -1;
        record.size = uint32_t(bodies.Tell() - start);
        starts.push_back(uint32_t(start));
    }
    const uint8_t* memory = bodies.GetMemory();
    std::vector<const uint8_t*> data;
    for (uint32_t start : starts)
        data.push_back(memory + start);

    // The data pointers lead into the memory of bodies, so that stream must live until this call
    // is done.
    CMemoryIOStream archive;
    if (!WriteMobfile(archive, records, data))
        return false;
    const std::string path = m_Name + ".mob";
    return SaveFile(path.c_str(), archive.GetMemory(), uint32_t(archive.GetSize()));
}
