/*
 * Moves the used areas of lightmap pages into newly packed square textures. Compress first groups
 * faces by letting them claim texels in a per-page owner map, with MergeSubgroups joining groups
 * that meet on a texel. It then shrinks the one-colour groups, cuts the list of groups into
 * batches that PackSubgroups can fit into one texture, and finally copies texels and moves face
 * corners by the same offsets. The subgroups in m_Subgroups carry the state between these stages,
 * and the stages work through pointers to them. Corner coordinates are in texel units from
 * ScaleToTexels until ScaleFromTexels at the end.
 */
#include "lighting/lightmaps/TextureCompressor.h"

#include "lighting/lightmaps/MeshUnwrapper.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "mesh/UVSet.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace
{
// Marks a texel of the owner map that no face has claimed. Claims are the set index in the high 16
// bits and the face index in the low 16, so this value must not arise as a real claim.
constexpr uint32_t kFreeTexel = 0xFFFFFFFFu;
constexpr uint32_t kUncoveredColor = 0xFF0000FFu; // opaque blue

// Doubles from 1 until the side fits, then applies the minimum: side 130 gives 256, and side 3
// with minimum 8 gives 4 and then 8. Sides and minimums below 1 are treated as 1.
uint32_t SideAsTexture(int32_t side, int32_t minimum)
{
    uint32_t texture = 1;
    while (texture < uint32_t(std::max(side, 1)))
        texture <<= 1;
    return std::max(texture, uint32_t(std::max(minimum, 1)));
}

// Win32 IntersectRect: the right and bottom bounds are exclusive.
bool RectsIntersect(const int32_t a[4], const int32_t b[4])
{
    return std::max(a[0], b[0]) < std::min(a[2], b[2]) &&
           std::max(a[1], b[1]) < std::min(a[3], b[3]);
}

// Collapses the face to a single point, for areas that are reduced to one texel.
void SetFaceCorners(CUVSet& set, int32_t face, const float uv[2])
{
    for (uint16_t element : set.m_Faces[size_t(face)].m_Elements)
        set.SetElementUV(element, uv);
}
} // namespace

// The two must be different subgroups on the same page, since the rectangles are united as they
// stand. The emptied face list is what later keeps the source out of the packing, and its parent
// link is what lets old texel claims still lead to the surviving group.
void CTextureCompressor::MergeSubgroups(CTextureSubgroup& target, CTextureSubgroup& source)
{
    target.m_Faces.insert(target.m_Faces.end(), source.m_Faces.begin(), source.m_Faces.end());
    source.m_Faces.clear();
    source.m_TopFace = -1;
    source.m_Parent = target.m_Parent;
    target.m_TopFace = target.m_Faces.empty()
                           ? -1
                           : *std::max_element(target.m_Faces.begin(), target.m_Faces.end());
    for (int i = 0; i < 2; ++i)
    {
        target.m_Rect[i] = std::min(target.m_Rect[i], source.m_Rect[i]);
        target.m_Rect[i + 2] = std::max(target.m_Rect[i + 2], source.m_Rect[i + 2]);
    }
    target.m_Width = target.m_Rect[2] - target.m_Rect[0] + 1;
    target.m_Height = target.m_Rect[3] - target.m_Rect[1] + 1;
    // Two one-colour groups stay one-colour only if their colours agree; a group that has not met
    // a texel yet has no colour and does not object.
    target.m_bUniform =
        target.m_bUniform && source.m_bUniform &&
        (!target.m_bHasColor || !source.m_bHasColor || target.m_Color == source.m_Color);
    if (!target.m_bHasColor && source.m_bHasColor)
    {
        target.m_bHasColor = true;
        target.m_Color = source.m_Color;
    }
}

// Sizes and placements run parallel to the run, so placement i belongs to subgroup i. Calling it
// again with a shorter run overwrites the earlier placements of the subgroups that remain.
int32_t CTextureCompressor::PackSubgroups(const std::vector<CTextureSubgroup*>& run)
{
    std::vector<std::array<int32_t, 2>> sizes;
    for (const CTextureSubgroup* subgroup : run)
        sizes.push_back({subgroup->m_Width, subgroup->m_Height});
    std::vector<std::array<int32_t, 4>> placements;
    int32_t side = 0;
    PackRectSizes(sizes, placements, 1000000, side);
    for (size_t i = 0; i < run.size(); ++i)
        std::copy(placements[i].begin(), placements[i].end(), run[i]->m_Placement);
    return side;
}

