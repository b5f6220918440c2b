// The files every screen leans on: the default font, the glyph animation of
// text lines and the debug overlay.
#include "tools/datagen/ScreenMesh.h"
#include "ui/TextureFont.h"

#include <chrono>

namespace datagen
{
namespace
{
bool BuildFont(CDataSet& set)
{
    // The path is relative to the working folder, which is the data set's
    // root while the builders run.
    const std::string path = CTextureFont::MakeFontPath(0, "default", false, false);
    if (!set.Claim(path))
        return false;
    const auto start = std::chrono::steady_clock::now();
    CTextureFont font;
    if (!font.BuildInto(path.c_str(), 0, "default", false, false, nullptr, 512, 512))
        return set.Fail("the default font could not be made at \"" + path + "\"");
    set.AddTime(EKind::kFont,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return set.RecordFile(path, EKind::kFont);
}

bool BuildFontAnimation(CDataSet& set)
{
    CUIMesh mesh;
    mesh.rootName = "fontAnim";
    CNode joint;
    joint.name = "JOINT_default";
    CSequence idle = Still("idle", 1.0f, 1);
    idle.stagger = 0.05f;
    joint.sequences = {idle};
    mesh.nodes.push_back(joint);
    return WriteMesh(set, "data/fonts/fontanim.mesh", mesh);
}

bool BuildDebugInfo(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.TextField("PerfStats", -1, 400.0f, 80.0f, 760.0f, 140.0f, "num_lines=6");
    return mesh.Write(set, "data/ombcore/ui/debug_info.mesh");
}

bool BuildGlobal(CDataSet& set)
{
    return BuildFont(set) && BuildFontAnimation(set) && BuildDebugInfo(set);
}

const CBuilderRecord g_GlobalRecord("Global", BuildGlobal);
} // namespace
} // namespace datagen
