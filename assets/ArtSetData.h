#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of one 2D art-set file, read whole and checked through before
// any record is used: every count and offset (sprite records, frame and
// layer tables, bitmap entries) lies inside the file. The records are then
// read in place.
//
// Layout (little-endian, offsets from the file's first byte):
//   0 80 bytes not interpreted, 80 i32 bitmap count, 84 i32 sprite count,
//   88 sprite-record offsets, then bitmap-entry offsets.
//   Bitmap entry: 64 bytes not interpreted, then a palettized image.
//   Sprite record: 64-byte name (NUL-terminated), i32 frame count, frame
//   offsets.
//   Frame record: bounds (4 x i32, left -1: none), f32 duration (ms), i32
//   layer count, i32 no-bounds flag, layer offsets.
//   Layer record: source rectangle (4 x i32, inclusive), i32 x and y offset,
//   i32 bitmap key (the file offset of its bitmap entry).

// Inclusive rectangle of the art-set records.
struct CArtSetRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class CArtSetData
{
public:
    static constexpr uint32_t kHeaderSize = 88;
    static constexpr uint32_t kBitmapCountOffset = 80;
    static constexpr uint32_t kSpriteCountOffset = 84;
    static constexpr uint32_t kNameSize = 64;
    static constexpr uint32_t kSpriteHeaderSize = 68;
    static constexpr uint32_t kFrameHeaderSize = 28;
    static constexpr uint32_t kLayerSize = 28;
    // Bytes before each bitmap entry's image.
    static constexpr uint32_t kBitmapSkip = 64;
    // A larger file is refused before it is read.
    static constexpr uint32_t kMaxFileSize = 64u * 1024u * 1024u;

    // A frame record's fields.
    struct Frame
    {
        CArtSetRect bounds;
        float duration = 0.0f;
        int32_t layerCount = 0;
        int32_t noBounds = 0;
    };
    // A layer record's fields.
    struct Layer
    {
        CArtSetRect source;
        int32_t x = 0;
        int32_t y = 0;
        int32_t bitmapKey = 0;
    };

    CArtSetData() = default;
    CArtSetData(const CArtSetData&) = delete;
    CArtSetData& operator=(const CArtSetData&) = delete;

    // Reads the whole file; false (and empty) when there is no path, the
    // file cannot be read or a check fails, with one log line naming it.
    bool Load(const char* path);
    bool LoadFromMemory(const uint8_t* bytes, size_t size);
    void Clear();

    bool IsLoaded() const { return !m_Data.empty(); }
    const uint8_t* GetData() const { return m_Data.empty() ? nullptr : m_Data.data(); }
    uint32_t GetSize() const { return uint32_t(m_Data.size()); }

    int32_t GetBitmapCount() const;
    int32_t GetSpriteCount() const;
    // The offset of bitmap entry or sprite record `index`; 0 when out of range.
    uint32_t GetBitmapOffset(int32_t index) const;
    uint32_t GetSpriteOffset(int32_t index) const;
    // The file offset of the bitmap-offset table.
    uint32_t GetBitmapTableOffset() const;
    // The index of the first bitmap whose entry offset equals the key; -1
    // when none does (also without bitmaps).
    int32_t FindBitmapIndex(int32_t key) const;
    // The image of bitmap `index` and its bytes up to the end of the file;
    // null when out of range.
    const uint8_t* GetBitmapImage(int32_t index, size_t* size) const;

    // The first sprite record whose name matches without regard to case;
    // null when nothing is loaded or no name matches.
    const uint8_t* FindSprite(const char* name) const;

    // Readers of checked records (pointers into GetData()).
    static const char* SpriteName(const uint8_t* sprite);
    static int32_t SpriteFrameCount(const uint8_t* sprite);
    const uint8_t* SpriteFrame(const uint8_t* sprite, int32_t index) const;
    static Frame ReadFrame(const uint8_t* frame);
    const uint8_t* FrameLayer(const uint8_t* frame, int32_t index) const;
    static Layer ReadLayer(const uint8_t* layer);

    static int32_t ReadI32(const uint8_t* at);
    static float ReadF32(const uint8_t* at);

private:
    // Why the bytes are refused, or null when they are sound.
    const char* Check() const;

    std::vector<uint8_t> m_Data;
};
