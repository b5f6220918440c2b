/*
 * Runs the AI manager against the small world that the AIWorld fixture builds anew for each test:
 * a parameter manager, a host that keeps objects by ID, and the manager itself, each published
 * through a global setter. Registry, Aliases and PathCache are the same fixture under three names,
 * so they group the tests and add no setup. Script text mostly travels through Read into a
 * parameter value, which CreateAction or EvaluatePredicate then turns into a running action or a
 * number. Objects belong to the host, while the manager's alias table finds them by name.
 */
#include "ai/3DPath.h"
#include "ai/AILeafActions.h"
#include "assets/EnumParamDef.h"
#include "assets/PredicateParamDef.h"
#include "assets/ScriptParamDef.h"
#include "assets/SourceDataSet.h"
#include "core/MemoryIOStream.h"
#include "tests/ai/AITestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <fstream>

using namespace ai_test;

namespace
{
// A prototype whose name differs from the registered "Spawn" in case alone. Its test keeps it on
// the stack, so a manager that refuses it must not delete it.
class SecondSpawn : public CAIActionScript
{
public:
    const char* GetTypeName() const override { return "spawn"; }
    CAIActionScript* New() const override { return new SecondSpawn; }
};

using Registry = AIWorld;
using Aliases = AIWorld;
using PathCache = AIWorld;
} // namespace

// Checks the order in both directions, index to name and name to index. Other tests here use bare
// indices, such as 8 for "Spawn" and 10 for "FocusCamera", so moving an entry breaks them as well.
TEST_F(Registry, TypesSitAtTheirIndices)
{
    const char* const actions[] = {"Conditional",
                                   "Action Sequence",
                                   "Simultaneous Actions",
                                   "Prioritized Actions",
                                   "State Machine",
                                   "Context",
                                   "Diceroll Action",
                                   "XRef Action",
                                   "Spawn",
                                   "PlayCutScene",
                                   "FocusCamera",
                                   "ChangeWeather",
                                   "Animate",
                                   "Animate - Scale Speed",
                                   "Control",
                                   "SoundCue"};
    const char* const predicates[] = {
        "Never",         "Always",         "Not",           "Any",
        "All",           "Context",        "Range",         "Function",
        "Constant",      "BoundsTrigger",  "PointDistance", "PlaneDistance",
        "PlayerContact", "ObjectDistance", "ObjectState",   "Timer",
        "Health"};
    // A wrong count ends the test here, before the loops ask for entries that may not exist.
    ASSERT_EQ(m_pMan->GetNumActionTypes(), 16);
    ASSERT_EQ(m_pMan->GetNumPredicateTypes(), 17);
    for (int32_t i = 0; i < 16; ++i)
    {
        EXPECT_STREQ(m_pMan->GetActionTypeName(i), actions[i]);
        EXPECT_EQ(m_pMan->FindActionType(actions[i]), i);
    }
    for (int32_t i = 0; i < 17; ++i)
    {
        EXPECT_STREQ(m_pMan->GetPredicateTypeName(i), predicates[i]);
        EXPECT_EQ(m_pMan->FindPredicateType(predicates[i]), i);
    }
    // The lookup ignores case. An unknown name has to give -1, because 0 is a real index
    // ("Conditional").
    EXPECT_EQ(m_pMan->FindActionType("action sequence"), 1);
    EXPECT_EQ(m_pMan->FindActionType("Nothing"), -1);
    // The numbers are those of the Categories test: "Spawn" (8) is in 1, "World Core", while
    // "SoundCue" (15) and the predicate "BoundsTrigger" (9) are in 3, "Object Core".
    EXPECT_EQ(m_pMan->GetActionEntry(8)->m_Category, 1u);
    EXPECT_EQ(m_pMan->GetActionEntry(15)->m_Category, 3u);
    EXPECT_EQ(m_pMan->GetPredicateEntry(9)->m_Category, 3u);

    // The parameter types list the same entries.
    auto* script = static_cast<CScriptParamDef*>(Def("Script"));
    auto* predicate = static_cast<CPredicateParamDef*>(Def("Predicate"));
    EXPECT_EQ(script->GetNumTypes(), 16);
    EXPECT_EQ(predicate->GetNumTypes(), 17);
    EXPECT_STREQ(script->GetTypeName(12), "Animate");
    EXPECT_STREQ(script->GetTypeCategory(8), "World Core");
    EXPECT_EQ(script->GetTypeDef(1), Def("ScriptVector"));
    // "Control" has no definition for its data, so a null type definition is a normal answer for a
    // valid index.
    EXPECT_EQ(script->GetTypeDef(14), nullptr);
}

