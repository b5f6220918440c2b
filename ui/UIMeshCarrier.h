#pragma once

#include "core/math/XForm.h"
#include "mesh/AttachObjectCarrier.h"

#include <string>

// The carrier of one loaded UI mesh: its instance tree, the sub-meshes its
// cross-reference points pull in, and the effects they carry. A mesh loaded
// into a UI that already holds one may name, on its root's "attach to"
// attach point, the attach point element it hangs under ("location").
class CUIMeshCarrier : public CAttachObjectCarrier
{
public:
    // The clip-plane mask of a node that straddles the cull polyhedron.
    static constexpr uint32_t kStraddlingClipMask = 63;
    // The node flag every UI mesh's tree carries.
    static constexpr uint32_t kUIMeshNodeFlag = 0x2000;

    CUIMeshCarrier();

    bool InitFromMesh(CShadedMesh* mesh) override;
    // The "location" of the root's "attach to" (or "attach_to") string
    // attach point; empty without one.
    std::string GetAttachLocation() const override { return m_AttachLocation; }
    // The instance, then each cross-reference node, each on its own cull
    // test.
    void Render(CRenderContext& context, const CPolyhedron* cull) override;
    void Release() override;

    // The cull test of one node: -1 when its world bounds (children
    // included) lie outside the polyhedron, else the clip-plane mask it is
    // drawn with: 0 inside or without a polyhedron, 63 when it straddles.
    static int32_t CullNode(CMeshInstance& node, const CPolyhedron* cull);
    // Zeroes the three distance level-of-detail values of a particle
    // system's definition ("SpawnSettings" of its "ParticleSystem" record)
    // so that UI effects spawn at full rate whatever their size on screen.
    // False when the record type is not registered, the definition is not
    // found or the record lacks one of the members.
    static bool ZeroParticleDistanceLOD(const char* definition);

    // The matrix of the "attach to" attach point in the mesh; identity
    // without one.
    const CXForm& GetAttachToTransform() const { return m_AttachToTransform; }
    bool IsAttached() const { return m_bAttached; }
    void SetAttached(bool attached) { m_bAttached = attached; }

private:
    std::string m_AttachLocation;
    CXForm m_AttachToTransform;
    bool m_bAttached = false;
};
