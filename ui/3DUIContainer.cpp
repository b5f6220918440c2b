/*
 * Passes states, input, ticks and drawing on to the child elements and moves a keyboard highlight
 * among them. A state goes to the children before the container changes its own node, and the
 * walks that hide or show the node's subtree stop at children that manage their own visibility.
 * Input is offered to the children in two passes, after which control codes act on the highlighted
 * child. That child is kept by name and looked up again at each use, so a name that no longer
 * resolves simply ends the keyboard handling.
 */
#include "ui/3DUIContainer.h"

#include "mesh/MeshInstance.h"
#include "ui/UIMeshCarrier.h"

#include <strings.h>
#include <unordered_set>

namespace
{
// The engine's menu controls.
constexpr int32_t kControlSelect = 5;
constexpr int32_t kControlUp = 7;
constexpr int32_t kControlDown = 8;
constexpr int32_t kControlLeft = 9;
constexpr int32_t kControlRight = 10;
constexpr int32_t kControlUpAlt = 11;
constexpr int32_t kControlDownAlt = 12;
constexpr int32_t kControlLeftAlt = 13;
constexpr int32_t kControlRightAlt = 14;

// A consumed release does not stop delivery, so the children after the consumer still learn that
// the press has ended.
bool StopsDelivery(const CInputEvent& event)
{
    return event.IsConsumed() && !(event.m_Flags & kInputFlagRelease);
}
} // namespace

C3DUIContainer::C3DUIContainer()
{
    m_bIsContainer = true;
    // Turns off the hiding in C3DUIElement::SetState, which would hide or show the whole subtree,
    // including the nodes of children with their own visibility. SetState below does the selective
    // walk instead.
    m_bHideOnState0 = false;
}

C3DUIContainer::~C3DUIContainer() = default;

void C3DUIContainer::SetContainer(CBaseUIContainer* container)
{
    C3DUIElement::SetContainer(container);
    SetOwner(container);
}

bool C3DUIContainer::IsPointOverYou(int32_t x, int32_t y)
{
    if (C3DUIElement::IsPointOverYou(x, y))
        return true;
    for (C3DUIElement* child : m_Elements)
        if (child->IsPointOverYou(x, y))
            return true;
    return false;
}

void C3DUIContainer::PreRender()
{
    for (C3DUIElement* child : m_Elements)
        child->PreRender();
}

void C3DUIContainer::RenderSelectionBox(CRenderContext& context)
{
    C3DUIElement::RenderSelectionBox(context);
    for (C3DUIElement* child : m_Elements)
        child->RenderSelectionBox(context);
}

void C3DUIContainer::SetState(int32_t state)
{
    for (C3DUIElement* child : m_Elements)
        child->SetState(state);
    // The comparison needs the old m_State, so the base call that stores the new one comes last.
    // The children receive the state even when the container's own does not change.
    if (state != m_State)
    {
        if (state == UIState::kHidden)
        {
            HideContainerNode(m_pNode);
            m_bHidden = true;
        }
        else if (m_bHidden)
        {
            ShowContainerNode(m_pNode);
            m_bHidden = false;
        }
    }
    C3DUIElement::SetState(state);
}

void C3DUIContainer::HandleInput(CInputEvent& event)
{
    // Children that take input first are served during this loop and the rest wait here, both
    // groups in element order. Once delivery stops, the remaining children of both groups are
    // passed over.
    std::vector<C3DUIElement*> later;
    bool stopped = false;
    for (C3DUIElement* child : m_Elements)
    {
        if (!child->TakesInputFirst())
        {
            later.push_back(child);
            continue;
        }
        if (stopped)
            continue;
        child->HandleInput(event);
        stopped = StopsDelivery(event);
    }
    for (C3DUIElement* child : later)
    {
        if (stopped)
            break;
        child->HandleInput(event);
        stopped = StopsDelivery(event);
    }

    // Reached even when a child has stopped delivery. An empty name counts as no highlight,
    // whatever the lookup returned for it.
    C3DUIElement* highlighted = FindElementByName(m_HighlightedChild.c_str());
    if (m_HighlightedChild.empty() || !highlighted)
        return;
    switch (event.m_Control)
    {
    case kControlSelect:
        highlighted->SetSelected(!highlighted->IsSelected());
        break;
    case kControlUp:
    case kControlUpAlt:
        Navigate(m_HighlightedChild, kUp);
        break;
    case kControlDown:
    case kControlDownAlt:
        Navigate(m_HighlightedChild, kDown);
        break;
    case kControlLeft:
    case kControlLeftAlt:
        Navigate(m_HighlightedChild, kLeft);
        break;
    case kControlRight:
    case kControlRightAlt:
        Navigate(m_HighlightedChild, kRight);
        break;
    default:
        break;
    }
}

