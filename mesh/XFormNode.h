#pragma once

#include "core/math/XForm.h"
#include "mesh/OwnedOpList.h"
#include "mesh/XFormControlOp.h"

#include <cstdint>
#include <vector>

class CAnimTrack;
class CKeySequenceXForm;
class CXFormScalarParam;
struct CAnimationSequence;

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
    // True when evaluating the node's operations gives it nothing but its
    // animated transform, so that an operation whose transform output holds
    // may leave the node's cached state alone. Nodes that also take colours,
    // texture frames, morph weights or opacity from the play time say no.
    virtual bool AnimatesTransformOnly() const { return true; }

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
    // Asked for every instance drawn, mostly with the transform valid: that
    // answer stays inline.
    const CXForm& GetWorldXForm()
    {
        if (!(m_Flags & kWorldValid))
            UpdateWorldMatrix();
        return m_WorldXForm;
    }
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
    // The node's track or the stretch of track time over which its sample
    // holds changed: tells the operations on its stack, which read both.
    void NoteTrackSampleChange();
    bool HasAnimationTracks(bool ancestors, bool coreOnly, bool descendants) const;
    void SetTrackStepped(bool stepped, bool recurse);
    // Takes every stack entry off this node (and, with recursive, its
    // descendants).
    void RemoveAllOperations(bool recursive);

    // The operation stack. A push goes on top, or directly below the marker
    // of markerId when there is one (-1: the top). It claims the roots below
    // it as operands, nearest first; a push that would find too few is
    // refused (-1). With collapse, the other roots down to the next marker
    // are removed with their operands. Answers the new entry's index, or
    // with collapse the lowest index of the collapsed segment.
    int PushOperation(CXFormControlOp* op, int markerId, bool collapse, bool recurse);
    // A marker of that id on this node (and with recurse every descendant),
    // pushed at the marker atMarkerId and owned by the root.
    void PushMarker(int id, bool recurse, int atMarkerId);
    // Removes the entry and its operands; answers the number removed.
    int RemoveOperation(int index);
    // Replaces the operation at index by its operand keptOperand; the
    // operation forgets entry nodePosition of its node list.
    void CollapseOperation(int index, int keptOperand, int nodePosition);
    // Operations advanced by this node's tick and deleted once no stack
    // holds them.
    void AddOwnedOperation(CXFormControlOp* op);
    // The highest stack index holding op, or -1.
    int FindOperationIndex(const CXFormControlOp* op) const;

    // Evaluation.
    float EvaluateTopOpScalar(CXFormScalarParam* param);
    // The index of operand n of the entry at index, or -1.
    int FindOperand(int index, int n) const;
    // Leaves out untouched when the operand does not exist.
    void EvalOperandMatrix(CXForm& out, int index, int n);
    // 1.0 when the operand does not exist.
    float EvalOperandScalar(int index, int n, CXFormScalarParam* param);

    // The current animation: the topmost key sequence below the lowest
    // marker.
    CKeySequenceXForm* GetTopKeySequence() const;
    const CAnimationSequence* GetCurrentSequence() const;
    float GetCurrentAnimTime() const;
    void SetCurrentAnimTime(float time);
    float GetCurrentAnimSpeed() const;
    void SetCurrentAnimSpeed(float speed);
    float GetCurrentSequenceLength() const;
    // Ping-pong sequences are done after twice their duration.
    bool IsCurrentAnimationDone() const;
    // 0..1 through the sequence; 0 without one or for a zero duration.
    float GetCurrentAnimPhase() const;
    float GetCurrentScalarChannel(int key) const;
    int GetTopKeyIndex() const { return int(m_OpStack.size()) - 1; }
    // The marker after the one of that id (from the bottom), for -1 the
    // lowest marker; the stack size when there is none.
    int GetSegmentEnd(int markerId) const;

    // Plays a sequence from startTime on this node (or the child its
    // transform keys name) and with recurse on its descendants down to the
    // next animation roots, blending from what played before over
    // blendTime.
    void PlayAnimation(const CAnimationSequence* sequence, float startTime, float blendTime,
                       bool recurse, float speed, int markerId);
    // As PlayAnimation with an eased blend that keeps the older animations
    // until it ends; the operations belong to this node.
    void PlayAnimationEased(const CAnimationSequence* sequence, float startTime, float speed,
                            float blendTime, const float ease[4], bool recurse, int markerId);

    // Advances the owned operations, deleting those no stack holds any
    // more. Nothing happens when the node's kinetic bit differs from kinetic.
    // Most nodes of a ticked tree own none: they answer here, without a call.
    void TickControlOps(float dt, bool kinetic)
    {
        if (!m_OwnedOps.empty())
            TickOwnedOps(dt, kinetic);
    }
    // The same, made in the caller's own code, for a tick over many nodes
    // that each own an operation (a text line's glyphs), where a call per
    // node would cost as much as the operation's step. Defined in
    // KeySequenceXForm.h (which a caller includes), as it steps a key
    // sequence without a call.
    inline void TickControlOpsInPlace(float dt, bool kinetic);
    // Prints the stack, top first.
    void DumpOperationStack();
    // Counts the changes of the operation stack (every push, removal and
    // collapse), so a watcher can tell that the stack changed since it last
    // looked. Never 0: a watcher's stamp of 0 always differs.
    uint32_t GetOpStackChangeCount() const { return m_OpStackChanges; }
    // Counts the computations of the world transform by UpdateWorldMatrix,
    // which nothing else writes: while the count stays, the transform holds
    // what it held, so a watcher that kept what it made from it need not
    // compare it.
    uint32_t GetWorldChangeCount() const { return m_WorldChanges; }

    // The flags, the count and the world transform fill the first cache
    // line with the table pointer: what a draw of many instances reads of
    // each node.
    uint16_t m_Flags = 0;
    uint16_t m_LocalFlags = 0;

private:
    // Counts the computations of the world transform, in the space beside
    // the flags that a reader of the count checks first.
    uint32_t m_WorldChanges = 0;

public:
    CXForm m_WorldXForm;
    // What a tick of many nodes reads of each (the owned operations) on the
    // second line, with the track, the parent and the children.
    COwnedOpList m_OwnedOps;           // owned
    CAnimTrack* m_AnimTrack = nullptr; // not owned
    CXFormNode* m_Parent = nullptr;
    std::vector<CXFormNode*> m_Children; // not owned
    CXForm m_LocalXForm;
    CXForm m_AnimatedXForm;
    float m_WorldScale = 1.0f;
    float m_InvWorldScale = 1.0f;
    CXForm m_PrevWorldXForm;
    CXForm m_TrackSample;
    float m_TrackSampleStart = 0.0f;
    float m_TrackSampleEnd = -1.0f;
    std::vector<OpStackEntry> m_OpStack;
    bool m_bAnimationRoot = false;

private:
    void NoteOpStackChange()
    {
        if (++m_OpStackChanges == 0)
            m_OpStackChanges = 1;
    }

    uint32_t m_OpStackChanges = 1;

    void EvaluateOpsIfStale();
    void TickOwnedOps(float dt, bool kinetic);
    // Takes the owned operation at that index off the list and ends it.
    void DropOwnedOp(size_t index);
    bool HasOwnTrackKeys(bool coreOnly) const;
};
