/*
 * Builds an art-set file in memory from bitmaps and sprites added beforehand. AddBitmap and
 * AddBitmapImage store finished image bytes and return the index that a layer's bitmap field
 * refers to, while AddSprite keeps its frames and layers as given. Write then lays everything out
 * in one growing buffer: it reserves each offset table zeroed and fills a slot once the position
 * of the record it points to is known. Write changes no member, so it can be repeated or called
 * again after more additions.
 */
#include "assets/ArtSetWriter.h"

#include <algorithm>
#include <cstring>

namespace
{

// Overwrites four existing bytes, lowest byte first whatever the host's byte order: 0x01020304 is
// stored as 04 03 02 01. The buffer must already reach at + 4, since nothing here grows it.
void PutArtI32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

void AppendArtI32(std::vector<uint8_t>& out, uint32_t value)
{
    out.resize(out.size() + 4);
    PutArtI32(out, out.size() - 4, value);
}

// The palettized image header's size (bitmap library's plain layout).
constexpr size_t kPictureHeaderSize = 33;

} // namespace

CArtSetWriter::Picture CArtSetWriter::SolidPicture(int width, int height, uint16_t colour)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.palette = {0, colour};
    // Every pixel uses index 1 because entry 0 is the transparent one. A negative width or height
    // counts as zero here, which leaves the indices empty.
    picture.indices.assign(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 1);
    return picture;
}

std::vector<uint8_t> CArtSetWriter::WritePicture(const Picture& picture)
{
    std::vector<uint8_t> out(kPictureHeaderSize, 0);
    out[0] = 'O';
    out[1] = 'M';
    // The size covers header, two bytes per palette entry and one byte per pixel: a 2 x 2 solid
    // picture takes 33 + 4 + 4 = 41 bytes.
    const size_t total = kPictureHeaderSize + picture.palette.size() * 2 + picture.indices.size();
    PutArtI32(out, 2, uint32_t(total));
    out[6] = uint8_t(picture.width);
    out[7] = uint8_t(picture.width >> 8);
    out[8] = uint8_t(picture.height);
    out[9] = uint8_t(picture.height >> 8);
    out[10] = 0; // plain rows
    out[11] = uint8_t(picture.palette.size());
    out[12] = uint8_t(picture.palette.size() >> 8);
    out[13] = 15;
    out[14] = 0;
    out[16] = 3;
    PutArtI32(out, 17, 0);
    PutArtI32(out, 21, 0);
    PutArtI32(out, 25, uint32_t(picture.width - 1));
    PutArtI32(out, 29, uint32_t(picture.height - 1));
    for (uint16_t colour : picture.palette)
    {
        out.push_back(uint8_t(colour));
        out.push_back(uint8_t(colour >> 8));
    }
    out.insert(out.end(), picture.indices.begin(), picture.indices.end());
    return out;
}

CArtSetWriter::Frame CArtSetWriter::WholeBitmapFrame(int bitmap, int width, int height, int x,
                                                     int y, float duration)
{
    Frame frame;
    // Right and bottom are inclusive, hence the - 1: a width of 16 at x = 10 spans 10 to 25.
    frame.bounds = {x, y, x + width - 1, y + height - 1};
    frame.duration = duration;
    Layer layer;
    layer.source = {0, 0, width - 1, height - 1};
    layer.x = x;
    layer.y = y;
    // rawKey keeps its default of -1, so Write derives the key from this index.
    layer.bitmap = bitmap;
    frame.layers.push_back(layer);
    return frame;
}

int CArtSetWriter::AddBitmap(const Picture& picture)
{
    return AddBitmapImage(WritePicture(picture));
}

int CArtSetWriter::AddBitmapImage(std::vector<uint8_t> image)
{
    m_Bitmaps.push_back(std::move(image));
    return int(m_Bitmaps.size()) - 1;
}

void CArtSetWriter::AddSprite(Sprite sprite)
{
    m_Sprites.push_back(std::move(sprite));
}

