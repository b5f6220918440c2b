/*
 * Draws a large group of mesh instances as camera-facing quads with rendered pictures on them. The
 * instances are leaves of a binary tree of boxes; PrepareImposters selects a cut through that tree
 * and gives a selected node one section, meaning one texture and a fixed range of quads.
 * RenderSection draws the node's parts into cells of the texture, and CImposterGeometry serves the
 * matching vertices to the renderer. Nodes too close to the camera collect in m_NearNodes, which
 * DrawNearMeshes submits as real meshes, so it has to run after PrepareImposters. Sections, fade
 * sets and near nodes point into m_Tree, which ResetTree empties.
 */
#include "lighting/ImposterSet.h"

#include "core/Crc32.h"
#include "core/Files.h"
#include "core/Profiler.h"
#include "core/math/CameraView.h"
#include "core/math/Geometry.h"
#include "core/math/Vector2.h"
#include "mesh/FaceBoxTree.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "mesh/MeshInstanceTree.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "render/FogParams.h"
#include "render/FogState.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <queue>

namespace
{
// Shared by all sets, as it is not a member. While it is null, IsVisible accepts every node.
CImposterSet::VisibilityTest g_VisibilityTest = nullptr;

// ReadImposterCache refuses a file with another version, so a change to the layout below needs a
// new number here, or old files would be read with the wrong meaning.
constexpr uint32_t kCacheVersion = 1;
// Four words: version, check, object count and node count.
constexpr size_t kCacheHeaderBytes = 16;
// Six floats for the box and four colour bytes: 6 * 4 + 4 = 28.
constexpr size_t kCacheRecordBytes = 28;

// Puts the word together low byte first, so neither the alignment of p nor the byte order of the
// machine matters. The bytes 10 01 00 00 (hex) give 0x110. The caller checks that four bytes are
// there.
uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AppendWord(std::vector<uint8_t>& out, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(w >> (8 * i)));
}

float ReadFloat(const uint8_t* p)
{
    return std::bit_cast<float>(ReadWord(p));
}

// The instance's exact bounds; a mesh whose vertices went to the device
// (its editable geometry let go) answers its nodes' boxes instead.
CBox ObjectBounds(CMeshInstance& instance)
{
    const CBox exact = instance.GetExactWorldBounds(true);
    const CVector3 e = exact.GetExtent();
    // One positive axis is enough, so a flat mesh keeps its exact box; an extent of zero on all
    // three axes counts as no answer.
    if (e.x > 0.0f || e.y > 0.0f || e.z > 0.0f)
        return exact;
    // Starting from the exact box gives the caller a defined box even when no node of the instance
    // qualifies below.
    CBox box = exact;
    bool first = true;
    ForEachInstanceInTree(&instance,
                          [&](CMeshInstance& visit)
                          {
                              const CShadedMesh* source = visit.m_pSourceMesh;
                              // Written as a negated comparison so that a radius that is not a
                              // number is skipped along with zero and negative ones.
                              if (visit.m_bHidden || !source || !(source->m_BoundingRadius > 0.0f))
                                  return;
                              CBox world;
                              source->m_BoundingBox.TransformToWorld(visit.GetWorldXForm(), world);
                              if (first)
                                  box = world;
                              else
                                  box.AddBox(world);
                              // The first node's box replaces the empty exact box instead of
                              // joining it; otherwise the result would stretch to wherever that
                              // empty box lies.
                              first = false;
                          });
    return box;
}

CVector3 BoxCentre(const CBox& box)
{
    return (box.min + box.max) * 0.5f;
}

// The camera's view direction toward a point: its first row for an
// orthographic camera, else from its position to the point.
CVector3 ViewDirection(const CCameraView& camera, const CVector3& point)
{
    // The perspective result is not normalised: ImposterNodePriority uses its length as the
    // distance to the point.
    return camera.IsOrthographic() ? camera.m_XForm.Row(0) : point - camera.m_XForm.position;
}

// Turns the node's view frame to look along d from its box centre and
// measures its box there.
void UpdateViewFrame(ImposterTreeNode& node, const CVector3& d)
{
    // The frame's origin is the box centre, so m_LocalBox is measured from there. SelectNodes
    // relies on this when it adds the local minimum or maximum along the view axis to the centre's
    // depth. Frame and local box belong together and must be updated together.
    const CVector3 c = BoxCentre(node.m_TestBox.m_Box);
    node.m_ViewFrame.position = c;
    node.m_ViewFrame.FaceTowards(c + d, true);
    node.m_TestBox.m_Box.BoundsInLocalSpace(node.m_ViewFrame, node.m_LocalBox);
}

// Nearest first along the camera's view direction.
struct DepthOrder
{
    CVector3 forward;
    bool operator()(const ImposterTreeNode* a, const ImposterTreeNode* b) const
    {
        // The camera position would shift both sides by the same amount, so the projections of the
        // centres alone give the order.
        return Vec3Dot(BoxCentre(a->m_TestBox.m_Box), forward) <
               Vec3Dot(BoxCentre(b->m_TestBox.m_Box), forward);
    }
};

// Answers the set's thirteen geometry operations to the renderer, so that
// preparing its batches and refreshing its sections find the quads.
class CImposterGeometry : public CGeometryBuffer
{
public:
    explicit CImposterGeometry(CImposterSet& set) : m_Set(set) {}

    int32_t Quads() const { return int32_t(m_Set.GetQuadsPerSection()); }
    // Vertices are numbered with a fixed stride of four per quad of capacity, however many quads a
    // section shows. With 16 quads per section, vertex 70 is in section 70 / 64 = 1 with local
    // number 70 % 64 = 6, corner 2 of quad 1. A set without quads answers 0 instead of dividing by
    // zero.
    int32_t Section(int32_t vertex) const { return Quads() > 0 ? vertex / (Quads() * 4) : 0; }
    int32_t Local(int32_t vertex) const { return Quads() > 0 ? vertex % (Quads() * 4) : 0; }

    void GetPosition(int32_t vertex, CVector3& out) override
    {
        out = m_Set.GetQuadVertexPosition(Section(vertex), Local(vertex));
    }
    void GetNormal(int32_t normal, CVector3& out) override
    {
        out = m_Set.GetQuadVertexNormal(Section(normal), Local(normal));
    }
    // The totals are capacities: sections times quads, filled or not. How many faces a section
    // shows at the moment comes from GetSectionFaceCount.
    int32_t GetFaceCount() override { return int32_t(m_Set.GetSectionCount()) * Quads() * 2; }
    int32_t GetVertexCount() override { return int32_t(m_Set.GetSectionCount()) * Quads() * 4; }
    int32_t GetFaceVertex(int32_t face, int32_t corner) override
    {
        uint16_t corners[3];
        GetFaceVertices(face, corners);
        return corners[std::clamp(corner, 0, 2)];
    }
    uint32_t GetVertexColour(int32_t) override { return 0xFFFFFFFFu; }
    int32_t GetNormalCount() override { return GetVertexCount(); }
    int32_t GetFaceNormal(int32_t face, int32_t corner) override
    {
        // Normals are stored one per vertex, so the vertex number serves as the normal number too;
        // GetFaceUV does the same for both UV sets.
        return GetFaceVertex(face, corner);
    }
    void ListUVSets(std::vector<int32_t>& out) override
    {
        out.push_back(0);
        out.push_back(1);
    }
    int32_t GetUVCount(int32_t set) override { return set == 0 || set == 1 ? GetVertexCount() : 0; }
    int32_t GetFaceUV(int32_t face, int32_t corner, int32_t set) override
    {
        return set == 0 || set == 1 ? GetFaceVertex(face, corner) : -1;
    }
    bool GetUV(int32_t element, float* uv, int32_t set) override
    {
        return m_Set.GetQuadVertexUV(Section(element), Local(element), set, uv);
    }
    int32_t GetSectionCount() override { return int32_t(m_Set.GetSectionCount()); }
    int32_t GetSectionFaceCount(int32_t section) override
    {
        return m_Set.GetSectionTriangleCount(section);
    }
    int32_t GetSectionFirstFace(int32_t section) override
    {
        return m_Set.GetSectionFirstTriangle(section);
    }
    int32_t GetFaceSection(int32_t face) override { return Quads() > 0 ? face / (Quads() * 2) : 0; }
    int32_t GetSectionUVPage(int32_t section, int32_t set) override
    {
        // In set 0 the page is the section's own number, the index under which GetMaterial returns
        // that section's texture material.
        return set == 0 ? section : -1;
    }
    int32_t GetSectionVertexCount(int32_t section) override
    {
        return m_Set.GetSectionVertexCount(section);
    }
    int32_t GetSectionFirstVertex(int32_t section) override
    {
        return m_Set.GetSectionFirstVertex(section);
    }
    void GetFaceVertices(int32_t face, uint16_t out[3]) override
    {
        const int32_t q2 = Quads() * 2;
        if (q2 <= 0)
        {
            out[0] = out[1] = out[2] = 0;
            return;
        }
        m_Set.GetTriangleIndices(face / q2, face % q2, out);
    }

private:
    CImposterSet& m_Set;
};
} // namespace