void C3DUIContainer::Tick(float dt)
{
    // The container ticks before its children, so the help text of a hovered child replaces the
    // container's own.
    C3DUIElement::Tick(dt);
    for (C3DUIElement* child : m_Elements)
        child->Tick(dt);
}

void C3DUIContainer::SetStateByName(const std::string& name, int32_t state)
{
    CBaseUIContainer::SetStateByName(name, state);
}

void C3DUIContainer::Navigate(const std::string& fromName, int32_t direction)
{
    // Hidden and disabled targets are passed over. Each element is visited
    // once at most, so a ring of them that are all hidden or disabled ends
    // the move instead of circling for ever.
    std::unordered_set<const C3DUIElement*> visited;
    // Resolve the name before anything else: HandleInput passes m_HighlightedChild itself by
    // reference, and Highlight assigns to it.
    const C3DUIElement* from = FindElementByName(fromName.c_str());
    while (from && visited.insert(from).second)
    {
        // Example: A leads to disabled B and B leads to C in state 1, so C is highlighted. If B
        // led back to an active A, the highlight would stay on A.
        C3DUIElement* target = FindElementByName(from->GetNavigationTarget(direction).c_str());
        if (!target)
            return;
        const int32_t state = target->GetState();
        if (state != UIState::kHidden && state != UIState::kDisabled &&
            state != UIState::kDisabledOver)
        {
            Highlight(target->GetName());
            return;
        }
        from = target;
    }
}

void C3DUIContainer::Highlight(const std::string& name)
{
    C3DUIElement* previous = FindElementByName(m_HighlightedChild.c_str());
    C3DUIElement* next = FindElementByName(name.c_str());
    const bool nextLit =
        next && (next->GetState() == UIState::kOver || next->GetState() == UIState::kSelectedOver);
    if (strcasecmp(name.c_str(), m_HighlightedChild.c_str()) == 0 && nextLit)
        return;
    // The old element is put back before the new one is lit, so if both are the same element it
    // ends lit. Moving from an element in state 6 to one in state 1 requests states 5 and 2.
    if (previous)
        previous->SetState(previous->GetState() == UIState::kSelectedOver ? UIState::kSelected
                                                                          : UIState::kNormal);
    // The name is stored even if no element has it; the old highlight is then gone and HandleInput
    // ignores the control codes.
    m_HighlightedChild = name;
    if (next)
        next->SetState(next->GetState() == UIState::kSelected ? UIState::kSelectedOver
                                                              : UIState::kOver);
}

bool C3DUIContainer::IsOwnVisibilityChildNode(const CMeshInstance* node) const
{
    // Covers direct children of this container; a match makes the walks below leave out the node
    // with its whole subtree.
    for (const C3DUIElement* child : m_Elements)
        if (child->GetMeshInstance() == node && child->HasOwnVisibility())
            return true;
    return false;
}

void C3DUIContainer::HideContainerNode(CMeshInstance* node)
{
    if (!node)
        return;
    node->SetVisible(false);
    for (const CMeshInstance::ChildEntry& entry : node->m_Children)
        if (entry.m_pInstance && !IsOwnVisibilityChildNode(entry.m_pInstance))
            HideContainerNode(entry.m_pInstance);
    // The carrier's xref nodes are matched by their parent, so one attached deeper down is found
    // when the recursion reaches that parent.
    if (m_pSourceCarrier)
        for (CMeshInstance* xref : m_pSourceCarrier->GetXRefNodes())
            if (xref && xref->GetParent() == node && !IsOwnVisibilityChildNode(xref))
                HideContainerNode(xref);
}

void C3DUIContainer::ShowContainerNode(CMeshInstance* node)
{
    // Stopping at a collision node keeps its subtree invisible too, so pick geometry is not drawn
    // when the container reappears.
    if (!node || IsCollisionNodeName(node->GetName()))
        return;
    node->SetVisible(true);
    for (const CMeshInstance::ChildEntry& entry : node->m_Children)
        if (entry.m_pInstance && !IsOwnVisibilityChildNode(entry.m_pInstance))
            ShowContainerNode(entry.m_pInstance);
}
