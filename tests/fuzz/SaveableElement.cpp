// Saveable elements created by the class name stored in the data: known and
// unknown names, and the element's own fields after it.

#include "core/SaveableElement.h"
#include "core/MemoryIOStream.h"
#include "core/SaveableClassRecord.h"
#include "core/Serialize.h"
#include "tests/fuzz/FuzzSupport.h"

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

CSaveableElement* CreateShape(const char*)
{
    return new CFuzzShape;
}

const CSaveableClassRecord g_ShapeRecord("CFuzzShape", CreateShape);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0; // each level of nesting costs a few bytes: keep the depth sane
    CMemoryIOStream in;
    in.SetMemory(data, static_cast<int>(size), false);
    CSaveableElement* element = nullptr;
    SerializeSaveablePointer(element, in, false);
    delete element;
    return 0;
}
