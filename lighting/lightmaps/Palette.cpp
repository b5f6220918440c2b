#include "lighting/lightmaps/Palette.h"

#include <algorithm>
#include <cstring>

namespace
{
// Pixels with alpha below this count as transparent black.
constexpr uint32_t kLeastCountedColor = 0x04000000u;

uint32_t Distance(uint32_t a, uint32_t b)
{
    uint32_t sum = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int32_t d = int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
        sum += uint32_t(d * d);
    }
    return sum;
}

struct MergeEntry
{
    uint32_t color = 0;
    uint32_t count = 0;
    // Distance to the nearest entry times the count; 64 bits, so that a
    // colour covering a huge image never wraps round to looking cheap.
    uint64_t cost = 0;
    int32_t nearest = -1; // an entry, not a list position
};

// The nearest other entry of the list to entry `id` (the first of equal
// distances in list order) and its cost.
void FindNearestEntry(std::vector<MergeEntry>& entries, const std::vector<int32_t>& list,
                      int32_t id)
{
    MergeEntry& e = entries[size_t(id)];
    uint32_t best = UINT32_MAX;
    e.nearest = -1;
    for (int32_t other : list)
    {
        if (other == id)
            continue;
        const uint32_t d = Distance(e.color, entries[size_t(other)].color);
        if (e.nearest < 0 || d < best)
        {
            best = d;
            e.nearest = other;
        }
    }
    e.cost = e.nearest < 0 ? 0 : uint64_t(best) * e.count;
}
} // namespace

int32_t CColorPalette::FindNearest(uint32_t color) const
{
    if (m_Colors.empty())
        return -1;
    if (color < 0x01000000u)
        color = 0;
    int32_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (size_t i = 0; i < m_Colors.size(); ++i)
    {
        // Leave an entry as soon as its partial sum is no better.
        uint32_t distance = 0;
        for (int shift = 0; shift < 32 && distance < bestDistance; shift += 8)
        {
            const int32_t d =
                int32_t((m_Colors[i] >> shift) & 0xFF) - int32_t((color >> shift) & 0xFF);
            distance += uint32_t(d * d);
        }
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = int32_t(i);
            if (distance == 0)
                break;
        }
    }
    return best;
}

void CPaletteBuilder::AddPixels(const uint32_t* pixels, uint32_t width, uint32_t height,
                                uint32_t stride)
{
    if (!pixels)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t c;
            std::memcpy(&c, bytes + size_t(y) * stride + size_t(x) * 4, 4);
            ++m_Histogram[c < kLeastCountedColor ? 0u : c];
        }
}

std::unique_ptr<CColorPalette> CPaletteBuilder::BuildPalette(uint32_t count) const
{
    count = std::max(count, 1u);
    std::vector<MergeEntry> entries;
    entries.reserve(m_Histogram.size());
    for (const auto& [color, pixels] : m_Histogram)
        entries.push_back({color, pixels, 0, -1});
    std::vector<int32_t> list(entries.size());
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = int32_t(i);

    if (entries.size() >= count)
    {
        for (int32_t id : list)
            FindNearestEntry(entries, list, id);
        bool sort = true;
        while (sort)
        {
            std::stable_sort(list.begin(), list.end(),
                             [&](int32_t a, int32_t b)
                             { return entries[size_t(a)].cost > entries[size_t(b)].cost; });
            sort = false;
            // Costs only rise as entries merge, so the last entry stays the
            // cheapest until one whose cost changed sits at the end.
            size_t highest = 0;
            bool changed = false;
            while (list.size() > count)
            {
                const int32_t k = list.back();
                list.pop_back();
                const int32_t into = entries[size_t(k)].nearest;
                entries[size_t(into)].count += entries[size_t(k)].count;
                entries[size_t(into)].nearest = k;
                for (size_t pos = 0; pos < list.size(); ++pos)
                    if (entries[size_t(list[pos])].nearest == k)
                    {
                        FindNearestEntry(entries, list, list[pos]);
                        highest = changed ? std::max(highest, pos) : pos;
                        changed = true;
                    }
                if (changed && highest + 1 >= list.size() && list.size() > count)
                {
                    sort = true;
                    break;
                }
            }
        }
    }
    std::vector<uint32_t> colors;
    colors.reserve(list.size());
    for (int32_t id : list)
        colors.push_back(entries[size_t(id)].color);
    return std::make_unique<CColorPalette>(std::move(colors));
}
