#include "terrain/OldPatchTree.h"
#include "terrain/RenderablePatchGrid.h"

#include "core/Files.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/IniReader.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace
{
// Shadows are at most twice as long as what casts them is high.
constexpr float kShadowSlope = 0.5f;
} // namespace

CRenderablePatchNode::~CRenderablePatchNode()
{
    // Objects still registered here forget the tree that is going.
    for (CGroundDrawInterface* object : m_DrawObjects)
        if (object)
            object->m_pRegistrationRoot = nullptr;
}

void CRenderablePatchNode::AddDrawObject(CGroundDrawInterface* object, bool keepSorted)
{
    m_DrawObjects.push_back(object);
    if (!keepSorted)
    {
        m_bSorted = false;
        return;
    }
    if (!m_bSorted)
    {
        SortDrawObjects();
        return;
    }
    const uint32_t order = object->GetDrawOrder();
    size_t i = m_DrawObjects.size() - 1;
    while (i > 0 && m_DrawObjects[i - 1]->GetDrawOrder() > order)
    {
        m_DrawObjects[i] = m_DrawObjects[i - 1];
        --i;
    }
    m_DrawObjects[i] = object;
}

bool CRenderablePatchNode::RemoveDrawObject(CGroundDrawInterface* object)
{
    bool removed = false;
    for (size_t i = m_DrawObjects.size(); i-- > 0;)
        if (m_DrawObjects[i] == object)
        {
            m_DrawObjects.erase(m_DrawObjects.begin() + std::ptrdiff_t(i));
            removed = true;
        }
    return removed;
}

void CRenderablePatchNode::SortDrawObjects()
{
    m_bSorted = true;
    if (m_DrawObjects.size() < 2)
        return;
    std::stable_sort(m_DrawObjects.begin(), m_DrawObjects.end(),
                     [](CGroundDrawInterface* a, CGroundDrawInterface* b)
                     { return a->GetDrawOrder() < b->GetDrawOrder(); });
}

CPatchNode* CreateRenderablePatchNode()
{
    return new CRenderablePatchNode();
}

bool PatchChildCoversBox(CPatchChild& child, const CBox& box)
{
    if (!GetPatchChildBox(child).Overlaps(box))
        return false;
    if (child.IsLeaf())
        return true;
    for (CPatchChild* below : static_cast<CPatchNode&>(child).m_pChildren)
    {
        if (!below)
            continue;
        if (below->IsLeaf())
            return true;
        if (!PatchChildCoversBox(*below, box))
            return false;
    }
    return true;
}

namespace
{
bool HasSquareChild(const CPatchNode& node)
{
    for (const CPatchChild* child : node.m_pChildren)
        if (child && child->IsLeaf())
            return true;
    return false;
}
} // namespace

void UnregisterFromPatchTree(CGroundDrawInterface& object)
{
    CPatchNode* root = object.m_pRegistrationRoot;
    if (!root)
        return;
    std::deque<CPatchChild*> queue = {root};
    while (!queue.empty())
    {
        CPatchChild* child = queue.front();
        queue.pop_front();
        if (child->IsLeaf())
            continue;
        auto* node = static_cast<CPatchNode*>(child);
        // A node that held the object holds it for its whole subtree, unless
        // it holds it for a square beside its child nodes.
        if (auto* renderable = dynamic_cast<CRenderablePatchNode*>(node))
            if (renderable->RemoveDrawObject(&object) && !HasSquareChild(*node))
                continue;
        for (CPatchChild* below : node->m_pChildren)
            if (below && GetPatchChildBox(*below).Overlaps(object.m_Box))
                queue.push_back(below);
    }
    object.m_pRegistrationRoot = nullptr;
}

PatchSquareRecord::~PatchSquareRecord() = default;

CTerrainDecoration* PatchSquareRecord::AddDecoration(CMeshInstance* /*instance*/,
                                                     CTerrainDecorationInfo* /*info*/,
                                                     uint32_t /*growBy*/)
{
    return nullptr;
}

void PatchSquareRecord::Resize(uint32_t /*n*/) {}
void PatchSquareRecord::Compact() {}
void PatchSquareRecord::Clear() {}
void PatchSquareRecord::AddToImposters(CImposterSet& /*set*/) {}

