#pragma once

#include <cstdint>

class CIOStream;

// Base of engine objects that serialise themselves with one operation that
// both reads and writes. Where the class is only known at load time, the
// writer stores the class name and the reader creates the object by that
// name (SerializeSaveablePointer, CSaveableClassRecord).
class CSaveableElement
{
public:
    CSaveableElement() = default;
    virtual ~CSaveableElement() = default;

    // The element header: one flag byte (0x80: no ID, 0x00: a 32-bit ID
    // follows). Subclasses call it first, then transfer their own fields.
    virtual bool Serialize(CIOStream& stream, bool write);
    // The registered class name; a class written by pointer must answer one.
    virtual const char* GetClassName() const { return nullptr; }
    virtual uint32_t GetSaveFlags() const { return 0x80000000u; }
    // Called on a new object before it is read by pointer, and after a
    // successful read.
    virtual void BeginLoad() {}
    virtual void EndLoad() {}
    virtual void AfterSerialize() {}

    uint32_t GetStamp() const { return m_Stamp; }
    void SetStamp(uint32_t stamp) { m_Stamp = stamp; }
    uint32_t GetElementID() const { return m_ElementID; }
    void SetElementID(uint32_t id) { m_ElementID = id; }

    // The stamp that writes store; always 0 in this program.
    static uint32_t GetGlobalStamp() { return 0; }

private:
    uint32_t m_Stamp = 0;
    uint32_t m_ElementID = 0;
};

// Writes or reads an object by class name: a presence byte, the class name
// (u32 length and characters), then the object's own data. Reading creates
// the object through the class table; an unknown name fails, leaving the
// pointer null. The caller owns whatever the pointer holds afterwards.
bool SerializeSaveablePointer(CSaveableElement*& pointer, CIOStream& stream, bool write);
