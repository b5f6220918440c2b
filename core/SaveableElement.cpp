/*
 * Saves and loads elements and pointers to them, with one routine for both directions so the
 * layouts match. A pointer is stored as a presence byte, the class name and the element's own
 * data; loading creates the object by that name, then calls BeginLoad, Serialize and EndLoad in
 * that order.
 */
#include "core/SaveableElement.h"

#include "core/IOStream.h"
#include "core/SaveableClassRecord.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"

#include <string>

namespace
{
constexpr uint8_t kNoID = 0x80;
}

bool CSaveableElement::Serialize(CIOStream& stream, bool write)
{
    if (write)
        m_Stamp = GetGlobalStamp();
    // An ID of 0 is stored as the single byte 0x80; any other ID follows a 0 byte.
    uint8_t flag = m_ElementID == 0 ? kNoID : 0;
    if (!SerializeByteBlock(&flag, 1, stream, write))
        return false;
    // Only 0 and 0x80 are accepted: 0x81 leaves 1 after the mask and fails.
    if (!write && (flag & 0x7F) != 0)
        return false;
    if (flag == kNoID)
    {
        m_ElementID = 0;
        return true;
    }
    return SerializeUInt32(&m_ElementID, stream, write);
}

bool SerializeSaveablePointer(CSaveableElement*& pointer, CIOStream& stream, bool write)
{
    if (!write)
        pointer = nullptr;
    uint8_t present = write && pointer ? 1 : 0;
    if (!SerializeByteBlock(&present, 1, stream, write))
        return false;
    if (!present)
        return true;

    std::string name;
    if (write)
    {
        const char* className = pointer->GetClassName();
        name = className ? className : "";
    }
    const bool nameOk = SerializeString(&name, stream, write);
    // An empty name ends the record here with success; on loading the pointer stays null.
    if (!nameOk || name.empty())
        return nameOk;

    if (!write)
    {
        pointer = CreateSaveableByName(name.c_str());
        if (!pointer)
        {
            DebugPrintf("CSaveableElement: no class registered as %s\n", name.c_str());
            return false;
        }
        pointer->BeginLoad();
    }
    if (!pointer->Serialize(stream, write))
        return false;
    if (write)
        pointer->SetStamp(CSaveableElement::GetGlobalStamp());
    else
        pointer->EndLoad();
    return true;
}
