// The render context's sorted render lists: translucent draws deferred
// during a pass and drawn from far to near when the lists are flushed.
#include "core/math/Box.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace
{
const uint16_t kTriangleIndices[3] = {0, 1, 2};
const uint16_t kQuadIndices[6] = {0, 2, 1, 1, 2, 3};

// The source's sorted-list draws use flags 2 rather than 3.
constexpr uint32_t kSourceDrawSortedOnly = 0x2000;

// Larger keys first. A key that is not a number sorts after every other,
// so that the order stays a strict weak ordering the sort can rely on.
bool DrawnBefore(float a, float b)
{
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a > b;
}

// A key as a number that orders as DrawnBefore does, smaller first: keys
// that are not numbers last, both zeros equal.
uint32_t DrawingRank(float key)
{
    if (std::isnan(key))
        return 0xFFFFFFFFu;
    // Adding zero makes a negative zero positive and leaves the rest.
    const uint32_t bits = std::bit_cast<uint32_t>(key + 0.0f);
    const uint32_t ascending = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return ~ascending;
}

// Lists up to this long are sorted by counting; std::sort sorts them by
// insertion, which keeps equal keys in their order, as counting does.
constexpr uint32_t kRankedSortMost = 16;

// DrawRenderList's drawing order of a list of at most kRankedSortMost items
// (as many indices as `order` holds) from the items' keys.
void RankByKeys(const std::vector<CRenderContext::RenderItem>& items, uint32_t first,
                std::vector<uint32_t>& order)
{
    // Each item's place is the number of items drawn before it: those with
    // a smaller rank, and those before it in the list with an equal one.
    // Unlike the insertion's comparisons, the counts have no branch to
    // mispredict. Four items are placed at a time, one in each lane of a
    // vector (a lane's comparison gives -1 where it holds): an item before
    // the four comes before a lane's item unless its rank is larger, one
    // after them only when its rank is smaller.
    using Lanes = int32_t __attribute__((vector_size(16)));
    const size_t count = order.size();
    // The ranks with their top bit flipped, so that signed lanes order them
    // as unsigned numbers.
    int32_t ranks[kRankedSortMost];
    for (size_t i = 0; i < count; ++i)
        ranks[i] = int32_t(DrawingRank(items[first + i].m_Key) ^ 0x80000000u);
    for (size_t group = 0; group < count; group += 4)
    {
        const size_t lanes = std::min<size_t>(count - group, 4);
        Lanes mine = {};
        for (size_t l = 0; l < lanes; ++l)
            mine[l] = ranks[group + l];
        // Every item before the four, less those of a larger rank.
        Lanes below = Lanes{} + int32_t(group);
        for (size_t j = 0; j < group; ++j)
            below += (Lanes{} + ranks[j]) > mine;
        for (size_t j = group + lanes; j < count; ++j)
            below -= (Lanes{} + ranks[j]) < mine;
        const Lanes lane = {0, 1, 2, 3};
        for (size_t j = 0; j < lanes; ++j)
        {
            const Lanes other = Lanes{} + ranks[group + j];
            below -= (other < mine) | ((other == mine) & (Lanes{} + int32_t(j) < lane));
        }
        for (size_t l = 0; l < lanes; ++l)
            order[size_t(below[l])] = uint32_t(group + l);
    }
}
} // namespace

CRenderContext::RenderItem& CRenderContext::AddRenderItem()
{
    std::vector<RenderItem>& list = m_OpenGroup >= 0 ? m_GroupList : m_RenderList;
    list.emplace_back();
    return list.back();
}

bool CRenderContext::BeginGroup(const CBox& box, bool sort)
{
    if (m_OpenGroup >= 0)
        EndGroup();
    RenderItem& group = m_RenderList.emplace_back();
    const CVector3 outside = box.OffsetFromBox(m_pCurrentCamera->m_XForm.position);
    group.m_Kind = kItemGroup;
    group.m_Key = Vec3Dot(outside, outside);
    group.m_First = int32_t(m_GroupList.size());
    group.m_End = -1;
    group.m_bSort = sort ? 1 : 0;
    m_OpenGroup = int32_t(m_RenderList.size() - 1);
    return true;
}

void CRenderContext::EndGroup()
{
    if (m_OpenGroup >= 0 && size_t(m_OpenGroup) < m_RenderList.size())
        m_RenderList[size_t(m_OpenGroup)].m_End = int32_t(m_GroupList.size());
    m_OpenGroup = -1;
}

void CRenderContext::ResetRenderLists()
{
    m_OpenGroup = -1;
    m_RenderList.clear();
    m_GroupList.clear();
    m_SortIndices.clear();
    m_GroupSortIndices.clear();
    m_SavedScreenVertices.clear();
    m_SavedQuadVertices.clear();
}

