/*
 * Turns a terrain patch tree into geometry that the rasterizer draws through a fixed pool of
 * section slots. The constructor allocates each slot's face array, vertex array and texture;
 * SetupRenderable then binds slot 0 to the tree's root and registers the grid as its own source
 * and geometry buffer. Vertices and faces are numbered across the pool by slot capacity, not by
 * use, so an index divided by the capacity gives the section and the remainder gives the place
 * inside it. During RefreshSectionBuffers the rasterizer is served from arrays worked out
 * beforehand; at other times FetchVertex evaluates the surface itself. GetUV depends on the vertex
 * fetched last.
 */
#include "terrain/RenderablePatchGrid.h"
#include "render/TextureFormatCodes.h"

#include "core/Settings.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"
#include "terrain/GridStructure.h"
#include "terrain/SquareLayoutTable.h"
#include "terrain/TerrainTypeGrid.h"

#include <algorithm>
#include <cmath>

namespace
{
// Device texture formats.

constexpr uint32_t kSectionTextureRequestFlags = 128;
constexpr uint32_t kBlendSpecular = 0x500;
constexpr uint32_t kBlendPlain = 0x100;
// Section textures: clamped in both directions, not mirrored, in no blend
// group.
constexpr uint32_t kSectionMaterialCleared = 0x1u | 0x3C0000u;
constexpr uint32_t kSectionMaterialSet = 0x30000u;

CRenderablePatchGrid* g_pGridBeingLoaded = nullptr;
} // namespace

CRenderablePatchGrid* GetPatchGridBeingLoaded()
{
    return g_pGridBeingLoaded;
}

// Handing back the previous grid lets a caller restore it when its own load ends, so one load can
// run inside another.
CRenderablePatchGrid* SetPatchGridBeingLoaded(CRenderablePatchGrid* grid)
{
    CRenderablePatchGrid* previous = g_pGridBeingLoaded;
    g_pGridBeingLoaded = grid;
    return previous;
}

