#pragma once

#include "tools/datagen/UIMesh.h"

#include <string>
#include <vector>

namespace datagen
{

// A UI mesh laid out in the pixels of a 800 x 600 screen: each element is
// given by its centre and size on the screen, and hangs from its parent
// element (or the root). Every screen mesh starts with its camera.
class CScreenMesh
{
public:
    CScreenMesh();

    // A node of any kind, placed at its centre (px, py) on the screen.
    int Add(CNode node, int parent, float px, float py);

    int Group(const std::string& name, int parent = -1, const std::string& more = "");
    int Button(const std::string& name, int parent, float px, float py, float w, float h,
               const std::string& more = "");
    // A button whose face carries its label, the word a player reads on it.
    int Button(const std::string& name, const std::string& label, int parent, float px, float py,
               float w, float h, const std::string& more = "");
    // A button showing an arrow head, up or down.
    int ArrowButton(const std::string& name, bool up, int parent, float px, float py, float w,
                    float h, const std::string& more = "");
    int TextField(const std::string& name, int parent, float px, float py, float w, float h,
                  const std::string& more = "");
    int Movie(const std::string& name, int parent, float px, float py, float w, float h);
    // The board's backdrop "node_backdrop" (MakeBackdrop in these colours)
    // over the whole screen, behind everything else of the mesh, movie boxes
    // included: no board stands on a black screen.
    int Backdrop(uint32_t top, uint32_t bottom, uint32_t glow);
    // Words that say what stands beside them (what a number counts, a
    // column's heading): the text, lines split at '\n', on a clear picture
    // of w x h pixels, a little in front of the panels around it.
    int Caption(const std::string& name, const std::string& text, int parent, float px, float py,
                float w, float h, float share = 0.7f);
    // A "scroll list box": its text field of that many lines, the
    // highlight one line high, and a vertical scroll bar (ScrollBar) of
    // barWidth along its right edge, named barName (empty: the list's name
    // and "_vscroll"). Answers the list.
    int ScrollList(const std::string& name, int parent, float px, float py, float w, float h,
                   int lines, const std::string& barName = "", float barWidth = 10.0f);
    // A list's or a tree's "scroll bar" of w x h: "VScroll" when it stands
    // upright (taller than wide), else "HScroll". Its thumb, as thick as the
    // bar and 28 long, slides from the top (or left) end to the bottom (or
    // right) end. Answers the bar.
    int ScrollBar(const std::string& name, int parent, float px, float py, float w, float h);
    // A scroll bar's thumb "Nub" of w x h (its face faceWidth x faceHeight
    // texels), in front of the bar, resting at (px, py): its "SlideMe"
    // animation runs from (px - reachX, py - reachY) at time 0 to
    // (px + reachX, py + reachY), and the bar reads the pointer along that
    // path. A bar without a thumb cannot be moved by the pointer. Answers
    // the thumb.
    int Thumb(int bar, float px, float py, float w, float h, float reachX, float reachY,
              int faceWidth = 8, int faceHeight = 8);
    // A "scroll bar" slider: a track of that length, 12 high, picked over its
    // whole length, and its thumb "Nub" of nubWidth x nubHeight (its face
    // faceWidth x faceHeight texels), which slides by its "SlideMe"
    // animation from the track's left end (time 0) to its right end.
    // Answers the track.
    int Slider(const std::string& name, int parent, float px, float py, float length,
               float nubWidth, float nubHeight, int faceWidth, int faceHeight);
    // A "node" element: a panel with a texture set of the frames (when
    // more than one) and its sequences; "idle" is added when missing.
    int Node(const std::string& name, int parent, float px, float py, float w, float h,
             std::vector<CImage> frames = {}, const std::string& textureSet = "",
             std::vector<CSequence> sequences = {});
    // A strike mark, size x size: an empty dark slot until the strike
    // counts, then a lit red square with a white cross. "idle" shows the
    // slot, "idle_showing" lights it with a short swell and "showing" keeps
    // it lit. The looks are frames of the node's own pictures, not its
    // opacity: a mark that only grew less faint would not read as struck.
    int StrikeMark(const std::string& name, int parent, float px, float py, float size);
    // Frames of a texture set: count panels of one colour family, each
    // marked with its index.
    static std::vector<CImage> Frames(const std::string& name, int count, int width = 32,
                                      int height = 32);
    // Frames of a texture set for a large panel that words stand on: plain
    // dim panels of one colour family with a light frame, and no marks,
    // which on a panel that size would read as blank plates.
    static std::vector<CImage> PlainFrames(const std::string& name, int count, int width = 64,
                                           int height = 64);

    CUIMesh& Mesh() { return m_Mesh; }
    bool Write(CDataSet& set, const std::string& path) { return WriteMesh(set, path, m_Mesh); }

private:
    CUIMesh m_Mesh;
    std::vector<std::pair<float, float>> m_Centres;
};

} // namespace datagen