void CRenderContext::MoveTrianglesToSortedList(CMaterial* material, CMaterial* secondMaterial,
                                               float fade)
{
    const auto base = uint32_t(m_SavedScreenVertices.size());
    m_SavedScreenVertices.insert(m_SavedScreenVertices.end(), m_ScreenVertices.begin(),
                                 m_ScreenVertices.begin() + m_ScreenVertexCount);
    const bool orthographic = m_pCurrentCamera->IsOrthographic();
    for (int32_t t = 0; t < m_TriangleCount; ++t)
    {
        const uint16_t* triangle = GetTriangle(t);
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            const CScreenVertex& vertex = m_ScreenVertices[triangle[k]];
            sum += orthographic ? vertex.z : vertex.rhw;
        }
        const float depth = orthographic ? sum * 0.3333f : 1.0f / (sum * 0.3333f);
        RenderItem& item = AddRenderItem();
        item.m_Kind = kItemScreenTriangle;
        item.m_Key = depth * depth;
        item.m_ClipMask = -1;
        for (int k = 0; k < 3; ++k)
            item.m_Vertex[k] = base + triangle[k];
        item.m_pMaterial = material;
        item.m_pSecondMaterial = secondMaterial;
        item.m_Fade = fade;
    }
    m_TriangleCount = 0;
    m_ScreenVertexCount = 0;
}

void CRenderContext::FlushRenderLists()
{
    if (m_pRasterizer)
    {
        m_pRasterizer->FlushQuads();
        m_pRasterizer->FlushLines();
    }
    m_bFlushing = 1;
    if (!m_RenderList.empty())
        DrawRenderList(m_RenderList, 0, uint32_t(m_RenderList.size()), false, true);
    if (m_pRasterizer)
    {
        m_pRasterizer->FlushQuads();
        m_pRasterizer->FlushLines();
    }
    NextStamp();
    ResetRenderLists();
    m_bFlushing = 0;
}

void CRenderContext::DrawSavedQuads(const CQuadVertex* vertices, uint32_t count,
                                    CMaterial* material, CMaterial* secondMaterial)
{
    // The vertices were carried into the world when they were saved: they
    // must not be carried again by the transform the flush happens under.
    if (m_bWorldIsIdentity)
    {
        DrawQuads(vertices, count, material, secondMaterial);
        return;
    }
    const CXForm world = m_WorldTransform;
    m_WorldTransform.SetIdentity();
    m_bWorldIsIdentity = 1;
    DrawQuads(vertices, count, material, secondMaterial);
    m_WorldTransform = world;
    m_bWorldIsIdentity = 0;
}

uint32_t CRenderContext::ApplyItemClipMask(int32_t mask)
{
    const uint32_t previous = m_ClipPlaneMask;
    if (mask != -1)
        SetClipPlaneMask(uint32_t(mask));
    return previous;
}

