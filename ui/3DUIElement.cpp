/*
 * Gives a UI element its common behaviour on top of a mesh node: state, picking, visibility, hover
 * help, animation and texture frames. SetMeshInstance binds the node and chooses the one to pick
 * against, and without a node the calls that need one do nothing or report failure. State changes
 * drive visibility through Hide and Show, while Tick turns the time spent in a hover state into
 * tooltip text. Picking also needs the container, which supplies the ray for a screen point.
 */
#include "ui/3DUIElement.h"

#include "core/DebugSwitches.h"
#include "core/Profiler.h"
#include "core/math/Box.h"
#include "core/math/RayInfo.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/RenderContext.h"
#include "ui/BaseUIContainer.h"
#include "ui/TooltipText.h"
#include "ui/UIMeshCarrier.h"
#include "ui/UIPropertyText.h"

#include <strings.h>

namespace
{
// How long the pointer rests on an element before its help text shows.
constexpr float kHelpTextDelay = 0.5f;
// The debug box of a selected element: green, a little larger than it.
constexpr uint32_t kSelectionBoxColor = 0xFF00FF00u;
// Applied about the box centre, so the box grows evenly on both sides.
constexpr float kSelectionBoxScale = 1.05f;

// The order must match the Direction enum, because ParseProperties uses the index of a key as the
// index of its navigation target.
const char* const kNavigationKeys[4] = {"Down", "Up", "Left", "Right"};

// Whether the node's mesh part has a string attach point with a "type": the
// node is another element's.
bool IsElementNode(const CMeshInstance* node)
{
    const CShadedMesh* mesh = node->m_pSourceMesh;
    if (!mesh)
        return false;
    for (int32_t i = 0; i < mesh->GetAttachPointCount(); ++i)
    {
        const CAttachPoint* point = mesh->GetAttachPoint(i);
        // The type test has to come first, since the cast to CStringAttach holds for string points
        // alone. The null output asks GetProperty just for the key's presence.
        if (point && point->m_AttachType == AttachTypes::kString &&
            GetProperty(static_cast<const CStringAttach*>(point)->m_Text.c_str(), "type", nullptr))
            return true;
    }
    return false;
}

// The first collision node below the node, hidden with its subtree; nodes
// of other elements are not searched.
CMeshInstance* FindCollisionNode(CMeshInstance* node)
{
    // Depth first, starting with the children; the name of the node passed in is not tested.
    for (const CMeshInstance::ChildEntry& entry : node->m_Children)
    {
        CMeshInstance* child = entry.m_pInstance;
        if (!child)
            continue;
        // Tested before IsElementNode, so a node with the collision prefix is taken even if it
        // also carries a "type".
        if (IsCollisionNodeName(child->GetName()))
        {
            child->SetVisibleTree(false, true);
            return child;
        }
        // Without this, a parent element could take the pick geometry of an element nested below
        // it.
        if (IsElementNode(child))
            continue;
        if (CMeshInstance* found = FindCollisionNode(child))
            return found;
    }
    return nullptr;
}

// Visibility is set node by node because showing the whole tree at once would reveal the pick
// geometry as well.
void ShowSkippingCollision(CMeshInstance* node)
{
    if (IsCollisionNodeName(node->GetName()))
        return;
    node->SetVisible(true);
    for (const CMeshInstance::ChildEntry& entry : node->m_Children)
        if (entry.m_pInstance)
            ShowSkippingCollision(entry.m_pInstance);
}
} // namespace

bool IsCollisionNodeName(const char* name)
{
    // Matches the prefix in any case, so "joint_collision02" qualifies; a null name does not. The
    // length constant must be changed together with the prefix.
    return name && strncasecmp(name, kCollisionNodePrefix, kCollisionNodePrefixLength) == 0;
}

void C3DUIElement::PlayAnimation(const CAnimationSequence* sequence, float startTime,
                                 float blendTime, int32_t /*mode*/, float speed)
{
    if (m_pNode && sequence)
        m_pNode->PlayAnimation(sequence, startTime, blendTime, true, speed, 0);
}

void C3DUIElement::ParseProperties(const char* text, int32_t /*attachIndex*/)
{
    if (!text)
        return;
    GetProperty(text, "ID", &m_Name);
    std::string value;
    if (GetProperty(text, "ParentID", &value))
        SetParentID(value);
    // A missing key leaves the target that was set before.
    for (int32_t i = 0; i < 4; ++i)
        if (GetProperty(text, kNavigationKeys[i], &value))
            m_NavigationTargets[i] = value;
}

bool C3DUIElement::IsSelected() const
{
    // States 4, 5 and 6.
    return m_State == UIState::kPressedSelected || m_State == UIState::kSelected ||
           m_State == UIState::kSelectedOver;
}

bool C3DUIElement::IsPressedOrSelected() const
{
    // States 3, 5 and 6. State 4 counts in IsSelected but not here, so the two tests are not
    // interchangeable.
    return m_State == UIState::kPressed || m_State == UIState::kSelected ||
           m_State == UIState::kSelectedOver;
}

bool C3DUIElement::IsInactive() const
{
    return m_State == UIState::kHidden || m_State == UIState::kDisabled ||
           m_State == UIState::kDisabledOver;
}

void C3DUIElement::SetSelected(bool selected)
{
    // Goes through the virtual SetState, so a derived class applies its own side effects. The over
    // part is lost: state 6 selected again becomes 5.
    SetState(selected ? UIState::kSelected : UIState::kNormal);
}

bool C3DUIElement::IsPointOverYou(int32_t x, int32_t y)
{
    CProfileSection profile("C3DUIElement::IsPointOverYou", kProfileTick);
    // The element's state plays no part in this test; callers that care must check it themselves.
    if (!m_pHitNode || !m_pContainer)
        return false;
    RayInfo ray;
    if (!m_pContainer->MakePickRay(float(x), float(y), ray))
        return false;
    return m_pHitNode->IntersectsRay(ray, true);
}

