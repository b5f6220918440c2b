#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

// Our fragment joiner: it puts the vs.1.1 fragments of ShaderFragments.cpp
// together into one program, in the order asked, and gives every named
// constant the program uses a register of its own.
//
// Placement: constants take the top `budget` registers (96 - budget up to
// 95), in the order of their first use; the registers below stay free for
// the bone palette. The rows of a matrix (names ending _0, _1, ...) get
// consecutive registers. c_constants and c_constants2 are defined in the
// program itself (def) with their fixed values.
//
// Identifiers are table index + 1, so that 0 ends a fragment list.
class CShaderLinker
{
public:
    // False for a name that is not a fragment we have text for.
    bool GetFragmentId(const char* name, uint32_t* id) const;
    bool GetConstantId(const char* name, uint32_t* id) const;
    // Registers the caller keeps (the bone palette): constants are not
    // placed there.
    void SetRegisterRange(uint32_t first, uint32_t last);
    // How many registers the constants may take, from 95 down.
    void SetConstantBudget(uint32_t registers);
    // Joins the zero-terminated list. Negative on failure (an unknown
    // fragment, or more constants than the budget holds); the reason is
    // printed.
    int32_t Link(const uint32_t* fragmentIds);
    // The text of the last successful link ("vs.1.1", the definitions, the
    // fragments, "; end"); false when there is none.
    bool GetProgramText(std::string& text) const;
    // The register of element `element` of a constant in the last link, -1
    // when the program does not use it.
    int32_t GetConstantRegister(uint32_t constantId, uint32_t element) const;

private:
    int32_t Place(uint32_t constant, uint32_t element);

    uint32_t m_ReservedFirst = 1;
    uint32_t m_ReservedLast = 0; // empty when last < first
    uint32_t m_Budget = 96;
    uint32_t m_Next = 0;
    bool m_Linked = false;
    std::string m_Text;
    std::map<std::pair<uint32_t, uint32_t>, int32_t> m_Registers;
};

// The one joiner of the program. Loading cannot fail (the fragments are
// compiled in); it answers true, as the renderer's start-up expects of it.
bool LoadShaderLinker();
void UnloadShaderLinker();
// Null before LoadShaderLinker.
CShaderLinker* GetShaderLinker();