void CRenderContext::DrawRenderList(std::vector<RenderItem>& items, uint32_t first, uint32_t count,
                                    bool nested, bool sort)
{
    const bool sortedOnly = m_pRasterizer && m_pRasterizer->GetCapability(9);
    // Items are read by index: drawing one may add to the lists.
    std::vector<uint32_t>& order = nested ? m_GroupSortIndices : m_SortIndices;
    order.resize(count);
    if (sort && count <= kRankedSortMost)
        RankByKeys(items, first, order);
    else
    {
        std::iota(order.begin(), order.end(), 0u);
        if (sort)
            std::sort(order.begin(), order.end(),
                      [&items, first](uint32_t a, uint32_t b)
                      { return DrawnBefore(items[first + a].m_Key, items[first + b].m_Key); });
    }

    const uint32_t word = std::bit_cast<uint32_t>(m_DetailScale);
    for (size_t position = 0; position < order.size(); ++position)
    {
        const RenderItem item = items[first + order[position]];
        switch (item.m_Kind)
        {
        case kItemScreenQuad:
            FlushQuads();
            if (m_pRasterizer && item.m_First >= 0 &&
                size_t(item.m_First) + 4 <= m_SavedScreenVertices.size())
                m_pRasterizer->DrawTriangles(&m_SavedScreenVertices[size_t(item.m_First)], 4,
                                             kQuadIndices, 2, item.m_pMaterial, nullptr, word);
            break;
        case kItemScreenTriangle:
        {
            FlushQuads();
            // Drawn from a copy of its three saved vertices, which leaves the
            // pass's own screen vertices as they are.
            CScreenVertex vertices[3];
            bool valid = true;
            for (int k = 0; k < 3; ++k)
            {
                if (item.m_Vertex[k] >= m_SavedScreenVertices.size())
                {
                    valid = false;
                    break;
                }
                vertices[k] = m_SavedScreenVertices[item.m_Vertex[k]];
            }
            if (!valid)
            {
                DebugPrintf("Vertex Buffer not ready yet.\n");
                break;
            }
            if (m_pRasterizer && item.m_Fade == kFadeFromVertices)
                m_pRasterizer->DrawTriangles(vertices, 3, kTriangleIndices, 1, item.m_pMaterial,
                                             item.m_pSecondMaterial, word);
            else if (m_pRasterizer)
                m_pRasterizer->DrawFadedTriangles(vertices, 3, kTriangleIndices, 1,
                                                  item.m_pMaterial, item.m_pSecondMaterial, word,
                                                  item.m_Fade);
            break;
        }
        case kItemGroup:
            // A group never closed (end -1) and groups inside groups are not
            // drawn.
            if (!nested && item.m_First >= 0 && item.m_End >= 0 &&
                size_t(item.m_End) <= m_GroupList.size() && item.m_End - item.m_First >= 1)
                DrawRenderList(m_GroupList, uint32_t(item.m_First),
                               uint32_t(item.m_End - item.m_First), true, item.m_bSort != 0);
            break;
        case kItemAlphaFace:
            position = DrawAlphaFaceItems(items, first, order, position);
            break;
        case kItemInstance:
        {
            FlushQuads();
            const uint32_t previous = ApplyItemClipMask(item.m_ClipMask);
            const bool sourceSortedOnly =
                item.m_pInstance && item.m_pInstance->m_pSource &&
                (item.m_pInstance->m_pSource->m_RenderFlags & kSourceDrawSortedOnly) != 0;
            RenderInstance(item.m_pInstance, sortedOnly || sourceSortedOnly ? 2u : 3u);
            if (m_ClipPlaneMask != previous)
                SetClipPlaneMask(previous);
            break;
        }
        case kItemQuad:
        {
            // The quads that follow each other in drawing order on the same
            // materials go to the rasterizer together, as they would one by
            // one: nothing is drawn between them.
            const auto saved = [this](const RenderItem& quad) -> const CQuadVertex*
            {
                return quad.m_First >= 0 && size_t(quad.m_First) + 4 <= m_SavedQuadVertices.size()
                           ? &m_SavedQuadVertices[size_t(quad.m_First)]
                           : nullptr;
            };
            if (!saved(item))
                break;
            // The run is counted first and then copied into the kept storage
            // a quad at a time. The storage only grows: shrunk for a short
            // run, it would be filled with zeros again for the next long one.
            size_t end = position + 1;
            while (end < order.size())
            {
                const RenderItem& next = items[first + order[end]];
                if (next.m_Kind != kItemQuad || next.m_pMaterial != item.m_pMaterial ||
                    next.m_pSecondMaterial != item.m_pSecondMaterial || !saved(next))
                    break;
                ++end;
            }
            std::vector<CQuadVertex>& run = m_SavedQuadRun;
            const auto quads = uint32_t(end - position);
            if (run.size() < size_t(quads) * 4)
                run.resize(size_t(quads) * 4);
            CQuadVertex* out = run.data();
            for (size_t at = position; at < end; ++at, out += 4)
            {
                const CQuadVertex* from = saved(items[first + order[at]]);
                for (int k = 0; k < 4; ++k)
                    out[k] = from[k];
            }
            position = end - 1;
            DrawSavedQuads(run.data(), quads, item.m_pMaterial, item.m_pSecondMaterial);
            break;
        }
        default:
            break;
        }
    }
}

size_t CRenderContext::DrawAlphaFaceItems(std::vector<RenderItem>& items, uint32_t first,
                                          const std::vector<uint32_t>& order, size_t position)
{
    FlushQuads();
    const RenderItem lead = items[first + order[position]];
    const uint32_t previous = ApplyItemClipMask(lead.m_ClipMask);
    // The faces of one instance under one clip mask that follow each other
    // in drawing order go to the rasterizer in one call.
    m_AlphaFaces.clear();
    m_AlphaFaces.push_back({lead.m_First, lead.m_End, lead.m_Key});
    while (position + 1 < order.size())
    {
        const RenderItem& next = items[first + order[position + 1]];
        if (next.m_Kind != kItemAlphaFace || next.m_pInstance != lead.m_pInstance ||
            next.m_ClipMask != lead.m_ClipMask)
            break;
        m_AlphaFaces.push_back({next.m_First, next.m_End, next.m_Key});
        ++position;
    }
    if (m_pRasterizer)
        m_pRasterizer->DrawSortedAlphaFaces(lead.m_pInstance, m_AlphaFaces);
    if (m_ClipPlaneMask != previous)
        SetClipPlaneMask(previous);
    return position;
}
