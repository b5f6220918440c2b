// The graph the parameter editor draws beside a function's kinds.
#include "assets/FunctionNodeParamDef.h"
#include "tests/editors/ParamEditorFixture.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace param_editor_test;

namespace
{
// The editor on a record of one function.
class ParamEditorGraph : public ParamEditorOnScreen
{
protected:
    const char* RecordName() const override { return "GraphRecord"; }
    std::vector<EditedMember> Members() const override { return {{"Function", "Timing"}}; }

    // The function of the text (its type and data) becomes the member's value, and the editor
    // shows the record anew.
    void SetFunction(const char* text)
    {
        CParamDef* function = m_pRecord->GetMemberDef(m_pValue, 0);
        function->ReadValueText(Member(0), text);
        m_pManager->EditValue(m_pRecord, m_pValue, m_FileName.c_str());
        Frames(2);
    }

    // The back buffer's pixel nearest a point of the graph's frame (units
    // across and up from its origin), 0xRRGGBB; the frame stands 5 units by
    // 3 around the panel's node, its origin 2 units left of the node and
    // 1.5 below, at 20 of the interface's pixels a unit.
    struct Probe
    {
        int x = 0, y = 0;
    };
    Probe ScreenOf(float across, float up)
    {
        CRenderContext* context = m_pWorld->GetRenderContext();
        const CXForm world =
            Widget("ParamEditRoot", "EnumEdit")->GetMeshInstance()->GetWorldXForm();
        CVector3 view;
        TransformPointByMatrix4(
            view, context->GetViewMatrix(),
            world.TransformPoint({1.0f, -(across - 2.0f) * 20.0f, (up - 1.5f) * 20.0f}));
        CVector4 screen;
        context->ProjectToScreen(view, screen);
        return {int(screen.x), int(screen.y)};
    }
    // Whether a pixel within two of the point matches.
    template <class Test>
    bool Near(const Probe& at, Test test)
    {
        CRenderContext* context = m_pWorld->GetRenderContext();
        CLockedSurfaceInfo* info = context->GetRasterizer()->LockBackBuffer();
        bool found = false;
        for (int dy = -2; dy <= 2 && info && info->m_Bits; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const int x = at.x + dx, y = at.y + dy;
                if (x < 0 || y < 0 || uint32_t(x) >= info->m_Width || uint32_t(y) >= info->m_Height)
                    continue;
                const uint32_t pixel = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(info->m_Bits) + uint32_t(y) * info->m_Pitch)[x];
                found = found || test(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
            }
        context->GetRasterizer()->UnlockBackBuffer();
        return found;
    }
    std::string Text(const char* name)
    {
        return param_edit::GetText(dynamic_cast<C3DUITextField*>(Widget("EnumEdit", name)));
    }
    static bool Blue(uint32_t r, uint32_t g, uint32_t b)
    {
        return b >= 0xC0 && r < 0x40 && g < 0x40;
    }
    static bool White(uint32_t r, uint32_t g, uint32_t b)
    {
        return r >= 0xC0 && g >= 0xC0 && b >= 0xC0;
    }

    // The editor's interface drawn over grey.
    void Render()
    {
        CRenderContext* context = m_pWorld->GetRenderContext();
        ASSERT_TRUE(context->BeginPass(nullptr, nullptr, true));
        context->Clear(true, true, 0xFF808080u);
        context->EndPass();
        m_pEditor->GetLayer()->Render(context, nullptr);
    }
};

// 4x - 1 over x = 0 to 1 spans -1 to 3: the curve rises corner to corner
// and the value 0 lies a quarter of the way up.
TEST_F(ParamEditorGraph, AFunctionsCurveIsDrawnInBlueOverItsRangeWithTheZeroLine)
{
    SetFunction("type = \"Subtract2Functions\" data = {"
                " Operand1 = { type = \"Multiply2Functions\" data = {"
                "  Operand1 = { type = \"CurveFunction\" data = { Period = 2"
                "   ControlPoints = { NumElements = 2 Elem0 = 0 Elem1 = 1 } } }"
                "  Operand2 = { type = \"ConstantFunction\" data = 8 } } }"
                " Operand2 = { type = \"ConstantFunction\" data = 1 } }");
    ASSERT_FLOAT_EQ(EvaluateFunctionNode(Member(0), 0.0f), -1.0f);
    ASSERT_FLOAT_EQ(EvaluateFunctionNode(Member(0), 0.5f), 1.0f);
    ASSERT_FLOAT_EQ(EvaluateFunctionNode(Member(0), 1.0f), 3.0f);
    ASSERT_TRUE(ClickRow(1));
    ASSERT_TRUE(PanelShown("EnumEdit"));
    EXPECT_EQ(Text("CurrentValue"), "Subtract2Functions");
    EXPECT_EQ(Text("Info2"), "Graph of x = 0 to 1: -1 to 3");
    Render();

    for (float t : {0.125f, 0.375f, 0.625f, 0.875f})
        EXPECT_TRUE(Near(ScreenOf(5.0f * t, 3.0f * t), Blue)) << "the curve at x = " << t;
    // Away from the curve nothing is blue.
    for (const auto& [across, up] : {std::pair{1.25f, 2.25f}, {0.5f, 2.5f}, {4.5f, 1.5f}})
        EXPECT_FALSE(Near(ScreenOf(across, up), Blue)) << across << ", " << up;
    // The zero line across at height 3 / 4, and the line up at x = 0.
    EXPECT_TRUE(Near(ScreenOf(3.75f, 0.75f), White));
    EXPECT_TRUE(Near(ScreenOf(1.0f, 0.75f), White));
    EXPECT_TRUE(Near(ScreenOf(0.0f, 2.5f), White));
}

// A range inside (-1, 1) widens to it: a constant -0.5 lies half way up,
// under the zero line at the top; the constant 0 lies along the bottom.
// The line under the graph names the range.
TEST_F(ParamEditorGraph, ASmallRangeWidensToOne)
{
    SetFunction("type = \"ConstantFunction\" data = -0.5");
    ASSERT_TRUE(ClickRow(1));
    EXPECT_EQ(Text("Info2"), "Graph of x = 0 to 1: -1 to 0");
    Render();
    EXPECT_TRUE(Near(ScreenOf(2.5f, 1.5f), Blue));
    EXPECT_FALSE(Near(ScreenOf(2.5f, 0.4f), Blue));
    EXPECT_TRUE(Near(ScreenOf(2.5f, 3.0f), White));

    SetFunction("type = \"ConstantFunction\" data = 0");
    ASSERT_TRUE(ClickRow(1));
    EXPECT_EQ(Text("Info2"), "Graph of x = 0 to 1: 0");
    Render();
    EXPECT_FALSE(Near(ScreenOf(2.5f, 1.5f), Blue));
    EXPECT_TRUE(Near(ScreenOf(2.5f, 0.0f), White));
    EXPECT_FALSE(Near(ScreenOf(2.5f, 3.0f), White));
}
} // namespace
