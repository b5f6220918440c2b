// The on-screen message list and the performance overlay: the list's lines
// on a plain world with a fixed-width debug font, then both on the world of
// a started application, drawn through the real renderer and read back.

#include "core/DebugSwitches.h"
#include "core/InputEvent.h"
#include "mesh/ShadedMesh.h"
#include "platform/KeyCodes.h"
#include "platform/Window.h"
#include "render/D3DRasterizer.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderContext.h"
#include "sound/SoundMan.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SdlInputEvents.h"
#include "tests/world/FixedWidthFont.h"
#include "tests/world/StartedApp.h"
#include "tools/meshtool/MeshTool.h"
#include "ui/3DUITextField.h"
#include "ui/UIManager.h"
#include "ui/UITextField.h"
#include "world/GameActionLayer.h"
#include "world/GameWorld.h"
#include "world/MessageManager.h"
#include "world/PerformanceStats.h"
#include "world/SessionManager.h"
#include "world/WinGameApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{

// A world whose debug font is the fixed-width test font, or none.
class CFontWorld : public CGameWorld
{
public:
    CFontWorld() { SetGameWorld(this); }
    ~CFontWorld() override { SetGameWorld(nullptr); }
    CFont* GetDebugFont() override { return m_bHasFont ? &m_Font : nullptr; }

    world_test_fonts::CFixedWidthFont m_Font;
    bool m_bHasFont = true;
};

class MessageLines : public ::testing::Test
{
protected:
    CFontWorld m_World;
    CMessageManager m_List;
};

TEST_F(MessageLines, TextGoesOnlyToTheThreeLinesThatExist)
{
    EXPECT_EQ(GetMessageManager(), &m_List);
    struct Case
    {
        const char* text;
        int line;
        bool answersField; // the line's field comes back
    };
    const Case cases[] = {
        {"status", 2, false},  {"", 2, true},          {nullptr, 0, true},
        {"ignored", 3, false}, {"ignored", -1, false}, {"", 3, false},
    };
    for (const Case& c : cases)
    {
        CUITextField* answer = m_List.SetMessageLine(c.text, c.line);
        EXPECT_EQ(answer, c.answersField ? m_List.GetLine(c.line) : nullptr)
            << (c.text ? c.text : "(null)") << " " << c.line;
    }
    ASSERT_EQ(m_List.GetUIManager()->GetElements().size(), 3u);
    // Line 3 does not exist: the text went nowhere and no line changed.
    EXPECT_EQ(m_List.GetLineText(2), "status");
    EXPECT_EQ(m_List.GetLineText(0), "");
    EXPECT_EQ(m_List.GetLineText(1), "");
    EXPECT_EQ(m_List.GetLineText(3), "");
    for (int line = 0; line < 3; ++line)
        EXPECT_EQ(m_List.GetLine(line)->GetCommandId(), CMessageManager::kLineControlId);
}

