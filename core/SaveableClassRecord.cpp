/*
 * Keeps a process-wide table from class name to record, so that objects can be created from a name
 * held as text. A record's constructor enters it and its destructor removes it; the first
 * registration builds the table and removing the last entry frees it. CreateSaveableByName looks
 * the record up and calls its create function, giving null for an unknown name.
 */
#include "core/SaveableClassRecord.h"

#include "core/PropertyText.h"
#include "core/StringUtil.h"

#include <strings.h>
#include <unordered_map>

namespace
{
// Must ignore case just as NoCaseEqual does: equal names with different hashes would not be found.
struct NoCaseHash
{
    size_t operator()(const char* name) const { return HashStringNoCase(name); }
};

struct NoCaseEqual
{
    bool operator()(const char* a, const char* b) const { return strcasecmp(a, b) == 0; }
};

// Keys point at the records' own name copies.
using ClassTable = std::unordered_map<const char*, CSaveableClassRecord*, NoCaseHash, NoCaseEqual>;

// A plain pointer, zero before any constructor runs, so records may register
// from static initialisation in any order.
ClassTable* g_pClassTable = nullptr;
} // namespace

CSaveableClassRecord::CSaveableClassRecord(const char* name, CreateFunction create)
    : m_Create(create), m_pName(DuplicateString(name ? name : ""))
{
    RegisterSaveableClass(this);
}

CSaveableClassRecord::~CSaveableClassRecord()
{
    // Comes before the delete, because the table's key points into m_pName.
    UnregisterSaveableClass(this);
    delete[] m_pName;
}

void RegisterSaveableClass(CSaveableClassRecord* record)
{
    if (!record || !record->GetName())
        return;
    if (!g_pClassTable)
        g_pClassTable = new ClassTable;
    g_pClassTable->emplace(record->GetName(), record); // the first one stays
}

void UnregisterSaveableClass(CSaveableClassRecord* record)
{
    if (!g_pClassTable || !record)
        return;
    const auto found = g_pClassTable->find(record->GetName());
    // A later record of the same name never got in, so its removal must leave the first one's
    // entry alone.
    if (found != g_pClassTable->end() && found->second == record)
        g_pClassTable->erase(found);
    if (g_pClassTable->empty())
        DestroySaveableClassTable();
}

CSaveableClassRecord* FindSaveableClass(const char* name)
{
    if (!g_pClassTable || !name)
        return nullptr;
    const auto found = g_pClassTable->find(name);
    return found == g_pClassTable->end() ? nullptr : found->second;
}

CSaveableElement* CreateSaveableByName(const char* name)
{
    CSaveableClassRecord* record = FindSaveableClass(name);
    return record ? record->Create(name) : nullptr;
}

void DestroySaveableClassTable()
{
    delete g_pClassTable;
    g_pClassTable = nullptr;
}
