/*
 * Implements a parameter whose value is a type index and a pointer to data that the type's
 * definition creates, reads, writes and frees. A subclass supplies the type list; the code here
 * forwards member, text, binary and display calls to the definition at the stored index, and
 * answers for a value of no type itself. The value owns its data, so a change of type destroys the
 * old data while the old index still stands, then stores the new pair. Text names the type, while
 * binary stores its index behind a check value.
 */
#include "assets/PolyParamDef.h"

#include "assets/MultiParamDef.h"
#include "assets/ParamTextReader.h"
#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"

#include <strings.h>

CPolyParamDef::CPolyParamDef(int32_t typeCode, const char* typeName) : CParamDef(typeCode, typeName)
{
}

CParamDef* CPolyParamDef::GetValueTypeDef(const void* value) const
{
    const int32_t index = GetTypeIndex(value);
    return IsValidType(index) ? GetTypeDef(index) : nullptr;
}

CParamDef* CPolyParamDef::GetRecordTypeDef(const void* value) const
{
    CParamDef* def = GetValueTypeDef(value);
    return def && def->GetTypeCode() == kTypeRecord ? def : nullptr;
}

// The type's members appear as the value's own: none without a definition, one for a type that is
// not a record (the data itself), else the record's count. GetMemberDef, GetMemberData and
// GetMemberHelp follow the same cases.
uint32_t CPolyParamDef::GetNumMembers(const void* value) const
{
    const CParamDef* def = GetValueTypeDef(value);
    if (!def)
        return 0;
    if (def->GetTypeCode() != kTypeRecord)
        return 1;
    return def->GetNumMembers(GetData(value));
}

CParamDef* CPolyParamDef::GetMemberDef(const void* value, uint32_t index) const
{
    CParamDef* def = GetValueTypeDef(value);
    if (!def || def->GetTypeCode() != kTypeRecord)
        return def;
    return def->GetMemberDef(GetData(value), index);
}

void* CPolyParamDef::GetMemberData(void* value, uint32_t index) const
{
    const CParamDef* def = GetValueTypeDef(value);
    if (!def)
        return nullptr;
    if (def->GetTypeCode() != kTypeRecord)
        return GetData(value);
    return def->GetMemberData(GetData(value), index);
}

uint8_t CPolyParamDef::GetMemberFlags(const void* value, uint32_t index) const
{
    const CParamDef* def = GetRecordTypeDef(value);
    return def ? def->GetMemberFlags(GetData(value), index) : 0;
}

uint32_t CPolyParamDef::GetDataSize() const
{
    return kDataSize;
}

void CPolyParamDef::InitValue(void* value) const
{
    if (AllowsNone() || GetNumTypes() == 0)
    {
        SetValue(value, -1, nullptr);
        return;
    }
    const CParamDef* def = GetTypeDef(0);
    SetValue(value, 0, def ? def->CreateValue() : nullptr);
}

void CPolyParamDef::DestroyValue(void* value) const
{
    void* data = GetData(value);
    // The definition is found through the stored index, so this must run before the index is
    // overwritten. The index itself stays, which is why callers store a new pair afterwards.
    const CParamDef* def = GetValueTypeDef(value);
    if (data && def)
    {
        def->DeleteValue(data);
        ParamStore(ParamOffset(value, 4), data);
    }
}

const char* CPolyParamDef::GetDescription(const void* value) const
{
    const CParamDef* def = GetValueTypeDef(value);
    return def ? def->GetDescription(GetData(value)) : nullptr;
}

const char* CPolyParamDef::GetMemberHelp(const void* value, uint32_t index) const
{
    const CParamDef* def = GetValueTypeDef(value);
    if (!def)
        return nullptr;
    if (def->GetTypeCode() == kTypeRecord)
        return def->GetMemberHelp(GetData(value), index);
    return def->GetDescription(GetData(value));
}

