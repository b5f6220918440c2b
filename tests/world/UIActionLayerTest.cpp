// The UI layers on the world's stack of a started application, driven by SDL
// events through the game window and the input manager.

#include "world/UIActionLayer.h"
#include "assets/ArtSetWriter.h"
#include "core/InputEvent.h"
#include "core/InputHost.h"
#include "core/InputMan.h"
#include "lighting/ObjectLighting.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/gfx/GfxSurface.h"
#include "render/D3DDevice.h"
#include "render/D3DRasterizer.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/world/StartedApp.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUIElement.h"
#include "ui/3DUIManager.h"
#include "ui/ArtSetFile.h"
#include "ui/UIElementFactory.h"
#include "ui/UIManager.h"
#include "ui/UIMeshCarrier.h"
#include "ui/UISprite.h"
#include "world/3DUIActionLayer.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{
constexpr uint32_t kPanelColour = 0xFFFF0000u;
constexpr uint32_t kClearColour = 0xFF204060u;
// The 2D sprite: green in 5-5-5.
constexpr uint16_t kSpriteColour555 = 0x03E0;
constexpr uint32_t kSpriteColour = 0xFF00FF00u;
// The primary button's control and the typed-key control of P.
constexpr int kClick = 1;
constexpr int kKeyP = 18;

bool NearColour(uint32_t pixel, uint32_t colour)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 24)
            return false;
    return true;
}

// A layer below the UI layer that writes down what reaches it and may run
// code while the world draws it.
class CProbeLayer : public CGameActionLayer
{
public:
    void HandleInputEvent(CInputEvent* event) override { m_Seen.push_back(event->m_Control); }
    void Render(CRenderContext* context, CLockedSurfaceInfo** lock) override
    {
        if (m_Render)
            m_Render(context, lock);
    }
    bool Saw(int control) const
    {
        for (int seen : m_Seen)
            if (seen == control)
                return true;
        return false;
    }

    std::vector<int> m_Seen;
    std::function<void(CRenderContext*, CLockedSurfaceInfo**)> m_Render;
};

// A 2D element that counts its ticks and writes down its input.
class CCountingElement : public CUIElement
{
public:
    void Tick(float ms) override
    {
        ++m_Ticks;
        m_LastMs = ms;
    }
    void HandleInput(CInputEvent& event) override { m_Seen.push_back(event.m_Control); }

    int m_Ticks = 0;
    float m_LastMs = 0.0f;
    std::vector<int> m_Seen;
};

// A 2D layer showing one solid sprite "Box" of the art writer's.
class CSpriteLayer : public CUIActionLayer
{
public:
    CSpriteLayer(bool inTextures, int x, int y, int width, int height)
    {
        CArtSetWriter writer;
        const int bitmap =
            writer.AddBitmap(CArtSetWriter::SolidPicture(width, height, kSpriteColour555));
        writer.AddSprite({"Box", {CArtSetWriter::WholeBitmapFrame(bitmap, width, height)}});
        const std::vector<uint8_t> art = writer.Write();
        m_bLoaded = GetArtSet()->LoadFromMemory(art.data(), art.size(), inTextures);
        if (m_bLoaded)
            GetUIManager()->AddElement(new CUISprite(GetArtSet()->CreateSprite("Box"), x, y));
    }

    bool m_bLoaded = false;
};

// A UI layer that loads its mesh when the world pushes it, as screens do.
class CTestScreen : public C3DUIActionLayer
{
public:
    explicit CTestScreen(std::string path) : m_Path(std::move(path)) {}
    void Activate(bool flag) override
    {
        C3DUIActionLayer::Activate(flag);
        m_bLoaded = LoadUI(m_Path.c_str(), true);
        if (C3DUIManager* manager = Get3DUIManager())
            for (CUIMeshCarrier* carrier : manager->GetCarriers())
                if (CMeshInstance* root = carrier ? carrier->GetMeshInstance() : nullptr)
                    if (root->m_pLighting)
                        root->m_pLighting->m_AmbientColor = {1.0f, 1.0f, 1.0f};
    }
    using CUIActionLayer::m_bClearBeforeDrawing;

    std::string m_Path;
    bool m_bLoaded = false;
};

