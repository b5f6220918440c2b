/*
 * Exercises the flat UI manager and its base element through their public calls, with no window or
 * renderer. A recording element notes the input, ticks and destruction it sees, so a test can tell
 * what the manager passed on and what it held back. Most tests add elements to a manager, put them
 * in chosen states, call the manager once or more and then compare states or records. The records
 * build up over a test, so later expectations include what earlier steps delivered.
 */
#include "core/InputEvent.h"
#include "ui/3DUIElement.h"
#include "ui/TooltipText.h"
#include "ui/UIElement.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Writes down the input it is offered.
class CRecordingUIElement : public CUIElement
{
public:
    // The command id doubles as the element's name in the death log, so tests that log deaths give
    // each element its own id.
    explicit CRecordingUIElement(int32_t command = -1, std::vector<std::string>* deaths = nullptr)
        : m_pDeaths(deaths)
    {
        SetCommandId(command);
    }
    // The base part is still whole while this body runs, so the command id can still be read.
    ~CRecordingUIElement() override
    {
        if (m_pDeaths)
            m_pDeaths->push_back(std::to_string(GetCommandId()));
    }
    // None of these overrides calls the base version, so an element's records hold just what was
    // delivered to it. It also means that the hover time checked below does not depend on
    // CUIElement::Tick.
    void HandleInput(CInputEvent& event) override { controls.push_back(event.m_Control); }
    void KeyInput(int32_t code, int32_t) override { keys.push_back(code); }
    void PointerInput(int32_t x, int32_t, bool) override { pointers.push_back(x); }
    void Tick(float ms) override { ticked += ms; }

    std::vector<int32_t> controls, keys, pointers;
    float ticked = 0;
    // Borrowed and may be null; a log that is given must outlive the element.
    std::vector<std::string>* m_pDeaths;
};

// Three elements with commands 10, 11 and 12. The manager owns them, so the array holds plain
// pointers that are valid only while the manager keeps the elements.
struct CThreeElements
{
    CThreeElements()
    {
        for (int i = 0; i < 3; ++i)
        {
            elements[i] = new CRecordingUIElement(10 + i);
            manager.AddElement(elements[i]);
        }
    }
    CUIManager manager;
    CRecordingUIElement* elements[3];
};

} // namespace

TEST(UI2DManager, ActivatedCommandsAreReportedInTurn)
{
    CThreeElements ui;
    // Fresh: the search starts at element 1 and wraps round to element 0.
    ui.elements[0]->SetState(UIState::kSelected);
    EXPECT_EQ(ui.manager.GetActivatedCommand(UIState::kSelected), 10);
    EXPECT_EQ(ui.manager.GetSearchStart(), 1u);

    // Two selected elements (state 6 counts as 5) answer in turn.
    ui.elements[2]->SetState(UIState::kSelectedOver);
    // The last answer came from element 0, so the search carries on to element 2 (12), wraps to
    // element 0 (10) and reaches element 2 again (12).
    std::vector<int32_t> answers;
    for (int i = 0; i < 3; ++i)
        answers.push_back(ui.manager.GetActivatedCommand(UIState::kSelected));
    EXPECT_EQ(answers, (std::vector<int32_t>{12, 10, 12}));

    // Other states are asked as they are; nothing found resets the search.
    EXPECT_EQ(ui.manager.GetActivatedCommand(UIState::kSelectedOver), 12);
    EXPECT_EQ(ui.manager.GetActivatedCommand(UIState::kPressed), -1);
    EXPECT_EQ(ui.manager.GetSearchStart(), 0u);
    CUIManager empty;
    EXPECT_EQ(empty.GetActivatedCommand(UIState::kSelected), -1);
}

