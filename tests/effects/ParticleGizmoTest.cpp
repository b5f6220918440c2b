// What the generator and acceleration records draw in the parameter
// editor's world view.

#include "assets/ParamEditorInterface.h"
#include "assets/ParamManager.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/XForm.h"
#include "effects/ParticleGenerator.h"
#include "effects/ParticleModuleConstants.h"
#include "render/RenderContext.h"
#include "tests/effects/ParticleFixture.h"
#include "tests/render/RecordingRasterizer.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace
{
struct Line
{
    CVector3 from;
    CVector3 to;
    uint32_t colour;
};

// Keeps every line with the colour the caller gave it (the context hands
// lines on at half brightness, losing each channel's lowest bit).
class CGizmoLines : public testing_support::CRecordingRasterizer
{
public:
    CGizmoLines() { m_bHardwareTransform = true; }
    void DrawLine(const CVector3& from, const CVector3& to, const CColor& fromColor,
                  const CColor& toColor) override
    {
        m_Drawn.push_back({from, to, ((fromColor.GetWord() * 2) & 0x00FEFEFEu) | 0xFF000000u});
        CRecordingRasterizer::DrawLine(from, to, fromColor, toColor);
    }
    std::vector<Line> m_Drawn;
};

// The editor as the records see it: open, drawing in a given frame.
class CFramedEditor : public CParamEditorInterface
{
public:
    static inline CXForm s_Frame = CXForm().SetIdentity();
    static std::unique_ptr<CParamEditorInterface> Make()
    {
        return std::make_unique<CFramedEditor>();
    }
    bool Open(const CBox*) override { return m_bOpen = true; }
    void SetValue(CParamDef*, void*, const char*) override {}
    void Close() override { m_bOpen = false; }
    bool IsOpen() const override { return m_bOpen; }
    int DrawGizmos(CRenderContext*) override { return 0; }
    CBox GetWorldViewBox() const override { return CBox(); }
    CXForm GetEditTransform() const override { return s_Frame; }

private:
    bool m_bOpen = false;
};

// A colour as the line counter sees it.
constexpr uint32_t Seen(uint32_t colour)
{
    return colour & 0xFFFEFEFEu;
}
constexpr uint32_t kGreen = Seen(0xFF00FF00u), kYellow = Seen(0xFFFFFF00u),
                   kWhite = Seen(0xFFFFFFFFu), kRed = Seen(0xFFFF0000u), kBlue = Seen(0xFF0000FFu);
// Lines of the debug shapes: a wire sphere, an arrow, a box, a full circle
// (steps of at most 0.2 over 2 pi).
constexpr int kSphere = 24, kArrow = 3, kBox = 12, kCircle = 31;

bool Near(const CVector3& a, const CVector3& b)
{
    return (a - b).Length() < 1e-4f;
}

class ParticleGizmos : public particle_testing::ParticleFixture
{
protected:
    void TearDown() override
    {
        m_Owned.clear();
        if (m_bEditorOpen)
        {
            m_Params->CloseParamEditor();
            CParamManager::SetEditorFactory(nullptr);
        }
        if (m_pBox)
            m_pBox->SetEditPanel(nullptr);
        ParticleFixture::TearDown();
    }

    // A fresh value of the record, kept until the test ends.
    void* Fresh(const char* name)
    {
        CParticleConstantsParamDef* def = ConstantsDef(name);
        EXPECT_NE(def, nullptr) << name;
        if (!def)
            return nullptr;
        void* value = def->CreateValue();
        m_Owned.emplace_back(value, [def](void* v) { def->DeleteValue(v); });
        return value;
    }
    static void* Member(const char* name, void* value, unsigned index)
    {
        return ParamOffset(value, ConstantsDef(name)->Offset(index));
    }
    std::vector<Line> Draw(const char* name, void* value)
    {
        CGizmoLines rasterizer;
        CRenderContext context;
        context.Init(&rasterizer, nullptr);
        context.SetCameraAndViewport(testing_support::MakeTestCamera(), nullptr);
        EXPECT_TRUE(context.BeginPass(nullptr, nullptr, true));
        ConstantsDef(name)->DrawEditGizmo(&context, value);
        context.DetachRasterizer();
        return rasterizer.m_Drawn;
    }
    static std::map<uint32_t, int> Count(const std::vector<Line>& lines)
    {
        std::map<uint32_t, int> count;
        for (const Line& line : lines)
            ++count[line.colour];
        return count;
    }
    static std::vector<Line> OfColour(const std::vector<Line>& lines, uint32_t colour)
    {
        std::vector<Line> kept;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                     [&](const Line& line) { return line.colour == colour; });
        return kept;
    }
    // A frame turned a quarter about z (its x along the world's y), at the
    // position.
    static CXForm QuarterTurnAt(const CVector3& position)
    {
        CXForm frame;
        frame.SetIdentity();
        frame.RotateAboutZ(1.5707964f);
        frame.position = position;
        return frame;
    }
    // Opens an editor drawing in the frame.
    void OpenEditorIn(const CXForm& frame)
    {
        CFramedEditor::s_Frame = frame;
        CParamManager::SetEditorFactory(CFramedEditor::Make);
        ASSERT_TRUE(m_Params->OpenParamEditor(nullptr));
        m_bEditorOpen = true;
    }

    std::vector<std::unique_ptr<void, std::function<void(void*)>>> m_Owned;
    bool m_bEditorOpen = false;
    CParamDef* m_pBox = nullptr;
};

