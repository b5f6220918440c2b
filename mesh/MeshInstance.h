#pragma once

#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Matrix4.h"
#include "core/math/XForm.h"
#include "render/RenderableInstance.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAnimationInfo;
class CCollisionObject;
class CGameObject;
class CFogState;
class CLight;
class CLightManager;
class RayInfo;
class CMaterial;
class CMeshLayerBase;
class CMeshSection;
class CMobReference;
class CReflectionManager;
class CRenderContext;
class CMultiTextureAttachment;
class CShadedMesh;
class CSkeletonNodeInstance;
class CVertexFetchInterface;
struct CAnimationSequence;
struct CMeshInstanceVertexState;
struct CLightmapBakeSettings;

// One drawable, animatable copy of one node of a shaded mesh. Instancing a
// mesh builds a tree of these that mirrors the mesh's nodes: each instance
// hangs as a transform child of its parent instance at the attach point the
// mesh names for it, and owns its child instances. The root keeps what the
// whole tree shares (lighting, lightmaps); the nearest instance whose node
// has its own animation table (the animation owner) keeps the material
// overrides, texture matrices and texture sets.
class CMeshInstance : public CRenderableInstance
{
public:
    // An attach point of an instance's source node, as the collections
    // below answer them.
    struct AttachPointRef
    {
        CMeshInstance* m_pInstance = nullptr;
        int32_t m_AttachIndex = -1;
    };

    // A child node of the source: its instance (null for a node that gets
    // none) and the attach point it hangs at.
    struct ChildEntry
    {
        CMeshInstance* m_pInstance = nullptr;
        uint32_t m_AttachIndex = 0;
    };

    // A level of detail: the instance drawn, the projected size in pixels
    // below which it is used, and 1 / size², which the renderer compares.
    struct LODEntry
    {
        CMeshInstance* m_pInstance = nullptr;
        float m_SwitchSize = 0.0f;
        float m_InvSquare = 0.0f;
    };

    struct TextureSetEntry
    {
        CMultiTextureAttachment* m_pSet = nullptr; // not owned
        int32_t m_bInUse = 0;
    };

    // The instance's own level of detail.
    static constexpr float kOwnSwitchSize = 10000.0f;
    static constexpr float kOwnInvSquare = 1e-8f;
    // The coarsest level at least this large answers collision queries.
    static constexpr float kCollisionSwitchSize = 0.01f;

    CMeshInstance();
    ~CMeshInstance() override;
    CMeshInstance(const CMeshInstance&) = delete;
    CMeshInstance& operator=(const CMeshInstance&) = delete;

    // ---- set-up
    // Binds the instance to a source node and builds the instances below it.
    // A null matrix is the identity; the parent is null for a root, which the
    // caller then hangs in its own node tree. Called once.
    void Init(CShadedMesh* source, const CXForm* localMatrix, CMeshInstance* parent);

    // ---- the transform node's stack evaluation
    void EvaluateOps() override { UpdateAnimationState(); }
    // The animation owner also takes texture frames, texture transforms and
    // morph weights from the play time when it has any of them.
    bool AnimatesTransformOnly() const override;
    // Brings the animated opacity up to date, runs the animation owner's
    // per-sequence steps, then evaluates the stack as any node does.
    void UpdateAnimationState();

    // ---- what the renderer asks
    // The source node's name; null without a source.
    const char* GetName() const override;
    void OnOpacityChanged() override;
    // A section the visibility code tracks is drawn only in the frame it was
    // found visible; with hidden attached objects, sections of a material
    // with render flag 0x10000 are not drawn.
    bool IsBatchVisible(int32_t section, int32_t frame) override;
    int32_t GetBatchClipMask(int32_t section) override;
    CMaterial* GetBatchMaterial(int32_t section) override;
    // What the rasterizer draws a section's faces with: the section's
    // effective material, as for the whole section.
    CMaterial* GetSectionMaterial(int32_t section) override { return GetBatchMaterial(section); }
    CMaterial* GetBatchLightmapMaterial(int32_t section) override;
    const CXForm* GetBatchTransform(int32_t section) override;

