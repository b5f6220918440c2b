/*
 * Expands a zero-terminated list of fragment ids into the text of one vertex program. Link copies
 * each fragment's text and replaces each braced name with a register from Place, which remembers
 * it in m_Registers, so a later use of the same constant and element gets the same register. Link
 * clears the previous result when it starts, so the budget and reserved range must be set before
 * it, and the text and registers asked for after it. One shared joiner lives in g_Linker between
 * LoadShaderLinker and UnloadShaderLinker.
 */
#include "render/ShaderLinker.h"

#include "platform/DebugPrint.h"
#include "render/ShaderFragments.h"
#include "render/ShaderTable.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<CShaderLinker> g_Linker;

constexpr uint32_t kRegisters = 96;

// Searches entries first to end - 1 for an exact name and gives back index + 1; on failure *id
// keeps its old value.
bool FindEntry(const char* name, uint32_t first, uint32_t end, uint32_t* id)
{
    if (!name)
        return false;
    for (uint32_t i = first; i < end; ++i)
    {
        if (std::strcmp(GetShaderTableName(i), name) == 0)
        {
            *id = i + 1;
            return true;
        }
    }
    return false;
}

// The rows after a matrix constant's "_0" entry: how many consecutive table
// entries share its stem.
uint32_t RowCount(uint32_t constant)
{
    const std::string name = GetShaderTableName(constant);
    if (name.size() < 2 || name.compare(name.size() - 2, 2, "_0") != 0)
        return 1;
    // For an entry named x_0 the stem is x_, and the count goes on while the next entries are x_1,
    // x_2 and so on: x_0, x_1, x_2 in a row give 3. The bound keeps the scan from running into the
    // fragments.
    const std::string stem = name.substr(0, name.size() - 1);
    uint32_t rows = 1;
    while (constant + rows < kShaderConstantCount &&
           GetShaderTableName(constant + rows) == stem + std::to_string(rows))
        ++rows;
    return rows;
}

void AppendDefinition(std::string& text, int32_t reg, const char* values)
{
    char line[96];
    std::snprintf(line, sizeof(line), "def c%d, %s\r\n", reg, values);
    text += line;
}
} // namespace

bool CShaderLinker::GetFragmentId(const char* name, uint32_t* id) const
{
    // `found` is index + 1, hence found - 1 for the text. A name that is in the table but has no
    // text is refused, and *id is not touched.
    uint32_t found = 0;
    if (!FindEntry(name, kShaderConstantCount, kShaderTableSize, &found) ||
        !GetShaderFragmentText(found - 1))
        return false;
    *id = found;
    return true;
}

bool CShaderLinker::GetConstantId(const char* name, uint32_t* id) const
{
    return FindEntry(name, 0, kShaderConstantCount, id);
}

void CShaderLinker::SetRegisterRange(uint32_t first, uint32_t last)
{
    m_ReservedFirst = first;
    m_ReservedLast = last;
}

void CShaderLinker::SetConstantBudget(uint32_t registers)
{
    // Clamped so that kRegisters - m_Budget in Link cannot wrap below zero.
    m_Budget = registers > kRegisters ? kRegisters : registers;
}

int32_t CShaderLinker::Place(uint32_t constant, uint32_t element)
{
    auto found = m_Registers.find({constant, element});
    if (found != m_Registers.end())
        return found->second;
    // Rows of a matrix are placed together when its first row is met.
    const uint32_t rows = element == 0 ? RowCount(constant) : 1;
    // With a budget of 30, m_Next starts at 66. A matrix of four rows still fits at 92 (registers
    // 92 to 95) but is refused at 93.
    if (m_Next + rows > kRegisters)
        return -1;
    for (uint32_t r = 0; r < rows; ++r)
    {
        const uint32_t reg = m_Next + r;
        if (m_ReservedFirst <= m_ReservedLast && reg >= m_ReservedFirst && reg <= m_ReservedLast)
            return -1;
        // Each row is entered under its own constant index, so a fragment that names row _2 later
        // finds the register it already has.
        m_Registers[{constant + r, element}] = int32_t(reg);
    }
    m_Next += rows;
    return m_Registers[{constant, element}];
}

