#pragma once

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstdint>

class CLight;
class CMeshInstance;
class CPatchNode;
class CPatchSquare;
class CRenderContext;

// Anything that draws into the patch terrain's section textures: a
// decoration's footprint and flattened shadow, a physics body's ground
// marks. The patch grid registers an object at the highest tree nodes whose
// whole subtree its footprint (grown by its shadow) touches, so a section
// finds the objects above its patches by walking its patches' ancestors.
class CGroundDrawInterface
{
public:
    static constexpr uint32_t kDefaultDrawOrder = 0x7FFFFFFFu;

    CGroundDrawInterface() = default;
    // Registration is the owner's business: an object still registered when
    // it goes must be unregistered first (UnregisterGroundDrawObject).
    virtual ~CGroundDrawInterface() = default;
    CGroundDrawInterface(const CGroundDrawInterface&) = delete;
    CGroundDrawInterface& operator=(const CGroundDrawInterface&) = delete;

    // Called on the object's first registration only; sets the
    // registered-once flag.
    virtual void OnFirstRegistered() { m_bRegisteredOnce = true; }
    // Called after every registration.
    virtual void OnRegistered() {}
    virtual void DrawOverlay(CRenderContext& /*context*/) {}
    // The terrain under the object changed at this patch: answers true with
    // the object's new box and shadow flag when it must be registered again.
    // The base stamps the object with the current collection pass and
    // answers false.
    virtual bool ReportPatchChange(CPatchSquare* patch, CBox& newBox, bool& castsShadow);
    virtual void DrawFootprint(CRenderContext& /*context*/) {}
    virtual void DrawShadow(CRenderContext& /*context*/, CLight* /*light*/) {}
    // Objects of a node draw in ascending order (compared unsigned).
    virtual uint32_t GetDrawOrder() { return kDefaultDrawOrder; }

    // Draws the instance flattened onto the ground along the light, in the
    // rasterizer's fog colour (the light's shadow colour times its
    // strength), into the current target; the caller sets the fog range so
    // that the fog covers the drawing fully. The instance's local matrix,
    // opacity, draw distance, level of detail and attached objects are
    // restored afterwards. Nothing for an instance without shadows or
    // lighting, a light without shadows (flag 4), one that does not reach
    // the instance, one weaker than 0.1 or one that does not point down.
    static void DrawMeshShadow(CRenderContext& context, CLight* light, CMeshInstance* instance);

    bool IsRegistered() const { return m_pRegistrationRoot != nullptr; }

    // The collection pass counter that ReportPatchChange stamps with; the
    // grid starts a new pass for each refresh. Main thread only.
    static uint32_t& CurrentPass();

    // The last collection or query pass that visited the object.
    uint32_t m_FrameStamp = 0;
    // Once registered: the footprint grown by the shadow, z unbounded.
    CBox m_Box{};
    // The root of the tree the object is registered in; null while it is
    // not registered.
    CPatchNode* m_pRegistrationRoot = nullptr;
    bool m_bRegisteredOnce = false;
    bool m_bCastsShadow = false;
    bool m_bDrawsFootprint = false;
    bool m_bDrawsOverlay = false;
    bool m_bFootprintAtLowQuality = false;
    bool m_bShadowAtLowQuality = false;
};

// The step that moves a point one unit of height down along a direction
// pointing down: (d.x / -d.z, d.y / -d.z, 1). False (out then holds
// (d.x, d.y, -d.z)) when -d.z is 0.01 or less.
bool MakeGroundProjection(CVector3& out, const CVector3& direction);
// Each row r of m becomes (r.x + s.x r.z, r.y + s.y r.z, s.z r.z).
void ShearToGround(const COrientation& m, const CVector3& step, COrientation& out);
// The identity with zero translation whose third row is the ground step of
// the direction when MakeGroundProjection accepts it; answers its result.
bool InitGroundProjection(CXForm& out, const CVector3& direction);
// record[0] = max(record[0], p.x), record[1] = min(record[1], p.y).
void UpdateMaxXMinY(float record[2], const CVector3& point);
