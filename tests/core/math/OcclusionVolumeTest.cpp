/*
 * Builds the region hidden behind a cube as seen from a camera, and checks its shape, its far end
 * and the cases that give no region. The volume is closed by the occluder's faces towards the eye,
 * one side for each silhouette edge, and a far cap that is stored last. Camera views aim at the
 * origin, where the cube is centred.
 */
#include "core/math/CameraView.h"
#include "core/math/Polyhedron.h"
#include "tests/core/math/MathExpect.h"
#include "tests/core/math/PolyhedronShapes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using testing_support::LogCapture;

namespace
{

CCameraView ViewFrom(const CVector3& eye, float far)
{
    CCameraView view;
    view.m_XForm.position = eye;
    view.m_XForm.LookAt(V(0, 0, 0), V(0, 0, 1));
    view.m_Far = far;
    return view;
}

// Built on first use and shared by the tests; a test that needs to change it takes a copy.
const CPolyhedron& Cube()
{
    static const CPolyhedron cube = MakeBoxPolyhedron(MakeBox({-1, -1, -1}, {1, 1, 1}));
    return cube;
}

} // namespace

TEST(OcclusionVolume, FaceOnAndCornerOn)
{
    struct Case
    {
        const char* name;
        CVector3 eye;
        // The sum is faces towards the eye, plus silhouette edges, plus the far cap. Seen from a
        // corner, three faces show and six edges form the outline, giving 3 + 6 + 1 = 10.
        int faces;
    } cases[] = {
        {"face-on", V(0, -10, 0), 1 + 4 + 1},
        {"corner-on", V(8, -9, 10), 3 + 6 + 1},
        {"edge-on", V(0, -10, 10), 2 + 6 + 1},
    };
    for (const Case& c : cases)
    {
        CPolyhedron volume;
        ASSERT_TRUE(volume.BuildOcclusionVolume(ViewFrom(c.eye, 100), Cube())) << c.name;
        EXPECT_EQ(volume.GetFaceCount(), c.faces) << c.name;
        EXPECT_TRUE(volume.Finalize()) << c.name;
        // The eye and the occluder's near side are not in the volume; what
        // lies straight behind it is.
        const CVector3 dir = Vec3Normalized(V(0, 0, 0) - c.eye);
        EXPECT_FALSE(volume.ContainsPoint(c.eye)) << c.name;
        // dir starts at the cube's centre here, so this point is 5 past it, beyond the farthest
        // corner at about 1.73.
        EXPECT_TRUE(volume.ContainsPoint(dir * 5.0f)) << c.name;
        EXPECT_FALSE(volume.ContainsPoint(c.eye + dir * 5.0f)) << c.name;
    }
}

TEST(OcclusionVolume, BoxesBehindTheOccluder)
{
    CPolyhedron volume;
    ASSERT_TRUE(volume.BuildOcclusionVolume(ViewFrom(V(0, -10, 0), 100), Cube()));
    // The silhouette cone widens behind the cube: 25/9 half-wide at y = 15.
    EXPECT_EQ(volume.ClassifyBox(MakeBox({-0.5f, 14, -0.5f}, {0.5f, 16, 0.5f}), true, nullptr), 1);
    // At y = 14 the cone reaches 24 / 9, about 2.67, so a box from z = 1.5 to 3 crosses its side.
    EXPECT_EQ(volume.ClassifyBox(MakeBox({-0.5f, 14, 1.5f}, {0.5f, 16, 3}), true, nullptr), 0);
    // This box ends at y = -7, in front of the near face at y = -1 where the volume begins.
    EXPECT_EQ(volume.ClassifyBox(MakeBox({-0.5f, -8, -0.5f}, {0.5f, -7, 0.5f}), true, nullptr), -1);
}

TEST(OcclusionVolume, FarCapIsAtMostFiveThousandAway)
{
    const CVector3 eye = V(0, -10, 0);
    CPolyhedron volume;
    ASSERT_TRUE(volume.BuildOcclusionVolume(ViewFrom(eye, 3000), Cube()));
    const CPolyhedron::Face& cap = volume.GetFace(volume.GetFaceCount() - 1);
    EXPECT_VEC3_NEAR(cap.m_Normal, V(0, 1, 0), 1e-6f);
    // The distance is negative because the eye is on the inner side of the cap. The sum used for
    // the nearer case below would be 9 + 6 + 2 * 3000 = 6015 here, so the limit of 5000 applies.
    EXPECT_NEAR(PlaneDistance(eye, cap.m_Plane), -5000.0f, 0.01f);

    // A near far plane: closest distance 9, the cube's size 6, twice 10.
    ASSERT_TRUE(volume.BuildOcclusionVolume(ViewFrom(eye, 10), Cube()));
    EXPECT_NEAR(PlaneDistance(eye, volume.GetFace(volume.GetFaceCount() - 1).m_Plane), -35.0f,
                1e-3f);
}

TEST(OcclusionVolume, NoVolumeForAnEyeTooCloseOrInside)
{
    LogCapture log;
    // Starts out as a full cube so that a face count of 0 shows that the failed build emptied it.
    CPolyhedron volume = Cube();
    EXPECT_FALSE(volume.BuildOcclusionVolume(ViewFrom(V(0, -1.05f, 0), 100), Cube()));
    EXPECT_EQ(volume.GetFaceCount(), 0);
    EXPECT_TRUE(log.Contains("Camera is Too Close"));

    // Drops the first message, so that the empty log below shows that an eye inside the occluder
    // fails silently.
    log.Clear();
    EXPECT_FALSE(volume.BuildOcclusionVolume(ViewFrom(V(0, 0.5f, 0), 100), Cube()));
    EXPECT_EQ(volume.GetFaceCount(), 0);
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_FALSE(volume.BuildOcclusionVolume(ViewFrom(V(0, -10, 0), 100), CPolyhedron()));
}
