/*
 * Keeps two kinds of things on the patch tree: ground-draw objects, listed at the nodes their
 * boxes cover, and decorations, owned by one record per square. Placement runs a decoration reader
 * over the squares, then sorts the nodes' lists and renews the tree's bounds. Registering an
 * object stores the tree's root and a search box in it, and unregistering walks down again by
 * those two, so they must stay unchanged in between. Each decoration carries a ground-draw object
 * of its own, which has to leave the tree before the decoration is deleted. Registering also marks
 * the covered sections dirty.
 */
#include "terrain/OldPatchTree.h"
#include "terrain/RenderablePatchGrid.h"

#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/IniReader.h"
#include "lighting/ImposterSet.h"
#include "lighting/Light.h"
#include "lighting/LightManager.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "platform/DebugPrint.h"
#include "render/RenderContext.h"
#include "terrain/ShadowReceiver.h"
#include "terrain/TerrainDecoration.h"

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

// The node does not own the objects it lists. With the root cleared, a later
// UnregisterFromPatchTree returns at once instead of walking freed nodes.
CRenderablePatchNode::~CRenderablePatchNode()
{
    // Objects still registered here forget the tree that is going.
    for (CGroundDrawInterface* object : m_DrawObjects)
        if (object)
            object->m_pRegistrationRoot = nullptr;
}

// With keepSorted false the object is only appended and the list is flagged unsorted, which suits
// adding many at once. SortDrawObjects then has to run before the order counts.
void CRenderablePatchNode::AddDrawObject(CGroundDrawInterface* object, bool keepSorted)
{
    m_DrawObjects.push_back(object);
    if (!keepSorted)
    {
        m_bSorted = false;
        return;
    }
    // Earlier appends left the list out of order, so an insertion would find no proper place. The
    // full sort takes in the object just pushed.
    if (!m_bSorted)
    {
        SortDrawObjects();
        return;
    }
    const uint32_t order = object->GetDrawOrder();
    // Shifts later objects up by one until the place is found. Adding order 3 to 1, 3, 5 moves
    // only the 5 and gives 1, 3, new 3, 5: equal orders stay in the order they were added.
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
    // Walks from the back, so an erase does not shift entries still to be looked at. The rest keep
    // their order, and m_bSorted stays valid.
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
    // Set before the early return, since a list of none or one is in order as it is.
    m_bSorted = true;
    if (m_DrawObjects.size() < 2)
        return;
    // Stable, so that objects of equal draw order keep the order of adding, as the insertion in
    // AddDrawObject does.
    std::stable_sort(m_DrawObjects.begin(), m_DrawObjects.end(),
                     [](CGroundDrawInterface* a, CGroundDrawInterface* b)
                     { return a->GetDrawOrder() < b->GetDrawOrder(); });
}

// Registration casts tree nodes to CRenderablePatchNode without a check, so the trees it works on
// must be made of these nodes.
CPatchNode* CreateRenderablePatchNode()
{
    return new CRenderablePatchNode();
}

// Tells whether an object with this box can be held once at the child instead of at several nodes
// below it. That holds when the box overlaps the child and every child node below passes the same
// test. One node out of reach makes it false, and the caller then descends.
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
        // A square directly below settles the test for this node with true; the siblings after it
        // are not looked at.
        if (below->IsLeaf())
            return true;
        if (!PatchChildCoversBox(*below, box))
            return false;
    }
    return true;
}

namespace
{
// Tells the unregistering walk whether a node may hold an object for a square only, in which case
// its child nodes may hold it too.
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
    // Breadth first from the stored root, entering only children that overlap the stored box. This
    // retraces the way registration took, so a box changed since then could miss a node that still
    // lists the object.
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
        // The siblings are followed too, because a box that spans several nodes is held at each of
        // them separately.
        for (CPatchChild* below : node->m_pChildren)
            if (below && GetPatchChildBox(*below).Overlaps(object.m_Box))
                queue.push_back(below);
    }
    object.m_pRegistrationRoot = nullptr;
}

PatchSquareRecord::~PatchSquareRecord()
{
    Clear();
}

namespace
{
// Unregisters the entry's ground-draw object from whichever tree holds it,
// then deletes the entry.
void DeleteEntry(CTerrainDecoration* entry)
{
    if (!entry)
        return;
    // Must come before the delete: the object belongs to the entry, and the tree's nodes would be
    // left with pointers into freed memory.
    UnregisterFromPatchTree(entry->GetGDI());
    delete entry;
}
} // namespace