// ---------------------------------------------------------------------------
// The cache file

uint32_t ImposterInnerNodeCount(uint32_t objects)
{
    if (objects <= 1)
        return 0;
    // The leaf level is rounded up to a power of two and the inner nodes above it fill the front
    // of the array. Five objects round up to eight leaves, giving 7 inner nodes; the five leaves
    // then take indices 7 to 11. A single object has no inner node, so its leaf is the root.
    return uint32_t(std::bit_ceil(objects)) - 1;
}

bool ReadImposterCache(const uint8_t* bytes, size_t size, uint32_t check, uint32_t objects,
                       ImposterCacheContents& out)
{
    if (!bytes || size < kCacheHeaderBytes)
        return false;
    const uint32_t version = ReadWord(bytes);
    const uint32_t storedCheck = ReadWord(bytes + 4);
    const uint32_t n = ReadWord(bytes + 8);
    const uint32_t m = ReadWord(bytes + 12);
    // The check ties the file to these objects at these places in this order; a mismatch makes the
    // caller build the tree anew.
    if (version != kCacheVersion || storedCheck != check || n != objects)
        return false;
    // Each object takes a leaf word, so the file bounds the count before a
    // tree is sized for it (a tree over more than 2^31 leaves has no count).
    if (uint64_t(n) * 4 > size - kCacheHeaderBytes)
        return false;
    // A tree over N objects has exactly I + N nodes; this also bounds M.
    if (uint64_t(m) != uint64_t(ImposterInnerNodeCount(n)) + n)
        return false;
    // Computed in 64 bits so that large counts cannot wrap. Five objects have 12 nodes and need 16
    // + 20 + 336 = 372 bytes. A longer file is accepted and its tail ignored.
    const uint64_t need = kCacheHeaderBytes + 4ull * n + uint64_t(kCacheRecordBytes) * uint64_t(m);
    if (size < need)
        return false;
    const uint32_t inner = m - n;
    // From here on out is being filled while checks still follow, so after a false return its
    // contents must not be used.
    out.m_Check = storedCheck;
    out.m_Leaves.assign(n, -1);
    std::vector<uint8_t> used(n, 0);
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t leaf = ReadWord(bytes + kCacheHeaderBytes + 4 * i);
        // A leaf number must lie in the leaf range and appear once. With n objects and n leaf
        // slots this gives each slot exactly one object, which LoadCache depends on when it
        // indexes the tree with these numbers.
        if (leaf < inner || leaf >= m || used[leaf - inner])
            return false;
        used[leaf - inner] = 1;
        out.m_Leaves[i] = int32_t(leaf);
    }
    out.m_Boxes.resize(m);
    out.m_Colours.resize(m);
    const uint8_t* record = bytes + kCacheHeaderBytes + 4 * size_t(n);
    for (uint32_t k = 0; k < m; ++k, record += kCacheRecordBytes)
    {
        CBox& box = out.m_Boxes[k];
        box.min = {ReadFloat(record), ReadFloat(record + 4), ReadFloat(record + 8)};
        box.max = {ReadFloat(record + 12), ReadFloat(record + 16), ReadFloat(record + 20)};
        out.m_Colours[k] = {record[24], record[25], record[26], record[27]};
    }
    return true;
}

std::vector<uint8_t> WriteImposterCache(const ImposterCacheContents& contents)
{
    std::vector<uint8_t> out;
    // The node count written is that of the shorter list, so each record has both a box and a
    // colour.
    const size_t m = std::min(contents.m_Boxes.size(), contents.m_Colours.size());
    out.reserve(kCacheHeaderBytes + 4 * contents.m_Leaves.size() + kCacheRecordBytes * m);
    AppendWord(out, kCacheVersion);
    AppendWord(out, contents.m_Check);
    AppendWord(out, uint32_t(contents.m_Leaves.size()));
    AppendWord(out, uint32_t(m));
    for (int32_t leaf : contents.m_Leaves)
        AppendWord(out, uint32_t(leaf));
    for (size_t k = 0; k < m; ++k)
    {
        const CBox& box = contents.m_Boxes[k];
        for (float f : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z})
            AppendWord(out, std::bit_cast<uint32_t>(f));
        const CColor& c = contents.m_Colours[k];
        out.insert(out.end(), {c.b, c.g, c.r, c.a});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Construction

void CImposterSet::SetVisibilityTest(VisibilityTest test)
{
    g_VisibilityTest = test;
}

CImposterSet::CImposterSet(uint32_t sections, uint32_t quads, uint32_t textureSize,
                           float minimumDistance, float angleThreshold, const char* cachePath)
{
    DebugPrintf("CImposterSet: Initializing - %d sections, %d quads!\n", int(sections), int(quads));
    // Triangle indices are 16-bit over the whole set: fewer quads per
    // section (then fewer sections) until every vertex has an index.
    if (uint64_t(sections) * quads * 4 > kMaxVertices)
    {
        // Sections is at least 1 here, since a product of zero would not exceed the limit, so the
        // division below is defined. Sections are cut to leave room for one quad each, then quads
        // are fitted to them: were the limit 65536, 100 sections of 256 quads (102400 vertices)
        // would become 100 sections of 163.
        sections = std::min<uint32_t>(sections, kMaxVertices / 4);
        quads = std::max<uint32_t>(1, std::min<uint32_t>(quads, kMaxVertices / 4 / sections));
        DebugPrintf("CImposterSet: Too many quads for 16-bit indices, using %d sections, %d "
                    "quads\n",
                    int(sections), int(quads));
    }
    m_SectionCount = sections;
    m_Quads = quads;
    m_TextureSize = textureSize;
    m_MinimumDistance = minimumDistance;
    m_AngleThreshold = angleThreshold;
    m_CachePath = cachePath ? cachePath : "";
    // The size of the selection that leaves the priority limit alone: with 32 sections, 26 to 28
    // nodes. Below or above it PrepareImposters scales the limit by up to 5 percent per second. A
    // negative limit means not yet set and is replaced by the first selection's largest priority.
    m_BandLow = float(sections) - 6.0f;
    m_BandHigh = float(sections) - 4.0f;
    m_BandStep = 0.05f;
    m_PriorityLimit = -1.0f;
    // Holds each section number once, in drawing order. Before the first frame it simply runs
    // backwards: 3, 2, 1, 0 for four sections.
    m_DrawOrder.assign(sections, 0);
    for (uint32_t i = 0; i < sections; ++i)
        m_DrawOrder[i] = int32_t(sections - 1 - i);
    m_Sections.resize(sections);

    CRasterizerInterface* rasterizer = GetRasterizer();
    // At least one texel, so that the texel size is finite and the blank image is not empty even
    // for a size of 0.
    const uint32_t t = std::max<uint32_t>(textureSize, 1);
    std::vector<uint8_t> blank(size_t(t) * t * 4, 0);
    for (ImposterSection& section : m_Sections)
    {
        section.m_TexelSize = 1.0f / float(t);
        section.m_pMaterial = new CMaterial();
        CMaterial* material = section.m_pMaterial;
        material->InitFromPixels(blank.data(), 4, t, t, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 128,
                                 "Imposter Texture");
        material->SetBlendState(256, 0, 50, false);
        CTextureBitmap* bitmap = material->GetTextureBitmap();
        // Stays negative when there is no rasterizer, no pixels or no format that works. That is
        // only logged: the section is kept and takes part in the selection, and RenderSection
        // leaves out the drawing if the texture cannot be made the render target.
        int32_t texture = -1;
        if (rasterizer && bitmap && bitmap->HasPixels())
            texture = rasterizer->CreateCustomTextureWithFormats(
                bitmap, {21, 26, 25, 24, 23, 22}, t, t, 1, true, false, false, false, false);
        if (texture < 0)
            DebugPrintf("CImposterSet: No Custom Texture!\n");
        material->m_MaterialFlags = (material->m_MaterialFlags & 0xFFC3FFFEu) | 0x30000u;
        material->UpdateDerivedFlags();
    }

    m_RenderFlags = 4416;
    // A fixed cube around the origin, unrelated to where the objects are. Its diagonal is the
    // square root of 12, about 3.46, so the radius is about 1.73.
    m_BoundingBox = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    m_Centre = {0.0f, 0.0f, 0.0f};
    const float diameter = (m_BoundingBox.max - m_BoundingBox.min).Length();
    SetBoundingRadius(diameter * 0.5f);
    // The geometry has to be in place before the batches are prepared, as the rasterizer reads
    // counts and vertices through it. The adapter in turn reads the section list and quad count,
    // so those are set earlier in the constructor.
    SetGeometryBuffer(new CImposterGeometry(*this), true);
    if (rasterizer && sections * quads != 0)
    {
        std::vector<CRenderableSource*> list = {this};
        rasterizer->PrepareMeshBatches(list);
    }
    SetSource(this);
}

CImposterSet::~CImposterSet()
{
    // The sections own their materials, created with new in the constructor.
    for (ImposterSection& section : m_Sections)
        delete section.m_pMaterial;
    // The instances live on without the set. Their index goes back to -1, without which AddObject
    // of another set would refuse them.
    for (ImposterObject& object : m_Objects)
        if (object.m_pInstance)
            object.m_pInstance->m_ImposterIndex = -1;
}

CMaterial* CImposterSet::GetMaterial(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Sections.size())
        return nullptr;
    return m_Sections[size_t(index)].m_pMaterial;
}

