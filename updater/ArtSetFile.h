#pragma once

#include "assets/ArtSetData.h"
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
// in the file's memory; the file checked all of it when it loaded. A frame's
// no-bounds word is the launcher's per-pixel hit flag.
class CArtSetSprite
{
public:
    CArtSetSprite(const CArtSetFile& file, const uint8_t* record);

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

    // Of the current frame's first layer; 0 without layers.
    int GetWidth() const;
    int GetHeight() const;
    // Draws the current frame at its position plus (dx, dy), leaving
    // transparent pixels (colour index 0).
    void Draw(CBackBuffer* target, int dx, int dy) const;
    bool HitTest(float x, float y) const;

private:
    const uint8_t* CurrentFrame() const;
    // The picture a layer names; null when its key names no bitmap.
    const uint8_t* LayerPicture(const CArtSetData::Layer& layer) const;

    const CArtSetFile& m_File;
    const uint8_t* m_pRecord;
    int m_Frame = 0;
    int m_FrameCount = 0;
    float m_X = 0;
    float m_Y = 0;
    bool m_bLooping = true;
    bool m_bVisible = true;
    int m_Clip[4] = {0, 0, 1000000, 1000000};
};

// The launcher's art file in the game's art-set layout, read and checked by
// the engine's reader (every count and offset against the file's size);
// here every bitmap must also be a picture in the plain layout, which the
// launcher draws itself.
class CArtSetFile
{
public:
    static CArtSetFile* Create();
    static void Release(CArtSetFile* file);
    // Every art file created and not yet released.
    static size_t GetOpenCount();

    bool Load(const std::string& path);
    bool LoadFromMemory(const uint8_t* bytes, size_t size);
    bool HasData() const { return m_Data.IsLoaded(); }
    // The first entry of that name (letter case ignored) as a new sprite
    // that the file owns; null when absent.
    CArtSetSprite* CreateSprite(const char* name);
    void Close() {}

    const CArtSetData& GetData() const { return m_Data; }

private:
    CArtSetFile() = default;
    ~CArtSetFile() = default;
    bool CheckPictures() const;

    CArtSetData m_Data;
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

} // namespace updater
