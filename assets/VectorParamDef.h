#pragma once

#include "assets/ParamDef.h"

// A counted array of one element type. A value is a 32-bit element count
// followed by a pointer to the element array (null when empty); element i
// lies at the array's start plus i times the element's data size. The type
// name is the element's followed by "Vector".
class CVectorParamDef : public CParamDef
{
public:
    static constexpr uint32_t kDataSize = 4 + kPointerSize;

    explicit CVectorParamDef(CParamDef* elementDef);

    uint32_t GetNumMembers(const void* value) const override;
    CParamDef* GetMemberDef(const void* value, uint32_t index) const override;
    void* GetMemberData(void* value, uint32_t index) const override;
    uint32_t GetDataSize() const override;
    void InitValue(void* value) const override;
    void DestroyValue(void* value) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    void ReadValueText(void* value, const char* text) const final;
    void ReadValueTextAt(void* value, CParamTextReader& reader) const override;
    void AppendMemberLabel(const void* value, uint32_t index, std::string& text) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
    const char* GetEditorPanelName() const override;
    void HashDefinition(uint32_t& crc) const override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const override;

    // Destroys every element in index order and empties the value.
    void Clear(void* value) const;
    // A new default element at position (clamped to the count).
    void InsertElement(void* value, uint32_t position) const;
    // Nothing when position is not below the count.
    void RemoveElement(void* value, uint32_t position) const;
    // Sorts the elements in place with the element definition's Compare.
    void Sort(void* value) const;
    // Binary search of ascending elements: the index of an element equal to
    // the key, else -1. For records the key is laid out like an element of
    // which only the sort member is read.
    int32_t FindSorted(const void* value, const void* key) const;
    // The same search: on an equal element both outputs are its index;
    // otherwise below is the last element less than the key (-1 when none)
    // and above the next index (-1 past the end). False, both -1, only when
    // the vector is empty.
    bool FindSortedBounds(const void* value, const void* key, int32_t& below, int32_t& above) const;

    static uint32_t GetCount(const void* value) { return ParamLoad<uint32_t>(value); }
    static void* GetArray(const void* value) { return ParamLoad<void*>(ParamOffset(value, 4)); }
    void* GetElement(const void* value, uint32_t index) const;

    CParamDef* GetElementDef() const { return m_pElementDef; }
    bool IsSorted() const { return m_bSorted != 0; }
    void SetSorted(bool sorted) { m_bSorted = sorted ? 1 : 0; }

private:
    static void SetCount(void* value, uint32_t count) { ParamStore(value, count); }
    static void SetArray(void* value, void* array) { ParamStore(ParamOffset(value, 4), array); }

    CParamDef* m_pElementDef;
    uint8_t m_bSorted = 0;
};
