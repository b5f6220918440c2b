#pragma once

#include <string>

// The name of a mesh's materials archive: the mesh path without the file
// name's extension, followed by "_materials.omb" (an asset database) or
// "_materials.mob" (a mob archive). A "." in a folder name is not an
// extension: "meshes/v1.2/door.mesh" gives "meshes/v1.2/door_materials.mob".
void MakeMaterialsFileName(const char* meshPath, bool database, std::string& out);
