/*
 * Evaluates function curves and the trees built from them, and checks the forms they are stored
 * in. A curve turns its input into a position by multiplying with the stored reciprocal of its
 * period, interpolates between evenly spaced control points and scales the result by its
 * amplitude. The fixture's helpers write straight into a curve's memory, so a test that changes
 * the period must refresh the reciprocal itself or go through a path that does, such as writing
 * text or loading. Trees are parsed from text, and their branch nodes combine the values of two
 * operands.
 */
#include "assets/FunctionBranchParamDef.h"
#include "assets/FunctionCurveParamDef.h"
#include "assets/FunctionNodeParamDef.h"
#include "assets/FunctionTypeParamDef.h"
#include "tests/assets/ParamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace param_test;

namespace
{
class FunctionCurve : public ParamTest
{
protected:
    FunctionCurve()
    {
        // Registration has to come first, since the lookups below find these definitions by name
        // in the same manager.
        EXPECT_TRUE(RegisterFunctionCurveDefs(m_Manager));
        m_pCurve = static_cast<CFunctionCurveParamDef*>(Def("CurveFunction"));
        m_pFunction = static_cast<CFunctionNodeParamDef*>(Def("Function"));
        m_pNumbers = static_cast<CVectorParamDef*>(Def("NumberVector"));
    }

    void* Member(void* curve, uint32_t index) { return m_pCurve->GetMemberData(curve, index); }
    void SetNumber(void* curve, uint32_t index, float v) { ParamStore(Member(curve, index), v); }
    void SetPoints(void* curve, std::initializer_list<float> points)
    {
        void* vector = Member(curve, CFunctionCurveParamDef::kControlPoints);
        // The old points go first, so the vector ends up with exactly the given ones, and an empty
        // list leaves a curve with none. Each element is fetched after its insertion instead of
        // keeping a pointer from before it.
        m_pNumbers->Clear(vector);
        uint32_t i = 0;
        for (float p : points)
        {
            m_pNumbers->InsertElement(vector, i);
            ParamStore(m_pNumbers->GetElement(vector, i++), p);
        }
    }
    std::vector<float> Points(void* curve)
    {
        void* vector = Member(curve, CFunctionCurveParamDef::kControlPoints);
        std::vector<float> out;
        for (uint32_t i = 0; i < CVectorParamDef::GetCount(vector); ++i)
            out.push_back(ParamLoad<float>(m_pNumbers->GetElement(vector, i)));
        return out;
    }
    // Picks a preset as the editor does.
    void ChoosePreset(void* curve, int32_t type)
    {
        // The type alone changes no points; the refresh copies them in. Type 0 can't be chosen
        // this way, because the refresh then returns false and the expectation fails.
        ParamStore(Member(curve, CFunctionCurveParamDef::kCurveType), type);
        EXPECT_TRUE(m_pCurve->RefreshAfterEdit(curve));
    }
    // A value read from text in its file form.
    void* ParseFunction(const char* text)
    {
        return m_Manager.ParseParameterText(m_pFunction, text, false);
    }