// Allocates the whole pool up front: one material and full-size face and vertex arrays per
// section. Without a rasterizer the materials are still made, but they get no custom device
// texture and specular stays off.
CRenderablePatchGrid::CRenderablePatchGrid(uint32_t numSections, uint32_t numHDSections,
                                           uint32_t maxFacesPerSection, uint32_t maxVertsPerSection,
                                           uint32_t textureSize, uint32_t hdTextureSize,
                                           bool specular, uint32_t minimumSplitPatches)
{
    SetNodeFactory(&CreateRenderablePatchNode);

    // A section of 65535 vertices uses the local indices 0 to 65534, which leaves 0xFFFF free as
    // the unset mark. The clamp must come before the value is stored, because the array sizes and
    // the index arithmetic are both derived from it.
    if (maxVertsPerSection > kMaxVertsPerSection)
    {
        DebugPrintf("CRenderablePatchGrid: %u vertices a section do not fit 16-bit indices; using "
                    "%u\n",
                    maxVertsPerSection, kMaxVertsPerSection);
        maxVertsPerSection = kMaxVertsPerSection;
    }
    m_NumSections = numSections;
    m_NumHDSections = numHDSections;
    m_MaxFacesPerSection = maxFacesPerSection;
    m_MaxVertsPerSection = maxVertsPerSection;
    m_MinimumSplitPatches = minimumSplitPatches;
    m_Sections.resize(numSections);

    // Upper bound on the patches one section can hold. V vertices in a square lattice span
    // (sqrt(V) - 1) squared cells, and a patch needs at least two faces. With 1089 vertices and
    // 1500 faces that is min(32 * 32, 750) = 750 patches; with 2048 or more faces the vertices set
    // the limit at 1024.
    const float side = std::sqrt(float(maxVertsPerSection)) - 1.0f;
    const float patches = std::ceil(std::min(side * side, float(maxFacesPerSection) / 2.0f));
    m_MaxPatchesPerSection = patches > 0.0f ? uint32_t(patches) : 0;
    if (m_MaxPatchesPerSection != 0)
        m_Tessellation.resize(m_MaxPatchesPerSection);

    CRasterizerInterface* rasterizer = GetRasterizer();
    const CRenderOptions* options = CSettings::GetRenderOptions();
    // Missing render options count as full quality, so they do not switch specular off by
    // themselves.
    const float quality = options ? options->m_DistanceScale : 1.0f;
    m_bSpecular = specular && rasterizer && rasterizer->GetCapability(5) &&
                  rasterizer->GetCapability(1) && quality >= 0.25f;

    // With specular, the two formats that have an alpha channel go ahead of the opaque ones. The
    // test reads m_bSpecular, not the constructor's argument, so a request turned down above gets
    // only the opaque formats.
    std::vector<uint32_t> candidates;
    if (m_bSpecular)
        candidates = {kFormatA8R8G8B8, kFormatA4R4G4B4};
    candidates.push_back(kFormatR5G6B5);
    candidates.push_back(kFormatX8R8G8B8);

    for (uint32_t i = 0; i < numSections; ++i)
    {
        // The larger textures go to the lowest slots: with 64 sections of which 8 are HD, slots 0
        // to 7 get hdTextureSize and the rest textureSize.
        PatchSection& section = m_Sections[i];
        const uint32_t size = i < numHDSections ? hdTextureSize : textureSize;
        section.m_TextureSize = size;
        auto* material = new CMaterial();
        material->InitFromPixels(nullptr, 4, size, size, 0x00FF0000u, 0x0000FF00u, 0x000000FFu,
                                 0xFF000000u, kSectionTextureRequestFlags, "Terrain Texture");
        material->SetBlendState(m_bSpecular ? kBlendSpecular : kBlendPlain, 0, 0, false);
        if (rasterizer && material->GetTextureBitmap() && size != 0)
            rasterizer->CreateCustomTextureWithFormats(material->GetTextureBitmap(), candidates,
                                                       size, size, 1, true, false, false, false,
                                                       false);
        // Only the bits named by the two masks change; the others keep what the material already
        // had. The derived flags are updated afterwards so that they follow the new value.
        material->m_MaterialFlags =
            (material->m_MaterialFlags & ~kSectionMaterialCleared) | kSectionMaterialSet;
        material->UpdateDerivedFlags();
        section.m_pTexture = material;
        // Both arrays get their full capacity, while m_FacesUsed and m_VerticesUsed tell how much
        // of them is in use. The global numbering counts on every slot having the same capacity.
        section.m_Faces.resize(maxFacesPerSection);
        section.m_Vertices.resize(maxVertsPerSection);
    }

    m_pTypeGrid = new CTerrainTypeGrid();
}

CRenderablePatchGrid::~CRenderablePatchGrid()
{
    // The decorations first: they point at the reader's plant kinds.
    for (auto& record : m_SquareRecords)
        record->Clear();
    m_SquareRecords.clear();
    SetDecorationReader(nullptr);
    delete m_pTypeGrid;
    m_pTypeGrid = nullptr;
    // The base class is destroyed only after this body has run, so the tree and its registrations
    // are still there to be detached.
    DetachGroundDrawObjects();
    m_ShadowReceivers.clear();
    ClearLightmaps();

    CRasterizerInterface* rasterizer = GetRasterizer();
    for (PatchSection& section : m_Sections)
    {
        if (!section.m_pTexture)
            continue;
        // The device textures are released through the material, so this has to happen before the
        // material is deleted. A material without a bitmap or texture link has nothing to release.
        if (rasterizer && section.m_pTexture->GetTextureBitmap() &&
            section.m_pTexture->GetTextureBitmap()->GetTextureLink())
            rasterizer->ReleaseMaterialTextures(section.m_pTexture);
        delete section.m_pTexture;
        section.m_pTexture = nullptr;
    }
    if (m_pGeometry && rasterizer)
        rasterizer->ReleaseMeshBatches(this);
    // The geometry is this object: the source must neither release nor
    // delete it.
    m_pGeometry = nullptr;
}

