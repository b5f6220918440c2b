// Writes the project's sample meshes with their materials.
//   mesh_tool <quad|cube|strip> <file.mesh>
//   mesh_tool lightmapped-quad <file.mesh>   the quad baked, with its
//                                            "<file>_LtMap.mob" beside it
//   mesh_tool --all <folder>      writes quad.mesh, cube.mesh, strip.mesh
//                                 and lightmapped_quad.mesh
#include "tools/meshtool/MeshTool.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The exit code 2 tells a wrong command line from a failed write, which exits with 1.
int Usage()
{
    std::fprintf(stderr, "usage: mesh_tool <quad|cube|strip|lightmapped-quad> <file.mesh>\n"
                         "       mesh_tool --all <folder>\n");
    return 2;
}

// Written paths go to stdout and errors to stderr, so a script can collect the file names.
bool Write(mesh_tool::EShape shape, const std::string& path)
{
    std::string error;
    if (!mesh_tool::WriteShape(shape, path.c_str(), &error))
    {
        std::fprintf(stderr, "mesh_tool: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

bool WriteLightmapped(const std::string& path)
{
    std::string error;
    if (!mesh_tool::WriteLightmappedQuad(path.c_str(), &error))
    {
        std::fprintf(stderr, "mesh_tool: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    if (std::strcmp(argv[1], "--all") == 0)
    {
        std::string folder = argv[2];
        // An empty folder stays empty, so the files land in the current directory instead of under
        // "/".
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        bool ok = true;
        // The call to Write stands left of &&, so the remaining shapes are still written after one
        // fails, while ok stays false.
        for (mesh_tool::EShape shape : mesh_tool::kAllShapes)
            ok = Write(shape, folder + mesh_tool::GetShapeName(shape) + ".mesh") && ok;
        ok = WriteLightmapped(folder + "lightmapped_quad.mesh") && ok;
        return ok ? 0 : 1;
    }
    // Handled before FindShape, which knows only the names GetShapeName returns and would send
    // this one to the usage text.
    if (std::strcmp(argv[1], "lightmapped-quad") == 0)
        return WriteLightmapped(argv[2]) ? 0 : 1;
    mesh_tool::EShape shape;
    if (!mesh_tool::FindShape(argv[1], shape))
        return Usage();
    return Write(shape, argv[2]) ? 0 : 1;
}
