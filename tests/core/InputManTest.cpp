/*
 * Checks how CInputMan connects devices with game controls. Events are pushed: a device code is
 * looked up in the bindings, the resulting events are gathered in a packet, and the packet is
 * queued for readers to copy out and offer to layers. Values are polled: a control is asked for
 * and the devices bound to it are sampled. The manager owns the devices set in its slots and
 * registers itself as the global one, so the tests allocate samplers with new and do not delete
 * them.
 */
#include "core/InputMan.h"
#include "core/CursorDeviceSampler.h"
#include "core/Settings.h"
#include "core/Win32MouseSampler.h"
#include "tests/support/InputTestLayers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using testing_support::DispatchToLayers;
using testing_support::TestInputHost;
using testing_support::TestInputLayer;

namespace
{
// A device whose codes hold whatever value the test sets.
class FakeSampler : public CCursorDeviceSampler
{
public:
    // The optional flag lets a test see the deletion after the object is gone, so it has to
    // outlive the sampler.
    FakeSampler(CInputMan* input, bool* deleted = nullptr)
        : CCursorDeviceSampler(input), m_pDeleted(deleted)
    {
    }
    ~FakeSampler() override
    {
        if (m_pDeleted)
            *m_pDeleted = true;
    }
    float GetValue(int code) override
    {
        // A code the test has not set reads as 0. Using find keeps the lookup from adding an
        // entry.
        auto found = m_Values.find(code);
        return found == m_Values.end() ? 0.0f : found->second;
    }
    void GetCursorPosition(CVector2& position) override { position = {m_X, m_Y}; }
    // Kept so that a test can see the call. Both values start at 0, which therefore means that no
    // call has arrived.
    void SetSensitivity(const CVector2& sensitivity) override
    {
        m_SensitivityX = sensitivity.x;
        m_SensitivityY = sensitivity.y;
    }
    void SetCursorBounds(const CVector2&, const CVector2&) override {}

    std::map<int, float> m_Values;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_SensitivityX = 0.0f;
    float m_SensitivityY = 0.0f;
    bool* m_pDeleted;
};

CInputEventPacket PacketFor(CInputMan& input, int slot, int code, bool release)
{
    CInputEventPacket packet;
    // The events go into the local packet. Nothing reaches the manager's queue until a test passes
    // the packet to QueuePacket.
    input.QueueMappedEvents(packet, slot, code, kInputFlagShift, release, 3.0f, 4.0f, 1.0f);
    return packet;
}
} // namespace

TEST(InputMan, MappedEventsFollowTheBindingListInOrder)
{
    CInputMan input;
    input.AddBinding(1, 32, 5);
    input.AddBinding(3, 32, 9); // same code, other slot
    input.AddBinding(1, 32, 21);

    CInputEventPacket press = PacketFor(input, 1, 32, false);
    ASSERT_EQ(press.m_Events.size(), 2u);
    EXPECT_EQ(press.m_Events[0].m_Control, 5);
    EXPECT_EQ(press.m_Events[1].m_Control, 21);
    EXPECT_EQ(press.m_Events[0].m_Flags, kInputFlagShift);
    EXPECT_EQ(press.m_Events[0].m_X, 3.0f);
    EXPECT_EQ(press.m_Events[0].m_DeviceSlot, 1);
    EXPECT_EQ(press.m_Events[0].m_pPacket, nullptr); // still being built

    CInputEventPacket release = PacketFor(input, 1, 32, true);
    ASSERT_EQ(release.m_Events.size(), 2u);
    // A release carries the negated control, 21 becoming -21, and also has the release flag added
    // to the flags passed in.
    EXPECT_EQ(release.m_Events[1].m_Control, -21);
    EXPECT_EQ(release.m_Events[1].m_Flags, kInputFlagShift | kInputFlagRelease);

    EXPECT_TRUE(PacketFor(input, 1, 33, false).IsEmpty());
}

