#pragma once

#include "core/math/XForm.h"
#include "ui/3DUIElement.h"

#include <string>

// A "node" element: a named, animatable node of a UI mesh that screens move,
// texture and animate through a small queue (a transition, then the queued
// animation, each at the end of the one before), falling back to "idle"
// when nothing else plays.
class CUINode : public C3DUIElement
{
public:
    CUINode();

    const char* GetTypeName() const override { return "Node"; }
    // Also plays "animation" once.
    void ParseProperties(const char* text, int32_t attachIndex) override;
    void Tick(float dt) override;
    // Takes the node's local transform as the base transform.
    void SetMeshInstance(CMeshInstance* node) override;
    // Reads the base transform again when the carrier's root is this node
    // (after the mesh was hung on an attach point).
    void SetSourceNode(CUIMeshCarrier* carrier, bool withMesh) override;

    void QueueAnimation(const char* name, bool playNow, float speed, bool hideWhenDone);
    void QueueTransition(const char* name, bool playNow, float speed, bool hideWhenDone);
    // Moves the node in its parent's frame.
    void SetOffset(float x, float y, float z);
    // Local matrix = parent-side offset, then base transform, then local
    // offset.
    void ApplyTransform();

    void SetAutoIdle(bool autoIdle) { m_bAutoIdle = autoIdle; }
    const std::string& GetQueuedAnimation() const { return m_QueuedAnimation; }
    const std::string& GetTransitionAnimation() const { return m_TransitionAnimation; }
    const CXForm& GetBaseTransform() const { return m_BaseTransform; }

private:
    CXForm m_BaseTransform;
    CXForm m_ParentOffset;
    CXForm m_LocalOffset;
    std::string m_TransitionAnimation;
    std::string m_QueuedAnimation;
    float m_TransitionSpeed = 1.0f;
    float m_QueuedSpeed = 1.0f;
    bool m_bPlayNow = false;
    bool m_bHideWhenDone = false;
    bool m_bAutoIdle = true;
};
