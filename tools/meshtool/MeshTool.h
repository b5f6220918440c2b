#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// A panel of a UI mesh: a node named name hanging from the root (or from
// the panel at index parent) at (0, y, z) of its parent, holding a flat
// square of side size in its x = 0 plane, seen from either side, coloured
// colour (0xAARRGGBB). Each text becomes a string attach point of the node.
// With a camera lens the node also holds a camera attach point. With a
// collision offset the node gets a child "JOINT_COLLISION" square of the
// same size moved by it. With animations the node gets a sequence table and
// one track that carries it from its place along travel, one unit of travel
// per second; every sequence plays that track from its start.
struct UIAnimation
{
    std::string name;
    float duration = 1.0f;
    int32_t mode = 0; // once; 1 loops
};

struct UIPanel
{
    std::string name;
    std::vector<std::string> texts;
    float y = 0.0f;
    float z = 0.0f;
    float size = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    int parent = -1;
    bool cameraLens = false;
    bool collision = false;
    float collisionY = 0.0f;
    float collisionZ = 0.0f;
    std::vector<UIAnimation> animations = {};
    float travel[3] = {0.0f, 0.0f, 0.0f};
};

// A UI mesh: a root "ui" without geometry holding the panels; with a root
// camera, a camera attach point on the root at (-distance, 0, 0) looking
// along +x (y to the left, z up) with the field of view; each root text
// becomes a string attach point of the root.
struct UIMeshDesc
{
    std::vector<UIPanel> panels;
    bool rootCamera = false;
    float cameraDistance = 5.0f;
    float fieldOfView = 1.5707964f;
    std::vector<std::string> rootTexts;
};

std::unique_ptr<CShadedMesh> BuildUIMesh(const UIMeshDesc& desc);

} // namespace mesh_tool
