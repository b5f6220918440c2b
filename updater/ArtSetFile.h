#pragma once

#include "updater/BackBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace updater
{

class CArtSetFile;

// One named picture of an art file, with its frames. The frame data stays
// in the file's memory; the file checked all of it when it loaded.
class CArtSetSprite
{
public:
    CArtSetSprite(const CArtSetFile& file, size_t entry);

    // Past the end: 0 when looping, else the last; below 0: the last when
    // looping, else 0.
    void SetFrame(int index);
    int GetFrame() const { return m_Frame; }
    int GetFrameCount() const { return m_FrameCount; }
    void SetLooping(bool looping) { m_bLooping = looping; }
    void SetPosition(float x, float y)
    {
        m_X = x;
        m_Y = y;
    }
    void SetVisible(bool visible) { m_bVisible = visible; }
    void SetClip(int left, int top, int right, int bottom);

    // Of the current frame's first chunk; 0 without chunks.
    int GetWidth() const;
    int GetHeight() const;
    // Draws the current frame at its position plus (dx, dy), leaving
    // transparent pixels (colour index 0).
    void Draw(CBackBuffer* target, int dx, int dy) const;
    bool HitTest(float x, float y) const;

private:
    const CArtSetFile& m_File;
    size_t m_Entry;
    int m_Frame = 0;
    int m_FrameCount = 0;
    float m_X = 0;
    float m_Y = 0;
    bool m_bLooping = true;
    bool m_bVisible = true;
    int m_Clip[4] = {0, 0, 1000000, 1000000};
};

// The launcher's art file, read whole into memory and checked through
// before any sprite is made: every count and offset against the file's
// size, every picture's header, palette and pixels.
class CArtSetFile
{
public:
    static constexpr size_t kMaxFileSize = 64 * 1024 * 1024;
    static constexpr size_t kNameSize = 64;
    static constexpr size_t kPictureSkip = 64; // bytes before each chunk's picture

    static CArtSetFile* Create();
    static void Release(CArtSetFile* file);
    // Every art file created and not yet released.
    static size_t GetOpenCount();

    bool Load(const std::string& path);
    bool LoadFromMemory(const uint8_t* bytes, size_t size);
    bool HasData() const { return !m_Data.empty(); }
    // The first entry of that name (letter case ignored) as a new sprite
    // that the file owns; null when absent.
    CArtSetSprite* CreateSprite(const char* name);
    void Close() {}

    // Reading helpers for sprites; valid only for checked offsets.
    uint32_t U32(size_t offset) const;
    int32_t I32(size_t offset) const { return int32_t(U32(offset)); }
    const uint8_t* Data() const { return m_Data.data(); }
    size_t GetEntryOffset(size_t entry) const { return U32(88 + 4 * entry); }
    size_t GetEntryCount() const { return m_Data.empty() ? 0 : U32(84); }

private:
    CArtSetFile() = default;
    ~CArtSetFile() = default;
    bool Check(std::string& error) const;

    std::vector<uint8_t> m_Data;
    std::vector<std::unique_ptr<CArtSetSprite>> m_Sprites;
};

// A palettized picture in the bitmap library's plain layout: 33-byte header
// ("OM", total size, width, height, row coding 0, palette count, palette
// format 15, not compressed, reserved, 3, bounding box), the palette, then
// one index per pixel. Index 0 is transparent.
namespace artpicture
{
constexpr size_t kHeaderSize = 33;
// Checks a picture of at most `size` bytes; its size in bytes, 0 when bad.
size_t Check(const uint8_t* bytes, size_t size);
int Width(const uint8_t* picture);
int Height(const uint8_t* picture);
// The colour index at (x, y); -1 outside or transparent.
int Index(const uint8_t* picture, int x, int y);
uint16_t Colour(const uint8_t* picture, int index); // as x1R5G5B5
} // namespace artpicture

// Writes art files (the launcher's art and test fixtures).
class CArtSetWriter
{
public:
    struct Picture
    {
        int width = 0;
        int height = 0;
        std::vector<uint16_t> palette; // x1R5G5B5; entry 0 is transparent
        std::vector<uint8_t> indices;  // width x height
    };
    struct Chunk
    {
        int source[4] = {0, 0, 0, 0}; // left, top, right, bottom (inclusive)
        int x = 0;
        int y = 0;
        Picture picture;
    };
    struct Frame
    {
        int rect[4] = {-1, 0, 0, 0}; // left -1: none
        bool perPixelHit = false;
        std::vector<Chunk> chunks;
    };
    struct Entry
    {
        std::string name;
        std::vector<Frame> frames;
    };

    // A one-chunk frame showing the whole picture at (x, y) of the frame,
    // with the picture's rectangle as the frame's.
    static Frame SolidFrame(int width, int height, uint16_t colour, bool perPixelHit = false);
    static std::vector<uint8_t> WritePicture(const Picture& picture);
    static std::vector<uint8_t> Write(const std::vector<Entry>& entries);
};

} // namespace updater
