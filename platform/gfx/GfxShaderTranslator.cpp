/*
 * Turns a vertex-program token stream into the GLSL source of a vertex shader. Translate builds
 * one Writer per call, and the Writer walks the tokens twice: Scan checks them and gathers
 * definitions, inputs and register use, then Run walks them again and has Instruction turn
 * instructions into GLSL statements. The order matters, because the spelling of a constant depends
 * on whether the program reads constants relative to a0 and on the lowest one it names, which is
 * known only after the full scan. Run finally joins prologue, uniform block, helpers, body and
 * epilogue.
 */
#include "platform/gfx/GfxShaderTranslator.h"

#include "platform/gfx/GfxShaderTokens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace platform
{
namespace
{
// Scan refuses programs that go past this, counting the extra rows of a matrix operand, so the
// generated main declares at most r0 to r31.
constexpr uint32_t kMaxTemps = 32;
const char kComponents[] = "xyzw";

// Joins text by appending; building strings from a literal with operator+
// trips a false warning of GCC 12 at -O3.
template <typename... Parts>
std::string Cat(const Parts&... parts)
{
    // The fold appends the parts from left to right. Numbers have to go through std::to_string
    // first, since append takes text.
    std::string text;
    (text.append(parts), ...);
    return text;
}

struct Definition
{
    float Values[4];
};

// Holds the state of one translation. Scan only adds to the members and nothing resets them, so a
// Writer serves for a single Run.
class Writer
{
public:
    Writer(const uint32_t* tokens, size_t count, std::string* error)
        : m_Tokens(tokens), m_Count(count), m_Error(error)
    {
    }

    bool Run(const GfxGlslOptions& options, std::string& glsl,
             GfxShaderInput inputs[kGfxShaderInputs], uint32_t* firstConstant,
             uint32_t* constantRegisters);

private:
    // Returns false so that callers can write "return Fail(...)". The message ends with the index
    // of the token where the current instruction starts, and a null m_Error just drops the text.
    bool Fail(const std::string& message)
    {
        if (m_Error)
            *m_Error = message + Cat(" (token ", std::to_string(m_At)) + ")";
        return false;
    }
    bool Scan();
    std::string Register(uint32_t token, int offset) const;
    std::string SourceExpression(uint32_t token, int rowOffset = 0) const;
    bool Destination(uint32_t token, std::string& name, std::string& mask, bool& scalar) const;
    bool Instruction(GfxShaderOp op, const uint32_t* params, std::string& code);
    static std::string Literal(const float v[4]);

    // Borrowed, not copied: the token array has to outlive the Writer.
    const uint32_t* m_Tokens;
    size_t m_Count;
    std::string* m_Error;
    // Both walks set this at the top of their loops, so an error raised inside Instruction still
    // names the right token.
    size_t m_At = 0;
    std::map<uint32_t, Definition> m_Definitions;
    // One relative read anywhere in the program sets this, and it then changes the block size and
    // how Register spells direct reads as well.
    bool m_Relative = false;
    // Constant registers read directly, from the lowest to past the highest
    // (none: both 0); what the block holds once the scan is done.
    uint32_t m_ConstantsFrom = kGfxMaxShaderConstants;
    // Starts below m_ConstantsFrom, so "To > From" becomes true only once a direct constant read
    // has been recorded. The end is exclusive.
    uint32_t m_ConstantsTo = 0;
    // Run sets this and the count between Scan and the first Instruction call. Register subtracts
    // it, so changing it later would make statements already written point at the wrong element.
    uint32_t m_BlockFirst = 0;
    uint32_t m_BlockCount = 0;
    // Highest temporary number used plus one. A program that touches only r5 gets 6, and r0 to r5
    // are all declared.
    uint32_t m_Temps = 0;
    GfxShaderInput m_Inputs[kGfxShaderInputs];
    // Inputs that instructions read, whether declared by dcl or not. Kept apart from m_Inputs,
    // which holds only what dcl tokens said and is what the caller gets back.
    std::set<uint32_t> m_UsedInputs;
    std::string m_Body;
};

// Nine significant digits are enough to bring a float back to the same value. A long component
// such as -1.17549435e-38 takes 15 characters, so four of them with the punctuation stay far below
// the buffer size.
std::string Writer::Literal(const float v[4])
{
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), "vec4(%.9g, %.9g, %.9g, %.9g)", double(v[0]),
                  double(v[1]), double(v[2]), double(v[3]));
    return buffer;
}

