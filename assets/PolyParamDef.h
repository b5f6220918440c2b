#pragma once

#include "assets/ParamDef.h"
#include "core/math/Color.h"

// A polymorphic value: one value whose type is picked from a list that the
// subclass supplies (AI predicates and actions, particle modules, function
// nodes). A value is a signed 32-bit type index (-1 for none) followed by a
// pointer to the chosen type's data, owned by the value (null for none or
// when the type has no definition). Member queries are forwarded to the
// chosen type. A type index beyond the list counts as none everywhere.
class CPolyParamDef : public CParamDef
{
public:
    static constexpr uint32_t kDataSize = 4 + kPointerSize;

    CPolyParamDef(int32_t typeCode, const char* typeName);

    uint32_t GetNumMembers(const void* value) const override;
    CParamDef* GetMemberDef(const void* value, uint32_t index) const override;
    void* GetMemberData(void* value, uint32_t index) const override;
    uint8_t GetMemberFlags(const void* value, uint32_t index) const override;
    uint32_t GetDataSize() const override;
    void InitValue(void* value) const override;
    void DestroyValue(void* value) const override;
    const char* GetDescription(const void* value) const override;
    const char* GetMemberHelp(const void* value, uint32_t index) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    // Reads in place; a derived definition that adjusts values after
    // reading overrides ReadValueTextAt.
    void ReadValueText(void* value, const char* text) const final;
    void ReadValueTextAt(void* value, CParamTextReader& reader) const override;
    void AppendMemberLabel(const void* value, uint32_t index, std::string& text) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
    const char* GetEditorPanelName() const override;
    void DrawEditGizmo(CRenderContext* renderContext, void* value) override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const override;

    // The list of types.
    virtual int32_t GetNumTypes() const = 0;
    virtual CParamDef* GetTypeDef(int32_t index) const = 0;
    virtual const char* GetTypeName(int32_t index) const = 0;
    virtual int32_t FindType(const char* name) const = 0;
    // Replaces the value's data by a new default value of the type (none for
    // an index that names no type).
    virtual void SetType(void* value, int32_t index) const;
    virtual const char* GetTypeListName(int32_t index) const;
    virtual CColor GetTypeColor(CColor& out, int32_t index) const;
    virtual bool AllowsNone() const;
    virtual bool HasCategories() const;
    virtual const char* GetTypeCategory(int32_t index) const;

    using CParamDef::GetTypeName;

    static int32_t GetTypeIndex(const void* value) { return ParamLoad<int32_t>(value); }
    static void* GetData(const void* value) { return ParamLoad<void*>(ParamOffset(value, 4)); }
    static void SetValue(void* value, int32_t index, void* data)
    {
        ParamStore(value, index);
        ParamStore(ParamOffset(value, 4), data);
    }
    // True for an index that names a type of the list.
    bool IsValidType(int32_t index) const { return index >= 0 && index < GetNumTypes(); }
    // The definition of the value's type; null for none or a type without one.
    CParamDef* GetValueTypeDef(const void* value) const;

private:
    // The type's definition when it is a record, else null.
    CParamDef* GetRecordTypeDef(const void* value) const;
};
