#pragma once

#include "assets/ParamDef.h"

class C3DPath;

// A path of the AI manager: a pointer to the manager's path object, not
// owned; null for none. Stored by the path's name ("NULL" for none).
class CPathParamDef : public CParamDef
{
public:
    CPathParamDef(int32_t typeCode, const char* typeName);

    uint32_t GetDataSize() const override;
    void InitValue(void* value) const override;
    void DestroyValue(void* value) const override;
    void WriteValueText(void* value, std::string& text, int level) const override;
    void ReadValueText(void* value, const char* text) const override;
    void AppendDisplayText(const void* value, std::string& text) const override;
    const char* GetEditorPanelName() const override;
    bool SerializeBinary(void* value, CIOStream& stream, bool write) const override;

    static C3DPath* GetPath(const void* value) { return ParamLoad<C3DPath*>(value); }
    // An empty name or "NULL" (any case) is none without asking the AI
    // manager; other names go to its FindOrLoadPath.
    static C3DPath* FindPath(const char* name);

    // The AI manager installs its path look-ups here (nulls remove them):
    // a path by name, and a path's name. Without them every path is none.
    using FindFunction = C3DPath* (*)(const char* name);
    using NameFunction = const char* (*)(const C3DPath* path);
    static void SetLookupFunctions(FindFunction find, NameFunction name);
    // The path's name, or "NULL".
    static const char* GetPathName(const void* value);
};
