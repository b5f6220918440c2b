#pragma once

#include <cstdint>
#include <string>
#include <vector>

class C3DUIElement;
class C3DUIManager;
class CBox;
class CCameraView;
class CMeshInstance;
class CUIMeshCarrier;
class RayInfo;

// The element list of a UI with name lookup and collective queries. Owns its
// elements. The UI manager is the top container; a C3DUIContainer is an
// element that is also one.
class CBaseUIContainer
{
public:
    CBaseUIContainer() = default;
    virtual ~CBaseUIContainer();
    CBaseUIContainer(const CBaseUIContainer&) = delete;
    CBaseUIContainer& operator=(const CBaseUIContainer&) = delete;

    virtual void SetOwner(CBaseUIContainer* owner) { m_pOwner = owner; }
    // Factory, first pass: the node's one element, made from the first
    // string attach point whose "type" is a first-pass type; null and -1
    // without one.
    virtual C3DUIElement* CreateElement(CUIMeshCarrier* carrier, CMeshInstance* node,
                                        int32_t& attachIndex);
    // Factory, second pass: one element for each string attach point (or
    // box attach point, which text fields hold their properties in) whose
    // "type" is a second-pass type, added to this container.
    virtual void CreateLeafElements(CUIMeshCarrier* carrier, CMeshInstance* node);
    // Passes the carrier up to the manager, which keeps it.
    virtual void RegisterMeshCarrier(CUIMeshCarrier* carrier);
    virtual void SetStateByName(const std::string& name, int32_t state);
    virtual void AddElement(C3DUIElement* element);
    virtual void RemoveElement(C3DUIElement* element);
    virtual void ClearElements();
    virtual bool IsElementSelected(const std::string& name) const;
    virtual std::string GetSelectedElementName() const;
    virtual void CollectSelectedNames(std::vector<std::string>& names) const;
    virtual void CollectSelectedElements(std::vector<C3DUIElement*>& elements) const;
    virtual void CollectElementsAtPoint(int32_t x, int32_t y,
                                        std::vector<C3DUIElement*>& elements) const;
    virtual std::string GetFirstSelectedName() const;
    virtual std::string GetOverElementName() const;
    virtual std::string GetElementNameInState(int32_t state) const;
    virtual CCameraView* GetCamera();
    virtual CBox* GetViewport();
    virtual C3DUIManager* GetManager();

    C3DUIElement* GetElementAt(int32_t index) const;
    int32_t GetElementCount() const { return int32_t(m_Elements.size()); }
    int32_t GetElementIndex(const std::string& name) const;
    // Case-insensitive; looks inside transparent containers only.
    C3DUIElement* FindElementByName(const char* name) const;
    // Also looks inside opaque containers.
    C3DUIElement* FindElementByNameAnyDepth(const char* name) const;
    // The point clamped into the viewport as fractions across and down.
    void ScreenToViewport(float x, float y, float& u, float& v);
    // The ray from the camera through the point; false without a camera.
    bool MakePickRay(float x, float y, RayInfo& ray);
    // Every element at any depth made from the carrier takes it again.
    void RefreshElementsOfCarrier(CUIMeshCarrier* carrier);
    CBaseUIContainer* GetOwner() const { return m_pOwner; }

protected:
    std::vector<C3DUIElement*> m_Elements; // owned, in insertion order
    CBaseUIContainer* m_pOwner = nullptr;  // not owned; null for the manager
};

// Whitespace of property text and names: tab, line feed, carriage return,
// space.
bool IsUIWhitespace(char c);
// The world's screen width and height.
void GetScreenSizeF(float& width, float& height);