// Spells a register as a GLSL source operand. The offset selects a row of a matrix operand: with
// c10 and offset 2 this names register 12.
std::string Writer::Register(uint32_t token, int offset) const
{
    const auto type = GfxShaderRegister(GfxParamRegisterType(token));
    const uint32_t number = GfxParamRegisterNumber(token) + uint32_t(offset);
    switch (type)
    {
    case GfxShaderRegister::Temp:
        return Cat("r", std::to_string(number));
    case GfxShaderRegister::Input:
        return Cat("v", std::to_string(number));
    case GfxShaderRegister::Const:
        // The value of a0 exists only when the shader runs, so the range check is left to the
        // generated C(), which gives zero outside the constants.
        if (token & kGfxParamRelative)
            return Cat("C(a0 + ", std::to_string(number)) + ")";
        // Tested before the lookups below, so neither k nor c is indexed past its end. With 96
        // constants, m4x4 on c94 reads c94 and c95 and then two zero rows.
        if (number >= kGfxMaxShaderConstants)
            return "vec4(0.0)"; // as the device answers reads past its constants
        // With relative reads and definitions together, main works on a local copy k that has the
        // definitions merged in, so direct reads use it too.
        if (m_Relative && !m_Definitions.empty())
            return Cat("k[", std::to_string(number)) + "]";
        {
            auto found = m_Definitions.find(number);
            if (found != m_Definitions.end())
                return Literal(found->second.Values);
        }
        // The uniform array starts at the lowest register read, not at c0. If the program reads c4
        // to c7, the block has four entries and c7 becomes c[3].
        return Cat("c[", std::to_string(number - m_BlockFirst)) + "]";
    default:
        return "vec4(0.0)";
    }
}

// Adds swizzle and negation to the register text. The swizzle holds two bits per component from
// the low end: 0x1B gives 3, 2, 1, 0 and so ".wzyx". The identity is left out to keep the text
// short.
std::string Writer::SourceExpression(uint32_t token, int rowOffset) const
{
    std::string expression = Register(token, rowOffset);
    const uint32_t swizzle = (token >> 16) & 0xFF;
    if (swizzle != kGfxSwizzleIdentity)
    {
        expression += ".";
        for (int i = 0; i < 4; ++i)
            expression += kComponents[(swizzle >> (2 * i)) & 3];
    }
    // The parentheses keep the minus with its operand when callers paste the text into a larger
    // expression or append a component.
    if (((token >> 24) & 0xF) == kGfxModifierNegate)
        expression = Cat("(-", expression, ")");
    return expression;
}

// Gives the GLSL name, write mask and scalar flag of a destination. Inputs and constants fall to
// the default and are refused. The mask comes back empty for a full write, and mask bits of zero
// are treated as full too; bits 0x5 give "xz". The scalar flag marks a0, oFog and oPts, which are
// not vectors in the generated code.
bool Writer::Destination(uint32_t token, std::string& name, std::string& mask, bool& scalar) const
{
    const auto type = GfxShaderRegister(GfxParamRegisterType(token));
    const uint32_t number = GfxParamRegisterNumber(token);
    scalar = false;
    switch (type)
    {
    case GfxShaderRegister::Temp:
        if (number >= kMaxTemps)
            return false;
        name = Cat("r", std::to_string(number));
        break;
    case GfxShaderRegister::Address:
        name = "a0";
        scalar = true;
        break;
    case GfxShaderRegister::RasterOut:
        if (number == 0)
            name = "oPos";
        else if (number == 1)
            name = "oFog";
        else if (number == 2)
            name = "oPts";
        else
            return false;
        scalar = number != 0;
        break;
    case GfxShaderRegister::ColorOut:
        if (number > 1)
            return false;
        name = Cat("oD", std::to_string(number));
        break;
    case GfxShaderRegister::TexCoordOut:
        if (number > 7)
            return false;
        name = Cat("oT", std::to_string(number));
        break;
    default:
        return false;
    }
    mask.clear();
    const uint32_t bits = (token >> 16) & 0xF;
    if (bits != 0xF && bits != 0)
    {
        for (int i = 0; i < 4; ++i)
        {
            if (bits & (1u << i))
                mask += kComponents[i];
        }
    }
    return true;
}