    CFunctionCurveParamDef* m_pCurve;
    CFunctionNodeParamDef* m_pFunction;
    CVectorParamDef* m_pNumbers;
};

TEST_F(FunctionCurve, LinearSpikePresetOverItsPeriod)
{
    ScopedValue curve(m_pCurve);
    ChoosePreset(curve.Get(), 2); // LINEAR_SPIKE
    // The refresh has copied the preset's points and set the type back to 0, so the curve now
    // stands on its own points.
    EXPECT_EQ(ParamLoad<int32_t>(Member(curve.Get(), CFunctionCurveParamDef::kCurveType)), 0);
    EXPECT_EQ(Points(curve.Get()), (std::vector<float>{0.0f, 1.0f, 0.0f}));
    SetNumber(curve.Get(), CFunctionCurveParamDef::kPeriod, 2.0f);
    SetNumber(curve.Get(), CFunctionCurveParamDef::kAmplitude, 3.0f);
    // SetNumber stored the period only. Without this call the curve would still be evaluated with
    // the old reciprocal.
    m_pCurve->UpdateOneOverPeriod(curve.Get(), true);

    struct Case
    {
        bool periodic;
        float x;
        float expected;
    };
    // With period 2 and amplitude 3, x = 0.5 is position 0.25, halfway along the first of two
    // segments: 0.5 * 3 = 1.5. A periodic curve wraps -0.5 from position -0.25 to 0.75, halfway
    // down the second segment, again 1.5. A curve that is not periodic gives 0 outside its period,
    // as at 2.5 and -0.1.
    const Case cases[] = {
        {true, 0.0f, 0.0f},  {true, 0.5f, 1.5f},  {true, 1.0f, 3.0f},  {true, 2.0f, 0.0f},
        {true, 2.5f, 1.5f},  {true, -0.5f, 1.5f}, {false, 2.5f, 0.0f}, {false, -0.1f, 0.0f},
        {false, 2.0f, 0.0f}, {false, 1.5f, 1.5f}, {false, 1.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        ParamStore<int32_t>(Member(curve.Get(), CFunctionCurveParamDef::kIsPeriodic),
                            c.periodic ? 1 : 0);
        EXPECT_FLOAT_EQ(EvaluateCurve(curve.Get(), c.x), c.expected)
            << (c.periodic ? "periodic" : "once") << " x=" << c.x;
    }
}

TEST_F(FunctionCurve, PresetsAndSampling)
{
    // The noise shape is the engine generator's first eight draws from its
    // unseeded state, whatever the game has drawn before.
    uint32_t count = 0;
    float* points = nullptr;
    // The points are allocated for the caller, who frees them with ParamFree.
    ASSERT_TRUE(GetPresetCurvePoints(CFunctionTypeParamDef::kNoise, count, points));
    ASSERT_EQ(count, 8u);
    const int draws[8] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(points[i], float(draws[i]) / 32767.0f) << i;
    EXPECT_NEAR(points[0], 0.001251f, 1e-6f);
    ParamFree(points);
    // These types have no preset points. The pointer still holds the freed array when the loop
    // starts, so the null check shows that a refusal clears both outputs.
    for (int32_t type : {0, 16, -1})
    {
        EXPECT_FALSE(GetPresetCurvePoints(type, count, points)) << type;
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(points, nullptr);
    }

    ScopedValue curve(m_pCurve);
    ChoosePreset(curve.Get(), CFunctionTypeParamDef::kNoise);
    EXPECT_NEAR(EvaluateCurve(curve.Get(), 0.0f), 0.001251f, 1e-6f);
    ChoosePreset(curve.Get(), 7); // SMOOTH_RISE replaces the noise points
    EXPECT_EQ(Points(curve.Get()), (std::vector<float>{0.0f, 0.3f, 0.7f, 1.0f}));
    EXPECT_FALSE(m_pCurve->RefreshAfterEdit(curve.Get())) << "CUSTOM changes nothing";

    SetPoints(curve.Get(), {2.0f, 4.0f});
    SetNumber(curve.Get(), CFunctionCurveParamDef::kAmplitude, 3.0f);
    // A quarter of the way from 2 to 4 is 2.5, times the amplitude 3 is 7.5.
    EXPECT_FLOAT_EQ(EvaluateCurve(curve.Get(), 0.25f), 7.5f);
    SetPoints(curve.Get(), {5.0f});
    // A single point is a constant, here 5 * 3, whatever the position.
    EXPECT_FLOAT_EQ(EvaluateCurve(curve.Get(), 0.6f), 15.0f);
    SetPoints(curve.Get(), {});
    // Without points the amplitude alone is the answer, as if the curve were 1 everywhere.
    EXPECT_FLOAT_EQ(EvaluateCurve(curve.Get(), 0.6f), 3.0f);
    // A period that gives no finite position is outside the curve.
    SetNumber(curve.Get(), CFunctionCurveParamDef::kOneOverPeriod, INFINITY);
    SetPoints(curve.Get(), {2.0f, 4.0f});
    // The infinity was stored in the derived member itself; UpdateOneOverPeriod would have
    // replaced it. At x = 0.5 the position is infinite, and the answer is 0 instead of an index
    // past the points.
    EXPECT_EQ(EvaluateCurve(curve.Get(), 0.5f), 0.0f);
}

TEST_F(FunctionCurve, OneOverPeriodFollowsThePeriodInEveryForm)
{
    ScopedValue curve(m_pCurve);
    SetNumber(curve.Get(), CFunctionCurveParamDef::kPeriod, 4.0f);
    std::string text;
    // Only the period was set, so the 0.25 in the text shows that writing works out the reciprocal
    // again.
    m_pCurve->WriteValueText(curve.Get(), text, 0);
    EXPECT_NE(text.find("OneOverPeriod = 0.25000000"), std::string::npos) << text;

    // A hand-written curve without the derived key still repeats every 4.
    ScopedValue read(m_pCurve);
    m_pCurve->ReadValueText(read.Get(), "CurveType = LINEAR_RISE\r\nPeriod = 4\r\n"
                                        "ControlPoints = { NumElements = 2 Elem0 = 0 Elem1 = 1 }");
    EXPECT_FLOAT_EQ(ParamLoad<float>(Member(read.Get(), CFunctionCurveParamDef::kOneOverPeriod)),
                    0.25f);
    EXPECT_FLOAT_EQ(EvaluateCurve(read.Get(), 1.0f), 0.25f);
    // 5 / 4 is position 1.25, which wraps to 0.25, the same place as x = 1.
    EXPECT_FLOAT_EQ(EvaluateCurve(read.Get(), 5.0f), 0.25f);

    // Binary data whose derived value went stale is corrected as it loads.
    SetNumber(curve.Get(), CFunctionCurveParamDef::kOneOverPeriod, 7.0f);
    CMemoryIOStream written;
    ASSERT_TRUE(m_pCurve->SerializeBinary(curve.Get(), written, true));
    CMemoryIOStream stream;
    stream.SetMemory(written.GetMemory(), int(written.GetSize()), false);
    // The target is zeroed memory and not a created value, so no default can stand in for a member
    // that the load leaves out.
    ScopedValue back(m_pCurve, ParamAllocZeroed(m_pCurve->GetDataSize()));
    ASSERT_TRUE(m_pCurve->SerializeBinary(back.Get(), stream, false));
    // The period is still 4, so 0.25 has to come back and not the 7 stored above.
    EXPECT_FLOAT_EQ(ParamLoad<float>(Member(back.Get(), CFunctionCurveParamDef::kOneOverPeriod)),
                    0.25f);

    SetNumber(curve.Get(), CFunctionCurveParamDef::kPeriod, 0.0f);
    // Empties the log, so that the comparison below sees only what this write adds.
    TakeLog();
    text.clear();
    m_pCurve->WriteValueText(curve.Get(), text, 0);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"HACK to avoid divide by zero\n"});
    // A zero period gets a reciprocal of 0, so no infinity reaches the text.
    EXPECT_NE(text.find("OneOverPeriod = 0.00000000"), std::string::npos);
}

