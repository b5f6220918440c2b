#pragma once

#include "core/math/BoundedBase.h"
#include "core/math/Box.h"
#include "core/math/Vector2.h"
#include "core/math/Vector3.h"
#include "lighting/ReflectedTerrain.h"
#include "mesh/GeometryBuffer.h"
#include "render/RenderableInstance.h"
#include "render/RenderableSource.h"
#include "terrain/GroundDrawInterface.h"
#include "terrain/PatchGroup.h"
#include "terrain/PatchQuery.h"
#include "terrain/PatchTessellator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCameraView;
class CImposterSet;
class CIOStream;
class CLight;
class CMaterial;
class CMeshInstance;
class COldPatchNode;
class CRenderContext;
class CSegmentTest;
class CShadedMesh;
class CShadowReceiver;
class CSourceAsset;
class CTerrainDecoration;
class CTerrainDecorationInfo;
class CTerrainDecorationReader;
class CTerrainTypeGrid;
class IBoxVisibility;
class PatchChangeSet;

// A node of the renderable grid's patch tree: the ground-draw objects
// registered here, in ascending draw order while sorted.
class CRenderablePatchNode : public CPatchNode
{
public:
    CRenderablePatchNode() = default;
    ~CRenderablePatchNode() override;

    // Appends the object; with keepSorted a sorted list stays sorted (the
    // object goes behind those of equal order) and an unsorted one is
    // sorted; without it the list counts as unsorted.
    void AddDrawObject(CGroundDrawInterface* object, bool keepSorted);
    // Removes every occurrence; true when there was one.
    bool RemoveDrawObject(CGroundDrawInterface* object);
    void SortDrawObjects();

    std::vector<CGroundDrawInterface*> m_DrawObjects; // not owned
    bool m_bSorted = true;
};

CPatchNode* CreateRenderablePatchNode();

// Whether a registration may stop at this child: its box meets the box and
// every child node below it does too (a leaf child settles it at once).
bool PatchChildCoversBox(CPatchChild& child, const CBox& box);

// Removes the object from the tree it is registered in (whichever grid
// owns it) and clears its registration; nothing when it is not registered.
void UnregisterFromPatchTree(CGroundDrawInterface& object);

// One drawing slot of the grid: a tree node tessellated into the slot's
// fixed face and vertex arrays and textured with the slot's own texture.
// The slot is also the texture region of the squares it draws: its region
// record holds whether it is bound, its texture frame (origin and the two
// edges of the parallelogram the texture covers) and its dirty flag.
struct PatchSection
{
    struct Face
    {
        uint16_t m_Index[3] = {0, 0, 0};
        uint16_t m_Extra = 0xFFFF;
    };
    struct Vertex
    {
        float m_U = 0.0f, m_V = 0.0f;
        int32_t m_Patch = -1; // index of its patch within the node
    };

    bool IsDirty() const { return m_Region.m_bNeedsUpdate != 0; }
    void SetDirty(bool dirty) { m_Region.m_bNeedsUpdate = dirty ? 1 : 0; }

    CBoundedBase m_Bounds;
    CPatchChild* m_pNode = nullptr;
    CMaterial* m_pTexture = nullptr; // owned
    uint32_t m_FacesUsed = 0;
    uint32_t m_VerticesUsed = 0;
    CPatchTextureRegion m_Region{0, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, 1};
    std::vector<Face> m_Faces;
    std::vector<Vertex> m_Vertices;
    std::vector<uint16_t> m_IndexList;
    uint32_t m_VerticesPerPatch = 0;
    uint32_t m_Level = 0;
    float m_TextureTime = 0.0f;
    uint32_t m_LastVisible = 0;
    uint32_t m_TextureSize = 0;
    uint32_t m_LastUsed = 0;
    bool m_bVisible = false;
};

// A ground-mapping texture set: a word (0 from the reader) and its stage
// values, held as read.
struct TextureSet
{
    uint32_t m_Word = 0;
    std::vector<int32_t> m_Stages;
};

