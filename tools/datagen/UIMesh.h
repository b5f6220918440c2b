#pragma once

#include "tools/datagen/DataGen.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CShadedMesh;

namespace datagen
{

// A picture drawn in code, 0xAARRGGBB texels, top row first.
struct CImage
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> texels;
};

// Pictures of the data set: a flat colour; a panel (a frame around a
// vertical gradient); a panel marked with count ticks along its bottom
// edge (so that the frames of one texture set differ at a glance, while
// words written over the middle stay readable).
CImage MakeFlat(int width, int height, uint32_t colour);
CImage MakePanel(int width, int height, uint32_t top, uint32_t bottom, uint32_t frame);
CImage MakeMarked(int width, int height, uint32_t background, uint32_t ink, int count);
// A board's backdrop: a vertical gradient from top to bottom, lit by a soft
// glow above the middle and crossed by faint diagonal bands.
CImage MakeBackdrop(int width, int height, uint32_t top, uint32_t bottom, uint32_t glow);
// A colour of its own for a name and an index (art that must differ).
uint32_t ColourFor(const std::string& name, int index);

// The picture as a Targa through the bitmap library's writer, with its
// alpha.
std::vector<uint8_t> EncodeTarga(const CImage& image);
bool WriteTarga(CDataSet& set, const std::string& path, const CImage& image);

// One keyframe of a node's animation: its offset from its place, its scale
// and its opacity at a time of the sequence.
struct CKey
{
    float time = 0.0f;
    float dy = 0.0f;
    float dz = 0.0f;
    float scale = 1.0f;
    float opacity = 1.0f;
};

// A named sequence of a node: keys over its duration; a still pose when
// there is one key. Modes as the sequence table stores them (0 once,
// 1 loop).
struct CSequence
{
    std::string name;
    float duration = 0.5f;
    int mode = 0;
    std::vector<CKey> keys;
    // With a step of 0 or more, a stagger record: each glyph of a text line
    // starts that many seconds after the one before it.
    float stagger = -1.0f;
    // With a frame of 0 or more, a flip-book record: the node's own texture
    // set shows that frame while the sequence plays.
    int frame = -1;
};

// A node of a UI mesh. Coordinates are those of the screen camera: y to the
// left, z up, in units of a 800 x 600 screen seen at the camera distance
// (one unit a pixel), relative to the parent node.
struct CNode
{
    std::string name;
    int parent = -1; // index of an earlier node; -1 hangs it on the root
    float x = 0.0f;  // depth: towards the camera is negative
    float y = 0.0f;
    float z = 0.0f;
    // A textured panel of this size (none when 0). With more than one
    // frame the node also holds a texture set of that name over them.
    float width = 0.0f;
    float height = 0.0f;
    std::vector<CImage> frames;
    bool panel = true; // false: the size serves the box alone
    std::string textureSet;
    // The material the panel's texture is kept under (a movie element
    // names it).
    std::string material;
    // Property texts, one string attach point each.
    std::vector<std::string> properties;
    bool camera = false; // a camera attach point looking at the screen
    bool box = false;    // a box attach point of the panel's size
    bool pick = false;   // a "JOINT_COLLISION" child of the panel's size
    std::string xref;    // a cross-reference to another mesh file
    std::string effect;  // an effect attach point (type 62) with this text
    // The box's frame turned half round the screen's vertical axis, so that
    // its z runs down the screen (boards laid out from their top row).
    bool boxDown = false;
    // The box's frame faces the camera (x towards it, y to the right of
    // the screen), as a text field's box must for its text to read left to
    // right.
    bool boxFacesCamera = false;
    // The box's frame for a board of cells that the game steps through by
    // the box's y (rows) and z (columns): y into the screen, z down it.
    bool boxBoard = false;
    // The node's frame turned so that its x runs down the screen and its y
    // to the right (a board cell that the game places by row and column in
    // its own x and y). Its place is still given in the screen's frame, and
    // its children are turned back: they show and move as any other node.
    bool turned = false;
    std::vector<CSequence> sequences;
};

struct CUIMesh
{
    std::string rootName = "ui";
    std::vector<CNode> nodes;
    // Sequences of the root itself (the text animation's joint has none).
    float fieldOfView = 0.69813f;
};

// The screen camera's distance for the field of view, so that 800 units
// fill the width.
float ScreenDistance(float fieldOfView);

std::unique_ptr<CShadedMesh> BuildMesh(const CUIMesh& desc);
// Builds and writes the mesh with its materials archive, both claimed.
bool WriteMesh(CDataSet& set, const std::string& path, const CUIMesh& desc);

// Helpers for the screens' nodes.
std::string Props(const std::string& type, const std::string& id, const std::string& more = "");
// The look animations every button carries: the idles of each look and
// the moves between them.
std::vector<CSequence> ButtonLooks();
// A node "idle" sequence of one still pose.
CSequence Still(const std::string& name, float duration = 0.5f, int mode = 1);
// A slide from an offset to the place (or back, with out).
CSequence Slide(const std::string& name, float dy, float dz, float duration, bool out = false);
// A held pose at an offset, and a move between two offsets.
CSequence Pose(const std::string& name, float dy, float dz, int mode = 1);
// A held pose at the node's place showing a frame of its texture set.
CSequence ShowFrame(const std::string& name, int frame);
CSequence Move(const std::string& name, float dy0, float dz0, float dy1, float dz1, float duration);
// Opacity from a to b.
CSequence Fade(const std::string& name, float from, float to, float duration);

} // namespace datagen