TEST_F(Registry, SecondPrototypeOfANameChangesNothing)
{
    SecondSpawn second;
    // Names are compared without case, so "spawn" collides with "Spawn". The call is refused, the
    // count stays at 16 and entry 8 keeps its first prototype.
    EXPECT_FALSE(m_pMan->RegisterAction(&second, 0));
    EXPECT_EQ(m_pMan->GetNumActionTypes(), 16);
    EXPECT_EQ(m_pMan->FindActionType("Spawn"), 8);
    EXPECT_NE(m_pMan->GetActionEntry(8)->m_pPrototype, &second);
}

TEST_F(Registry, UnknownIndicesGiveNothing)
{
    uint8_t value[CPolyParamDef::kDataSize];
    // Valid action indices run from 0 to 15, so 16 is the first one past the end.
    for (int32_t index : {16, -1, 1000})
    {
        CPolyParamDef::SetValue(value, index, nullptr);
        EXPECT_EQ(m_pMan->CreateAction(value), nullptr) << index;
    }
    for (int32_t index : {17, -1})
    {
        CPolyParamDef::SetValue(value, index, nullptr);
        EXPECT_EQ(m_pMan->EvaluatePredicate(value, nullptr), 0.0f) << index;
    }
    // Index 1 is "Always". It answers 1 with the same null data, which shows that the zeros above
    // come from the bad index and not from the missing record.
    CPolyParamDef::SetValue(value, 1, nullptr);
    EXPECT_EQ(m_pMan->EvaluatePredicate(value, nullptr), 1.0f);
}

TEST_F(Registry, Categories)
{
    struct Case
    {
        uint32_t category;
        const char* name;
        CColor color;
    };
    const Case cases[] = {
        {0, "Container", {0, 0, 0, 255}},        {1, "World Core", {128, 40, 40, 255}},
        {2, "World Custom", {80, 20, 20, 255}},  {3, "Object Core", {40, 40, 128, 255}},
        {4, "Object Custom", {20, 20, 80, 255}}, {5, "Undefined", {128, 128, 128, 255}},
        {~0u, "Undefined", {128, 128, 128, 255}}};
    // Categories 0 to 4 have names of their own; 5 and the largest unsigned value both fall back
    // to "Undefined" and its grey.
    for (const Case& c : cases)
    {
        EXPECT_STREQ(GetScriptCategoryName(c.category), c.name);
        const CColor color = GetScriptCategoryColor(c.category);
        // Compares raw memory, so alpha has to match along with the three colour parts.
        EXPECT_EQ(std::memcmp(&color, &c.color, sizeof(CColor)), 0) << c.category;
    }
}

TEST_F(Registry, SpawnRecords)
{
    CParamDef* spawn = Def("SpawnParams");
    ASSERT_NE(spawn, nullptr);
    ASSERT_NE(Def("SpawnParamsVector"), nullptr);
    auto* classes = dynamic_cast<CEnumParamDef*>(Def("Class"));
    ASSERT_NE(classes, nullptr);
    EXPECT_EQ(classes->GetNumValues(), 6);
    EXPECT_STREQ(classes->GetValueName(5), "Level");

    Value fresh(spawn, spawn->CreateValue());
    // A record created without any text already carries the alias "NoName". The failed spawn
    // further down shows that name in its log message.
    EXPECT_STREQ(ParamTextOf(ParamOffset(fresh.Get(), ai_layout::kSpawnAlias)), "NoName");

    Value guard(spawn, Read("SpawnParams", "CharacterClass = Creature\r\nAlias = \"Guard\""));
    std::string text;
    spawn->AppendDisplayText(guard.Get(), text);
    // The display text is the class name, a dot and the alias in single quotes.
    EXPECT_EQ(text, "Creature.'Guard'");

    // The hand-written layouts agree with the definitions.
    auto* record = static_cast<CMultiParamDef*>(spawn);
    // Records are read at these fixed offsets, as kSpawnAlias is above, without asking the
    // definition. Adding or reordering a member in a definition therefore needs the matching
    // constant changed too, or reads land on the wrong bytes.
    EXPECT_EQ(record->GetMemberOffset(4), ai_layout::kSpawnBehavior);
    EXPECT_EQ(record->GetMemberOffset(3), ai_layout::kSpawnPoint);
    auto* cue = static_cast<CMultiParamDef*>(Def("CueSoundOptions"));
    EXPECT_EQ(cue->GetMemberOffset(4), ai_layout::kCueRegion);
    auto* state = static_cast<CMultiParamDef*>(Def("StateConst"));
    EXPECT_EQ(state->GetDataSize(), ai_layout::kStateSize);
    EXPECT_EQ(static_cast<CMultiParamDef*>(Def("EventResponse"))->GetDataSize(),
              ai_layout::kResponseSize);
    EXPECT_EQ(static_cast<CMultiParamDef*>(Def("RangeConst"))->GetDataSize(), 28u);
}

