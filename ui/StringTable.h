#pragma once

// Localised texts by key. The game creates its table empty and loads none,
// so every lookup misses.
class CStringTable
{
public:
    CStringTable() = default;
    ~CStringTable() = default;
    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;

    // The text for key; when absent, the key itself if giveKeyWhenMissing, else null.
    const char* GetText(const char* key, bool giveKeyWhenMissing);
    // Whether the table holds the entry; prints a line when asked and absent.
    bool FindEntry(const char* id, bool printWhenMissing);
};

// The running world's string table, or null. The world sets it when it makes the
// string table and clears it when it goes, so code below the world reaches it
// without knowing the world.
CStringTable* GetCurrentStringTable();
void SetCurrentStringTable(CStringTable* current);
// The current string table's text for key; without a table, the key when
// keyWhenMissing, else null.
const char* LookupGameString(const char* key, bool keyWhenMissing);
