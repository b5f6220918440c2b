#include "ui/UIElementFactory.h"

#include "platform/DebugPrint.h"
#include "ui/3DUIElement.h"

#include <algorithm>
#include <map>
#include <strings.h>

namespace UIElementFactory
{
namespace
{
std::map<std::string, Maker>& Makers()
{
    static std::map<std::string, Maker> makers;
    return makers;
}
} // namespace

const std::vector<TypeInfo>& GetKnownTypes()
{
    static const std::vector<TypeInfo> types = {
        {"button", kFirstPass},
        {"button group", kFirstPass},
        {"node", kFirstPass},
        {"scroll bar", kFirstPass},
        {"scroll list box", kFirstPass},
        {"cycle control", kFirstPass},
        {"scroll tree control", kFirstPass},
        {"drop box", kFirstPass},
        {"text field", kSecondPass},
        {"attach point", kSecondPass},
        {"camera", kSecondPass},
        {"tree control", kSecondPass},
        {"movie", kSecondPass},
    };
    return types;
}

const TypeInfo* FindType(const std::string& value)
{
    std::string spaced = value;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    for (const TypeInfo& type : GetKnownTypes())
        if (strcasecmp(type.m_Type, spaced.c_str()) == 0)
            return &type;
    return nullptr;
}

bool SetMaker(const char* type, Maker maker)
{
    const TypeInfo* info = type ? FindType(type) : nullptr;
    if (!info)
        return false;
    Makers()[info->m_Type] = std::move(maker);
    return true;
}

void ClearMaker(const char* type)
{
    if (const TypeInfo* info = type ? FindType(type) : nullptr)
        Makers().erase(info->m_Type);
}

Maker GetMaker(const char* type)
{
    const TypeInfo* info = type ? FindType(type) : nullptr;
    if (!info)
        return {};
    auto found = Makers().find(info->m_Type);
    return found == Makers().end() ? Maker() : found->second;
}

C3DUIElement* Make(const TypeInfo& type)
{
    auto found = Makers().find(type.m_Type);
    if (found == Makers().end() || !found->second)
    {
        DebugPrintf("UIElementFactory: no element class for type \"%s\"\n", type.m_Type);
        return nullptr;
    }
    return found->second();
}
} // namespace UIElementFactory