TEST_F(Registry, ChangingATypeWrapsTheOldValue)
{
    auto* script = static_cast<CScriptParamDef*>(Def("Script"));
    Value value(script, Read("Script", "type = \"FocusCamera\""));
    // Going from "FocusCamera" (10) to "Conditional" (0) keeps the old script as the new record's
    // action, so the child below still reports 10. The conditional starts with a maximum of one
    // run.
    script->ChangeType(value.Get(), m_pMan->FindActionType("Conditional"));
    // The offsets below belong to a conditional's record, so the test stops if the type did not
    // change.
    ASSERT_EQ(ScriptTypeIndex(value.Get()), 0);
    const void* record = ScriptRecord(value.Get());
    EXPECT_EQ(ScriptTypeIndex(ParamOffset(record, ai_layout::kCondAction)), 10);
    EXPECT_EQ(RecordLoad<int32_t>(record, ai_layout::kCondMaxTimes), 1);
    EXPECT_EQ(ScriptTypeIndex(ParamOffset(record, ai_layout::kCondEnd)), 0);

    // A type that holds no child drops the old value.
    script->ChangeType(value.Get(), m_pMan->FindActionType("Spawn"));
    EXPECT_EQ(ScriptTypeIndex(value.Get()), 8);
}

TEST_F(Aliases, NamesAreMadeUnique)
{
    CAIGameObject* a = AddObject("Guard");
    CAIGameObject* b = AddObject("guard");
    CAIGameObject* c = AddObject("Guard");
    EXPECT_STREQ(a->GetName(), "Guard");
    // Clashes are found without regard to case, but each object keeps its own spelling. "guard"
    // collides with "Guard" and becomes "guard_1"; the third then finds the suffix 1 taken as well
    // and becomes "Guard_2".
    EXPECT_STREQ(b->GetName(), "guard_1");
    EXPECT_STREQ(c->GetName(), "Guard_2");
    EXPECT_EQ(m_pMan->FindObjectByAlias("GUARD_2"), c);

    CAIGameObject* n0 = AddObject(nullptr);
    CAIGameObject* n1 = AddObject("");
    // A null and an empty name both turn into "NoName", and the usual suffix then keeps the two
    // apart.
    EXPECT_STREQ(n0->GetName(), "NoName");
    EXPECT_STREQ(n1->GetName(), "NoName_1");
    EXPECT_EQ(m_pMan->GetNumAliases(), 5u);
}

TEST_F(Aliases, RenamingFollowsTheTable)
{
    CAIGameObject* a = AddObject("Guard");
    AddObject("Scout");
    // Renaming an aliased object goes through the table: "Scout" is taken, so the object becomes
    // "Scout_1", and its old entry "Guard" disappears.
    a->SetName("Scout");
    EXPECT_STREQ(a->GetName(), "Scout_1");
    EXPECT_EQ(m_pMan->FindObjectByAlias("Guard"), nullptr);
    EXPECT_EQ(m_pMan->FindObjectByAlias("Scout_1"), a);

    auto* outsider = new CAIGameObject;
    m_Host.AddObject(outsider, 0);
    // This object is in the host but was never registered. It gets the name as given, and SetName
    // does not enter it in the table, so the count stays at 2.
    outsider->SetName("Loner");
    EXPECT_STREQ(outsider->GetName(), "Loner");
    EXPECT_EQ(m_pMan->FindObjectByAlias("Loner"), nullptr);
    EXPECT_EQ(m_pMan->GetNumAliases(), 2u);
}