// The material, batch and section queries of the renderable interfaces all answer through here, so
// an index outside the pool gives null for each of them.
CMaterial* CRenderablePatchGrid::GetSectionTexture(int32_t i) const
{
    return i >= 0 && size_t(i) < m_Sections.size() ? m_Sections[size_t(i)].m_pTexture : nullptr;
}

// Registrations are dropped before the base changes the squares. The records are replaced even
// when the count stays the same, unlike in SetupRenderable, so the decorations are lost on every
// call. A negative count gives no records.
void CRenderablePatchGrid::SetSquareCount(int32_t count)
{
    DetachGroundDrawObjects();
    CPatchGroup::SetSquareCount(count);
    for (auto& record : m_SquareRecords)
        record->Clear();
    m_SquareRecords.clear();
    const int32_t n = std::max(count, 0);
    m_SquareRecords.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        m_SquareRecords.push_back(std::make_unique<PatchSquareRecord>());
}

// The slots let go of their nodes before the base drops the tree, since m_pNode is a plain pointer
// that would otherwise dangle. A slot without a node stays usable: FetchVertex answers the origin
// for its vertices.
void CRenderablePatchGrid::Clear()
{
    DetachGroundDrawObjects();
    for (PatchSection& section : m_Sections)
    {
        section.m_pNode = nullptr;
        section.m_Region.m_bActive = 0;
        section.SetDirty(true);
    }
    CPatchGroup::Clear();
}

// The old node pointers are cleared before the base builds, because the build may replace the
// nodes they point at. SetupRenderable runs whether or not the build succeeded, so the renderable
// state matches whatever root there is now; the result is the base's own.
bool CRenderablePatchGrid::BuildFromHeightSource(ITerrainHeightSource& source, float sizeX,
                                                 float sizeY, int32_t a, int32_t b,
                                                 const CVector3& origin)
{
    DetachGroundDrawObjects();
    for (PatchSection& section : m_Sections)
        section.m_pNode = nullptr;
    const bool built = CPatchGroup::BuildFromHeightSource(source, sizeX, sizeY, a, b, origin);
    SetupRenderable();
    return built;
}

void CRenderablePatchGrid::RefreshFromSource(CShadedMesh* /*mesh*/)
{
    SetupRenderable();
}

