/*
 * Owns an ordered list of UI elements and answers questions about them by name, state or screen
 * point. Elements come from property text on a mesh's attach points: CreateElement hands a single
 * first-pass element to its caller, while CreateLeafElements makes the second-pass ones and adds
 * them itself. Searches walk the list in order, and several go on into transparent child
 * containers, so list order decides between duplicates. Camera, viewport, manager and carrier
 * registration are passed up to the owner, and MakePickRay uses the first two to turn a screen
 * point into a ray.
 */
#include "ui/BaseUIContainer.h"

#include "core/math/CameraView.h"
#include "core/math/RayInfo.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "ui/3DUIContainer.h"
#include "ui/3DUIElement.h"
#include "ui/UIElementFactory.h"
#include "ui/UIPropertyText.h"

#include <algorithm>
#include <strings.h>

namespace
{
// Ray-query flags the UI's picks set, and the one they clear.
constexpr uint32_t kPickRayClearedFlag = 0x4;
constexpr uint32_t kPickRayFlags = 0x4004;

// The name searches below all compare through this, so letter case never matters.
bool NameEquals(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The element as a container whose children searches from above see.
const C3DUIContainer* AsTransparentContainer(const C3DUIElement* element)
{
    // Null for plain elements and for opaque containers alike, so callers can use the result as
    // their test for descending.
    if (!element->IsContainer())
        return nullptr;
    const C3DUIContainer* container = element->AsContainer();
    return container && container->IsTransparent() ? container : nullptr;
}

// The text of the attach point when it holds property text: a string attach
// point, or the box whose rectangle a text field shows its text in.
const char* PropertyTextOf(const CShadedMesh* mesh, int32_t index)
{
    const CAttachPoint* point = mesh->GetAttachPoint(index);
    if (!point ||
        (point->m_AttachType != AttachTypes::kString && point->m_AttachType != AttachTypes::kBox))
        return nullptr;
    // The cast relies on the type test above. Empty text also comes back as null, which leaves
    // callers one case to check.
    const std::string& text = static_cast<const CStringAttach*>(point)->m_Text;
    return text.empty() ? nullptr : text.c_str();
}
} // namespace

bool IsUIWhitespace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

void GetScreenSizeF(float& width, float& height)
{
    // Both stay 0 when there is no context, rasterizer or surface info, so callers must test
    // before dividing by them.
    width = 0.0f;
    height = 0.0f;
    CRenderContext* context = GetCurrentRenderContext();
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    const CLockedSurfaceInfo* info = rasterizer ? rasterizer->GetLockedSurfaceInfo() : nullptr;
    if (!info)
        return;
    width = float(info->m_Width);
    height = float(info->m_Height);
}

CBaseUIContainer::~CBaseUIContainer()
{
    ClearElements();
}

C3DUIElement* CBaseUIContainer::CreateElement(CUIMeshCarrier* carrier, CMeshInstance* node,
                                              int32_t& attachIndex)
{
    // Set before the first return, so -1 goes with every null result.
    attachIndex = -1;
    const CShadedMesh* mesh = node ? node->m_pSourceMesh : nullptr;
    if (!mesh)
        return nullptr;
    std::string type;
    for (int32_t i = 0; i < mesh->GetAttachPointCount(); ++i)
    {
        const char* text = PropertyTextOf(mesh, i);
        if (!text || !GetProperty(text, "type", &type))
            continue;
        const UIElementFactory::TypeInfo* info = UIElementFactory::FindType(type);
        // Unknown types and second-pass types are passed over; the latter are left for
        // CreateLeafElements.
        if (!info || info->m_Pass != UIElementFactory::kFirstPass)
            continue;
        C3DUIElement* element = UIElementFactory::Make(*info);
        // A failed Make ends the search here, without trying later attach points.
        if (!element)
            return nullptr;
        element->SetMeshInstance(node);
        element->SetSourceNode(carrier, false);
        element->ParseProperties(text, i);
        // The new element isn't in any list yet: the caller owns it until it is passed to
        // AddElement, and the index tells which attach point described it.
        attachIndex = i;
        return element;
    }
    return nullptr;
}

void CBaseUIContainer::CreateLeafElements(CUIMeshCarrier* carrier, CMeshInstance* node)
{
    const CShadedMesh* mesh = node ? node->m_pSourceMesh : nullptr;
    if (!mesh)
        return;
    std::string type;
    // Unlike CreateElement, this doesn't stop at the first hit: a mesh with three second-pass
    // attach points gives three elements.
    for (int32_t i = 0; i < mesh->GetAttachPointCount(); ++i)
    {
        const char* text = PropertyTextOf(mesh, i);
        if (!text || !GetProperty(text, "type", &type))
            continue;
        const UIElementFactory::TypeInfo* info = UIElementFactory::FindType(type);
        if (!info || info->m_Pass != UIElementFactory::kSecondPass)
            continue;
        C3DUIElement* element = UIElementFactory::Make(*info);
        if (!element)
            continue;
        // AddElement sets the container as well, but setting it here lets the element have one
        // while its properties are parsed.
        element->SetContainer(this);
        element->SetMeshInstance(node);
        element->SetSourceNode(carrier, false);
        element->ParseProperties(text, i);
        AddElement(element);
    }
}

void CBaseUIContainer::RegisterMeshCarrier(CUIMeshCarrier* carrier)
{
    // Without an owner the registration is dropped.
    if (m_pOwner)
        m_pOwner->RegisterMeshCarrier(carrier);
}

void CBaseUIContainer::SetStateByName(const std::string& name, int32_t state)
{
    // Every element with the name gets the state, not just the first. A container that matches by
    // name is set itself but its children are not searched.
    for (C3DUIElement* element : m_Elements)
    {
        if (NameEquals(element->GetName(), name.c_str()))
            element->SetState(state);
        else if (const C3DUIContainer* container = AsTransparentContainer(element))
            const_cast<C3DUIContainer*>(container)->SetStateByName(name, state);
    }
}

void CBaseUIContainer::AddElement(C3DUIElement* element)
{
    if (!element)
        return;
    // The list takes ownership from here on. The carrier is registered only if the element already
    // has one, so SetSourceNode must come before AddElement.
    element->SetContainer(this);
    m_Elements.push_back(element);
    if (element->GetSourceCarrier())
        RegisterMeshCarrier(element->GetSourceCarrier());
}

void CBaseUIContainer::RemoveElement(C3DUIElement* element)
{
    // Looks at direct children only. A pointer that isn't in this list is left alone and not
    // deleted.
    auto found = std::find(m_Elements.begin(), m_Elements.end(), element);
    if (found == m_Elements.end())
        return;
    // Taken off the list first, so the list never holds an element that is being destroyed.
    m_Elements.erase(found);
    delete element;
}

void CBaseUIContainer::ClearElements()
{
    // Elements are taken off the list before they go, so that a container
    // being deleted never sees a half-emptied list of its owner.
    std::vector<C3DUIElement*> elements;
    elements.swap(m_Elements);
    for (C3DUIElement* element : elements)
        delete element;
}

bool CBaseUIContainer::IsElementSelected(const std::string& name) const
{
    // Only direct children count, and the first one with the name decides, even if a later
    // duplicate is selected.
    for (const C3DUIElement* element : m_Elements)
        if (NameEquals(element->GetName(), name.c_str()))
            return element->IsSelected();
    return false;
}

std::string CBaseUIContainer::GetSelectedElementName() const
{
    for (const C3DUIElement* element : m_Elements)
    {
        // A selected element without a name ends the walk at this level with an empty string. The
        // level above can't tell that from no selection and goes on to its next element.
        if (element->IsSelected())
            return element->GetName();
        if (const C3DUIContainer* container = AsTransparentContainer(element))
        {
            std::string name = container->GetSelectedElementName();
            if (!name.empty())
                return name;
        }
    }
    return std::string();
}

void CBaseUIContainer::CollectSelectedNames(std::vector<std::string>& names) const
{
    for (const C3DUIElement* element : m_Elements)
    {
        // Unnamed selected elements are left out. A selected transparent container adds its own
        // name first, then those of its children.
        if (element->IsSelected() && !element->GetName().empty())
            names.push_back(element->GetName());
        if (const C3DUIContainer* container = AsTransparentContainer(element))
            container->CollectSelectedNames(names);
    }
}

void CBaseUIContainer::CollectSelectedElements(std::vector<C3DUIElement*>& elements) const
{
    for (C3DUIElement* element : m_Elements)
    {
        // Unnamed elements are included here, unlike in CollectSelectedNames. The pointers stay
        // owned by their containers.
        if (element->IsSelected())
            elements.push_back(element);
        if (const C3DUIContainer* container = AsTransparentContainer(element))
            container->CollectSelectedElements(elements);
    }
}

void CBaseUIContainer::CollectElementsAtPoint(int32_t x, int32_t y,
                                              std::vector<C3DUIElement*>& elements) const
{
    for (C3DUIElement* element : m_Elements)
    {
        // An unnamed element is never reported, but a transparent container's children are tested
        // even if the container is unnamed or not under the point itself.
        if (!element->GetName().empty() && element->IsPointOverYou(x, y))
            elements.push_back(element);
        if (const C3DUIContainer* container = AsTransparentContainer(element))
            container->CollectElementsAtPoint(x, y, elements);
    }
}

std::string CBaseUIContainer::GetFirstSelectedName() const
{
    // Stays at this level, whereas GetSelectedElementName also looks inside transparent
    // containers.
    for (const C3DUIElement* element : m_Elements)
        if (element->IsSelected())
            return element->GetName();
    return std::string();
}

std::string CBaseUIContainer::GetOverElementName() const
{
    for (const C3DUIElement* element : m_Elements)
    {
        // A container is tested before its children, so one that is itself in an over state hides
        // the child under the pointer.
        const int32_t state = element->GetState();
        if (state == UIState::kOver || state == UIState::kSelectedOver)
            return element->GetName();
        if (const C3DUIContainer* container = AsTransparentContainer(element))
        {
            std::string name = container->GetOverElementName();
            if (!name.empty())
                return name;
        }
    }
    return std::string();
}

std::string CBaseUIContainer::GetElementNameInState(int32_t state) const
{
    for (const C3DUIElement* element : m_Elements)
    {
        // The state must match exactly: asking for kOver doesn't find an element in kSelectedOver.
        if (element->GetState() == state)
            return element->GetName();
        if (const C3DUIContainer* container = AsTransparentContainer(element))
        {
            std::string name = container->GetElementNameInState(state);
            if (!name.empty())
                return name;
        }
    }
    return std::string();
}

CCameraView* CBaseUIContainer::GetCamera()
{
    // Null when no owner is set, so callers must check, as for GetViewport and GetManager below.
    return m_pOwner ? m_pOwner->GetCamera() : nullptr;
}

CBox* CBaseUIContainer::GetViewport()
{
    return m_pOwner ? m_pOwner->GetViewport() : nullptr;
}

C3DUIManager* CBaseUIContainer::GetManager()
{
    return m_pOwner ? m_pOwner->GetManager() : nullptr;
}

C3DUIElement* CBaseUIContainer::GetElementAt(int32_t index) const
{
    if (index < 0 || index >= int32_t(m_Elements.size()))
        return nullptr;
    return m_Elements[size_t(index)];
}

int32_t CBaseUIContainer::GetElementIndex(const std::string& name) const
{
    // Position in this list only, for use with GetElementAt. RemoveElement shifts later positions
    // down, so an index shouldn't be kept across removals.
    for (size_t i = 0; i < m_Elements.size(); ++i)
        if (NameEquals(m_Elements[i]->GetName(), name.c_str()))
            return int32_t(i);
    return -1;
}

C3DUIElement* CBaseUIContainer::FindElementByName(const char* name) const
{
    if (!name)
        return nullptr;
    // Depth first: a match inside an earlier transparent container wins over a later direct child
    // of the same name.
    for (C3DUIElement* element : m_Elements)
    {
        if (NameEquals(element->GetName(), name))
            return element;
        if (const C3DUIContainer* container = AsTransparentContainer(element))
            if (C3DUIElement* found = container->FindElementByName(name))
                return found;
    }
    return nullptr;
}

C3DUIElement* CBaseUIContainer::FindElementByNameAnyDepth(const char* name) const
{
    if (!name)
        return nullptr;
    for (C3DUIElement* element : m_Elements)
    {
        if (NameEquals(element->GetName(), name))
            return element;
        // Opaque containers are entered too, which is the difference from FindElementByName.
        if (!element->IsContainer())
            continue;
        if (const auto* container = dynamic_cast<const C3DUIContainer*>(element))
            if (C3DUIElement* found = container->FindElementByNameAnyDepth(name))
                return found;
    }
    return nullptr;
}

void CBaseUIContainer::ScreenToViewport(float x, float y, float& u, float& v)
{
    u = 0.0f;
    v = 0.0f;
    if (const CBox* box = GetViewport())
    {
        const float width = box->max.x - box->min.x;
        const float height = box->max.y - box->min.y;
        // Points outside the viewport are pulled to its edge: with x from 100 to 300, 150 gives u
        // = 0.25 and 350 is clamped to 300, giving u = 1. The min and max calls are needed because
        // std::clamp requires ordered limits; a reversed or empty box leaves the fraction at 0.
        x = std::clamp(x, std::min(box->min.x, box->max.x), std::max(box->min.x, box->max.x));
        y = std::clamp(y, std::min(box->min.y, box->max.y), std::max(box->min.y, box->max.y));
        if (width > 0.0f)
            u = (x - box->min.x) / width;
        if (height > 0.0f)
            v = (y - box->min.y) / height;
        return;
    }
    float width = 0.0f;
    float height = 0.0f;
    // Without a viewport the whole screen is the base and nothing is clamped, so a point off the
    // screen gives a fraction below 0 or above 1.
    GetScreenSizeF(width, height);
    if (width > 0.0f)
        u = x / width;
    if (height > 0.0f)
        v = y / height;
}

bool CBaseUIContainer::MakePickRay(float x, float y, RayInfo& ray)
{
    ray.m_Flags = (ray.m_Flags & ~kPickRayClearedFlag) | kPickRayFlags;
    CCameraView* camera = GetCamera();
    if (!camera)
    {
        // The ray still gets a defined unit segment, but the false result tells the caller that it
        // has nothing to do with the point.
        ray.m_Start = {0.0f, 0.0f, 0.0f};
        ray.m_End = {1.0f, 0.0f, 0.0f};
        return false;
    }
    float u = 0.0f;
    float v = 0.0f;
    ScreenToViewport(x, y, u, v);
    ray.m_Start = camera->m_XForm.position;
    // Both fractions are turned round for the camera: the top left corner, u = v = 0, goes in as
    // 1, 1 and the bottom right as 0, 0.
    ray.m_End = camera->ViewportPointToWorld({1.0f, 1.0f - u, 1.0f - v});
    return true;
}

void CBaseUIContainer::RefreshElementsOfCarrier(CUIMeshCarrier* carrier)
{
    for (C3DUIElement* element : m_Elements)
    {
        if (element->GetSourceCarrier() == carrier)
            element->SetSourceNode(carrier, false);
        // Opaque containers are entered as well, so elements of the carrier are reached at any
        // depth, including those below a container that was itself just refreshed.
        if (element->IsContainer())
            if (auto* container = dynamic_cast<C3DUIContainer*>(element))
                container->RefreshElementsOfCarrier(carrier);
    }
}
