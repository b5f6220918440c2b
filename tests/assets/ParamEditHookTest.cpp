/*
 * Exercises the two places where editing code plugs into the parameter system: handlers that
 * CParamDef looks up by type code, and a whole editor that CParamManager builds through a factory.
 * Both groups of tests plug in a recording fake, make the public calls and compare what was
 * recorded, so order and arguments count as much as return values. Handlers and factory are set
 * through static calls and would outlast a test, so ScopedHandler and the ParamEditorEntry fixture
 * set them back to null.
 */
#include "assets/ParamEditorInterface.h"
#include "assets/StringParamDef.h"
#include "tests/assets/ParamTestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>

using namespace param_test;

namespace
{

// Records every call with the definition and value it was given.
class CRecordingHandler : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override { Note("create", def, value); }
    bool UpdateEditor(CParamDef& def, void* value, float seconds) override
    {
        Note("update", def, value);
        m_Seconds = seconds;
        // True is the opposite of what a definition answers without a handler, so the result alone
        // shows that the call was forwarded.
        return true;
    }
    bool RefreshAfterEdit(CParamDef& def, void* value) override
    {
        Note("refresh", def, value);
        return true;
    }
    bool HandleEditorEvent(CParamDef& def, void* value, CInputEvent*) override
    {
        Note("event", def, value);
        return true;
    }
    void CloseEditor(CParamDef& def, void* value) override { Note("close", def, value); }
    // These two queries leave no entry in m_Calls. Their false differs from the true given without
    // a handler, and that is the only sign that they were forwarded.
    bool AllowsCameraControl(const CParamDef&) const override { return false; }
    bool ShowsMouseCursor(const CParamDef&) const override { return false; }
    void DrawEditorPanel(CParamDef& def, CRenderContext*, void* value) override
    {
        Note("panel", def, value);
    }
    void DrawEditGizmo(CParamDef& def, CRenderContext*, void* value) override
    {
        Note("gizmo", def, value);
    }
    // Keeps the address only. The definition is being destroyed when this runs, so the stored
    // pointer may be compared later but not followed.
    void ForgetDefinition(const CParamDef& def) override { m_Forgotten.push_back(&def); }

    void Note(const char* what, const CParamDef& def, const void* value)
    {
        m_Calls.push_back({what, &def, value});
    }