    // ---- queries
    // Depth first, this instance first. Levels of detail are never matched
    // and not searched below. Names compare without regard to case, anywhere
    // in the node's name with substring.
    CMeshInstance* FindNodeByName(const char* name, bool substring);
    // Appends every match (every instance for a null or empty name); true
    // when the list is not empty afterwards.
    bool CollectNodesByName(const char* name, std::vector<CMeshInstance*>& list, bool substring);
    // The parent of a level of detail, else the instance itself.
    CMeshInstance* GetLODOwner();
    // The game object bound to the instance, and the scene object that
    // collides for it (null: the instance is out of collision); a level of
    // detail answers with its owner's. Physics objects set both.
    CGameObject* GetOwnerObject() { return GetLODOwner()->m_pOwnerObject; }
    void SetOwnerObject(CGameObject* object) { m_pOwnerObject = object; }
    CCollisionObject* GetCollisionLink() { return GetLODOwner()->m_pCollisionLink; }
    void SetCollisionLink(CCollisionObject* link) { m_pCollisionLink = link; }
    // Ray and collision tests skip the instance unless asked for hidden
    // ones: hidden, or a source of no size.
    bool IsCollisionHidden() const;
    CMeshInstance* GetCollisionLOD();
    CMeshInstance* GetActiveDetailInstance();
    void SetActiveDetailInstance(CMeshInstance* instance);
    // The source node or a node below it has lightmap coordinates (set 2).
    bool HasLightmapUVs() const;
    // Null for an index outside the root's list.
    CMaterial* GetRootLightmapMaterial(int32_t lightmap) const;
    CMaterial* GetFaceLightmapMaterial(int32_t face);
    // For the first face of one entry of the geometry's face groups.
    CMaterial* GetGroupLightmapMaterial(int32_t entry);
    // The identity for an index outside the root's list.
    void GetLightmapMatrix(int32_t lightmap, CMatrix4& out) const;
    // The material the instance shows for a material index: the animation
    // owner's override, else the mesh's own; null outside the mesh's count.
    CMaterial* GetMaterial(int32_t index);
    // The material the instance shows on a face: that of the face's base
    // texture number; null for a face the geometry lacks.
    CMaterial* GetFaceMaterial(int32_t face);

    // ---- tree-wide setters; "recursive" takes in every child instance
    void SetVisibleTree(bool visible, bool recursive);
    // 0 draws the instance at any size.
    void SetMinDrawSize(float size, bool recursive);
    // The draw distance of the instance and its whole tree (the smallest
    // size it is drawn at); 0 or less never culls.
    void SetDrawDistance(float distance) { SetMinDrawSize(distance, true); }
    float GetDrawDistance() const { return m_fMinDrawSize; }
    void SetHideAttachedObjectsTree(bool hide, bool recursive);
    // The instance and its whole tree keep lighting records of their own;
    // instances made below them later do too.
    void SetOwnLightingTree();
    // -1 lets the renderer choose; other indices are clamped to the list.
    void SetForcedLOD(int32_t index, bool recursive);

    // ---- levels of detail
    void BuildLODList();
    // The level for a metric of 1 / (projected size)²: the one with the
    // smallest switch size the projected size does not exceed.
    CMeshInstance* SelectLOD(float metric);
    CMeshInstance* SelectLODBySwitchSize(float size);
    void SelectCollisionLOD(bool recursive);
    // -1 for an index outside the children.
    int32_t GetChildAttachIndex(int32_t child) const;

    // ---- mesh layers
    // The layer goes to the end of the list, listed once.
    void AddMeshLayer(CMeshLayerBase* layer);
    void RemoveMeshLayer(CMeshLayerBase* layer);

    // ---- partial rendering: only the faces listed this frame are drawn
    void EnablePartialRender(bool enable);
    void AddPartialRenderFace(int32_t face);
    // The faces first to first + count - 1, as AddPartialRenderFace each.
    void AddPartialRenderFaces(int32_t first, int32_t count);
    void ClearPartialRenderFaces();
    // Clears the lists of every instance that has partial rendering on.
    static void ResetPartialRenderFaces();
    // The instances with partial rendering on, in the order it was enabled.
    static const std::vector<CMeshInstance*>& GetPartialRenderInstances();