void CRenderablePatchGrid::ReadGroundMappings(const char* fileName)
{
    m_TextureSets.push_back(TextureSet{0, {1}});
    if (!fileName || !FileExists(fileName))
        return;
    char value[64];
    auto readInt = [&](const char* section, const char* key, const char* fallback)
    {
        GetIniString(section, key, fallback, value, int(sizeof value), fileName);
        return std::atoi(value);
    };
    // More sets or stages than a ground-type byte can name are not read.
    constexpr int32_t kMaxEntries = 256;
    const int32_t sets = readInt("General", "NumSets", "0");
    if (sets > kMaxEntries)
        DebugPrintf("CRenderablePatchGrid: %s names %d texture sets; reading %d\n", fileName, sets,
                    kMaxEntries);
    for (int32_t i = 1; i <= std::min(sets, kMaxEntries); ++i)
    {
        char section[32];
        std::snprintf(section, sizeof section, "TextureSet%.2d", i);
        TextureSet set;
        const int32_t stages = std::clamp(readInt(section, "NumStages", "1"), 0, kMaxEntries);
        for (int32_t j = 1; j <= stages; ++j)
        {
            char key[32];
            std::snprintf(key, sizeof key, "Stage%.2d", j);
            set.m_Stages.push_back(readInt(section, key, "0"));
        }
        m_TextureSets.push_back(std::move(set));
    }
}

void CRenderablePatchGrid::SetDecorationReader(CTerrainDecorationReader* reader)
{
    m_pDecorationReader = reader;
}

void CRenderablePatchGrid::SetDecorationMap(const char* /*mapName*/, const char* /*iniName*/) {}

void CRenderablePatchGrid::PlaceDecorations(CPatchSquare* const* /*patches*/, int32_t /*count*/,
                                            CSourceAsset* const* /*assets*/, int32_t /*assetCount*/)
{
}

void CRenderablePatchGrid::ReplaceDecorationsInQuery(CBasePatchQuery& /*query*/,
                                                     CSourceAsset* const* /*assets*/,
                                                     int32_t /*assetCount*/)
{
}

void CRenderablePatchGrid::RemoveDecoration(CTerrainDecoration* /*decoration*/) {}

void CRenderablePatchGrid::SubmitDecorations(CRenderContext& /*context*/) {}

void CRenderablePatchGrid::AddDecorationsToImposters() {}

CBox CRenderablePatchGrid::ComputeShadowSearchBox(const CBox& box,
                                                  const std::vector<CLight*>& lights) const
{
    CBox search = box;
    const float height = box.max.z - box.min.z;
    for (CLight* light : lights)
    {
        if (!light)
            continue;
        if ((light->m_Flags & CLight::kFlagTrackKeys) && height > 0.0f)
        {
            search.min.x -= 2.0f * height;
            search.min.y -= 2.0f * height;
            search.max.x += 2.0f * height;
            search.max.y += 2.0f * height;
            continue;
        }
        const CXForm& world = light->GetWorldXForm();
        CVector3 direction;
        if (light->m_Type == CLight::kTypeDirectional)
            direction = world.Row(0);
        else if (light->m_Type == CLight::kTypePoint || light->m_Type == CLight::kTypeSpot)
            direction = CVector3{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                                 box.min.z} -
                        world.position;
        else
            continue;
        direction.EnforceMinimumSlope(kShadowSlope);
        CXForm projection;
        if (!InitGroundProjection(projection, direction))
            continue;
        const CVector3& step = projection.orientation.row[2];
        for (int corner = 0; corner < 4; ++corner)
        {
            const CVector3 top = {(corner & 1) ? box.max.x : box.min.x,
                                  (corner & 2) ? box.max.y : box.min.y, box.max.z};
            const float drop = top.z - box.min.z;
            search.AddPoint({top.x + step.x * drop, top.y + step.y * drop, box.min.z});
        }
    }
    return search;
}

void CRenderablePatchGrid::RegisterGroundDrawObject(CGroundDrawInterface* object, const CBox& box,
                                                    bool growByShadow, bool keepSorted)
{
    CPatchNode* root = GetRoot();
    if (!object || !root)
        return;
    if (object->m_pRegistrationRoot)
        UnregisterFromPatchTree(*object);

    CBox search = box;
    if (growByShadow)
    {
        IGameLevel* level = GetCurrentLevel();
        if (CLightManager* lights = level ? level->GetLightManager() : nullptr)
        {
            std::vector<CLight*> gathered;
            lights->GatherLightsInBox(box, 5, &gathered);
            search = ComputeShadowSearchBox(box, gathered);
        }
    }
    search.min.z = -FLT_MAX;
    search.max.z = FLT_MAX;
    object->m_pRegistrationRoot = root;
    object->m_Box = search;

    std::deque<CPatchNode*> queue = {root};
    while (!queue.empty())
    {
        CPatchNode* node = queue.front();
        queue.pop_front();
        for (CPatchChild* child : node->m_pChildren)
        {
            if (!child || !GetPatchChildBox(*child).Overlaps(search))
                continue;
            if (child->IsLeaf())
            {
                // A square beside nodes: the object stays with the square's
                // parent, once.
                auto* holder = static_cast<CRenderablePatchNode*>(node);
                if (std::find(holder->m_DrawObjects.begin(), holder->m_DrawObjects.end(), object) ==
                    holder->m_DrawObjects.end())
                {
                    holder->AddDrawObject(object, keepSorted);
                    MarkSectionsDirtyUnder(*node);
                }
                continue;
            }
            if (PatchChildCoversBox(*child, search))
            {
                static_cast<CRenderablePatchNode*>(child)->AddDrawObject(object, keepSorted);
                MarkSectionsDirtyUnder(*child);
            }
            else
                queue.push_back(static_cast<CPatchNode*>(child));
        }
    }
    if (!object->m_bRegisteredOnce)
        object->OnFirstRegistered();
    object->OnRegistered();
}