std::vector<uint8_t> CArtSetWriter::Write() const
{
    const size_t spriteTable = CArtSetData::kHeaderSize;
    const size_t bitmapTable = spriteTable + 4 * m_Sprites.size();
    // The two tables follow the header back to back. With 2 sprites and 3 bitmaps the bitmap table
    // starts at 88 + 8 = 96 and the first entry at 96 + 12 = 108.
    std::vector<uint8_t> out(bitmapTable + 4 * m_Bitmaps.size(), 0);
    PutArtI32(out, CArtSetData::kBitmapCountOffset, uint32_t(m_Bitmaps.size()));
    PutArtI32(out, CArtSetData::kSpriteCountOffset, uint32_t(m_Sprites.size()));

    // Bitmaps first, so layers can name their entries' offsets.
    std::vector<uint32_t> bitmapOffsets;
    for (size_t b = 0; b < m_Bitmaps.size(); ++b)
    {
        const size_t at = out.size();
        bitmapOffsets.push_back(uint32_t(at));
        PutArtI32(out, bitmapTable + 4 * b, uint32_t(at));
        // The recorded offset is the start of the entry, not of the image: an entry at 108 has its
        // image at 172.
        out.resize(at + CArtSetData::kBitmapSkip, 0);
        out.insert(out.end(), m_Bitmaps[b].begin(), m_Bitmaps[b].end());
    }
    for (size_t s = 0; s < m_Sprites.size(); ++s)
    {
        const Sprite& sprite = m_Sprites[s];
        // Positions are kept as offsets, not pointers, because each later resize or append may
        // move the buffer.
        const size_t spriteAt = out.size();
        PutArtI32(out, spriteTable + 4 * s, uint32_t(spriteAt));
        out.resize(spriteAt + CArtSetData::kSpriteHeaderSize + 4 * sprite.frames.size(), 0);
        // At most 63 characters are copied into the zeroed field, so a longer name is cut and
        // still ends in a NUL.
        std::memcpy(out.data() + spriteAt, sprite.name.c_str(),
                    std::min<size_t>(sprite.name.size(), CArtSetData::kNameSize - 1));
        PutArtI32(out, spriteAt + CArtSetData::kNameSize, uint32_t(sprite.frames.size()));
        for (size_t f = 0; f < sprite.frames.size(); ++f)
        {
            const Frame& frame = sprite.frames[f];
            const size_t frameAt = out.size();
            PutArtI32(out, spriteAt + CArtSetData::kSpriteHeaderSize + 4 * f, uint32_t(frameAt));
            out.resize(frameAt + CArtSetData::kFrameHeaderSize + 4 * frame.layers.size(), 0);
            PutArtI32(out, frameAt, uint32_t(frame.bounds.left));
            PutArtI32(out, frameAt + 4, uint32_t(frame.bounds.top));
            PutArtI32(out, frameAt + 8, uint32_t(frame.bounds.right));
            PutArtI32(out, frameAt + 12, uint32_t(frame.bounds.bottom));
            uint32_t duration = 0;
            // Copies the float's bits unchanged so that they can be stored through the same
            // little-endian path as the integers.
            std::memcpy(&duration, &frame.duration, 4);
            PutArtI32(out, frameAt + 16, duration);
            PutArtI32(out, frameAt + 20, uint32_t(frame.layers.size()));
            PutArtI32(out, frameAt + 24, frame.noBounds ? 1 : 0);
            for (size_t l = 0; l < frame.layers.size(); ++l)
            {
                const Layer& layer = frame.layers[l];
                const size_t layerAt = out.size();
                // This slot must be filled with the position taken before the appends below, which
                // add the layer's 28 bytes at the end.
                PutArtI32(out, frameAt + CArtSetData::kFrameHeaderSize + 4 * l, uint32_t(layerAt));
                AppendArtI32(out, uint32_t(layer.source.left));
                AppendArtI32(out, uint32_t(layer.source.top));
                AppendArtI32(out, uint32_t(layer.source.right));
                AppendArtI32(out, uint32_t(layer.source.bottom));
                AppendArtI32(out, uint32_t(layer.x));
                AppendArtI32(out, uint32_t(layer.y));
                uint32_t key = uint32_t(layer.rawKey);
                // A rawKey other than -1 wins over the index. Otherwise the key is the entry's
                // offset, such as 108 for bitmap 0 in the example above, or 0 when the index names
                // no bitmap.
                if (layer.rawKey == -1)
                    key = layer.bitmap >= 0 && size_t(layer.bitmap) < bitmapOffsets.size()
                              ? bitmapOffsets[size_t(layer.bitmap)]
                              : 0;
                AppendArtI32(out, key);
            }
        }
    }
    return out;
}