// A baked lightmap tile of the terrain.
struct PatchTileRecord
{
    CMaterial* m_pTexture = nullptr; // owned
    CBox m_Box{};
};

// One patch square's decorations and tessellation bookkeeping. An entry is
// free while it holds no mesh instance. Entries are heap objects that never
// move, so their ground-draw objects need no repair when the list changes.
class PatchSquareRecord
{
public:
    static constexpr uint16_t kNoSlot = 0xFFFF;

    PatchSquareRecord() = default;
    ~PatchSquareRecord();
    PatchSquareRecord(const PatchSquareRecord&) = delete;
    PatchSquareRecord& operator=(const PatchSquareRecord&) = delete;

    // Null without an instance. Reuses the first free entry, else grows the
    // list by growBy (at least one) and takes the first new entry; the entry
    // gets the instance, the info (and its shadow setting) and a cleared
    // placed flag.
    CTerrainDecoration* AddDecoration(CMeshInstance* instance, CTerrainDecorationInfo* info,
                                      uint32_t growBy);
    // 0 clears; a smaller count compacts first and then stops when the live
    // entries fit; otherwise the list holds n entries, the live ones first.
    void Resize(uint32_t n);
    // Drops the free entries, keeping the order of the live ones; with none
    // live the record is cleared.
    void Compact();
    // Unregisters every entry's ground-draw object from the tree it is
    // registered in, then deletes the entries.
    void Clear();
    // Offers the set every decoration instance that has no imposter slot.
    void AddToImposters(CImposterSet& set);

    uint32_t GetCount() const { return uint32_t(m_Decorations.size()); }
    CTerrainDecoration* GetDecoration(uint32_t i) const
    {
        return i < m_Decorations.size() ? m_Decorations[i] : nullptr;
    }

    std::vector<CTerrainDecoration*> m_Decorations; // owned
    uint8_t m_SavedEdgeLevels[4] = {0, 0, 0, 0};
    uint16_t m_SlotIndex = kNoSlot;
};

// The grid being loaded, published while its saved form is read so that
// the readers of nested forms (legacy squares, decorations) can reach it;
// null otherwise. Main thread only.
class CRenderablePatchGrid;
CRenderablePatchGrid* GetPatchGridBeingLoaded();
// Answers the previous value.
CRenderablePatchGrid* SetPatchGridBeingLoaded(CRenderablePatchGrid* grid);