TEST_F(MessageLines, EachLineHasItsOwnLayoutAndTiming)
{
    m_List.EnsureLines();
    struct Case
    {
        int line;
        int32_t capacity;
        int32_t justification;
        bool smooth;
        float pushOut;
    };
    const Case cases[] = {
        {0, 4, 0, false, 2.0f},
        {1, 100, 1, true, 0.0f},
        {2, 8, 0, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        const CUITextField* field = m_List.GetLine(c.line);
        ASSERT_NE(field, nullptr) << c.line;
        EXPECT_EQ(field->GetLineCapacity(), c.capacity) << c.line;
        EXPECT_EQ(field->m_Justification, c.justification) << c.line;
        EXPECT_EQ(field->m_bSmoothScroll, c.smooth) << c.line;
        EXPECT_EQ(field->m_PushOutInterval, c.pushOut) << c.line;
        EXPECT_EQ(field->GetLineHeight(), 10) << c.line;
    }
    // Line 2 reveals 16 characters a second: a second shows 16 of 20.
    m_List.SetMessageLine("abcdefghijklmnopqrst", 2);
    m_List.GetLine(2)->Tick(1000.0f);
    EXPECT_EQ(m_List.GetLine(2)->GetRevealedCharacters(), 16);
    // Line 0 shows at once and pushes an empty line in after two seconds.
    m_List.SetMessageLine("hello", 0);
    m_List.GetLine(0)->Tick(1900.0f);
    EXPECT_EQ(m_List.GetLineText(0), "hello");
    m_List.GetLine(0)->Tick(200.0f);
    EXPECT_EQ(m_List.GetLineText(0), "hello\n");
}

TEST_F(MessageLines, OnlyTextOtherThanWhiteSpaceIsVisible)
{
    struct Case
    {
        const char* text;
        bool visible;
    };
    const Case cases[] = {{"   ", false}, {" \t\n ", false}, {"  x ", true}};
    for (const Case& c : cases)
    {
        m_List.ClearAllLines();
        m_List.SetMessageLine(c.text, 1);
        EXPECT_EQ(m_List.HasVisibleText(), c.visible) << '"' << c.text << '"';
    }
}

TEST_F(MessageLines, ClearingEmptiesOrDeletesTheLines)
{
    m_List.SetMessageLine("first", 0);
    m_List.SetMessageLine("second", 2);
    CUITextField* field = m_List.GetLine(0);
    m_List.ClearLine(0);
    EXPECT_EQ(m_List.GetLine(0), field);
    EXPECT_EQ(m_List.GetLineText(0), "");
    EXPECT_EQ(field->GetLineCapacity(), 4);
    EXPECT_EQ(m_List.GetLineText(2), "second");
    m_List.ClearLine(7);

    m_List.Clear();
    EXPECT_TRUE(m_List.GetUIManager()->GetElements().empty());
    EXPECT_EQ(m_List.GetLine(0), nullptr);
    m_List.SetMessageLine("again", 0);
    EXPECT_EQ(m_List.GetUIManager()->GetElements().size(), 3u);
    EXPECT_EQ(m_List.GetLineText(0), "again");
}

TEST_F(MessageLines, WithoutTheDebugFontThereAreNoLines)
{
    m_World.m_bHasFont = false;
    EXPECT_EQ(m_List.SetMessageLine("lost", 0), nullptr);
    EXPECT_EQ(m_List.SetMessageLine("", 0), nullptr);
    EXPECT_TRUE(m_List.GetUIManager()->GetElements().empty());
    EXPECT_FALSE(m_List.HasVisibleText());
    // The font arriving later makes them on the next use.
    m_World.m_bHasFont = true;
    m_List.SetMessageLine("found", 0);
    EXPECT_EQ(m_List.GetLineText(0), "found");
}

// A layer that runs code while the world draws it.
class CHookLayer : public CGameActionLayer
{
public:
    void Render(CRenderContext* context, CLockedSurfaceInfo** lock) override
    {
        if (m_Render)
            m_Render(context, lock);
    }
    std::function<void(CRenderContext*, CLockedSurfaceInfo**)> m_Render;
};

// The application started as the program starts it, in temporary save and
// working folders on the manual clock.
class MessagesOnScreen : public StartedAppFixture
{
protected:
    void SetUp() override
    {
        StartedAppFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_pBase = new CHookLayer();
        m_pWorld->PushLayer(m_pBase);
    }

    CHookLayer* m_pBase = nullptr;
};

// Bright pixels of the frame (the debug font is white) inside and outside a
// rectangle (inclusive), counted in the back buffer's CPU copy.
struct InkCount
{
    int inside = 0;
    int outside = 0;
};

InkCount CountInk(const CLockedSurfaceInfo& lock, int left, int top, int right, int bottom)
{
    InkCount ink;
    for (uint32_t y = 0; y < lock.m_Height; ++y)
    {
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(lock.m_Bits) + size_t(y) * lock.m_Pitch);
        for (uint32_t x = 0; x < lock.m_Width; ++x)
        {
            const uint32_t p = row[x];
            if ((p & 0xFF) < 0xA0 || (p >> 8 & 0xFF) < 0xA0 || (p >> 16 & 0xFF) < 0xA0)
                continue;
            const bool in = int(x) >= left && int(x) <= right && int(y) >= top && int(y) <= bottom;
            ++(in ? ink.inside : ink.outside);
        }
    }
    return ink;
}