// The application started the way the program starts it, with the engine's
// own world, in a temporary save folder on the manual clock.
// The application starts in an empty folder: the data set beside the test
// programs would give it a mouse cursor, which changes what a layer with
// block-mouse-over-UI does with keys while the cursor rests on its mesh.
class UIActionLayers : public StartedAppFixture
{
protected:
    void SetUp() override
    {
        StartedAppFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The application ends with an empty stack: a layer is always there.
        m_pBase = new CProbeLayer();
        m_pWorld->PushLayer(m_pBase);
        m_PanelPath = WriteMesh("panel.mesh", {"panel", {"type=node\nID=Panel"}, 0, 0, 2});
    }
    // A UI mesh of one square panel in front of the root camera; with the
    // 90-degree camera five units away a unit is a fifth of the half width.
    std::string WriteMesh(const char* name, const mesh_tool::UIPanel& panel)
    {
        mesh_tool::UIMeshDesc desc;
        desc.rootCamera = true;
        desc.panels = {panel};
        desc.panels[0].colour = kPanelColour;
        const std::string path = (DataHome() / name).string();
        EXPECT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(path.c_str(), true));
        return path;
    }

    // The button at a point of the game screen, given in window pixels.
    void Button(bool down, int x, int y)
    {
        float fx = float(x) + 0.5f;
        float fy = float(y) + 0.5f;
        m_pWorld->GetInputMan()->GetHost()->GameScreenToClient(fx, fy);
        PushMouseButton(SDL_BUTTON_LEFT, down, int(fx), int(fy), m_WindowId);
    }
    void Press(int x, int y) { Button(true, x, y); }
    void Release(int x, int y) { Button(false, x, y); }

    static uint32_t LockedPixel(const CLockedSurfaceInfo& lock, int x, int y)
    {
        const uint8_t* row = static_cast<const uint8_t*>(lock.m_Bits) + size_t(y) * lock.m_Pitch;
        return reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFFu;
    }

    CScopedUIElementMaker m_NodeRow{"node", [] { return new C3DUIElement; }};
    CProbeLayer* m_pBase = nullptr;
    std::string m_PanelPath;
};

TEST_F(UIActionLayers, The2DUIStartsTwoReleasedTicksAfterTheLayerArrives)
{
    // The click that opened the layer is still held.
    Press(5, 5);
    Frame();
    auto* layer = new CUIActionLayer();
    auto* element = new CCountingElement();
    layer->GetUIManager()->AddElement(element);
    m_pWorld->PushLayer(layer);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(layer->GetFirstFramesCount(), 0);
    EXPECT_TRUE(layer->Is2DTicked());
    Release(5, 5);
    Frame();
    EXPECT_EQ(layer->GetFirstFramesCount(), 1);
    // Ticked once, the 2D UI takes input before it ticks itself.
    EXPECT_TRUE(std::find(element->m_Seen.begin(), element->m_Seen.end(), -kClick) !=
                element->m_Seen.end());
    Frame();
    EXPECT_EQ(layer->GetFirstFramesCount(), 2);
    EXPECT_EQ(element->m_Ticks, 0);
    Frame();
    EXPECT_EQ(layer->GetFirstFramesCount(), 2);
    EXPECT_EQ(element->m_Ticks, 1);
    EXPECT_GT(element->m_LastMs, 1.0f);

    // Hidden, it neither ticks nor hears.
    layer->Hide();
    element->m_Seen.clear();
    Press(5, 5);
    Frame();
    EXPECT_EQ(element->m_Ticks, 1);
    EXPECT_TRUE(element->m_Seen.empty());
    Release(5, 5);
    layer->Show();
    Frame();
    EXPECT_EQ(element->m_Ticks, 2);

    // While the world hides the 2D UI nothing of it runs.
    auto* hidden = new CTestScreen(m_PanelPath);
    m_pWorld->m_bHide2DUI = 1;
    m_pWorld->PushLayer(hidden);
    Frame();
    Frame();
    EXPECT_FALSE(hidden->Is2DTicked());
    EXPECT_EQ(hidden->GetFirstFramesCount(), 0);
    m_pWorld->m_bHide2DUI = 0;
}

TEST_F(UIActionLayers, BlockMouseOverUIKeepsOnlyClicksOnTheMeshFromBelow)
{
    CProbeLayer* below = m_pBase;
    auto* screen = new CTestScreen(m_PanelPath);
    screen->SetBlockMouseOverUI(true);
    m_pWorld->PushLayer(screen);
    ASSERT_TRUE(screen->m_bLoaded);
    const int cx = m_Width / 2;
    const int cy = m_Height / 2;
    ASSERT_TRUE(screen->Get3DUIManager()->IsPointOverMesh(cx, cy));
    ASSERT_FALSE(screen->Get3DUIManager()->IsPointOverMesh(5, 5));

    // On empty screen the click passes below.
    Press(5, 5);
    Release(5, 5);
    Frame();
    EXPECT_TRUE(below->Saw(kClick));
    EXPECT_TRUE(below->Saw(-kClick));

    // On the mesh the press stays with the layer; the release reaches every
    // layer.
    below->m_Seen.clear();
    Press(cx, cy);
    Release(cx, cy);
    Frame();
    EXPECT_FALSE(below->Saw(kClick));
    EXPECT_TRUE(below->Saw(-kClick));

    // Keys are not the mouse: they pass.
    below->m_Seen.clear();
    PushKey(SDL_SCANCODE_P, true);
    Frame();
    EXPECT_TRUE(below->Saw(kKeyP));
    PushKey(SDL_SCANCODE_P, false);
    Frame();
}