    // ---- lightmaps
    // The archive of the instance's lightmaps: the mesh's file name (in the
    // folder when one is given) with "_LtMap.mob" for its extension, entry 0,
    // keyed by a checksum of the local matrix (0 for the identity).
    void GetLightmapArchiveReference(const char* folder, CMobReference& out) const;
    // Stores the lightmap-data owner on this instance, or on its
    // level-of-detail owner for a level-of-detail child.
    void SetOwnerLightmapData(CMeshInstance* owner);
    CMeshInstance* GetOwnerLightmapData() const { return m_pLightmapDataOwner; }
    // The corners of one face in its instance's own space, as they stood
    // when the tree's lightmaps were loaded or baked: what layers laid on a
    // lightmapped mesh are placed on, whatever becomes of the geometry.
    struct LightmapTriangle
    {
        CVector3 m_Corners[3];
    };
    // The root records the triangles of every face of the tree, each node's
    // faces as one run of the root's list; the lightmap manager calls it
    // when it gives the tree lightmaps.
    void BuildLightmapTriangles();
    // Forgets the tree's triangles (the lightmaps went).
    void ClearLightmapTriangles();
    // False for a face outside this node's run, or when the tree has none.
    bool GetLightmapTriangle(int32_t face, CVector3 corners[3]) const;
    // The face's lightmap texels changed in memory: the bitmap is uploaded
    // again on its next use.
    void TouchFaceLightmap(int32_t face);
    // Every face's corners take the lightmap colour under their lightmap
    // coordinates (into the vertex state's corner colours), as lightmaps
    // switched off show them.
    void SampleLightmapsToCorners();
    // The baked light of one face into a page of width x height texels:
    // colours (3 floats a texel) over the texels the face's lightmap
    // coordinates `uv` (in texels) touch, n x n samples a texel. With
    // coverage buffers (one float a texel each) the texel's share covered
    // by the face (narrow) and by the face grown by half a texel (wide) are
    // measured too; `rect` receives the inclusive texel rectangle written.
    void CalculateLightsOnFace(int32_t face, float* colours, uint32_t width, uint32_t height,
                               const float uv[3][2], uint32_t samples, float* narrow, float* wide,
                               int32_t rect[4]);
    // Cuts the tree's faces into charts, packs them into lightmap textures
    // and writes every node's lightmap coordinates (set 2).
    void UnwrapLightmapUVs(const CLightmapBakeSettings& settings);
    // Bakes the tree's lightmaps (root only) and hands them to the lightmap
    // manager. Settings null: the mesh's own set 2 is kept. levelInstance is
    // the instance the copy was made from (null: this one).
    void GenerateLightmaps(const CLightmapBakeSettings* settings, bool quiet,
                           CMeshInstance* levelInstance);

    // ---- vertex state and lighting
    // Creates or frees the per-vertex record; children always get one.
    void EnableVertexState(bool enable);
    void SetupLighting(bool enable, float bandLow, float bandHigh, bool recursive);
    // The lights of the source's light attach points flagged local, made
    // once per instance with a lighting record, as transform children of the
    // instance that its record owns; for the whole tree.
    void AddLocalLights();

    // ---- ray tests, surface queries and bounds
    // Query flags the mesh ray tests read beside the engine's own.
    static constexpr uint32_t kRayAlphaTest = 0x8;
    static constexpr uint32_t kRayFillColor = 0x10;
    static constexpr uint32_t kRayTwoSided = 0x20;
    static constexpr uint32_t kRayColorIfTransparent = 0x80;
    static constexpr uint32_t kRayRejectBlendedAlpha = 0x2000;
    static constexpr uint32_t kRayTestHidden = 0x4000;
    // The query's start and end are in world space. The hit record takes the
    // nearest accepted hit (the first one without kQueryNearest) with the
    // instance hit as its object and the face as its id; true when a hit
    // lies within the segment.
    bool IntersectsRay(RayInfo& query, bool recursive);
    // The query is in this instance's local space; face takes the face hit
    // (-1 for none) when given.
    bool IntersectsRayLocal(RayInfo& query, int32_t* face);
    // The lit colour of a face at barycentric (u, v); opaque white for a
    // face outside the geometry.
    CColor GetSurfaceColor(int32_t face, float u, float v, bool textured);
    // A vertex carried to world space, lifted 0.01 along a stored normal.
    CVector3 GetOffsetSurfacePoint(int32_t vertex, int32_t normal);
    // Visible instances with geometry; an empty box at the world position
    // when there are none.
    CBox GetWorldBounds(bool recursive);
    // As GetWorldBounds, from every vertex instead of the nodes' boxes.
    CBox GetExactWorldBounds(bool recursive);
    // Around the bounding spheres of the instance and its descendants.
    float GetBoundingSphere(CVector3& centre);
    // The box the node and its children sweep over every key of the node's
    // track, in the parent's space.
    CBox GetAnimatedLocalBounds();
    // The animation carries the node far beyond its meshes' radius.
    bool IsAnimationLargerThanRadius();
    // The world velocity (times scale) of the surface point a scrolling
    // texture moves over dt at barycentric (u, v) of a face; false, with a
    // zero vector, when the face's texture does not scroll now or the step
    // is implausibly large.
    bool GetTextureScrollVelocity(int32_t face, float u, float v, CVector3& out, float dt,
                                  float scale);