TEST(UI2DManager, ElementsFormARingOwnedByTheManager)
{
    // Declared outside the inner scope because the manager's destructor still writes to it.
    std::vector<std::string> deaths;
    {
        CUIManager manager;
        auto* a = new CRecordingUIElement(1, &deaths);
        auto* b = new CRecordingUIElement(2, &deaths);
        manager.AddElement(a);
        EXPECT_EQ(a->GetNextElement(), a);
        manager.AddElement(b);
        // Adding an element a second time changes nothing: the size stays 2 and the ring is still
        // a, b, a.
        manager.AddElement(a);
        EXPECT_EQ(manager.GetElements().size(), 2u);
        EXPECT_EQ(a->GetNextElement(), b);
        EXPECT_EQ(b->GetNextElement(), a);

        // Activate passes the selection to the next element.
        a->SetState(UIState::kSelectedOver);
        manager.Activate();
        EXPECT_EQ(a->GetState(), UIState::kNormal);
        EXPECT_EQ(b->GetState(), UIState::kSelected);
        manager.RemoveAllElements();
        EXPECT_EQ(deaths.size(), 2u);
        // Left in the manager on purpose: its death is logged only when the scope ends, which
        // gives the final "3".
        manager.AddElement(new CRecordingUIElement(3, &deaths));
    }
    EXPECT_EQ(deaths, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(UI2DManager, BaseElementStatesAndQueries)
{
    CUIElement element;
    element.SetCommandId(7);
    EXPECT_EQ(element.GetActivatedCommand(1), 7);
    element.SetVisible(false);
    EXPECT_EQ(element.GetState(), UIState::kHidden);
    EXPECT_TRUE(element.IsInactive());
    element.SetVisible(true);
    EXPECT_EQ(element.GetState(), UIState::kNormal);
    // Showing an element brings it back from hidden only; a disabled one stays disabled.
    element.SetState(UIState::kDisabled);
    element.SetVisible(true);
    EXPECT_EQ(element.GetState(), UIState::kDisabled);
    // The id must match: command 6 leaves element 7 alone, while command 7 changes its state even
    // though it is disabled.
    element.SetStateForCommand(6, UIState::kOver);
    EXPECT_EQ(element.GetState(), UIState::kDisabled);
    element.SetStateForCommand(7, UIState::kSelectedOver);
    EXPECT_TRUE(element.IsSelected());
    EXPECT_TRUE(element.IsOver());
    EXPECT_TRUE(element.IsPressedOrSelected());
    // Deselecting drops the over part too, so the state becomes normal and not over.
    element.SetSelected(false);
    EXPECT_EQ(element.GetState(), UIState::kNormal);
}

TEST(UI2DManager, HoveredElementsPublishTheirHelpTextAfter200ms)
{
    CThreeElements ui;
    ui.elements[1]->SetHelpText("Starts the game");
    ui.elements[1]->SetState(UIState::kOver);
    // The tooltip text is shared by the whole program, so text left by earlier code must go first.
    TooltipText.clear();
    ui.manager.Tick(150.0f);
    EXPECT_EQ(ui.elements[1]->GetHoverTime(), 150);
    EXPECT_EQ(TooltipText, "");
    // 150 + 100 = 250 ms, which passes the 200 ms threshold.
    ui.manager.Tick(100.0f);
    EXPECT_EQ(TooltipText, "Starts the game");
    EXPECT_FLOAT_EQ(ui.elements[1]->ticked, 250.0f);
    // Leaving the over state resets the time; past ten seconds nothing shows.
    ui.elements[1]->SetState(UIState::kNormal);
    ui.manager.Tick(16.0f);
    EXPECT_EQ(ui.elements[1]->GetHoverTime(), 0);
    ui.elements[1]->SetState(UIState::kDisabledOver);
    ui.manager.Tick(20000.0f);
    // Cleared after the long tick, so the check sees only what the next 16 ms tick publishes.
    TooltipText.clear();
    ui.manager.Tick(16.0f);
    EXPECT_EQ(TooltipText, "");
}

TEST(UI2DManager, ResetElementStatesKeepsHiddenAndDisabled)
{
    // Paired by index: 0 and 7 come back unchanged, while 2, 5, 6, 8 and 3 become 1.
    const int32_t before[] = {0, 7, 2, 5, 6, 8, 3};
    const int32_t after[] = {0, 7, 1, 1, 1, 1, 1};
    CUIManager manager;
    std::vector<CUIElement*> elements;
    for (int32_t state : before)
    {
        elements.push_back(new CUIElement);
        elements.back()->SetState(state);
        manager.AddElement(elements.back());
    }
    manager.ResetElementStates();
    for (size_t i = 0; i < elements.size(); ++i)
        EXPECT_EQ(elements[i]->GetState(), after[i]) << before[i];
}

TEST(UI2DManager, InputReachesEveryElementWhileAccepted)
{
    CThreeElements ui;
    CInputEvent press, move, release;
    press.m_Control = 1;
    move.m_Control = 4;
    release.m_Control = -4;
    ui.manager.HandleInput(press);
    ui.manager.KeyInput(65, 'a');
    ui.manager.PointerInput(3, 4, true);
    for (CRecordingUIElement* element : ui.elements)
    {
        EXPECT_EQ(element->controls, std::vector<int32_t>{1});
        EXPECT_EQ(element->keys, std::vector<int32_t>{65});
        EXPECT_EQ(element->pointers, std::vector<int32_t>{3});
    }

    // Inactive: only pointer movement passes, and no keys or command states.
    ui.manager.CUIElement::SetActive(false);
    ui.elements[0]->SetState(UIState::kNormal);
    ui.manager.HandleInput(press);
    ui.manager.HandleInput(move);
    ui.manager.HandleInput(release);
    ui.manager.KeyInput(66, 'b');
    ui.manager.PointerInput(5, 5, false);
    ui.manager.SetStateForCommand(10, UIState::kSelected);
    // The second press (1) was held back, while 4 and -4 came through.
    EXPECT_EQ(ui.elements[0]->controls, (std::vector<int32_t>{1, 4, -4}));
    EXPECT_EQ(ui.elements[0]->keys.size(), 1u);
    EXPECT_EQ(ui.elements[0]->pointers, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(ui.elements[0]->GetState(), UIState::kNormal);

    // Blocked: nothing at all.
    ui.manager.CUIElement::SetActive(true);
    ui.manager.SetInputBlocked(true);
    ui.manager.HandleInput(move);
    ui.manager.PointerInput(9, 9, true);
    ui.manager.KeyInput(67, 'c');
    // Still the counts from the inactive phase: three controls and two pointer calls.
    EXPECT_EQ(ui.elements[2]->controls.size(), 3u);
    EXPECT_EQ(ui.elements[2]->pointers.size(), 2u);
    ui.manager.SetInputBlocked(false);
    ui.manager.SetStateForCommand(11, UIState::kSelected);
    EXPECT_EQ(ui.elements[1]->GetState(), UIState::kSelected);

    // The manager's SetActive reaches the elements, not its own flag.
    ui.manager.SetActive(false);
    EXPECT_TRUE(ui.manager.IsActive());
    EXPECT_FALSE(ui.elements[0]->IsActive());
}