// Takes the first entry without an instance, such as one emptied by RemoveDecoration, and grows
// the record only when there is none. Returns null for a null instance.
CTerrainDecoration* PatchSquareRecord::AddDecoration(CMeshInstance* instance,
                                                     CTerrainDecorationInfo* info, uint32_t growBy)
{
    if (!instance)
        return nullptr;
    CTerrainDecoration* entry = nullptr;
    for (CTerrainDecoration* candidate : m_Decorations)
        if (candidate && !candidate->GetInstance())
        {
            entry = candidate;
            break;
        }
    if (!entry)
    {
        // No free entry: every entry is live, so the first new one follows
        // them.
        const uint32_t count = GetCount();
        // Grows by at least one, even for growBy 0. With 4 live entries and growBy 3 the record
        // gets 7, and the new decoration takes index 4.
        Resize(count + std::max(growBy, 1u));
        entry = GetDecoration(count);
        if (!entry)
            return nullptr;
    }
    entry->SetInstance(instance, true);
    entry->SetInfo(info);
    // A reused entry may still carry the flag of the decoration it held before.
    entry->m_Flag = 0;
    return entry;
}

// Makes the record exactly n entries long: live ones first, in their old order, then empty ones.
// Five entries with three live become three live and one empty for n = 4; for n = 2 the third live
// one is deleted. Indices held from before may no longer fit.
void PatchSquareRecord::Resize(uint32_t n)
{
    if (n == 0)
    {
        Clear();
        return;
    }
    if (n < GetCount())
    {
        // Dropping the empty entries may already give the wanted size, and then no live one has to
        // go.
        Compact();
        if (GetCount() == n)
            return;
    }
    std::vector<CTerrainDecoration*> entries;
    entries.reserve(n);
    for (CTerrainDecoration* entry : m_Decorations)
    {
        // Empty entries and live ones beyond n are both deleted here, which also takes their
        // ground-draw objects out of the tree.
        if (entry && entry->GetInstance() && entries.size() < n)
            entries.push_back(entry);
        else
            DeleteEntry(entry);
    }
    while (entries.size() < n)
        entries.push_back(new CTerrainDecoration());
    m_Decorations = std::move(entries);
}

// Deletes the entries without an instance and closes the gaps. Live entries keep their order, but
// their indices may change.
void PatchSquareRecord::Compact()
{
    size_t live = 0;
    for (CTerrainDecoration* entry : m_Decorations)
        live += entry && entry->GetInstance() ? 1 : 0;
    if (live == m_Decorations.size())
        return;
    if (live == 0)
    {
        Clear();
        return;
    }
    std::vector<CTerrainDecoration*> entries;
    entries.reserve(live);
    for (CTerrainDecoration* entry : m_Decorations)
    {
        if (entry && entry->GetInstance())
            entries.push_back(entry);
        else
            DeleteEntry(entry);
    }
    m_Decorations = std::move(entries);
}

void PatchSquareRecord::Clear()
{
    for (CTerrainDecoration* entry : m_Decorations)
        DeleteEntry(entry);
    m_Decorations.clear();
}

// An imposter index of -1 is the condition for adding; instances with another index are passed
// over.
void PatchSquareRecord::AddToImposters(CImposterSet& set)
{
    for (CTerrainDecoration* decoration : m_Decorations)
        if (CMeshInstance* instance = decoration ? decoration->GetInstance() : nullptr)
            if (instance->m_ImposterIndex == -1)
                set.AddObject(instance);
}