TEST_F(UIActionLayers, AModalPopupTakesKeysAndClicksFromTheLayersBelow)
{
    CProbeLayer* below = m_pBase;
    auto* popup = new CTestScreen(m_PanelPath);
    popup->SetModal(true);
    popup->SetBlockMouseOverUI(true);
    m_pWorld->PushLayer(popup);
    EXPECT_TRUE(popup->IsModal());
    PushKey(SDL_SCANCODE_P, true);
    Press(5, 5);
    Frame();
    EXPECT_FALSE(below->Saw(kKeyP));
    EXPECT_FALSE(below->Saw(kClick));
    PushKey(SDL_SCANCODE_P, false);
    Release(5, 5);
    Frame();
    EXPECT_TRUE(below->Saw(-kKeyP));

    // Hidden, the popup offers its UI nothing, but the world still asks it
    // whether it is modal.
    popup->Hide();
    EXPECT_TRUE(popup->IsHidden());
    EXPECT_TRUE(popup->IsModal());
    popup->Show();
    EXPECT_FALSE(popup->IsHidden());
}

TEST_F(UIActionLayers, TheFocusListShowsAtMostOneElement)
{
    C3DUIActionLayer layer;
    C3DUIElement elements[3];
    EXPECT_EQ(layer.AddFocusElement(nullptr), -1);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(layer.AddFocusElement(&elements[i]), i);
        EXPECT_EQ(elements[i].GetState(), UIState::kHidden);
    }
    struct Case
    {
        int32_t index;
        int32_t focus;
        int32_t states[3];
    };
    const Case cases[] = {
        {1, 1, {UIState::kHidden, UIState::kNormal, UIState::kHidden}},
        {2, 2, {UIState::kHidden, UIState::kHidden, UIState::kNormal}},
        {-1, -1, {UIState::kHidden, UIState::kHidden, UIState::kHidden}},
        {0, 0, {UIState::kNormal, UIState::kHidden, UIState::kHidden}},
        {3, -1, {UIState::kHidden, UIState::kHidden, UIState::kHidden}},
    };
    for (const Case& c : cases)
    {
        layer.SetFocusElement(c.index);
        EXPECT_EQ(layer.GetFocusIndex(), c.focus) << c.index;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(elements[i].GetState(), c.states[i]) << c.index << " " << i;
    }
    // Clearing forgets the list and leaves the elements as they are.
    layer.SetFocusElement(0);
    layer.ClearFocusElements();
    EXPECT_TRUE(layer.GetFocusList().empty());
    layer.SetFocusElement(-1);
    EXPECT_EQ(elements[0].GetState(), UIState::kNormal);
}

TEST_F(UIActionLayers, LoadUIAddsMeshesOrReplacesTheManager)
{
    const std::string second =
        WriteMesh("second.mesh", {"other", {"type=node\nID=Other"}, 3, 0, 1});
    C3DUIActionLayer layer;
    EXPECT_FALSE(layer.LoadUI((DataHome() / "absent.mesh").c_str(), true));
    EXPECT_EQ(layer.Get3DUIManager(), nullptr);

    ASSERT_TRUE(layer.LoadUI(m_PanelPath.c_str(), false));
    ASSERT_TRUE(layer.LoadUI(second.c_str(), false));
    C3DUIManager* manager = layer.Get3DUIManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetCarriers().size(), 2u);
    EXPECT_NE(manager->FindElementByName("panel"), nullptr);
    EXPECT_NE(manager->FindElementByName("other"), nullptr);
    EXPECT_TRUE(manager->GetTextAnimation());

    // A missing file leaves the current UI in place.
    EXPECT_FALSE(layer.LoadUI((DataHome() / "absent.mesh").c_str(), true));
    EXPECT_EQ(layer.Get3DUIManager(), manager);
    EXPECT_EQ(manager->GetCarriers().size(), 2u);

    // Replaced, the old elements are gone with their manager, and so are the
    // focus list's pointers into them.
    layer.AddFocusElement(manager->FindElementByName("panel"));
    layer.SetStillText(true);
    ASSERT_TRUE(layer.LoadUI(second.c_str(), true));
    manager = layer.Get3DUIManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetCarriers().size(), 1u);
    EXPECT_EQ(manager->FindElementByName("panel"), nullptr);
    EXPECT_NE(manager->FindElementByName("other"), nullptr);
    EXPECT_FALSE(manager->GetTextAnimation());
    EXPECT_TRUE(layer.GetFocusList().empty());
    layer.SetFocusElement(0);
    EXPECT_EQ(layer.GetFocusIndex(), -1);

    // Leaving unloads the UI; the manager lives until the layer goes.
    layer.Destroy();
    EXPECT_TRUE(layer.IsMarkedForRemoval());
    EXPECT_EQ(layer.Get3DUIManager(), manager);
    EXPECT_EQ(manager->GetElementCount(), 0);
}