bool CTextureCompressor::Compress(const std::vector<CUVSet*>& sets,
                                  const std::vector<CMaterial*>& pages,
                                  std::vector<CMaterial*>& out, int32_t targetSize,
                                  int32_t minimumSize)
{
    out.clear();
    m_Subgroups.clear();
    m_Before = m_After = 0;
    std::vector<CTextureBitmap*> bitmaps;
    for (CMaterial* page : pages)
    {
        CTextureBitmap* bitmap = page ? page->GetTextureBitmap() : nullptr;
        // Every page is checked before the first one is converted, so this refusal leaves pages
        // and sets untouched.
        if (!bitmap || !bitmap->HasPixels() || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
        {
            DebugPrintf("CTextureCompressor: a lightmap page has no pixels; not compressed\n");
            return false;
        }
        bitmaps.push_back(bitmap);
    }
    if (bitmaps.empty())
        return false;
    if (minimumSize == -1)
        minimumSize = 8;

    // The sets as they were, for a refusal.
    std::vector<CUVSet> saved;
    for (const CUVSet* set : sets)
        saved.push_back(*set);

    std::vector<std::vector<uint32_t>> owners;
    for (CTextureBitmap* bitmap : bitmaps)
    {
        // One claim word per texel, row by row, for each page.
        owners.emplace_back(size_t(bitmap->GetWidth()) * bitmap->GetHeight(), kFreeTexel);
        bitmap->ConvertToFormat(32, kArgbRed, kArgbGreen, kArgbBlue, kArgbAlpha);
        m_Before += uint64_t(bitmap->GetWidth()) * bitmap->GetHeight();
        if (targetSize == -1 || targetSize < 0)
            targetSize = std::max(
                {targetSize, int32_t(bitmap->GetWidth()), int32_t(bitmap->GetHeight()), 8});
    }
    const int32_t a = targetSize;

    std::vector<CTextureSubgroup*> listed;
    // Sized once here, and each inner vector once below, because the list keeps pointers to the
    // elements; growing either later would leave those pointers dangling.
    m_Subgroups.resize(sets.size());
    for (size_t s = 0; s < sets.size(); ++s)
    {
        CUVSet& set = *sets[s];
        // The loops below move corners face by face, so a corner shared by two faces would be
        // moved twice.
        set.UnshareCorners();
        set.ScaleToTexels(pages);
        std::vector<CTextureSubgroup>& subgroups = m_Subgroups[s];
        subgroups.resize(size_t(set.m_FaceCount));
        for (int32_t f = 0; f < set.m_FaceCount; ++f)
        {
            CTextureSubgroup& subgroup = subgroups[size_t(f)];
            subgroup.m_Set = uint32_t(s);
            // Each face starts as a root of its own, and the subgroup index equals the face index;
            // the parent links rely on that.
            subgroup.m_Faces = {f};
            subgroup.m_TopFace = f;
            subgroup.m_Parent = f;
            subgroup.m_Map = set.m_Faces[size_t(f)].m_MapIndex;
            if (subgroup.m_Map >= bitmaps.size())
            {
                DebugPrintf("CTextureCompressor: Bad Map Index!\n");
                subgroup.m_Map = 0;
            }
            CTextureBitmap& page = *bitmaps[subgroup.m_Map];
            const int32_t w = int32_t(page.GetWidth()), h = int32_t(page.GetHeight());
            int32_t* r = subgroup.m_Rect;
            set.GetFaceTexelRect(f, r);
            // The far edges are clamped against the near ones already clamped, so the rectangle
            // holds at least one texel. On a page 128 wide, -3..130 becomes 0..127 and 200..210
            // becomes 127..127.
            r[0] = std::clamp(r[0], 0, w - 1);
            r[1] = std::clamp(r[1], 0, h - 1);
            r[2] = std::clamp(r[2], r[0], w - 1);
            r[3] = std::clamp(r[3], r[1], h - 1);
            subgroup.m_Width = r[2] - r[0] + 1;
            subgroup.m_Height = r[3] - r[1] + 1;

            // Roots are collected during the scan and merged only after it, because a merge
            // enlarges the rectangle that bounds these loops. The set also ensures that a root met
            // on many texels is merged once.
            std::set<int32_t> roots;
            std::vector<uint32_t>& owner = owners[subgroup.m_Map];
            for (int32_t x = r[0]; x <= r[2]; ++x)
                for (int32_t y = r[1]; y <= r[3]; ++y)
                {
                    // The rectangle is only a bound: texels the face does not touch neither claim,
                    // merge nor affect the colour.
                    if (!set.FaceTouchesTexel(f, x, y))
                        continue;
                    const uint32_t colour = page.GetTexel(uint32_t(x), uint32_t(y), 0).GetWord();
                    if (!subgroup.m_bHasColor)
                    {
                        subgroup.m_bHasColor = true;
                        subgroup.m_Color = colour;
                    }
                    else if (colour != subgroup.m_Color)
                        subgroup.m_bUniform = false;
                    uint32_t& claim = owner[size_t(y) * size_t(w) + size_t(x)];
                    // The first face to touch a texel keeps the claim, for example 0x00020005 for
                    // face 5 of set 2. Set and face indices must therefore fit in 16 bits.
                    if (claim == kFreeTexel)
                        claim = (uint32_t(s) << 16) | uint32_t(f);
                    else if ((claim >> 16) == uint32_t(s))
                    {
                        // The claiming face may have been merged since, so climb to its current
                        // root. If face 2 joined faces 0 and 1, a later face 3 that meets a texel
                        // of face 0 climbs from 0 to 2 and takes over that whole group.
                        int32_t root = int32_t(claim & 0xFFFF);
                        while (subgroups[size_t(root)].m_Parent != root)
                            root = subgroups[size_t(root)].m_Parent;
                        if (root != f)
                            roots.insert(root);
                    }
                    else
                        DebugPrintf("CTextureCompressor: Error cannot merge across channels!\n");
                }
            // The new face is the target, so a root is the highest face index of its group and
            // parent links lead only upwards, which ends the climb above.
            for (int32_t root : roots)
                MergeSubgroups(subgroup, subgroups[size_t(root)]);
        }
        std::vector<CTextureSubgroup*> own;
        for (CTextureSubgroup& subgroup : subgroups)
            if (!subgroup.m_Faces.empty())
                own.push_back(&subgroup);
        std::stable_sort(own.begin(), own.end(),
                         [](const CTextureSubgroup* x, const CTextureSubgroup* y)
                         { return x->m_TopFace > y->m_TopFace; });
        listed.insert(listed.end(), own.begin(), own.end());
    }

    // An area larger than a texture could never be placed.
    for (const CTextureSubgroup* subgroup : listed)
        if (subgroup->m_Width > a || subgroup->m_Height > a)
        {
            DebugPrintf("CTextureCompressor: an area of %d x %d texels is larger than the "
                        "texture size %d; not compressed\n",
                        int(subgroup->m_Width), int(subgroup->m_Height), int(a));
            // No page texel has been overwritten yet, so putting the sets back is enough to
            // restore the coordinates. The pages keep their 32-bit format.
            for (size_t s = 0; s < sets.size(); ++s)
                *sets[s] = saved[s];
            m_Subgroups.clear();
            return false;
        }

    // Merging goes by touched texels, so groups that share none can still have overlapping
    // bounding rectangles. This is only logged, and the work goes on.
    for (size_t i = 0; i < listed.size(); ++i)
        for (size_t j = i + 1; j < listed.size(); ++j)
            if (listed[i]->m_Map == listed[j]->m_Map &&
                RectsIntersect(listed[i]->m_Rect, listed[j]->m_Rect))
                DebugPrintf("CTextureCompressor: Error - Overlap detected in texture packing! "
                            "(Group/Map/Subgroup) (%d/%d/%d - %d/%d/%d)\n",
                            int(listed[i]->m_Set), int(listed[i]->m_Map), int(listed[i]->m_TopFace),
                            int(listed[j]->m_Set), int(listed[j]->m_Map),
                            int(listed[j]->m_TopFace));

    for (CTextureSubgroup* subgroup : listed)
    {
        if (!subgroup->m_bUniform)
            continue;
        CUVSet& set = *sets[subgroup->m_Set];
        CTextureBitmap& page = *bitmaps[subgroup->m_Map];
        int32_t* r = subgroup->m_Rect;
        if (subgroup->m_Width < 2 || subgroup->m_Height < 2)
        {
            // An area one texel thick shrinks to a single texel: the corners move to the centre of
            // the texel holding the top face's first corner, so (12.3, 7.8) becomes (12.5, 7.5).
            // The page is not written here, hence the colour check.
            float uv[2];
            set.GetElementUV(set.m_Faces[size_t(subgroup->m_TopFace)].m_Elements[0], uv);
            uv[0] = std::floor(uv[0]) + 0.5f;
            uv[1] = std::floor(uv[1]) + 0.5f;
            for (int32_t f : subgroup->m_Faces)
                SetFaceCorners(set, f, uv);
            set.GetFaceTexelRect(subgroup->m_TopFace, r);
            r[0] = r[2] = std::clamp(r[0], 0, int32_t(page.GetWidth()) - 1);
            r[1] = r[3] = std::clamp(r[1], 0, int32_t(page.GetHeight()) - 1);
            subgroup->m_Width = subgroup->m_Height = 1;
            if (page.GetTexel(uint32_t(r[0]), uint32_t(r[1]), 0).GetWord() != subgroup->m_Color)
                DebugPrintf("CTextureCompressor - Error - Color Mismatch!\n");
            continue;
        }
        // Scales about the centre of the first texel so that the centre of the last lands on the
        // centre of the second. For texels 10..14, cx is 10.5 and du is 4, so 14.5 becomes 11.5
        // and 12.5 becomes 11.0. Both sides are at least 2 here, so the divisors are never 0.
        const float cx = float(r[0]) + 0.5f, cy = float(r[1]) + 0.5f;
        const float du = float(subgroup->m_Width - 1), dv = float(subgroup->m_Height - 1);
        for (int32_t f : subgroup->m_Faces)
            for (uint16_t element : set.m_Faces[size_t(f)].m_Elements)
            {
                float uv[2];
                set.GetElementUV(element, uv);
                uv[0] = cx + (uv[0] - cx) / du;
                uv[1] = cy + (uv[1] - cy) / dv;
                set.SetElementUV(element, uv);
            }
        r[2] = r[0] + 1;
        r[3] = r[1] + 1;
        subgroup->m_Width = subgroup->m_Height = 2;
        // The corner of the rectangle may be a texel that the faces never touched, so its colour
        // cannot be relied on and the 2 x 2 block is written out.
        const CColor colour = CColor::FromWord(subgroup->m_Color);
        for (int32_t y = r[1]; y <= r[3]; ++y)
            for (int32_t x = r[0]; x <= r[2]; ++x)
                if (x < int32_t(page.GetWidth()) && y < int32_t(page.GetHeight()))
                    page.SetPixel(uint32_t(x), uint32_t(y), colour);
    }
    DebugPrintf("CTextureCompressor: Merged %d groups in the source!\n", int(listed.size()));

    // A stretch of the subgroup list that shares one output texture; side is the final texture
    // side, not the packed one.
    struct Batch
    {
        size_t first, count;
        int32_t side;
    };
    std::vector<Batch> batches;
    // With a = 256 the budget is 65536 texels, and a batch stops growing once it reaches 60620.8.
    const int64_t budget = int64_t(a) * a;
    const double threshold = 0.925 * double(a) * double(a);
    for (size_t F = 0; F < listed.size();)
    {
        int64_t sum = 0;
        size_t count = 0;
        while (F + count < listed.size())
        {
            const int64_t area = int64_t(listed[F + count]->m_Width) * listed[F + count]->m_Height;
            // The first area is taken whatever its size, so each batch holds at least one and the
            // outer loop advances.
            if (sum + area > budget && count > 0)
                break;
            sum += area;
            ++count;
            if (double(sum) >= threshold)
                break;
        }
        std::vector<CTextureSubgroup*> run(listed.begin() + std::ptrdiff_t(F),
                                           listed.begin() + std::ptrdiff_t(F + count));
        int32_t side = PackSubgroups(run);
        // Fitting by area does not mean the rectangles fit, so areas are taken off the end until
        // they do. Each retry drops at least 5% of the texture area if it can: with a = 256 that
        // is 3276.8 texels, or four areas of 32 x 32. One area is always left.
        while (side > a && run.size() > 1)
        {
            int64_t dropped = 0;
            while (double(dropped) < 0.05 * double(a) * double(a) && run.size() > 1)
            {
                dropped += int64_t(run.back()->m_Width) * run.back()->m_Height;
                run.pop_back();
            }
            side = PackSubgroups(run);
        }
        const int32_t texture = int32_t(SideAsTexture(side, minimumSize));
        DebugPrintf("CTextureCompressor: Texture %d: size %d, groups (%d-%d)\n",
                    int(batches.size()), int(texture), int(F), int(F + run.size() - 1));
        batches.push_back({F, run.size(), texture});
        // Advances only past the areas kept, so the dropped ones open the next batch and get new
        // placements there.
        F += run.size();
    }

    for (size_t i = 0; i < batches.size(); ++i)
    {
        const int32_t c = batches[i].side;
        // Texels that no area covers keep this fill colour.
        std::vector<uint32_t> pixels(size_t(c) * size_t(c), kUncoveredColor);
        auto* material = new CMaterial;
        material->InitFromPixels(pixels.data(), 4, uint32_t(c), uint32_t(c), kArgbRed, kArgbGreen,
                                 kArgbBlue, kArgbAlpha, 0, "compTex");
        // The first page's flags stand for those of all the pages; the checks at the start ensure
        // that it exists.
        material->m_MaterialFlags = pages[0]->m_MaterialFlags;
        material->UpdateDerivedFlags();
        material->m_RenderFlags = pages[0]->m_RenderFlags;
        material->UpdateDerivedFlags();
        CTextureBitmap& target = *material->GetTextureBitmap();
        for (size_t k = batches[i].first; k < batches[i].first + batches[i].count; ++k)
        {
            CTextureSubgroup& subgroup = *listed[k];
            const int32_t* r = subgroup.m_Rect;
            const int32_t* p = subgroup.m_Placement;
            const int32_t pw = p[2] - p[0] + 1, ph = p[3] - p[1] + 1;
            // A placement with the sides exchanged means the packer turned the area, as when 10 x
            // 4 is placed as 4 x 10. A square area also tests as turned, which is harmless as long
            // as the texel copy and the corners below follow this same flag.
            const bool turned = pw == subgroup.m_Height && ph == subgroup.m_Width;
            target.CopyRectFrom(*bitmaps[subgroup.m_Map], uint32_t(r[0]), uint32_t(r[1]),
                                uint32_t(r[2]), uint32_t(r[3]), uint32_t(p[0]), uint32_t(p[1]),
                                turned ? 0x4u : 0u);
            CUVSet& set = *sets[subgroup.m_Set];
            for (int32_t f : subgroup.m_Faces)
            {
                // The batch index is the new map index, so the textures must be appended to out in
                // batch order.
                set.m_Faces[size_t(f)].m_MapIndex = uint16_t(i);
                for (uint16_t element : set.m_Faces[size_t(f)].m_Elements)
                {
                    float uv[2];
                    set.GetElementUV(element, uv);
                    // Takes the offset inside the source rectangle and adds it to the placement.
                    // With the rectangle at (10, 20) and the placement at (100, 50), corner (12.5,
                    // 21.5) has offset (2.5, 1.5) and moves to (102.5, 51.5), or to (101.5, 52.5)
                    // when turned.
                    float u = uv[0] - float(r[0]), v = uv[1] - float(r[1]);
                    if (turned)
                        std::swap(u, v);
                    uv[0] = u + float(p[0]);
                    uv[1] = v + float(p[1]);
                    set.SetElementUV(element, uv);
                }
            }
        }
        out.push_back(material);
        m_After += uint64_t(c) * uint64_t(c);
    }
    DebugPrintf("CTextureCompressor: Results - Before: %d, After: %d, Percent: %f\n", int(m_Before),
                int(m_After), m_Before ? double(m_After) / double(m_Before) : 0.0);

    for (CUVSet* set : sets)
    {
        set->m_TextureCount = int32_t(out.size());
        // Relies on the map indices rewritten above, which now refer to out rather than to the old
        // pages. Welding follows last, since the earlier steps needed separate corners, and its
        // tolerance applies to the coordinates after scaling back.
        set->ScaleFromTexels(out);
        set->WeldElements(0.001f);
    }
    return true;
}
