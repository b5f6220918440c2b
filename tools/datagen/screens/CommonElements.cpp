// The elements every mini-game shows over its board: the foreground frame,
// the drawer of buttons that slides up (quit, help, scores), and the "begin"
// marker.
#include "tools/datagen/ScreenMesh.h"

namespace datagen
{
namespace
{
bool BuildCommonElements(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Movie("moviebox_foreground", -1, 400, 300, 800, 600);
    // The drawer rests with its top edge and its arrow showing and its
    // buttons wholly below the picture; it rises far enough to show them
    // whole above the picture's bottom edge.
    const float rise = 95.0f;
    const int drawer =
        mesh.Node("node_animate", -1, 400, 610, 420, 140,
                  {MakePanel(64, 32, 0xFF203060u, 0xFF101830u, 0xFFC0C0E0u)}, "",
                  {Pose("idle", 0, 0), Move("idle_expanded", 0, 0, 0, rise, 0.3f),
                   Pose("expanded", 0, rise), Move("expanded_idle", 0, rise, 0, 0, 0.3f)});
    mesh.ArrowButton("but_expand", true, drawer, 400, 555, 80, 24);
    mesh.ArrowButton("but_retract", false, drawer, 400, 555, 80, 24, "state=hidden");
    mesh.Button("but_quit", "Quit", drawer, 270, 630, 110, 40);
    mesh.Button("but_help", "Help", drawer, 400, 630, 110, 40);
    mesh.Button("but_scores", "Scores", drawer, 530, 630, 110, 40);
    // The banner that opens a round grows in, holds and fades once.
    mesh.Node("begin", -1, 400, 300, 320, 90,
              {MakePanel(64, 32, 0xFFE0B030u, 0xFFB07010u, 0xFFFFF0C0u)}, "",
              {CSequence{"idle",
                         1.2f,
                         0,
                         {CKey{0.0f, 0, 0, 0.6f, 0.0f}, CKey{0.3f, 0, 0, 1.0f, 1.0f},
                          CKey{0.9f, 0, 0, 1.0f, 1.0f}, CKey{1.2f, 0, 0, 1.0f, 0.0f}}}});
    return mesh.Write(set, "data/ui/ingame/commonelements/commonelements.mesh");
}

const CBuilderRecord g_CommonElementsRecord("CommonElements", BuildCommonElements);
} // namespace
} // namespace datagen