int32_t CImposterSet::GetBatch(int32_t index)
{
    // Turns a place in the drawing order into a section number; a place outside the order gives
    // section 0.
    if (index < 0 || size_t(index) >= m_DrawOrder.size())
        return 0;
    return m_DrawOrder[size_t(index)];
}

bool CImposterSet::IsBatchVisible(int32_t batch, int32_t /*frame*/)
{
    // A section without a node has nothing to show, so its batch is skipped although it keeps its
    // place in the drawing order.
    return batch >= 0 && size_t(batch) < m_Sections.size() &&
           m_Sections[size_t(batch)].m_Node != -1;
}

// ---------------------------------------------------------------------------
// Objects

void CImposterSet::AddObject(CMeshInstance* instance)
{
    // An index other than -1 means the instance is already in a set, so adding it twice has no
    // effect.
    if (!instance || instance->m_ImposterIndex != -1)
        return;
    instance->SetDrawDistance(1.0f);
    instance->m_ImposterIndex = int32_t(m_Objects.size());
    m_Objects.push_back({instance, -1});
    // The tree's shape depends on the number of objects, so an addition discards it. The next
    // PrepareImposters builds it again, which makes it cheaper to add objects together than one
    // per frame.
    ResetTree();
}

// Keeps the tree, unlike AddObject. The object's slot stays in the list with a null instance so
// that the indices held by the other instances remain right; CompactObjects closes the gap at the
// next setup.
void CImposterSet::RemoveObject(CMeshInstance* instance)
{
    if (!instance)
        return;
    const int32_t index = instance->m_ImposterIndex;
    instance->m_ImposterIndex = -1;
    if (index < 0 || size_t(index) >= m_Objects.size())
        return;
    ImposterObject& object = m_Objects[size_t(index)];
    // The index may be a slot number of another set, so the slot must really hold this instance
    // before it is emptied.
    if (object.m_pInstance != instance)
        return;
    object.m_pInstance = nullptr;
    if (object.m_Leaf < 0 || size_t(object.m_Leaf) >= m_Tree.size())
        return;
    ImposterTreeNode& leaf = m_Tree[size_t(object.m_Leaf)];
    MarkShowingSectionDirty(&leaf);
    // The fade sets must not touch an instance that is gone.
    leaf.m_pInstance = nullptr;
    // Without content GetChild no longer returns the leaf, so it drops out of selection and
    // rendering. The boxes above it keep their size until UpdateObject passes through them or the
    // tree is rebuilt.
    leaf.m_bContent = 0;
}

// A leaf knows whether it is in some texture, but the section belongs to the node that was
// selected, often an ancestor. The walk goes up from the leaf to the first node with a section and
// marks that one. PrepareImposters renders it anew if its node is selected again.
void CImposterSet::MarkShowingSectionDirty(ImposterTreeNode* leaf)
{
    if (leaf->m_RenderedIn == ImposterTreeNode::kNone)
        return;
    for (ImposterTreeNode* node = leaf; node; node = GetParent(node))
    {
        if (node->m_Section != ImposterTreeNode::kNone && node->m_Section < m_Sections.size())
        {
            m_Sections[node->m_Section].m_bDirty = true;
            return;
        }
    }
}

// Call after an instance has moved or changed its size. It refits the boxes on the path from the
// leaf to the root and leaves the shape of the tree and the colours alone.
void CImposterSet::UpdateObject(CMeshInstance* instance)
{
    if (!instance)
        return;
    const int32_t index = instance->m_ImposterIndex;
    if (index < 0 || size_t(index) >= m_Objects.size())
        return;
    const int32_t leafIndex = m_Objects[size_t(index)].m_Leaf;
    if (leafIndex < 0 || size_t(leafIndex) >= m_Tree.size())
        return;
    ImposterTreeNode* leaf = &m_Tree[size_t(leafIndex)];
    MarkShowingSectionDirty(leaf);
    leaf->m_TestBox.m_Box = ObjectBounds(*instance);
    for (ImposterTreeNode* node = GetParent(leaf); node; node = GetParent(node))
    {
        // The box is rebuilt from both children rather than enlarged, so it can also shrink. If a
        // child moves from x = 100 back to x = 10, a box that only grew would still reach to 100.
        bool first = true;
        for (int32_t i = 0; i < 2; ++i)
        {
            ImposterTreeNode* child = GetChild(node, i);
            if (!child)
                continue;
            if (first)
                node->m_TestBox.m_Box = child->m_TestBox.m_Box;
            else
                node->m_TestBox.m_Box.AddBox(child->m_TestBox.m_Box);
            first = false;
        }
    }
}

// Drops the tree and whatever refers to it. The fade sets hold pointers to nodes and are emptied
// before m_Tree is; a half-faded instance is made opaque first, since no later step would finish
// its fade. Sections and objects lose their node and leaf numbers but keep their places.
void CImposterSet::ResetTree()
{
    for (std::set<ImposterTreeNode*>* fades : {&m_FadeIn, &m_FadeOut})
    {
        for (ImposterTreeNode* node : *fades)
            if (node->m_pInstance)
                node->m_pInstance->SetAlphaTree(1.0f, true);
        fades->clear();
    }
    m_Tree.clear();
    m_NearNodes.clear();
    for (ImposterSection& section : m_Sections)
    {
        section.m_Node = -1;
        section.m_QuadNodes.clear();
        section.m_TexelRects.clear();
    }
    for (ImposterObject& object : m_Objects)
        object.m_Leaf = -1;
}

