#pragma once

class CSaveableElement;

// Registers a class of saveable elements under its name for creation by
// name. Records are static objects: they register during static
// initialisation and unregister at exit. Names compare without letter case;
// the first record of a name stays in force.
class CSaveableClassRecord
{
public:
    using CreateFunction = CSaveableElement* (*)(const char* className);

    CSaveableClassRecord(const char* name, CreateFunction create);
    ~CSaveableClassRecord();
    CSaveableClassRecord(const CSaveableClassRecord&) = delete;
    CSaveableClassRecord& operator=(const CSaveableClassRecord&) = delete;

    const char* GetName() const { return m_pName; }
    CSaveableElement* Create(const char* className) const { return m_Create(className); }

private:
    CreateFunction m_Create;
    char* m_pName;
};

void RegisterSaveableClass(CSaveableClassRecord* record);
void UnregisterSaveableClass(CSaveableClassRecord* record);
CSaveableClassRecord* FindSaveableClass(const char* name);
// A new object of the class registered under name, or null.
CSaveableElement* CreateSaveableByName(const char* name);
// Frees the class table; records that unregister afterwards find no table.
// The last record to unregister frees it at exit. A world's destruction
// leaves it: the records register once, during static initialisation, so a
// table freed with one world would leave every later world (a test program
// makes many) unable to create anything by name.
void DestroySaveableClassTable();