TEST_F(UIActionLayers, AScreenShowsItsMeshInTheWorldsFrameOverA2DLayersSprite)
{
    // The 2D layer draws its sprite straight into the back buffer and leaves
    // the lock for the layers above.
    auto* sprite = new CSpriteLayer(false, 8, 6, 24, 16);
    ASSERT_TRUE(sprite->m_bLoaded);
    auto* screen = new CTestScreen(m_PanelPath);
    screen->SetClearColour(kClearColour);
    // Reads the frame back before the world presents it.
    auto* probe = new CProbeLayer();
    bool lockedUnderneath = true;
    uint32_t centre = 0;
    uint32_t inSprite = 0;
    uint32_t pastSprite = 0;
    uint32_t edge = 0;
    probe->m_Render = [&](CRenderContext*, CLockedSurfaceInfo** lock)
    {
        lockedUnderneath = *lock != nullptr || m_pRasterizer->GetLockedSurfaceInfo()->m_Bits;
        centre = Pixel(m_Width / 2, m_Height / 2);
        // While the back buffer is locked its pixels are in the lock's copy.
        inSprite = *lock ? LockedPixel(**lock, 8 + 23, 6 + 15) : Pixel(8 + 23, 6 + 15);
        pastSprite = Pixel(8 + 25, 6 + 17);
        edge = Pixel(m_Width / 2, 4);
    };
    // Between the two: the 2D layer left its lock in the slot.
    auto* between = new CProbeLayer();
    bool lockedBy2D = false;
    between->m_Render = [&](CRenderContext*, CLockedSurfaceInfo** lock)
    { lockedBy2D = *lock != nullptr && (*lock)->m_Bits; };
    m_pWorld->PushLayer(sprite);
    m_pWorld->PushLayer(between);
    m_pWorld->PushLayer(screen);
    m_pWorld->PushLayer(probe);
    Frame();
    EXPECT_TRUE(lockedBy2D);
    EXPECT_FALSE(lockedUnderneath);
    EXPECT_TRUE(NearColour(centre, kPanelColour)) << std::hex << centre;
    // Without clearing, the 2D pixels stay under the 3D UI.
    EXPECT_TRUE(NearColour(inSprite, kSpriteColour)) << std::hex << inSprite;
    EXPECT_FALSE(NearColour(pastSprite, kSpriteColour)) << std::hex << pastSprite;

    // Cleared first, only the UI and the clear colour remain.
    screen->SetClearBeforeDrawing(true);
    Frame();
    EXPECT_FALSE(lockedUnderneath);
    EXPECT_TRUE(NearColour(centre, kPanelColour)) << std::hex << centre;
    EXPECT_TRUE(NearColour(inSprite, kClearColour)) << std::hex << inSprite;
    EXPECT_TRUE(NearColour(edge, kClearColour)) << std::hex << edge;

    // Hidden, the screen draws nothing and leaves the 2D layer's lock alone.
    screen->Hide();
    Frame();
    EXPECT_TRUE(lockedUnderneath);
    EXPECT_TRUE(NearColour(inSprite, kSpriteColour)) << std::hex << inSprite;
}

