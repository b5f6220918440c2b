/*
 * Keeps the registries of script action and predicate types, the table of AI objects by name, the
 * cache of 3D paths and the running logic script. A script value carries a type index and a
 * constants record: the index picks a registry entry, whose prototype either makes a new action or
 * evaluates the predicate itself. Two adapter lists show the same registries to the parameter
 * types. The logic script must be started before preloading, ticking or rendering has any effect,
 * and starting it first clears the old script and the aliased objects.
 */
#include "ai/AIMan.h"

#include "ai/3DPath.h"
#include "ai/AIContainers.h"
#include "ai/AIGameObject.h"
#include "ai/AILeafActions.h"
#include "ai/AIPredicates.h"
#include "ai/AIScript.h"
#include "assets/ParamManager.h"
#include "assets/PathParamDef.h"
#include "assets/PredicateParamDef.h"
#include "assets/ScriptParamDef.h"
#include "assets/SourceAsset.h"
#include "assets/SourceDataSet.h"
#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/MemoryIOStream.h"
#include "mesh/Material.h"
#include "mesh/ShadedMesh.h"
#include "platform/DebugPrint.h"
#include "render/RasterizerInterface.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace
{
// Installed during static initialization, when no manager exists yet, so the manager is asked for
// at each call and not captured. Without one, a path parameter resolves to null.
C3DPath* FindWorldPath(const char* name)
{
    CAIMan* aiMan = GetCurrentAIManager();
    return aiMan ? aiMan->FindOrLoadPath(name) : nullptr;
}

const char* PathName(const C3DPath* path)
{
    return path->GetName();
}

// Path parameters name their paths through the world's AI manager.
const bool g_PathLookupsInstalled =
    (CPathParamDef::SetLookupFunctions(FindWorldPath, PathName), true);

// The level's folder, where its path files lie; empty without a level.
std::string LevelFolder()
{
    // Callers append the file name directly to the result, with no separator in between, so the
    // folder has to bring its own trailing one.
    IGameLevel* level = GetCurrentLevel();
    const char* folder = level ? level->GetLevelFolder() : nullptr;
    return folder ? folder : "";
}

// A name from script data must stay inside the level's folder.
bool IsPlainRelativeName(const std::string& name)
{
    // Absolute forms are refused first: a leading slash of either kind, or a colon as second
    // character, as in "C:maps".
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return false;
    // Walks the parts between slashes of either kind. The last part ends at the string's end,
    // which sets start to size + 1 and so ends the loop.
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        // A whole part is compared, so "a/../b" is refused while "a..b" passes.
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace

const char* GetScriptCategoryName(uint32_t category)
{
    switch (category)
    {
    case kScriptCategoryContainer:
        return "Container";
    case kScriptCategoryWorldCore:
        return "World Core";
    case kScriptCategoryWorldCustom:
        return "World Custom";
    case kScriptCategoryObjectCore:
        return "Object Core";
    case kScriptCategoryObjectCustom:
        return "Object Custom";
    default:
        return "Undefined";
    }
}

CColor GetScriptCategoryColor(uint32_t category)
{
    switch (category)
    {
    case kScriptCategoryContainer:
        return {0, 0, 0, 255};
    case kScriptCategoryWorldCore:
        return {128, 40, 40, 255};
    case kScriptCategoryWorldCustom:
        return {80, 20, 20, 255};
    case kScriptCategoryObjectCore:
        return {40, 40, 128, 255};
    case kScriptCategoryObjectCustom:
        return {20, 20, 80, 255};
    default:
        return {128, 128, 128, 255};
    }
}

// The registries as the "Script" and "Predicate" parameter types see them.
class CAIMan::ActionList : public IScriptTypeList
{
public:
    explicit ActionList(const CAIMan& man) : m_Man(man) {}
    int32_t GetNumTypes() const override { return m_Man.GetNumActionTypes(); }
    CParamDef* GetTypeDef(int32_t index) const override
    {
        // The entry is looked up at each call, so types registered after the list was installed
        // show up too. An index outside the registry gives a null definition.
        const auto* entry = m_Man.GetActionEntry(index);
        return entry ? entry->m_pDef : nullptr;
    }
    const char* GetTypeName(int32_t index) const override { return m_Man.GetActionTypeName(index); }
    int32_t FindType(const char* name) const override { return m_Man.FindActionType(name); }
    const char* GetTypeCategory(int32_t index) const override
    {
        const auto* entry = m_Man.GetActionEntry(index);
        // ~0u matches no category, so an unknown index falls through to the default case and reads
        // "Undefined".
        return GetScriptCategoryName(entry ? entry->m_Category : ~0u);
    }
    CColor GetTypeColor(int32_t index) const override
    {
        const auto* entry = m_Man.GetActionEntry(index);
        return GetScriptCategoryColor(entry ? entry->m_Category : ~0u);
    }
    bool InitConstants(int32_t index, void* record, void* previous) const override
    {
        const auto* entry = m_Man.GetActionEntry(index);
        // The prototype fills the constants, as no action object exists while a script is only
        // being edited. False means that the previous value was not taken over.
        return entry && record ? entry->m_pPrototype->InitConstants(record, previous) : false;
    }

private:
    const CAIMan& m_Man;
};

class CAIMan::PredicateList : public IScriptTypeList
{
public:
    explicit PredicateList(const CAIMan& man) : m_Man(man) {}
    int32_t GetNumTypes() const override { return m_Man.GetNumPredicateTypes(); }
    CParamDef* GetTypeDef(int32_t index) const override
    {
        const auto* entry = m_Man.GetPredicateEntry(index);
        return entry ? entry->m_pDef : nullptr;
    }
    const char* GetTypeName(int32_t index) const override
    {
        return m_Man.GetPredicateTypeName(index);
    }
    int32_t FindType(const char* name) const override { return m_Man.FindPredicateType(name); }
    const char* GetTypeCategory(int32_t index) const override
    {
        const auto* entry = m_Man.GetPredicateEntry(index);
        return GetScriptCategoryName(entry ? entry->m_Category : ~0u);
    }
    CColor GetTypeColor(int32_t index) const override
    {
        const auto* entry = m_Man.GetPredicateEntry(index);
        return GetScriptCategoryColor(entry ? entry->m_Category : ~0u);
    }
    bool InitConstants(int32_t index, void* record, void* previous) const override
    {
        const auto* entry = m_Man.GetPredicateEntry(index);
        // Works as in ActionList: the shared prototype sets the defaults and may adopt the
        // previous value into the record.
        return entry && record ? entry->m_pPrototype->InitConstants(record, previous) : false;
    }

private:
    const CAIMan& m_Man;
};

CAIMan::CAIMan()
{
    // The lists hold only a reference to this manager and read its vectors when called, so they
    // can be made and installed while the registries are still empty.
    m_pActionList = new ActionList(*this);
    m_pPredicateList = new PredicateList(*this);
    // The containers' constants refer to "Script" and "Predicate", so the
    // lists are in place before the types register.
    CScriptParamDef::SetTypeList(m_pActionList);
    CPredicateParamDef::SetTypeList(m_pPredicateList);
    // Registering a type creates its constants definition at once, and that looks other
    // definitions up by name, so definitions it refers to have to exist by then.
    RegisterSpawnTypes();
    RegisterTypes();
}

CAIMan::~CAIMan()
{
    DeletePaths();
    // Ends the logic script and removes the aliased objects while the prototypes and type lists
    // still exist.
    Clear();
    // Only the prototypes are deleted; the definitions in m_pDef belong to the parameter manager.
    for (auto& entry : m_Actions)
        delete entry.m_pPrototype;
    for (auto& entry : m_Predicates)
        delete entry.m_pPrototype;
    m_Actions.clear();
    m_Predicates.clear();
    // The list is taken out only if it is still this manager's own, so that a list installed by a
    // later manager stays in place. This has to come before the deletes below, or the parameter
    // types would keep a dangling pointer.
    if (CScriptParamDef::GetTypeList() == m_pActionList)
        CScriptParamDef::SetTypeList(nullptr);
    if (CPredicateParamDef::GetTypeList() == m_pPredicateList)
        CPredicateParamDef::SetTypeList(nullptr);
    delete m_pActionList;
    delete m_pPredicateList;
}

void CAIMan::RegisterSpawnTypes()
{
    RegisterSpawnParamDefs();
}

void CAIMan::RegisterTypes()
{
    // The order within a category decides the type indices. With none refused, CPredicateAction
    // gets index 0, CXRefAction 7 and CSpawnAction, the first of the next category, 8.
    const std::pair<CAIActionScript*, uint32_t> actions[] = {
        {new CPredicateAction, kScriptCategoryContainer},
        {new CActionSequence, kScriptCategoryContainer},
        {new CSimulAction, kScriptCategoryContainer},
        {new CPriorityList, kScriptCategoryContainer},
        {new CStateMachineAction, kScriptCategoryContainer},
        {new CContextAction, kScriptCategoryContainer},
        {new CDicerollAction, kScriptCategoryContainer},
        {new CXRefAction, kScriptCategoryContainer},
        {new CSpawnAction, kScriptCategoryWorldCore},
        {new CCutSceneAction, kScriptCategoryWorldCore},
        {new CFocusCameraAction, kScriptCategoryWorldCore},
        {new CWeatherAction, kScriptCategoryWorldCore},
        {new CAnimateAction, kScriptCategoryObjectCore},
        {new CScaleAnimationAction, kScriptCategoryObjectCore},
        {new CControlAction, kScriptCategoryObjectCore},
        {new CSoundCueAction, kScriptCategoryObjectCore},
    };
    // A refused prototype still belongs to the caller, so it is deleted here; an accepted one is
    // deleted by the destructor.
    for (const auto& [prototype, category] : actions)
        if (!RegisterAction(prototype, category))
            delete prototype;

    // Ordered like the actions: the nine container types take indices 0 to 8, so CBoundsPredicate
    // gets 9 when none is refused.
    const std::pair<CAIPredicate*, uint32_t> predicates[] = {
        {new CNeverPredicate, kScriptCategoryContainer},
        {new CAlwaysPredicate, kScriptCategoryContainer},
        {new CNotPredicate, kScriptCategoryContainer},
        {new CAnyPredicate, kScriptCategoryContainer},
        {new CAllPredicate, kScriptCategoryContainer},
        {new CContextPredicate, kScriptCategoryContainer},
        {new CRangePredicate, kScriptCategoryContainer},
        {new CFunctionPredicate, kScriptCategoryContainer},
        {new CConstantPredicate, kScriptCategoryContainer},
        {new CBoundsPredicate, kScriptCategoryObjectCore},
        {new CPointDistancePredicate, kScriptCategoryObjectCore},
        {new CPlaneDistancePredicate, kScriptCategoryObjectCore},
        {new CPlayerContactPredicate, kScriptCategoryObjectCore},
        {new CObjectDistancePredicate, kScriptCategoryObjectCore},
        {new CLocalStatePredicate, kScriptCategoryObjectCore},
        {new CTimerPredicate, kScriptCategoryObjectCore},
        {new CHealthPredicate, kScriptCategoryObjectCore},
    };
    for (const auto& [prototype, category] : predicates)
        if (!RegisterPredicate(prototype, category))
            delete prototype;
}

namespace
{
template <class Entry, class T>
bool InsertEntry(std::vector<Entry>& entries, T* prototype, uint32_t category)
{
    // Names are unique without regard to case, as FindEntry could reach only the first of two. The
    // check comes before the definition is created, so a refused prototype leaves none behind.
    for (const Entry& entry : entries)
        if (strcasecmp(entry.m_pPrototype->GetTypeName(), prototype->GetTypeName()) == 0)
            return false;
    Entry entry;
    entry.m_pPrototype = prototype;
    entry.m_Category = category;
    // Asked for once per type and then shared by its script values. It is null for a type that
    // takes no constants.
    entry.m_pDef = prototype->CreateConstantsDef();
    auto at = entries.begin();
    // Stepping past equal categories keeps registration order within one. With categories 0, 0, 1,
    // 3, a new 1 goes in at index 3 and the old entry there moves to 4, so a late registration can
    // shift indices found earlier.
    while (at != entries.end() && at->m_Category <= category)
        ++at;
    entries.insert(at, entry);
    return true;
}

template <class Entry>
int32_t FindEntry(const std::vector<Entry>& entries, const char* name)
{
    // The search is linear and ignores case. A missing name and a null one both give -1, which the
    // entry getters turn into null.
    if (!name)
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (strcasecmp(entries[i].m_pPrototype->GetTypeName(), name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

bool CAIMan::RegisterAction(CAIActionScript* prototype, uint32_t category)
{
    return prototype && InsertEntry(m_Actions, prototype, category);
}

bool CAIMan::RegisterPredicate(CAIPredicate* prototype, uint32_t category)
{
    return prototype && InsertEntry(m_Predicates, prototype, category);
}

int32_t CAIMan::FindActionType(const char* name) const
{
    return FindEntry(m_Actions, name);
}

int32_t CAIMan::FindPredicateType(const char* name) const
{
    return FindEntry(m_Predicates, name);
}

const ScriptTypeEntry<CAIActionScript>* CAIMan::GetActionEntry(int32_t index) const
{
    // The pointer leads into the vector, so it holds only until the next registration, which may
    // move the entries.
    return index >= 0 && size_t(index) < m_Actions.size() ? &m_Actions[size_t(index)] : nullptr;
}

const ScriptTypeEntry<CAIPredicate>* CAIMan::GetPredicateEntry(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Predicates.size() ? &m_Predicates[size_t(index)]
                                                             : nullptr;
}

const char* CAIMan::GetActionTypeName(int32_t index) const
{
    const auto* entry = GetActionEntry(index);
    return entry ? entry->m_pPrototype->GetTypeName() : "NULL";
}

const char* CAIMan::GetPredicateTypeName(int32_t index) const
{
    const auto* entry = GetPredicateEntry(index);
    return entry ? entry->m_pPrototype->GetTypeName() : "NULL";
}

CAIActionScript* CAIMan::CreateAction(const void* scriptValue) const
{
    // Compared unsigned: -1 (none) is never a type.
    const uint32_t index = static_cast<uint32_t>(ScriptTypeIndex(scriptValue));
    if (index >= m_Actions.size())
        return nullptr;
    // The prototype serves as the factory and stays unchanged; the constants go to the new object
    // alone. If New gives null, the caller gets null, just as for an unknown type.
    CAIActionScript* action = m_Actions[index].m_pPrototype->New();
    if (action)
        action->SetConstants(ScriptRecord(scriptValue));
    return action;
}

float CAIMan::EvaluatePredicate(const void* predicateValue, CAIGameObject* host) const
{
    // No instance is made: the prototype is shared by every script value of its type, so an
    // evaluation has to draw on the host and the record, not on members of the predicate. An index
    // of -1 fails the unsigned test below and gives 0.
    const uint32_t index = static_cast<uint32_t>(ScriptTypeIndex(predicateValue));
    if (index >= m_Predicates.size())
        return 0.0f;
    return m_Predicates[index].m_pPrototype->Evaluate(host, ScriptRecord(predicateValue));
}

// ---------------------------------------------------------------------------
// Aliases

std::string CAIMan::AliasKey(const char* name)
{
    // Keys are lower case so that aliases match without regard to case. The cast to unsigned char
    // matters because std::tolower is undefined for negative values, which a plain char above 127
    // can have.
    std::string key = name ? name : "";
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool CAIMan::RegisterAlias(CAIGameObject* object)
{
    if (!object)
        return false;
    const char* current = object->GetStoredName();
    // The qualified call goes straight to the base class, past any override of SetName.
    if (!current || !*current)
        object->CGameObject::SetName("NoName");
    // A copy, because the loop changes the stored name and each suffix must follow the first name.
    // If "crate" and "crate_1" are taken, "Crate" is tried, then "Crate_1", then "Crate_2", not
    // "Crate_1_2".
    const std::string base = object->GetStoredName();
    bool changed = false;
    for (int counter = 1;; ++counter)
    {
        // emplace leaves an existing entry alone and reports false in second, so one call both
        // tests the name and claims it.
        if (m_Aliases.emplace(AliasKey(object->GetStoredName()), object).second)
            return changed;
        char name[300];
        std::snprintf(name, sizeof(name), "%s_%d", base.c_str(), counter);
        object->CGameObject::SetName(name);
        changed = true;
    }
}

bool CAIMan::RemoveAlias(CAIGameObject* object)
{
    if (!object)
        return false;
    // The object is found by its present name, so it has to be removed before it is renamed. The
    // pointer comparison keeps an object that merely shares a name from taking out another one's
    // entry.
    auto found = m_Aliases.find(AliasKey(object->GetStoredName()));
    if (found == m_Aliases.end() || found->second != object)
        return false;
    m_Aliases.erase(found);
    return true;
}

CAIGameObject* CAIMan::FindObjectByAlias(const char* name) const
{
    auto found = m_Aliases.find(AliasKey(name));
    return found == m_Aliases.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------
// Paths

C3DPath* CAIMan::FindOrLoadPath(const char* name)
{
    // The name reads as a token: a "//" starts a comment, and the extension
    // is dropped.
    std::string key = name ? name : "";
    // When nothing is found, find gives npos and substr keeps the whole string. "Cave.path//old"
    // becomes "Cave.path" and then "Cave"; the cut is at the first dot, so "a.b.path" becomes "a".
    key = key.substr(0, key.find("//"));
    key = key.substr(0, key.find('.'));
    if (key.size() > 255)
        key.resize(255);
    // Tested after trimming and without regard to case, so "null.path" gives null as well.
    if (strcasecmp(key.c_str(), "NULL") == 0)
        return nullptr;
    for (C3DPath* path : m_Paths)
        if (strcasecmp(path->GetName(), key.c_str()) == 0)
            return path;

    // The path is cached whether or not a file is found, so a missing file is looked for only once
    // and later callers share the same empty path.
    auto* path = new C3DPath();
    const std::string file = LevelFolder() + key + ".path";
    if (FileExists(file.c_str()))
    {
        uint32_t size = 0;
        uint8_t* bytes = LoadFile(file.c_str(), &size);
        if (bytes)
        {
            CMemoryIOStream stream;
            stream.SetMemory(bytes, static_cast<int>(size), false);
            path->Read(stream);
            // The buffer is released only after Read has finished with the stream over it.
            FreeFileBuffer(bytes);
        }
    }
    // Set after reading, so the cache key wins over a name that Read may have set. The search
    // above depends on the two being equal.
    path->SetName(key.c_str());
    m_Paths.push_back(path);
    return path;
}

bool CAIMan::SavePath(C3DPath* path)
{
    if (!path)
        return false;
    const std::string name = path->GetName();
    if (!IsPlainRelativeName(name))
    {
        DebugPrintf("CAIMan::SavePath: the path name \"%s\" leaves the level's folder; not "
                    "saved\n",
                    name.c_str());
        return false;
    }
    // The path is written to memory first, so a failing Write leaves the file on disk untouched.
    CMemoryIOStream stream;
    if (!path->Write(stream))
        return false;
    const std::string file = LevelFolder() + name + ".path";
    if (!SaveFile(file.c_str(), stream.GetMemory(), static_cast<uint32_t>(stream.GetSize())))
    {
        DebugPrintf("CAIMan::SavePath: could not write %s\n", file.c_str());
        return false;
    }
    return true;
}

void CAIMan::DeletePaths()
{
    // Pointers handed out by FindOrLoadPath or GetPath are invalid after this. The next lookup of
    // a name reads its file again.
    for (C3DPath* path : m_Paths)
        delete path;
    m_Paths.clear();
}

// ---------------------------------------------------------------------------
// Logic script

void CAIMan::SetLogicScriptName(const char* name)
{
    m_LogicScriptName = name ? name : "";
}

void CAIMan::StartLogicScript()
{
    // Runs before the lookups, so the old script and its objects are gone even when no new script
    // can be found.
    Clear();
    CSourceDataSet* dataSet = GetWorldDataSet();
    CParamDef* script = FindParamDefByName("Script");
    if (!dataSet || !script)
        return;
    m_pLogicScriptValue = dataSet->GetParameterData(m_LogicScriptName.c_str(), script);
    if (!m_pLogicScriptValue)
        return;
    // An unknown type gives no action, but the value is kept, so PreloadLogicScript can still walk
    // it.
    m_pLogicScriptAction = CreateAction(m_pLogicScriptValue);
    if (m_pLogicScriptAction)
        m_pLogicScriptAction->Start(nullptr);
}

void CAIMan::PreloadLogicScript(CRasterizerInterface* rasterizer)
{
    CParamDef* script = FindParamDefByName("Script");
    CSourceDataSet* dataSet = GetWorldDataSet();
    // The value is set by StartLogicScript, so preloading before that does nothing.
    if (!m_pLogicScriptValue || !script || !dataSet)
        return;
    // Collects every value of one parameter type inside the script, takes its text as an object
    // name and passes what the data set finds to the callback.
    auto each = [&](const char* type, auto&& use)
    {
        const CParamDef* def = FindParamDefByName(type);
        if (!def)
            return;
        std::vector<void*> found;
        script->CollectValuesOfDef(m_pLogicScriptValue, def, found);
        for (void* value : found)
            use(dataSet->GetObjectByName(ParamTextOf(value)));
    };
    each("MeshFile",
         [&](CSourceAsset* asset)
         {
             // The cast gives null for a missing asset or one of another kind, and both are
             // skipped. Without a rasterizer the lookups still run, but no buffers are loaded.
             if (auto* mesh = dynamic_cast<CShadedMesh*>(asset); mesh && rasterizer)
                 mesh->PreloadBuffers(rasterizer);
         });
    each("TGAFile",
         [&](CSourceAsset* asset)
         {
             if (auto* material = dynamic_cast<CMaterial*>(asset); material && rasterizer)
                 rasterizer->MakeMaterialResident(material);
         });
    // The callbacks are empty, but the data set is still asked for each named object.
    each("ScriptFile", [](CSourceAsset*) {});
    each("File", [](CSourceAsset*) {});
}

void CAIMan::Clear()
{
    // Removing an object takes its name out of the table, so the table is
    // emptied before the objects go.
    std::vector<CAIGameObject*> objects;
    objects.reserve(m_Aliases.size());
    for (const auto& [name, object] : m_Aliases)
        objects.push_back(object);
    m_Aliases.clear();
    for (CAIGameObject* object : objects)
    {
        // The ID is read after Destroy, so Destroy must leave the object itself in memory.
        object->Destroy();
        DeleteGameObject(object->m_ID);
    }
    delete m_pLogicScriptAction;
    m_pLogicScriptAction = nullptr;
    // The value came from the data set, so the pointer is only dropped; the action was made by
    // CreateAction and is deleted.
    m_pLogicScriptValue = nullptr;
}

void CAIMan::Tick(float dt)
{
    // The action stays here, and goes on being updated, until Clear deletes it.
    if (m_pLogicScriptAction)
        m_pLogicScriptAction->Update(dt);
}

void CAIMan::Render(CRenderContext* context)
{
    // The parameter editor draws the edited script itself.
    const CParamManager* params = GetParamManager();
    if (m_pLogicScriptAction && !(params && params->IsParamEditorOpen()))
        m_pLogicScriptAction->Render(context);
}

namespace
{
CAIMan* g_pCurrentAIMan = nullptr;
}

CAIMan* GetCurrentAIManager()
{
    return g_pCurrentAIMan;
}

void SetCurrentAIManager(CAIMan* current)
{
    // The pointer does not own the manager, and the manager's destructor does not reset it, so
    // whoever set it has to pass null before the manager goes.
    g_pCurrentAIMan = current;
}
