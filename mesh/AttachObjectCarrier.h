#pragma once

#include "core/math/Color.h"

#include <cstdint>
#include <string>
#include <vector>

class CAttachObject;
class CGameObject;
class CMeshInstance;
class CPolyhedron;
class CRenderContext;
class CShadedMesh;

// Owns a mesh instance made from a mesh asset, with the instances of its
// cross-reference points hung under the nodes that hold them, and the
// effects its effect attach points spawn; ticks and draws them together.
class CAttachObjectCarrier
{
public:
    // Makes the carrier's sound-trigger group for an instance whose mesh has
    // sound-trigger records; null for none. The sound side installs it.
    using SoundTriggerGroupMaker = CAttachObject* (*)(CAttachObjectCarrier& carrier,
                                                      CMeshInstance& instance);

    CAttachObjectCarrier() = default;
    virtual ~CAttachObjectCarrier();
    CAttachObjectCarrier(const CAttachObjectCarrier&) = delete;
    CAttachObjectCarrier& operator=(const CAttachObjectCarrier&) = delete;

    // How strongly the carrier's own state fires a local trigger: 1 for ID
    // 0, 0 for any other.
    virtual float GetTriggerValue(uint32_t triggerID) const { return triggerID == 0 ? 1.0f : 0.0f; }
    // The colour tinted effects take from the carrier: opaque white.
    virtual CColor* GetEffectColor(CColor* out) const
    {
        *out = kColorOpaqueWhite;
        return out;
    }

    // Builds the instance tree of the mesh (null: none) and spawns the
    // effects of the cross-reference instances, then of the tree; false
    // without a mesh.
    virtual bool InitFromMesh(CShadedMesh* mesh);
    // The name of the place this carrier's mesh hangs on; empty for none.
    virtual std::string GetAttachLocation() const { return std::string(); }
    // Runs the control operations of every node the carrier owns, then
    // ticks the effects.
    virtual void Tick(float dt);
    // Submits the instance tree and draws the effects after it, skipped when
    // its world bounds lie wholly outside the cull polyhedron (null: no test).
    virtual void Render(CRenderContext& context, const CPolyhedron* cull);
    // Deletes the effects, the instance tree and the cross-reference
    // instances.
    virtual void Release();

    // Takes the carrier's owner, then spawns the effects of every effect
    // attach point of the instance, then its sound-trigger group, then the
    // same for its child instances, depth first.
    void CreateEffectsFromMesh(CMeshInstance* instance);
    // Appends the effects of one effect attach point of the instance's mesh.
    void SpawnEffectsForAttachPoint(CMeshInstance* instance, int32_t attachIndex,
                                    std::vector<CAttachObject*>& out);
    void CreateSoundTriggerGroup(CMeshInstance* instance);
    // Deletes every effect in spawn order.
    void ClearAttachedObjects();
    void TickAttachedObjects(float dt);
    void RenderAttachedObjects(CRenderContext& context);
    const std::vector<CAttachObject*>& GetAttachedObjects() const { return m_AttachedObjects; }
    // Takes ownership.
    void AddAttachedObject(CAttachObject* object) { m_AttachedObjects.push_back(object); }

    bool IsFinished() const { return m_bFinished != 0; }
    void SetFinished(bool finished) { m_bFinished = finished ? 1 : 0; }
    // The game object this carrier is part of (a body, a creature, a cut
    // scene); null for a carrier that is none, such as a UI mesh's. Set
    // when the carrier spawns effects.
    CGameObject* GetOwnerObject() const { return m_pOwner; }

    static void SetSoundTriggerGroupMaker(SoundTriggerGroupMaker maker);

    CMeshInstance* GetMeshInstance() const { return m_pMeshInstance; }
    // The instances made for cross-reference points, each hung under the
    // node holding its point.
    const std::vector<CMeshInstance*>& GetXRefNodes() const { return m_XRefNodes; }

protected:
    CMeshInstance* m_pMeshInstance = nullptr;      // owned
    std::vector<CMeshInstance*> m_XRefNodes;       // owned
    std::vector<CAttachObject*> m_AttachedObjects; // owned, in spawn order
    uint8_t m_bFinished = 0;
    CGameObject* m_pOwner = nullptr;
};