    // ---- attach points, sequences by name, tint, and meshes placed by
    // cross-reference attach points
    // The node that carries an attach point: the joint it is bound to when
    // the instance has joints and the joint is one of them, else the
    // instance itself.
    CXFormNode* GetAttachPointNode(int32_t index);
    // The attach point's matrix (its first per-frame matrix when it has
    // any); the identity for an index outside the list.
    void GetAttachPointLocalMatrix(int32_t index, CXForm& out) const;
    // That matrix carried into world space by GetAttachPointNode's world
    // matrix, which is brought up to date first.
    void GetAttachPointWorldMatrix(int32_t index, CXForm& out);
    // Only the position of that world matrix.
    void GetAttachPointWorldPosition(int32_t index, CVector3& out);
    // Append the attach points of the source whose text matches the name
    // (anywhere in it with substring; without regard to case), or that are
    // of the type; with recursive, then those of the child instances.
    void CollectAttachPointsByName(const char* name, std::vector<AttachPointRef>& list,
                                   bool substring, bool recursive);
    void CollectAttachPointsByType(int32_t attachType, std::vector<AttachPointRef>& list,
                                   bool recursive);
    // The sequence played, null without animation info or such a sequence.
    // Without restart a sequence already current is left as it plays.
    const CAnimationSequence* PlayAnimationByName(const char* name, bool restart, float speed,
                                                  float startTime, float blendTime);
    void SetColorTree(const CVector3& colour, bool recursive);
    void SetAlphaTree(float opacity, bool recursive);
    // A new root instance of the mesh a cross-reference attach point names,
    // placed, animated, tinted and shadowed by its keywords; null when the
    // attach point is not an instanced cross-reference or the mesh is not
    // found. The caller owns it.
    CMeshInstance* CreateXRefInstance(int32_t attachIndex);
    // Whether a mesh becomes a physics body of its own. The physics answers
    // it and installs the answer (it sits above the meshes); without one, no
    // mesh is a body and every reference hangs at its attach point.
    using BodyNodeTest = bool (*)(CShadedMesh* mesh);
    static void SetBodyNodeTest(BodyNodeTest test);
    // Appends one per cross-reference attach point of the source, in attach
    // order, and with recursive those of the children's.
    void CreateXRefInstances(std::vector<CMeshInstance*>& list, bool recursive);
    // Appends the instances CreateXRefInstance made for this instance's
    // attach points that still exist, in the order they were made; with
    // recursive, then those of the child instances.
    void CollectXRefNodes(std::vector<CMeshInstance*>& list, bool recursive);

    // ---- material overrides, texture matrices and texture sets; all kept
    // by the animation owner
    // Null for an index outside the materials or before the first matrix.
    CXForm* GetTextureMatrix(int32_t index);
    // Creates the owner's matrices (all identity) on first use; an index
    // outside the materials is ignored.
    void SetTextureMatrix(int32_t index, const CXForm& matrix);
    // Shows another material for a material index. Answers the material
    // count for an index outside it, 0 when the unlit flag changes or when a
    // recursive call reaches no child, the child count after a recursive
    // call, else the index. A recursive call on an instance that is not its
    // own animation owner changes nothing and answers 0.
    int32_t SetMaterialOverride(int32_t index, CMaterial* material, bool recursive);
    int32_t GetTextureSetCount() const;
    // Null for an index outside the sets.
    TextureSetEntry* GetTextureSetEntry(int32_t index);
    // The first set whose name matches without regard to case (anywhere in
    // it with substring), or -1. An instance that is not its own animation
    // owner searches its owner's sets, always by substring.
    int32_t FindTextureSet(const char* name, bool substring);
    // Shows a texture of a set by hand; the flip-books leave it until one
    // drives the set again. Out-of-range sets and frames are ignored.
    void SetTextureSetFrame(int32_t set, int32_t frame, bool recursive);

