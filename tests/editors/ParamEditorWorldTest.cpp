// The parameter editor working in the world view: the pick tools' drags
// and the focus frame, picking on the generator's sample level, the level's
// tick, a paused game's avatar and the cursor step.
#include "core/DebugSwitches.h"
#include "core/InputEvent.h"
#include "core/InputEventPacket.h"
#include "editors/EditNavigator.h"
#include "tests/editors/LocalPlayer.h"
#include "tests/editors/ParamEditorFixture.h"

using namespace param_editor_test;

namespace
{
// The pick-tool panels' drags, in a suite of their own.
class ParamEditorDrags : public ParamEditorChoices
{
protected:
    // Moves the cursor to a point of the game screen and lets a frame pass.
    void CursorTo(int x, int y)
    {
        float fx = float(x) + 0.5f;
        float fy = float(y) + 0.5f;
        m_pWorld->GetInputMan()->GetHost()->GameScreenToClient(fx, fy);
        testing_support::PushMouseMotion(int(fx), int(fy), 0, 0, 0, m_WindowId);
        Frame();
    }
    // Holds the axis key while the cursor goes from one point to another.
    void DragAxis(SDL_Scancode key, int fromX, int fromY, int toX, int toY)
    {
        CursorTo(fromX, fromY);
        testing_support::PushKey(key, true);
        Frame();
        CursorTo(toX, toY);
        testing_support::PushKey(key, false);
        Frame();
    }
};

TEST_F(ParamEditorDrags, HoldingAnAxisKeyDragsThatAxisByTheCursorInTheChosenMode)
{
    // A point moves along the held axis: right and up add, 50 pixels a unit.
    ParamStore(Member(5), CVector3{1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(ClickRow(kRowPlace));
    CursorTo(100, 500);
    DragAxis(SDL_SCANCODE_X, 100, 500, 150, 500);
    EXPECT_EQ(ParamLoad<CVector3>(Member(5)).x, 1.0f) << "no mode, no drag";
    ASSERT_TRUE(Click("3DVectorEdit", "Move"));
    CParamDef* placeDef = m_pRecord->GetMemberDef(m_pValue, 5);
    EXPECT_FALSE(placeDef->AllowsCameraControl()) << "the mouse drags, not the camera";
    DragAxis(SDL_SCANCODE_X, 100, 500, 150, 500);
    DragAxis(SDL_SCANCODE_Z, 100, 500, 100, 400);
    CVector3 point = ParamLoad<CVector3>(Member(5));
    EXPECT_NEAR(point.x, 2.0f, 1e-4f);
    EXPECT_NEAR(point.y, 2.0f, 1e-4f);
    EXPECT_NEAR(point.z, 5.0f, 1e-4f);
    // Moving without a key held moves nothing; the fields show the point.
    CursorTo(300, 300);
    EXPECT_EQ(ParamLoad<CVector3>(Member(5)).z, point.z);
    EXPECT_EQ(Text("3DVectorEdit", "EditZ"), "5.00");

    // A frame turns about its own held axis and moves along it.
    CXForm frame;
    frame.SetIdentity();
    ParamStore(Member(8), frame);
    ASSERT_TRUE(ClickRow(kRowFrame));
    ASSERT_TRUE(Click("OrientationEdit", "Rotate"));
    DragAxis(SDL_SCANCODE_Z, 100, 500, 200, 500); // 100 pixels: 0.87 radians
    frame = ParamLoad<CXForm>(Member(8));
    const float turned = std::atan2(frame.orientation.row[0].y, frame.orientation.row[0].x);
    EXPECT_NEAR(std::fabs(turned), 0.87266f, 1e-3f);
    EXPECT_NEAR(frame.orientation.row[2].z, 1.0f, 1e-5f);
    ASSERT_TRUE(Click("OrientationEdit", "Move"));
    EXPECT_FALSE(param_edit::IsOn(Widget("OrientationEdit", "Rotate"))) << "one mode at a time";
    DragAxis(SDL_SCANCODE_X, 100, 500, 200, 500);
    const CXForm moved = ParamLoad<CXForm>(Member(8));
    EXPECT_NEAR(moved.position.x, 2.0f * frame.orientation.row[0].x, 1e-4f);
    EXPECT_NEAR(moved.position.y, 2.0f * frame.orientation.row[0].y, 1e-4f);

    // A box grows about its centre and never below nothing.
    const float box[6] = {0.0f, 0.0f, 0.0f, 2.0f, 2.0f, 2.0f};
    std::memcpy(Member(7), box, sizeof(box));
    ASSERT_TRUE(ClickRow(kRowBounds));
    ASSERT_TRUE(Click("BoxEdit", "Scale"));
    DragAxis(SDL_SCANCODE_Y, 100, 500, 150, 500);
    CBox grown = ParamLoad<CBox>(Member(7));
    EXPECT_NEAR(grown.min.y, -0.5f, 1e-4f);
    EXPECT_NEAR(grown.max.y, 2.5f, 1e-4f);
    EXPECT_EQ(grown.max.x, 2.0f);
    DragAxis(SDL_SCANCODE_Y, 400, 300, 100, 300);
    grown = ParamLoad<CBox>(Member(7));
    EXPECT_NEAR(grown.min.y, 1.0f, 1e-4f);
    EXPECT_NEAR(grown.max.y, 1.0f, 1e-4f);
}

TEST_F(ParamEditorDrags, GizmosAreDrawnInTheEditorsFocusFrame)
{
    CXForm frame;
    frame.SetIdentity();
    ParamStore(Member(8), frame);
    // The neighbours' gizmos are out of sight.
    ParamStore(Member(5), CVector3{-100.0f, 0.0f, 0.0f});
    const float away[6] = {-101.0f, -1.0f, -1.0f, -99.0f, 1.0f, 1.0f};
    std::memcpy(Member(7), away, sizeof(away));
    ASSERT_TRUE(ClickRow(kRowFrame));
    CRenderContext* context = m_pWorld->GetRenderContext();
    ASSERT_NE(context, nullptr);
    // The saturated red pixels of the gizmos seen from (-4, -3, 2.5) toward
    // the origin, with the frame's focus placed as given.
    auto redPixels = [&](const CVector3& focusAt)
    {
        CXForm focus;
        focus.SetIdentity();
        focus.position = focusAt;
        m_pEditor->SetFocusTransform(focus);
        CCameraView camera;
        camera.m_XForm.SetIdentity();
        camera.m_XForm.position = {-4.0f, -3.0f, 2.5f};
        camera.m_XForm.LookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        camera.SetFieldOfView(1.0f);
        camera.SetAspectRatio(float(m_pWorld->GetRasterizerWidth()) /
                              float(m_pWorld->GetRasterizerHeight()));
        camera.m_Near = 0.1f;
        camera.m_Far = 50.0f;
        context->SetCameraAndViewport(camera, nullptr);
        int count = 0;
        if (!context->BeginPass(nullptr, nullptr, true))
            return -1;
        context->Clear(true, true, 0xFF000000);
        m_pEditor->DrawGizmos(context);
        context->EndPass();
        CLockedSurfaceInfo* info = context->GetRasterizer()->LockBackBuffer();
        if (!info || !info->m_Bits)
            return -1;
        for (uint32_t y = 0; y < info->m_Height; ++y)
            for (uint32_t x = 0; x < info->m_Width; ++x)
            {
                const uint32_t p = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(info->m_Bits) + y * info->m_Pitch)[x];
                count += (p >> 16 & 0xFF) >= 0xC0 && (p >> 8 & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
            }
        context->GetRasterizer()->UnlockBackBuffer();
        return count;
    };
    EXPECT_GE(redPixels({0.0f, 0.0f, 0.0f}), 30) << "in front of the camera";
    EXPECT_EQ(redPixels({-16.0f, -12.0f, 10.0f}), 0) << "carried behind the camera";
    m_pEditor->SetFocusTransform(CXForm().SetIdentity());
}

// The editor over the generator's sample level.
class ParamEditorOnLevel : public ParamEditorDrags
{
protected:
    void PrepareWorld() override
    {
        datagen::CDataSet set;
        ASSERT_TRUE(datagen::WriteSampleLevel(set)) << set.GetError();
        ASSERT_TRUE(m_pWorld->LoadLevel(datagen::kSampleLevelPath, 0, false));
    }
    void TearDown() override
    {
        if (m_pManager)
            m_pManager->CloseParamEditor();
        if (m_pWorld)
            m_pWorld->UnloadLevel(false);
        ParamEditorDrags::TearDown();
    }
    CGameLevel* Level() { return dynamic_cast<CGameLevel*>(m_pWorld->GetCurrentLevelObject()); }
    // Makes the level's free camera the active one, 10 units above the
    // ground at (x, y) and looking straight down; the ground point under it.
    CVector3 LookDownAt(float x, float y)
    {
        CObserverCam* camera = nullptr;
        for (size_t i = 0; i < Level()->GetCameraCount() && !camera; ++i)
            if ((camera = dynamic_cast<CObserverCam*>(Level()->GetCamera(int32_t(i)))))
                Level()->SetActiveCameraIndex(int32_t(i));
        CRenderablePatchGrid* grid = Level()->GetPatchGrid();
        if (!camera || !grid)
            return {0.0f, 0.0f, -1000.0f};
        const CVector3 ground = grid->GetSurfacePoint(x, y);
        CXForm view;
        view.orientation.row[0] = {0.0f, 0.0f, -1.0f};
        view.orientation.row[1] = {-1.0f, 0.0f, 0.0f};
        view.orientation.row[2] = {0.0f, 1.0f, 0.0f};
        view.position = ground + CVector3{0.0f, 0.0f, 10.0f};
        camera->Place(view);
        return ground;
    }
    // The centre of the world view beside the editor's panels.
    void CursorToWorldViewCentre()
    {
        CursorTo(int(float(m_pWorld->GetScreenWidth()) * 0.34f),
                 int(float(m_pWorld->GetScreenHeight()) * 0.655f));
    }
};

// With the editor open on the level, one press of the camera's mode control
// steps its mode once: the world's tick hands the camera every event.
TEST_F(ParamEditorOnLevel, OnePressStepsTheCamerasModeOnce)
{
    ASSERT_NE(Level(), nullptr);
    LookDownAt(150.0f, 50.0f);
    auto* camera = dynamic_cast<CObserverCam*>(Level()->GetActiveCamera());
    ASSERT_NE(camera, nullptr);
    const int before = camera->GetMode();
    CInputEvent press;
    press.m_Control = CObserverCam::kControlMode;
    CInputEventPacket packet;
    packet.AddEvent(press);
    m_pWorld->GetInputMan()->QueuePacket(packet);
    Frame();
    EXPECT_EQ(camera->GetMode(), before + 1);
}

TEST_F(ParamEditorOnLevel, PickingPutsTheValueOnTheGroundUnderTheCursor)
{
    ASSERT_NE(Level(), nullptr);
    const CVector3 ground = LookDownAt(150.0f, 50.0f);
    ASSERT_GT(ground.z, -1000.0f) << "a free camera over patch terrain";
    // The scene is drawn into the world view the picks are mapped through.
    Frame();
    const CBox shown = Level()->GetLastViewBox();
    const CBox view = m_pEditor->GetWorldViewBox();
    EXPECT_EQ(shown.min.x, view.min.x);
    EXPECT_EQ(shown.min.y, view.min.y);
    EXPECT_EQ(shown.max.x, view.max.x);
    EXPECT_EQ(shown.max.y, view.max.y);
    ParamStore(Member(5), CVector3{1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(ClickRow(kRowPlace));
    ASSERT_TRUE(Click("3DVectorEdit", "Pick"));
    CursorToWorldViewCentre();
    CVector3 point = ParamLoad<CVector3>(Member(5));
    EXPECT_NEAR(point.x, ground.x, 0.3f);
    EXPECT_NEAR(point.y, ground.y, 0.3f);
    EXPECT_NEAR(point.z, ground.z, 0.3f);
    // Over the panels the cursor picks nothing: the value stays.
    ParamStore(Member(5), CVector3{1.0f, 2.0f, 3.0f});
    CursorTo(m_pWorld->GetScreenWidth() - 20, 20);
    EXPECT_EQ(ParamLoad<CVector3>(Member(5)).z, 3.0f);

    // A frame takes the ground's normal as its third axis; in the focus
    // frame of an object 10 units along x, the pick lies 10 units back.
    CXForm frame;
    frame.SetIdentity();
    ParamStore(Member(8), frame);
    CXForm focus;
    focus.SetIdentity();
    focus.position = {10.0f, 0.0f, 0.0f};
    m_pEditor->SetFocusTransform(focus);
    ASSERT_TRUE(ClickRow(kRowFrame));
    ASSERT_TRUE(Click("OrientationEdit", "Pick"));
    CursorToWorldViewCentre();
    frame = ParamLoad<CXForm>(Member(8));
    EXPECT_NEAR(frame.position.x, ground.x - 10.0f, 0.3f);
    EXPECT_NEAR(frame.position.z, ground.z, 0.3f);
    EXPECT_GT(frame.orientation.row[2].z, 0.7f);
    EXPECT_NEAR(Vec3Dot(frame.orientation.row[0], frame.orientation.row[2]), 0.0f, 1e-4f);

    // Focus puts the camera 5 units from the frame's point (in the world,
    // through the focus frame), on its line of sight, looking at it.
    ASSERT_TRUE(Click("OrientationEdit", "Pick"));
    frame.position = {2.0f, 3.0f, 1.0f};
    ParamStore(Member(8), frame);
    ASSERT_TRUE(Click("OrientationEdit", "Focus"));
    EXPECT_FALSE(param_edit::IsOn(Widget("OrientationEdit", "Focus"))) << "it acts once";
    const CVector3 target = {12.0f, 3.0f, 1.0f};
    const CXForm eye = dynamic_cast<CGenericCam*>(Level()->GetActiveCamera())->GetView().m_XForm;
    const CVector3 toTarget = target - eye.position;
    EXPECT_NEAR(std::sqrt(Vec3Dot(toTarget, toTarget)), 5.0f, 0.05f);
    EXPECT_NEAR(Vec3Dot(Vec3Normalized(toTarget), eye.orientation.row[0]), 1.0f, 1e-3f);
}

// Picking gizmos in the world view, in a suite of its own.
class ParamEditorGizmoPick : public ParamEditorOnLevel
{
};

TEST_F(ParamEditorGizmoPick, TheLastGizmoUnderTheCursorIsHoveredAndAQuickClickSelectsIt)
{
    const CVector3 ground = LookDownAt(150.0f, 50.0f);
    ASSERT_GT(ground.z, -1000.0f);
    // A point on the ground under the camera, inside a box around it; the
    // frame far away.
    ParamStore(Member(5), ground);
    const CBox around = {ground - CVector3{2.0f, 2.0f, 2.0f}, ground + CVector3{2.0f, 2.0f, 2.0f}};
    ParamStore(Member(7), around);
    CXForm frame;
    frame.SetIdentity();
    frame.position = {0.0f, 0.0f, -50.0f};
    ParamStore(Member(8), frame);
    ASSERT_TRUE(ClickRow(kRowSpan));
    ASSERT_TRUE(Click("LoadSave", "Pick"));
    ASSERT_TRUE(m_pEditor->IsPicking());
    EXPECT_EQ(m_pEditor->GetSelectedDef(), m_pRecord) << "picking starts from the whole value";

    // Over the panels nothing is hovered; in the world view the point wins
    // over the box around it, coming later.
    CursorTo(m_pWorld->GetScreenWidth() - 20, 20);
    EXPECT_EQ(m_pEditor->GetHoveredGizmo(), nullptr);
    CursorToWorldViewCentre();
    EXPECT_EQ(m_pEditor->GetHoveredGizmo(), Member(5));
    // Off the point but inside the box: the box.
    ParamStore(Member(5), ground + CVector3{10.0f, 0.0f, 0.0f});
    Frame();
    EXPECT_EQ(m_pEditor->GetHoveredGizmo(), Member(7));

    // A slow click does nothing; a quick one selects the hovered row and
    // ends picking.
    const int x = int(float(m_pWorld->GetScreenWidth()) * 0.34f);
    const int y = int(float(m_pWorld->GetScreenHeight()) * 0.655f);
    Button(true, x, y);
    Frames(6);
    Button(false, x, y);
    Frame();
    EXPECT_TRUE(m_pEditor->IsPicking());
    EXPECT_EQ(m_pEditor->GetSelectedDef(), m_pRecord);
    Button(true, x, y);
    Frame();
    Button(false, x, y);
    Frames(2);
    EXPECT_FALSE(m_pEditor->IsPicking());
    EXPECT_EQ(m_pEditor->GetSelectedValue(), Member(7));
    EXPECT_TRUE(PanelShown("BoxEdit"));
}

// The pick point is on the level's surfaces: a body between the camera and
// the ground does not stop it.
TEST_F(ParamEditorOnLevel, PickingLooksThroughBodiesToTheGround)
{
    ASSERT_NE(Level(), nullptr);
    CBody* crate = nullptr;
    for (const auto& entry : Level()->GetNetworkedObjects())
        if (auto* body = dynamic_cast<CBody*>(entry.second))
            crate = body;
    ASSERT_NE(crate, nullptr) << "the sample level has its crate";
    const CBox box = crate->GetBounds();
    const CVector3 centre = (box.min + box.max) * 0.5f;
    // Straight down onto the middle of the crate's top, from 5 units above.
    const CVector3 ground = LookDownAt(centre.x, centre.y);
    ASSERT_LT(ground.z, box.max.z - 0.5f) << "the crate stands over the ground";
    auto* camera = dynamic_cast<CObserverCam*>(Level()->GetActiveCamera());
    ASSERT_NE(camera, nullptr);
    CXForm view = camera->GetView().m_XForm;
    view.position = {centre.x, centre.y, box.max.z + 5.0f};
    camera->Place(view);

    ParamStore(Member(5), CVector3{1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(ClickRow(kRowPlace));
    ASSERT_TRUE(Click("3DVectorEdit", "Pick"));
    CursorToWorldViewCentre();
    const CVector3 point = ParamLoad<CVector3>(Member(5));
    EXPECT_NEAR(point.x, centre.x, 0.3f);
    EXPECT_NEAR(point.y, centre.y, 0.3f);
    EXPECT_NEAR(point.z, ground.z, 0.3f) << "not on the crate's top at " << box.max.z;
}

// The level's tick, in a suite of its own.
class ParamEditorLevelTick : public ParamEditorOnLevel
{
};

TEST_F(ParamEditorLevelTick, TheEditorTicksTheLevelOnlyWhileTheSessionRuns)
{
    CGameLevel* level = Level();
    ASSERT_NE(level, nullptr);
    CSessionManager* session = m_pWorld->GetSessionManager();
    ASSERT_NE(session, nullptr);
    ASSERT_NE(session->GetState(), CSessionManager::SESSION_RUNNING);
    float before = level->GetLevelTime();
    Frames(3);
    EXPECT_EQ(level->GetLevelTime(), before) << "a session that does not run holds the level";

    session->SetState(CSessionManager::SESSION_RUNNING, 0);
    before = level->GetLevelTime();
    Frames(3);
    // Once a frame: the level's own layer waits while the editor is open.
    EXPECT_NEAR(level->GetLevelTime() - before, 0.12f, 0.02f);

    // Tab in the world view moves to the level's next camera: from none to
    // its first.
    ASSERT_GE(level->GetCameraCount(), 1u);
    level->SetActiveCameraIndex(-1);
    testing_support::PushKey(SDL_SCANCODE_TAB, true);
    Frame();
    testing_support::PushKey(SDL_SCANCODE_TAB, false);
    Frame();
    EXPECT_EQ(level->GetActiveCameraIndex(), 0);

    m_pManager->CloseParamEditor();
    before = level->GetLevelTime();
    Frames(3);
    EXPECT_NEAR(level->GetLevelTime() - before, 0.12f, 0.02f) << "the level's layer again";
}

// A cursor device that remembers the bounds it was last given.
class CBoundsRecorder : public CCursorDeviceSampler
{
public:
    CBoundsRecorder() : CCursorDeviceSampler(nullptr) {}
    void GetCursorPosition(CVector2& position) override { position = {0.0f, 0.0f}; }
    void SetSensitivity(const CVector2&) override {}
    void SetCursorBounds(const CVector2& minimum, const CVector2& maximum) override
    {
        m_Min = minimum;
        m_Max = maximum;
        ++m_Calls;
    }
    CVector2 m_Min = {-1.0f, -1.0f};
    CVector2 m_Max = {-1.0f, -1.0f};
    int m_Calls = 0;
};

// Records: the editing bodies of plain values, except that they want no
// cursor.
class CNoCursorHandler : public CParamEditHandler
{
public:
    bool ShowsMouseCursor(const CParamDef&) const override { return false; }
};

class ParamEditorCursor : public ParamEditorOnScreen
{
protected:
    void GenerateMoreData() override
    {
        std::string error;
        ASSERT_TRUE(datagen::GenerateOne(".", "MouseCursor", error)) << error;
    }
    void TearDown() override
    {
        CParamDef::SetEditHandler(CParamDef::kTypeRecord, m_pPrevious);
        if (m_pWorld)
            m_pWorld->GetInputMan()->SetCursorDevice(3, nullptr);
        ParamEditorOnScreen::TearDown();
    }
    CBoundsRecorder m_Recorder;
    CNoCursorHandler m_Handler;
    CParamEditHandler* m_pPrevious = CParamDef::GetEditHandler(CParamDef::kTypeRecord);
};

TEST_F(ParamEditorCursor, TheCursorIsFreeWhileTheValueWantsItHeldInTheCornerElseAndFreedOnClose)
{
    m_pWorld->GetInputMan()->SetCursorDevice(3, &m_Recorder);
    ASSERT_TRUE(ClickRow(kRowRecord));
    ASSERT_EQ(m_pEditor->GetSelectedDef(), m_pRecord);
    CMouseCursor* cursor = m_pWorld->GetMouseCursor();
    ASSERT_NE(cursor, nullptr);
    Frame();
    EXPECT_EQ(m_Recorder.m_Min.x, 0.0f);
    EXPECT_EQ(m_Recorder.m_Max.x, 1.0f);
    EXPECT_EQ(m_Recorder.m_Max.y, 1.0f);
    EXPECT_TRUE(cursor->IsVisible(0));

    // A value that wants no cursor hides it and holds it at the corner.
    CParamDef::SetEditHandler(CParamDef::kTypeRecord, &m_Handler);
    Frame();
    EXPECT_EQ(m_Recorder.m_Max.x, 0.0f);
    EXPECT_EQ(m_Recorder.m_Max.y, 0.0f);
    EXPECT_FALSE(cursor->IsVisible(0));

    // Closing gives it the whole screen back.
    m_pManager->CloseParamEditor();
    EXPECT_EQ(m_Recorder.m_Max.x, 1.0f);
    EXPECT_EQ(m_Recorder.m_Max.y, 1.0f);
}

// A camera that follows an object and remembers the node it was last
// handed.
class CFollowCam : public CObserverCam
{
public:
    CGameObject* GetTarget() override { return m_pTarget; }
    void UpdateCamera(const CXForm& target, float dt, CControlInterface* input,
                      CXFormNode* node) override
    {
        m_pNode = node;
        m_Target = target;
        ++m_Updates;
        CObserverCam::UpdateCamera(target, dt, input, node);
    }
    CGameObject* m_pTarget = nullptr;
    CXFormNode* m_pNode = nullptr;
    CXForm m_Target = CXForm().SetIdentity();
    int m_Updates = 0;
};

// A paused game on the sample level with a local player whose body is one
// of two falling simple bodies, and a camera following that body.
class ParamEditorAvatar : public ParamEditorOnLevel
{
protected:
    void PrepareWorld() override
    {
        ParamEditorOnLevel::PrepareWorld();
        if (HasFatalFailure())
            return;
        CSessionManager* session = m_pWorld->GetSessionManager();
        CPlayer* player = nullptr;
        ASSERT_NO_FATAL_FAILURE(testing_support::JoinLocalPlayer(*m_pWorld, player));
        CRenderablePatchGrid* grid = Level()->GetPatchGrid();
        ASSERT_NE(grid, nullptr);
        m_pAvatar = Drop(grid->GetSurfacePoint(150.0f, 50.0f) + CVector3{0.0f, 0.0f, 6.0f});
        m_pOther = Drop(grid->GetSurfacePoint(160.0f, 50.0f) + CVector3{0.0f, 0.0f, 6.0f});
        ASSERT_EQ(player->AddAvatar(m_pAvatar->m_ID), 0);
        m_pCamera = new CFollowCam();
        m_pCamera->m_pTarget = m_pAvatar;
        Level()->SetActiveCameraIndex(Level()->AddCamera(m_pCamera));
        session->SetState(CSessionManager::SESSION_PAUSED, CGameWorld::kDestinationAll);
    }
    // A simple body of half a metre at the point, in the level.
    CBody* Drop(const CVector3& at)
    {
        mesh_tool::PhysicsMeshDesc desc;
        desc.attachPoints = {{mesh_tool::PhysicsAttachPoint::EKind::kString, "simplebody"},
                             {mesh_tool::PhysicsAttachPoint::EKind::kSphere, "bounds", {}, 0.5f}};
        m_Meshes.push_back(mesh_tool::BuildPhysicsMesh(desc));
        CXForm place;
        place.SetIdentity();
        place.position = at;
        auto* body = new CBody();
        body->CreateMeshInstance(m_Meshes.back().get(), place, "", true);
        body->SetNetworkFlags(true, false, false, false, false, false, false, false);
        m_pWorld->AddObject(body, static_cast<uint32_t>(-1));
        return body;
    }
    float Height(CBody* body) { return body->GetWorldOrientation().position.z; }

    // The level's objects go with it; their meshes after.
    std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
    CBody* m_pAvatar = nullptr;
    CBody* m_pOther = nullptr;
    CFollowCam* m_pCamera = nullptr; // the level's
};

TEST_F(ParamEditorAvatar, InAPausedGameOnlyThePlayersBodyMovesWhileTheCursorIsOverTheWorld)
{
    ASSERT_NE(m_pAvatar->GetMainBody(), nullptr);
    ASSERT_NE(m_pOther->GetMainBody(), nullptr);
    const float avatarStart = Height(m_pAvatar);
    const float otherStart = Height(m_pOther);
    const float levelTime = Level()->GetLevelTime();

    // Over the panels the world view takes nothing: nothing moves.
    CursorTo(m_pWorld->GetScreenWidth() - 20, 20);
    Frames(3);
    EXPECT_EQ(Height(m_pAvatar), avatarStart);
    EXPECT_EQ(m_pCamera->m_Updates, 0);

    // Over the world view the avatar falls alone; the level itself waits
    // and the camera follows the avatar's node.
    CursorToWorldViewCentre();
    Frames(5);
    EXPECT_LT(Height(m_pAvatar), avatarStart - 0.05f);
    EXPECT_EQ(Height(m_pOther), otherStart);
    EXPECT_TRUE(m_pOther->GetMainBody()->IsPaused());
    EXPECT_FALSE(m_pAvatar->GetMainBody()->IsPaused());
    EXPECT_EQ(Level()->GetLevelTime(), levelTime);
    EXPECT_GT(m_pCamera->m_Updates, 0);
    EXPECT_EQ(m_pCamera->m_pNode, static_cast<CXFormNode*>(m_pAvatar->GetMeshInstance()));
    EXPECT_NEAR(m_pCamera->m_Target.position.z, Height(m_pAvatar), 0.2f);

    // Closing lets every body move again.
    m_pManager->CloseParamEditor();
    EXPECT_FALSE(m_pOther->GetMainBody()->IsPaused());
}

} // namespace

namespace
{
// The editor over the navigator, as the navigator's Edit leaves them.
class ParamEditorOverNavigator : public ParamEditorOnScreen
{
protected:
    void GenerateMoreData() override
    {
        std::string error;
        ASSERT_TRUE(datagen::GenerateOne(".", "Navigator", error)) << error;
    }
    void SetUp() override
    {
        ParamEditorOnScreen::SetUp();
        if (HasFatalFailure())
            return;
        m_pManager->CloseParamEditor();
        InstallEditNavigator();
        OpenEditNavigator();
        Frames(2);
        m_pNavigator = GetEditNavigator();
        ASSERT_NE(m_pNavigator, nullptr);
        ASSERT_TRUE(m_pManager->OpenParamEditor(nullptr));
        m_pEditor = dynamic_cast<CParamEditor*>(m_pManager->GetParamEditor());
        ASSERT_NE(m_pEditor, nullptr);
        m_pManager->EditValue(m_pRecord, m_pValue, m_FileName.c_str());
        Frames(2);
    }
    void ClickAt(int x, int y)
    {
        Button(true, x, y);
        Frame();
        Button(false, x, y);
        Frames(2);
    }
    CEditNavigator* m_pNavigator = nullptr;
};
} // namespace

TEST_F(ParamEditorOverNavigator, APickClickIsTheEditorsAloneAndLeavesTheNavigatorAsItWas)
{
    // A point on the last line of the navigator's types list, which lies
    // under the editor's world view.
    C3DScrollListBox* types = param_edit::FindList(
        m_pNavigator->Get3DUIManager()->FindElementByNameAnyDepth("Navigator"), "TypesList");
    ASSERT_NE(types, nullptr);
    testing_support::CElementPicker picker(*types->GetTextField());
    int x = -1, y = -1;
    for (int py = 1; py < m_pWorld->GetScreenHeight(); py += 2)
        for (int px = 1; px < m_pWorld->GetScreenWidth(); px += 4)
            if (picker.IsPointOverYou(px, py))
            {
                x = px;
                y = py - 2;
            }
    ASSERT_GE(y, 0) << "the types list is not on screen";
    EXPECT_GT(float(y), m_pEditor->GetWorldViewBox().min.y);
    const uint32_t type = m_pNavigator->GetCurrentType();

    ASSERT_TRUE(Click("LoadSave", "Pick"));
    ASSERT_TRUE(m_pEditor->IsPicking());
    ClickAt(x, y);
    EXPECT_FALSE(m_pEditor->IsPicking()) << "the click ended picking";
    EXPECT_EQ(m_pNavigator->GetCurrentType(), type);
    EXPECT_EQ(param_edit::GetListLine(types), int32_t(type));
    EXPECT_EQ(m_pEditor->GetFileName(), m_FileName);

    // Not picking, the same click chooses that line's type.
    ClickAt(x, y);
    EXPECT_NE(m_pNavigator->GetCurrentType(), type);
}