    struct Call
    {
        std::string what;
        const CParamDef* def;
        const void* value;
        // Compares what as text but def and value as addresses, so an equal call means the very
        // same objects arrived. Comparing whole vectors of calls also checks their order and
        // number.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> m_Calls;
    std::vector<const CParamDef*> m_Forgotten;
    float m_Seconds = 0;
};

// Installs a handler for one type code while in scope.
class ScopedHandler
{
public:
    // The handler is held by pointer, so declare it before this object; locals are destroyed in
    // reverse order and the code is then cleared first.
    ScopedHandler(int32_t code, CParamEditHandler* handler) : m_Code(code)
    {
        CParamDef::SetEditHandler(code, handler);
    }
    // Sets null and not the handler that was there before, so two scopes for the same code must
    // not be nested.
    ~ScopedHandler() { CParamDef::SetEditHandler(m_Code, nullptr); }
    // A copy would clear the code at its own end while the original was still in scope.
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
    int32_t m_Code;
};

class ParamEditHook : public ParamTest
{
};

TEST_F(ParamEditHook, WithoutHandlersNothingIsEditedAndGizmosReachTheMembers)
{
    CMultiParamDef* record = Record("HookRecord", {{"Number", "Speed"}, {"String", "Name"}});
    ScopedValue value(record);
    EXPECT_EQ(record->GetEditorPanelName(), nullptr);
    // CreateEditor, CloseEditor and DrawEditorPanel return nothing, so here the test only asks
    // that they come back when no handler is set.
    record->CreateEditor(value.Get());
    EXPECT_FALSE(record->UpdateEditor(value.Get(), 0.1f));
    EXPECT_FALSE(record->RefreshAfterEdit(value.Get()));
    EXPECT_FALSE(record->HandleEditorEvent(value.Get(), nullptr));
    record->CloseEditor(value.Get());
    EXPECT_TRUE(record->AllowsCameraControl());
    EXPECT_TRUE(record->ShowsMouseCursor());
    record->DrawEditorPanel(nullptr, value.Get());

    // The record has no handler: its gizmo walks to the members, and only
    // the member type with a handler draws.
    CRecordingHandler numbers;
    ScopedHandler installed(CParamDef::kTypeNumber, &numbers);
    record->DrawEditGizmo(nullptr, value.Get());
    // The handler receives the member's own definition and the address of member 0 inside the
    // record, not the record's. The String member adds no entry because its type code has no
    // handler.
    EXPECT_EQ(numbers.m_Calls,
              (std::vector<CRecordingHandler::Call>{
                  {"gizmo", Def("Number"), record->GetMemberData(value.Get(), 0)}}));
    // Panel names stay the definitions' own.
    EXPECT_STREQ(Def("Number")->GetEditorPanelName(), "SingleValue");
}

TEST_F(ParamEditHook, OperationsForwardToTheHandlerOfTheirTypeCode)
{
    CRecordingHandler handler;
    ScopedHandler installed(CParamDef::kTypeNumber, &handler);
    ASSERT_EQ(CParamDef::GetEditHandler(CParamDef::kTypeNumber), &handler);
    CParamDef* number = Def("Number");
    ScopedValue value(number);
    void* v = value.Get();
    number->CreateEditor(v);
    EXPECT_TRUE(number->UpdateEditor(v, 0.25f));
    EXPECT_TRUE(number->RefreshAfterEdit(v));
    EXPECT_TRUE(number->HandleEditorEvent(v, nullptr));
    number->DrawEditorPanel(nullptr, v);
    number->DrawEditGizmo(nullptr, v);
    number->CloseEditor(v);
    EXPECT_FALSE(number->AllowsCameraControl());
    EXPECT_FALSE(number->ShowsMouseCursor());
    // Seven entries for nine calls: the two queries above are forwarded but not recorded.
    EXPECT_EQ(handler.m_Calls, (std::vector<CRecordingHandler::Call>{{"create", number, v},
                                                                     {"update", number, v},
                                                                     {"refresh", number, v},
                                                                     {"event", number, v},
                                                                     {"panel", number, v},
                                                                     {"gizmo", number, v},
                                                                     {"close", number, v}}));
    // 0.25 has an exact float value, so a plain equality test is enough.
    EXPECT_EQ(handler.m_Seconds, 0.25f);

    // Another type code is untouched.
    handler.m_Calls.clear();
    CParamDef* integer = Def("Integer");
    ScopedValue other(integer);
    EXPECT_FALSE(integer->UpdateEditor(other.Get(), 0.25f));
    EXPECT_TRUE(integer->AllowsCameraControl());
    EXPECT_TRUE(handler.m_Calls.empty());

    // A definition destroyed while its code has a handler is forgotten.
    {
        CRecordingHandler strings;
        ScopedHandler stringHandler(CParamDef::kTypeString, &strings);
        auto* local = new CStringParamDef(CParamDef::kTypeString, "LocalString");
        // Its address as a number: the pointer itself is not to be used
        // once the object is gone.
        const auto address = reinterpret_cast<std::uintptr_t>(static_cast<CParamDef*>(local));
        // The definition was never registered with a manager, so the test deletes it. This must
        // happen inside the block, while the String code still has its handler.
        delete local;
        ASSERT_EQ(strings.m_Forgotten.size(), 1u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(strings.m_Forgotten[0]), address);
    }

    // Codes outside the table never hold a handler.
    for (int32_t code : {-1, CParamDef::kNumTypeCodes, 1000})
    {
        // Tries one code just below the range, one equal to the table size and one far beyond;
        // setting them is ignored without an error.
        CParamDef::SetEditHandler(code, &handler);
        EXPECT_EQ(CParamDef::GetEditHandler(code), nullptr) << code;
    }
}

// An editor that logs what the manager asks of it.
class CFakeEditor : public CParamEditorInterface
{
public:
    // Static because the manager creates and destroys the editors: the log must outlive them to
    // hold the "deleted" entry that the destructor writes.
    static inline std::vector<std::string> s_Log;
    static inline bool s_OpenSucceeds = true;
    static inline int s_Made = 0;

    // Numbers start at 1 and go into each log entry, which tells the entries of a replaced editor
    // from those of its successor.
    CFakeEditor() : m_Number(++s_Made) {}
    ~CFakeEditor() override { Log("deleted"); }
    bool Open(const CBox* viewport) override
    {
        // The right edge is cut to an int, so max.x of 680.0 logs "open 680"; a null viewport logs
        // plain "open".
        Log(viewport ? "open " + std::to_string(int(viewport->max.x)) : "open");
        // A refused opening leaves m_bOpen false, and IsOpen then reports the editor as closed
        // though the object exists.
        m_bOpen = s_OpenSucceeds;
        return m_bOpen;
    }
    void SetValue(CParamDef* def, void*, const char* fileName) override
    {
        Log(std::string("value ") + def->GetTypeName() + " " + fileName);
    }
    void Close() override
    {
        Log("close");
        m_bOpen = false;
    }
    bool IsOpen() const override { return m_bOpen; }
    int DrawGizmos(CRenderContext*) override
    {
        Log("gizmos");
        // Any count other than 0 would do, since 0 is what the manager returns when no open editor
        // draws.
        return 2;
    }
    CBox GetWorldViewBox() const override { return ComputeParamEditorWorldViewBox(100, 100); }

