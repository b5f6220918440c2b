#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "object messages are little-endian records read in place");

// Addressees with fixed IDs; objects of the world start at 2.
constexpr uint32_t kWorldObjectId = 0;
constexpr uint32_t kSessionManagerObjectId = 1;

// Message types the engine core handles itself. Other types belong to the
// classes that send and receive them.
constexpr uint8_t kObjectMessageBundle = 1;
constexpr uint8_t kObjectMessageCreate = 3;         // create and activate
constexpr uint8_t kObjectMessageCreateInactive = 4; // create without activating
constexpr uint8_t kObjectMessageDestroy = 9;

// An object message: a record of `m_Size` bytes, this 7-byte header included,
// addressed to the object with `m_ObjectID`. Packed without gaps and
// little-endian, so a record is sent and stored byte for byte. The payload
// follows the header.
//
// A bundle (type 1, addressed to the world) carries a count byte at offset 7
// and from offset 8 that many complete messages back to back.
//
// A create message (types 3 and 4) carries from offset 7: u32 the sender's
// world tick count, u8 the object type for the factory, u32 the owner ID,
// then the class's own data.
struct __attribute__((packed)) ObjectMessage
{
    static constexpr size_t kHeaderSize = 7;
    static constexpr size_t kBundleHeaderSize = 8;
    static constexpr size_t kBundleCountOffset = 7;
    static constexpr size_t kCreateTickOffset = 7;
    static constexpr size_t kCreateObjectTypeOffset = 11;
    static constexpr size_t kCreateOwnerOffset = 12;
    static constexpr size_t kCreateHeaderSize = 16;

    uint16_t m_Size;
    uint32_t m_ObjectID;
    uint8_t m_Type;

    const uint8_t* GetBytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* GetBytes() { return reinterpret_cast<uint8_t*>(this); }

    // Little-endian fields at a byte offset from the start of the record.
    // The caller has checked that the record is long enough.
    uint8_t ReadUInt8(size_t offset) const { return GetBytes()[offset]; }
    uint32_t ReadUInt32(size_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, GetBytes() + offset, sizeof(value));
        return value;
    }
    void WriteUInt8(size_t offset, uint8_t value) { GetBytes()[offset] = value; }
    void WriteUInt32(size_t offset, uint32_t value)
    {
        std::memcpy(GetBytes() + offset, &value, sizeof(value));
    }
};
static_assert(sizeof(ObjectMessage) == ObjectMessage::kHeaderSize);

// Writes a header into `bytes` (at least `size` bytes; the payload is left as
// it is) and returns the record.
inline ObjectMessage* InitObjectMessage(void* bytes, uint16_t size, uint32_t objectId, uint8_t type)
{
    auto* message = static_cast<ObjectMessage*>(bytes);
    message->m_Size = size;
    message->m_ObjectID = objectId;
    message->m_Type = type;
    return message;
}
