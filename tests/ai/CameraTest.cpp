/*
 * Drives CObserverCam update by update with fixed controls and control events, then checks the
 * values it reports. HeldControls feeds held values to UpdateCamera, while Press sends one event
 * through OnInput. Within a test the camera's state carries over, so later numbers depend on the
 * order of the earlier steps.
 */
#include "ai/Cameras.h"
#include "core/ControlInterface.h"
#include "core/InputEvent.h"
#include "mesh/XFormNode.h"
#include "tests/support/StandInLevel.h"

#include <gtest/gtest.h>

#include <map>
#include <numbers>

namespace
{
// Controls held at fixed values.
class HeldControls : public CControlInterface
{
public:
    void GetEvents(std::vector<CInputEvent>&) override {}
    void ClearEvents() override {}
    // A control missing from m_Values reads as 0, and find keeps the lookup from inserting it.
    float GetControlValue(int control, int, int) override
    {
        auto it = m_Values.find(control);
        return it == m_Values.end() ? 0.0f : it->second;
    }
    std::map<int, float> m_Values;
};

CXForm Identity()
{
    CXForm xform;
    xform.SetIdentity();
    return xform;
}

void Press(CObserverCam& camera, int control)
{
    CInputEvent event;
    event.m_Control = control;
    camera.OnInput(&event);
}
} // namespace

TEST(ObserverCamera, SpeedControlsAndDamping)
{
    CObserverCam camera;
    camera.Init(Identity(), 0, 0.975f);
    HeldControls input;
    input.m_Values[CObserverCam::kControlFaster] = 1.0f;
    camera.UpdateCamera(Identity(), 0.1f, &input, nullptr);
    EXPECT_NEAR(camera.GetSpeed(), 33.0f, 1e-4f);
    for (int i = 0; i < 60; ++i)
        camera.UpdateCamera(Identity(), 0.1f, &input, nullptr);
    EXPECT_EQ(camera.GetSpeed(), 900.0f);
    // Replacing the whole map also lets go of the faster control, so just the slower one acts in
    // the next 80 updates.
    input.m_Values = {{CObserverCam::kControlSlower, 1.0f}};
    for (int i = 0; i < 80; ++i)
        camera.UpdateCamera(Identity(), 0.1f, &input, nullptr);
    EXPECT_EQ(camera.GetSpeed(), 3.0f);

    // Without thrust the velocity shrinks by (1 - dt) x damping an update.
    camera.SetVelocity({10.0f, 0.0f, 0.0f});
    input.m_Values.clear();
    camera.UpdateCamera(Identity(), 0.1f, &input, nullptr);
    EXPECT_NEAR(camera.GetVelocity().x, 10.0f * 0.9f * 0.975f, 1e-4f);
    // Null controls must damp just like released ones: 10 x 0.8775 = 8.775 after the first update,
    // about 7.700 after the second.
    camera.UpdateCamera(Identity(), 0.1f, nullptr, nullptr);
    EXPECT_NEAR(camera.GetVelocity().x, 10.0f * 0.9f * 0.975f * 0.9f * 0.975f, 1e-4f);
    EXPECT_GT(camera.GetView().m_XForm.position.x, 0.0f);
}

TEST(ObserverCamera, ModesZoomAndFieldOfView)
{
    CObserverCam camera;
    camera.Init(Identity(), 0, 0.975f);
    CXFormNode node;
    CXForm near = Identity();
    near.position = {0.01f, 0.0f, 0.0f};
    node.SetLocalMatrix(near);

    // To mode 3, zooming in while following a node very close by: the view
    // widens only to the largest field of view.
    for (int i = 0; i < 3; ++i)
        Press(camera, CObserverCam::kControlMode);
    EXPECT_EQ(camera.GetMode(), 3);
    Press(camera, CObserverCam::kControlZoomIn);
    camera.UpdateCamera(near, 0.1f, nullptr, &node);
    EXPECT_NEAR(camera.GetZoomScale(), 1.02f, 1e-6f);
    EXPECT_LE(camera.GetView().GetFieldOfView(), std::numbers::pi_v<float> / 2.0f + 1e-6f);
    EXPECT_GE(camera.GetView().GetFieldOfView(), std::numbers::pi_v<float> / 8.0f - 1e-6f);
    // The negated control number ends the zoom, after which the rate must be 1 again.
    Press(camera, -CObserverCam::kControlZoomIn);
    EXPECT_EQ(camera.GetZoomRate(), 1.0f);

    // The fourth press returns to mode 0 and resets the zoom.
    Press(camera, CObserverCam::kControlMode);
    EXPECT_EQ(camera.GetMode(), 0);
    EXPECT_EQ(camera.GetZoomScale(), 1.0f);
    camera.UpdateCamera(near, 0.1f, nullptr, &node);
    EXPECT_FLOAT_EQ(camera.GetView().GetFieldOfView(), std::numbers::pi_v<float> / 2.0f);

    // Equal limits leave a span of 0, whose reciprocal is expected to be 0 and not a division by
    // zero. With a minimum of 1 it is 1 / 0.5708, about 1.752.
    camera.SetMinFieldOfView(camera.GetMaxFieldOfView());
    EXPECT_EQ(camera.GetReciprocalSpan(), 0.0f);
    camera.SetMinFieldOfView(1.0f);
    EXPECT_NEAR(camera.GetReciprocalSpan(), 1.0f / (std::numbers::pi_v<float> / 2.0f - 1.0f),
                1e-5f);
}

TEST(ObserverCamera, LeavesTheLevelsListWhenDestroyed)
{
    test_support::StandInLevelHost host;
    // On the heap, so that it can be destroyed while the level still lists it.
    auto* first = new CObserverCam();
    CObserverCam second;
    host.m_Level.AddCamera(first);
    host.m_Level.AddCamera(&second);
    host.m_Level.SetActiveCameraIndex(1);
    delete first;
    // Removing index 0 moves second from 1 to 0, so the active index must drop with it or it would
    // point past the end of the list.
    EXPECT_EQ(host.m_Level.FindCameraIndex(&second), 0);
    EXPECT_EQ(host.m_Level.GetActiveCamera(), &second);
}