TEST_F(FunctionCurve, TreesReadFromTextEvaluate)
{
    // The tree is 2 + curve(x) * 10, with a curve that rises from 0 to 1 over a period of 2. One
    // type name is in lower case, as type names are matched without regard to case.
    const char* sum = "Function = { type = \"Add2Functions\" data = {\r\n"
                      " Operand1 = { type = \"ConstantFunction\" data = 2 }\r\n"
                      " Operand2 = { type = \"Multiply2Functions\" data = {\r\n"
                      "  Operand1 = { type = \"CurveFunction\" data = { Period = 2\r\n"
                      "   ControlPoints = { NumElements = 2 Elem0 = 0 Elem1 = 1 } } }\r\n"
                      "  Operand2 = { type = \"constantfunction\" data = 10 } } } } }";
    ScopedValue tree(m_pFunction, ParseFunction(sum));
    EXPECT_FLOAT_EQ(EvaluateFunctionNode(tree.Get(), 1.0f), 2.0f + 0.5f * 10.0f);
    // x = 3.5 is position 1.75, which wraps to 0.75, so the sum is 2 + 7.5 = 9.5. The copies made
    // below are checked against the same value.
    EXPECT_FLOAT_EQ(EvaluateFunctionNode(tree.Get(), 3.5f), 2.0f + 0.75f * 10.0f);

    // The tree survives its own text and binary forms.
    std::string text;
    WriteParameterText(m_pFunction, tree.Get(), text);
    ScopedValue again(m_pFunction, ParseFunction(text.c_str()));
    EXPECT_FLOAT_EQ(EvaluateFunctionNode(again.Get(), 3.5f), 9.5f);
    const std::vector<uint8_t> bytes = WriteBinary(m_pFunction, tree.Get());
    CMemoryIOStream stream;
    stream.SetMemory(bytes.data(), int(bytes.size()), false);
    CParamDef* readDef = nullptr;
    void* readValue = nullptr;
    ASSERT_TRUE(m_Manager.SerializeParameter(stream, false, readDef, readValue));
    // The value was created by the read, and this wrapper takes it over so that it is freed at the
    // end of the test.
    ScopedValue binary(m_pFunction, readValue);
    EXPECT_EQ(readDef, m_pFunction);
    EXPECT_FLOAT_EQ(EvaluateFunctionNode(binary.Get(), 3.5f), 9.5f);

    // A zero divisor answers the dividend and says so at every evaluation.
    ScopedValue quotient(m_pFunction,
                         ParseFunction("Function = { type = \"Divide2Functions\" data = {"
                                       " Operand1 = { type = \"ConstantFunction\" data = 6 } } }"));
    // The text left out Operand2, which then is a constant of 0. The log is emptied so that
    // exactly one line for each of the two evaluations is expected.
    TakeLog();
    EXPECT_EQ(EvaluateFunctionNode(quotient.Get(), 0.0f), 6.0f);
    EXPECT_EQ(EvaluateFunctionNode(quotient.Get(), 1.0f), 6.0f);
    EXPECT_EQ(TakeLog(), std::vector<std::string>(2, "Divide by zero avoided by hack.\n"));
    // Goes from the quotient's node to its branch data, from there to the second operand (they
    // count from 0), and into that node's number. With 4 there the result is 6 / 4 = 1.5.
    ParamStore(CPolyParamDef::GetData(
                   CFunctionBranchParamDef::GetOperand(CPolyParamDef::GetData(quotient.Get()), 1)),
               4.0f);
    EXPECT_EQ(EvaluateFunctionNode(quotient.Get(), 0.0f), 1.5f);

    EXPECT_EQ(EvaluateFunctionNode(nullptr, 1.0f), 0.0f);
    ScopedValue none(m_pFunction);
    // Type -1 leaves the node without a function, and it evaluates to 0 like a null node.
    m_pFunction->SetType(none.Get(), -1);
    EXPECT_EQ(EvaluateFunctionNode(none.Get(), 1.0f), 0.0f);
}
} // namespace