void CRenderablePatchGrid::SetupRenderable()
{
    // The totals cover the capacity of the whole pool, not the part in use, so they stay the same
    // however the sections are filled.
    m_TotalVertices = m_NumSections * m_MaxVertsPerSection;
    m_TotalFaces = m_NumSections * m_MaxFacesPerSection;

    // A square record per square, kept when the count already matches.
    const size_t squares = size_t(std::max(GetSquareCount(), 0));
    if (m_SquareRecords.size() != squares)
    {
        for (auto& record : m_SquareRecords)
            record->Clear();
        m_SquareRecords.clear();
        for (size_t i = 0; i < squares; ++i)
            m_SquareRecords.push_back(std::make_unique<PatchSquareRecord>());
    }

    m_RenderFlags = kSourceFlags;
    CPatchNode* root = CPatchGroup::GetRoot();
    const CBox box = root ? root->GetBox() : CBox{};
    m_BoundingBox = box;
    m_Centre = (box.min + box.max) * 0.5f;
    SetBoundingRadius((box.max - box.min).Length() * 0.5f);
    // Section texture coordinates lie in 0..1; the packed vertex formats
    // scale them by this range, so without it every vertex samples the
    // texture's corner.
    SetAttributeRange(1.0f);
    SetExtraRange(0.0f);
    // The range is the greatest distance of a box corner from the origin, so no coordinate inside
    // the box exceeds it in size. Bits 0, 1 and 2 of corner choose the maximum of x, y and z. A
    // box from (-10, 0, 0) to (30, 40, 0) gives 50.
    float farthest = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const CVector3 p = {(corner & 1) ? box.max.x : box.min.x,
                            (corner & 2) ? box.max.y : box.min.y,
                            (corner & 4) ? box.max.z : box.min.z};
        farthest = std::max(farthest, p.Length());
    }
    SetPositionRange(farthest);

    SetSource(this);
    SetGeometryBuffer(this, true);

    // Every slot is emptied first, so none keeps a node from an earlier tree; the root then takes
    // slot 0 again.
    for (PatchSection& section : m_Sections)
    {
        section.m_pNode = nullptr;
        section.m_Region.m_bActive = 0;
        section.SetDirty(true);
    }
    if (root)
    {
        // Node and slot refer to each other: the node holds the slot's index and the slot holds
        // the node. With an empty pool the root keeps kNoTextureRegion and nothing is bound.
        root->m_TextureRegionIndex = kNoTextureRegion;
        if (!m_Sections.empty())
        {
            root->m_TextureRegionIndex = 0;
            m_Sections[0].m_pNode = root;
            m_Sections[0].m_Region.m_bActive = 1;
            m_Sections[0].m_Bounds = root->m_Bounds;
        }
        if (m_pTypeGrid)
            m_pTypeGrid->SetBounds(box);
    }

    // This comes last because the batches are made for this source, whose totals, ranges and
    // geometry buffer are set above.
    if (CRasterizerInterface* rasterizer = GetRasterizer())
    {
        std::vector<CRenderableSource*> sources = {this};
        rasterizer->PrepareMeshBatches(sources);
    }
}

// Creates the type grid if there is none, then resets it before giving it a new mapping and size.
// A mode outside 0 to 2 is clamped, so 7 becomes 2.
void CRenderablePatchGrid::InitTerrainTypeGrid(int32_t cellsX, int32_t cellsY, int32_t mode)
{
    if (!m_pTypeGrid)
        m_pTypeGrid = new CTerrainTypeGrid();
    m_pTypeGrid->Reset();
    m_pTypeGrid->SetMapping(CTerrainTypeGrid::Mapping(std::clamp(mode, 0, 2)));
    m_pTypeGrid->Resize(cellsX, cellsY);
    if (CPatchNode* root = CPatchGroup::GetRoot())
    {
        const CBox& box = root->GetBox();
        // A box with a diagonal of 0.1 or less is not passed on, so a terrain without real extent
        // does not set the bounds.
        if ((box.max - box.min).Length() > 0.1f)
            m_pTypeGrid->SetBounds(box);
    }
}

// Half the sum, rounded up: a ^ b is odd exactly when a + b is, and then one is added. For 3 and 2
// this gives (5 + 1) / 2 = 3, for 3 and 1 it gives 2.
int32_t CRenderablePatchGrid::TwoByTwoCells(int32_t a, int32_t b)
{
    return (a + b + ((a ^ b) & 1)) / 2;
}

