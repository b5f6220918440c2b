// What the spawn and sound-cue records draw in the parameter editor's world
// view.

#include "ai/AILeafActions.h"
#include "core/math/Color.h"
#include "render/RenderContext.h"
#include "tests/ai/AITestSupport.h"
#include "tests/ai/LineColours.h"
#include "tests/effects/RecordingSoundMan.h"
#include "tests/render/RecordingRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

using namespace ai_test;
using namespace ai_layout;

namespace
{
struct Drawing
{
    std::map<uint32_t, int> lines;
    std::vector<CVector3> ends;
};

Drawing DrawGizmo(CParamDef* def, void* value)
{
    ai_test::CLineColours rasterizer;
    CRenderContext context;
    context.Init(&rasterizer, nullptr);
    context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
    EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
    def->DrawEditGizmo(&context, value);
    context.DetachRasterizer();
    return {rasterizer.m_Lines, rasterizer.m_LineEnds};
}

// A colour as the line counter sees it.
uint32_t Seen(uint32_t colour)
{
    return colour & 0xFFFEFEFEu;
}

template <typename T>
void Put(void* record, uint32_t offset, const T& value)
{
    std::memcpy(ParamOffset(record, offset), &value, sizeof(value));
}

CXForm Place(float x, float y, float z)
{
    CXForm place;
    place.SetIdentity();
    place.position = {x, y, z};
    return place;
}

// Knows its cues' names and categories: cue i is in category i.
class CCategorisedSounds : public effect_testing::CRecordingSoundMan
{
public:
    using CRecordingSoundMan::CRecordingSoundMan;
    const char* GetCueName(int32_t cue) override
    {
        return cue >= 0 && size_t(cue) < m_Cues.size() ? m_Cues[size_t(cue)].name.c_str() : nullptr;
    }
    int GetCueCategory(int32_t cue) override { return GetCueName(cue) ? cue : 0; }
};

using RecordGizmos = AIWorld;
constexpr int kSphere = 24, kArrow = 3, kBox = 12;
} // namespace

// A spawn point is a wire sphere of radius 0.5 in its class's colour; class
// -1 draws nothing.
TEST_F(RecordGizmos, ASpawnPointIsASphereInItsClassColour)
{
    CParamDef* spawn = Def("SpawnParams");
    ASSERT_NE(spawn, nullptr);
    Value record(spawn, spawn->CreateValue());
    Put(record.Get(), kSpawnPoint, Place(10.0f, 1.0f, 2.0f));
    const struct
    {
        int32_t characterClass;
        uint32_t colour;
    } cases[] = {{0, 0xFFFFFFFFu}, {1, 0xFF558D52u}, {2, 0xFF17CC89u}};
    for (const auto& c : cases)
    {
        Put(record.Get(), kSpawnClass, c.characterClass);
        const Drawing drawn = DrawGizmo(spawn, record.Get());
        EXPECT_EQ(drawn.lines, (std::map<uint32_t, int>{{Seen(c.colour), kSphere}}))
            << c.characterClass;
        for (const CVector3& end : drawn.ends)
            EXPECT_NEAR((end - CVector3{10.0f, 1.0f, 2.0f}).Length(), 0.5f, 1e-4f);
    }
    Put(record.Get(), kSpawnClass, int32_t(-1));
    EXPECT_TRUE(DrawGizmo(spawn, record.Get()).lines.empty());
}

// The emitter is drawn white without a valid cue, else in its category's
// colour; a point is spheres of 0.5 and of the cue's range, a cone adds its
// direction, a region is its box, and a 2D sound has none.
TEST_F(RecordGizmos, ASoundEmitterIsDrawnInItsCuesColour)
{
    CCategorisedSounds sounds{{{"drip"}, {"wind", true, false, 20.0f}}};
    CParamDef* options = Def("CueSoundOptions");
    ASSERT_NE(options, nullptr);
    Value record(options, options->CreateValue());
    Put(record.Get(), kCueOrientation, Place(10.0f, 0.0f, 0.0f));
    Put(record.Get(), kCueRegion, CBox{{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}});
    const uint32_t white = Seen(0xFFFFFFFFu), green = Seen(0xFF80FF80u);
    const struct
    {
        int32_t cue;
        int32_t type;
        std::map<uint32_t, int> lines;
    } cases[] = {
        {-1, 1, {{white, kSphere}}},    {7, 1, {{white, kSphere}}}, // no such cue
        {1, 1, {{green, 2 * kSphere}}}, {1, 2, {{green, 2 * kSphere + kArrow}}},
        {-1, 3, {{white, kBox}}},       {1, 0, {}},
    };
    for (const auto& c : cases)
    {
        Put(record.Get(), kCueSound, c.cue);
        Put(record.Get(), kCueEmitterType, c.type);
        const Drawing drawn = DrawGizmo(options, record.Get());
        EXPECT_EQ(drawn.lines, c.lines) << "cue " << c.cue << ", type " << c.type;
        if (c.cue == 1 && c.type == 1)
        {
            int far = 0;
            for (const CVector3& end : drawn.ends)
                far += std::fabs((end - CVector3{10.0f, 0.0f, 0.0f}).Length() - 20.0f) < 1e-3f;
            EXPECT_EQ(far, 2 * kSphere) << "the outer sphere has the cue's range";
        }
    }
}
