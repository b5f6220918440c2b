#pragma once

#include <functional>
#include <string>
#include <vector>

class C3DUIElement;

// The classes the UI factory makes, by the "type" value of a node's string
// attach point. The UI folder's own element classes (buttons, button groups,
// nodes, text fields, cameras, attach points, movies) are built-in rows;
// others add theirs with SetMaker (or a static CUIElementFactoryRow in a
// source the program refers to). A type with no row makes no element.
namespace UIElementFactory
{
enum Pass
{
    kFirstPass,  // the node's one element (buttons, groups, nodes, lists)
    kSecondPass, // one per attach point (text fields, cameras, movies)
};

using Maker = std::function<C3DUIElement*()>;

// The types and passes the UI meshes use; a row may only be added for one.
struct TypeInfo
{
    const char* m_Type;
    Pass m_Pass;
};
const std::vector<TypeInfo>& GetKnownTypes();

// The type a property value names: underscores count as spaces, case is
// ignored. Null when it names none of the known types.
const TypeInfo* FindType(const std::string& value);

// Adds or replaces the maker of a known type, ahead of its built-in row;
// false for an unknown type.
bool SetMaker(const char* type, Maker maker);
// Removes the maker SetMaker gave; the built-in row, if any, holds again
// (tests put their rows back this way).
void ClearMaker(const char* type);
// The maker of a known type; empty when it has none.
Maker GetMaker(const char* type);
// A new element of the type, or null (with one line in the log) when no
// class has been added for it.
C3DUIElement* Make(const TypeInfo& type);
} // namespace UIElementFactory

// Adds its row at static initialisation.
struct CUIElementFactoryRow
{
    CUIElementFactoryRow(const char* type, UIElementFactory::Maker maker)
    {
        UIElementFactory::SetMaker(type, std::move(maker));
    }
};

// Replaces a type's row for its own lifetime and puts the previous row (or
// none) back at its end: tests stand in their own classes this way.
class CScopedUIElementMaker
{
public:
    CScopedUIElementMaker(const char* type, UIElementFactory::Maker maker)
        : m_Type(type), m_Previous(UIElementFactory::GetMaker(type))
    {
        UIElementFactory::SetMaker(type, std::move(maker));
    }
    ~CScopedUIElementMaker()
    {
        if (m_Previous)
            UIElementFactory::SetMaker(m_Type.c_str(), std::move(m_Previous));
        else
            UIElementFactory::ClearMaker(m_Type.c_str());
    }
    CScopedUIElementMaker(const CScopedUIElementMaker&) = delete;
    CScopedUIElementMaker& operator=(const CScopedUIElementMaker&) = delete;

private:
    std::string m_Type;
    UIElementFactory::Maker m_Previous;
};