// Works out the cell counts and the mapping mode, then leaves the rest to InitTerrainTypeGrid.
// When spatial is set, twoByTwo has no effect.
void CRenderablePatchGrid::SizeTerrainTypeGrid(bool twoByTwo, bool spatial, float cellSize)
{
    int32_t countX = 0, countY = 0;
    int32_t mode = 1;
    if (spatial)
    {
        mode = 0;
        if (cellSize <= 0.0f)
            cellSize = 4.0f;
        // The extent stays zero when there is no grid structure of the expected type, and both
        // counts are then 0.
        CVector3 extent = {0.0f, 0.0f, 0.0f};
        if (auto* grid = dynamic_cast<CGridStructureBase*>(GetGridStructure()))
            extent = grid->GetExtent();
        // Rounds to the nearest whole cell: with cells of 4, an extent of 129 gives 32 and one of
        // 130 gives 33.
        countX = int32_t(std::floor(extent.x / cellSize + 0.5f));
        countY = int32_t(std::floor(extent.y / cellSize + 0.5f));
    }
    else
    {
        LayoutCellIndex table;
        LayOutSquaresOnGrid(table);
        // Splits the layout's span at column and row 0. A first column of -3 with a span of 8
        // gives 3 negative and 5 positive columns, hence 8 cells, or 4 with twoByTwo. A layout
        // that starts at or above 0 counts as wholly positive.
        const int32_t negativeX = std::max(0, -table.GetFirstColumn());
        const int32_t negativeY = std::max(0, -table.GetFirstRow());
        const int32_t positiveX = table.GetColumnSpan() - negativeX;
        const int32_t positiveY = table.GetRowSpan() - negativeY;
        if (twoByTwo)
        {
            mode = 2;
            countX = TwoByTwoCells(positiveX, negativeX);
            countY = TwoByTwoCells(positiveY, negativeY);
        }
        else
        {
            countX = positiveX + negativeX;
            countY = positiveY + negativeY;
        }
    }
    InitTerrainTypeGrid(countX, countY, mode);
}

CPatchTextureRegion* CRenderablePatchGrid::GetTextureRegion(int32_t index)
{
    return index >= 0 && size_t(index) < m_Sections.size() ? &m_Sections[size_t(index)].m_Region
                                                           : nullptr;
}

void CRenderablePatchGrid::FlagAllRegionsForUpdate()
{
    for (PatchSection& section : m_Sections)
        section.SetDirty(true);
}

void CRenderablePatchGrid::MapCellToSectionTexture(const CPatchCellEntry& cell, float u, float v,
                                                   float& s, float& t)
{
    // The parameter square is split along u + v = 1. The first six values are an origin, a u edge
    // and a v edge measured from corner (0, 0); the last six are the same measured from corner (1,
    // 1), which is why u and v are mirrored there. The point (0.75, 0.5) takes the second half
    // with u2 = 0.25 and v2 = 0.5, as do points on the diagonal itself.
    const float* m = cell.m_TextureMapping;
    if (u + v < 1.0f)
    {
        s = m[0] + m[2] * u + m[4] * v;
        t = m[1] + m[3] * u + m[5] * v;
    }
    else
    {
        const float u2 = 1.0f - u, v2 = 1.0f - v;
        s = m[6] + m[8] * u2 + m[10] * v2;
        t = m[7] + m[9] * u2 + m[11] * v2;
    }
}

// --- Renderable interfaces -------------------------------------------------

bool CRenderablePatchGrid::IsBatchVisible(int32_t batch, int32_t /*frame*/)
{
    return batch >= 0 && size_t(batch) < m_Sections.size() && m_Sections[size_t(batch)].m_bVisible;
}

// A vertex stores its patch as an index into the node's list, so a leaf, being its own single
// patch, accepts only 0. The unset value -1 and an index beyond the node's count give null and
// never read outside the list.
CPatchSquare* CRenderablePatchGrid::SquareOfVertex(const PatchSection& section,
                                                   const PatchSection::Vertex& vertex)
{
    if (!section.m_pNode)
        return nullptr;
    if (section.m_pNode->IsLeaf())
        return vertex.m_Patch == 0 ? static_cast<CPatchSquare*>(section.m_pNode) : nullptr;
    auto* node = static_cast<CPatchNode*>(section.m_pNode);
    if (vertex.m_Patch >= 0 && vertex.m_Patch < node->m_SquareCount && node->m_ppFirstSquare)
        return node->m_ppFirstSquare[vertex.m_Patch];
    return nullptr;
}