void CRenderablePatchGrid::UnregisterGroundDrawObject(CGroundDrawInterface* object)
{
    if (object)
        UnregisterFromPatchTree(*object);
}

void CRenderablePatchGrid::RefreshGroundDrawObjects(
    const std::vector<CPatchSquare*>& changedPatches)
{
    const uint32_t pass = ++CGroundDrawInterface::CurrentPass();
    const uint32_t mark = ++PatchWalkCounter();
    std::vector<CRenderablePatchNode*> nodes;
    for (CPatchSquare* patch : changedPatches)
        for (CPatchNode* node = patch ? patch->m_pParent : nullptr;
             node && node->m_VisitStamp != mark; node = node->m_pParent)
        {
            node->m_VisitStamp = mark;
            nodes.push_back(static_cast<CRenderablePatchNode*>(node));
        }

    struct Moved
    {
        CGroundDrawInterface* object;
        CBox box;
        bool castsShadow;
    };
    std::vector<Moved> moved;
    for (CRenderablePatchNode* node : nodes)
        for (CGroundDrawInterface* object : node->m_DrawObjects)
        {
            if (object->m_FrameStamp == pass)
                continue;
            for (CPatchSquare* patch : changedPatches)
            {
                CBox box{};
                bool castsShadow = false;
                if (object->ReportPatchChange(patch, box, castsShadow))
                {
                    object->m_FrameStamp = pass;
                    moved.push_back({object, box, castsShadow});
                    break;
                }
            }
        }
    for (const Moved& m : moved)
    {
        UnregisterFromPatchTree(*m.object);
        RegisterGroundDrawObject(m.object, m.box, m.castsShadow, true);
    }
}

void CRenderablePatchGrid::AddShadowReceiver(std::shared_ptr<CShadowReceiver> receiver)
{
    m_ShadowReceivers.push_back(std::move(receiver));
}

void CRenderablePatchGrid::DetachGroundDrawObjects()
{
    CPatchNode* root = GetRoot();
    if (!root)
        return;
    std::vector<CPatchNode*> stack = {root};
    while (!stack.empty())
    {
        CPatchNode* node = stack.back();
        stack.pop_back();
        if (auto* renderable = dynamic_cast<CRenderablePatchNode*>(node))
        {
            for (CGroundDrawInterface* object : renderable->m_DrawObjects)
                if (object)
                    object->m_pRegistrationRoot = nullptr;
            renderable->m_DrawObjects.clear();
            renderable->m_bSorted = true;
        }
        for (CPatchChild* child : node->m_pChildren)
            if (child && !child->IsLeaf())
                stack.push_back(static_cast<CPatchNode*>(child));
    }
}

void CRenderablePatchGrid::DestroyTree()
{
    DetachGroundDrawObjects();
    CPatchGroup::DestroyTree();
}

void CRenderablePatchGrid::MarkSectionsDirtyUnder(CPatchChild& child)
{
    auto dirty = [this](const CPatchChild& square)
    {
        const uint16_t region = square.GetTextureRegionIndex();
        if (region != kNoTextureRegion && region < m_Sections.size())
            m_Sections[region].SetDirty(true);
    };
    if (child.IsLeaf())
    {
        dirty(child);
        return;
    }
    auto& node = static_cast<CPatchNode&>(child);
    for (int32_t i = 0; node.m_ppFirstSquare && i < node.m_SquareCount; ++i)
        if (node.m_ppFirstSquare[i])
            dirty(*node.m_ppFirstSquare[i]);
}

void CRenderablePatchGrid::PlaceDecorationsFromReader() {}

bool ReadLegacyDecorations(PatchSquareRecord& /*record*/, int32_t count, CIOStream& /*stream*/)
{
    return count == 0;
}

CBox DecorationBounds(const PatchSquareRecord& /*record*/, const CBox& box)
{
    return box;
}

bool CRenderablePatchGrid::EnsureDecorationReader()
{
    return m_pDecorationReader != nullptr;
}

bool CRenderablePatchGrid::SerializeDecorationReader(CIOStream& /*stream*/, bool /*write*/)
{
    return false;
}
