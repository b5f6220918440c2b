/*
 * Builds a record type from a list of members and stores each simple default as raw 32-bit words
 * beside the member's index. InitValue later copies those words into a new value at the member's
 * offset. The Add methods differ mainly in how they find the member's type and pack its default;
 * all of them end in AddWithDefault. Types made for this record alone are held in m_Owned and live
 * as long as it does.
 */
#include "effects/ParticleConstantsParamDef.h"

#include "assets/EnumParamDef.h"
#include "assets/LimitNumberParamDef.h"
#include "assets/ParamManager.h"
#include "platform/DebugPrint.h"

#include <cfloat>
#include <cstring>

CParticleConstantsParamDef::CParticleConstantsParamDef(const char* typeName,
                                                       const char* description)
    : CMultiParamDef(typeName), m_Description(description ? description : "")
{
}

CParticleConstantsParamDef::~CParticleConstantsParamDef() = default;

// A count of 0 adds the member without a stored default, leaving its first value to the base
// class. Otherwise words must hold count entries, at most the 6 that Default has room for.
void CParticleConstantsParamDef::AddWithDefault(CParamDef* def, const char* name, const char* help,
                                                uint8_t flags, const uint32_t* words, int count)
{
    // The member is left out altogether, so later members move down one index. Clearing
    // m_bComplete tells readers that fixed indices no longer fit.
    if (!def)
    {
        DebugPrintf("CParticleConstantsParamDef: %s.%s has no type\n", GetTypeName(), name);
        m_bComplete = false;
        return;
    }
    AddMember(def, name, help, flags);
    if (count <= 0)
        return;
    // The member just added is the last one. Its index is kept, not its offset, which is looked up
    // when a value is initialised.
    Default entry = {GetNumMembers(nullptr) - 1, {}, count};
    std::memcpy(entry.words, words, size_t(count) * 4);
    m_Defaults.push_back(entry);
}

void CParticleConstantsParamDef::AddNumber(const char* name, const char* help, float value,
                                           uint8_t flags)
{
    uint32_t word;
    // Copies the bit pattern, not the number: 1.0f is stored as 0x3F800000.
    std::memcpy(&word, &value, 4);
    AddWithDefault(FindParamDefByName("Number"), name, help, flags, &word, 1);
}

void CParticleConstantsParamDef::AddLimitedNumber(const char* name, const char* help, float minimum,
                                                  float value, uint8_t flags)
{
    // The limits belong to this one member, so it needs its own type object; FLT_MAX leaves the
    // top open.
    auto* def = new CLimitNumberParamDef(minimum, FLT_MAX);
    m_Owned.emplace_back(def);
    uint32_t word;
    std::memcpy(&word, &value, 4);
    AddWithDefault(def, name, help, flags, &word, 1);
}

void CParticleConstantsParamDef::AddInteger(const char* name, const char* help, int32_t value,
                                            uint8_t flags)
{
    const uint32_t word = uint32_t(value);
    AddWithDefault(FindParamDefByName("Integer"), name, help, flags, &word, 1);
}

void CParticleConstantsParamDef::AddBoolean(const char* name, const char* help, bool value,
                                            uint8_t flags)
{
    const uint32_t word = value ? 1u : 0u;
    AddWithDefault(FindParamDefByName("Boolean"), name, help, flags, &word, 1);
}

void CParticleConstantsParamDef::AddVector(const char* name, const char* help,
                                           const CVector3& value)
{
    uint32_t words[3];
    std::memcpy(words, &value, 12);
    AddWithDefault(FindParamDefByName("3DVector"), name, help, 0, words, 3);
}

void CParticleConstantsParamDef::AddBox(const char* name, const char* help, const CBox& value)
{
    uint32_t words[6];
    // Six packed floats, which fill Default::words completely.
    std::memcpy(words, &value, 24);
    AddWithDefault(FindParamDefByName("Box"), name, help, 0, words, 6);
}

void CParticleConstantsParamDef::AddColor(const char* name, const char* help, uint32_t value)
{
    AddWithDefault(FindParamDefByName("Color"), name, help, 0, &value, 1);
}

void CParticleConstantsParamDef::AddEnum(const char* name, const char* help, const char* typeName,
                                         int32_t value)
{
    const uint32_t word = uint32_t(value);
    AddWithDefault(FindParamDefByName(typeName), name, help, 0, &word, 1);
}

void CParticleConstantsParamDef::AddOwnedEnum(const char* name, const char* help,
                                              CEnumParamDef* owned, int32_t value)
{
    // The record takes ownership here, so the caller must not delete the enumeration or hand it to
    // a second record.
    m_Owned.emplace_back(owned);
    const uint32_t word = uint32_t(value);
    AddWithDefault(owned, name, help, 0, &word, 1);
}

void CParticleConstantsParamDef::AddPlain(const char* name, const char* typeName, const char* help,
                                          uint8_t flags)
{
    AddWithDefault(FindParamDefByName(typeName), name, help, flags, nullptr, 0);
}

void CParticleConstantsParamDef::AddRecord(const char* name, const char* help, CParamDef* record,
                                           bool owned)
{
    // When owned is false the nested record stays the caller's and must outlive this one, since
    // only a pointer to it is passed on.
    if (owned && record)
        m_Owned.emplace_back(record);
    AddWithDefault(record, name, help, 0, nullptr, 0);
}

const char* CParticleConstantsParamDef::GetDescription(const void*) const
{
    return m_Description.empty() ? nullptr : m_Description.c_str();
}

// The base class must go first: it sets up the members that have no stored words, such as strings
// and nested records, and the copies then replace what it gave the others.
void CParticleConstantsParamDef::InitValue(void* value) const
{
    CMultiParamDef::InitValue(value);
    for (const Default& entry : m_Defaults)
        std::memcpy(ParamOffset(value, GetMemberOffset(entry.member)), entry.words,
                    size_t(entry.count) * 4);
}

void CParticleConstantsParamDef::DrawEditGizmo(CRenderContext* renderContext, void* value)
{
    // The layout is known only when every member found its type.
    if (m_pEditGizmo && m_bComplete)
    {
        // A null context or value draws nothing and does not fall back to the members' gizmos.
        if (renderContext && value)
            m_pEditGizmo(*this, *renderContext, value);
        return;
    }
    CMultiParamDef::DrawEditGizmo(renderContext, value);
}
