#pragma once

#include <memory>
#include <string>

class CShadedMesh;

// The project's own sample meshes, described in code: the tests and the
// sample data are made from these.
namespace mesh_tool
{

enum class EShape
{
    // One node: a unit square of two faces, one textured material.
    kTexturedQuad,
    // A cube of twelve faces, the first six on a textured opaque material,
    // the other six on a half-transparent one; two child nodes (a lid and a
    // tag) hang at its attach points "lid" and "tag".
    kTwoMaterialCube,
    // A strip of four quads along x, skinned to a chain of three joints.
    kSkinnedStrip,
};

constexpr EShape kAllShapes[] = {EShape::kTexturedQuad, EShape::kTwoMaterialCube,
                                 EShape::kSkinnedStrip};

// "quad", "cube", "strip".
const char* GetShapeName(EShape shape);
// False for a name that is none of the above.
bool FindShape(const char* name, EShape& out);

// The mesh tree of the shape with its materials on the root, its bounds and
// coverage computed and its material flags set.
std::unique_ptr<CShadedMesh> BuildShape(EShape shape);

// Writes the shape as a mesh file at path (which should end in ".mesh")
// with its materials archive beside it. False, with the reason in error,
// when anything could not be written.
bool WriteShape(EShape shape, const char* path, std::string* error = nullptr);

} // namespace mesh_tool
