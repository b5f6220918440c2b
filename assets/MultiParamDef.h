#pragma once

#include "assets/ParamDef.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A record: named members laid out one after another with no gaps. Member
// names are the keys of the text form (letter case ignored). Subsystems
// derive their own record definitions from it, add the members in their
// constructor and may override InitValue for their defaults.
class CMultiParamDef : public CParamDef
{
public:
    struct Member
    {
        CParamDef* m_pDef; // referenced, not owned
        std::string m_Name;
        std::string m_Help; // empty when none was given
        uint8_t m_Flags;    // non-zero keeps the member out of the editor's tree
    };

    explicit CMultiParamDef(const char* typeName);

    // Appends a member. A first member of plain String type becomes the
    // display member.
    void AddMember(CParamDef* def, const char* name, const char* help, uint8_t flags);

    uint32_t GetNumMembers(const void* value) const override;
    CParamDef* GetMemberDef(const void* value, uint32_t index) const override;
    void* GetMemberData(void* value, uint32_t index) const override;
    uint8_t GetMemberFlags(const void* value, uint32_t index) const override;
    uint32_t GetDataSize() const override;
    void InitValue(void* value) const override;
    void DestroyValue(void* value) const override;
    const char* GetMemberHelp(const void* value, uint32_t index) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    // Reads in place; a derived record that adjusts values after reading
    // overrides ReadValueTextAt.
    void ReadValueText(void* value, const char* text) const final;
    void ReadValueTextAt(void* value, CParamTextReader& reader) const override;
    void AppendMemberLabel(const void* value, uint32_t index, std::string& text) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
    const char* GetEditorPanelName() const override;
    int Compare(const void* a, const void* b, const CParamDef* sortDefinition) const override;
    void HashDefinition(uint32_t& crc) const override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const override;
    // The sum over the members when each is a run of words; -1 for derived
    // records (they may read their binary form in their own way).
    int32_t GetBinaryWordCount() const override;

    // Byte offset of a member inside a value; the data size for the count.
    uint32_t GetMemberOffset(uint32_t index) const;
    const Member& GetMember(uint32_t index) const { return m_Members[index]; }
    // Index of the member with that name (letter case ignored), or -1.
    int32_t FindMember(const char* name) const;

    // Moves whenever any record gains a member (a record holding that one
    // changes its layout too): an offset worked out while it stays holds.
    static uint64_t GetLayoutVersion() { return s_LayoutVersion.load(std::memory_order_acquire); }

    int32_t GetSortMember() const { return m_SortMember; }
    void SetSortMember(int32_t index) { m_SortMember = index; }
    int32_t GetDisplayMember() const { return m_DisplayMember; }
    void SetDisplayMember(int32_t index) { m_DisplayMember = index; }

private:
    // Where the members lie and what reading and destroying them takes,
    // worked out once: records are read and destroyed by the thousand.
    struct Layout
    {
        uint64_t version = 0;
        uint32_t dataSize = 0;
        int32_t words = -1;               // GetBinaryWordCount
        std::vector<uint32_t> offsets;    // per member, and the data size
        std::vector<int32_t> memberWords; // per member's GetBinaryWordCount
        std::vector<uint32_t> owning;     // members whose values may own data
    };
    const Layout& GetLayout() const;

    // Bumped whenever any record gains a member.
    static inline std::atomic<uint64_t> s_LayoutVersion{1};

    std::vector<Member> m_Members;
    // The current layout; every layout made stays alive with the definition,
    // as other threads may still be using one the moment it is replaced.
    mutable std::atomic<const Layout*> m_pLayout{nullptr};
    mutable std::mutex m_LayoutLock;
    mutable std::vector<std::unique_ptr<const Layout>> m_Layouts;
    int32_t m_SortMember = -1;
    int32_t m_DisplayMember = -1;
};
