#pragma once

#include "assets/PolyParamDef.h"

// A particle-system module: its types are the particle manager's module
// prototypes, in their order; none is allowed. The particle code owns those
// types and installs the functions that list them; until it does the list is
// empty.
class CParticleModParamDef : public CPolyParamDef
{
public:
    // The module type list the particle code answers.
    struct TypeList
    {
        int32_t (*count)();
        CParamDef* (*constants)(int32_t index); // null for a type without constants
        const char* (*name)(int32_t index);
        uint32_t (*flags)(int32_t index);
    };
    // Module flags the editor shows as the type's category.
    static constexpr uint32_t kFlagRenderer = 0x04;
    static constexpr uint32_t kFlagGenerator = 0x08;

    CParticleModParamDef(int32_t typeCode, const char* typeName);

    // Null removes the list. The list must outlive its use.
    static void SetLookupFunctions(const TypeList* list);

    int32_t GetNumTypes() const override;
    CParamDef* GetTypeDef(int32_t index) const override;
    const char* GetTypeName(int32_t index) const override;
    // Names compare without regard to case over at most 31 characters.
    int32_t FindType(const char* name) const override;
    const char* GetTypeListName(int32_t index) const override;
    bool AllowsNone() const override;
    bool HasCategories() const override;
    // "Generator", "Renderer" or "Modifier".
    const char* GetTypeCategory(int32_t index) const override;
    // The category's colour: dark red for generators, dark green for
    // renderers, dark blue for modifiers; opaque.
    CColor GetTypeColor(CColor& out, int32_t index) const override;

    using CParamDef::GetTypeName;
};