    static std::unique_ptr<CParamEditorInterface> Make() { return std::make_unique<CFakeEditor>(); }

private:
    void Log(const std::string& what) { s_Log.push_back(std::to_string(m_Number) + " " + what); }

    int m_Number;
    bool m_bOpen = false;
};

class ParamEditorEntry : public ParamTest
{
protected:
    // The counters and log are shared by all instances, so they are reset here; without this the
    // expected numbers would depend on which tests ran before.
    ParamEditorEntry()
    {
        CFakeEditor::s_Log.clear();
        CFakeEditor::s_OpenSucceeds = true;
        CFakeEditor::s_Made = 0;
    }
    ~ParamEditorEntry() override { CParamManager::SetEditorFactory(nullptr); }

    // Empties the log as it reads it, so each comparison sees only the events since the last one.
    std::vector<std::string> TakeEditorLog() { return std::exchange(CFakeEditor::s_Log, {}); }
};

TEST_F(ParamEditorEntry, WithoutAFactoryThereIsNoEditor)
{
    CBox box = ComputeParamEditorWorldViewBox(640, 480);
    EXPECT_FALSE(m_Manager.OpenParamEditor(&box));
    EXPECT_FALSE(m_Manager.IsParamEditorOpen());
    EXPECT_EQ(m_Manager.GetParamEditor(), nullptr);
    ScopedValue value(Def("Number"));
    m_Manager.EditValue(Def("Number"), value.Get(), "a.txt");
    EXPECT_EQ(m_Manager.DrawEditorGizmos(nullptr), 0);
    m_Manager.CloseParamEditor();
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ParamEditorEntry, TheManagerOwnsOneEditorAtATime)
{
    CParamManager::SetEditorFactory(&CFakeEditor::Make);
    CBox box = ComputeParamEditorWorldViewBox(1000, 500);
    // Of a 1000 by 500 area the box keeps x from 0 to 680 and y from 155 to 500. The 680 returns
    // below in the "open 680" entry.
    EXPECT_EQ(box.min.x, 0.0f);
    EXPECT_EQ(box.max.x, 680.0f);
    EXPECT_EQ(box.min.y, 155.0f);
    EXPECT_EQ(box.max.y, 500.0f);
    EXPECT_EQ(box.min.z, 0.0f);
    EXPECT_EQ(box.max.z, 1.0f);

    ASSERT_TRUE(m_Manager.OpenParamEditor(&box));
    EXPECT_TRUE(m_Manager.IsParamEditorOpen());
    ScopedValue value(Def("Number"));
    m_Manager.EditValue(Def("Number"), value.Get(), "speed.txt");
    EXPECT_EQ(m_Manager.DrawEditorGizmos(nullptr), 2);
    EXPECT_EQ(TakeEditorLog(),
              (std::vector<std::string>{"1 open 680", "1 value Number speed.txt", "1 gizmos"}));

    // Opening again closes and replaces the first editor.
    ASSERT_TRUE(m_Manager.OpenParamEditor(nullptr));
    // The old editor is closed and deleted before the new one opens, so two are never open
    // together.
    EXPECT_EQ(TakeEditorLog(), (std::vector<std::string>{"1 close", "1 deleted", "2 open"}));

    // An editor whose opening failed stays, closed: it draws nothing.
    CFakeEditor::s_OpenSucceeds = false;
    EXPECT_FALSE(m_Manager.OpenParamEditor(nullptr));
    EXPECT_FALSE(m_Manager.IsParamEditorOpen());
    EXPECT_NE(m_Manager.GetParamEditor(), nullptr);
    EXPECT_EQ(m_Manager.DrawEditorGizmos(nullptr), 0);
    // There is no "gizmos" entry: the manager returned 0 without asking the closed editor. Editor
    // 2 was gone before editor 3 failed, so a failed opening does not bring the previous one back.
    EXPECT_EQ(TakeEditorLog(), (std::vector<std::string>{"2 close", "2 deleted", "3 open"}));

    m_Manager.CloseParamEditor();
    EXPECT_EQ(m_Manager.GetParamEditor(), nullptr);
    // Close is called even on an editor that never opened, so an editor's Close must cope with
    // that.
    EXPECT_EQ(TakeEditorLog(), (std::vector<std::string>{"3 close", "3 deleted"}));
}

TEST_F(ParamEditorEntry, AManagerGoingAwayClosesItsEditorFirst)
{
    CParamManager::SetEditorFactory(&CFakeEditor::Make);
    {
        // A local manager, so that its destructor runs inside the test and the log can be read
        // afterwards.
        CParamManager manager;
        manager.RegisterBasicTypes();
        ASSERT_TRUE(manager.OpenParamEditor(nullptr));
    }
    EXPECT_EQ(TakeEditorLog(), (std::vector<std::string>{"1 open", "1 close", "1 deleted"}));
}

} // namespace
