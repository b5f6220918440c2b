#pragma once

#include <cstdint>

class CEnumParamDef;

// The coefficients of one surface material and its id: the material's index
// in the upper 16 bits, 0 in the lower 16.
struct ContactMaterial
{
    float m_Coefficients[7];
    uint32_t m_Id;
};

static_assert(sizeof(ContactMaterial) == 32, "eight 32-bit words");

// The fixed table of the named surface materials every physical surface,
// body and terrain ground type refers to by index.
int32_t GetContactMaterialCount();
// The record of an index; any index outside the table logs and gives the
// first record.
const ContactMaterial& GetContactMaterial(int32_t index);
// The name of an index; any index outside the table logs and gives the
// first name.
const char* GetContactMaterialName(int32_t index);
// The first index whose name equals name without regard to case; 0 when
// none does (and for null).
int32_t FindContactMaterial(const char* name);
void CopyContactMaterial(ContactMaterial& destination, int32_t index);
// Writes the table's values into every record.
void InitContactMaterials();
// The "Material" enumeration registered with the world's parameter manager,
// made and registered from the names when none is; null without a manager.
CEnumParamDef* GetMaterialEnumDef();