// Scans declarations, definitions and which registers are used.
bool Writer::Scan()
{
    for (size_t i = 1; i < m_Count;)
    {
        m_At = i;
        const uint32_t token = m_Tokens[i];
        if (token == kGfxShaderEnd)
            return true;
        // The length counts the tokens after this one, so 0x0003FFFE skips four in all. A length
        // that runs past the array ends the loop and is reported as a missing end token.
        if ((token & 0xFFFF) == kGfxShaderComment)
        {
            i += 1 + ((token >> 16) & 0x7FFF);
            continue;
        }
        const auto op = GfxShaderOp(token & 0xFFFF);
        if (op == GfxShaderOp::Dcl)
        {
            // The last token of the declaration, at i + 2, must lie inside the array. Run skips
            // the same three tokens without checking again, so it depends on this test.
            if (i + 2 >= m_Count)
                return Fail("declaration cut short");
            const uint32_t usage = m_Tokens[i + 1] & 0x1F;
            const uint32_t index = (m_Tokens[i + 1] >> 16) & 0xF;
            const uint32_t reg = m_Tokens[i + 2];
            if (GfxParamRegisterType(reg) != uint32_t(GfxShaderRegister::Input) ||
                GfxParamRegisterNumber(reg) >= kGfxShaderInputs)
                return Fail("only input registers v0..v15 can be declared");
            GfxShaderInput& input = m_Inputs[GfxParamRegisterNumber(reg)];
            input.Used = true;
            input.Usage = GfxDeclUsage(usage);
            input.UsageIndex = uint8_t(index);
            i += 3;
            continue;
        }
        if (op == GfxShaderOp::Def)
        {
            if (i + 5 >= m_Count)
                return Fail("definition cut short");
            Definition d;
            // The tokens hold the raw bits of the floats, so they are copied rather than converted
            // as integers would be.
            std::memcpy(d.Values, &m_Tokens[i + 2], sizeof(d.Values));
            // A second def of the same register replaces the first. As the whole program is
            // scanned before any code is written, the last one applies everywhere, even to
            // instructions that stand before it.
            m_Definitions[GfxParamRegisterNumber(m_Tokens[i + 1])] = d;
            i += 6;
            continue;
        }
        uint32_t destinations = 0;
        uint32_t sources = 0;
        // An unknown opcode has to stop the scan, because without its operand count the start of
        // the next instruction can't be found.
        if (!GfxShaderOpShape(op, destinations, sources))
            return Fail(Cat("instruction ", std::to_string(uint32_t(op))) +
                        " is not part of vs.1.1");
        const uint32_t length = destinations + sources;
        if (i + length >= m_Count)
            return Fail("instruction cut short");
        for (uint32_t p = 0; p < length; ++p)
        {
            const uint32_t param = m_Tokens[i + 1 + p];
            if (!(param & kGfxParamBit))
                return Fail("bad parameter token");
            const auto type = GfxShaderRegister(GfxParamRegisterType(param));
            if (p >= destinations && (param & kGfxParamRelative))
                m_Relative = true;
            // A matrix reads one register per row from its second source.
            const uint32_t rows = p == destinations + 1 ? GfxMatrixRows(op) : 0;
            // For m4x3 with c10 as second source, rows is 3 and last is 12, so c10 to c12 are
            // recorded and the range becomes 10 to 13. Other operands have last equal to their own
            // number.
            const uint32_t last = GfxParamRegisterNumber(param) + (rows ? rows - 1 : 0);
            if (type == GfxShaderRegister::Const && p >= destinations &&
                !(param & kGfxParamRelative))
            {
                for (uint32_t r = GfxParamRegisterNumber(param); r <= last; ++r)
                {
                    if (r >= kGfxMaxShaderConstants)
                        break;
                    m_ConstantsFrom = std::min(m_ConstantsFrom, r);
                    m_ConstantsTo = std::max(m_ConstantsTo, r + 1);
                }
            }
            if (type == GfxShaderRegister::Temp)
            {
                if (last >= kMaxTemps)
                    return Fail("temporary register beyond r31");
                m_Temps = std::max(m_Temps, last + 1);
            }
            if (type == GfxShaderRegister::Input && p >= destinations)
            {
                // The rows of a matrix count here too: m3x3 on v14 would reach v16 and is refused.
                if (last >= kGfxShaderInputs)
                    return Fail("input register beyond v15");
                for (uint32_t r = GfxParamRegisterNumber(param); r <= last; ++r)
                    m_UsedInputs.insert(r);
            }
        }
        i += 1 + length;
    }
    return Fail("no end token");
}