int32_t CShaderLinker::Link(const uint32_t* fragmentIds)
{
    // Cleared first, so that after a failed link GetProgramText answers false.
    m_Linked = false;
    m_Text.clear();
    m_Registers.clear();
    m_Next = kRegisters - m_Budget;
    if (!fragmentIds)
        return -1;

    // Kept apart from m_Text because the def lines go before the instructions, yet their registers
    // are known only once the fragments are expanded.
    std::string body;
    std::vector<uint32_t> uses(kShaderTableSize, 0);
    for (const uint32_t* id = fragmentIds; *id; ++id)
    {
        // Fragment ids run from 68 to 189; the id of a constant is turned down like an unknown
        // one.
        const uint32_t index = *id - 1;
        const char* text = index >= kShaderConstantCount && index < kShaderTableSize
                               ? GetShaderFragmentText(index)
                               : nullptr;
        if (!text)
        {
            DebugPrintf("CShaderLinker: unknown fragment %u\n", *id);
            return -1;
        }
        // The third use of a fragment has occurrence 2, so its {name#} asks for element 2, while a
        // plain {name} stays at element 0 and is shared by all uses.
        const uint32_t occurrence = uses[index]++;
        for (const char* at = text; *at;)
        {
            if (*at != '{')
            {
                body += *at++;
                continue;
            }
            const char* close = std::strchr(at, '}');
            if (!close)
            {
                DebugPrintf("CShaderLinker: unclosed name in %s\n", GetShaderTableName(index));
                return -1;
            }
            std::string name(at + 1, close);
            uint32_t element = 0;
            if (!name.empty() && name.back() == '#')
            {
                name.pop_back();
                element = occurrence;
            }
            uint32_t constant = 0;
            if (!GetConstantId(name.c_str(), &constant))
            {
                DebugPrintf("CShaderLinker: unknown constant %s in %s\n", name.c_str(),
                            GetShaderTableName(index));
                return -1;
            }
            const int32_t reg = Place(constant - 1, element);
            if (reg < 0)
            {
                DebugPrintf("CShaderLinker: constants do not fit in %u registers\n", m_Budget);
                return -1;
            }
            body += "c" + std::to_string(reg);
            at = close + 1;
        }
    }

    m_Text = "vs.1.1\r\n";
    // -1 means that no fragment named the constant, and its def line is left out.
    const int32_t constants = GetConstantRegister(ShaderTable::c_constants + 1, 0);
    if (constants >= 0)
        AppendDefinition(m_Text, constants, "0.0, 1.0, 2.0, 256.0");
    const int32_t constants2 = GetConstantRegister(ShaderTable::c_constants2 + 1, 0);
    if (constants2 >= 0)
        AppendDefinition(m_Text, constants2, "255.0, 65280.0, 0.0000152590219, 0.333333343");
    m_Text += body;
    m_Text += "; end\r\n";
    m_Linked = true;
    return 0;
}

bool CShaderLinker::GetProgramText(std::string& text) const
{
    if (!m_Linked)
        return false;
    text = m_Text;
    return true;
}

int32_t CShaderLinker::GetConstantRegister(uint32_t constantId, uint32_t element) const
{
    if (constantId == 0)
        return -1;
    auto found = m_Registers.find({constantId - 1, element});
    return found == m_Registers.end() ? -1 : found->second;
}

bool LoadShaderLinker()
{
    // A repeated call keeps the existing joiner, with its settings and last program.
    if (!g_Linker)
        g_Linker = std::make_unique<CShaderLinker>();
    return true;
}

void UnloadShaderLinker()
{
    // Pointers handed out by GetShaderLinker dangle after this.
    g_Linker.reset();
}

CShaderLinker* GetShaderLinker()
{
    return g_Linker.get();
}
