// The wipe between a screen and the next: one node that fades in and out.
#include "tools/datagen/ScreenMesh.h"

namespace datagen
{
namespace
{
bool BuildTransition(CDataSet& set)
{
    CScreenMesh mesh;
    CSequence idle{"idle",
                   1.5f,
                   0,
                   {CKey{0.0f, 0, 0, 1, 0}, CKey{0.7f, 0, 0, 1, 1}, CKey{0.8f, 0, 0, 1, 1},
                    CKey{1.5f, 0, 0, 1, 0}}};
    mesh.Node("transition", -1, 400, 300, 800, 600,
              {MakePanel(32, 32, 0xFF101040u, 0xFF000010u, 0xFF101040u)}, "", {idle});
    return mesh.Write(set, "data/ui/shell/transition/transition.mesh");
}

const CBuilderRecord g_TransitionRecord("Transition", BuildTransition);
} // namespace
} // namespace datagen
