// The splash: one movie box, which hands over to the main menu when its
// clip ends (at once without a clip).
#include "tools/datagen/ScreenMesh.h"

namespace datagen
{
namespace
{
bool BuildSplash(CDataSet& set)
{
    CScreenMesh mesh;
    mesh.Movie("Moviebox", -1, 400, 300, 800, 600);
    return mesh.Write(set, "data/ui/shell/splash/splash.mesh");
}

const CBuilderRecord g_SplashRecord("Splash", BuildSplash);
} // namespace
} // namespace datagen