TEST_F(Aliases, ClearRemovesEveryAliasedObject)
{
    for (int i = 0; i < 3; ++i)
        AddObject("Guard");
    auto* outsider = new CAIGameObject;
    m_Host.AddObject(outsider, 0);
    // Clear works from the alias table and deletes through the host, whose counter reaches 3. The
    // unregistered object is not in the table and survives.
    m_pMan->Clear();
    EXPECT_EQ(m_pMan->GetNumAliases(), 0u);
    EXPECT_EQ(m_Host.m_Deleted, 3);
    ASSERT_EQ(m_Host.m_Objects.size(), 1u);
    EXPECT_EQ(m_Host.m_Objects.begin()->second, outsider);

    // An object deleted without its removal leaves the table too.
    CAIGameObject* gone = AddObject("Gone");
    m_Host.DeleteObject(gone->m_ID);
    EXPECT_EQ(m_pMan->GetNumAliases(), 0u);
    EXPECT_EQ(m_pMan->GetLogicScriptAction(), nullptr);
    // Ticking with an empty table and no logic script must not reach for the object that has just
    // been deleted.
    m_pMan->Tick(0.1f);
}

TEST_F(Aliases, SpawnedObjectsAreNamedAndRunTheirBehaviour)
{
    Value spawn(Def("Script"),
                Read("Script", "type = \"Spawn\" data = { CharacterClass = Creature\r\nAlias = "
                               "\"Guard\" Behavior = { type = \"Prioritized Actions\" } }"));
    // Both rounds use the same spawn value, so the second object asks for "Guard" again and ends
    // up as "Guard_1".
    for (int i = 0; i < 2; ++i)
    {
        CAIActionScript* action = m_pMan->CreateAction(spawn.Get());
        ASSERT_NE(action, nullptr);
        action->Start(nullptr);
        // The action is finished after its first update, and deleting it leaves the spawned object
        // in the host.
        EXPECT_TRUE(action->Update(0.1f));
        delete action;
    }
    CAIGameObject* second = m_pMan->FindObjectByAlias("Guard_1");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetBehavior(), nullptr);
    EXPECT_STREQ(second->GetBehavior()->GetTypeName(), "Prioritized Actions");
    m_pMan->Clear();
    EXPECT_TRUE(m_Host.m_Objects.empty());

    // A class the spawner does not make is reported by the action.
    testing_support::LogCapture log;
    Value player(Def("Script"),
                 Read("Script", "type = \"Spawn\" data = { CharacterClass = Player\r\n}"));
    CAIActionScript* action = m_pMan->CreateAction(player.Get());
    // The spawn happens in Start; no Update is needed for the report. TestHost returns 0 for a
    // class it does not make, and the message says "NoName" because this record sets no alias.
    action->Start(nullptr);
    delete action;
    EXPECT_TRUE(log.Contains("Unable to Instantiate Script NoName"));
}

TEST_F(PathCache, PathsByName)
{
    testing_support::TempDir dir;
    m_Host.m_Level.m_Folder = dir.Path().string() + "/";
    // The folder is empty, yet the result is a new path without nodes rather than null. The
    // extension is not part of its name.
    C3DPath* route = m_pMan->FindOrLoadPath("Route.path");
    ASSERT_NE(route, nullptr);
    EXPECT_STREQ(route->GetName(), "Route");
    EXPECT_EQ(route->GetNodeCount(), 0);
    EXPECT_EQ(m_pMan->FindOrLoadPath("route"), route);
    // The word "null" stands for no path, in either case and with or without the extension.
    EXPECT_EQ(m_pMan->FindOrLoadPath("null"), nullptr);
    EXPECT_EQ(m_pMan->FindOrLoadPath("NULL.path"), nullptr);
    // Text from the slashes on is dropped before the lookup, so this finds the cached path again.
    EXPECT_EQ(m_pMan->FindOrLoadPath("route// a comment"), route);
    EXPECT_EQ(m_pMan->GetNumPaths(), 1u);

    // Saved and read back under another cache.
    route->AddEdgeBetweenPoints({0, 0, 0}, {4, 0, 0}, "walk", 0.5f);
    EXPECT_TRUE(m_pMan->SavePath(route));
    // This frees the path behind route, so it must not be used afterwards. The next lookup has to
    // read the file.
    m_pMan->DeletePaths();
    EXPECT_EQ(m_pMan->GetNumPaths(), 0u);
    // The file was saved under the name "Route", so finding it on a case-sensitive file system
    // means its name is matched without case too.
    C3DPath* again = m_pMan->FindOrLoadPath("ROUTE");
    ASSERT_NE(again, nullptr);
    // One call to AddEdgeBetweenPoints produced two nodes and two edges.
    EXPECT_EQ(again->GetNodeCount(), 2);
    EXPECT_EQ(again->GetEdgeCount(), 2);
    EXPECT_STREQ(again->GetLabel(0), "walk");
}