void CPolyParamDef::WriteValueText(void* value, std::string& text, int level) const
{
    const int32_t index = GetTypeIndex(value);
    const bool valid = IsValidType(index);
    // The opening brace gets no tabs because a nested value follows "data = " on the same line. At
    // level 1 the entries are written at level 2 and the closing brace at level 1.
    text += "{\r\n";
    AppendParamTabs(text, level + 1);
    text += "type = \"";
    text += valid ? GetTypeName(index) : "NULL";
    text += "\"\r\n";
    const CParamDef* def = valid ? GetTypeDef(index) : nullptr;
    if (def && GetData(value))
    {
        AppendParamTabs(text, level + 1);
        text += "data = ";
        def->WriteValueText(GetData(value), text, level + 1);
        text += "\r\n";
    }
    AppendParamTabs(text, level);
    text += '}';
}

void CPolyParamDef::ReadValueText(void* value, const char* text) const
{
    CParamTextReader reader(text);
    reader.ReadWhole(*this, value);
}

void CPolyParamDef::ReadValueTextAt(void* value, CParamTextReader& reader) const
{
    // The value is a complete none from here on, so the return for text nested too deep and an
    // unknown type name need no clean-up.
    DestroyValue(value);
    SetValue(value, -1, nullptr);
    const CParamNestingLevel level;
    if (level.TooDeep())
    {
        DebugPrintf("CPolyParamDef: %s text nests deeper than %d levels; reading none\n",
                    GetTypeName(), kMaxParamNesting);
        reader.SkipValue();
        return;
    }

    // The type comes first in written text, so the data is read where it
    // stands; data before its type is read once the type is known.
    std::string name;
    bool haveType = false;
    bool haveData = false;
    bool dataRead = false;
    CParamTextReader::Mark dataMark;
    int32_t index = -1;
    const CParamDef* def = nullptr;
    void* data = nullptr;
    reader.ReadEntries(
        [&](const char* key, size_t length)
        {
            // A second type entry falls through to the last return, so data already created is not
            // replaced.
            if (!haveType && CParamTextReader::SameKey(key, length, "type", 4))
            {
                haveType = true;
                // Only a quoted type counts; an unquoted one reads as an
                // empty name.
                bool quoted = false;
                const char* text = reader.ReadValueAsText("type", &quoted);
                if (quoted)
                    name = text;
                index = FindType(name.c_str());
                if (!IsValidType(index))
                    return true;
                def = GetTypeDef(index);
                if (def)
                    data = def->CreateValue();
                // Stored before the data is read, so the value owns the block and a later
                // DestroyValue finds it.
                SetValue(value, index, data);
                if (def && haveData)
                {
                    reader.ReadValueAt(dataMark, *def, data, "data");
                    dataRead = true;
                }
                return true;
            }
            if (!haveData && CParamTextReader::SameKey(key, length, "data", 4))
            {
                haveData = true;
                if (!haveType)
                {
                    // For data = {...} followed by type = "A", the data entry is only marked and
                    // passed over here. The type entry then creates the data, reads the marked
                    // text into it, and the walk goes on after the type.
                    dataMark = reader.MarkValue();
                    return false;
                }
                if (!def)
                    return false;
                reader.ReadValue(*def, data, "data");
                dataRead = true;
                return true;
            }
            return false;
        });

    if (IsValidType(index))
    {
        // Without data the type's value reads an empty text.
        if (def && !dataRead)
            def->ReadValueText(data, "");
        return;
    }
    // "NULL" in any letter case is the written form of none and passes silently; another name
    // without a type is reported, and the value stays none.
    if (strcasecmp(name.c_str(), "NULL") != 0)
        DebugPrintf("Polymorphic %s Parameter %s not found!\n", GetTypeName(), name.c_str());
}

void CPolyParamDef::AppendMemberLabel(const void* value, uint32_t index, std::string& text) const
{
    if (const CParamDef* def = GetRecordTypeDef(value))
        def->AppendMemberLabel(GetData(value), index, text);
}

void CPolyParamDef::AppendDisplayText(const void* value, std::string& text) const
{
    const int32_t index = GetTypeIndex(value);
    if (!IsValidType(index))
    {
        text += "NULL";
        return;
    }
    text += GetTypeName(index);
    const CParamDef* def = GetTypeDef(index);
    // Gives the type's name alone, or "A, text" for a record A with a display member. The cast
    // relies on definitions with the kTypeRecord code being CMultiParamDef objects.
    if (def && def->GetTypeCode() == kTypeRecord && GetData(value) &&
        static_cast<const CMultiParamDef*>(def)->GetDisplayMember() >= 0)
    {
        text += ", ";
        def->AppendDisplayText(GetData(value), text);
    }
}