void CRenderablePatchGrid::ReadGroundMappings(const char* fileName)
{
    // This set is appended whether or not there is a file. Starting from an empty list, it is set
    // 0 and the file's first section becomes set 1.
    m_TextureSets.push_back(TextureSet{0, {1}});
    if (!fileName || !FileExists(fileName))
        return;
    char value[64];
    // The buffer is shared by all reads, so each value is turned into a number before the next
    // call. Text that is no number gives 0.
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
    // A count of zero or below reads no sets; one of 300 reads the first 256.
    for (int32_t i = 1; i <= std::min(sets, kMaxEntries); ++i)
    {
        char section[32];
        // Section numbers start at 1 and have at least two digits: 1 gives TextureSet01 and 12
        // gives TextureSet12. The stage keys are made the same way.
        std::snprintf(section, sizeof section, "TextureSet%.2d", i);
        TextureSet set;
        // A section without NumStages has one stage. A negative number is clamped to 0 and leaves
        // the set without stages.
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

// The grid owns its reader and deletes the one it replaces. Setting the same reader again must not
// delete it, hence the comparison.
void CRenderablePatchGrid::SetDecorationReader(CTerrainDecorationReader* reader)
{
    if (reader != m_pDecorationReader)
        delete m_pDecorationReader;
    m_pDecorationReader = reader;
}

void CRenderablePatchGrid::SetDecorationMap(const char* mapName, const char* iniName)
{
    if (!m_pDecorationReader)
        return;
    // A null name becomes an empty one, which PlaceDecorationsFromReader replaces by the reader's
    // own map name.
    m_DecorationMapName = mapName ? mapName : "";
    // The old colour entries go before the file is read, so that they do not mix with the new
    // ones.
    m_pDecorationReader->ClearColorEntries();
    m_pDecorationReader->ReadFoliageIni(iniName ? iniName : "", m_DecorationMapName.c_str());
    PlaceDecorationsFromReader();
}

void CRenderablePatchGrid::PlaceDecorationsFromReader()
{
    if (!m_pDecorationReader)
        return;
    if (m_DecorationMapName.empty())
        m_DecorationMapName = m_pDecorationReader->GetMapName();
    std::vector<CPatchSquare*> squares;
    for (int32_t i = 0; i < GetSquareCount(); ++i)
        squares.push_back(GetSquare(i));
    // If the reader has no map textures this list stays empty, and PlaceDecorations looks the map
    // up by name instead.
    std::vector<CSourceAsset*> assets;
    for (CMaterial* map : m_pDecorationReader->GetMapTextures())
        assets.push_back(map);
    PlaceDecorations(squares.data(), int32_t(squares.size()), assets.data(),
                     int32_t(assets.size()));
}

void CRenderablePatchGrid::PlaceDecorations(CPatchSquare* const* patches, int32_t count,
                                            CSourceAsset* const* assets, int32_t assetCount)
{
    if (!m_pDecorationReader || !patches)
        return;
    // Copied so that the map found by name can be added. A negative count is taken as none.
    std::vector<CSourceAsset*> maps(assets, assets + std::max(assetCount, 0));
    if (maps.empty())
    {
        CSourceDataSet* dataSet = GetWorldDataSet();
        const int32_t index =
            dataSet ? dataSet->GetObjectIndexByName(m_DecorationMapName.c_str()) : -1;
        if (CSourceAsset* asset = index >= 0 ? dataSet->GetObjectByIndex(index) : nullptr)
            maps.push_back(asset);
    }
    for (CSourceAsset* asset : maps)
    {
        // Assets that are not materials are skipped without an error.
        auto* map = dynamic_cast<CMaterial*>(asset);
        if (!map)
            continue;
        for (int32_t i = 0; i < count; ++i)
            if (patches[i])
                m_pDecorationReader->PlaceOnSquare(map, *this, *patches[i]);
    }

    // Each node's objects in draw order, once.
    const uint32_t mark = ++PatchWalkCounter();
    // Climbs from each square to the root and stops at the first node already stamped, since the
    // climb that stamped it went on through its ancestors. Each node is thus sorted once, however
    // many squares lie below it.
    for (int32_t i = 0; i < GetSquareCount(); ++i)
        for (CPatchNode* node = GetSquare(i)->m_pParent; node && node->m_VisitStamp != mark;
             node = node->m_pParent)
        {
            node->m_VisitStamp = mark;
            if (auto* renderable = dynamic_cast<CRenderablePatchNode*>(node))
                renderable->SortDrawObjects();
        }
    PrintPlacementStatistics();
    // Comes last, when the decorations are in place.
    if (CPatchNode* root = GetRoot())
        root->UpdateBounds(true);
}

void CRenderablePatchGrid::ReplaceDecorationsInQuery(CBasePatchQuery& query,
                                                     CSourceAsset* const* assets,
                                                     int32_t assetCount)
{
    CPatchNode* root = GetRoot();
    if (!root)
        return;
    std::vector<CPatchSquare*> squares;
    root->CollectSquares(query, squares);
    for (CPatchSquare* square : squares)
        if (PatchSquareRecord* record = GetSquareRecord(SquareIndexOf(square)))
        {
            // Clear alone would take the objects out of the tree and delete them, but the shadow
            // receivers would keep their slots. RemoveDecoration frees those first, while the
            // decorations still exist.
            for (CTerrainDecoration* decoration : record->m_Decorations)
                RemoveDecoration(decoration);
            record->Clear();
        }
    // Only the squares found by the query are planted again, though the sorting that follows
    // covers the whole tree.
    PlaceDecorations(squares.data(), int32_t(squares.size()), assets, assetCount);
}

// Takes the decoration out of the shadow receivers and the tree and drops its instance. The entry
// itself stays in its record, empty, for AddDecoration to use again.
void CRenderablePatchGrid::RemoveDecoration(CTerrainDecoration* decoration)
{
    if (!decoration)
        return;
    // The receivers' slots holding its shadow are freed and redrawn.
    for (const std::shared_ptr<CShadowReceiver>& receiver : m_ShadowReceivers)
        if (receiver)
            receiver->RemoveCaster(&decoration->GetGDI());
    UnregisterGroundDrawObject(&decoration->GetGDI());
    decoration->SetInstance(nullptr, true);
}

void CRenderablePatchGrid::SubmitDecorations(CRenderContext& context)
{
    // Every visible section's patches, most of them bare: the records are
    // found by the patch's place in the square array, looked up once.
    const CPatchSquare* first = GetSquare(0);
    if (!first)
        return;
    // Bounded by the shorter of the two arrays, so that a square without a record slot is not
    // looked up.
    const size_t squares = std::min(size_t(GetSquareCount()), m_SquareRecords.size());
    for (const PatchSection& section : m_Sections)
    {
        if (!section.m_bVisible || !section.m_pNode)
            continue;
        auto submit = [&](const CPatchSquare* square)
        {
            // The square's index is its distance from the first one, which relies on the squares
            // lying in one array. A null square gives -1 and is passed over.
            const ptrdiff_t index = square ? square - first : -1;
            if (index < 0 || size_t(index) >= squares)
                return;
            const PatchSquareRecord* record = m_SquareRecords[size_t(index)].get();
            if (!record)
                return;
            for (CTerrainDecoration* decoration : record->m_Decorations)
                if (decoration && decoration->GetInstance())
                    context.SubmitMeshInstance(decoration->GetInstance());
        };
        // A section covers either a single square or a node, whose squares are then taken from the
        // node's own list.
        if (section.m_pNode->IsLeaf())
            submit(static_cast<CPatchSquare*>(section.m_pNode));
        else
        {
            auto* node = static_cast<CPatchNode*>(section.m_pNode);
            for (int32_t i = 0; node->m_ppFirstSquare && i < node->m_SquareCount; ++i)
                submit(node->m_ppFirstSquare[i]);
        }
    }
}

void CRenderablePatchGrid::AddDecorationsToImposters()
{
    IGameLevel* level = GetCurrentLevel();
    CImposterSet* imposters = level ? level->GetImposterSet() : nullptr;
    if (!imposters)
        return;
    for (auto& record : m_SquareRecords)
        record->AddToImposters(*imposters);
}

// Widens the box by the ground its shadows can reach, for all the given lights together. The
// result starts as the box itself, which is also what comes back when no light counts.
CBox CRenderablePatchGrid::ComputeShadowSearchBox(const CBox& box,
                                                  const std::vector<CLight*>& lights) const
{
    CBox search = box;
    const float height = box.max.z - box.min.z;
    for (CLight* light : lights)
    {
        if (!light)
            continue;
        // The direction of such a light is not taken as fixed, so the box grows on all four sides
        // by the longest shadow the slope limit allows. A height of 3 adds 6 on each side.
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
        // Without a least slope, a light near the horizon would throw the shadow almost without
        // end.
        direction.EnforceMinimumSlope(kShadowSlope);
        CXForm projection;
        if (!InitGroundProjection(projection, direction))
            continue;
        // Used as the sideways shift for each unit of height. With a step of 1.5 in x and a drop
        // of 4, a top corner at x = 10 lands at x = 16.
        const CVector3& step = projection.orientation.row[2];
        for (int corner = 0; corner < 4; ++corner)
        {
            // Bit 0 of the corner number picks the x side and bit 1 the y side, so 0 to 3 run
            // through the four top corners.
            const CVector3 top = {(corner & 1) ? box.max.x : box.min.x,
                                  (corner & 2) ? box.max.y : box.min.y, box.max.z};
            const float drop = top.z - box.min.z;
            search.AddPoint({top.x + step.x * drop, top.y + step.y * drop, box.min.z});
        }
    }
    return search;
}

// Lists the object at the highest nodes below the root that its box covers, and marks the sections
// there dirty. Without a tree nothing is registered and the callbacks do not run. After calls with
// keepSorted false the lists still have to be sorted, as PlaceDecorations does.
void CRenderablePatchGrid::RegisterGroundDrawObject(CGroundDrawInterface* object, const CBox& box,
                                                    bool growByShadow, bool keepSorted)
{
    CPatchNode* root = GetRoot();
    if (!object || !root)
        return;
    // An object is in one tree at a time; its old entries are found through the old box, so they
    // must go before the box is overwritten.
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
    // The height is left open, so that only the position in x and y decides which nodes hold the
    // object, whatever the terrain's height.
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
                // Several squares of one parent can overlap the box, and each of them would
                // otherwise add the object again.
                if (std::find(holder->m_DrawObjects.begin(), holder->m_DrawObjects.end(), object) ==
                    holder->m_DrawObjects.end())
                {
                    holder->AddDrawObject(object, keepSorted);
                    MarkSectionsDirtyUnder(*node);
                }
                continue;
            }
            // A covered child takes the object for its whole subtree and is not entered. One
            // covered only in part is queued, and its children are tried in turn.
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
    // Two stamps with separate tasks: pass marks objects already found to have changed, mark the
    // nodes already gathered.
    const uint32_t pass = ++CGroundDrawInterface::CurrentPass();
    const uint32_t mark = ++PatchWalkCounter();
    std::vector<CRenderablePatchNode*> nodes;
    // An object lying over a patch is listed at one of the patch's ancestors, so climbing from the
    // changed patches finds the nodes that matter.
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
    // Gathered first and moved afterwards, because registering changes the very lists this loop
    // runs over.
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
                // The first patch that the object reports a change for settles its new box. The
                // stamp keeps it from being moved twice when other nodes list it too.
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
        // Keeps the lists sorted, as no sorting pass follows here.
        RegisterGroundDrawObject(m.object, m.box, m.castsShadow, true);
    }
}

