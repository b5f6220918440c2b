#pragma once

#include "ui/3DUIElement.h"
#include "ui/BaseUIContainer.h"

#include <string>

// An element whose children are its container's elements: button groups,
// scroll bars, list and drop boxes and tree views derive from it. It hides
// and shows its subtree itself, leaving alone child elements with their own
// visibility.
class C3DUIContainer : public C3DUIElement, public CBaseUIContainer
{
public:
    C3DUIContainer();
    ~C3DUIContainer() override;

    // Also makes the container the owner of its own element list.
    void SetContainer(CBaseUIContainer* container) override;
    const char* GetTypeName() const override { return "Generic UI Container"; }
    bool IsPointOverYou(int32_t x, int32_t y) override;
    void PreRender() override;
    void RenderSelectionBox(CRenderContext& context) override;
    void SetState(int32_t state) override;
    void HandleInput(CInputEvent& event) override;
    void Tick(float dt) override;
    void SetStateByName(const std::string& name, int32_t state) override;

    // Moves the keyboard highlight from the named element in a direction,
    // skipping hidden and disabled targets.
    void Navigate(const std::string& fromName, int32_t direction);
    void Highlight(const std::string& name);
    const std::string& GetHighlightedChild() const { return m_HighlightedChild; }
    bool IsTransparent() const { return m_bTransparent; }
    const C3DUIContainer* AsContainer() const override { return this; }
    void SetTransparent(bool transparent) { m_bTransparent = transparent; }

protected:
    void HideContainerNode(CMeshInstance* node);
    void ShowContainerNode(CMeshInstance* node);
    bool IsOwnVisibilityChildNode(const CMeshInstance* node) const;

    bool m_bTransparent = false;
    std::string m_HighlightedChild;
};
