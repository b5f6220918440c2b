#pragma once

#include "core/math/Box.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMeshGeometry;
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

// Gives geometry whose positions, faces and texture coordinates are in place
// its face and vertex normals, and its smooth fans (corners whose faces meet
// within 0.5 of the normal) each the mean direction of its faces.
void BuildSmoothNormals(CMeshGeometry& geometry);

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

// A box attach point (text fields read their rectangle from one) holding
// property text. With facingCamera it is turned half a turn about z, so
// that its front (+x, where text lies) faces the root camera and its +y
// runs to the right on screen.
struct UIBoxPoint
{
    std::string text;
    CBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    bool facingCamera = true;
};

// A named animation of a UI panel: over its duration the panel moves from
// the first offset to the second (in its parent's y and z, from where it
// hangs), then holds there. Mode is a sequence play mode (0 once, 1 loop).
struct UIAnimation
{
    std::string name;
    float duration = 0.25f;
    int32_t mode = 0;
    float fromY = 0.0f;
    float fromZ = 0.0f;
    float toY = 0.0f;
    float toZ = 0.0f;
};

// An effect attach point (type 62) of a panel at a position of the panel's
// node, holding the effects of its property text as the kinds registered
// when the mesh is built read them (with the panel's square and material).
struct UIEffectPoint
{
    std::string text;
    CVector3 position = {0.0f, 0.0f, 0.0f};
};

// A panel of a UI mesh: a node named name hanging from the root (or from
// the panel at index parent) at (0, y, z) of its parent, holding a flat
// square of side size in its x = 0 plane, seen from either side, coloured
// colour (0xAARRGGBB). Each text becomes a string attach point of the node.
// With a camera lens the node also holds a camera attach point. With a
// collision offset the node gets a child "JOINT_COLLISION" square of the
// same size moved by it. Each box becomes a box attach point after the
// texts, and each effect point after those. With animations the node holds their sequence table and
// a track of their moves (the node rests where it hangs).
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
    std::vector<UIBoxPoint> boxes = {};
    std::vector<UIAnimation> animations = {};
    std::vector<UIEffectPoint> effects = {};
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

// A run of floor faces on one material: a checker of colour (0xAARRGGBB)
// drawn with the blend mode, whose flag words then get the given bits.
struct PhysicsFaceRun
{
    int32_t faces = 0;
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t blendMode = 0x100;
    uint32_t materialFlags = 0;
    uint32_t renderFlags = 0;
};

// An attach point of a physics mesh: a string (text only), a sphere
// (radius), a capsule or a cylinder (length along z and radius), a box (box)
// or a convex hull (a tetrahedron of corners 0 and radius along each axis) at a
// position.
struct PhysicsAttachPoint
{
    enum class EKind
    {
        kString,
        kSphere,
        kCapsule,
        kBox,
        kConvex,
        kCylinder,
    };
    EKind kind = EKind::kString;
    std::string text;
    CVector3 position = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    float length = 0.0f;
    CBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};

// A child node of a physics mesh's root, named name, hung at the position:
// an upright square across y (width) and z (height) through its origin.
struct PhysicsChildNode
{
    std::string name;
    CVector3 position = {0.0f, 0.0f, 0.0f};
    float width = 0.3f;
    float height = 0.7f;
};

// A mesh for physics fixtures: a root "floor" holding a grid of square
// cells of side cellSize in its z = 0 plane (from the origin toward +x and
// +y), two faces per cell (the last cell of an odd count has one), rows of
// cells along x, as square as the count allows, wound counter-clockwise
// seen from above; the faces take the runs' materials in order (faces past
// the runs keep the last). The attach points hang on the root. With an
// animated node, a child "mover" (one cell at z = 1) plays a looping
// "idle" sequence that lifts it by 1 along z and back. The child nodes
// follow it, on the first run's material. With a ground joint, a child
// "JOINT_GROUND" (at z = 0.01, coloured groundJointColour) hangs at the
// origin, a square of side groundJointSize (0: the cell size) centred on the
// first cell.
struct PhysicsMeshDesc
{
    int32_t faces = 2;
    float cellSize = 1.0f;
    std::vector<PhysicsFaceRun> runs = {};
    std::vector<PhysicsAttachPoint> attachPoints = {};
    bool animatedNode = false;
    std::vector<PhysicsChildNode> children = {};
    bool groundJoint = false;
    uint32_t groundJointColour = 0xFF00FF00u;
    float groundJointSize = 0.0f;
};

