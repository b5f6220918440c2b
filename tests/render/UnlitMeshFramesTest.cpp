// The mesh tool's quad drawn without lighting on both roads on Mesa's
// software GL: with an unlit material, as an instance whose lighting is
// switched off, and as a mesh whose lighting is baked into a colour set.
// White corners are in the light multiplier's range like lit ones, so each
// road shows the checker at its own brightness (not twice it) and the two
// agree.
#include "core/math/XForm.h"
#include "lighting/ObjectLighting.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/UVSet.h"
#include "render/D3DRasterizer.h"
#include "render/RenderContext.h"
#include "tests/render/MeshFramesScene.h"
#include "tools/meshtool/MeshTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

using testing_support::ERoad;
using testing_support::Frame;

namespace
{
// Away from the origin, so that both roads must place the quad by its
// instance's world transform.
const CVector3 kUnlitPlace = {2.0f, -1.0f, 3.0f};

enum class EUnlit
{
    kUnlitMaterial, // material flag 0x200 on the quad's one material
    kLightingOff,   // SetupLighting(false) on the instance
    kBaked,         // a colour set (texture-coordinate set 1) of white
};

struct UnlitCase
{
    const char* name;
    EUnlit kind;
};

const UnlitCase kUnlitCases[] = {
    {"UnlitMaterial", EUnlit::kUnlitMaterial},
    {"LightingOff", EUnlit::kLightingOff},
    {"Baked", EUnlit::kBaked},
};

// The quad as the case wants it, before it is instanced.
std::unique_ptr<CShadedMesh> BuildQuad(EUnlit kind)
{
    std::unique_ptr<CShadedMesh> mesh = mesh_tool::BuildShape(mesh_tool::EShape::kTexturedQuad);
    if (kind == EUnlit::kUnlitMaterial)
    {
        mesh->GetMaterial(0)->m_MaterialFlags |= CMaterial::kUnlit;
        mesh->UpdateMaterialFlags();
    }
    else if (kind == EUnlit::kBaked)
    {
        CMeshGeometry* geometry = mesh->GetGeometry();
        // One element, which every corner uses: opaque white.
        geometry->AddUVSet(1, CUVSet::kFormatByte, 4, 1);
        CUVSet* colours = geometry->GetUVSet(1);
        std::fill(colours->m_Elements.begin(), colours->m_Elements.end(), uint8_t(0xFF));
    }
    return mesh;
}

class UnlitMeshFrames : public testing_support::MeshFramesFixture,
                        public ::testing::WithParamInterface<std::tuple<UnlitCase, ERoad>>
{
protected:
    // Placed at kUnlitPlace; lit, where it still has lighting, by a dim ambient
    // light that unlit drawing must not show.
    static void Place(CMeshInstance& instance, EUnlit kind)
    {
        CXForm xform;
        xform.SetIdentity();
        xform.position = kUnlitPlace;
        instance.SetLocalMatrix(xform);
        if (kind == EUnlit::kLightingOff)
            instance.SetupLighting(false, 0.05f, 1.0f, true);
        if (instance.m_pLighting)
            instance.m_pLighting->m_AmbientColor = {0.25f, 0.25f, 0.25f};
    }
};

TEST_P(UnlitMeshFrames, BothRoadsShowTheCheckerAtItsOwnBrightness)
{
    const auto& [c, road] = GetParam();
    // Instanced before the rasterizer starts: the software road's copy.
    std::unique_ptr<CShadedMesh> softwareMesh = BuildQuad(c.kind);
    CMeshInstance softwareQuad;
    softwareQuad.Init(softwareMesh.get(), nullptr, nullptr);
    softwareQuad.EnableVertexState(true);
    ASSERT_NO_FATAL_FAILURE(StartWindowed());
    ASSERT_TRUE(m_Rasterizer->RequiresSoftwareRendering(softwareMesh.get()));

    TakeRoad(road);
    std::unique_ptr<CShadedMesh> mesh = BuildQuad(c.kind);
    mesh->ProcessGeometryTree(false, -1.0f, 20, -1);
    CMeshInstance quad;
    quad.Init(mesh.get(), nullptr, nullptr);
    ASSERT_FALSE(m_Rasterizer->RequiresSoftwareRendering(mesh.get()));
    Place(softwareQuad, c.kind);
    Place(quad, c.kind);
    EXPECT_EQ(softwareQuad.m_pLighting == nullptr, c.kind != EUnlit::kUnlitMaterial);

    CRenderContext context;
    context.Init(m_Rasterizer.get(), nullptr);
    context.SetCameraAndViewport(QuadCamera(kUnlitPlace), nullptr);
    context.m_LightingTime = 1.0f;
    Frame frames[2];
    CMeshInstance* instances[2] = {&softwareQuad, &quad};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(context.BeginPass(nullptr, nullptr, true));
        context.Clear(true, true, 0xFF000000);
        context.SubmitMeshInstance(instances[i]);
        frames[i] = ReadFrame();
        context.EndPass();
    }

    // White texels white and dark grey ones 0x20 on each road: white
    // corners taken at twice their value would draw the grey at 0x40.
    for (const auto& [frame, name] : {std::pair{&frames[0], "software"}, {&frames[1], "hardware"}})
    {
        SCOPED_TRACE(name);
        testing_support::ExpectCheckerAtCentre(*frame);
        uint32_t white = 0, grey = 0;
        testing_support::CentreCells(*frame, 4, white, grey);
        EXPECT_TRUE(testing_support::NearGrey(white, 0xFF, 8)) << std::hex << white;
        EXPECT_TRUE(testing_support::NearGrey(grey, 0x20, 8)) << std::hex << grey;
    }
    EXPECT_EQ(testing_support::CountDifferences(frames[0], frames[1], 24, 8), 0);
}

INSTANTIATE_TEST_SUITE_P(Unlit, UnlitMeshFrames,
                         testing::ValuesIn(testing_support::OnBothRoads(kUnlitCases)),
                         testing_support::CaseAndRoadName());
} // namespace