// Closes the gaps left by RemoveObject and renumbers the instances: in the list A, removed, C, the
// index of C goes from 2 to 1. Leaf numbers are lost, so this belongs directly after ResetTree.
void CImposterSet::CompactObjects()
{
    std::vector<ImposterObject> kept;
    kept.reserve(m_Objects.size());
    for (ImposterObject& object : m_Objects)
    {
        if (!object.m_pInstance)
            continue;
        object.m_pInstance->m_ImposterIndex = int32_t(kept.size());
        kept.push_back({object.m_pInstance, -1});
    }
    m_Objects.swap(kept);
}

// ---------------------------------------------------------------------------
// The tree

ImposterTreeNode* CImposterSet::GetChild(ImposterTreeNode* node, int32_t i)
{
    // The tree is an array without links: the children of node k are 2k + 1 and 2k + 2, its parent
    // is (k - 1) / 2. A slot past the end and a slot without content both give null, so callers
    // need one test. With 12 nodes, node 5 has child 11 but no child 12.
    const size_t child = size_t(NodeIndex(node)) * 2 + 1 + size_t(i);
    if (child >= m_Tree.size() || !m_Tree[child].m_bContent)
        return nullptr;
    return &m_Tree[child];
}

ImposterTreeNode* CImposterSet::GetParent(ImposterTreeNode* node)
{
    const int32_t k = NodeIndex(node);
    return k > 0 ? &m_Tree[size_t((k - 1) / 2)] : nullptr;
}

// Takes one sample per material from the last, smallest level of its texture, which comes close to
// the texture's mean. The samples are averaged with equal weight, whatever area a material covers,
// and multiplied by the instance's tint. A missing material counts as white; an instance without
// materials gives black.
CColor CImposterSet::AverageColour(CMeshInstance* instance)
{
    CShadedMesh* mesh = instance->m_pSourceMesh;
    const int32_t count = mesh ? mesh->GetMaterialCount() : 0;
    if (count <= 0)
        return ColorFromVector3({0.0f, 0.0f, 0.0f});
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < count; ++i)
    {
        CColor c = kColorOpaqueWhite;
        if (CMaterial* material = instance->GetMaterial(i))
        {
            CTextureBitmap* bitmap = material->GetTextureBitmap();
            const uint32_t levels = bitmap ? bitmap->GetLevelCount() : 0;
            material->SampleColor(c, CVector2{0.0f, 0.0f}, levels > 0 ? levels - 1 : 0);
        }
        sum += CVector3{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
    }
    sum = sum * (1.0f / float(count));
    const float* tint = instance->m_Colour;
    return ColorFromVector3({sum.x * tint[0], sum.y * tint[1], sum.z * tint[2]});
}

// Chains a CRC over each object's world transform and mesh GUID. Moving an object, exchanging its
// mesh or adding the objects in another order changes the value and so outdates the cache file. An
// object without a mesh adds 16 zero bytes.
uint32_t CImposterSet::ComputeCacheCheck()
{
    uint32_t crc = 0;
    for (ImposterObject& object : m_Objects)
    {
        CMeshInstance* instance = object.m_pInstance;
        if (!instance)
            continue;
        const CXForm& world = instance->GetWorldXForm();
        float words[12];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                words[r * 3 + c] = world.Row(r)[c];
        words[9] = world.position.x;
        words[10] = world.position.y;
        words[11] = world.position.z;
        crc = UpdateCrc32(crc, words, int(sizeof(words)));
        uint8_t guid[16] = {};
        if (instance->m_pSourceMesh)
            instance->m_pSourceMesh->GetGUID(guid);
        crc = UpdateCrc32(crc, guid, 16);
    }
    return crc;
}

bool CImposterSet::LoadCache()
{
    if (m_CachePath.empty() || !FileExists(m_CachePath.c_str()))
        return false;
    uint32_t size = 0;
    uint8_t* bytes = LoadFileShared(m_CachePath.c_str(), &size);
    if (!bytes)
        return false;
    ImposterCacheContents contents;
    const bool read =
        ReadImposterCache(bytes, size, ComputeCacheCheck(), uint32_t(m_Objects.size()), contents);
    // Freed before the result is looked at, so a refused file releases its buffer too; contents
    // holds its own copies.
    FreeFileBuffer(bytes);
    if (!read)
        return false;
    const size_t m = contents.m_Boxes.size();
    m_Tree.assign(m, ImposterTreeNode());
    for (size_t k = 0; k < m; ++k)
    {
        m_Tree[k].m_TestBox.m_Box = contents.m_Boxes[k];
        m_Tree[k].m_Colour = contents.m_Colours[k];
    }
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        const int32_t leaf = contents.m_Leaves[i];
        m_Objects[i].m_Leaf = leaf;
        // Needs no range check here: ReadImposterCache has accepted only distinct leaf numbers
        // inside the tree.
        m_Tree[size_t(leaf)].m_pInstance = m_Objects[i].m_pInstance;
        m_Tree[size_t(leaf)].m_bContent = 1;
    }
    // Content as the build had it: an inner node holds something exactly
    // when one of its children does.
    const size_t inner = m - m_Objects.size();
    // Runs from the last inner node back to the root, because GetChild looks at the children's
    // content flags and these have to be decided first.
    for (size_t k = inner; k-- > 0;)
        m_Tree[k].m_bContent =
            (GetChild(&m_Tree[k], 0) || GetChild(&m_Tree[k], 1)) ? uint8_t(1) : uint8_t(0);
    return true;
}

// Boxes and colours are written in node order, so a node's place in the file is its index and no
// links are stored. Nodes without content are written as well to keep the indices right.
void CImposterSet::SaveCache()
{
    if (m_CachePath.size() < 2)
        return;
    ImposterCacheContents contents;
    contents.m_Check = ComputeCacheCheck();
    for (const ImposterObject& object : m_Objects)
        contents.m_Leaves.push_back(object.m_Leaf);
    for (const ImposterTreeNode& node : m_Tree)
    {
        contents.m_Boxes.push_back(node.m_TestBox.m_Box);
        contents.m_Colours.push_back(node.m_Colour);
    }
    const std::vector<uint8_t> bytes = WriteImposterCache(contents);
    // Whole or not at all: a half-written file would be read as current. A
    // place that cannot be written just leaves the tree to be built again.
    SaveFileQuietly(m_CachePath.c_str(), bytes.data(), uint32_t(bytes.size()));
}