void C3DUIElement::RenderSelectionBox(CRenderContext& context)
{
    if (!GetDebugSwitches().m_bEngineDebugging || !m_pNode || !IsSelected())
        return;
    const CBox bounds = m_pNode->GetWorldBounds(true);
    // Example: bounds from 0 to 10 on x have their centre at 5, and scaling by 1.05 gives -0.25 to
    // 10.25. Scaling the raw coordinates would also shift the box away from the element.
    const CVector3 centre = {(bounds.min.x + bounds.max.x) * 0.5f,
                             (bounds.min.y + bounds.max.y) * 0.5f,
                             (bounds.min.z + bounds.max.z) * 0.5f};
    CBox box;
    box.min = {centre.x + (bounds.min.x - centre.x) * kSelectionBoxScale,
               centre.y + (bounds.min.y - centre.y) * kSelectionBoxScale,
               centre.z + (bounds.min.z - centre.z) * kSelectionBoxScale};
    box.max = {centre.x + (bounds.max.x - centre.x) * kSelectionBoxScale,
               centre.y + (bounds.max.y - centre.y) * kSelectionBoxScale,
               centre.z + (bounds.max.z - centre.z) * kSelectionBoxScale};
    context.DrawDebugBox(box, kSelectionBoxColor);
}

void C3DUIElement::SetState(int32_t state)
{
    if (m_bHideOnState0)
    {
        // The subtree is shown again only if it was hidden, so changes between visible states do
        // not walk the nodes.
        if (state == UIState::kHidden)
            Hide(nullptr);
        else if (m_bHidden)
            Show(nullptr);
    }
    m_State = state;
}

void C3DUIElement::Tick(float dt)
{
    switch (m_State)
    {
    case UIState::kOver:
    case UIState::kPressed:
    case UIState::kPressedSelected:
    case UIState::kSelectedOver:
        // With a dt of 0.2 the sum is 0.2, 0.4, then 0.6, so the text appears on the third tick
        // and is published again on each later one. Plain selected (5) is not a hover state and
        // resets the time.
        m_HoverTime += dt;
        if (m_HoverTime > kHelpTextDelay)
            TooltipText = m_HelpText;
        break;
    default:
        m_HoverTime = 0.0f;
        break;
    }
}

void C3DUIElement::SetMeshInstance(CMeshInstance* node)
{
    m_pNode = node;
    // Cleared first so that unbinding with null does not leave the pick node of the earlier mesh
    // behind.
    m_pHitNode = nullptr;
    if (!node)
        return;
    CMeshInstance* collision = FindCollisionNode(node);
    // Without collision geometry the visible node itself is picked.
    m_pHitNode = collision ? collision : node;
}

void C3DUIElement::SetSourceNode(CUIMeshCarrier* carrier, bool withMesh)
{
    m_pSourceCarrier = carrier;
    if (withMesh && carrier)
        SetMeshInstance(carrier->GetMeshInstance());
}

void C3DUIElement::PlayAnimationByName(const char* name, float startTime, float blendTime,
                                       int32_t mode, float speed)
{
    if (!m_pNode || !m_pNode->m_pAnimInfo || !name)
        return;
    // An unknown name plays nothing. PlayAnimation is virtual, so a derived class can intercept
    // animations started by name.
    if (const CAnimationSequence* sequence = m_pNode->m_pAnimInfo->FindSequence(name, false))
        PlayAnimation(sequence, startTime, blendTime, mode, speed);
}

int32_t C3DUIElement::GetMultiTextureFrameCount(const char* setName)
{
    if (!m_pNode || !setName)
        return 0;
    const int32_t set = m_pNode->FindTextureSet(setName, false);
    CMeshInstance::TextureSetEntry* entry = set >= 0 ? m_pNode->GetTextureSetEntry(set) : nullptr;
    if (!entry || !entry->m_pSet)
        return 0;
    return int32_t(entry->m_pSet->m_MaterialIndices.size());
}

bool C3DUIElement::SetMultiTextureFrame(const char* setName, uint32_t frame, bool searchChildren)
{
    // A positive count also proves that m_pNode and setName are not null, which the calls below
    // rely on. With 4 frames, 0 to 3 are accepted; a refused frame leaves the stored set and frame
    // as they were.
    const int32_t count = GetMultiTextureFrameCount(setName);
    if (count <= 0 || frame >= uint32_t(count))
        return false;
    m_TextureSetIndex = m_pNode->FindTextureSet(setName, false);
    m_TextureSetFrame = frame;
    m_pNode->SetTextureSetFrame(m_TextureSetIndex, int32_t(frame), searchChildren);
    return true;
}

void C3DUIElement::Hide(CMeshInstance* node)
{
    if (!node)
        node = m_pNode;
    if (node)
        node->SetVisibleTree(false, true);
    // Set whichever node was passed; SetState reads this flag to decide whether to call Show.
    m_bHidden = true;
}

void C3DUIElement::Show(CMeshInstance* node)
{
    if (!node)
        node = m_pNode;
    if (node)
        ShowSkippingCollision(node);
    m_bHidden = false;
}

const std::string& C3DUIElement::GetNavigationTarget(int32_t direction) const
{
    // The function returns a reference, so the empty result for a direction outside 0 to 3 must
    // outlive the call.
    static const std::string kNone;
    return direction >= 0 && direction < 4 ? m_NavigationTargets[direction] : kNone;
}

void C3DUIElement::SetNavigationTarget(int32_t direction, const std::string& name)
{
    if (direction >= 0 && direction < 4)
        m_NavigationTargets[direction] = name;
}
