/*
 * Maps each geometry section to a palette of joint slots, answers which slot a joint has, and
 * stores the whole record in a binary stream. A lookup goes from section to palette index to slot
 * list. The lists are read up to m_Width, so that width and the length of every list must change
 * together. Reading builds a separate record and takes it over only once every check has passed.
 */
#include "mesh/BonePalette.h"

#include "core/Serialize.h"
#include "mesh/StreamCounts.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <utility>

int32_t CBonePalette::GetPaletteIndex(int32_t section) const
{
    if (section < 0 || size_t(section) >= m_SectionPalettes.size())
        return -1;
    return m_SectionPalettes[size_t(section)];
}

const int32_t* CBonePalette::GetPalette(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_Palettes.size())
        return nullptr;
    // A palette of no slots still exists (an empty list holds no address).
    static const int32_t kNoSlots = -1;
    const std::vector<int32_t>& palette = m_Palettes[size_t(index)];
    // FindSlot does not read the shared -1 when m_Width is 0, as its loop then runs zero times.
    return palette.empty() ? &kNoSlots : palette.data();
}

int32_t CBonePalette::FindSlot(int32_t joint, int32_t palette) const
{
    if (const int32_t* own = GetPalette(palette))
    {
        for (int32_t slot = 0; slot < m_Width; ++slot)
            if (own[slot] == joint)
                return slot;
    }
    // Reached when the wanted palette is out of range or lacks the joint. The slot found counts
    // within palette p, not the one asked for.
    for (int32_t p = 0; p < GetPaletteCount(); ++p)
    {
        const std::vector<int32_t>& slots = m_Palettes[size_t(p)];
        for (int32_t slot = 0; slot < m_Width; ++slot)
        {
            if (slots[size_t(slot)] == joint)
            {
                DebugPrintf("Section Palette Mismatch!, palette %d should be %d\n", int(palette),
                            int(p));
                return slot;
            }
        }
    }
    return -1;
}

CBonePalette* CBonePalette::Clone() const
{
    // The copy holds its own lists; the caller owns it and must delete it.
    return new CBonePalette(*this);
}

void CBonePalette::Clear()
{
    // m_Width and m_Version keep their values.
    m_Palettes.clear();
    m_SectionPalettes.clear();
}

bool CBonePalette::Serialize(CIOStream& stream, bool write)
{
    if (write)
    {
        // kVersion is written whatever m_Version holds, since it names the layout that follows:
        // width, section count, palette count, palette slots, section map.
        int32_t version = kVersion;
        int32_t sections = int32_t(m_SectionPalettes.size());
        int32_t palettes = int32_t(m_Palettes.size());
        bool ok =
            SerializeInt32(&version, stream, true) && SerializeInt32(&m_Width, stream, true) &&
            SerializeInt32(&sections, stream, true) && SerializeInt32(&palettes, stream, true);
        for (size_t p = 0; ok && p < m_Palettes.size(); ++p)
            ok = SerializeInt32Array(m_Palettes[p].data(), m_Width, stream, true);
        return ok && SerializeInt32Array(m_SectionPalettes.data(), sections, stream, true);
    }
    CBonePalette read;
    int32_t sections = 0, palettes = 0;
    if (!SerializeInt32(&read.m_Version, stream, false))
        return false;
    if (read.m_Version != kVersion)
    {
        DebugPrintf("CBonePalette: unknown version %d\n", int(read.m_Version));
        return false;
    }
    if (!SerializeInt32(&read.m_Width, stream, false) ||
        !SerializeInt32(&sections, stream, false) || !SerializeInt32(&palettes, stream, false))
        return false;
    // The palettes cost their slots' bytes and the sections theirs. Palettes
    // of no slots cost none: as the writer makes no more palettes than
    // sections (each is made for one), their number is held to the
    // sections'. A width with no palettes costs nothing either (the writer
    // writes one wherever the block stands) and makes no list.
    if (read.m_Width < 0 || sections < 0 || palettes < 0 ||
        !mesh_stream::CountFits(stream, sections, 4) ||
        (read.m_Width == 0
             ? palettes > std::max<int32_t>(sections, 1)
             : !mesh_stream::CountFits(stream, palettes, int64_t(read.m_Width) * 4)) ||
        !mesh_stream::CountFits(stream, int64_t(palettes) * read.m_Width + sections, 4))
    {
        DebugPrintf("CBonePalette: %d palettes of %d slots and %d sections run past the data\n",
                    int(palettes), int(read.m_Width), int(sections));
        return false;
    }
    // The check above also weighs both lists together: 3 palettes of 4 slots and 10 sections need
    // 22 words, 88 bytes. The product is taken in 64 bits so that large counts cannot wrap.
    read.m_Palettes.resize(size_t(palettes));
    for (std::vector<int32_t>& palette : read.m_Palettes)
    {
        palette.assign(size_t(read.m_Width), -1);
        if (!SerializeInt32Array(palette.data(), read.m_Width, stream, false))
            return false;
    }
    read.m_SectionPalettes.assign(size_t(sections), 0);
    if (!SerializeInt32Array(read.m_SectionPalettes.data(), sections, stream, false))
        return false;
    // After a successful read, every index GetPaletteIndex gives for a section in range is one
    // GetPalette accepts. With 3 palettes, entries 0 to 2 pass; with none, any entry fails.
    for (int32_t palette : read.m_SectionPalettes)
    {
        if (palette < 0 || palette >= palettes)
        {
            DebugPrintf("CBonePalette: section palette %d outside %d palettes\n", int(palette),
                        int(palettes));
            return false;
        }
    }
    *this = std::move(read);
    return true;
}