// Expects a list without gaps, as CompactObjects leaves it, because each object's instance is used
// unchecked. Leaves are filled first, then the inner nodes from them.
void CImposterSet::BuildTree()
{
    const int32_t n = int32_t(m_Objects.size());
    std::vector<CBox> boxes(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        boxes[size_t(i)] = ObjectBounds(*m_Objects[size_t(i)].m_pInstance);
    std::vector<int32_t> order;
    BuildFaceAABBTreeOrder(boxes.data(), n, order);
    const uint32_t inner = ImposterInnerNodeCount(uint32_t(n));
    m_Tree.assign(inner + size_t(n), ImposterTreeNode());
    // The j-th object of the computed order goes to the j-th leaf, so neighbours in that order
    // share parents.
    for (int32_t j = 0; j < n && size_t(j) < order.size(); ++j)
    {
        const int32_t object = order[size_t(j)];
        ImposterTreeNode& leaf = m_Tree[inner + size_t(j)];
        CMeshInstance* instance = m_Objects[size_t(object)].m_pInstance;
        leaf.m_TestBox.m_Box = boxes[size_t(object)];
        leaf.m_pInstance = instance;
        leaf.m_bContent = 1;
        leaf.m_Colour = AverageColour(instance);
        m_Objects[size_t(object)].m_Leaf = int32_t(inner) + j;
    }
    // Backwards, so that both children are finished before their parent is computed. The parent's
    // colour is the plain mean of its children, regardless of how many objects lie below each.
    for (uint32_t k = inner; k-- > 0;)
    {
        ImposterTreeNode& node = m_Tree[k];
        CVector3 colour = {0.0f, 0.0f, 0.0f};
        int children = 0;
        for (int32_t i = 0; i < 2; ++i)
        {
            ImposterTreeNode* child = GetChild(&node, i);
            if (!child)
                continue;
            if (children == 0)
                node.m_TestBox.m_Box = child->m_TestBox.m_Box;
            else
                node.m_TestBox.m_Box.AddBox(child->m_TestBox.m_Box);
            colour += CVector3{child->m_Colour.r / 255.0f, child->m_Colour.g / 255.0f,
                               child->m_Colour.b / 255.0f};
            ++children;
        }
        // Happens when the leaf level is not full. With five objects, node 6 would have children
        // 13 and 14 in a tree of 12 nodes, so it stays without content.
        if (children == 0)
            continue;
        node.m_Colour = ColorFromVector3(colour * (1.0f / float(children)));
        node.m_bContent = 1;
    }
}

// The order matters: the old tree goes first, then the gaps in the list, and only then is the
// cache tried, since its check and object count are compared with the compacted list. A freshly
// built tree is saved for the next run.
void CImposterSet::SetupImposters()
{
    ResetTree();
    CompactObjects();
    if (m_Objects.empty())
        return;
    DebugPrintf("CImposterSet: Setting up Imposters for %d Objects!\n", int(m_Objects.size()));
    if (LoadCache())
    {
        DebugPrintf("ImposterSet: Loaded From File.\n");
        return;
    }
    DebugPrintf("ImposterSet: Building AABB BSP Tree...\n");
    BuildTree();
    DebugPrintf("ImposterSet: Done Building AABB BSP Tree.\n");
    DebugPrintf("ImposterSet: Saving to File.\n");
    SaveCache();
}

// ---------------------------------------------------------------------------
// Priority and selection

float ImposterNodePriority(const CCameraView& camera, ImposterTreeNode& node)
{
    const CVector3 c = BoxCentre(node.m_TestBox.m_Box);
    const CVector3 d = ViewDirection(camera, c);
    // A lasting side effect: the node's frame and local box now fit this camera. SelectNodes reads
    // them right after asking for the priority, and the quads are later built from them.
    UpdateViewFrame(node, d);
    const CVector3 e = node.m_TestBox.m_Box.GetExtent();
    const float h = std::max({e.x, e.y, e.z});
    // Apparent size: the longest edge over the distance to roughly the near side of the box. An
    // edge of 10 at distance 105 gives 10 / (105 - 5) = 0.1. The floor of 0.01 keeps the value
    // positive and finite when the camera is close to the box or inside it.
    const float p = camera.IsOrthographic() ? h : h / std::max(d.Length() - h * 0.5f, 0.01f);
    // A leaf cannot be split, so its negative sign puts it below the inner nodes in the heap. Once
    // a leaf is on top, no inner node with a positive size is left.
    return node.IsLeaf() ? -p : p;
}

bool CImposterSet::IsVisible(CVisQueryNode* query, ImposterTreeNode& node) const
{
    if (!query || !g_VisibilityTest)
        return true;
    return g_VisibilityTest(query, node.m_TestBox);
}

// Refines the tree greedily: beginning with the given node, the entry that looks largest is
// replaced by its children until the count, the limit or the leaves stop it. The result, largest
// priority first, goes to out, and the largest absolute priority is returned, 0 for an empty
// selection. Nodes too close go to m_NearNodes, which is added to here and not cleared.
float CImposterSet::SelectNodes(ImposterTreeNode* node, uint32_t maxCount, float limit,
                                CVisQueryNode* query, const CCameraView& camera,
                                std::vector<ImposterTreeNode*>& out)
{
    out.clear();
    if (!node || !node->m_bContent)
        return 0.0f;
    struct Entry
    {
        ImposterTreeNode* node;
        float priority;
        bool operator<(const Entry& o) const { return priority < o.priority; }
    };
    std::priority_queue<Entry> heap;
    heap.push({node, ImposterNodePriority(camera, *node)});
    const bool perspective = !camera.IsOrthographic();
    const CVector3 eye = camera.m_XForm.position;
    Entry candidates[2];
    while (!heap.empty())
    {
        const Entry top = heap.top();
        // The heap's top is its largest entry, so if this one is a leaf or under the limit, the
        // rest need no look. A limit of zero or less switches that test off.
        if (top.node->IsLeaf() || (limit > 0.0f && top.priority < limit))
            break;
        int count = 0;
        for (int32_t i = 0; i < 2; ++i)
        {
            ImposterTreeNode* child = GetChild(top.node, i);
            if (!child || !IsVisible(query, *child))
                continue;
            const float priority = ImposterNodePriority(camera, *child);
            if (perspective)
            {
                // Depth of the child's far side along its own view axis: the centre's depth plus
                // the local maximum. If even that is within the minimum distance, the whole child
                // is drawn as meshes and takes no place in the heap.
                const float far =
                    Vec3Dot(BoxCentre(child->m_TestBox.m_Box) - eye, child->m_ViewFrame.Row(0)) +
                    child->m_LocalBox.max.x;
                if (far <= m_MinimumDistance)
                {
                    m_NearNodes.push_back(child);
                    continue;
                }
            }
            candidates[count++] = {child, priority};
        }
        // The parent's place is free for a child, hence the minus one: with a maximum of 8 and 8
        // entries, two children would make 9, so the parent stays whole and refinement ends. A
        // parent with a near child adds one entry at most and so, for a maximum of at least 1,
        // passes this test; it is not kept beside that child.
        if (heap.size() - 1 + size_t(count) > maxCount)
            break;
        heap.pop();
        for (int i = 0; i < count; ++i)
            heap.push(candidates[i]);
    }
    float largest = 0.0f;
    while (!heap.empty())
    {
        const Entry entry = heap.top();
        heap.pop();
        if (perspective)
        {
            const float nearest = Vec3Dot(BoxCentre(entry.node->m_TestBox.m_Box) - eye,
                                          entry.node->m_ViewFrame.Row(0)) +
                                  entry.node->m_LocalBox.min.x;
            // Here the near side counts: a node that merely reaches into the minimum distance also
            // goes to the meshes. The result can therefore hold fewer nodes than the heap did.
            if (nearest < m_MinimumDistance)
            {
                m_NearNodes.push_back(entry.node);
                continue;
            }
        }
        out.push_back(entry.node);
        // Leaves carry a negative priority, so the absolute value is compared.
        largest = std::max(largest, std::fabs(entry.priority));
    }
    return largest;
}

// ---------------------------------------------------------------------------
// Sections

void CImposterSet::ComputeTexelRects(uint32_t quads, uint32_t textureSize,
                                     std::vector<ImposterSection::TexelRect>& out)
{
    // Divides the texture into a square grid of the smallest side g with at least as many cells as
    // quads. Five quads give g = 3; in a texture of 256 texels quad 4 is in column 1, row 1 and
    // spans 85 to 170 both ways. Cells beyond the last quad stay zero.
    uint32_t g = 1;
    while (g * g < quads)
        ++g;
    out.assign(size_t(g) * g, {0, 0, 0, 0});
    const float t = float(textureSize);
    for (uint32_t i = 0; i < quads; ++i)
    {
        const uint32_t a = i / g;
        const uint32_t b = i % g;
        ImposterSection::TexelRect& r = out[i];
        r.x0 = int32_t(float(a) * t / float(g));
        r.y0 = int32_t(float(b) * t / float(g));
        r.x1 = int32_t(float(r.x0) + t / float(g));
        r.y1 = int32_t(float(r.y0) + t / float(g));
        // The last cell would end one past the final texel: with four quads in 256 texels, 128 +
        // 128 = 256 becomes 255.
        if (r.x1 >= int32_t(textureSize))
            r.x1 = int32_t(textureSize) - 1;
        if (r.y1 >= int32_t(textureSize))
            r.y1 = int32_t(textureSize) - 1;
    }
}

namespace
{
// The reference view: the node's view frame seen from the camera (for an
// orthographic camera from far back along its direction).
void SetReferenceView(ImposterSection& section, const ImposterTreeNode& node,
                      const CCameraView& camera)
{
    // GetSectionViewAngle measures from this direction how far the view has turned, so it is set
    // whenever the quads are oriented. The node's frame must already fit the camera, which the
    // frame's selection sees to.
    section.m_ReferenceView = node.m_ViewFrame;
    section.m_ReferenceView.position =
        camera.IsOrthographic()
            ? BoxCentre(node.m_TestBox.m_Box) - camera.m_XForm.Row(0) * 100000.0f
            : camera.m_XForm.position;
}
} // namespace

// Gives a section its picture: chooses the parts of its node, gives each a cell, marks the subtree
// as shown here and draws part by part. Camera and fog are put back at the end, but the render
// target is left switched; PrepareImposters resets it after the last section.
void CImposterSet::RenderSection(CRenderContext& context, int32_t s, const CCameraView& camera)
{
    if (s < 0 || size_t(s) >= m_Sections.size())
        return;
    ImposterSection& section = m_Sections[size_t(s)];
    if (section.m_Node < 0 || size_t(section.m_Node) >= m_Tree.size())
        return;
    ImposterTreeNode& node = m_Tree[size_t(section.m_Node)];
    section.m_bDirty = false;
    section.m_RenderTime = m_LastTime;
    SetReferenceView(section, node, camera);

    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("ImposterSubSelect", 0x1004);
    // Splits the section's node into at most one part per quad. There is no visibility query,
    // because the texture is kept for later frames in which other parts may come into view.
    SelectNodes(&node, m_Quads, -1.0f, nullptr, camera, section.m_QuadNodes);
    // A part's place in this list is also its cell and its quad number, so the sorting has to come
    // before anything is drawn. Nearest first means the nearer quads get the lower indices.
    std::sort(section.m_QuadNodes.begin(), section.m_QuadNodes.end(),
              DepthOrder{context.GetCamera().m_XForm.Row(0)});
    profiler.EndSection("ImposterSubSelect", 0x1004);

    profiler.BeginSection("ImposterUVCoverage", 0x1004);
    ComputeTexelRects(uint32_t(section.m_QuadNodes.size()), m_TextureSize, section.m_TexelRects);
    profiler.EndSection("ImposterUVCoverage", 0x1004);

    profiler.BeginSection("ImposterTexture", 0x1004);
    const CCameraView savedCamera = context.GetCamera();
    CFogState* fog = context.GetFogState();
    CFogParams savedFog;
    if (fog)
    {
        // The fog is pushed far away and made white while the texture is drawn, so that the fog of
        // this moment is not kept in a picture used for many frames. The saved parameters return
        // below.
        savedFog = fog->GetParams();
        CFogParams plain;
        plain.SetDefaults();
        plain.m_FogDistance = 100000.0f;
        plain.m_FogColor = kColorOpaqueWhite;
        plain.m_LayerInsideColor = kColorOpaqueWhite;
        plain.m_UseLayeredFog = 0;
        context.SetFogParameters(plain);
    }
    // What the texture is meant to hold, even when it cannot be drawn: a
    // change to any of it makes the section dirty.
    m_Stack.assign(section.m_QuadNodes.begin(), section.m_QuadNodes.end());
    while (!m_Stack.empty())
    {
        ImposterTreeNode* visit = m_Stack.back();
        m_Stack.pop_back();
        // The whole subtree is marked, not just the chosen parts, so that MarkShowingSectionDirty
        // can tell from a single leaf that it is in a texture.
        visit->m_RenderedIn = uint16_t(s);
        for (int32_t i = 0; i < 2; ++i)
            if (ImposterTreeNode* child = GetChild(visit, i))
                m_Stack.push_back(child);
    }
    CRasterizerInterface* rasterizer = context.GetRasterizer();
    if (rasterizer && rasterizer->SwitchRenderTarget(section.m_pMaterial, 0, -1, true, nullptr) &&
        context.BeginPass(nullptr, nullptr, true))
    {
        // Alpha 0 leaves texels without a mesh transparent. They still get a darkened form of the
        // node's average colour, so that filtering across an outline mixes in a related colour and
        // not black.
        CColor clear = node.m_Colour;
        clear.ScaleRGB(0.75f);
        clear.a = 0;
        context.Clear(true, true, clear.GetWord());
        for (size_t j = 0; j < section.m_QuadNodes.size(); ++j)
        {
            ImposterTreeNode* q = section.m_QuadNodes[j];
            const CBox& local = q->m_LocalBox;
            CCameraView view;
            view.m_XForm.orientation = q->m_ViewFrame.orientation;
            // The camera stands a little before the box's front: a face
            // lying on the near plane itself may be clipped away.
            const float depth = local.max.x - local.min.x;
            // For a box 4 deep the margin is 0.01 + 0.04 = 0.05: the camera stands 0.05 before the
            // front, and the far plane at 4.051 lies just behind the back.
            const float margin = 0.01f + depth * 0.01f;
            view.m_XForm.position =
                BoxCentre(q->m_TestBox.m_Box) + q->m_ViewFrame.Row(0) * (local.min.x - margin);
            view.EnableOrthographic();
            view.m_Near = 0.0f;
            view.m_Far = depth + margin + 0.001f;
            // The small addition keeps the width, and the height in the ratio below, above zero
            // for a box that is flat seen from here.
            const float width = (local.max.y - local.min.y) + 0.001f;
            view.SetOrthographicWidth(width);
            view.SetAspectRatio((local.max.y - local.min.y) /
                                ((local.max.z - local.min.z) + 0.001f));
            const ImposterSection::TexelRect& cell = section.m_TexelRects[j];
            const CBox viewport = {{float(cell.x0), float(cell.y0), 0.0f},
                                   {float(cell.x1), float(cell.y1), 1.0f}};
            context.SetCameraAndViewport(view, &viewport);
            m_Stack.clear();
            m_Stack.push_back(q);
            while (!m_Stack.empty())
            {
                ImposterTreeNode* visit = m_Stack.back();
                m_Stack.pop_back();
                if (visit->IsLeaf())
                {
                    profiler.BeginSection("ImposterDrawMesh", 0x1004);
                    context.SubmitMeshInstance(visit->m_pInstance);
                    profiler.EndSection("ImposterDrawMesh", 0x1004);
                    continue;
                }
                for (int32_t i = 0; i < 2; ++i)
                    if (ImposterTreeNode* child = GetChild(visit, i))
                        m_Stack.push_back(child);
            }
            // Draws what was submitted while this part's camera and viewport are set; left for
            // later, the meshes would land in another part's cell.
            context.FlushRenderLists();
        }
        context.EndPass();
    }
    if (fog)
        context.SetFogParameters(savedFog);
    context.SetCameraAndViewport(savedCamera, nullptr);
    profiler.EndSection("ImposterTexture", 0x1004);
}

// Turns the section's quads to the camera and keeps the picture, which costs new vertices but no
// rendering. The parts and their cells stay the same, so the texture coordinates remain right.
void CImposterSet::ReorientSection(CRenderContext& /*context*/, int32_t s,
                                   const CCameraView& camera)
{
    if (s < 0 || size_t(s) >= m_Sections.size())
        return;
    ImposterSection& section = m_Sections[size_t(s)];
    if (section.m_Node < 0 || size_t(section.m_Node) >= m_Tree.size())
        return;
    SetReferenceView(section, m_Tree[size_t(section.m_Node)], camera);
    for (ImposterTreeNode* q : section.m_QuadNodes)
        UpdateViewFrame(*q, ViewDirection(camera, BoxCentre(q->m_TestBox.m_Box)));
}

// Frees a section for another node. The marks in its subtree are cleared through the quad nodes,
// so this has to happen before that list is emptied, and before a new rendering marks the same
// nodes for another section.
void CImposterSet::ReleaseSection(int32_t s)
{
    if (s < 0 || size_t(s) >= m_Sections.size())
        return;
    ImposterSection& section = m_Sections[size_t(s)];
    if (section.m_Node >= 0 && size_t(section.m_Node) < m_Tree.size())
    {
        ImposterTreeNode& node = m_Tree[size_t(section.m_Node)];
        node.m_Section = ImposterTreeNode::kNone;
        node.m_RenderedIn = ImposterTreeNode::kNone;
    }
    section.m_Node = -1;
    m_Stack.assign(section.m_QuadNodes.begin(), section.m_QuadNodes.end());
    while (!m_Stack.empty())
    {
        ImposterTreeNode* visit = m_Stack.back();
        m_Stack.pop_back();
        visit->m_RenderedIn = ImposterTreeNode::kNone;
        // Goes through the child slots directly and not through GetChild, which would pass over
        // leaves emptied by RemoveObject and leave their old marks standing.
        const size_t first = size_t(NodeIndex(visit)) * 2 + 1;
        for (size_t c = first; c < first + 2 && c < m_Tree.size(); ++c)
            m_Stack.push_back(&m_Tree[c]);
    }
    section.m_QuadNodes.clear();
    section.m_TexelRects.clear();
}

// The section number must be valid. For a perspective camera the direction to the node's centre
// counts, so turning the camera on the spot gives no angle while moving around the node does. An
// orthographic camera is judged by its own direction.
float CImposterSet::GetSectionViewAngle(int32_t s, const CCameraView& camera)
{
    const ImposterSection& section = m_Sections[size_t(s)];
    const CVector3 reference = section.m_ReferenceView.Row(0);
    if (camera.IsOrthographic() || section.m_Node < 0 || size_t(section.m_Node) >= m_Tree.size())
        return AngleBetweenVectors(reference, camera.m_XForm.Row(0));
    const CVector3 c = BoxCentre(m_Tree[size_t(section.m_Node)].m_TestBox.m_Box);
    return AngleBetweenVectors(reference, c - camera.m_XForm.position);
}

// ---------------------------------------------------------------------------
// The frame

void CImposterSet::PrepareImposters(CRenderContext& context, const CCameraView& camera,
                                    CVisQueryNode* query, float now)
{
    // One frame runs through these steps: select nodes, release sections no longer wanted, give
    // free sections to new nodes, render those, turn the quads seen from too different an angle,
    // refresh the changed vertices and sort the drawing order.
    m_LastRendered = 0;
    m_LastReoriented = 0;
    if (m_Objects.empty() || m_Sections.empty())
        return;
    // Covers the first frame and the frame after an AddObject, both of which find the tree empty.
    if (m_Tree.empty())
        SetupImposters();
    if (m_Tree.empty())
        return;
    m_NearNodes.clear();
    // A clock that runs backwards counts as no time, and a long pause as half a second, so the
    // limit changes by at most 2.5 percent in one frame.
    const float dt = std::clamp(now - m_LastTime, 0.0f, 0.5f);
    m_LastTime = now;
    CProfiler& profiler = CProfiler::Get();
    profiler.BeginSection("ImposterSelect", 0x1004);

    std::vector<ImposterTreeNode*> selected;
    // The selection is capped at the number of sections, so there can be a section for each
    // selected node.
    const float largest = SelectNodes(&m_Tree[0], m_SectionCount, -1.0f, query, camera, selected);
    ++m_FrameCounter;
    // The limit follows the selection's size; it never changes what is drawn.
    if (m_PriorityLimit < 0.0f)
        m_PriorityLimit = largest;
    else if (float(selected.size()) < m_BandLow)
        m_PriorityLimit *= 1.0f - m_BandStep * dt;
    else if (float(selected.size()) > m_BandHigh)
        m_PriorityLimit *= 1.0f + m_BandStep * dt;

    std::vector<ImposterTreeNode*> needSection;
    std::vector<int32_t> needTurn;
    // Splits the selection in two: nodes without a usable picture need a section, while nodes
    // whose picture is current at most need turning. The latter have their section stamped with
    // the frame number, which protects it from the release below.
    for (ImposterTreeNode* node : selected)
    {
        const uint16_t s = node->m_Section;
        if (s == ImposterTreeNode::kNone || s >= m_Sections.size() || m_Sections[s].m_bDirty)
        {
            needSection.push_back(node);
            continue;
        }
        m_Sections[s].m_LastFrame = m_FrameCounter;
        if (GetSectionViewAngle(s, camera) > m_AngleThreshold)
            needTurn.push_back(s);
    }
    // Releases the sections without this frame's stamp, including dirty ones of selected nodes.
    // This precedes the assignment, which looks for free sections by the same stamp.
    for (size_t s = 0; s < m_Sections.size(); ++s)
        if (m_Sections[s].m_LastFrame != m_FrameCounter && m_Sections[s].m_Node >= 0 &&
            size_t(m_Sections[s].m_Node) < m_Tree.size())
            ReleaseSection(int32_t(s));
    // With nothing rendered or turned, the vertices and the drawing order of the last change stay
    // in use. Sections just released are still in that order, but IsBatchVisible skips them.
    if (needSection.empty() && needTurn.empty())
    {
        profiler.EndSection("ImposterSelect", 0x1004);
        return;
    }
    std::vector<int32_t> assigned;
    size_t next = 0;
    for (ImposterTreeNode* node : needSection)
    {
        // A dirty section still shown by this node is taken back first.
        if (node->m_Section != ImposterTreeNode::kNone && node->m_Section < m_Sections.size())
            ReleaseSection(node->m_Section);
        // Moves forward only, since sections passed over are in use and sections given out are
        // stamped, so one pass over the list serves all nodes.
        while (next < m_Sections.size() && m_Sections[next].m_LastFrame == m_FrameCounter)
            ++next;
        if (next >= m_Sections.size())
            break;
        ImposterSection& section = m_Sections[next];
        node->m_Section = uint16_t(next);
        node->m_RenderedIn = ImposterTreeNode::kNone;
        section.m_Node = NodeIndex(node);
        section.m_LastFrame = m_FrameCounter;
        assigned.push_back(int32_t(next));
        ++next;
    }
    profiler.EndSection("ImposterSelect", 0x1004);

    const CCameraView savedCamera = context.GetCamera();
    for (int32_t s : assigned)
    {
        RenderSection(context, s, camera);
        ++m_LastRendered;
    }
    // Leaves the last section's texture and returns to the default target, once for all sections
    // rendered.
    if (CRasterizerInterface* rasterizer = context.GetRasterizer())
        rasterizer->SwitchRenderTarget(nullptr, -1, -1, true, nullptr);
    context.SetCameraAndViewport(savedCamera, nullptr);

    profiler.BeginSection("ImposterBuffers", 0x1004);
    for (int32_t s : needTurn)
    {
        ReorientSection(context, s, camera);
        ++m_LastReoriented;
    }
    // Both groups have new vertex positions, so both are written to the device buffers again; the
    // other sections keep theirs.
    needTurn.insert(needTurn.end(), assigned.begin(), assigned.end());
    if (CRasterizerInterface* rasterizer = context.GetRasterizer())
        rasterizer->RefreshMeshBatchSections(this, needTurn);
    profiler.EndSection("ImposterBuffers", 0x1004);

    std::vector<ImposterTreeNode*> used;
    // Unused sections fill the order from the back, used ones from the front with the nearest
    // first, so each section still occurs once. Of four sections with 0 and 2 in use and 2 nearer,
    // the order becomes 2, 0, 3, 1.
    int32_t back = int32_t(m_SectionCount) - 1;
    for (size_t s = 0; s < m_Sections.size(); ++s)
    {
        if (m_Sections[s].m_Node == -1)
            m_DrawOrder[size_t(back--)] = int32_t(s);
        else
            used.push_back(&m_Tree[size_t(m_Sections[s].m_Node)]);
    }
    m_DrawnCount = int32_t(used.size());
    std::sort(used.begin(), used.end(), DepthOrder{context.GetCamera().m_XForm.Row(0)});
    for (size_t i = 0; i < used.size(); ++i)
        m_DrawOrder[i] = int32_t(used[i]->m_Section);
}

// Submits the instances below the near nodes that PrepareImposters collected for this frame,
// nearest first by their positions. The list is static to reuse its memory between calls, so it is
// cleared at the start.
void CImposterSet::DrawNearMeshes(CRenderContext& context, CVisQueryNode* query)
{
    static std::vector<CMeshInstance*> s_Meshes;
    s_Meshes.clear();
    m_Stack.assign(m_NearNodes.begin(), m_NearNodes.end());
    while (!m_Stack.empty())
    {
        ImposterTreeNode* node = m_Stack.back();
        m_Stack.pop_back();
        // A near leaf may have lost its instance through RemoveObject since it was collected.
        if (!node->m_bContent)
            continue;
        if (node->IsLeaf())
        {
            s_Meshes.push_back(node->m_pInstance);
            continue;
        }
        for (int32_t i = 0; i < 2; ++i)
        {
            ImposterTreeNode* child = GetChild(node, i);
            if (child && IsVisible(query, *child))
                m_Stack.push_back(child);
        }
    }
    const CVector3 forward = context.GetCamera().m_XForm.Row(0);
    std::sort(s_Meshes.begin(), s_Meshes.end(),
              [&](CMeshInstance* a, CMeshInstance* b)
              {
                  return Vec3Dot(a->GetWorldXForm().position, forward) <
                         Vec3Dot(b->GetWorldXForm().position, forward);
              });
    for (CMeshInstance* instance : s_Meshes)
        context.SubmitMeshInstance(instance);
}

// Just sets marks: the next PrepareImposters renders the sections of the nodes it selects and
// takes the priority limit anew from that selection.
void CImposterSet::InvalidateAll()
{
    for (ImposterSection& section : m_Sections)
        section.m_bDirty = true;
    m_PriorityLimit = -1.0f;
}

// Moves the opacity of fading instances by dt times the fade rate: at a rate of 2 and dt of 0.1,
// 0.5 rises to 0.7. An instance that reaches 1 is taken out of the fade-in set on the following
// call.
void CImposterSet::FadeTransitions(float dt)
{
    for (auto it = m_FadeIn.begin(); it != m_FadeIn.end();)
    {
        ImposterTreeNode* node = *it;
        if (!node->m_pInstance || node->m_pInstance->GetOpacity() >= 1.0f)
        {
            node->m_bFading = 0;
            it = m_FadeIn.erase(it);
            continue;
        }
        node->m_pInstance->SetAlphaTree(
            std::min(1.0f, node->m_pInstance->GetOpacity() + dt * m_FadeRate), true);
        node->m_bFading = 1;
        ++it;
    }
    for (auto it = m_FadeOut.begin(); it != m_FadeOut.end();)
    {
        ImposterTreeNode* node = *it;
        // Unlike above, reaching the end of the fade does not remove the node: it is held at the
        // minimum opacity until its instance is gone or the set is cleared.
        if (!node->m_pInstance)
        {
            node->m_bFading = 0;
            it = m_FadeOut.erase(it);
            continue;
        }
        node->m_pInstance->SetAlphaTree(
            std::max(m_MinimumOpacity, node->m_pInstance->GetOpacity() - dt * m_FadeRate), true);
        node->m_bFading = 1;
        ++it;
    }
}

// ---------------------------------------------------------------------------
// Geometry

const ImposterTreeNode* CImposterSet::QuadNode(int32_t s, int32_t vertex) const
{
    // Null for a quad beyond those in use. Its vertices then collapse to the origin, so the
    // capacity can be read in full without drawing anything there.
    if (s < 0 || size_t(s) >= m_Sections.size() || vertex < 0)
        return nullptr;
    const ImposterSection& section = m_Sections[size_t(s)];
    const size_t quad = size_t(vertex / 4);
    return quad < section.m_QuadNodes.size() ? section.m_QuadNodes[quad] : nullptr;
}

int32_t CImposterSet::GetSectionTriangleCount(int32_t s) const
{
    if (s < 0 || size_t(s) >= m_Sections.size())
        return 0;
    return 2 * int32_t(m_Sections[size_t(s)].m_QuadNodes.size());
}

int32_t CImposterSet::GetSectionVertexCount(int32_t s) const
{
    return GetSectionTriangleCount(s) * 2;
}

// Splits a quad into the corners 0, 1, 2 and 0, 2, 3. With 16 quads per section, triangle 3 of
// section 1 is the second half of quad 17: base 68, indices 68, 70, 71. The constructor's limit on
// the vertex count keeps the indices within 16 bits.
void CImposterSet::GetTriangleIndices(int32_t s, int32_t t, uint16_t out[3]) const
{
    const uint32_t base = 4 * (uint32_t(s) * m_Quads + uint32_t(t) / 2);
    out[0] = uint16_t(base);
    out[1] = uint16_t(base + ((t & 1) ? 2 : 1));
    out[2] = uint16_t(base + ((t & 1) ? 3 : 2));
}

CVector3 CImposterSet::GetQuadVertexPosition(int32_t s, int32_t vertex) const
{
    const ImposterTreeNode* q = QuadNode(s, vertex);
    if (!q)
        return {0.0f, 0.0f, 0.0f};
    const CBox& local = q->m_LocalBox;
    const CVector3 e = local.GetExtent();
    const int32_t c = vertex % 4;
    // Sets the depth of the quad inside the box: the middle for a single object, 15 percent behind
    // the front for a group. Corners 0 and 1 have the larger y, corners 1 and 2 the larger z;
    // GetQuadVertexUV has to use the same numbering.
    const CVector3 p = {local.min.x + e.x * (q->IsLeaf() ? 0.5f : 0.15f),
                        (c == 0 || c == 1) ? local.max.y : local.min.y,
                        (c == 0 || c == 3) ? local.min.z : local.max.z};
    return q->m_ViewFrame.TransformPoint(p);
}

CVector3 CImposterSet::GetQuadVertexNormal(int32_t s, int32_t vertex) const
{
    const ImposterTreeNode* q = QuadNode(s, vertex);
    if (!q)
        return {0.0f, 0.0f, 0.0f};
    // Against the view direction, so the quad's normal points back to the camera.
    return q->m_ViewFrame.Row(0) * -1.0f;
}

bool CImposterSet::GetQuadVertexUV(int32_t s, int32_t vertex, int32_t channel, float uv[2]) const
{
    // This channel carries a packed white colour, not coordinates. Its bits form no number when
    // read as a float, so they are copied as bytes and kept out of arithmetic.
    if (channel == 1)
    {
        const uint32_t white = 0xFFFFFFFFu;
        std::memcpy(uv, &white, 4);
        uv[1] = 0.0f;
        return true;
    }
    if (channel != 0)
        return false;
    // A quad without a cell gets zero coordinates and still counts as answered, in line with the
    // zero position it has.
    uv[0] = uv[1] = 0.0f;
    if (s < 0 || size_t(s) >= m_Sections.size() || vertex < 0)
        return true;
    const ImposterSection& section = m_Sections[size_t(s)];
    const size_t quad = size_t(vertex / 4);
    if (quad >= section.m_TexelRects.size())
        return true;
    const ImposterSection::TexelRect& r = section.m_TexelRects[quad];
    const int32_t c = vertex % 4;
    // The larger y goes to the left edge of the cell and the smaller z to its bottom row, matching
    // the corner positions. Half a texel is added to hit texel centres: with 256 texels, column 0
    // gives 0.5 / 256, about 0.002.
    const int32_t x = (c == 0 || c == 1) ? r.x0 : r.x1;
    const int32_t y = (c == 0 || c == 3) ? r.y1 : r.y0;
    uv[0] = (float(x) + 0.5f) * section.m_TexelSize;
    uv[1] = (float(y) + 0.5f) * section.m_TexelSize;
    return true;
}