TEST_F(PathCache, SavingKeepsTheOldFileOnFailureAndRefusesEscapes)
{
    testing_support::TempDir dir;
    m_Host.m_Level.m_Folder = dir.Path().string() + "/";
    C3DPath* route = m_pMan->FindOrLoadPath("Route");
    route->AddEdgeBetweenPoints({0, 0, 0}, {4, 0, 0}, nullptr, 0.5f);
    ASSERT_TRUE(m_pMan->SavePath(route));
    const auto file = dir.Path() / "Route.path";
    const auto size = std::filesystem::file_size(file);

    testing_support::LogCapture log;
    // One name climbs out directly, one is absolute, and the last goes down one folder and up two,
    // which comes to "../b".
    for (const char* name : {"../Escape", "/tmp/Escape", "a/../../b"})
    {
        C3DPath* escape = m_pMan->FindOrLoadPath("Route");
        escape->SetName(name);
        EXPECT_FALSE(m_pMan->SavePath(escape)) << name;
        // The name has to go back: the next round looks the path up as "Route", and the save after
        // the loop should fail because of its folder, not its name.
        escape->SetName("Route");
    }
    EXPECT_TRUE(log.Contains("leaves the level's folder"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "Escape.path"));

    // A folder that cannot take the file: the save fails and nothing is lost.
    m_Host.m_Level.m_Folder = (dir.Path() / "missing").string() + "/";
    EXPECT_FALSE(m_pMan->SavePath(route));
    EXPECT_EQ(std::filesystem::file_size(file), size);
}

TEST_F(Aliases, LogicScriptRunsUntilCleared)
{
    testing_support::TempDir dir;
    const std::string file = (dir.Path() / "Logic.script").string();
    {
        // Binary mode writes the line ends exactly as given on each platform. The inner scope
        // closes the file before the manager reads it.
        std::ofstream out(file, std::ios::binary);
        out << "Script = {\r\n\ttype = \"Action Sequence\"\r\n\tdata = { NumElements = 1\r\n"
               "Elem0 = { type = \"Spawn\"\r\ndata = { CharacterClass = Body\r\nAlias = "
               "\"Crate\"\r\n} } }\r\n}\r\n";
    }
    CSourceDataSet dataSet;
    dataSet.SetParamManager(&m_Params);
    SetWorldDataSet(&dataSet);
    m_pMan->SetLogicScriptName(file.c_str());
    m_pMan->StartLogicScript();
    ASSERT_NE(m_pMan->GetLogicScriptAction(), nullptr);
    m_pMan->PreloadLogicScript(nullptr);
    m_pMan->Tick(0.1f);
    EXPECT_NE(m_pMan->FindObjectByAlias("Crate"), nullptr);
    m_pMan->Tick(0.1f); // a finished root keeps being updated
    // Updating the finished sequence again does not spawn a second crate; that would have shown up
    // as "Crate_1" and a count of 2.
    EXPECT_EQ(m_pMan->GetNumAliases(), 1u);

    m_pMan->Clear();
    EXPECT_EQ(m_pMan->GetLogicScriptAction(), nullptr);
    // Clear drops the running action but keeps the script's name. The tick below shows that the
    // name alone does not restart it.
    EXPECT_STREQ(m_pMan->GetLogicScriptName(), file.c_str());
    m_pMan->Tick(0.1f);
    EXPECT_EQ(m_pMan->GetNumAliases(), 0u);

    // A missing script leaves the level without one.
    m_pMan->SetLogicScriptName((dir.Path() / "Missing.script").string().c_str());
    m_pMan->StartLogicScript();
    EXPECT_EQ(m_pMan->GetLogicScriptAction(), nullptr);
    // The data set is a local and the fixture does not reset this global pointer, so it is cleared
    // before the data set goes out of scope.
    SetWorldDataSet(nullptr);
}
