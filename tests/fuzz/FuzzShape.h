#pragma once

// The element class the saveable-element target reads and its seeds are
// written with: a size, a label and an optional nested element. Include it
// in one file of a program only, since it registers the class by name.

#include "core/SaveableClassRecord.h"
#include "core/SaveableElement.h"
#include "core/Serialize.h"

#include <string>

namespace
{

class CFuzzShape : public CSaveableElement
{
public:
    bool Serialize(CIOStream& stream, bool write) override
    {
        return CSaveableElement::Serialize(stream, write) &&
               SerializeInt32(&m_Size, stream, write) && SerializeString(&m_Label, stream, write) &&
               SerializeSaveablePointer(m_pChild, stream, write);
    }
    ~CFuzzShape() override { delete m_pChild; }
    const char* GetClassName() const override { return "CFuzzShape"; }

    int32_t m_Size = 0;
    std::string m_Label;
    CSaveableElement* m_pChild = nullptr;
};

CSaveableElement* CreateFuzzShape(const char*)
{
    return new CFuzzShape;
}

const CSaveableClassRecord g_FuzzShapeRecord("CFuzzShape", CreateFuzzShape);

} // namespace
