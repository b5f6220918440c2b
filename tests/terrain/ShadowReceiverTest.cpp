/*
 * Checks which faces a CShadowReceiver redraws or draws when its light changes, a decoration
 * leaves or a patch node asks for its shadows. The rasterizer draws nothing and keeps pairs of
 * first face and face count, where slot i owns the four faces from 4 * i. The fixture links one
 * light and one receiver by hand and fills three slots from two casters. The receiver remembers
 * what it has drawn, so the order of updates within a test matters: the first draws everything,
 * later ones only what changed.
 */
#include "terrain/ShadowReceiver.h"

#include "core/math/XForm.h"
#include "lighting/Light.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "terrain/PatchGroup.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
// Writes down the face ranges drawn for an instance.
class CRangeRasterizer : public CRasterizerInterface
{
public:
    CLockedSurfaceInfo* GetLockedSurfaceInfo() override { return &m_Info; }
    CLockedSurfaceInfo* LockBackBuffer() override { return nullptr; }
    CLockedSurfaceInfo* LockAuxSurface() override { return nullptr; }
    const uint32_t* GetFrameStats() override { return m_Stats; }
    const uint32_t* GetSecondaryStats() override { return m_Stats; }
    void DrawTriangles(const CScreenVertex*, int32_t, const uint16_t*, int32_t, CMaterial*,
                       CMaterial*, uint32_t) override
    {
    }
    void DrawInstanceSectionRange(CRenderableInstance*, int32_t, int32_t firstFace,
                                  int32_t faceCount) override
    {
        // The instance and section index are dropped; the face range is what the tests compare.
        m_Ranges.emplace_back(firstFace, faceCount);
    }

    CLockedSurfaceInfo m_Info;
    uint32_t m_Stats[10] = {};
    std::vector<std::pair<int32_t, int32_t>> m_Ranges;
};

class CStandInCaster : public IDecorationShadowCaster
{
public:
    // Without a mesh the caster only fills a slot, where it is known by its address.
    CMeshInstance* GetShadowCasterInstance() override { return nullptr; }
};

using Ranges = std::vector<std::pair<int32_t, int32_t>>;

class ShadowReceiverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Context.Init(&m_Rasterizer, nullptr);
        CXForm down;
        down.SetIdentity();
        down.orientation.row[0] = {0.0f, 0.0f, -1.0f};
        down.orientation.row[1] = {0.0f, 1.0f, 0.0f};
        down.orientation.row[2] = {1.0f, 0.0f, 0.0f};
        // Replaces the constructor's white with the 0.5 grey from which the colour test starts
        // counting, and enables the light.
        m_Light.SetParams({0.5f, 0.5f, 0.5f}, down, CLight::kFlagEnabled, 10.0f, 10.0f, 5.0f, 5.0f);
        m_Receiver.m_pLight = &m_Light;
        // The link runs both ways, so both ends are set.
        m_Light.m_pShadowReceiver = &m_Receiver;
        // Caster A holds two slots, so removing it has to free more than the first match.
        m_Receiver.m_Slots = {&m_A, &m_B, &m_A};
    }

    Ranges Update()
    {
        // Cleared first, so the result holds the ranges of this update alone.
        m_Rasterizer.m_Ranges.clear();
        m_Receiver.Update(m_Context);
        return m_Rasterizer.m_Ranges;
    }

    CRangeRasterizer m_Rasterizer;
    CRenderContext m_Context;
    // Declared before m_Receiver and so destroyed after it: the receiver's destructor reaches into
    // the light to clear its link.
    CDirectionalLight m_Light{
        {1.0f, 1.0f, 1.0f}, CXForm().SetIdentity(), 0, 1.0f, 1.0f, 1.0f, 1.0f};
    CStandInCaster m_A, m_B;
    CShadowReceiver m_Receiver;
};