// Works in two steps: first every used vertex is evaluated into the fill arrays, then the
// rasterizer is asked to refill the section and reads those arrays back through this buffer.
void CRenderablePatchGrid::RefreshSectionBuffers(int32_t index)
{
    CRasterizerInterface* rasterizer = GetRasterizer();
    if (!rasterizer || index < 0 || size_t(index) >= m_Sections.size())
        return;
    const PatchSection& section = m_Sections[size_t(index)];
    const size_t count = std::min<size_t>(section.m_VerticesUsed, section.m_Vertices.size());
    // Zeroing both arrays first means that a vertex without a square or a cached cell goes to the
    // device as the origin with coordinate (0, 0), not as a leftover of the last section filled.
    m_FillPositions.assign(count, {0.0f, 0.0f, 0.0f});
    m_FillTexCoords.assign(2 * count, 0.0f);
    // A patch's new vertices follow one another: its cell is looked up
    // once for the run.
    int32_t patch = -2;
    // The run starts from -2, which differs even from the -1 of an unset vertex, so the first
    // vertex always triggers a look-up.
    const CPatchCellEntry* cell = nullptr;
    for (size_t v = 0; v < count; ++v)
    {
        const PatchSection::Vertex& vertex = section.m_Vertices[v];
        if (vertex.m_Patch != patch)
        {
            patch = vertex.m_Patch;
            const CPatchSquare* square = SquareOfVertex(section, vertex);
            cell = square ? square->GetCachedCell() : nullptr;
        }
        if (!cell)
            continue;
        m_FillPositions[v] = EvaluateCachedCellPoint(*cell, vertex.m_U, vertex.m_V);
        MapCellToSectionTexture(*cell, vertex.m_U, vertex.m_V, m_FillTexCoords[2 * v],
                                m_FillTexCoords[2 * v + 1]);
    }
    // The fill arrays describe this section only while the call below runs. Going back to -1,
    // which matches no section FetchVertex can reach, makes later fetches evaluate the surface
    // again instead of reading old values.
    m_FillingSection = index;
    rasterizer->RefreshMeshBatchSections(this, {index});
    m_FillingSection = -1;
}

// The answer refers to a member that the next fetch overwrites, so copy it if it must last. The
// current vertex is reset first; a bad index or an unbound section therefore gives the origin and
// coordinate (0, 0), not the previous vertex.
const CVector3& CRenderablePatchGrid::FetchVertex(int32_t index)
{
    m_CurrentPosition = {0.0f, 0.0f, 0.0f};
    m_CurrentNormal = {0.0f, 0.0f, 1.0f};
    m_CurrentTexCoord = {0.0f, 0.0f};
    if (index < 0 || m_MaxVertsPerSection == 0)
        return m_CurrentPosition;
    // With 1000 vertices a section, index 2345 is slot 345 of section 2.
    const uint32_t sectionIndex = uint32_t(index) / m_MaxVertsPerSection;
    const uint32_t slot = uint32_t(index) % m_MaxVertsPerSection;
    if (sectionIndex >= m_Sections.size())
        return m_CurrentPosition;
    const PatchSection& section = m_Sections[sectionIndex];
    if (slot >= section.m_Vertices.size() || !section.m_pNode)
        return m_CurrentPosition;
    // Slots past the used count are not in the fill arrays and fall through to the evaluation
    // below.
    if (int32_t(sectionIndex) == m_FillingSection && slot < m_FillPositions.size())
    {
        m_CurrentPosition = m_FillPositions[slot];
        m_CurrentTexCoord = {m_FillTexCoords[2 * slot], m_FillTexCoords[2 * slot + 1]};
        return m_CurrentPosition;
    }
    const PatchSection::Vertex& vertex = section.m_Vertices[slot];
    CPatchSquare* square = SquareOfVertex(section, vertex);
    if (!square)
        return m_CurrentPosition;
    m_CurrentPosition = square->EvaluateSurfacePoint(vertex.m_U, vertex.m_V);
    // Without a cached cell the position is still valid, but the texture coordinate stays (0, 0).
    if (const CPatchCellEntry* cell = square->GetCachedCell())
        MapCellToSectionTexture(*cell, vertex.m_U, vertex.m_V, m_CurrentTexCoord.x,
                                m_CurrentTexCoord.y);
    return m_CurrentPosition;
}