// Appends the GLSL for one instruction to code. params points at the destination token, with the
// sources right behind it; Scan has already checked that they exist. The switch builds a vec4
// expression, and the end of the function stores it according to the kind of destination.
bool Writer::Instruction(GfxShaderOp op, const uint32_t* params, std::string& code)
{
    std::string name;
    std::string mask;
    bool scalar = false;
    if (!Destination(params[0], name, mask, scalar))
        return Fail("bad destination register");
    const uint32_t s1 = params[1];
    auto src = [&](int n) { return SourceExpression(params[1 + n]); };
    // Single-component instructions read the last component of the swizzle.
    auto scalarSource = [&]() { return Cat("(", src(0), ").w"); };
    std::string value;
    switch (op)
    {
    case GfxShaderOp::Mov:
        value = src(0);
        break;
    case GfxShaderOp::Add:
        value = src(0) + " + " + src(1);
        break;
    case GfxShaderOp::Sub:
        value = src(0) + " - " + src(1);
        break;
    case GfxShaderOp::Mad:
        value = src(0) + " * " + src(1) + " + " + src(2);
        break;
    case GfxShaderOp::Mul:
        value = src(0) + " * " + src(1);
        break;
    case GfxShaderOp::Rcp:
        value = "vec4(Rcp(" + scalarSource() + "))";
        break;
    case GfxShaderOp::Rsq:
        value = "vec4(Rsq(" + scalarSource() + "))";
        break;
    case GfxShaderOp::Dp3:
        value = "vec4(dot((" + src(0) + ").xyz, (" + src(1) + ").xyz))";
        break;
    case GfxShaderOp::Dp4:
        value = "vec4(dot(" + src(0) + ", " + src(1) + "))";
        break;
    case GfxShaderOp::Min:
        value = "min(" + src(0) + ", " + src(1) + ")";
        break;
    case GfxShaderOp::Max:
        value = "max(" + src(0) + ", " + src(1) + ")";
        break;
    case GfxShaderOp::Slt:
        // The comparison gives a bvec4, and the vec4 constructor turns true into 1.0 and false
        // into 0.0 for each component.
        value = "vec4(lessThan(" + src(0) + ", " + src(1) + "))";
        break;
    case GfxShaderOp::Sge:
        value = "vec4(greaterThanEqual(" + src(0) + ", " + src(1) + "))";
        break;
    case GfxShaderOp::Exp:
        value = "vec4(exp2(" + scalarSource() + "))";
        break;
    case GfxShaderOp::ExpP:
        value = "ExpP(" + scalarSource() + ")";
        break;
    case GfxShaderOp::Log:
        value = "vec4(Log(" + scalarSource() + "))";
        break;
    case GfxShaderOp::LogP:
        value = "LogP(" + scalarSource() + ")";
        break;
    case GfxShaderOp::Lit:
        value = "Lit(" + src(0) + ")";
        break;
    case GfxShaderOp::Dst:
        value = "vec4(1.0, (" + src(0) + ").y * (" + src(1) + ").y, (" + src(0) + ").z, (" +
                src(1) + ").w)";
        break;
    case GfxShaderOp::Lrp:
        value = src(0) + " * (" + src(1) + " - " + src(2) + ") + " + src(2);
        break;
    case GfxShaderOp::Frc:
        value = "fract(" + src(0) + ")";
        break;
    case GfxShaderOp::M4x4:
    case GfxShaderOp::M4x3:
    case GfxShaderOp::M3x4:
    case GfxShaderOp::M3x3:
    case GfxShaderOp::M3x2:
    {
        const bool four = op == GfxShaderOp::M4x4 || op == GfxShaderOp::M4x3;
        const int rows = int(GfxMatrixRows(op));
        const std::string vector = src(0);
        value = "vec4(";
        for (int row = 0; row < 4; ++row)
        {
            if (row)
                value += ", ";
            // Rows the instruction doesn't have only fill up the vec4; the mask set below keeps
            // them from being written when the program gave none.
            if (row >= rows)
            {
                value += "0.0";
                continue;
            }
            const std::string matrixRow = SourceExpression(params[2], row);
            value += four ? "dot(" + vector + ", " + matrixRow + ")"
                          : "dot((" + vector + ").xyz, (" + matrixRow + ").xyz)";
        }
        value += ")";
        // A full write is narrowed to the rows computed, so m4x3 writes xyz and leaves w of the
        // destination as it was.
        if (mask.empty())
            mask = std::string(kComponents, size_t(rows));
        break;
    }
    default:
        return Fail(Cat("instruction ", std::to_string(uint32_t(op))) + " is not part of vs.1.1");
    }
    (void)s1;
    // Must come before the scalar case: Destination flags a0 as scalar too, but it is an int in
    // the GLSL and needs a conversion.
    if (name == "a0")
    {
        code += "    a0 = int(floor((" + value + ").x + 0.5));\n";
        return true;
    }
    if (scalar)
    {
        code += "    " + name + " = (" + value + ")." + (mask.empty() ? "x" : mask.substr(0, 1)) +
                ";\n";
        return true;
    }
    // The braces let every statement reuse the name t. The mask stands on both sides so that
    // components keep their places: mov r0.xy, v1 becomes { vec4 t = v1; r0.xy = t.xy; }.
    code += "    { vec4 t = " + value + "; " + name + (mask.empty() ? "" : "." + mask) + " = t" +
            (mask.empty() ? "" : "." + mask) + "; }\n";
    return true;
}

