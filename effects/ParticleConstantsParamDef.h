#pragma once

#include "assets/MultiParamDef.h"
#include "core/math/Box.h"
#include "core/math/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEnumParamDef;
class CRenderContext;

// A record of particle settings: the constants of a module type or a part
// of a particle-system definition. Members are added with their defaults,
// which a new value takes; the enumerations and nested records that only
// the record uses belong to it.
class CParticleConstantsParamDef : public CMultiParamDef
{
public:
    CParticleConstantsParamDef(const char* typeName, const char* description);
    ~CParticleConstantsParamDef() override;

    // Member flag: the code derives the value; the editor hides it.
    static constexpr uint8_t kHidden = 1;

    void AddNumber(const char* name, const char* help, float value, uint8_t flags = 0);
    // A Number kept at or above minimum.
    void AddLimitedNumber(const char* name, const char* help, float minimum, float value,
                          uint8_t flags = 0);
    void AddInteger(const char* name, const char* help, int32_t value, uint8_t flags = 0);
    void AddBoolean(const char* name, const char* help, bool value, uint8_t flags = 0);
    void AddVector(const char* name, const char* help, const CVector3& value);
    void AddBox(const char* name, const char* help, const CBox& value);
    void AddColor(const char* name, const char* help, uint32_t value);
    // A registered enumeration (typeName) or one the record owns (owned).
    void AddEnum(const char* name, const char* help, const char* typeName, int32_t value);
    void AddOwnedEnum(const char* name, const char* help, CEnumParamDef* owned, int32_t value);
    // "String", "File" or "Function": the type's own default.
    void AddPlain(const char* name, const char* typeName, const char* help, uint8_t flags = 0);
    void AddRecord(const char* name, const char* help, CParamDef* record, bool owned);

    // False when a member's type was missing at construction: such a record
    // is not the layout its readers expect.
    bool IsComplete() const { return m_bComplete; }
    // Offset of a member by index; the index is the order of the Add calls.
    uint32_t Offset(uint32_t member) const { return GetMemberOffset(member); }

    const char* GetDescription(const void* value) const override;
    void InitValue(void* value) const override;

    // A record may draw its own gizmo in the parameter editor's world view
    // in place of its members' gizmos.
    using EditGizmo = void (*)(const CParticleConstantsParamDef& record, CRenderContext& context,
                               const void* value);
    void SetEditGizmo(EditGizmo draw) { m_pEditGizmo = draw; }
    void DrawEditGizmo(CRenderContext* renderContext, void* value) override;

private:
    struct Default
    {
        uint32_t member;
        uint32_t words[6];
        int count;
    };
    void AddWithDefault(CParamDef* def, const char* name, const char* help, uint8_t flags,
                        const uint32_t* words, int count);

    std::string m_Description;
    std::vector<Default> m_Defaults;
    std::vector<std::unique_ptr<CParamDef>> m_Owned;
    EditGizmo m_pEditGizmo = nullptr;
    bool m_bComplete = true;
};

// Reads packed fields of a value.
inline float LoadParticleFloat(const void* value, uint32_t offset)
{
    return ParamLoad<float>(ParamOffset(value, offset));
}
inline int32_t LoadParticleInt(const void* value, uint32_t offset)
{
    return ParamLoad<int32_t>(ParamOffset(value, offset));
}
inline CVector3 LoadParticleVector(const void* value, uint32_t offset)
{
    return ParamLoad<CVector3>(ParamOffset(value, offset));
}
inline CBox LoadParticleBox(const void* value, uint32_t offset)
{
    return ParamLoad<CBox>(ParamOffset(value, offset));
}
