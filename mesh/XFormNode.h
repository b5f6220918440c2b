#pragma once

#include "core/math/XForm.h"
#include "mesh/XFormControlOp.h"

#include <cstdint>
#include <vector>

class CAnimTrack;

// The node of every transform tree: a local transform set by its owner, an
// animated transform produced by its operation stack, and a world transform
// derived lazily from both and from the parent's. Setting a transform clears
// validity bits down the tree; the next query recomputes only what is stale.
class CXFormNode
{
public:
    // Bits of m_LocalFlags.
    static constexpr uint16_t kLocalOpsEvaluated = 0x0001;
    static constexpr uint16_t kLocalNotIdentity = 0x0002;
    static constexpr uint16_t kLocalScaled = 0x0004;
    static constexpr uint16_t kLocalNonUniform = 0x0008;
    static constexpr uint16_t kLocalMirrored = 0x0010;
    static constexpr uint16_t kLocalKindMask = 0x001e;
    static constexpr uint16_t kLocalScaleKeys = 0x0040;
    static constexpr uint16_t kLocalNoWorldScale = 0x0080;
    static constexpr uint16_t kLocalEvaluatedSinceInvalidate = 0x0100;
    static constexpr uint16_t kLocalKinetic = 0x0800;
    // Bits of m_Flags.
    static constexpr uint16_t kWorldValid = 0x0001;
    // Valid only while the world transform is: the world bit and the cached
    // state of derived classes.
    static constexpr uint16_t kWorldDependentMask = 0x1621;
    // Kept through a world update.
    static constexpr uint16_t kKeptOnUpdateMask = 0x1e20;

    CXFormNode();
    virtual void EvaluateOps();
    virtual ~CXFormNode();
    // The node's name for look-ups; the base has none.
    virtual const char* GetName() const { return nullptr; }

    CXFormNode(const CXFormNode&) = delete;
    CXFormNode& operator=(const CXFormNode&) = delete;

    // Hierarchy. AddChild does not detach the child from a previous parent.
    void AddChild(CXFormNode* child, const CXForm* localXForm);
    void RemoveChild(CXFormNode* child);
    void DetachFromParent();
    CXFormNode* GetChild(int index) const;
    int GetChildCount() const { return int(m_Children.size()); }
    CXFormNode* GetParent() const { return m_Parent; }
    // Depth first from this node; names compare without regard to case,
    // anywhere in the name when substring is set.
    CXFormNode* FindChildByName(const char* name, bool substring);
    CXFormNode* GetRoot();
    bool IsAncestorOf(const CXFormNode* node) const;

    // Transforms.
    void SetLocalMatrix(const CXForm& xform);
    const CXForm& GetLocalMatrix() const { return m_LocalXForm; }
    void SetAnimatedMatrix(const CXForm& xform, bool keepPending);
    const CXForm& GetAnimatedMatrix();
    void UpdateWorldMatrix();
    const CXForm& GetWorldXForm();
    // False (out holds the world transform) when it cannot be inverted.
    bool GetInverseWorldXForm(CXForm& out);
    float GetWorldScale();
    float GetInverseWorldScale();
    // Classifies the local transforms of this subtree (identity, rigid,
    // scaled, non-uniform, mirrored) and refreshes the world scales.
    void UpdateLocalFlags();
    void Invalidate();
    void InvalidateSubtree();

    // Animation hooks.
    void SetAnimTrack(CAnimTrack* track);
    CAnimTrack* GetAnimTrack() const { return m_AnimTrack; }
    bool HasAnimationTracks(bool ancestors, bool coreOnly, bool descendants) const;
    void SetTrackStepped(bool stepped, bool recurse);
    // Takes every stack entry off this node (and, with recursive, its
    // descendants).
    void RemoveAllOperations(bool recursive);

    uint16_t m_Flags = 0;
    uint16_t m_LocalFlags = 0;
    CXForm m_LocalXForm;
    CXForm m_WorldXForm;
    CXFormNode* m_Parent = nullptr;
    std::vector<CXFormNode*> m_Children; // not owned
    CXForm m_AnimatedXForm;
    float m_WorldScale = 1.0f;
    float m_InvWorldScale = 1.0f;
    CXForm m_PrevWorldXForm;
    std::vector<CXFormControlOp*> m_OwnedOps; // owned
    CAnimTrack* m_AnimTrack = nullptr;        // not owned
    CXForm m_TrackSample;
    float m_TrackSampleStart = 0.0f;
    float m_TrackSampleEnd = -1.0f;
    std::vector<OpStackEntry> m_OpStack;
    bool m_bAnimationRoot = false;

private:
    void EvaluateOpsIfStale();
    bool HasOwnTrackKeys(bool coreOnly) const;
};