TEST(InputMan, QueuedPacketsOwnTheirEventsUntilCleared)
{
    CInputMan input;
    input.AddBinding(1, 32, 5);
    input.AddBinding(1, 32, 21);
    input.QueuePacket(PacketFor(input, 1, 32, false));
    input.QueuePacket(CInputEventPacket()); // empty: dropped
    input.QueuePacket(PacketFor(input, 1, 32, true));

    std::vector<CInputEvent> events;
    input.GetEvents(events);
    // Two from the press, none from the empty packet and two from the release.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].m_pPacket, events[1].m_pPacket);
    EXPECT_NE(events[1].m_pPacket, events[2].m_pPacket);
    ASSERT_NE(events[0].m_pPacket, nullptr);
    EXPECT_EQ(events[0].m_pPacket->m_Events[1].m_Control, 21);

    // Swallowing one event's packet takes its companions with it.
    events[1].Consume(true);
    EXPECT_TRUE(events[0].IsConsumed());
    EXPECT_FALSE(events[2].IsConsumed());
    // With false only this event is marked, so its companion events[3] stays open.
    events[2].Consume(false);
    EXPECT_TRUE(events[2].IsConsumed());
    EXPECT_FALSE(events[3].IsConsumed());

    // A later reader sees the packet's consumed flag too.
    std::vector<CInputEvent> again;
    // These are new copies, so the consumed state must have reached the packet in the queue and
    // not just the first set of copies.
    input.GetEvents(again);
    EXPECT_TRUE(again[0].IsConsumed());

    // The copies in events still point at the queued packets, so their packet pointers must not be
    // followed after this.
    input.ClearEvents();
    again.clear();
    input.GetEvents(again);
    EXPECT_TRUE(again.empty());
}

TEST(InputMan, CopiedPacketPointsItsEventsAtItself)
{
    CInputEventPacket original;
    original.AddEvent(CInputEvent());
    original.AddEvent(CInputEvent());
    original.m_Consumed = 1;
    // Events point back at the packet that holds them. A plain memberwise copy would leave them
    // pointing at the source, so copying, assigning and moving all have to set the pointers again.
    CInputEventPacket copy(original);
    CInputEventPacket assigned;
    assigned = copy;
    CInputEventPacket moved(std::move(assigned));
    for (const CInputEventPacket* packet : {&copy, &moved})
    {
        EXPECT_EQ(packet->m_Consumed, 1);
        for (const CInputEvent& event : packet->m_Events)
            EXPECT_EQ(event.m_pPacket, packet);
    }
}

TEST(InputMan, ModalLayerLeavesOnlyReleaseFlaggedEventsBelow)
{
    CInputMan input;
    input.AddBinding(1, 'A', 10);
    input.AddBinding(3, 33, 1);
    input.QueuePacket(PacketFor(input, 1, 'A', false));
    input.QueuePacket(PacketFor(input, 3, 33, true));
    std::vector<CInputEvent> events;
    input.GetEvents(events);

    TestInputLayer modal;
    modal.modal = true;
    TestInputLayer below;
    int debugSeen = 0;
    // The callback sees both events before any layer can hold them back. The modal layer gets both
    // as well, and below it only the release arrives, as control -1.
    DispatchToLayers(events, [&](CInputEvent&) { ++debugSeen; }, {&modal, &below});
    EXPECT_EQ(debugSeen, 2);
    EXPECT_EQ(modal.seen.size(), 2u);
    ASSERT_EQ(below.seen.size(), 1u);
    EXPECT_EQ(below.seen[0].m_Control, -1);
}