TEST_F(MessagesOnScreen, TheStatusLineInksOnlyItsRectangle)
{
    CMessageManager* list = m_pWorld->GetSessionManager()->GetMessageList();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(m_pWorld->GetDebugFont(), nullptr);
    const int w = m_pWorld->GetScreenWidth();
    const int l = m_pWorld->GetDebugFont()->GetLineHeight();
    ASSERT_GT(l, 0);

    struct Case
    {
        const char* text;
        bool ink;
    };
    const Case cases[] = {{"WWW MMM HHH", true}, {"        ", false}};
    for (const Case& c : cases)
    {
        list->ClearAllLines();
        list->SetMessageLine(c.text, 2);
        ASSERT_EQ(list->GetLineText(2), c.text);
        // The list ticks with the session; its 2D UI starts two released
        // ticks later, and the line reveals 16 characters a second.
        for (int i = 0; i < 4; ++i)
            list->Tick(1.0f);

        // Over a cleared frame the world draws the list as it does after
        // every layer; the frame is read back before it is presented.
        bool read = false;
        InkCount ink;
        m_pBase->m_Render = [&](CRenderContext* context, CLockedSurfaceInfo** lock)
        {
            if (context->BeginPass(nullptr, nullptr, true))
            {
                context->Clear(true, true, 0xFF000000u);
                context->EndPass();
            }
            m_pWorld->RenderSessionMessages(context, lock);
            CLockedSurfaceInfo* locked = *lock ? *lock : m_pRasterizer->LockBackBuffer();
            if (!locked || !locked->m_Bits)
                return;
            read = true;
            ink = CountInk(*locked, 10, 10, w - 10, 3 * l + 10);
            if (!*lock)
                m_pRasterizer->UnlockBackBuffer();
        };
        Frame();
        m_pBase->m_Render = nullptr;
        ASSERT_TRUE(read) << c.text;
        if (c.ink)
            EXPECT_GT(ink.inside, 20) << c.text;
        else
            EXPECT_EQ(ink.inside, 0) << '"' << c.text << '"';
        EXPECT_EQ(ink.outside, 0) << c.text;
    }
}

// The hidden words, typed as a player types them, announce the switch on the
// message list's first line; safe mouse shows there only.
TEST_F(MessagesOnScreen, TypedDebugWordsAnnounceTheirSwitchOnTheFirstLine)
{
    CMessageManager* list = m_pWorld->GetSessionManager()->GetMessageList();
    ASSERT_NE(list, nullptr);
    GetDebugSwitches() = CDebugSwitches{};
    testing_support::LogCapture log;
    auto type = [&](const std::string& text)
    {
        for (char c : text)
        {
            const char letter[2] = {c, 0};
            testing_support::PushText(letter);
        }
        Frame();
    };

    type("CalmPoint");
    EXPECT_TRUE(GetDebugSwitches().m_bSafeMouse);
    EXPECT_EQ(list->GetLineText(0), "Safe Mouse enabled.");
    EXPECT_FALSE(log.Contains("Safe Mouse")) << "safe mouse shows on the list only";

    type(" ZedProbe");
    EXPECT_EQ(list->GetLineText(0), "All Debugging enabled.");
    EXPECT_TRUE(log.Contains("All Debugging enabled.\n"));
    type(" GrantBonuses");
    EXPECT_EQ(list->GetLineText(0), "Cheats enabled.");

    // Ctrl and keypad + step the gamma and say so on the same line.
    CInputEvent gamma;
    gamma.m_Control = kTypedKeyControl;
    gamma.m_X = float(platform::kKeyAdd);
    gamma.m_Flags = kInputFlagControl;
    m_pWorld->HandleDebugKeys(&gamma);
    EXPECT_EQ(list->GetLineText(0).rfind("Setting Gamma to ", 0), 0u) << list->GetLineText(0);
    EXPECT_TRUE(log.Contains("Setting Gamma to "));

    GetDebugSwitches() = CDebugSwitches{};
}

TEST_F(MessagesOnScreen, TheListOutlivesTheLayerStack)
{
    CMessageManager* list = m_pWorld->GetSessionManager()->GetMessageList();
    ASSERT_NE(list, nullptr);
    list->SetMessageLine("kept", 0);
    m_pWorld->RemoveAllLayers(true);
    m_pBase = new CHookLayer();
    m_pWorld->PushLayer(m_pBase);
    Frame();
    EXPECT_EQ(m_pWorld->GetSessionManager()->GetMessageList(), list);
    EXPECT_EQ(GetMessageManager(), list);
    EXPECT_EQ(list->GetLineText(0), "kept");
    EXPECT_TRUE(list->HasVisibleText());
}

// The overlay's UI mesh: one text field "PerfStats" in front of the camera.
void WriteOverlayMesh()
{
    std::filesystem::create_directories("data/ombcore/ui");
    mesh_tool::UIMeshDesc desc;
    desc.rootCamera = true;
    mesh_tool::UIPanel panel{"panel", {}, 0.0f, 0.0f, 0.0f};
    panel.boxes.push_back({"type=text field\nID=PerfStats\nnum_lines=6",
                           {{0.0f, 0.0f, -3.0f}, {0.0f, 4.0f, 0.0f}},
                           false});
    desc.panels.push_back(panel);
    ASSERT_TRUE(mesh_tool::BuildUIMesh(desc)->SaveToFile(CPerformanceStats::kMeshPath, true));
}