void CRenderablePatchGrid::AddShadowReceiver(std::shared_ptr<CShadowReceiver> receiver)
{
    m_ShadowReceivers.push_back(std::move(receiver));
}

// Empties every node's list and clears the objects' roots, but leaves the nodes in place. An empty
// list counts as sorted.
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
    // Has to run while the nodes are still there to be walked.
    DetachGroundDrawObjects();
    CPatchGroup::DestroyTree();
}

// Finds the sections through the texture region index of each square at or below the child.
// Squares without a region, or with one beyond the section array, are passed over.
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

// Replaces the record's decorations by those in the stream. On failure the entries read so far
// stay in the record, the failed one included. A count of zero or less leaves it empty and
// succeeds.
bool ReadLegacyDecorations(PatchSquareRecord& record, int32_t count, CIOStream& stream)
{
    // One entry for each decoration read, so that a count larger than the
    // data fails at the data's end instead of allocating for the count.
    record.Clear();
    for (int32_t i = 0; i < count; ++i)
    {
        record.m_Decorations.push_back(new CTerrainDecoration());
        if (!record.m_Decorations.back()->Serialize(stream, false))
            return false;
    }
    return true;
}

// Grows the given box by the world bounds of each live decoration; a record without any returns
// the box unchanged.
CBox DecorationBounds(const PatchSquareRecord& record, const CBox& box)
{
    CBox out = box;
    for (CTerrainDecoration* decoration : record.m_Decorations)
        if (decoration && decoration->GetInstance())
            out.AddBox(decoration->GetWorldBounds());
    return out;
}

// Creates the reader on first need and returns true in either case. The grid owns it, and
// SetDecorationReader deletes it when another takes its place.
bool CRenderablePatchGrid::EnsureDecorationReader()
{
    if (!m_pDecorationReader)
        m_pDecorationReader = new CTerrainDecorationReader();
    return true;
}

// Fails when there is no reader, so EnsureDecorationReader has to come first if one is to be read
// from a stream.
bool CRenderablePatchGrid::SerializeDecorationReader(CIOStream& stream, bool write)
{
    return m_pDecorationReader && m_pDecorationReader->Serialize(stream, write);
}
