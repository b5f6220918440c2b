/*
 * Turns the type name of a UI node into a new element object. A name is first matched to a row of
 * the known-types table, and that row's own spelling is then the key for everything else. Make
 * looks among the makers added at run time before it falls back to the built-in classes, so an
 * added maker overrides without removing anything. The added makers live in one map shared by the
 * whole program.
 */
#include "ui/UIElementFactory.h"

#include "platform/DebugPrint.h"
#include "ui/3DCycleControl.h"
#include "ui/3DDropBox.h"
#include "ui/3DScrollBar.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIElement.h"
#include "ui/3DUIScrollTreeControl.h"
#include "ui/3DUITextField.h"
#include "ui/3DUITreeControl.h"
#include "ui/UIAttachPoint.h"
#include "ui/UICamera.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <algorithm>
#include <map>
#include <strings.h>

namespace UIElementFactory
{
namespace
{
std::map<std::string, Maker>& Makers()
{
    // Built on first use, so a row that registers itself during static initialisation finds a
    // working map whatever order the sources are initialised in.
    static std::map<std::string, Maker> makers;
    return makers;
}

// The element classes of the UI folder itself. Named here rather than by
// static rows in their own sources: a program links the engine as a plain
// library, which leaves out an object file nothing refers to, and its row
// with it.
Maker BuiltInMaker(const std::string& type)
{
    if (type == "button")
        return [] { return new C3DUIButton; };
    if (type == "button group")
        return [] { return new C3DUIButtonGroup; };
    if (type == "node")
        return [] { return new CUINode; };
    if (type == "scroll bar")
        return [] { return new C3DScrollBar; };
    if (type == "text field")
        return [] { return new C3DUITextField; };
    if (type == "camera")
        return [] { return new CUICamera; };
    if (type == "attach point")
        return [] { return new CUIAttachPoint; };
    if (type == "movie")
        return [] { return new CUIMovie; };
    if (type == "scroll list box")
        return [] { return new C3DScrollListBox; };
    if (type == "drop box")
        return [] { return new C3DDropBox; };
    if (type == "scroll tree control")
        return [] { return new C3DUIScrollTreeControl; };
    if (type == "tree control")
        return [] { return new C3DUITreeControl; };
    if (type == "cycle control")
        return [] { return new C3DCycleControl; };
    // Converts to an empty Maker, which Make tests for. Each type in the known-types table has a
    // branch above, so a new table row needs one here or a maker from SetMaker.
    return nullptr;
}
} // namespace

const std::vector<TypeInfo>& GetKnownTypes()
{
    // FindType hands out pointers into this vector. They stay valid because it is constant and
    // lives until the program ends.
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
    // Works on a copy, so the caller's text is unchanged: "Scroll_List_Box" becomes "Scroll List
    // Box" and matches "scroll list box".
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
    // Keyed by the table's spelling, so "Drop_Box" and "drop box" share one entry. An empty maker
    // is stored too and then hides the built-in row, so Make returns null for that type.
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
    // Looks only at added makers: a plain "button" gives an empty result although Make can build
    // one. CScopedUIElementMaker relies on this to choose between putting a maker back and
    // clearing it.
    auto found = Makers().find(info->m_Type);
    return found == Makers().end() ? Maker() : found->second;
}

C3DUIElement* Make(const TypeInfo& type)
{
    auto found = Makers().find(type.m_Type);
    Maker maker = found != Makers().end() ? found->second : BuiltInMaker(type.m_Type);
    if (!maker)
    {
        DebugPrintf("UIElementFactory: no element class for type \"%s\"\n", type.m_Type);
        return nullptr;
    }
    return maker();
}
} // namespace UIElementFactory
