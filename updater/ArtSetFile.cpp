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
    return uint16_t(at[0] | at[1] << 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

// --- pictures

namespace artpicture
{

size_t Check(const uint8_t* bytes, size_t size)
{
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
    const size_t total = kHeaderSize + paletteCount * 2 + width * height;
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
    if (index == 0 || index >= paletteCount)
        return -1;
    return index;
}

uint16_t Colour(const uint8_t* picture, int index)
{
    const uint16_t value = U16(picture + kHeaderSize + size_t(index) * 2);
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

uint32_t CArtSetFile::U32(size_t offset) const
{
    const uint8_t* at = m_Data.data() + offset;
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool CArtSetFile::Load(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t count;
    bool tooLarge = false;
    while ((count = std::fread(block, 1, sizeof(block), file)) > 0)
    {
        if (bytes.size() + count > kMaxFileSize)
        {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), block, block + count);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || tooLarge)
    {
        DebugPrintf("CArtSetFile: %s %s\n", path.c_str(),
                    tooLarge ? "is too large" : "could not be read whole");
        return false;
    }
    if (!LoadFromMemory(bytes.data(), bytes.size()))
    {
        DebugPrintf("CArtSetFile: %s is not a usable art file\n", path.c_str());
        return false;
    }
    return true;
}

bool CArtSetFile::LoadFromMemory(const uint8_t* bytes, size_t size)
{
    m_Sprites.clear();
    m_Data.assign(bytes, bytes + size);
    std::string error;
    if (!Check(error))
    {
        DebugPrintf("CArtSetFile: %s\n", error.c_str());
        m_Data.clear();
        return false;
    }
    return true;
}

bool CArtSetFile::Check(std::string& error) const
{
    const size_t size = m_Data.size();
    if (size < 88)
    {
        error = "shorter than its header";
        return false;
    }
    const size_t entries = U32(84);
    if (entries > (size - 88) / 4)
    {
        error = "more entries than the file holds";
        return false;
    }
    // Offsets may be shared; each place is checked once, so the work stays
    // in proportion to the file.
    std::unordered_set<size_t> seenEntries, seenFrames, seenChunks;
    for (size_t e = 0; e < entries; ++e)
    {
        const size_t entry = GetEntryOffset(e);
        if (!seenEntries.insert(entry).second)
            continue;
        if (entry > size || size - entry < 68 || !std::memchr(Data() + entry, 0, kNameSize))
        {
            error = "an entry lies outside the file or its name is not ended";
            return false;
        }
        const size_t frames = U32(entry + 64);
        if (frames > (size - entry - 68) / 4)
        {
            error = "an entry has more frames than the file holds";
            return false;
        }
        for (size_t f = 0; f < frames; ++f)
        {
            const size_t frame = U32(entry + 68 + 4 * f);
            if (!seenFrames.insert(frame).second)
                continue;
            if (frame > size || size - frame < 28)
            {
                error = "a frame lies outside the file";
                return false;
            }
            const size_t chunks = U32(frame + 20);
            if (chunks > (size - frame - 28) / 4)
            {
                error = "a frame has more chunks than the file holds";
                return false;
            }
            for (size_t c = 0; c < chunks; ++c)
            {
                const size_t chunk = U32(frame + 28 + 4 * c);
                if (!seenChunks.insert(chunk).second)
                    continue;
                if (chunk > size || size - chunk < 28)
                {
                    error = "a chunk lies outside the file";
                    return false;
                }
                const size_t picture = U32(chunk + 24);
                if (picture > size || size - picture < kPictureSkip ||
                    artpicture::Check(Data() + picture + kPictureSkip,
                                      size - picture - kPictureSkip) == 0)
                {
                    error = "a chunk's picture is missing, damaged or not in the plain layout";
                    return false;
                }
            }
        }
    }
    return true;
}

CArtSetSprite* CArtSetFile::CreateSprite(const char* name)
{
    if (m_Data.empty() || !name)
        return nullptr;
    for (size_t e = 0; e < GetEntryCount(); ++e)
    {
        const char* entryName = reinterpret_cast<const char*>(Data() + GetEntryOffset(e));
        if (strcasecmp(entryName, name) == 0)
        {
            m_Sprites.push_back(std::make_unique<CArtSetSprite>(*this, GetEntryOffset(e)));
            return m_Sprites.back().get();
        }
    }
    return nullptr;
}

// --- sprites

CArtSetSprite::CArtSetSprite(const CArtSetFile& file, size_t entry)
    : m_File(file), m_Entry(entry), m_FrameCount(int(file.U32(entry + 64)))
{
}

void CArtSetSprite::SetFrame(int index)
{
    if (m_FrameCount <= 0)
    {
        m_Frame = 0;
        return;
    }
    if (index >= m_FrameCount)
        index = m_bLooping ? 0 : m_FrameCount - 1;
    else if (index < 0)
        index = m_bLooping ? m_FrameCount - 1 : 0;
    m_Frame = index;
}

void CArtSetSprite::SetClip(int left, int top, int right, int bottom)
{
    m_Clip[0] = left;
    m_Clip[1] = top;
    m_Clip[2] = right;
    m_Clip[3] = bottom;
}

int CArtSetSprite::GetWidth() const
{
    if (m_FrameCount <= 0)
        return 0;
    const size_t frame = m_File.U32(m_Entry + 68 + 4 * size_t(m_Frame));
    if (m_File.U32(frame + 20) == 0)
        return 0;
    const size_t chunk = m_File.U32(frame + 28);
    return m_File.I32(chunk + 8) - m_File.I32(chunk) + 1;
}

int CArtSetSprite::GetHeight() const
{
    if (m_FrameCount <= 0)
        return 0;
    const size_t frame = m_File.U32(m_Entry + 68 + 4 * size_t(m_Frame));
    if (m_File.U32(frame + 20) == 0)
        return 0;
    const size_t chunk = m_File.U32(frame + 28);
    return m_File.I32(chunk + 12) - m_File.I32(chunk + 4) + 1;
}

void CArtSetSprite::Draw(CBackBuffer* target, int dx, int dy) const
{
    if (!m_bVisible || m_FrameCount <= 0 || !target)
        return;
    const size_t frame = m_File.U32(m_Entry + 68 + 4 * size_t(m_Frame));
    const size_t chunks = m_File.U32(frame + 20);
    for (size_t c = 0; c < chunks; ++c)
    {
        const size_t chunk = m_File.U32(frame + 28 + 4 * c);
        const uint8_t* picture = m_File.Data() + m_File.U32(chunk + 24) + CArtSetFile::kPictureSkip;
        // Work in 64 bits: the rectangle comes from the file.
        const int64_t srcLeft = m_File.I32(chunk), srcTop = m_File.I32(chunk + 4);
        const int64_t srcRight = m_File.I32(chunk + 8), srcBottom = m_File.I32(chunk + 12);
        const int64_t left = int64_t(m_File.I32(chunk + 16)) + int64_t(m_X) + dx;
        const int64_t top = int64_t(m_File.I32(chunk + 20)) + int64_t(m_Y) + dy;
        const int64_t right = left + (srcRight - srcLeft);
        const int64_t bottom = top + (srcBottom - srcTop);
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
                const int64_t px = srcLeft + (x - left);
                const int64_t py = srcTop + (y - top);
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
    if (m_FrameCount <= 0)
        return false;
    const size_t frame = m_File.U32(m_Entry + 68 + 4 * size_t(m_Frame));
    const int64_t sx = int64_t(m_X), sy = int64_t(m_Y);
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9f || std::fabs(y) > 1e9f)
        return false;
    if (m_File.U32(frame + 24) != 0)
    {
        const size_t chunks = m_File.U32(frame + 20);
        for (size_t c = 0; c < chunks; ++c)
        {
            const size_t chunk = m_File.U32(frame + 28 + 4 * c);
            const uint8_t* picture =
                m_File.Data() + m_File.U32(chunk + 24) + CArtSetFile::kPictureSkip;
            const int64_t px = int64_t(x) - sx - m_File.I32(chunk + 16);
            const int64_t py = int64_t(y) - sy - m_File.I32(chunk + 20);
            if (px >= 0 && py >= 0 && px <= 0xFFFF && py <= 0xFFFF &&
                artpicture::Index(picture, int(px), int(py)) > 0)
                return true;
        }
        return false;
    }
    const int64_t left = m_File.I32(frame);
    if (left == -1)
        return false;
    const int64_t top = m_File.I32(frame + 4), right = m_File.I32(frame + 8),
                  bottom = m_File.I32(frame + 12);
    const int64_t px = int64_t(x), py = int64_t(y);
    return px >= left + sx && px <= right + sx && py >= top + sy && py <= bottom + sy;
}

// --- the writer

CArtSetWriter::Frame CArtSetWriter::SolidFrame(int width, int height, uint16_t colour,
                                               bool perPixelHit)
{
    Frame frame;
    frame.rect[0] = 0;
    frame.rect[1] = 0;
    frame.rect[2] = width - 1;
    frame.rect[3] = height - 1;
    frame.perPixelHit = perPixelHit;
    Chunk chunk;
    chunk.source[2] = width - 1;
    chunk.source[3] = height - 1;
    chunk.picture.width = width;
    chunk.picture.height = height;
    chunk.picture.palette = {0, colour};
    chunk.picture.indices.assign(size_t(width) * size_t(height), 1);
    frame.chunks.push_back(std::move(chunk));
    return frame;
}

std::vector<uint8_t> CArtSetWriter::WritePicture(const Picture& picture)
{
    std::vector<uint8_t> out(artpicture::kHeaderSize, 0);
    out[0] = 'O';
    out[1] = 'M';
    const size_t total =
        artpicture::kHeaderSize + picture.palette.size() * 2 + picture.indices.size();
    PutU32(out, 2, uint32_t(total));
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
    PutU32(out, 17, 0);
    PutU32(out, 21, 0);
    PutU32(out, 25, uint32_t(picture.width - 1));
    PutU32(out, 29, uint32_t(picture.height - 1));
    for (uint16_t colour : picture.palette)
    {
        out.push_back(uint8_t(colour));
        out.push_back(uint8_t(colour >> 8));
    }
    out.insert(out.end(), picture.indices.begin(), picture.indices.end());
    return out;
}

std::vector<uint8_t> CArtSetWriter::Write(const std::vector<Entry>& entries)
{
    std::vector<uint8_t> out(88 + 4 * entries.size(), 0);
    PutU32(out, 84, uint32_t(entries.size()));
    for (size_t e = 0; e < entries.size(); ++e)
    {
        const Entry& entry = entries[e];
        const size_t entryAt = out.size();
        PutU32(out, 88 + 4 * e, uint32_t(entryAt));
        out.resize(entryAt + 68 + 4 * entry.frames.size(), 0);
        std::memcpy(out.data() + entryAt, entry.name.c_str(),
                    std::min(entry.name.size(), CArtSetFile::kNameSize - 1));
        PutU32(out, entryAt + 64, uint32_t(entry.frames.size()));
        for (size_t f = 0; f < entry.frames.size(); ++f)
        {
            const Frame& frame = entry.frames[f];
            const size_t frameAt = out.size();
            PutU32(out, entryAt + 68 + 4 * f, uint32_t(frameAt));
            out.resize(frameAt + 28 + 4 * frame.chunks.size(), 0);
            for (int i = 0; i < 4; ++i)
                PutU32(out, frameAt + 4 * size_t(i), uint32_t(frame.rect[i]));
            PutU32(out, frameAt + 20, uint32_t(frame.chunks.size()));
            PutU32(out, frameAt + 24, frame.perPixelHit ? 1 : 0);
            for (size_t c = 0; c < frame.chunks.size(); ++c)
            {
                const Chunk& chunk = frame.chunks[c];
                const size_t chunkAt = out.size();
                PutU32(out, frameAt + 28 + 4 * c, uint32_t(chunkAt));
                for (int i = 0; i < 4; ++i)
                    AppendU32(out, uint32_t(chunk.source[i]));
                AppendU32(out, uint32_t(chunk.x));
                AppendU32(out, uint32_t(chunk.y));
                AppendU32(out, uint32_t(chunkAt + 28));
                out.resize(out.size() + CArtSetFile::kPictureSkip, 0);
                const std::vector<uint8_t> picture = WritePicture(chunk.picture);
                out.insert(out.end(), picture.begin(), picture.end());
            }
        }
    }
    return out;
}

} // namespace updater