// Succeeds only during a refill and for exactly the number of vertices worked out; otherwise the
// outputs are left untouched. The pointers lead into the fill arrays, which the next refill
// overwrites, and uvs holds two floats a vertex.
bool CRenderablePatchGrid::GetSectionPositionsAndUVs(int32_t section, int32_t count,
                                                     const CVector3*& positions, const float*& uvs)
{
    if (section != m_FillingSection || count < 0 || size_t(count) != m_FillPositions.size())
        return false;
    positions = m_FillPositions.data();
    uvs = m_FillTexCoords.data();
    return true;
}

// Every normal points straight up, whatever the slope of the ground.
void CRenderablePatchGrid::GetNormal(int32_t /*normal*/, CVector3& out)
{
    out = {0.0f, 0.0f, 1.0f};
}

// Faces store indices local to their section, and the section's base is added here. With 2000
// faces and 1000 vertices a section, face 4005 is slot 5 of section 2, and a stored index of 7
// comes out as 2007. Bad arguments give 0, which is also the index of the first vertex.
int32_t CRenderablePatchGrid::GetFaceVertex(int32_t face, int32_t corner)
{
    if (face < 0 || corner < 0 || corner > 2 || m_MaxFacesPerSection == 0)
        return 0;
    const uint32_t sectionIndex = uint32_t(face) / m_MaxFacesPerSection;
    const uint32_t slot = uint32_t(face) % m_MaxFacesPerSection;
    if (sectionIndex >= m_Sections.size() || slot >= m_Sections[sectionIndex].m_Faces.size())
        return 0;
    return int32_t(sectionIndex * m_MaxVertsPerSection +
                   m_Sections[sectionIndex].m_Faces[slot].m_Index[corner]);
}

void CRenderablePatchGrid::GetFaceVertices(int32_t face, uint16_t out[3])
{
    // GetFaceVertex's three corners with the face found once.
    out[0] = out[1] = out[2] = 0;
    if (face < 0 || m_MaxFacesPerSection == 0)
        return;
    const uint32_t sectionIndex = uint32_t(face) / m_MaxFacesPerSection;
    const uint32_t slot = uint32_t(face) % m_MaxFacesPerSection;
    if (sectionIndex >= m_Sections.size() || slot >= m_Sections[sectionIndex].m_Faces.size())
        return;
    const uint32_t base = sectionIndex * m_MaxVertsPerSection;
    const PatchSection::Face& record = m_Sections[sectionIndex].m_Faces[slot];
    for (int32_t c = 0; c < 3; ++c)
        out[c] = uint16_t(base + record.m_Index[c]);
}

// Writes three indices a face, so out needs room for 3 * count values. A refused run writes
// nothing; an empty run that starts inside the pool succeeds.
bool CRenderablePatchGrid::GetFaceVertexRun(int32_t first, int32_t count, uint16_t* out)
{
    // Runs within one section only, as a section's refill asks for them.
    if (first < 0 || count < 0 || m_MaxFacesPerSection == 0)
        return false;
    const uint32_t sectionIndex = uint32_t(first) / m_MaxFacesPerSection;
    const uint32_t slot = uint32_t(first) % m_MaxFacesPerSection;
    // The sum is taken in 64 bits so that a large count cannot wrap round and pass. With 2000
    // faces a section, a run of 20 from slot 1990 is refused because it would reach into the next
    // section.
    if (sectionIndex >= m_Sections.size() ||
        uint64_t(slot) + uint64_t(count) > m_Sections[sectionIndex].m_Faces.size())
        return false;
    const uint32_t base = sectionIndex * m_MaxVertsPerSection;
    const PatchSection::Face* face = m_Sections[sectionIndex].m_Faces.data() + slot;
    for (int32_t i = 0; i < count; ++i, ++face, out += 3)
        for (int32_t c = 0; c < 3; ++c)
            out[c] = uint16_t(base + face->m_Index[c]);
    return true;
}

