/*
 * Keeps a whole art set file in one buffer and reads sprites, frames, layers and bitmaps in place.
 * Both load methods clear the old data, copy the new bytes and run Check, which proves the offsets
 * once so that the accessors can follow them without testing again. Offsets count from the start
 * of the file, and lead from sprite to frame to layer. Pointers handed out point into the buffer,
 * so they end with the next load or Clear.
 */
#include "assets/ArtSetData.h"

#include "core/Files.h"
#include "platform/DebugPrint.h"

#include <strings.h>

#include <cstring>
#include <unordered_set>

// Records may start at any byte offset, so memcpy is used in place of a cast that would need
// alignment; the bytes are taken in the machine's own order.
int32_t CArtSetData::ReadI32(const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return int32_t(value);
}

float CArtSetData::ReadF32(const uint8_t* at)
{
    float value = 0.0f;
    std::memcpy(&value, at, 4);
    return value;
}

bool CArtSetData::Load(const char* path)
{
    // The old set is dropped before the path is looked at, so a failed load leaves the object
    // empty, not unchanged.
    Clear();
    if (!path || !*path)
        return false;
    uint32_t size = 0;
    // One byte past the limit tells a file that is too large.
    uint8_t* bytes = LoadFile(path, &size, 0, int(kMaxFileSize) + 1);
    if (!bytes)
    {
        DebugPrintf("CArtSetData: cannot read %s\n", path);
        return false;
    }
    if (size > kMaxFileSize)
    {
        FreeFileBuffer(bytes);
        DebugPrintf("CArtSetData: %s is too large\n", path);
        return false;
    }
    // The bytes are copied into the vector so that the loader's buffer can be freed before Check,
    // whatever its outcome.
    m_Data.assign(bytes, bytes + size);
    FreeFileBuffer(bytes);
    if (const char* fault = Check())
    {
        DebugPrintf("CArtSetData: %s refused: %s\n", path, fault);
        m_Data.clear();
        return false;
    }
    return true;
}

bool CArtSetData::LoadFromMemory(const uint8_t* bytes, size_t size)
{
    Clear();
    if (!bytes || size == 0 || size > kMaxFileSize)
    {
        DebugPrintf("CArtSetData: refused: %s\n", size ? "too large" : "no data");
        return false;
    }
    m_Data.assign(bytes, bytes + size);
    if (const char* fault = Check())
    {
        DebugPrintf("CArtSetData: refused: %s\n", fault);
        m_Data.clear();
        return false;
    }
    return true;
}

void CArtSetData::Clear()
{
    m_Data.clear();
    // clear alone keeps the capacity; this asks for the memory back as well.
    m_Data.shrink_to_fit();
}

// Returns null when the data is sound, otherwise a phrase for the log. Each count is tested before
// the table it sizes is read, and each record before its fields are.
const char* CArtSetData::Check() const
{
    const uint64_t size = m_Data.size();
    const uint8_t* base = m_Data.data();
    if (size < kHeaderSize)
        return "shorter than its header";
    const int32_t bitmaps = ReadI32(base + kBitmapCountOffset);
    const int32_t sprites = ReadI32(base + kSpriteCountOffset);
    if (bitmaps < 0 || sprites < 0)
        return "a negative count";
    // The sum is done in 64 bits: two counts of 2^31 - 1 need about 16 GiB here, where 32 bits
    // would wrap to a small number and pass.
    if (kHeaderSize + 4 * (uint64_t(bitmaps) + uint64_t(sprites)) > size)
        return "more sprites and bitmaps than the file holds";
    // A record of `bytes` bytes at `offset` lies inside the file.
    auto inside = [size](int32_t offset, uint64_t bytes)
    { return offset >= 0 && uint64_t(offset) + bytes <= size; };

    // The bitmap table follows the sprite table directly: with 3 sprites it starts 12 bytes after
    // the header.
    const uint32_t bitmapTable = kHeaderSize + 4 * uint32_t(sprites);
    for (int32_t b = 0; b < bitmaps; ++b)
        if (!inside(ReadI32(base + bitmapTable + 4 * uint32_t(b)), kBitmapSkip))
            return "a bitmap entry lies outside the file";

    // Records may be shared; each is checked once, so the work stays in
    // proportion to the file.
    std::unordered_set<int32_t> seenSprites, seenFrames, seenLayers;
    for (int32_t s = 0; s < sprites; ++s)
    {
        const int32_t sprite = ReadI32(base + kHeaderSize + 4 * uint32_t(s));
        // Skipping a repeat loses nothing, since a fault at its first visit would already have
        // returned.
        if (!seenSprites.insert(sprite).second)
            continue;
        if (!inside(sprite, kSpriteHeaderSize))
            return "a sprite record lies outside the file";
        // SpriteName hands these bytes out as a C string, so the ending zero must fall within the
        // name field.
        if (!std::memchr(base + sprite, 0, kNameSize))
            return "a sprite name is not ended";
        const int32_t frames = ReadI32(base + sprite + kNameSize);
        // The header was proven inside first, because the frame count is read from it; this second
        // test adds the table of 4 bytes per frame.
        if (frames < 0 || !inside(sprite, kSpriteHeaderSize + 4 * uint64_t(frames)))
            return "a sprite's frame table lies outside the file";
        for (int32_t f = 0; f < frames; ++f)
        {
            const int32_t frame = ReadI32(base + sprite + kSpriteHeaderSize + 4 * uint32_t(f));
            if (!seenFrames.insert(frame).second)
                continue;
            if (!inside(frame, kFrameHeaderSize))
                return "a frame record lies outside the file";
            // Byte 20 is the layer count that ReadFrame and FrameLayer read too, so the three must
            // agree.
            const int32_t layers = ReadI32(base + frame + 20);
            if (layers < 0 || !inside(frame, kFrameHeaderSize + 4 * uint64_t(layers)))
                return "a frame's layer table lies outside the file";
            for (int32_t l = 0; l < layers; ++l)
            {
                const int32_t layer = ReadI32(base + frame + kFrameHeaderSize + 4 * uint32_t(l));
                if (seenLayers.insert(layer).second && !inside(layer, kLayerSize))
                    return "a layer record lies outside the file";
            }
        }
    }
    return nullptr;
}