    // Sets the marker flag on the instance and every child instance; child
    // instances made later take it from their parent.
    void MarkTree();

    // What every draw of the instance reads comes first, right after the
    // renderable instance's own such members, up to the material
    // overrides: together they fill six whole cache lines.
    uint32_t m_nTextureDetailStamp = 0;
    int32_t m_nLODCount = -1;
    int32_t m_nForcedLOD = -1;
    float m_fMinDrawSize = 0.0f;
    CShadedMesh* m_pSourceMesh = nullptr; // not owned
    CMeshInstance* m_pAnimOwner = nullptr;
    // The instance children, one per child node of the source in its order
    // (owned). It hides the transform node's list of the same name, which
    // also holds joints and instances hung at joints: that one is
    // CXFormNode::m_Children.
    std::vector<ChildEntry> m_Children;
    std::vector<CMeshLayerBase*> m_MeshLayers; // not owned
    std::vector<CMeshSection*> m_Sections;     // owned
    // Animation owner only: one per material, empty until first used.
    std::vector<CMaterial*> m_pMaterialOverrides;
    // Read by a draw only when it chooses a level, for a forced level or
    // with a texture transform.
    std::vector<LODEntry> m_LODs;
    float m_fMinDrawSizeInvSq = 3.4028235e38f;
    std::vector<CXForm> m_pTextureMatrices;

    CAnimationInfo* m_pAnimInfo = nullptr; // not owned
    std::unique_ptr<CVertexFetchInterface> m_pVertexFetch;
    uint8_t m_bOwnLighting = 0;
    uint8_t m_bMarker = 0;
    // Root only, filled by the lightmap code.
    std::vector<CMaterial*> m_LightmapMaterials;
    std::vector<CMatrix4> m_LightmapMatrices;
    CMeshInstance* m_pLightmapDataOwner = nullptr;
    std::vector<LightmapTriangle> m_LightmapTriangles;
    // Every node: where its faces' run starts in the root's triangles (-1:
    // none) and how many faces it holds.
    int32_t m_nLightmapTriangleBase = -1;
    int32_t m_nLightmapTriangleCount = 0;
    // Root only: material indices whose material has a texture-transform
    // track.
    std::vector<int32_t> m_AnimatedTextureMaterials;
    // Animation owner only.
    std::vector<TextureSetEntry> m_TextureSets;
    CMeshInstance* m_pParent = nullptr;
    CMeshInstance* m_pRoot = nullptr;
    CMeshInstance* m_pSelectedLOD = nullptr;
    int32_t m_nSelectedLOD = 0;
    CMeshInstance* m_pCollisionLOD = nullptr;
    CMeshInstance* m_pActiveDetail = nullptr;
    std::unique_ptr<CMeshInstanceVertexState> m_pVertexState;
    // The instances made for this instance's cross-reference attach points
    // (not owned: whoever asked for them deletes them, and each takes
    // itself off this list as it goes), and for such an instance the one
    // that made it.
    std::vector<CMeshInstance*> m_XRefNodes;
    CMeshInstance* m_pXRefCreator = nullptr;
    CGameObject* m_pOwnerObject = nullptr;        // not owned
    CCollisionObject* m_pCollisionLink = nullptr; // not owned

