#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CBox;
class CIOStream;
class CParamDef;
class CParamEditorInterface;
class CRenderContext;
struct ParamTextLeftOver;

// The world's one registry of parameter definitions by type name (letter
// case ignored). It owns every registered definition, computes the check
// values that guard binary parameter data, and turns parameter text and
// binary records into values. Registration, lookups and check values may be
// used from loader threads.
class CParamManager
{
public:
    CParamManager();
    ~CParamManager();
    CParamManager(const CParamManager&) = delete;
    CParamManager& operator=(const CParamManager&) = delete;

    // Takes ownership of the definition. A name already registered (in any
    // case) is reported and refused; the definition then stays with its
    // creator. True when registered.
    bool RegisterParamDef(CParamDef* def);
    CParamDef* FindParamDef(const char* typeName) const;
    // The built-in leaf types, then a vector over each of them.
    void RegisterBasicTypes();
    size_t GetNumParamDefs() const;

    // Computes every registered definition's check value now, and the
    // combined value over all of them.
    void ComputeDefinitionChecks();
    // The definition's check value, computed the first time it is needed:
    // definitions registered at any time get theirs. 0 for a definition
    // this manager does not hold.
    uint32_t GetCheckValue(const CParamDef* def);
    uint32_t GetCombinedCheckValue() const { return m_CombinedCheckValue; }

    // Text form. Parses "TypeName = value" when the text's first token is
    // the definition's type name; otherwise a default value when
    // makeDefault, else null.
    void* ParseParameterText(CParamDef* def, const char* text, bool makeDefault);
    // ParseParameterText over a whole file; null when either argument is.
    void* LoadParameterFile(CParamDef* def, const char* path, bool makeDefault);
    // The definition named by the text's first token, with its value in
    // value; null (and a null value) when that name is not registered.
    CParamDef* ParseAnyParameterText(const char* text, void*& value);
    // Reads the text's entry for the definition into an existing value;
    // false, the value untouched, when the text has no such entry.
    bool ReadParameterFromText(CParamDef* def, void* value, const char* text);
    // ReadParameterFromText that also tells what of the text the read left
    // (comments, entries and words no definition took, blocks left open):
    // what a value written back in its place would not hold. Whole when
    // left.IsWhole().
    bool ReadParameterTextWhole(CParamDef* def, void* value, const char* text,
                                ParamTextLeftOver& left);

    // Binary form: the definition's check value, its type name and the
    // value. Reading produces the registered definition and a new value,
    // which the caller owns (also when the read broke off part way).
    bool SerializeParameter(CIOStream& stream, bool write, CParamDef*& def, void*& value);

    // The one parameter editor, made by the installed factory. The editor
    // runs on the main thread, as these do.
    using EditorFactory = std::unique_ptr<CParamEditorInterface> (*)();
    // Null removes the factory; editors already made stay.
    static void SetEditorFactory(EditorFactory factory);
    // Closes and forgets an open editor, makes a new one and opens it with
    // the viewport box; what its opening answers (false, with no editor,
    // when no factory is installed).
    bool OpenParamEditor(const CBox* viewport);
    // Hands the value to the editor, when there is one.
    void EditValue(CParamDef* def, void* value, const char* fileName);
    // Closes and forgets the editor, if any.
    void CloseParamEditor();
    bool IsParamEditorOpen() const;
    // The open editor's gizmos; 0 without an open editor.
    int DrawEditorGizmos(CRenderContext* renderContext);
    // The editor, open or not, or null: the level takes its world view box.
    CParamEditorInterface* GetParamEditor() const { return m_pEditor.get(); }

private:
    struct NameHash
    {
        size_t operator()(const char* name) const;
    };
    struct NameEqual
    {
        bool operator()(const char* a, const char* b) const;
    };

    // Callers hold m_Lock.
    uint32_t ComputeCheckValue(const CParamDef* def);
    uint32_t StructureCheck(const CParamDef* def) const;
    bool Holds(const CParamDef* def) const;

    // Keys are the definitions' own type-name texts.
    std::unordered_map<const char*, CParamDef*, NameHash, NameEqual> m_Registry;
    // Registration order: deterministic iteration and destruction.
    std::vector<CParamDef*> m_Order;
    uint32_t m_CombinedCheckValue = 0;
    mutable std::recursive_mutex m_Lock;
    std::unique_ptr<CParamEditorInterface> m_pEditor;
};

// The running world's parameter manager, or null. The world sets it when it
// makes the manager and clears it when the manager goes, so code below the
// world reaches it without knowing the world.
CParamManager* GetParamManager();
void SetParamManager(CParamManager* current);
// The definition registered under that name with the world's manager, or null.
CParamDef* FindParamDefByName(const char* typeName);
// Appends "TypeName = " and the value's text, then a blank line. Parameter
// text has no escapes: a text value holding a line end or a double quote, or
// braces that do not pair up, would not read back as it is. Such a value is
// refused with a log line naming it; the text is left as it was and the
// answer is false.
bool WriteParameterText(CParamDef* def, void* value, std::string& text);
// The first text value inside the value that parameter text cannot hold (see
// WriteParameterText), or null when there is none.
const char* FindUnwritableParamText(CParamDef* def, void* value);