// A shadow colour moved by more than 0.1 over the three channels redraws
// every face (four a slot); 0.05 of light in each channel does, 0.03 not.
// Changes count from the colour of the last full redraw.
TEST_F(ShadowReceiverTest, ALightColourChangeRedrawsEveryFaceOnlyWhenLarge)
{
    // Nothing has been drawn yet, so all 3 * 4 = 12 faces are.
    EXPECT_EQ(Update(), (Ranges{{0, 12}}));
    EXPECT_EQ(Update(), Ranges{});
    const struct
    {
        float step;
        Ranges drawn;
    } steps[] = {{0.05f, {{0, 12}}}, {0.03f, {}}, {-0.08f, {{0, 12}}}};
    float grey = 0.5f;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.step);
        // The steps add up: 0.55 redraws, 0.58 is only 0.03 from that and draws nothing, and 0.50
        // is 0.05 from 0.55 and redraws.
        grey += step.step;
        m_Light.SetColor({grey, grey, grey});
        EXPECT_EQ(Update(), step.drawn);
    }
}

TEST_F(ShadowReceiverTest, RemovingADecorationFreesItsSlotsAndRedrawsTheirFaces)
{
    // Uses up the first full redraw, so that the ranges below come from the removal.
    Update();
    std::vector<uint32_t> slots;
    m_Receiver.FindCasterSlots(&m_A, slots);
    EXPECT_EQ(slots, (std::vector<uint32_t>{0, 2}));
    m_Receiver.RemoveCaster(&m_A);
    // Freed slots become null in place, so B keeps index 1 and its faces 4 to 7.
    EXPECT_EQ(m_Receiver.m_Slots, (std::vector<IDecorationShadowCaster*>{nullptr, &m_B, nullptr}));
    // Slots 0 and 2 start at faces 0 and 8. B's faces lie between them, so the ranges stay
    // separate.
    EXPECT_EQ(Update(), (Ranges{{0, 4}, {8, 4}}));
    EXPECT_EQ(Update(), Ranges{});
}

// A node draws the registration of the first node, climbing from it, that
// covers the patch threshold or holds registrations; a receiver without
// slots draws nothing.
TEST_F(ShadowReceiverTest, NodesDrawTheRegistrationsTheyClimbTo)
{
    CShadowReceiver other;
    CPatchNode root, middle;
    CPatchChild leaf(true);
    root.m_SquareCount = 64;
    // With a threshold of 16 the climb passes this node and ends at the root's 64 squares; with 4
    // it stops here, where the list is empty.
    middle.m_SquareCount = 4;
    middle.m_pParent = &root;
    leaf.m_pParent = &middle;
    // Each registered unit is two faces: offset 3 and count 2 give the range {6, 4}.
    root.m_Receivers.push_back({&m_Receiver, 3, 2});
    m_Receiver.m_PatchThreshold = 16;

    const struct
    {
        const char* name;
        int32_t threshold;
        bool otherAtMiddle;
        bool slots;
        Ranges drawn;
    } cases[] = {
        {"climbs to the root", 16, false, true, {{6, 4}}},
        {"stops at a node with registrations", 16, true, true, {}},
        {"stops at the threshold", 4, false, true, {}},
        {"without slots", 16, false, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Receiver.m_PatchThreshold = c.threshold;
        // Drops the registration left by an earlier case.
        middle.m_Receivers.clear();
        if (c.otherAtMiddle)
            middle.m_Receivers.push_back({&other, 0, 1});
        // The slots are not filled again, so the case without them has to come last.
        if (!c.slots)
            m_Receiver.m_Slots.clear();
        m_Rasterizer.m_Ranges.clear();
        m_Receiver.DrawForNode(&leaf, m_Context);
        EXPECT_EQ(m_Rasterizer.m_Ranges, c.drawn);
    }
    // The last case left the middle's list empty, yet it is the one returned: this lookup takes
    // the parent's list and does not climb on.
    EXPECT_EQ(GetRegistrationList(&leaf), &middle.m_Receivers);
}

TEST_F(ShadowReceiverTest, TheLightForgetsAReceiverThatGoes)
{
    {
        // The inner scope runs the destructor before the check, while the light is still alive.
        CShadowReceiver receiver;
        receiver.m_pLight = &m_Light;
        m_Light.m_pShadowReceiver = &receiver;
    }
    EXPECT_EQ(m_Light.m_pShadowReceiver, nullptr);
}
} // namespace
