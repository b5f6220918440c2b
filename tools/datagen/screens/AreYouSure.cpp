// The confirmation popup: yes or no, in one of three frames.
#include "tools/datagen/ScreenMesh.h"

namespace datagen
{
namespace
{
bool BuildAreYouSure(CDataSet& set)
{
    CScreenMesh mesh;
    const int main = mesh.Group("ButG_Main");
    const int frame =
        mesh.Node("node_frame", main, 400, 300, 420, 240,
                  CScreenMesh::Frames("multitexture_frame", 3, 64, 32), "multitexture_frame");
    // The popup sounds as it opens.
    mesh.Mesh().nodes[size_t(frame)].effect =
        "attach = { type = sound, filename = menu_slide_in, maxCount = 1 }";
    mesh.Button("BUT_YES", "Yes", main, 320, 360, 130, 44);
    mesh.Button("BUT_NO", "No", main, 480, 360, 130, 44);
    return mesh.Write(set, "data/ui/popups/areyousure/areyousure.mesh");
}

const CBuilderRecord g_AreYouSureRecord("AreYouSure", BuildAreYouSure);
} // namespace
} // namespace datagen