TEST(InputMan, ControlValueTakesTheStrongestDeviceOfThePlayer)
{
    CInputMan input;
    auto* keyboard = new FakeSampler(&input);
    auto* slot2 = new FakeSampler(&input);
    auto* pad1 = new FakeSampler(&input);
    input.SetDevice(1, keyboard);
    input.SetDevice(2, slot2);
    input.SetDevice(5, pad1);
    input.AddBinding(1, 'W', 12);
    input.AddBinding(2, 'S', 12);
    input.AddBinding(5, 3, 12);
    input.AddBinding(6, 4, 12); // empty slot: skipped

    keyboard->m_Values['W'] = 1.0f;
    slot2->m_Values['S'] = 0.25f;
    pad1->m_Values[3] = 0.5f;
    // A player of -1 takes devices of any player, and a mask of -1 allows all slots. The result is
    // the largest of 1.0, 0.25 and 0.5.
    EXPECT_EQ(input.GetControlValue(12, -1, -1), 1.0f);
    EXPECT_EQ(input.GetControlValue(12, 0, -1), 1.0f);
    // Player 1 owns slots 2 and 5; the keyboard is player 0's.
    EXPECT_EQ(input.GetControlValue(12, 1, -1), 0.5f);
    // The mask has one bit for each slot. Bit 2 alone leaves out the pad in slot 5, so the weaker
    // 0.25 is the answer.
    EXPECT_EQ(input.GetControlValue(12, 1, 1 << 2), 0.25f);
    // Player 2 has slot 6, which is bound to the control but holds no device.
    EXPECT_EQ(input.GetControlValue(12, 2, -1), 0.0f);
    EXPECT_EQ(input.GetControlValue(13, -1, -1), 0.0f); // unbound

    pad1->m_Values[3] = -1.0f;
    slot2->m_Values['S'] = -1.0f;
    // Both devices of player 1 read -1, yet the result does not drop below 0.
    EXPECT_EQ(input.GetControlValue(12, 1, -1), 0.0f); // negative values never win
    EXPECT_FALSE(input.IsControlActive(12, 1));
    EXPECT_TRUE(input.IsControlActive(12, 0));
}

TEST(InputMan, PlayersOfTheDeviceSlots)
{
    // Indexed by slot: 2 and 5 belong to player 1, 6 to player 2 and 7 to player 3. The other
    // slots, and numbers outside the table, go to player 0.
    const int players[] = {0, 0, 1, 0, 0, 1, 2, 3};
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(CInputMan::GetPlayerOfSlot(slot), players[slot]) << slot;
    EXPECT_EQ(CInputMan::GetPlayerOfSlot(-1), 0);
    EXPECT_EQ(CInputMan::GetPlayerOfSlot(8), 0);
    CInputEvent event;
    event.m_DeviceSlot = 5;
    EXPECT_EQ(event.GetPlayer(), 1);
}