// Appends to the list without clearing it; the sets named here must agree with HasUVSet.
void CRenderablePatchGrid::ListUVSets(std::vector<int32_t>& out)
{
    out.push_back(0);
    if (m_bLightmapsLoaded)
        out.push_back(2);
}

bool CRenderablePatchGrid::HasUVSet(int32_t set)
{
    return set == 0 || (set == 2 && m_bLightmapsLoaded);
}

int32_t CRenderablePatchGrid::GetUVCount(int32_t set)
{
    return HasUVSet(set) ? int32_t(m_TotalVertices) : 0;
}

// There is one coordinate per vertex, so a face's coordinate index is simply its vertex index. A
// missing set gives -1.
int32_t CRenderablePatchGrid::GetFaceUV(int32_t face, int32_t corner, int32_t set)
{
    return HasUVSet(set) ? GetFaceVertex(face, corner) : -1;
}

// The element index is ignored: the vertex must have been fetched just before, through FetchVertex
// or GetPosition. Any set other than 0, including 2, gives false and leaves uv as it was.
bool CRenderablePatchGrid::GetUV(int32_t /*element*/, float* uv, int32_t set)
{
    if (set != 0 || !uv)
        return false;
    uv[0] = m_CurrentTexCoord.x;
    uv[1] = m_CurrentTexCoord.y;
    return true;
}

// This is the number of faces in use, whereas GetSectionFirstFace steps by capacity, so unused
// faces may lie between one section's last face and the next section's first.
int32_t CRenderablePatchGrid::GetSectionFaceCount(int32_t section)
{
    return section >= 0 && size_t(section) < m_Sections.size()
               ? int32_t(m_Sections[size_t(section)].m_FacesUsed)
               : 0;
}

int32_t CRenderablePatchGrid::GetSectionFirstFace(int32_t section)
{
    return int32_t(uint32_t(std::max(section, 0)) * m_MaxFacesPerSection);
}

// The inverse of GetSectionFirstFace. The result is not checked against the pool, so a face past
// the end gives a section that does not exist.
int32_t CRenderablePatchGrid::GetFaceSection(int32_t face)
{
    return m_MaxFacesPerSection && face >= 0 ? int32_t(uint32_t(face) / m_MaxFacesPerSection) : 0;
}

// Pages pair with GetStageTextureCount: set 0 has one page per section, so the page is the section
// index itself, while all sections share page 0 of set 2.
int32_t CRenderablePatchGrid::GetSectionUVPage(int32_t section, int32_t set)
{
    if (set == 0)
        return section;
    if (set == 2 && m_bLightmapsLoaded)
        return 0;
    return -1;
}

int32_t CRenderablePatchGrid::GetSectionVertexCount(int32_t section)
{
    return section >= 0 && size_t(section) < m_Sections.size()
               ? int32_t(m_Sections[size_t(section)].m_VerticesUsed)
               : 0;
}

// Must use the same step as FetchVertex and GetFaceVertex, or a section would be filled from
// another one's vertices. A negative section counts as 0.
int32_t CRenderablePatchGrid::GetSectionFirstVertex(int32_t section)
{
    return int32_t(uint32_t(std::max(section, 0)) * m_MaxVertsPerSection);
}

int32_t CRenderablePatchGrid::GetStageTextureCount(int32_t stage) const
{
    if (stage == 0)
        return int32_t(m_NumSections);
    if (stage == 2 && m_bLightmapsLoaded)
        return 1;
    return 0;
}
