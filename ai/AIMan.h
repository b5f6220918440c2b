#pragma once

#include "assets/ScriptTypeList.h"
#include "core/math/Color.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class C3DPath;
class CAIActionScript;
class CAIGameObject;
class CAIPredicate;
class CParamDef;
class CRenderContext;
class CRasterizerInterface;

// Script type categories, as the script editors group and colour them.
enum : uint32_t
{
    kScriptCategoryContainer = 0,
    kScriptCategoryWorldCore = 1,
    kScriptCategoryWorldCustom = 2,
    kScriptCategoryObjectCore = 3,
    kScriptCategoryObjectCustom = 4,
};
// "Undefined" for a category outside the list.
const char* GetScriptCategoryName(uint32_t category);
CColor GetScriptCategoryColor(uint32_t category);

// One registered action or predicate type; the manager owns the prototype,
// the parameter manager the constants definition.
template <class T>
struct ScriptTypeEntry
{
    T* m_pPrototype = nullptr;
    uint32_t m_Category = 0;
    CParamDef* m_pDef = nullptr;
};

// The one AI manager of the world: the registry of the action and predicate
// types scripts use, the level's logic script, the cache of 3D paths and the
// table of AI objects by name (their alias). Main thread only.
class CAIMan
{
public:
    // Registers the spawn parameter types, then every action and predicate
    // type, and installs the registries as the "Script" and "Predicate"
    // parameter types' lists.
    CAIMan();
    ~CAIMan();
    CAIMan(const CAIMan&) = delete;
    CAIMan& operator=(const CAIMan&) = delete;

    // A prototype whose type name is already registered is refused (and
    // stays with the caller); false then. Entries stay ordered by category,
    // in registration order within one.
    bool RegisterAction(CAIActionScript* prototype, uint32_t category);
    bool RegisterPredicate(CAIPredicate* prototype, uint32_t category);
    int32_t FindActionType(const char* name) const;
    int32_t FindPredicateType(const char* name) const;
    int32_t GetNumActionTypes() const { return static_cast<int32_t>(m_Actions.size()); }
    int32_t GetNumPredicateTypes() const { return static_cast<int32_t>(m_Predicates.size()); }
    // Null past the end.
    const ScriptTypeEntry<CAIActionScript>* GetActionEntry(int32_t index) const;
    const ScriptTypeEntry<CAIPredicate>* GetPredicateEntry(int32_t index) const;
    const char* GetActionTypeName(int32_t index) const;
    const char* GetPredicateTypeName(int32_t index) const;

    // A new action for a script value (the caller owns it); null for a type
    // the registry does not hold.
    CAIActionScript* CreateAction(const void* scriptValue) const;
    // 0 for a type the registry does not hold.
    float EvaluatePredicate(const void* predicateValue, CAIGameObject* host) const;

    // Enters the object under its name (made unique with "_1", "_2" ...; an
    // unnamed object becomes "NoName"). True when the name had to change.
    bool RegisterAlias(CAIGameObject* object);
    // True when the object's name was in the table; it is taken out.
    bool RemoveAlias(CAIGameObject* object);
    CAIGameObject* FindObjectByAlias(const char* name) const;
    size_t GetNumAliases() const { return m_Aliases.size(); }

    // The path of that name (extension dropped), read from the level's
    // folder on first use and cached; a missing file gives an empty path.
    // Null for "NULL".
    C3DPath* FindOrLoadPath(const char* name);
    // Writes the path over its file in the level's folder, whole or not at
    // all. False when the name is not a plain relative one or writing fails.
    bool SavePath(C3DPath* path);
    void DeletePaths();
    size_t GetNumPaths() const { return m_Paths.size(); }
    // The cached paths in the order they were first used; null past the end.
    C3DPath* GetPath(size_t index) const
    {
        return index < m_Paths.size() ? m_Paths[index] : nullptr;
    }

    void SetLogicScriptName(const char* name);
    const char* GetLogicScriptName() const { return m_LogicScriptName.c_str(); }
    void StartLogicScript();
    void PreloadLogicScript(CRasterizerInterface* rasterizer);
    CAIActionScript* GetLogicScriptAction() const { return m_pLogicScriptAction; }
    // Removes every aliased object from the world and ends the logic script;
    // the script's name and the paths stay.
    void Clear();

    void Tick(float dt);
    void Render(CRenderContext* context);

private:
    class ActionList;
    class PredicateList;

    static std::string AliasKey(const char* name);
    void RegisterSpawnTypes();
    void RegisterTypes();

    std::vector<ScriptTypeEntry<CAIActionScript>> m_Actions;
    std::vector<ScriptTypeEntry<CAIPredicate>> m_Predicates;
    std::vector<C3DPath*> m_Paths;
    std::unordered_map<std::string, CAIGameObject*> m_Aliases;
    std::string m_LogicScriptName;
    void* m_pLogicScriptValue = nullptr;
    CAIActionScript* m_pLogicScriptAction = nullptr;
    ActionList* m_pActionList = nullptr;
    PredicateList* m_pPredicateList = nullptr;
};

// The running world's AI manager, or null. The world sets it when it makes the
// AI manager and clears it when it goes, so code below the world reaches it
// without knowing the world.
CAIMan* GetCurrentAIManager();
void SetCurrentAIManager(CAIMan* current);