// Writes the output arguments only at the very end, so a failed run leaves them as they were.
bool Writer::Run(const GfxGlslOptions& options, std::string& glsl,
                 GfxShaderInput inputs[kGfxShaderInputs], uint32_t* firstConstant,
                 uint32_t* constantRegisters)
{
    if (m_Count < 2 || (m_Tokens[0] != kGfxShaderVersion11 && m_Tokens[0] != kGfxShaderVersion10))
    {
        m_At = 0;
        return Fail("not a vs.1.0 or vs.1.1 program");
    }
    // Nothing may be generated before this: Register reads the definitions and the relative flag,
    // and the second walk relies on Scan for its bounds and known opcodes.
    if (!Scan())
        return false;
    // The block holds the registers the program can read, so that a draw
    // sends no more: all of them when it reads relative to the address
    // register, else from the lowest it names to the highest.
    if (m_Relative)
    {
        m_BlockFirst = 0;
        m_BlockCount = kGfxMaxShaderConstants;
    }
    else if (m_ConstantsTo > m_ConstantsFrom)
    {
        m_BlockFirst = m_ConstantsFrom;
        m_BlockCount = m_ConstantsTo - m_ConstantsFrom;
    }
    else
    {
        // GLSL doesn't allow an array of size zero, so a program that reads no constants still
        // gets a block of one register.
        m_BlockFirst = 0;
        m_BlockCount = 1;
    }
    std::string body;
    // Has to step over comments, declarations and definitions by the same lengths as Scan, or the
    // two walks would disagree on where instructions start.
    for (size_t i = 1; i < m_Count;)
    {
        m_At = i;
        const uint32_t token = m_Tokens[i];
        if (token == kGfxShaderEnd)
            break;
        if ((token & 0xFFFF) == kGfxShaderComment)
        {
            i += 1 + ((token >> 16) & 0x7FFF);
            continue;
        }
        const auto op = GfxShaderOp(token & 0xFFFF);
        if (op == GfxShaderOp::Dcl)
        {
            i += 3;
            continue;
        }
        if (op == GfxShaderOp::Def)
        {
            i += 6;
            continue;
        }
        uint32_t destinations = 0;
        uint32_t sources = 0;
        GfxShaderOpShape(op, destinations, sources);
        // A nop has no parameter tokens, so Instruction would take the next instruction's token
        // for a destination.
        if (op != GfxShaderOp::Nop && !Instruction(op, &m_Tokens[i + 1], body))
            return false;
        i += 1 + destinations + sources;
    }

    const std::string count = std::to_string(m_BlockCount);
    // The v_ variables that main writes are not declared in the text added here, so the prologue
    // has to supply them.
    std::string code = CGfxFixedFunction::VertexPrologue();
    // In std140 a vec4 array has a stride of 16 bytes, so the constants can be filled as a plain
    // run of four floats per register, starting with register m_BlockFirst.
    code += Cat("layout(std140) uniform TsConstants\n{\n    vec4 c[", count) + "];\n};\n";
    for (uint32_t r = 0; r < kGfxShaderInputs; ++r)
    {
        // An input that is read without a dcl also needs its declaration, or the body would use an
        // undeclared name. The location is the register number.
        if (m_Inputs[r].Used || m_UsedInputs.count(r))
            code += Cat("layout(location = ", std::to_string(r)) +
                    Cat(") in vec4 v", std::to_string(r)) + ";\n";
    }
    // Relative reads happen only in a block of all the registers.
    code += Cat("int a0;\nvec4 C(int index)\n{\n    return index >= 0 && index < ", count) +
            " ? c[index] : vec4(0.0);\n}\n";
    // The helpers return a value near the largest finite float where the maths would give
    // infinity. ExpP(2.5) is (4, 0.5, 5.657, 1), and LogP(-12) works on 12 and gives (3, 1.5,
    // 3.585, 1). Lit tests s.y before calling pow, whose result GLSL leaves undefined for a
    // negative base.
    code += R"(float Rcp(float x)
{
    return x == 0.0 ? 3.402823e38 : 1.0 / x;
}
float Rsq(float x)
{
    return x == 0.0 ? 3.402823e38 : inversesqrt(abs(x));
}
float Log(float x)
{
    return x == 0.0 ? -3.402823e38 : log2(abs(x));
}
vec4 ExpP(float x)
{
    return vec4(exp2(floor(x)), x - floor(x), exp2(x), 1.0);
}
vec4 LogP(float x)
{
    float a = abs(x);
    if (a == 0.0)
        return vec4(-3.402823e38, 1.0, -3.402823e38, 1.0);
    float e = floor(log2(a));
    return vec4(e, a / exp2(e), log2(a), 1.0);
}
vec4 Lit(vec4 s)
{
    float power = clamp(s.w, -128.0, 128.0);
    float diffuse = max(s.x, 0.0);
    float specular = s.x > 0.0 && s.y > 0.0 ? pow(s.y, power) : 0.0;
    return vec4(1.0, diffuse, specular, 1.0);
}
void main()
{
    a0 = 0;
    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);
    vec4 oD0 = vec4(1.0);
    vec4 oD1 = vec4(0.0);
    float oFog = 1.0;
    float oPts = 1.0;
)";
    for (uint32_t t = 0; t < 8; ++t)
        code += Cat("    vec4 oT", std::to_string(t)) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // Temporaries start at zero, so a program that reads one before writing it gets a defined
    // value.
    for (uint32_t r = 0; r < m_Temps; ++r)
        code += Cat("    vec4 r", std::to_string(r)) + " = vec4(0.0);\n";
    // Here the block starts at c0 and holds all the constants, so k and c share the same indices.
    // The literal 96 has to stay in step with kGfxMaxShaderConstants, which sizes c.
    if (m_Relative && !m_Definitions.empty())
    {
        // Relative reads must see the program's own definitions too.
        code += "    vec4 k[96];\n    for (int i = 0; i < 96; ++i)\n        k[i] = c[i];\n";
        for (const auto& entry : m_Definitions)
        {
            if (entry.first < kGfxMaxShaderConstants)
                code += Cat("    k[", std::to_string(entry.first)) +
                        "] = " + Literal(entry.second.Values) + ";\n";
        }
        // The function C was declared before main and can't see the local k. From this line on the
        // macro takes over its name, so the calls in the body read k instead; it must therefore
        // come before the body.
        code += "#define C(i) ((i) >= 0 && (i) < 96 ? k[i] : vec4(0.0))\n";
    }
    // The body goes after all the register declarations it uses and before the outputs are copied
    // to the v_ variables.
    code += body;
    code += "    v_Diffuse = clamp(oD0, 0.0, 1.0);\n    v_Specular = clamp(oD1, 0.0, 1.0);\n";
    for (uint32_t t = 0; t < 8; ++t)
        code += Cat("    v_Tex[", std::to_string(t)) + Cat("] = oT", std::to_string(t)) + ";\n";
    code += "    v_Fog = clamp(oFog, 0.0, 1.0);\n    v_FogDepth = oPos.w;\n";
    code += "    vec4 pos = oPos;\n";
    code += CGfxFixedFunction::VertexEpilogue(options);
    code += "}\n";
    glsl = std::move(code);
    for (uint32_t r = 0; r < kGfxShaderInputs; ++r)
        inputs[r] = m_Inputs[r];
    // Both counts are optional. A caller needs them to know which constants to upload: first 4 and
    // count 4 mean c4 to c7.
    if (firstConstant)
        *firstConstant = m_BlockFirst;
    if (constantRegisters)
        *constantRegisters = m_BlockCount;
    return true;
}
} // namespace

// A fresh Writer for each call keeps translations independent of each other. On failure the result
// is false, and error, if not null, holds the reason.
bool CGfxShaderTranslator::Translate(const uint32_t* tokens, size_t count,
                                     const GfxGlslOptions& options, std::string& glsl,
                                     GfxShaderInput inputs[kGfxShaderInputs], std::string* error,
                                     uint32_t* firstConstant, uint32_t* constantRegisters)
{
    Writer writer(tokens, count, error);
    return writer.Run(options, glsl, inputs, firstConstant, constantRegisters);
}

} // namespace platform
