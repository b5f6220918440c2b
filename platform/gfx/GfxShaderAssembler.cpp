/*
 * Turns vertex shader assembly text into a vector of 32-bit tokens. Assemble strips comments and
 * cuts the text into lines, and the Assembler class encodes one line at a time, appending to the
 * caller's vector. The version line has to come first; after it a line is a declaration, a
 * constant definition or an instruction, and its operands go through Operand, which relies on
 * Register for the name. The first error ends the work, and its message travels back up to
 * Assemble, which puts the line number in front.
 */
#include "platform/gfx/GfxShaderAssembler.h"

#include "platform/gfx/GfxShaderTokens.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace platform
{
namespace
{
// Register counts the parser enforces: a number is valid when it is below its count, so r11, v15
// and c95 are the last ones accepted.
constexpr uint32_t kTemps = 12;
constexpr uint32_t kInputs = 16;
constexpr uint32_t kConstants = 96;

// Pairs an instruction's spelling with its opcode. Spellings are lower case because Line lowers
// the word before it looks it up.
struct Mnemonic
{
    const char* Name;
    GfxShaderOp Op;
};

const Mnemonic kMnemonics[] = {
    {"nop", GfxShaderOp::Nop},   {"mov", GfxShaderOp::Mov},   {"add", GfxShaderOp::Add},
    {"sub", GfxShaderOp::Sub},   {"mad", GfxShaderOp::Mad},   {"mul", GfxShaderOp::Mul},
    {"rcp", GfxShaderOp::Rcp},   {"rsq", GfxShaderOp::Rsq},   {"dp3", GfxShaderOp::Dp3},
    {"dp4", GfxShaderOp::Dp4},   {"min", GfxShaderOp::Min},   {"max", GfxShaderOp::Max},
    {"slt", GfxShaderOp::Slt},   {"sge", GfxShaderOp::Sge},   {"exp", GfxShaderOp::Exp},
    {"log", GfxShaderOp::Log},   {"lit", GfxShaderOp::Lit},   {"dst", GfxShaderOp::Dst},
    {"frc", GfxShaderOp::Frc},   {"m4x4", GfxShaderOp::M4x4}, {"m4x3", GfxShaderOp::M4x3},
    {"m3x4", GfxShaderOp::M3x4}, {"m3x3", GfxShaderOp::M3x3}, {"m3x2", GfxShaderOp::M3x2},
    {"expp", GfxShaderOp::ExpP}, {"logp", GfxShaderOp::LogP},
};

// The position of a name in this table is the usage number written into the declaration token, so
// entries must not be reordered. For example, texcoord is 5.
const char* const kUsages[] = {"position", "blendweight", "blendindices", "normal",     "psize",
                               "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                               "color",    "fog",         "depth",        "sample"};

std::string Lower(std::string text)
{
    // The cast matters: the character functions of the C library are undefined for negative
    // values, which a plain char can hold for bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Reads a plain decimal number, refusing empty text, signs and any other character. On failure
// value may already hold part of the number.
bool ParseUnsigned(const std::string& text, uint32_t& value)
{
    // Six digits give at most 999999, so the multiplication below cannot overflow 32 bits.
    if (text.empty() || text.size() > 6)
        return false;
    value = 0;
    for (char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + uint32_t(c - '0');
    }
    return true;
}

// Maps a component letter, in position or colour naming, to 0 through 3. Callers lower the letter
// first, and -1 marks anything else.
int ComponentIndex(char c)
{
    switch (c)
    {
    case 'x':
    case 'r':
        return 0;
    case 'y':
    case 'g':
        return 1;
    case 'z':
    case 'b':
        return 2;
    case 'w':
    case 'a':
        return 3;
    default:
        return -1;
    }
}

// Encodes a program line by line into a token vector it only refers to, so the vector must outlive
// it. The only state kept between lines is whether the version has been seen. A line that fails
// may leave some of its tokens behind, which makes the vector meaningful only after success.
class Assembler
{
public:
    explicit Assembler(std::vector<uint32_t>& tokens) : m_Tokens(tokens) {}
    bool Line(const std::string& line, std::string& error);
    bool SawVersion() const { return m_Version; }

private:
    // Encodes one operand into a token. A destination gets a write mask, a source gets a swizzle
    // and modifiers; declaration lifts the ban on writing an input register.
    bool Operand(std::string text, bool destination, uint32_t& token, std::string& error,
                 bool declaration = false);
    // Resolves a register name without suffix or sign to its type and number; relative reports
    // that a0 is added to the number.
    bool Register(const std::string& name, GfxShaderRegister& type, uint32_t& number,
                  bool& relative, std::string& error);

    std::vector<uint32_t>& m_Tokens;
    bool m_Version = false;
};

bool Assembler::Register(const std::string& text, GfxShaderRegister& type, uint32_t& number,
                         bool& relative, std::string& error)
{
    const std::string name = Lower(text);
    relative = false;
    // The bracket form has to be tested before the plain c form further down, which accepts
    // nothing but digits after the letter.
    if (name.size() >= 2 && name[0] == 'c' && name[1] == '[')
    {
        if (name.back() != ']')
        {
            error = "missing ']' in " + text;
            return false;
        }
        std::string inside;
        // Size minus three drops the leading "c[" and the closing bracket. Blanks are removed so
        // that "a0.x + 4" compares like "a0.x+4".
        for (char c : name.substr(2, name.size() - 3))
        {
            if (!std::isspace(static_cast<unsigned char>(c)))
                inside += c;
        }
        type = GfxShaderRegister::Const;
        number = 0;
        // a0.x, a0.x+N, N+a0.x or a plain N.
        size_t plus = inside.find('+');
        std::string first = plus == std::string::npos ? inside : inside.substr(0, plus);
        std::string second = plus == std::string::npos ? std::string() : inside.substr(plus + 1);
        // For c[a0.x+4] the parts are "a0.x" and "4", which gives relative true and number 4;
        // c[4+a0.x] gives the same. Without a plus sign the second part is empty and skipped, so
        // c[a0.x] keeps number 0.
        for (const std::string* part : {&first, &second})
        {
            if (part->empty())
                continue;
            if (*part == "a0.x" || *part == "a0")
            {
                if (relative)
                {
                    error = "a0.x used twice in " + text;
                    return false;
                }
                relative = true;
            }
            else if (!ParseUnsigned(*part, number))
            {
                error = "bad constant index in " + text;
                return false;
            }
        }
        // A fixed index can be checked now. With a0.x the final register depends on a run-time
        // value, so c[a0.x+100] passes this test and only the offset limit of 2047 below applies.
        if (!relative && number >= kConstants)
        {
            error = "constant register beyond c95: " + text;
            return false;
        }
        if (number > 0x7FF)
        {
            error = "constant offset too large: " + text;
            return false;
        }
        return true;
    }
    if (name == "a0")
    {
        type = GfxShaderRegister::Address;
        number = 0;
        return true;
    }
    // The name was lowered at the top, so oPos, oFog and oPts arrive in this form. They share one
    // register type and are told apart by the numbers 0, 1 and 2.
    if (name == "opos" || name == "ofog" || name == "opts")
    {
        type = GfxShaderRegister::RasterOut;
        number = name == "opos" ? 0 : name == "ofog" ? 1 : 2;
        return true;
    }
    if (name.size() == 3 && name[0] == 'o' && name[1] == 'd' && (name[2] == '0' || name[2] == '1'))
    {
        type = GfxShaderRegister::ColorOut;
        number = uint32_t(name[2] - '0');
        return true;
    }
    if (name.size() == 3 && name[0] == 'o' && name[1] == 't' && name[2] >= '0' && name[2] <= '7')
    {
        type = GfxShaderRegister::TexCoordOut;
        number = uint32_t(name[2] - '0');
        return true;
    }
    // A name such as "rx" fails the digit test and falls through to the unknown register error,
    // while r12 parses and is then refused by its limit.
    if (name.size() >= 2 && (name[0] == 'r' || name[0] == 'v' || name[0] == 'c') &&
        ParseUnsigned(name.substr(1), number))
    {
        const uint32_t limit = name[0] == 'r' ? kTemps : name[0] == 'v' ? kInputs : kConstants;
        if (number >= limit)
        {
            error = "register " + text + " is beyond the vs.1.1 limit";
            return false;
        }
        type = name[0] == 'r'   ? GfxShaderRegister::Temp
               : name[0] == 'v' ? GfxShaderRegister::Input
                                : GfxShaderRegister::Const;
        return true;
    }
    error = "unknown register " + text;
    return false;
}

bool Assembler::Operand(std::string text, bool destination, uint32_t& token, std::string& error,
                        bool declaration)
{
    text = Trim(text);
    bool negate = false;
    // The sign is taken off before the suffix and the register name are read, since Register does
    // not know about it. Blanks between the sign and the name are allowed.
    if (!text.empty() && text[0] == '-')
    {
        if (destination)
        {
            error = "a destination cannot be negated";
            return false;
        }
        negate = true;
        text = Trim(text.substr(1));
    }
    // The suffix starts at the last '.' outside brackets.
    std::string suffix;
    const size_t close = text.rfind(']');
    const size_t dot = text.rfind('.');
    // In c[a0.x+4] the last dot lies before the bracket and belongs to the index, so there is no
    // suffix. In c[a0.x+4].xy the dot after the bracket wins.
    if (dot != std::string::npos && (close == std::string::npos || dot > close))
    {
        suffix = Lower(text.substr(dot + 1));
        text = text.substr(0, dot);
    }
    GfxShaderRegister type;
    uint32_t number = 0;
    bool relative = false;
    if (!Register(text, type, number, relative, error))
        return false;
    token = GfxParamToken(type, number);
    if (destination)
    {
        // Only a dcl line may name an input register as its destination. Refusing constants here
        // also means that a destination is never relative, because only constants can be.
        if ((type == GfxShaderRegister::Input && !declaration) || type == GfxShaderRegister::Const)
        {
            error = "cannot write to " + text;
            return false;
        }
        // Mask letters must come in x, y, z, w order without repeats. Since last starts at -1, the
        // same comparison also refuses an unknown letter. For example, .xz gives bits 1 and 4, so
        // mask 5, while .zx fails at x because 0 is not above 2.
        uint32_t mask = 0;
        int last = -1;
        for (char c : suffix)
        {
            const int index = ComponentIndex(c);
            if (index <= last)
            {
                error = "bad write mask ." + suffix;
                return false;
            }
            last = index;
            mask |= 1u << index;
        }
        // No suffix means all four components are written.
        token |= (suffix.empty() ? 0xFu : mask) << 16;
        return true;
    }
    // Output registers are write-only, and a0 can be read only inside the brackets of a constant.
    if (type != GfxShaderRegister::Temp && type != GfxShaderRegister::Input &&
        type != GfxShaderRegister::Const)
    {
        error = "cannot read " + text;
        return false;
    }
    uint32_t swizzle = kGfxSwizzleIdentity;
    if (!suffix.empty())
    {
        if (suffix.size() > 4)
        {
            error = "bad swizzle ." + suffix;
            return false;
        }
        swizzle = 0;
        int index = 0;
        // Each component takes two bits, lowest first, and a short suffix repeats its last letter
        // because index keeps its value. So .xy selects x, y, y, y, which is 0 + 4 + 16 + 64 =
        // 0x54, and .w gives 0xFF.
        for (size_t i = 0; i < 4; ++i)
        {
            if (i < suffix.size())
            {
                index = ComponentIndex(suffix[i]);
                if (index < 0)
                {
                    error = "bad swizzle ." + suffix;
                    return false;
                }
            }
            swizzle |= uint32_t(index) << (2 * i);
        }
    }
    token |= swizzle << 16;
    if (negate)
        token |= kGfxModifierNegate << 24;
    if (relative)
        token |= kGfxParamRelative;
    return true;
}

// Cuts an operand list at its commas, ignoring those inside brackets. Blank text after the last
// comma is dropped, so an instruction without operands yields an empty list, but a gap between two
// commas stays as an empty operand and fails later as an unknown register.
std::vector<std::string> SplitOperands(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    for (char c : text)
    {
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        if (c == ',' && depth == 0)
        {
            parts.push_back(Trim(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (!Trim(current).empty())
        parts.push_back(Trim(current));
    return parts;
}

// Assembles one line that is already free of comments. Blank lines succeed and write nothing, even
// before the version.
bool Assembler::Line(const std::string& rawLine, std::string& error)
{
    const std::string line = Trim(rawLine);
    if (line.empty())
        return true;
    size_t split = 0;
    while (split < line.size() && !std::isspace(static_cast<unsigned char>(line[split])))
        ++split;
    const std::string word = Lower(line.substr(0, split));
    const std::string rest = Trim(line.substr(split));
    if (!m_Version)
    {
        if (word == "vs.1.1" || word == "vs_1_1" || word == "vs.1.0" || word == "vs_1_0")
        {
            // The last character separates the two versions for both the dotted and the
            // underscored spelling.
            m_Tokens.push_back(word.back() == '1' ? kGfxShaderVersion11 : kGfxShaderVersion10);
            m_Version = true;
            // An instruction may follow the version on the same line. The flag is set first, so
            // the nested call treats the rest as ordinary code.
            if (!rest.empty())
                return Line(rest, error);
            return true;
        }
        error = "the program must start with its version (vs.1.1)";
        return false;
    }
    // A match at position 0 means the word begins with "dcl_". The trailing digits are the usage
    // index: dcl_texcoord3 splits into "texcoord" and 3, and dcl_normal keeps index 0.
    if (word.rfind("dcl_", 0) == 0)
    {
        std::string usageName = word.substr(4);
        uint32_t index = 0;
        size_t digits = usageName.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(usageName[digits - 1])))
            --digits;
        if (digits < usageName.size() && !ParseUnsigned(usageName.substr(digits), index))
            return (error = "bad usage index in " + word), false;
        usageName = usageName.substr(0, digits);
        uint32_t usage = 0;
        for (; usage < sizeof(kUsages) / sizeof(kUsages[0]); ++usage)
        {
            if (usageName == kUsages[usage])
                break;
        }
        // The search runs off the end of the table when no name matches, so usage equal to the
        // table size means unknown.
        if (usage == sizeof(kUsages) / sizeof(kUsages[0]) || index > 15)
        {
            error = "unknown declaration " + word;
            return false;
        }
        uint32_t destination = 0;
        if (!Operand(rest, true, destination, error, true))
            return false;
        // Operand also accepts temporary and output registers as destinations, so the type has to
        // be checked again here.
        if (GfxParamRegisterType(destination) != uint32_t(GfxShaderRegister::Input))
        {
            error = "only input registers can be declared";
            return false;
        }
        m_Tokens.push_back(uint32_t(GfxShaderOp::Dcl));
        m_Tokens.push_back(kGfxParamBit | usage | (index << 16));
        m_Tokens.push_back(destination);
        return true;
    }
    const std::vector<std::string> operands = SplitOperands(rest);
    // A definition becomes six tokens: the opcode, the constant with all components enabled, and
    // the raw bits of four floats.
    if (word == "def")
    {
        if (operands.size() != 5)
        {
            error = "def takes a constant register and four numbers";
            return false;
        }
        GfxShaderRegister type;
        uint32_t number = 0;
        bool relative = false;
        if (!Register(operands[0], type, number, relative, error))
            return false;
        if (type != GfxShaderRegister::Const || relative)
        {
            error = "def needs a constant register";
            return false;
        }
        m_Tokens.push_back(uint32_t(GfxShaderOp::Def));
        m_Tokens.push_back(GfxParamToken(type, number) | (0xFu << 16));
        for (int i = 1; i < 5; ++i)
        {
            std::string text = operands[size_t(i)];
            // The C-style ending is removed because strtof would stop at it, and the test below
            // demands that the whole text was used.
            if (!text.empty() && (text.back() == 'f' || text.back() == 'F'))
                text.pop_back();
            char* end = nullptr;
            const float value = std::strtof(text.c_str(), &end);
            // Empty text needs its own test, since strtof then stops at the terminator just as it
            // does after a good number.
            if (text.empty() || *end != '\0')
            {
                error = "bad number " + operands[size_t(i)];
                return false;
            }
            uint32_t bits;
            // Copies the bit pattern instead of converting the value, so 1.0 is stored as
            // 0x3F800000.
            std::memcpy(&bits, &value, 4);
            m_Tokens.push_back(bits);
        }
        return true;
    }
    const Mnemonic* mnemonic = nullptr;
    for (const Mnemonic& m : kMnemonics)
    {
        if (word == m.Name)
            mnemonic = &m;
    }
    if (!mnemonic)
    {
        error = "unknown instruction " + word;
        return false;
    }
    uint32_t destinations = 0;
    uint32_t sources = 0;
    GfxShaderOpShape(mnemonic->Op, destinations, sources);
    // The exact count is required, which lets the loop below tell destinations from sources by
    // position alone.
    if (operands.size() != destinations + sources)
    {
        error = word + " takes " + std::to_string(destinations + sources) + " operands";
        return false;
    }
    m_Tokens.push_back(uint32_t(mnemonic->Op));
    for (size_t i = 0; i < operands.size(); ++i)
    {
        uint32_t token = 0;
        if (!Operand(operands[i], i < destinations, token, error))
            return false;
        // Operand accepts a0 as a destination without knowing the opcode, so this rule is enforced
        // here.
        if (i < destinations &&
            GfxParamRegisterType(token) == uint32_t(GfxShaderRegister::Address) &&
            mnemonic->Op != GfxShaderOp::Mov)
        {
            error = "only mov writes a0";
            return false;
        }
        m_Tokens.push_back(token);
    }
    // A matrix reads one register per row from its second source: every row
    // must be a register the program can have.
    if (const uint32_t rows = GfxMatrixRows(mnemonic->Op))
    {
        // The last token written is the second source, the first row of the matrix. With four
        // rows, c92 ends at 92 + 4 - 1 = 95 and passes, while c93 would reach 96 and is refused. A
        // relative constant is exempt because its first row is not known yet.
        const uint32_t matrix = m_Tokens.back();
        const auto type = GfxShaderRegister(GfxParamRegisterType(matrix));
        const uint32_t last = GfxParamRegisterNumber(matrix) + rows - 1;
        const bool relative = matrix & kGfxParamRelative;
        if ((type == GfxShaderRegister::Temp && last >= kTemps) ||
            (type == GfxShaderRegister::Input && last >= kInputs) ||
            (type == GfxShaderRegister::Const && !relative && last >= kConstants))
        {
            error = word + " reads rows beyond the last register from " + operands.back();
            return false;
        }
    }
    return true;
}
} // namespace

// Reads up to length characters or the first zero, whichever comes first. Returns true only for a
// complete program closed by the end token; on false the vector may hold a partial one. The errors
// pointer may be null.
bool CGfxShaderAssembler::Assemble(const char* text, size_t length, std::vector<uint32_t>& tokens,
                                   std::string* errors)
{
    tokens.clear();
    if (!text)
    {
        if (errors)
            *errors = "no program text";
        return false;
    }
    Assembler assembler(tokens);
    std::string line;
    uint32_t lineNumber = 1;
    bool inBlockComment = false;
    // Hands the collected text to the assembler and empties it for the next line. It must run
    // before lineNumber goes up, or messages would name the wrong line.
    auto finishLine = [&]()
    {
        std::string error;
        if (!assembler.Line(line, error))
        {
            if (errors)
                *errors = "line " + std::to_string(lineNumber) + ": " + error;
            return false;
        }
        line.clear();
        return true;
    };
    for (size_t i = 0; i < length && text[i] != '\0'; ++i)
    {
        const char c = text[i];
        const char next = i + 1 < length ? text[i + 1] : '\0';
        if (inBlockComment)
        {
            // Stepping over the slash keeps it from being read as the start of another comment.
            if (c == '*' && next == '/')
            {
                inBlockComment = false;
                ++i;
            }
            else if (c == '\n')
            {
                // A line break inside a block comment still ends the line, so code before the
                // comment is assembled at once and code after it starts a new instruction.
                if (!finishLine())
                    return false;
                ++lineNumber;
            }
            continue;
        }
        if (c == '/' && next == '*')
        {
            inBlockComment = true;
            ++i;
            continue;
        }
        if (c == ';' || (c == '/' && next == '/'))
        {
            // Stops just before the line break, so the main loop still sees it and finishes the
            // line.
            while (i + 1 < length && text[i + 1] != '\n' && text[i + 1] != '\0')
                ++i;
            continue;
        }
        if (c == '\n')
        {
            if (!finishLine())
                return false;
            ++lineNumber;
            continue;
        }
        // A carriage return becomes a blank, which trimming removes at the end of a line.
        line += c == '\r' ? ' ' : c;
    }
    // The last line may have no line break after it, so it is finished here.
    if (!finishLine())
        return false;
    // Blank or comment-only text passes through Line without an error, so the absence of a version
    // is caught here.
    if (!assembler.SawVersion())
    {
        if (errors)
            *errors = "no program";
        return false;
    }
    tokens.push_back(kGfxShaderEnd);
    return true;
}

// Always fails, leaving the vector empty, so callers have to handle programs written in HLSL some
// other way.
bool GfxCompileHlsl(const char*, size_t, const char*, const char*, std::vector<uint32_t>& tokens,
                    std::string* errors)
{
    tokens.clear();
    if (errors)
        *errors = "HLSL compilation is not available on this platform";
    return false;
}

} // namespace platform
