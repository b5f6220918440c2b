#pragma once

#include "core/InputEvent.h"

#include <cstdint>
#include <string>

struct CAnimationSequence;
class C3DUIContainer;
class CBaseUIContainer;
class CMeshInstance;
class CRenderContext;
class CUIMeshCarrier;

// Element states, shared by the 3D and the 2D elements.
namespace UIState
{
constexpr int32_t kHidden = 0;
constexpr int32_t kNormal = 1;
constexpr int32_t kOver = 2;
constexpr int32_t kPressed = 3;
constexpr int32_t kPressedSelected = 4;
constexpr int32_t kSelected = 5;
constexpr int32_t kSelectedOver = 6;
constexpr int32_t kDisabled = 7;
constexpr int32_t kDisabledOver = 8;
} // namespace UIState

// Nodes whose names start with this prefix are invisible pick geometry.
constexpr const char* kCollisionNodePrefix = "JOINT_COLLISION";
constexpr size_t kCollisionNodePrefixLength = 15;
bool IsCollisionNodeName(const char* name);

// One piece of a 3D user interface, bound to a node of a UI mesh: a name, a
// state, keyboard-navigation neighbours and a pick test against the node's
// geometry. Owned by its container.
class C3DUIElement
{
public:
    // Navigation directions, in the order of the targets.
    enum Direction
    {
        kDown = 0,
        kUp = 1,
        kLeft = 2,
        kRight = 3,
    };

    C3DUIElement() = default;
    virtual ~C3DUIElement() = default;
    C3DUIElement(const C3DUIElement&) = delete;
    C3DUIElement& operator=(const C3DUIElement&) = delete;

    virtual void PlayAnimation(const CAnimationSequence* sequence, float startTime, float blendTime,
                               int32_t mode, float speed);
    virtual void SetContainer(CBaseUIContainer* container) { m_pContainer = container; }
    virtual const char* GetTypeName() const { return "Generic Control"; }
    // Reads "ID", "ParentID", "Down", "Up", "Left", "Right"; a null text
    // changes nothing.
    virtual void ParseProperties(const char* text, int32_t attachIndex);
    virtual bool IsSelected() const;
    virtual bool IsPressedOrSelected() const;
    virtual bool IsInactive() const;
    virtual bool IsHidden() const { return m_State == UIState::kHidden; }
    virtual void SetSelected(bool selected);
    virtual bool IsPointOverYou(int32_t x, int32_t y);
    virtual void PreRender() {}
    // The element's draw hook: the debug box of a selected element while the
    // engine's debug switch is on.
    virtual void RenderSelectionBox(CRenderContext& context);
    virtual void SetState(int32_t state);
    virtual void HandleInput(CInputEvent& /*event*/) {}
    // Publishes the help text after a hover of more than half a second.
    virtual void Tick(float dt);
    virtual void SetInteractive(bool interactive) { m_bInteractive = interactive; }
    virtual void SetParentID(const std::string& name) { m_ParentID = name; }
    // Stores the node and finds its pick node.
    virtual void SetMeshInstance(CMeshInstance* node);
    // Stores the carrier; with withMesh also takes the carrier's mesh
    // instance as the node.
    virtual void SetSourceNode(CUIMeshCarrier* carrier, bool withMesh);

    // Looks the sequence up in the node's animation info and plays it.
    void PlayAnimationByName(const char* name, float startTime = 0.0f, float blendTime = 0.2f,
                             int32_t mode = 1, float speed = 1.0f);
    // Frames of the node's multi-frame texture set; 0 when it is missing.
    int32_t GetMultiTextureFrameCount(const char* setName);
    bool SetMultiTextureFrame(const char* setName, uint32_t frame, bool searchChildren);
    // The frame the last SetMultiTextureFrame showed.
    uint32_t GetMultiTextureFrame() const { return m_TextureSetFrame; }
    // Hide/Show a node and its subtree (null: the element's node); pick
    // nodes stay hidden.
    void Hide(CMeshInstance* node);
    void Show(CMeshInstance* node);
    const std::string& GetParentID() const { return m_ParentID; }

    int32_t GetState() const { return m_State; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetNavigationTarget(int32_t direction) const;
    void SetNavigationTarget(int32_t direction, const std::string& name);
    const std::string& GetHelpText() const { return m_HelpText; }
    void SetHelpText(const std::string& text) { m_HelpText = text; }
    float GetHoverTime() const { return m_HoverTime; }
    CBaseUIContainer* GetContainer() const { return m_pContainer; }
    CUIMeshCarrier* GetSourceCarrier() const { return m_pSourceCarrier; }
    CMeshInstance* GetMeshInstance() const { return m_pNode; }
    CMeshInstance* GetHitNode() const { return m_pHitNode; }
    bool IsContainer() const { return m_bIsContainer; }
    // The element as a container, without a search of its type; null for
    // others.
    virtual const C3DUIContainer* AsContainer() const { return nullptr; }
    bool IsInteractive() const { return m_bInteractive; }
    bool IsNodeHidden() const { return m_bHidden; }
    bool HasOwnVisibility() const { return m_bOwnVisibility; }
    bool TakesInputFirst() const { return m_bTakesInputFirst; }
    void SetTakesInputFirst(bool first) { m_bTakesInputFirst = first; }

protected:
    int32_t m_State = UIState::kNormal;
    std::string m_NavigationTargets[4];
    std::string m_Name;
    std::string m_ParentID;
    std::string m_HelpText;
    float m_HoverTime = 0.0f;
    int32_t m_TextureSetIndex = -1;
    uint32_t m_TextureSetFrame = 0;
    CBaseUIContainer* m_pContainer = nullptr;   // not owned
    CUIMeshCarrier* m_pSourceCarrier = nullptr; // not owned
    CMeshInstance* m_pNode = nullptr;           // not owned
    CMeshInstance* m_pHitNode = nullptr;        // not owned
    bool m_bIsContainer = false;
    bool m_bInteractive = true;
    bool m_bHideOnState0 = true;
    bool m_bHidden = false;
    bool m_bOwnVisibility = true;
    bool m_bTakesInputFirst = false;
};