std::unique_ptr<CShadedMesh> BuildPhysicsMesh(const PhysicsMeshDesc& desc);

// Adds the attach points to a mesh, in order, each with its text at its
// position (identity orientation): what BuildPhysicsMesh gives its root, for
// a mesh built otherwise.
void AddPhysicsAttachPoints(CShadedMesh& mesh, const std::vector<PhysicsAttachPoint>& points);

// The textured quad with lightmap coordinates (set 2), unwrapped and baked
// by the engine under a warm ambient light: the mesh (named after path, a
// ".mesh" file name) and the bytes of its lightmap archive (kind 0, the
// quad placed at the identity). False, with the reason in error, when the
// bake made nothing.
bool BakeLightmappedQuad(const char* path, std::unique_ptr<CShadedMesh>& mesh,
                         std::vector<uint8_t>& archive, std::string* error = nullptr);
// Writes that mesh at path with its materials archive and its
// "<name>_LtMap.mob" beside it.
bool WriteLightmappedQuad(const char* path, std::string* error = nullptr);

// A box for the scene-effect fixtures: a root "box" holding a cube of half
// size halfSize around its origin, its faces facing out, on one material of
// a single colour (0xAARRGGBB) whose render flags get the given bits. With
// a non-zero guid word the root carries an identifier attach point of those
// four bytes repeated. Each box point becomes a box attach point (type
// 50003) holding its text, placed at its box's origin (not turned).
struct ColouredBoxDesc
{
    uint32_t colour = 0xFFFFFFFFu;
    float halfSize = 1.0f;
    uint32_t renderFlags = 0;
    uint32_t guid = 0;
    std::vector<UIBoxPoint> boxes = {};
};

std::unique_ptr<CShadedMesh> BuildColouredBox(const ColouredBoxDesc& desc);

// A sky: a root "sky" holding a whole sphere of the radius around the
// centre, its faces facing in, on one material whose texture runs from the
// nadir colour at the bottom through the horizon colour at the sphere's
// equator to the zenith colour at its top (colours 0xAARRGGBB). Texture v
// follows the height, u runs twice round. The whole sphere, not a half:
// beyond a level's edge a view down past the ground meets sky, not the
// background. A texture repeat covers half the circumference, about 3.14
// radii: the mesh writers take more than 1000 metres a repeat for a fault,
// so a radius stays below 318 metres.
struct SkyDomeDesc
{
    CVector3 centre = {0.0f, 0.0f, 0.0f};
    float radius = 300.0f;
    uint32_t zenith = 0xFF3C6EC8u;
    uint32_t horizon = 0xFFD2E1F0u;
    uint32_t nadir = 0xFF8C9BA5u;
};

std::unique_ptr<CShadedMesh> BuildSkyDome(const SkyDomeDesc& desc);

// A scalar channel of a strip sequence: on (1) from one time of the
// sequence to another, keyed by the channel's number.
struct StripEvent
{
    int32_t key = 0;
    float from = 0.0f;
    float to = 0.0f;
};

// A sequence of the animated strip: over its duration every joint sways out
// along y and z and turns about z (by amounts that grow with the
// sequence's place in the description and the joint's depth) and back, so
// a loop ends where it began. With a part (a joint's name) the sequence's
// transform keys name that joint: it plays on that joint and those below.
// Its events are scalar channels timed by those keys.
struct StripSequence
{
    std::string name;
    float duration = 1.0f;
    int32_t mode = 1; // 0 once, 1 loop
    std::string part = {};
    std::vector<StripEvent> events = {};
};

// The skinned strip with a sequence table (sorted by name, letter case
// ignored) and a track per joint playing the sequences; with a creature
// animation, a string attach point "creature" whose "animation" key names
// that parameter file.
struct AnimatedStripDesc
{
    std::vector<StripSequence> sequences;
    std::string creatureAnimation = {};
};

// What a biped creature's constants look up: "walk_back", "idle", "walk",
// "run", "shuffle_left", "shuffle_right", a crouch level's "crouch_idle"
// and "crouch_walk", and three one-shot part sequences "wave_a" to
// "wave_c" (on the middle and tip joints).
std::vector<StripSequence> BipedStripSequences();
std::unique_ptr<CShadedMesh> BuildAnimatedStrip(const AnimatedStripDesc& desc);

} // namespace mesh_tool