TEST_F(UIActionLayers, AFrameStartsBlackWhatEverTheFrameBeforeDrew)
{
    // A screen that does not clear and draws no background of its own.
    auto* screen = new CTestScreen(m_PanelPath);
    ASSERT_FALSE(screen->GetClearBeforeDrawing());
    auto* probe = new CProbeLayer();
    uint32_t centre = 0;
    uint32_t corner = 0;
    probe->m_Render = [&](CRenderContext*, CLockedSurfaceInfo**)
    {
        centre = Pixel(m_Width / 2, m_Height / 2);
        corner = Pixel(2, 2);
    };
    m_pWorld->PushLayer(screen);
    m_pWorld->PushLayer(probe);
    Frame();
    EXPECT_TRUE(NearColour(centre, kPanelColour)) << std::hex << centre;
    EXPECT_EQ(corner, 0u) << std::hex << corner;

    // Gone from the picture, the panel leaves nothing behind.
    screen->Hide();
    Frame();
    EXPECT_EQ(centre, 0u) << std::hex << centre;
    EXPECT_EQ(corner, 0u) << std::hex << corner;
    screen->Show();
    Frame();
    EXPECT_TRUE(NearColour(centre, kPanelColour)) << std::hex << centre;
}

TEST_F(UIActionLayers, A2DLayerDrawsItsSpriteAsChunkTexturesToo)
{
    // 100 x 40: two 64-pixel chunks side by side.
    auto* sprite = new CSpriteLayer(true, 40, 30, 100, 40);
    ASSERT_TRUE(sprite->m_bLoaded);
    ASSERT_TRUE(sprite->GetArtSet()->IsInTextures());
    auto* probe = new CProbeLayer();
    bool locked = true;
    uint32_t inside = 0;
    uint32_t seam = 0;
    uint32_t outside = 0;
    probe->m_Render = [&](CRenderContext*, CLockedSurfaceInfo** lock)
    {
        locked = *lock != nullptr;
        inside = Pixel(40 + 2, 30 + 2);
        seam = Pixel(40 + 64, 30 + 20);
        outside = Pixel(40 + 102, 30 + 20);
    };
    m_pWorld->PushLayer(sprite);
    m_pWorld->PushLayer(probe);
    Frame();
    EXPECT_FALSE(locked);
    EXPECT_TRUE(NearColour(inside, kSpriteColour)) << std::hex << inside;
    EXPECT_TRUE(NearColour(seam, kSpriteColour)) << std::hex << seam;
    EXPECT_FALSE(NearColour(outside, kSpriteColour)) << std::hex << outside;

    // Leaving lets the art go; the manager stays until the layer is deleted,
    // but neither draws nor hears what pointed into the art.
    sprite->Destroy();
    EXPECT_EQ(sprite->GetArtSet(), nullptr);
    EXPECT_NE(sprite->GetUIManager(), nullptr);
    CLockedSurfaceInfo* slot = nullptr;
    sprite->Render(m_pWorld->GetRenderContext(), &slot);
    EXPECT_EQ(slot, nullptr);
    CInputEvent click;
    click.m_Control = kClick;
    sprite->HandleInputEvent(&click);
    Frame();
}
} // namespace

namespace
{
TEST_F(UIActionLayers, AClickedButtonShowsItsSelectedLook)
{
    // The selected look raises the button by one unit.
    mesh_tool::UIPanel button{"ok", {"type=button\nID=Ok"}, 0, 0, 2};
    button.animations = {{"Normal_idle", 0.5f, 1},
                         {"Normal_Selected", 0.2f, 0, 0, 0, 0, 1},
                         {"Selected_idle", 0.5f, 1, 0, 1, 0, 1}};
    auto* screen = new CTestScreen(WriteMesh("button.mesh", button));
    screen->SetClearBeforeDrawing(true);
    screen->SetClearColour(kClearColour);
    auto* probe = new CProbeLayer();
    // Five units fill the half width: the raised button covers what lay 1.5
    // units above the centre and leaves what lay half a unit below.
    const int unit = m_Width / 10;
    const int cx = m_Width / 2;
    const int cy = m_Height / 2;
    uint32_t above = 0;
    uint32_t below = 0;
    probe->m_Render = [&](CRenderContext*, CLockedSurfaceInfo**)
    {
        above = Pixel(cx, cy - unit * 3 / 2);
        below = Pixel(cx, cy + unit / 2);
    };
    m_pWorld->PushLayer(screen);
    m_pWorld->PushLayer(probe);
    Frame();
    EXPECT_TRUE(NearColour(above, kClearColour)) << std::hex << above;
    EXPECT_TRUE(NearColour(below, kPanelColour)) << std::hex << below;

    Press(cx, cy);
    Frame();
    Release(cx, cy);
    Frame();
    auto* ok = screen->Get3DUIManager()->FindElementByName("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetState(), UIState::kSelectedOver);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(NearColour(above, kPanelColour)) << std::hex << above;
    EXPECT_TRUE(NearColour(below, kClearColour)) << std::hex << below;
}
} // namespace