// The emission envelope twice in green, over the box shrunk and grown by
// half the variance; the velocity envelope, placed at the emit box's
// centre, in yellow; and the arrow from one centre to the other.
TEST_F(ParticleGizmos, TheGeneratorDrawsBothEnvelopesAndTheArrowBetweenThem)
{
    using namespace ParticleGeneratorMembers;
    const char* kName = "VolumeGenerator";
    void* value = Fresh(kName);
    ASSERT_NE(value, nullptr);
    Store(Member(kName, value, kEmitBox), CBox{{1.0f, -1.0f, -1.0f}, {3.0f, 1.0f, 1.0f}});
    Store(Member(kName, value, kBoundaryVariance), 0.4f);
    const std::vector<Line> lines = Draw(kName, value);
    EXPECT_EQ(Count(lines),
              (std::map<uint32_t, int>{{kGreen, 2 * kBox}, {kYellow, 2 * kBox}, {kBlue, kArrow}}));

    // Green: the corners of (1.2, -0.8, -0.8)..(2.8, 0.8, 0.8) and of
    // (0.8, -1.2, -1.2)..(3.2, 1.2, 1.2).
    for (const Line& line : OfColour(lines, kGreen))
        for (const CVector3& end : {line.from, line.to})
        {
            const float h = std::fabs(end.y);
            EXPECT_TRUE(std::fabs(h - 0.8f) < 1e-4f || std::fabs(h - 1.2f) < 1e-4f) << end.y;
            EXPECT_NEAR(std::fabs(end.x - 2.0f), h, 1e-4f);
            EXPECT_NEAR(std::fabs(end.z), h, 1e-4f);
        }
    // Yellow: the default velocities (-0.5, -0.5, 0.5)..(0.5, 0.5, 1.5),
    // moved to the emit box's centre (2, 0, 0), without variance: the box
    // drawn twice over the same corners.
    for (const Line& line : OfColour(lines, kYellow))
        for (const CVector3& end : {line.from, line.to})
        {
            EXPECT_NEAR(std::fabs(end.x - 2.0f), 0.5f, 1e-4f);
            EXPECT_NEAR(std::fabs(end.y), 0.5f, 1e-4f);
            EXPECT_TRUE(std::fabs(end.z - 0.5f) < 1e-4f || std::fabs(end.z - 1.5f) < 1e-4f);
        }
    // The arrow's shaft runs from the emit box's centre to the velocity
    // box's.
    const std::vector<Line> arrow = OfColour(lines, kBlue);
    ASSERT_FALSE(arrow.empty());
    EXPECT_TRUE(Near(arrow[0].from, {2.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(arrow[0].to, {2.0f, 0.0f, 1.0f}));
}

// Every envelope shape, drawn over the default boxes: the emit box
// (-0.5..0.5 on each axis) and, above it, the velocity box.
TEST_F(ParticleGizmos, EachEnvelopeShapeHasItsOutline)
{
    using namespace ParticleGeneratorMembers;
    const char* kName = "VolumeGenerator";
    void* value = Fresh(kName);
    ASSERT_NE(value, nullptr);
    const struct
    {
        int32_t shape;
        int lines; // per envelope
    } cases[] = {
        {kEnvelopePoint, kSphere},
        {kEnvelopeBox, kBox},
        {kEnvelopeSphere, kSphere},
        {kEnvelopeSphericalShell, kSphere},
        {kEnvelopeSphereCW, kSphere},
        {kEnvelopePyramid, 4},
        {kEnvelopeCone, 4 + kCircle},
        {kEnvelopeCylinder, 4 + 2 * kCircle},
        {kEnvelopeCylinderShell, 4 + 2 * kCircle},
        {9, 0},
    };
    for (const auto& c : cases)
    {
        Store(Member(kName, value, kGeometryType), c.shape);
        const std::vector<Line> green = OfColour(Draw(kName, value), kGreen);
        EXPECT_EQ(int(green.size()), 2 * c.lines) << "shape " << c.shape;
        float reach = 0.0f;
        for (const Line& line : green)
            for (const CVector3& end : {line.from, line.to})
                reach = std::max(reach, end.Length());
        switch (c.shape)
        {
        case kEnvelopePoint:
            EXPECT_NEAR(reach, 0.1f, 1e-4f) << "a small sphere at the centre";
            break;
        case kEnvelopeSphere:
        case kEnvelopeSphericalShell:
        case kEnvelopeSphereCW:
            EXPECT_NEAR(reach, 0.5f, 1e-4f) << "a sphere filling the box";
            break;
        case kEnvelopePyramid:
            // From the apex at the top centre to the base's corners.
            for (const Line& line : green)
            {
                EXPECT_TRUE(Near(line.from, {0.0f, 0.0f, 0.5f}));
                EXPECT_NEAR(std::fabs(line.to.x), 0.5f, 1e-4f);
                EXPECT_NEAR(std::fabs(line.to.y), 0.5f, 1e-4f);
                EXPECT_NEAR(line.to.z, -0.5f, 1e-4f);
            }
            break;
        case kEnvelopeCone:
        case kEnvelopeCylinder:
        case kEnvelopeCylinderShell:
            // Edges and circles touch the box's sides, never its corners.
            for (const Line& line : green)
                for (const CVector3& end : {line.from, line.to})
                {
                    EXPECT_LE(std::hypot(end.x, end.y), 0.5f + 1e-4f);
                    EXPECT_TRUE(Near(end, {0.0f, 0.0f, 0.5f}) || std::fabs(end.z) > 0.5f - 1e-4f)
                        << "only the apex and the circles' planes";
                }
            break;
        default:
            break;
        }
    }
}

// The arrow follows the Box panel: red while it moves a box, green while
// it scales one, blue otherwise.
TEST_F(ParticleGizmos, TheGeneratorsArrowTakesTheBoxPanelsModeColour)
{
    const char* kName = "VolumeGenerator";
    void* value = Fresh(kName);
    ASSERT_NE(value, nullptr);
    m_pBox = m_Params->FindParamDef("Box");
    ASSERT_NE(m_pBox, nullptr);
    C3DUIContainer panel;
    for (const char* name : {"Pick", "Move", "Focus", "Scale"})
    {
        auto* button = new C3DUIButton();
        button->SetName(name);
        button->SetState(UIState::kNormal);
        panel.AddElement(button);
    }
    m_pBox->SetEditPanel(&panel);
    const struct
    {
        const char* on;
        int32_t state;
        uint32_t colour;
    } cases[] = {{nullptr, 0, kBlue},
                 {"Move", UIState::kSelected, kRed},
                 {"Scale", UIState::kSelectedOver, kGreen},
                 {"Scale", UIState::kOver, kBlue},
                 {"Pick", UIState::kSelected, kBlue}};
    for (const auto& c : cases)
    {
        for (const char* name : {"Pick", "Move", "Focus", "Scale"})
            panel.FindElementByName(name)->SetState(UIState::kNormal);
        if (c.on)
            panel.FindElementByName(c.on)->SetState(c.state);
        const std::map<uint32_t, int> count = Count(Draw(kName, value));
        const int envelopes = c.colour == kGreen ? 2 * kBox : 0;
        EXPECT_EQ(count.count(c.colour) ? count.at(c.colour) : 0, envelopes + kArrow)
            << (c.on ? c.on : "none");
    }
    m_pBox->SetEditPanel(nullptr);
}

// The planar arrow is one unit long from the emitter; relative to the
// emitter its direction is taken into the emitter's frame, as the module
// does. Today's default, (0, 0, -4), points straight down.
TEST_F(ParticleGizmos, ThePlanarAccelerationIsAWhiteArrowAlongItsDirection)
{
    using namespace ParticleAccelerationMembers;
    const char* kName = "PlanarAcceleration";
    void* value = Fresh(kName);
    ASSERT_NE(value, nullptr);
    const CXForm frame = QuarterTurnAt({5.0f, 0.0f, 0.0f});
    OpenEditorIn(frame);

    std::vector<Line> lines = Draw(kName, value);
    EXPECT_EQ(Count(lines), (std::map<uint32_t, int>{{kWhite, kArrow}}));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(Near(lines[0].from, {5.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(lines[0].to, {5.0f, 0.0f, -1.0f}));

    Store(Member(kName, value, kPlanarDirection), CVector3{0.0f, 3.0f, 0.0f});
    Store(Member(kName, value, kPlanarRelativeToEmitter), int32_t(1));
    const CVector3 turned = frame.WorldToLocalVector({0.0f, 1.0f, 0.0f});
    lines = Draw(kName, value);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(Near(lines[0].to, CVector3{5.0f, 0.0f, 0.0f} + turned));

    // No direction, no arrow.
    Store(Member(kName, value, kPlanarDirection), CVector3{0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Draw(kName, value).empty());
}

// Axes at the point: placed by the edit transform relative to the
// emitter, else at the world position with the world's axes.
TEST_F(ParticleGizmos, ThePointAccelerationIsAxesAtItsLocation)
{
    using namespace ParticleAccelerationMembers;
    const char* kName = "PointAcceleration";
    void* value = Fresh(kName);
    ASSERT_NE(value, nullptr);
    const CXForm frame = QuarterTurnAt({0.0f, 0.0f, 10.0f});
    OpenEditorIn(frame);
    Store(Member(kName, value, kPointLocation), CVector3{2.0f, 0.0f, 0.0f});

    std::vector<Line> lines = Draw(kName, value);
    EXPECT_EQ(Count(lines),
              (std::map<uint32_t, int>{{kRed, kArrow}, {kGreen, kArrow}, {kBlue, kArrow}}));
    // The red shaft runs along the frame's first axis from the placed point.
    const CVector3 placed = frame.TransformPoint({2.0f, 0.0f, 0.0f});
    ASSERT_EQ(OfColour(lines, kRed).size(), size_t(kArrow));
    EXPECT_TRUE(Near(OfColour(lines, kRed)[0].from, placed));
    EXPECT_TRUE(Near(OfColour(lines, kRed)[0].to, placed + frame.Row(0)));

    Store(Member(kName, value, kPointRelativeToEmitter), int32_t(0));
    lines = Draw(kName, value);
    ASSERT_EQ(OfColour(lines, kRed).size(), size_t(kArrow));
    EXPECT_TRUE(Near(OfColour(lines, kRed)[0].from, {2.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(Near(OfColour(lines, kRed)[0].to, {3.0f, 0.0f, 0.0f}));
}

// A white line along the pole with axes at both ends.
TEST_F(ParticleGizmos, ThePoleAccelerationIsItsSegmentWithAxesAtBothEnds)
{
    using namespace ParticleAccelerationMembers;
    const char* kName = "PoleAcceleration";
    void* value = Fresh(kName);
    ASSERT_NE(value, nullptr);
    CXForm frame;
    frame.SetIdentity();
    frame.position = {1.0f, 1.0f, 0.0f};
    OpenEditorIn(frame);
    Store(Member(kName, value, kPoleDirection), CVector3{0.0f, 0.0f, 2.0f});

    const struct
    {
        int32_t relative;
        CVector3 a, b;
    } cases[] = {{1, {1.0f, 1.0f, 4.0f}, {1.0f, 1.0f, 6.0f}},
                 {0, {0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 6.0f}}};
    for (const auto& c : cases)
    {
        Store(Member(kName, value, kPoleRelativeToEmitter), c.relative);
        const std::vector<Line> lines = Draw(kName, value);
        EXPECT_EQ(Count(lines),
                  (std::map<uint32_t, int>{
                      {kWhite, 1}, {kRed, 2 * kArrow}, {kGreen, 2 * kArrow}, {kBlue, 2 * kArrow}}));
        const std::vector<Line> pole = OfColour(lines, kWhite);
        ASSERT_EQ(pole.size(), 1u);
        EXPECT_TRUE(Near(pole[0].from, c.a) && Near(pole[0].to, c.b)) << c.relative;
        int ends = 0;
        for (const Line& line : OfColour(lines, kBlue))
            ends += Near(line.from, c.a) || Near(line.from, c.b);
        EXPECT_EQ(ends, 2) << "an axis shaft starts at each end";
    }
}

} // namespace