std::vector<std::string> FieldLines(const C3DUITextField& field)
{
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < field.GetLineCount(); ++i)
        lines.push_back(field.GetLineText(i));
    return lines;
}

TEST_F(MessagesOnScreen, TheVolumePageListsAndStepsTheCategories)
{
    WriteOverlayMesh();
    CSoundMan* sound = GetSoundMan();
    ASSERT_NE(sound, nullptr);
    m_pWorld->m_DebugChannel = 2;
    Frame();
    CPerformanceStats* overlay = GetPerformanceStats();
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(overlay->GetTextField(), nullptr);

    for (int category = 0; category < 4; ++category)
        sound->SetCategoryVolume(category, 0.25f * float(category + 1) - 0.004f);
    Frame();
    const std::vector<std::string> expected = {"Sound Categories - Use arrows to modify!",
                                               " ",
                                               "Effects: 25",
                                               "Music: 50",
                                               "Ambient: 75",
                                               "Voice: 100"};
    EXPECT_EQ(FieldLines(*overlay->GetTextField()), expected);
    EXPECT_TRUE(overlay->GetTextField()->IsHighlightEnabled());
    EXPECT_EQ(overlay->GetTextField()->GetCurrentLine(), 2u);

    struct Case
    {
        int32_t category;
        float volume;
        int control;
        int32_t category2;
        float volume2;
    };
    const Case cases[] = {
        {0, 1.0f, CPerformanceStats::kControlVolumeUp, 0, 1.0f},
        {0, 0.0f, CPerformanceStats::kControlVolumeDown, 0, 0.0f},
        {2, 0.5f, CPerformanceStats::kControlVolumeUp, 2, 0.55f},
        {1, 0.5f, CPerformanceStats::kControlVolumeDown, 1, 0.45f},
        {0, 0.5f, CPerformanceStats::kControlPreviousCategory, 3, 0.5f},
        {3, 0.5f, CPerformanceStats::kControlNextCategory, 0, 0.5f},
        {1, 0.5f, 1, 1, 0.5f},
    };
    for (const Case& c : cases)
    {
        overlay->SetSelectedCategory(c.category);
        sound->SetCategoryVolume(c.category, c.volume);
        CInputEvent event;
        event.m_Control = c.control;
        overlay->HandleInputEvent(&event);
        EXPECT_EQ(overlay->GetSelectedCategory(), c.category2) << c.control;
        EXPECT_FLOAT_EQ(sound->GetCategoryVolume(c.category), c.volume2) << c.control;
    }

    // The highlight follows the selection; other pages ignore the keys.
    overlay->SetSelectedCategory(3);
    Frame();
    EXPECT_EQ(overlay->GetTextField()->GetCurrentLine(), 5u);
    m_pWorld->m_DebugChannel = 3;
    Frame();
    sound->SetCategoryVolume(3, 0.5f);
    CInputEvent up;
    up.m_Control = CPerformanceStats::kControlVolumeUp;
    overlay->HandleInputEvent(&up);
    EXPECT_FLOAT_EQ(sound->GetCategoryVolume(3), 0.5f);
    EXPECT_FALSE(overlay->GetTextField()->IsHighlightEnabled());
    // The empty line after the title takes the next line's text.
    ASSERT_EQ(overlay->GetTextField()->GetLineCount(), 4u);
    EXPECT_EQ(overlay->GetTextField()->GetLineText(0), "SessionStats");
    EXPECT_EQ(overlay->GetTextField()->GetLineText(1).rfind("State: ", 0), 0u);
}

TEST_F(MessagesOnScreen, TheOverlayWithoutItsFieldShowsNothing)
{
    // No mesh at the overlay's path: the overlay comes and writes nowhere.
    m_pWorld->m_DebugChannel = 1;
    Frame();
    Frame();
    CPerformanceStats* overlay = GetPerformanceStats();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->GetTextField(), nullptr);

    // With the mesh, the first page; once destroyed the field is let go.
    WriteOverlayMesh();
    overlay->Activate(true);
    ASSERT_NE(overlay->GetTextField(), nullptr);
    Frame();
    const std::vector<std::string> lines = FieldLines(*overlay->GetTextField());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].rfind("FPS: ", 0), 0u);
    EXPECT_EQ(lines[7].rfind("NumActiveSounds: ", 0), 0u);
    overlay->Destroy();
    EXPECT_EQ(overlay->GetTextField(), nullptr);
    overlay->Tick(0.04f);
}

} // namespace