const char* CPolyParamDef::GetEditorPanelName() const
{
    return "EnumEdit";
}

void CPolyParamDef::DrawEditGizmo(CRenderContext* renderContext, void* value)
{
    CParamDef* def = GetValueTypeDef(value);
    if (def && GetData(value))
        def->DrawEditGizmo(renderContext, GetData(value));
    else
        CParamDef::DrawEditGizmo(renderContext, value);
}

bool CPolyParamDef::SerializeBinary(void* value, CIOStream& stream, bool write) const
{
    // The type list is stored by index, so the list itself is guarded by
    // the check value over its names and definitions.
    const uint32_t expected = GetCheckValue();
    // On writing, check goes out as it stands, so only a stream failure ends here. On reading it
    // is replaced by the stored value, and a differing list is refused before the value is
    // touched.
    uint32_t check = expected;
    if (!SerializeUInt32(&check, stream, write) || check != expected)
    {
        DebugPrintf("Polymorphic Parameter %s has a CRC mismatch -- aborting load!\n",
                    GetTypeName());
        return false;
    }

    if (write)
    {
        int32_t index = GetTypeIndex(value);
        if (!IsValidType(index))
        {
            // Normalised: a type the list no longer holds is stored as none.
            index = -1;
            SetValue(value, -1, nullptr);
        }
        if (!SerializeInt32(&index, stream, true))
            return false;
        // The stored form ends after the index for none and for a type without a definition; the
        // reading half stops at the same places.
        const CParamDef* def = index >= 0 ? GetTypeDef(index) : nullptr;
        if (!def)
            return true;
        if (GetData(value))
            return def->SerializeBinary(GetData(value), stream, true);
        // The reader expects the type's data: a value that lost it (a read
        // that broke off) is stored with the type's defaults.
        void* defaults = def->CreateValue();
        const bool ok = def->SerializeBinary(defaults, stream, true);
        def->DeleteValue(defaults);
        return ok;
    }

    // The old data goes before the new index is read, so a stream that fails at the index leaves
    // none and not the earlier value.
    DestroyValue(value);
    SetValue(value, -1, nullptr);
    const CParamNestingLevel level;
    int32_t index = -1;
    if (!SerializeInt32(&index, stream, false))
        return false;
    if (!IsValidType(index))
        return true;
    const CParamDef* def = GetTypeDef(index);
    if (!def)
    {
        SetValue(value, index, nullptr);
        return true;
    }
    // Only a value with data nests further. A value of no type at the level
    // past the limit is what the text reader leaves there, so it reads here
    // too.
    if (level.TooDeep())
    {
        DebugPrintf("CPolyParamDef: %s data nests deeper than %d levels; refusing it\n",
                    GetTypeName(), kMaxParamNesting);
        return false;
    }
    // The block starts zeroed, not with the defaults of CreateValue, and the definition fills it
    // from the stream. It is stored first so that a read that breaks off leaves it owned by the
    // value.
    void* data = ParamAllocZeroed(def->GetDataSize());
    SetValue(value, index, data);
    return def->SerializeBinary(data, stream, false);
}

void CPolyParamDef::SetType(void* value, int32_t index) const
{
    const CParamDef* newDef = IsValidType(index) ? GetTypeDef(index) : nullptr;
    void* data = newDef ? newDef->CreateValue() : nullptr;
    // DestroyValue picks the definition by the old index, so it must come before SetValue. An
    // index outside the list is stored as given, with null data, and SerializeBinary turns it into
    // -1 when writing.
    DestroyValue(value);
    SetValue(value, index, data);
}

const char* CPolyParamDef::GetTypeListName(int32_t) const
{
    return "";
}

CColor CPolyParamDef::GetTypeColor(CColor& out, int32_t) const
{
    out = {40, 40, 40, 255};
    return out;
}

bool CPolyParamDef::AllowsNone() const
{
    // With this answer InitValue starts at none; a subclass that answers false starts at type 0
    // once its list has types.
    return true;
}

bool CPolyParamDef::HasCategories() const
{
    return true;
}

const char* CPolyParamDef::GetTypeCategory(int32_t) const
{
    return "";
}