int32_t CArtSetData::GetBitmapCount() const
{
    // Data that stays loaded has passed Check, so a buffer that is not empty holds a full header.
    return m_Data.empty() ? 0 : ReadI32(m_Data.data() + kBitmapCountOffset);
}

int32_t CArtSetData::GetSpriteCount() const
{
    return m_Data.empty() ? 0 : ReadI32(m_Data.data() + kSpriteCountOffset);
}

uint32_t CArtSetData::GetBitmapTableOffset() const
{
    return kHeaderSize + 4 * uint32_t(GetSpriteCount());
}

uint32_t CArtSetData::GetBitmapOffset(int32_t index) const
{
    // An index out of range gives 0, which callers cannot tell from a stored offset of 0.
    if (index < 0 || index >= GetBitmapCount())
        return 0;
    return uint32_t(ReadI32(m_Data.data() + GetBitmapTableOffset() + 4 * uint32_t(index)));
}

uint32_t CArtSetData::GetSpriteOffset(int32_t index) const
{
    if (index < 0 || index >= GetSpriteCount())
        return 0;
    return uint32_t(ReadI32(m_Data.data() + kHeaderSize + 4 * uint32_t(index)));
}

// The key is matched against the file offsets in the bitmap table, not against an index; when
// entries repeat an offset, the first one wins.
int32_t CArtSetData::FindBitmapIndex(int32_t key) const
{
    const int32_t count = GetBitmapCount();
    for (int32_t b = 0; b < count; ++b)
        if (GetBitmapOffset(b) == uint32_t(key))
            return b;
    return -1;
}

const uint8_t* CArtSetData::GetBitmapImage(int32_t index, size_t* size) const
{
    if (index < 0 || index >= GetBitmapCount())
        return nullptr;
    const uint32_t at = GetBitmapOffset(index) + kBitmapSkip;
    // This is the distance to the end of the file, not the image's own length: in a file of 1000
    // bytes, an image at 400 reports 600. Check ensures the subtraction cannot wrap.
    if (size)
        *size = m_Data.size() - at;
    return m_Data.data() + at;
}

// Compares names without regard to case, in table order, so the first of several equal names is
// returned.
const uint8_t* CArtSetData::FindSprite(const char* name) const
{
    if (!name || m_Data.empty())
        return nullptr;
    const int32_t count = GetSpriteCount();
    for (int32_t s = 0; s < count; ++s)
    {
        const uint8_t* sprite = m_Data.data() + GetSpriteOffset(s);
        if (strcasecmp(SpriteName(sprite), name) == 0)
            return sprite;
    }
    return nullptr;
}

const char* CArtSetData::SpriteName(const uint8_t* sprite)
{
    return reinterpret_cast<const char*>(sprite);
}

// The pointer must be a sprite record from this data, such as FindSprite returns; null is not
// tested here.
int32_t CArtSetData::SpriteFrameCount(const uint8_t* sprite)
{
    return ReadI32(sprite + kNameSize);
}

const uint8_t* CArtSetData::SpriteFrame(const uint8_t* sprite, int32_t index) const
{
    if (index < 0 || index >= SpriteFrameCount(sprite))
        return nullptr;
    // The stored offset is relative to the file, not to the sprite, which is why this method needs
    // the object and SpriteFrameCount does not.
    return m_Data.data() + ReadI32(sprite + kSpriteHeaderSize + 4 * uint32_t(index));
}

// Copies the fields out, so the result stays valid after the set is cleared, unlike the record
// pointer.
CArtSetData::Frame CArtSetData::ReadFrame(const uint8_t* frame)
{
    Frame out;
    out.bounds = {ReadI32(frame), ReadI32(frame + 4), ReadI32(frame + 8), ReadI32(frame + 12)};
    out.duration = ReadF32(frame + 16);
    out.layerCount = ReadI32(frame + 20);
    out.noBounds = ReadI32(frame + 24);
    return out;
}

const uint8_t* CArtSetData::FrameLayer(const uint8_t* frame, int32_t index) const
{
    // The bound is the count Check used to prove the layer table, so an accepted index reads an
    // entry already checked.
    if (index < 0 || index >= ReadI32(frame + 20))
        return nullptr;
    return m_Data.data() + ReadI32(frame + kFrameHeaderSize + 4 * uint32_t(index));
}

// Reads seven 4-byte fields, 28 bytes from the start of the record.
CArtSetData::Layer CArtSetData::ReadLayer(const uint8_t* layer)
{
    Layer out;
    out.source = {ReadI32(layer), ReadI32(layer + 4), ReadI32(layer + 8), ReadI32(layer + 12)};
    out.x = ReadI32(layer + 16);
    out.y = ReadI32(layer + 20);
    out.bitmapKey = ReadI32(layer + 24);
    return out;
}