// The drawable patch terrain of a level: the patch tree, a renderable
// source and instance, and a geometry buffer that hands the tessellated
// terrain to the renderer section by section (one batch per section slot).
// It owns the terrain type grid, the decoration reader, the per-square
// decoration records, the lightmap tiles and a fixed pool of section slots,
// each with its own texture.
class CRenderablePatchGrid : public CPatchGroup,
                             public CRenderableSource,
                             public CRenderableInstance,
                             public CGeometryBuffer,
                             public IReflectedTerrain
{
public:
    static constexpr uint8_t kSavedVersion = 6;
    // Section vertex indices are 16-bit and 0xFFFF marks an unset entry.
    static constexpr uint32_t kMaxVertsPerSection = 65535;
    static constexpr uint32_t kGridColourPlain = 0xFFFFFFFFu;
    static constexpr uint32_t kGridColourMarked = 0xFFB70000u;
    static constexpr uint32_t kGridColourMarked2 = 0xFFFF8000u;
    static constexpr uint32_t kSourceFlags = 0x1140;

    CRenderablePatchGrid(uint32_t numSections, uint32_t numHDSections, uint32_t maxFacesPerSection,
                         uint32_t maxVertsPerSection, uint32_t textureSize, uint32_t hdTextureSize,
                         bool specular, uint32_t minimumSplitPatches);
    ~CRenderablePatchGrid() override;
    CRenderablePatchGrid(const CRenderablePatchGrid&) = delete;
    CRenderablePatchGrid& operator=(const CRenderablePatchGrid&) = delete;

    // --- Saved form (the ground cache's body) --------------------------------
    // Version 6 both ways; reads versions 0 to 5 through SerializeLegacy.
    // False when any field or nested form fails or the version is above 6.
    bool Serialize(CIOStream& stream, bool write) override;
    bool SerializeLegacy(CIOStream& stream, uint8_t version);
    void SizeTypeGridFromLegacyTree(COldPatchNode* tree);

    // --- Building ------------------------------------------------------------
    // Resizes the squares and replaces the square records with empty ones.
    void SetSquareCount(int32_t count) override;
    void SetNumSquares(int32_t count) { SetSquareCount(count); }
    // Drops the patch structure (and what is registered on the tree); keeps
    // the section slots.
    void Clear() override;
    bool BuildFromHeightSource(ITerrainHeightSource& source, float sizeX, float sizeY, int32_t a,
                               int32_t b, const CVector3& origin) override;
    bool BuildFromHeightMap(ITerrainHeightSource& source, float sizeX, float sizeY, int32_t a,
                            int32_t b, const CVector3& origin)
    {
        return BuildFromHeightSource(source, sizeX, sizeY, a, b, origin);
    }
    // Ignores the mesh: sets the renderable up again from the patch group.
    void RefreshFromSource(CShadedMesh* mesh = nullptr);
    // Bounds, centre and radius from the tree, binds the geometry, binds
    // section 0 to the root and has the rasterizer build the batches.
    void SetupRenderable();
    void InitTerrainTypeGrid(int32_t cellsX, int32_t cellsY, int32_t mode);
    // Spatial: mode 0, cells of cellSize (4.0 when not positive) over the
    // grid structure's extent. Otherwise one cell per patch (mode 1) or per
    // two patches (mode 2) of the squares' layout.
    void SizeTerrainTypeGrid(bool twoByTwo, bool spatial, float cellSize);
    // Cells along an axis of one cell per two patches, with a patches on
    // the non-negative side of the layout and b on the negative side.
    static int32_t TwoByTwoCells(int32_t a, int32_t b);
    void DestroyTree() override;

    // --- Texture regions (the sections) --------------------------------------
    int32_t GetTextureRegionCount() const override { return int32_t(m_Sections.size()); }
    CPatchTextureRegion* GetTextureRegion(int32_t index) override;
    // Marks every section dirty.
    void FlagAllRegionsForUpdate();
    // Every section is to be marked dirty by the next terrain layer made or
    // height edit ended (FlagRegionsIfPending), which clears the flag.
    bool m_bRegionUpdatePending = false;
    // The section texture coordinate of a point of a patch, by the two
    // affine mappings of its cell (one per triangle of the parameter square).
    static void MapCellToSectionTexture(const CPatchCellEntry& cell, float u, float v, float& s,
                                        float& t);

    // --- CRenderableSource ---------------------------------------------------
    int32_t GetMaterialCount() override { return int32_t(m_NumSections); }
    CMaterial* GetMaterial(int32_t index) override { return GetSectionTexture(index); }

    // --- CRenderableInstance -------------------------------------------------
    int32_t GetBatchCount() override { return int32_t(m_NumSections); }
    bool IsBatchVisible(int32_t batch, int32_t frame) override;
    CMaterial* GetBatchMaterial(int32_t batch) override { return GetSectionTexture(batch); }
    CMaterial* GetSectionMaterial(int32_t section) override { return GetSectionTexture(section); }

    // --- CGeometryBuffer -----------------------------------------------------
    // Evaluates the vertex's patch into the current vertex and answers its
    // position.
    const CVector3& FetchVertex(int32_t index);
    // Copies the section's faces and vertices into the device buffers built
    // for the grid, its vertices evaluated a patch at a time (one cell
    // look-up a patch, not one a vertex).
    void RefreshSectionBuffers(int32_t section);
    // The square a section vertex lies on, or null.
    static CPatchSquare* SquareOfVertex(const PatchSection& section,
                                        const PatchSection::Vertex& vertex);
    void GetPosition(int32_t vertex, CVector3& out) override { out = FetchVertex(vertex); }
    void GetNormal(int32_t normal, CVector3& out) override;
    int32_t GetFaceCount() override { return int32_t(m_TotalFaces); }
    int32_t GetVertexCount() override { return int32_t(m_TotalVertices); }
    int32_t GetFaceVertex(int32_t face, int32_t corner) override;
    int32_t GetNormalCount() override { return int32_t(m_TotalVertices); }
    int32_t GetFaceNormal(int32_t face, int32_t corner) override
    {
        return GetFaceVertex(face, corner);
    }
    // Set 0, and set 2 while lightmaps are loaded.
    void ListUVSets(std::vector<int32_t>& out) override;
    bool HasUVSet(int32_t set) override;
    int32_t GetUVCount(int32_t set) override;
    int32_t GetFaceUV(int32_t face, int32_t corner, int32_t set) override;
    // Set 0: the texture coordinate of the vertex fetched last.
    bool GetUV(int32_t element, float* uv, int32_t set) override;
    int32_t GetSectionCount() override { return int32_t(m_NumSections); }
    int32_t GetSectionFaceCount(int32_t section) override;
    int32_t GetSectionFirstFace(int32_t section) override;
    int32_t GetFaceSection(int32_t face) override;
    // Set 0: the section's own texture; set 2 with lightmaps: 0; else -1.
    int32_t GetSectionUVPage(int32_t section, int32_t set) override;
    int32_t GetSectionVertexCount(int32_t section) override;
    int32_t GetSectionFirstVertex(int32_t section) override;
    // The face's vertex indices in the whole buffer (section base added),
    // as the renderer's 16-bit index buffers take them.
    void GetFaceVertices(int32_t face, uint16_t out[3]) override;
    bool GetFaceVertexRun(int32_t first, int32_t count, uint16_t* out) override;
    // The section being refilled: its worked-out positions and coordinates.
    bool GetSectionPositionsAndUVs(int32_t section, int32_t count, const CVector3*& positions,
                                   const float*& uvs) override;
    // Textures a stage draws with: numSections for stage 0, 1 for stage 2
    // while lightmaps are loaded, else 0.
    int32_t GetStageTextureCount(int32_t stage) const;

    // --- Per-frame preparation, section textures, lighting -------------------
    void PatchPrepareForRender(CRenderContext& context,
                               const std::vector<const CCameraView*>& viewers,
                               IBoxVisibility* visibility, float time);
    void UpdateSectionVisibility(IBoxVisibility* visibility);
    void ResetSections();
    // --- IReflectedTerrain (the environment-map passes) ----------------------
    void BeginReflectedPass(CRenderContext& context, const CCameraView& camera,
                            float time) override;
    void EndReflectedPass() override;

    // The nodes drawn as sections, chosen from the root by split priority
    // within the budget; the output runs by decreasing absolute priority.
    // A positive threshold stops splitting below it; with dropZero children
    // of priority 0 are left out. Answers the largest priority output (0
    // when none is positive).
    float SelectSectionNodes(float threshold, uint32_t budget,
                             const std::vector<const CCameraView*>& cameras,
                             std::vector<CPatchChild*>& out, bool dropZero);
    // How much the node wants splitting for these cameras: FLT_MAX when its
    // smallest tessellation overflows a section, negative when it is too
    // small to split.
    float ComputeSplitPriority(const std::vector<const CCameraView*>& cameras, CPatchChild& node);
    // The nearest point of the surface below the node, sampled on a
    // (level + 2)^2 grid per patch; true when the best so far lies here.
    bool FindNearestSurfacePoint(CPatchChild& node, const CVector3& point, CVector3& bestPoint,
                                 CPatchSquare*& bestPatch, float& bestDistance, int32_t level);
    // Fits the section's texture frame: of the parallelograms bounding its
    // patches' corners along two of the directions 0, 45, 90 and 135
    // degrees, the one of smallest area. A section without patches keeps
    // its frame.
    void FitSectionTextureFrame(PatchSection& section);
    // The largest level (at most 8) at which all of the node's patches fit
    // its section; stored in the section with its vertices per patch.
    int32_t ChooseSectionLevel(CPatchChild* node);
    // Tessellates the node's patches into its section, stitched to the
    // levels of the neighbouring sections; collects into restitch the
    // sections next to it that kept their slot this frame.
    void TessellateSection(CPatchChild* node, std::vector<uint32_t>* restitch);
    void SetPatchEdgeLevels(CPatchSquare* patch, PatchTessellationRecord& record);
    // The same with the patch's side neighbours already looked up.
    void SetPatchEdgeLevels(CPatchSquare* patch, CPatchSquare* const sides[4],
                            PatchTessellationRecord& record);
    // Exchanges two slots' content; texture time, last visible and last used
    // stay with the slot.
    void SwapSections(uint32_t a, uint32_t b);
    // The nodes rebuilt by the last preparation, in order.
    const std::vector<CPatchChild*>& GetUpdatedNodes() const { return m_UpdateList; }
    float GetSelectionThreshold() const { return m_SelectionThreshold; }
    void SetStableSelection(bool stable) { m_bStableSelection = stable; }
    bool GetStableSelection() const { return m_bStableSelection; }
    void UpdateSectionTexture(CRenderContext& context, int32_t section);
    void RenderSectionTexture(CRenderContext& context, CPatchChild* node, bool collect);
    void CollectGroundDrawObjects(CPatchSquare* const* patches, int32_t count,
                                  std::vector<CGroundDrawInterface*>& list);
    // Bakes tilesAcross x tilesDown tiles of tileSize texels over the
    // grid's box (none when either count is below 1) and, with a file name,
    // writes them there (no tiles: the archive is deleted). False when the
    // tiles cannot be made or the archive cannot be written.
    bool BakeLightmaps(const char* fileName, int32_t tilesAcross, int32_t tilesDown,
                       int32_t tileSize);
    // Loads the archive's tiles; a tile that does not load is left out, and
    // with none left the load fails. An archive without entries is baked
    // when asked.
    bool LoadLightmaps(const char* fileName, int32_t tilesAcross, int32_t tilesDown,
                       int32_t tileSize, bool bakeWhenMissing);
    // Writes the archive whole or not at all (the old one then stays).
    bool WriteLightmapArchive(const char* fileName);
    void ClearLightmaps();
    void ComputeLightmapTile(const CBox& tileBox, uint32_t* pixels, int32_t tileSize);
    CVector3 GetLightingColorAt(const CVector3& groundPosition);
    void ComputeTerrainLighting();
    void UpdateLightingForPatches(PatchChangeSet& changes);
    // What bake rays hit: the level's static collision (not owned); null
    // bakes against the patch surface.
    void SetBakeSegmentTest(CSegmentTest* test) { m_pBakeSegmentTest = test; }
    const std::vector<PatchTileRecord>& GetLightmapTiles() const { return m_LightmapTiles; }
    int32_t GetLightmapTilesAcross() const { return m_LightmapTilesAcross; }
    int32_t GetLightmapTilesDown() const { return m_LightmapTilesDown; }

    // --- Ground mappings -----------------------------------------------------
    // Appends the default set (one stage, 1), then one set per
    // "TextureSetNN" section of the file when it exists.
    void ReadGroundMappings(const char* fileName);
    const std::vector<TextureSet>& GetTextureSets() const { return m_TextureSets; }

    // --- Decorations and ground-draw objects ---------------------------------
    // Deletes the old reader, keeps the new one (may be null).
    void SetDecorationReader(CTerrainDecorationReader* reader);
    CTerrainDecorationReader* GetDecorationReader() const { return m_pDecorationReader; }
    // Nothing without a reader: stores the map name, resets the reader,
    // loads the ini with the map and places decorations on every square.
    void SetDecorationMap(const char* mapName, const char* iniName);
    const std::string& GetDecorationMapName() const { return m_DecorationMapName; }
    // Without assets, the asset named by the decoration map name.
    void PlaceDecorations(CPatchSquare* const* patches, int32_t count, CSourceAsset* const* assets,
                          int32_t assetCount);
    // Places the decorations again on the patches the query selects.
    void ReplaceDecorationsInQuery(CBasePatchQuery& query, CSourceAsset* const* assets,
                                   int32_t assetCount);
    // Tells the shadow receivers, unregisters its ground-draw object and
    // clears its mesh instance.
    void RemoveDecoration(CTerrainDecoration* decoration);
    // Submits the decorations of the visible sections.
    void SubmitDecorations(CRenderContext& context);
    // Offers the current level's imposter set every decoration without an
    // imposter slot; nothing while the level has no set.
    void AddDecorationsToImposters();
    // Stores the object at the highest nodes whose subtree its footprint
    // (grown by the shadows of the lights over it when growByShadow) covers,
    // and dirties the sections drawing them.
    void RegisterGroundDrawObject(CGroundDrawInterface* object, const CBox& box, bool growByShadow,
                                  bool keepSorted);
    // Removes the object from the tree it is registered in; nothing when it
    // is not registered.
    void UnregisterGroundDrawObject(CGroundDrawInterface* object);
    // Registers again the objects over the changed patches that ask for it.
    void RefreshGroundDrawObjects(const std::vector<CPatchSquare*>& changedPatches);
    // The box a registration with growByShadow searches: the box grown by
    // the ground shadow of each light gathered over it.
    CBox ComputeShadowSearchBox(const CBox& box, const std::vector<CLight*>& lights) const;
    PatchSquareRecord* GetSquareRecord(int32_t index)
    {
        return index >= 0 && size_t(index) < m_SquareRecords.size()
                   ? m_SquareRecords[size_t(index)].get()
                   : nullptr;
    }
    // The square's place in the square array; -1 for one of another grid.
    int32_t SquareIndexOf(const CPatchSquare* square) const
    {
        const CPatchSquare* first = GetSquare(0);
        if (!square || !first)
            return -1;
        const ptrdiff_t index = square - first;
        return index >= 0 && index < GetSquareCount() ? int32_t(index) : -1;
    }
    int32_t GetSquareRecordCount() const { return int32_t(m_SquareRecords.size()); }

    // The grid holds the receiver until it is destroyed.
    void AddShadowReceiver(std::shared_ptr<CShadowReceiver> receiver);
    const std::vector<std::shared_ptr<CShadowReceiver>>& GetShadowReceivers() const
    {
        return m_ShadowReceivers;
    }

    // --- State ---------------------------------------------------------------
    // The patch tree's root (the transform node's root is CXFormNode's).
    CPatchNode* GetRoot() const { return CPatchGroup::GetRoot(); }
    CTerrainTypeGrid* GetTypeGrid() const { return m_pTypeGrid; }
    uint32_t GetMaxPatchesPerSection() const { return m_MaxPatchesPerSection; }
    uint32_t GetNumSections() const { return m_NumSections; }
    uint32_t GetNumHDSections() const { return m_NumHDSections; }
    uint32_t GetMaxFacesPerSection() const { return m_MaxFacesPerSection; }
    uint32_t GetMaxVertsPerSection() const { return m_MaxVertsPerSection; }
    uint32_t GetMinimumSplitPatches() const { return m_MinimumSplitPatches; }
    PatchSection& GetSection(int32_t i) { return m_Sections[size_t(i)]; }
    const PatchSection& GetSection(int32_t i) const { return m_Sections[size_t(i)]; }
    CMaterial* GetSectionTexture(int32_t i) const;
    std::vector<PatchTessellationRecord>& GetTessellationRecords() { return m_Tessellation; }
    bool IsLightingCurrent() const { return m_bLightingCurrent; }
    void SetLightingCurrent(bool current) { m_bLightingCurrent = current; }
    bool AreLightmapsLoaded() const { return m_bLightmapsLoaded; }
    void SetLightmapsLoaded(bool loaded) { m_bLightmapsLoaded = loaded; }
    bool IsSpecular() const { return m_bSpecular; }
    uint32_t GetFrameCounter() const { return m_FrameCounter; }
    const CVector2& GetCurrentTexCoord() const { return m_CurrentTexCoord; }

    // Debug overlays. The highlight tints the patches the grid structure
    // marks (locked cells): orange, red for those locked for good.
    bool m_bShowGrid = false;
    bool m_bHighlightMarked = false;
    uint32_t m_GridColours[3] = {kGridColourPlain, kGridColourMarked, kGridColourMarked2};

protected:
    // Forgets every registration on the tree (the objects keep running but
    // are no longer registered) before the tree goes.
    void DetachGroundDrawObjects();
    void MarkSectionsDirtyUnder(CPatchChild& child);
    void PlaceDecorationsFromReader();
    // A new reader when the grid has none; false when none can be made.
    bool EnsureDecorationReader();
    void AssignSections(const std::vector<const CCameraView*>& viewers);
    // Whether the nodes AssignSections chose last still answer these
    // viewers: the selection reads only the viewers' positions and kinds,
    // the threshold, the budget and the ground's shape.
    bool SelectionStillHolds(const std::vector<const CCameraView*>& viewers) const;
    float ComputeSelectionThreshold(uint32_t viewerCount);
    // The section slot drawing the child, or -1.
    int32_t SectionOf(const CPatchChild* child) const;
    // A section's visible flag and last-visible frame from the query.
    void SetSectionVisible(PatchSection& section, IBoxVisibility* visibility);
    // The sections below node, the query walked down the nodes marked as
    // their ancestors (each entered as a box of its own).
    void VisitSectionAncestors(IBoxVisibility& visibility, CPatchNode& node, uint32_t mark);
    // The sections other than index next to its count patches (whose side
    // neighbours are given, four a patch) that kept their slot this frame
    // and whose facing edge was tessellated at another level than the two
    // sections now share.
    void CollectRestitch(int32_t index, int32_t count, CPatchSquare* const* sides,
                         std::vector<uint32_t>& restitch);
    // The debug keys of a preparation, while the engine's debug switch is on:
    // Ctrl+Shift+L toggles the marked-patch highlight, Alt+Shift+L relights
    // the whole terrain; either marks every section dirty.
    void ReadDebugKeys();
    // While the debug switch is on, after a preparation that rebuilt
    // sections (the first `updated` of the update list, the rest re-stitched
    // neighbours): the report line, and with O held every section's texture
    // saved to the user's save folder.
    void ReportPreparation(size_t updated);
    void SaveSectionTextures();

    std::vector<CPatchChild*> m_UpdateList;
    // Preparations left before Ctrl+Shift+L is read again after a toggle.
    int32_t m_HighlightKeyRest = 0;
    // Scratch of TessellateSection: its patches' side neighbours.
    std::vector<CPatchSquare*> m_SideNeighbours;
    std::vector<uint32_t> m_FreeList;
    // AssignSections' last choice of nodes and what it was made from: per
    // viewer its position and kind (0 none, 1 perspective, 2 orthographic).
    std::vector<CPatchChild*> m_SelectedNodes;
    std::vector<CVector3> m_SelectedPositions;
    std::vector<uint8_t> m_SelectedKinds;
    const CPatchNode* m_pSelectedRoot = nullptr;
    uint64_t m_SelectedEpoch = 0;
    float m_SelectedThreshold = 0.0f;
    uint32_t m_SelectedBudget = 0;
    bool m_bSelectionKnown = false;
    bool SerializeDecorationReader(CIOStream& stream, bool write);

    CTerrainDecorationReader* m_pDecorationReader = nullptr; // owned
    CTerrainTypeGrid* m_pTypeGrid = nullptr;                 // owned
    std::string m_DecorationMapName;
    std::vector<std::unique_ptr<PatchSquareRecord>> m_SquareRecords;
    std::vector<PatchTessellationRecord> m_Tessellation;
    uint32_t m_MaxPatchesPerSection = 0;
    bool m_bLightingCurrent = false;
    std::vector<PatchSection> m_Sections;
    std::vector<TextureSet> m_TextureSets;
    uint32_t m_FrameCounter = 0;
    bool m_bStableSelection = false;
    // The selection mode to go back to after an environment-map pass.
    bool m_bStableBeforeReflection = false;
    bool m_bSpecular = false;
    uint32_t m_TotalVertices = 0;
    uint32_t m_TotalFaces = 0;
    uint32_t m_NumSections = 0;
    uint32_t m_NumHDSections = 0;
    uint32_t m_MaxFacesPerSection = 0;
    uint32_t m_MaxVertsPerSection = 0;
    uint32_t m_MinimumSplitPatches = 0;
    float m_LastFrameTime = 0.0f;
    float m_SelectionThreshold = -1.0f;
    std::vector<CVector3> m_ViewerPositions;
    CVector3 m_CurrentPosition{0.0f, 0.0f, 0.0f};
    CVector3 m_CurrentNormal{0.0f, 0.0f, 1.0f};
    CVector2 m_CurrentTexCoord{0.0f, 0.0f};
    // The section whose device buffers are being refilled, or -1, with its
    // vertices' positions and texture coordinates worked out patch by patch
    // beforehand (FetchVertex reads them instead of evaluating each vertex).
    int32_t m_FillingSection = -1;
    std::vector<CVector3> m_FillPositions;
    std::vector<float> m_FillTexCoords; // (s, t) a vertex
    // What the section choice and the texture frames read of a leaf: its
    // box, radius and corners, and the distance from the last point asked to
    // its corner triangles. They read thousands of leaves each frame, nearly
    // all of them unchanged since the last; a record holds while it carries
    // the current stamp, which moves on whenever the grid structure or the
    // geometry epoch changes.
    struct LeafRead
    {
        uint32_t m_Stamp = 0;
        bool m_bHasPoints = false;
        bool m_bHasDistance = false;
        float m_Radius = 0.0f;
        float m_Distance = 0.0f;
        CVector3 m_DistancePoint{0.0f, 0.0f, 0.0f};
        CBox m_Box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        CVector3 m_Corners[4];
    };
    LeafRead& ReadLeaf(const CPatchSquare& square, LeafRead& scratch);
    // The distance from point to the corner triangles below node, lowered
    // into bestDistance as the level 0 search of FindNearestSurfacePoint
    // lowers it; true when lowered.
    bool NearestCornerDistance(CPatchChild& node, const CVector3& point, float& bestDistance);
    float LeafCornerDistance(LeafRead& leaf, const CVector3& point);
    std::vector<LeafRead> m_LeafReads;                    // by cell
    uint32_t m_LeafReadStamp = 0;                         // 0 before the first read
    const CBaseStructure* m_pLeafReadStructure = nullptr; // compared, never used
    uint64_t m_LeafReadEpoch = 0;
    int32_t m_LightmapTilesAcross = -1;
    int32_t m_LightmapTilesDown = -1;
    std::vector<PatchTileRecord> m_LightmapTiles;
    bool m_bLightmapsLoaded = false;
    CSegmentTest* m_pBakeSegmentTest = nullptr;
    // The ground-draw objects of the section texture being drawn.
    std::vector<CGroundDrawInterface*> m_CollectedObjects;
    std::vector<std::shared_ptr<CShadowReceiver>> m_ShadowReceivers;
};