TEST(InputMan, CursorDevicesAnswerThroughTheirEntries)
{
    CInputMan input;
    auto* mouse = new FakeSampler(&input);
    input.SetDevice(3, mouse);
    // The slot owns the sampler and the cursor entry only refers to it, so the device is set in
    // both places but deleted once.
    input.SetCursorDevice(0, mouse);
    mouse->m_X = 12.75f;
    mouse->m_Y = -3.5f;

    int x;
    int y;
    input.GetCursorPosition(0, x, y);
    EXPECT_EQ(x, 12);
    // Converted by cutting off the fraction: -3.5 gives -3, where rounding down would give -4.
    EXPECT_EQ(y, -3);
    // An entry without a device still writes both outputs, replacing the 12 and -3 from the call
    // before.
    input.GetCursorPosition(1, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    mouse->m_Values[39] = 0.25f; // left
    mouse->m_Values[40] = 1.0f;  // right
    mouse->m_Values[41] = 0.5f;  // up
    CVector2 axes = input.GetCursorDeviceAxes(0);
    // Right minus left is 1.0 - 0.25. For y, up counts as positive and nothing is set for down.
    EXPECT_FLOAT_EQ(axes.x, 0.75f);
    EXPECT_FLOAT_EQ(axes.y, 0.5f);
    axes = input.GetCursorDeviceAxes(4);
    EXPECT_EQ(axes.x, 0.0f);
    EXPECT_EQ(axes.y, 0.0f);

    // Bit n of the mask selects cursor entry n, and ~1 has every bit but that of entry 0.
    input.SetCursorSensitivity({0.5f, 0.5f}, ~1);
    EXPECT_EQ(mouse->m_SensitivityX, 0.0f); // entry 0 not in the mask
    input.SetCursorSensitivity({0.5f, -0.5f}, -1);
    EXPECT_EQ(mouse->m_SensitivityY, -0.5f);

    mouse->m_X = 150.0f;
    mouse->m_Y = 75.0f;
    CBox box;
    box.min = {100.0f, 50.0f, 0.0f};
    box.max = {200.0f, 100.0f, 0.0f};
    CVector2 picked{};
    // The position becomes a fraction of the box: (150 - 100) / 100 and (75 - 50) / 50 are both
    // 0.5.
    EXPECT_TRUE(input.PickWithCursor(box, picked, false, 0));
    EXPECT_FLOAT_EQ(picked.x, 0.5f);
    EXPECT_FLOAT_EQ(picked.y, 0.5f);

    // Replacing the device takes it out of the cursor entries.
    bool deleted = false;
    // This deletes the old sampler, so mouse must not be used from here on. The cursor entry has
    // to be emptied too, or it would point at a deleted object.
    input.SetDevice(3, new FakeSampler(&input, &deleted));
    EXPECT_EQ(input.GetCursorDevice(0), nullptr);
    input.SetDevice(3, nullptr);
    EXPECT_TRUE(deleted);
}

// The mouse sampler is the mouse slot's device while that is one, whatever
// the slot held before and whatever the other slots hold.
TEST(InputMan, MouseSamplerFollowsTheMouseSlot)
{
    CInputMan input;
    EXPECT_EQ(input.GetMouseSampler(), nullptr);
    auto* mouse = new CWin32MouseSampler(&input);
    input.SetDevice(CInputMan::kMouseSlot, mouse);
    EXPECT_EQ(input.GetMouseSampler(), mouse);
    // A sampler of another kind in the mouse slot is not reported as the mouse sampler. Below, a
    // real mouse sampler in the next slot does not count either.
    input.SetDevice(CInputMan::kMouseSlot, new FakeSampler(&input));
    EXPECT_EQ(input.GetMouseSampler(), nullptr);
    input.SetDevice(CInputMan::kMouseSlot + 1, new CWin32MouseSampler(&input));
    EXPECT_EQ(input.GetMouseSampler(), nullptr);
    auto* again = new CWin32MouseSampler(&input);
    input.SetDevice(CInputMan::kMouseSlot, again);
    EXPECT_EQ(input.GetMouseSampler(), again);
    input.SetDevice(CInputMan::kMouseSlot, nullptr);
    EXPECT_EQ(input.GetMouseSampler(), nullptr);
}

TEST(InputMan, DestructionDeletesTheDevicesAndTheGlobal)
{
    bool deleted = false;
    {
        // The scope ends the manager while a device, a binding and a queued packet are still in
        // it. The flag is declared outside because the sampler's destructor writes to it.
        CInputMan input;
        EXPECT_EQ(CInputMan::GetGlobal(), &input);
        input.SetDevice(7, new FakeSampler(&input, &deleted));
        input.AddBinding(7, 1, 1);
        input.QueuePacket(PacketFor(input, 7, 1, false));
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(CInputMan::GetGlobal(), nullptr);
}

TEST(InputMan, MapPointToBox)
{
    struct Case
    {
        int x, y;
        float minX, minY, maxX, maxY;
        bool clamp;
        bool result;
        float u, v;
    };
    // Each coordinate is (point - min) / (max - min). In the clamped case 250 would give 1.5 and
    // is held at 1, and 40 would give -0.2 and is held at 0. A box without width or height fails
    // even with clamping, as there is nothing to divide by. In the last case the corner 0.5 is cut
    // to 0 for the inside test, so the point 0 is not clamped, but the division uses the full
    // values: -0.5 / 10 is -0.05.
    const Case cases[] = {
        {150, 75, 100, 50, 200, 100, false, true, 0.5f, 0.5f},
        {100, 100, 100, 50, 200, 100, false, true, 0.0f, 1.0f}, // bounds inclusive
        {250, 75, 100, 50, 200, 100, false, false, 0, 0},
        {250, 40, 100, 50, 200, 100, true, true, 1.0f, 0.0f},
        {150, 75, 100, 50, 100, 100, true, false, 0, 0},              // no width
        {150, 75, 100, 50, 200, 50, true, false, 0, 0},               // no height
        {0, 0, 0.5f, 0.5f, 10.5f, 10.5f, true, true, -0.05f, -0.05f}, // corners truncated
    };
    for (const Case& c : cases)
    {
        CBox box;
        box.min = {c.minX, c.minY, 5.0f}; // z plays no part
        box.max = {c.maxX, c.maxY, -5.0f};
        CVector2 out{};
        EXPECT_EQ(MapPointToBox(c.x, c.y, box, out, c.clamp), c.result) << c.x << "," << c.y;
        // On failure the contents of the output are left unchecked, so callers should go by the
        // result.
        if (c.result)
        {
            EXPECT_FLOAT_EQ(out.x, c.u);
            EXPECT_FLOAT_EQ(out.y, c.v);
        }
    }
}

TEST(InputMan, ScreenCoordinatesFollowTheGameScreen)
{
    {
        CInputMan input;
        EXPECT_EQ(ToCentredScreen(400.0f, 300.0f).x, 0.0f); // no host: size unknown
        EXPECT_EQ(ToUnitScreen(400.0f, 300.0f).x, 0.0f);

        TestInputHost host;
        input.SetHost(&host);
        // The numbers fit a screen of 800 by 600. Centred coordinates divide both axes by half the
        // width, so the top edge is (0 - 300) / 400 = -0.75 and not -1.
        const CVector2 centred = ToCentredScreen(800.0f, 0.0f);
        EXPECT_FLOAT_EQ(centred.x, 1.0f);
        EXPECT_FLOAT_EQ(centred.y, -0.75f);
        // Unit coordinates divide each axis by its own size: 200 / 800 and 450 / 600.
        const CVector2 unit = ToUnitScreen(200.0f, 450.0f);
        EXPECT_FLOAT_EQ(unit.x, 0.25f);
        EXPECT_FLOAT_EQ(unit.y, 0.75f);
        // The host was declared after the manager and is destroyed first, so it is taken out
        // before that.
        input.SetHost(nullptr);
    }
    EXPECT_EQ(ToCentredScreen(1.0f, 1.0f).x, 0.0f); // no input manager at all
}

TEST(InputMan, PollingReadsTheSettingsTable)
{
    CInputMan input;
    auto* keyboard = new FakeSampler(&input);
    input.SetDevice(1, keyboard);
    keyboard->m_Values['W'] = 1.0f;
    {
        CSettings settings;
        settings.SetDefaultBindings();
        settings.SetBinding(1, 12, 'Q', false);
        settings.ApplyBindings(&input);
        // W is held down but the control is now bound to Q, so the value is 0.
        EXPECT_EQ(input.GetControlValue(12, 0, -1), 0.0f);

        // Rebound, not yet applied: polling sees the new key, events the old.
        settings.SetBinding(1, 12, 'W', false);
        EXPECT_EQ(input.GetControlValue(12, 0, -1), 1.0f);
        EXPECT_TRUE(input.IsControlActive(12, 0));
        EXPECT_TRUE(std::any_of(input.GetBindings().begin(), input.GetBindings().end(),
                                [](const CInputBinding& b)
                                { return b.m_Control == 12 && b.m_Code == 'Q'; }));
    }
    // Without the settings, the manager's own list (still Q) answers.
    EXPECT_EQ(input.GetBindingTable(), nullptr);
    // The rebinding to W was not applied to the manager's list, so the held W no longer counts and
    // Q has to be pressed.
    EXPECT_EQ(input.GetControlValue(12, 0, -1), 0.0f);
    keyboard->m_Values['Q'] = 1.0f;
    EXPECT_EQ(input.GetControlValue(12, 0, -1), 1.0f);
}