    // ---- skeleton and vertex fetch
    // Builds the morph record (several vertex frames) and the vertex fetch:
    // morph with a morph record, blended with joint instances, else rigid.
    void InitVertexFetch();
    // The joint instances m_ppBones points at: built here, or the parent's
    // when the source node is a skinned part of its tree.
    int32_t GetJointCount() const { return m_nJointCount; }
    // Null for an index outside the joints.
    CSkeletonNodeInstance* GetJointInstance(int32_t joint) const;
    bool OwnsJointInstances() const { return m_pJointInstances != nullptr; }
    int32_t m_nJointCount = 0;
    // One contiguous array per instance tree, in skeleton order; only the
    // instance that built it holds it.
    std::unique_ptr<CSkeletonNodeInstance[]> m_pJointInstances;
    std::vector<CSkeletonNodeInstance*> m_JointPointers;
    // What the shaders skin a section with: the palette the source's
    // geometry gives the section (its entries are joint indices), null for
    // a section without one.
    const CBonePalette* GetSectionBonePalette(int32_t section) override;
    // The skin transform of joint `bone`, brought up to date: it takes a
    // rest-pose vertex to its posed place in the instance's own space, as
    // the software road's skinning does; the shaders apply the instance's
    // world transform after it.
    bool GetBoneWorldMatrix(int32_t bone, CMatrix4& out) override;
    // The palette GetSectionBonePalette answered last.
    CBonePalette m_SectionPalette;

    // ---- lighting refresh, render vector, section stamps and fog
    // The refresh band and the level in use; only with a vertex state.
    void SetLightingBand(float bandLow, float bandHigh, bool recursive);
    void SetLightingLevel(float level, bool recursive);
    // The next draw relights every vertex normal; nothing for baked lighting.
    void InvalidateLighting(bool recursive);
    // Material `index` of this instance's faces became unlit (their corners
    // turn white) or lit (their corner normals are relit on the next draw).
    void OnMaterialLightingChanged(int32_t index, bool unlit);
    void SetRenderVectorTree(const CVector3& vector, bool recursive);
    // Tracked sections take the context's frame when visible, else 0.
    void SetSectionsVisibleStamp(const CRenderContext* context, bool visible, bool recursive);
    // One fog factor for the whole instance, or one per vertex when the
    // source asks for per-vertex fog; both only with a vertex state.
    void UpdateFog(const CFogState& fog);
    void UpdateVertexFog(const CFogState& fog);

    // ---- lights of light attach points
    // A new light (the caller owns it) from a light attach point whose
    // description's local flag matches local, placed by the attach point's
    // matrix; null otherwise.
    CLight* CreateLightFromAttachPoint(int32_t attachIndex, bool local);
    // The lights of the attach points not flagged local: each a transform
    // child of the instance, owned by the light manager and also by the
    // lighting record when there is one (whichever goes first deletes it),
    // playing the animation owner's "idle" sequence when it has one.
    void CreateAttachedLights(CLightManager& lights, bool recursive);

private:
    // The reflection manager of the level, else of the current render
    // context's environment; null when neither has one.
    static CReflectionManager* CurrentReflectionManager();
    // The box attach points holding "reflection" become the manager's
    // regions and those holding "refract" its refraction boxes.
    void AddReflectionRegions();

    // The lighting record was made by this instance (the root's, or one of
    // an instance with its own lighting); others share the root's.
    bool m_bLightingOwned = false;

    // Steps of Init.
    void InitSkeleton();
    void BindOwnTrack();
    void FindAnimationOwner();
    void CreateChildInstances();
    void PlayIdleSequences();
    // Per-sequence steps of the animation owner's update.
    void UpdateTextureSets(const CAnimationSequence* sequence);
    void UpdateTextureTransforms(const CAnimationSequence* sequence);
    void UpdateMorphWeights(const CAnimationSequence* sequence);

    void RemovePartialRenderLists();
    // OnMaterialLightingChanged on this animation owner and on every
    // instance below it that reads its material overrides.
    void NotifyMaterialLightingChanged(int32_t index, bool unlit);
    // Deletes the lighting record when this instance made it.
    void ReleaseLighting();
    bool IsLODChild() const;
    // The material number of a geometry section in a texture-coordinate set,
    // -1 without geometry.
    int32_t GetSectionPage(int32_t section, int32_t set) const;
};

// The side of every lightmap page of a mesh, recovered from its smallest
// lightmap coordinate (a texture's first chart sits at the centre of its
// texel 0): 256 without lightmap coordinates; 0 when the coordinates ask for
// a negative side or one above 4096 texels.
int64_t GetLightmapPageSize(CShadedMesh* node);
