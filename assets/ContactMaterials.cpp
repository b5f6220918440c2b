/*
 * Holds the surface materials in two arrays that share one index: constant rows with names and
 * starting coefficients, and the records handed to callers. InitContactMaterials has to run before
 * the records are read, as they are all zero until then; names come straight from the rows and
 * need no such step. Lookups fall back to index 0 instead of failing.
 */
#include "assets/ContactMaterials.h"

#include "assets/EnumParamDef.h"
#include "assets/ParamManager.h"
#include "platform/DebugPrint.h"

#include <strings.h>

namespace
{
struct MaterialRow
{
    const char* name;
    float coefficients[7];
};

constexpr int32_t kMaterialCount = 26;

// A row's position is its material index and goes into its id, so inserting or reordering rows
// renumbers the materials after that point. The first row is also the fallback for bad indices and
// unknown names.
const MaterialRow kMaterialRows[kMaterialCount] = {
    {"CONCRETE", {1.4f, 1.0f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"SANDSTONE", {1.0f, 1.0f, 0.3f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"GRANITE", {1.2f, 1.0f, 0.3f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"LOOSE_ROCK", {0.5f, 0.2f, 0.2f, 5.0f, 1.0f, 0.16f, 0.05f}},
    {"GRAVEL", {0.5f, 0.2f, 0.2f, 5.0f, 1.0f, 0.08f, 0.01f}},
    {"SAND", {0.5f, 0.2f, 0.1f, 5.0f, 1.0f, 0.05f, 0.1f}},
    {"DIRT", {0.5f, 0.2f, 0.3f, 5.0f, 1.0f, 0.08f, 0.01f}},
    {"GRASS", {0.5f, 0.2f, 0.1f, 5.0f, 1.0f, 0.12f, 0.001f}},
    {"MUD", {0.3f, 0.01f, 0.0f, 8.0f, 1.0f, 0.0f, 0.1f}},
    {"SNOW", {0.5f, 0.01f, 0.0f, 8.0f, 1.0f, 0.0f, 0.1f}},
    {"ICE", {0.1f, 0.01f, 0.7f, 10.0f, 1.0f, 0.001f, 0.0f}},
    {"WOOD", {0.5f, 0.2f, 0.4f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"METAL_SOLID", {0.8f, 0.5f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"METAL_GRATE", {1.2f, 0.8f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"PLASTIC", {0.5f, 0.2f, 0.5f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"GLASS", {0.5f, 0.2f, 0.7f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"WATER", {0.5f, 0.2f, 0.0f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"LAVA", {0.5f, 0.2f, 0.0f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"ENERGY", {0.5f, 0.2f, 0.0f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"DEFAULT_WHEEL", {10.0f, 0.7f, 0.5f, 8.0f, 1.0f, 0.002f, 0.0f}},
    {"CARPET", {1.0f, 1.0f, 0.01f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"LEAVES", {0.3f, 0.3f, 0.01f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"RUBBER", {1.0f, 1.0f, 0.8f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"CUSTOM_1", {0.5f, 0.5f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"CUSTOM_2", {0.5f, 0.5f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f}},
    {"CUSTOM_3", {0.5f, 0.5f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f}},
};

ContactMaterial g_ContactMaterials[kMaterialCount] = {};

// Every index outside the table is refused the same way, negative ones
// included: they would read before the table.
bool IsContactIndexValid(int32_t index)
{
    if (index >= 0 && index < kMaterialCount)
        return true;
    DebugPrintf("Invalid Contact Type: %d\n", index);
    return false;
}
} // namespace

int32_t GetContactMaterialCount()
{
    return kMaterialCount;
}

const ContactMaterial& GetContactMaterial(int32_t index)
{
    // An index of -1 or 26 is logged and gives record 0.
    return g_ContactMaterials[IsContactIndexValid(index) ? index : 0];
}

const char* GetContactMaterialName(int32_t index)
{
    return kMaterialRows[IsContactIndexValid(index) ? index : 0].name;
}

int32_t FindContactMaterial(const char* name)
{
    if (!name)
        return 0;
    for (int32_t i = 0; i < kMaterialCount; ++i)
        if (strcasecmp(kMaterialRows[i].name, name) == 0)
            return i;
    // Not found gives the same result as a match on "CONCRETE", so callers cannot tell the two
    // apart.
    return 0;
}

void CopyContactMaterial(ContactMaterial& destination, int32_t index)
{
    destination = GetContactMaterial(index);
}

void InitContactMaterials()
{
    for (int32_t i = 0; i < kMaterialCount; ++i)
    {
        for (int c = 0; c < 7; ++c)
            g_ContactMaterials[i].m_Coefficients[c] = kMaterialRows[i].coefficients[c];
        // Index 3, for example, becomes id 0x00030000.
        g_ContactMaterials[i].m_Id = uint32_t(i) << 16;
    }
}

CEnumParamDef* GetMaterialEnumDef()
{
    CParamManager* manager = GetParamManager();
    if (!manager)
        return nullptr;
    // An existing definition of this name is reused. If it is not an enumeration the cast gives
    // null, and no second one is registered.
    if (CParamDef* found = manager->FindParamDef("Material"))
        return dynamic_cast<CEnumParamDef*>(found);
    auto* def = new CEnumParamDef("Material");
    // Names are added in table order, to follow the material indices.
    for (int32_t i = 0; i < kMaterialCount; ++i)
        def->AddValue(kMaterialRows[i].name);
    // A definition the manager refuses is deleted here, and the caller gets null.
    if (!manager->RegisterParamDef(def))
    {
        delete def;
        return nullptr;
    }
    return def;
}
