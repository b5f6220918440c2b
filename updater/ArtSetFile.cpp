/*
 * Loads an art file, checks every picture once, then draws and hit-tests sprites straight from the
 * file's bytes. Both load paths end in CheckPictures, and the pixel lookups rely on that check
 * instead of repeating it. A sprite keeps a pointer into the file's data, so it lives only until
 * the next load or the file's release. Draw and HitTest take the current frame, walk its layers
 * and map each point back to a picture pixel.
 */
#include "updater/ArtSetFile.h"

#include "platform/DebugPrint.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace updater
{
namespace
{

std::atomic<size_t> g_OpenFiles{0};

uint16_t U16(const uint8_t* at)
{
    // Read byte by byte, low byte first, since fields such as the palette at offset 33 are not
    // aligned: 0x34, 0x12 gives 0x1234.
    return uint16_t(at[0] | at[1] << 8);
}

} // namespace

// --- pictures

namespace artpicture
{

size_t Check(const uint8_t* bytes, size_t size)
{
    // The size comes first, so that the header fields below can be read.
    if (size < kHeaderSize || bytes[0] != 'O' || bytes[1] != 'M')
        return 0;
    const size_t width = U16(bytes + 6);
    const size_t height = U16(bytes + 8);
    const uint8_t coding = bytes[10];
    const size_t paletteCount = U16(bytes + 11);
    const uint8_t format = bytes[13];
    const uint8_t compressed = bytes[14];
    // Only the plain layout: coded rows and compressed indices are for the
    // game's own art.
    if (coding != 0 || compressed != 0 || (format != 0 && format != 15 && format != 16) ||
        paletteCount > 256)
        return 0;
    // Two bytes per palette entry and one per pixel: 16 by 8 with 256 colours takes 33 + 512 + 128
    // = 673 bytes. Even 65535 by 65535 stays below 2^32.
    const size_t total = kHeaderSize + paletteCount * 2 + width * height;
    // Extra bytes after the picture are accepted.
    return total <= size ? total : 0;
}

int Width(const uint8_t* picture)
{
    return U16(picture + 6);
}

int Height(const uint8_t* picture)
{
    return U16(picture + 8);
}

int Index(const uint8_t* picture, int x, int y)
{
    if (x < 0 || y < 0 || x >= Width(picture) || y >= Height(picture))
        return -1;
    const size_t paletteCount = U16(picture + 11);
    const uint8_t index =
        picture[kHeaderSize + paletteCount * 2 + size_t(y) * size_t(Width(picture)) + size_t(x)];
    // An index past the palette counts as transparent too, so an index returned from here always
    // has a palette entry for Colour to read.
    if (index == 0 || index >= paletteCount)
        return -1;
    return index;
}

uint16_t Colour(const uint8_t* picture, int index)
{
    // The index is not checked here; it must come from Index.
    const uint16_t value = U16(picture + kHeaderSize + size_t(index) * 2);
    // Format 16 has six green bits, and the lowest is dropped to fit five: 0xFFFF becomes 0x7FFF.
    if (picture[13] == 16)
        return uint16_t(((value >> 11) << 10) | (((value >> 6) & 31) << 5) | (value & 31));
    return uint16_t(value & 0x7FFF);
}

} // namespace artpicture

// --- the file

CArtSetFile* CArtSetFile::Create()
{
    ++g_OpenFiles;
    return new CArtSetFile;
}

void CArtSetFile::Release(CArtSetFile* file)
{
    if (!file)
        return;
    --g_OpenFiles;
    delete file;
}

size_t CArtSetFile::GetOpenCount()
{
    return g_OpenFiles;
}

bool CArtSetFile::Load(const std::string& path)
{
    // Sprites point into the data about to be replaced, so they go first. Pointers from
    // CreateSprite are dead after this, even when the load fails.
    m_Sprites.clear();
    if (!m_Data.Load(path.c_str()))
        return false;
    if (!CheckPictures())
    {
        m_Data.Clear();
        return false;
    }
    return true;
}

bool CArtSetFile::LoadFromMemory(const uint8_t* bytes, size_t size)
{
    m_Sprites.clear();
    if (!m_Data.LoadFromMemory(bytes, size))
        return false;
    if (!CheckPictures())
    {
        m_Data.Clear();
        return false;
    }
    return true;
}

bool CArtSetFile::CheckPictures() const
{
    // One bad picture rejects the whole file; a file without bitmaps passes.
    for (int32_t b = 0; b < m_Data.GetBitmapCount(); ++b)
    {
        size_t size = 0;
        const uint8_t* picture = m_Data.GetBitmapImage(b, &size);
        if (!picture || artpicture::Check(picture, size) == 0)
        {
            DebugPrintf("CArtSetFile: a picture is damaged or not in the plain layout\n");
            return false;
        }
    }
    return true;
}

CArtSetSprite* CArtSetFile::CreateSprite(const char* name)
{
    const uint8_t* record = m_Data.FindSprite(name);
    if (!record)
        return nullptr;
    // Each call makes a separate sprite with its own frame and position. Holding it by pointer
    // keeps its address fixed as the list grows.
    m_Sprites.push_back(std::make_unique<CArtSetSprite>(*this, record));
    return m_Sprites.back().get();
}

// --- sprites

CArtSetSprite::CArtSetSprite(const CArtSetFile& file, const uint8_t* record)
    : m_File(file), m_pRecord(record), m_FrameCount(CArtSetData::SpriteFrameCount(record))
{
}

void CArtSetSprite::SetFrame(int index)
{
    if (m_FrameCount <= 0)
    {
        m_Frame = 0;
        return;
    }
    // Looping goes to the first frame and does not carry the excess over: index 12 of 10 frames
    // gives 0, or 9 without looping.
    if (index >= m_FrameCount)
        index = m_bLooping ? 0 : m_FrameCount - 1;
    else if (index < 0)
        index = m_bLooping ? m_FrameCount - 1 : 0;
    m_Frame = index;
}

void CArtSetSprite::SetClip(int left, int top, int right, int bottom)
{
    // All four edges are inclusive. Draw shifts them by its (dx, dy) but not by the sprite's
    // position.
    m_Clip[0] = left;
    m_Clip[1] = top;
    m_Clip[2] = right;
    m_Clip[3] = bottom;
}

const uint8_t* CArtSetSprite::CurrentFrame() const
{
    return m_File.GetData().SpriteFrame(m_pRecord, m_Frame);
}

const uint8_t* CArtSetSprite::LayerPicture(const CArtSetData::Layer& layer) const
{
    const CArtSetData& data = m_File.GetData();
    return data.GetBitmapImage(data.FindBitmapIndex(layer.bitmapKey), nullptr);
}

int CArtSetSprite::GetWidth() const
{
    const uint8_t* frame = CurrentFrame();
    const uint8_t* layer = frame ? m_File.GetData().FrameLayer(frame, 0) : nullptr;
    if (!layer)
        return 0;
    const CArtSetRect source = CArtSetData::ReadLayer(layer).source;
    // The edges are inclusive, so 10 to 41 is 32 wide; the 64-bit subtraction keeps extreme values
    // from overflowing.
    return int(int64_t(source.right) - source.left + 1);
}

int CArtSetSprite::GetHeight() const
{
    const uint8_t* frame = CurrentFrame();
    const uint8_t* layer = frame ? m_File.GetData().FrameLayer(frame, 0) : nullptr;
    if (!layer)
        return 0;
    const CArtSetRect source = CArtSetData::ReadLayer(layer).source;
    return int(int64_t(source.bottom) - source.top + 1);
}

void CArtSetSprite::Draw(CBackBuffer* target, int dx, int dy) const
{
    const uint8_t* frame = CurrentFrame();
    if (!m_bVisible || !frame || !target)
        return;
    const CArtSetData& data = m_File.GetData();
    const int32_t layers = CArtSetData::ReadFrame(frame).layerCount;
    // Layers are painted in file order, so later ones cover earlier ones.
    for (int32_t l = 0; l < layers; ++l)
    {
        const CArtSetData::Layer layer = CArtSetData::ReadLayer(data.FrameLayer(frame, l));
        const uint8_t* picture = LayerPicture(layer);
        if (!picture)
            continue;
        // Work in 64 bits: the rectangle comes from the file.
        const int64_t srcLeft = layer.source.left, srcTop = layer.source.top;
        // The conversion drops the fraction of the sprite's position.
        const int64_t left = int64_t(layer.x) + int64_t(m_X) + dx;
        const int64_t top = int64_t(layer.y) + int64_t(m_Y) + dy;
        const int64_t right = left + (int64_t(layer.source.right) - srcLeft);
        const int64_t bottom = top + (int64_t(layer.source.bottom) - srcTop);
        // The drawn area is the overlap of the layer, the shifted clip and the target, all with
        // inclusive edges; Row is then only asked for rows inside the target.
        const int64_t clipLeft = std::max<int64_t>({left, int64_t(m_Clip[0]) + dx, 0});
        const int64_t clipTop = std::max<int64_t>({top, int64_t(m_Clip[1]) + dy, 0});
        const int64_t clipRight =
            std::min<int64_t>({right, int64_t(m_Clip[2]) + dx, int64_t(target->width) - 1});
        const int64_t clipBottom =
            std::min<int64_t>({bottom, int64_t(m_Clip[3]) + dy, int64_t(target->height) - 1});
        if (clipLeft > clipRight || clipTop > clipBottom)
            continue;
        for (int64_t y = clipTop; y <= clipBottom; ++y)
        {
            uint16_t* row = target->Row(int(y));
            for (int64_t x = clipLeft; x <= clipRight; ++x)
            {
                // Measured from the unclipped corner, so clipping does not shift the picture: with
                // left at -5 and source left 0, target column 0 shows picture column 5.
                const int64_t px = srcLeft + (x - left);
                const int64_t py = srcTop + (y - top);
                // Picture sizes are 16-bit, so nothing beyond 0xFFFF can be a pixel, and the casts
                // to int below keep their value.
                if (px < 0 || py < 0 || px > 0xFFFF || py > 0xFFFF)
                    continue;
                const int index = artpicture::Index(picture, int(px), int(py));
                if (index > 0)
                    row[x] = artpicture::Colour(picture, index);
            }
        }
    }
}

bool CArtSetSprite::HitTest(float x, float y) const
{
    const uint8_t* frame = CurrentFrame();
    if (!frame)
        return false;
    const CArtSetData& data = m_File.GetData();
    const CArtSetData::Frame fields = CArtSetData::ReadFrame(frame);
    const int64_t sx = int64_t(m_X), sy = int64_t(m_Y);
    // Converting a non-finite or huge float to an integer is undefined, so such points miss.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9f || std::fabs(y) > 1e9f)
        return false;
    // Here a hit needs an opaque pixel in some layer; otherwise the frame's rectangle decides.
    // Visibility and the clip play no part in either test.
    if (fields.noBounds != 0)
    {
        for (int32_t l = 0; l < fields.layerCount; ++l)
        {
            const CArtSetData::Layer layer = CArtSetData::ReadLayer(data.FrameLayer(frame, l));
            const uint8_t* picture = LayerPicture(layer);
            if (!picture)
                continue;
            // The reverse of Draw's mapping: x 110 with the sprite at 100, layer x 4 and source
            // left 10 gives picture column 16.
            const int64_t px = int64_t(x) - sx - layer.x + layer.source.left;
            const int64_t py = int64_t(y) - sy - layer.y + layer.source.top;
            if (px >= 0 && py >= 0 && px <= 0xFFFF && py <= 0xFFFF &&
                artpicture::Index(picture, int(px), int(py)) > 0)
                return true;
        }
        return false;
    }
    // A left edge of -1 marks a frame that cannot be hit.
    if (fields.bounds.left == -1)
        return false;
    const int64_t px = int64_t(x), py = int64_t(y);
    // The bounds are relative to the sprite and inclusive: 0 to 31 with the sprite at 100 covers
    // 100 to 131.
    return px >= fields.bounds.left + sx && px <= fields.bounds.right + sx &&
           py >= fields.bounds.top + sy && py <= fields.bounds.bottom + sy;
}

} // namespace updater
