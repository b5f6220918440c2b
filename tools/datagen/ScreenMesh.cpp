/*
 * Builds the node tree of a UI mesh from elements given in absolute screen pixels, so that a
 * layout can be written straight off an 800 x 600 picture. Each builder fills in a node's size,
 * pictures, property text and animations, then passes it to Add, which turns the pixel centre into
 * an offset from the parent and returns the node's index. That index is the handle callers use as
 * the parent of later elements, so a parent has to be added before its children. The mesh's nodes
 * and the list of pixel centres grow together, one entry each per element, and share the same
 * index.
 */
#include "tools/datagen/ScreenMesh.h"

#include "tools/datagen/ButtonLabel.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace datagen
{

CScreenMesh::CScreenMesh()
{
    // The camera takes index 0 and sits at the screen's middle, so its offsets are zero. The first
    // element a caller adds therefore gets index 1.
    CNode camera;
    camera.name = "camera";
    camera.camera = true;
    camera.properties.push_back(Props("camera", "camera"));
    Add(camera, -1, 400.0f, 300.0f);
}

// Takes absolute pixels and stores an offset from the parent. With a parent at (400, 300), a
// centre of (500, 200) gives y = 400 - 500 = -100 (to the right) and z = 300 - 200 = 100 (up).
int CScreenMesh::Add(CNode node, int parent, float px, float py)
{
    // A parent of -1, or one not added yet, falls back to the root without an error. The offset is
    // then taken from the screen's middle, so the element still lands on its pixel but does not
    // hang from the parent that was meant.
    const bool placed = parent >= 0 && size_t(parent) < m_Centres.size();
    const float ox = placed ? m_Centres[size_t(parent)].first : 400.0f;
    const float oy = placed ? m_Centres[size_t(parent)].second : 300.0f;
    // y runs to the left and z up; the screen's x to the right and y down.
    node.y = ox - px;
    node.z = oy - py;
    node.parent = placed ? parent : -1;
    // Both lists must grow in step, since a node's index is also used to look up its centre. Nodes
    // added straight through Mesh() would put the two out of line for later children.
    m_Mesh.nodes.push_back(std::move(node));
    m_Centres.emplace_back(px, py);
    return int(m_Mesh.nodes.size()) - 1;
}

// A group sits on its parent's own centre, so its offset is zero. Its children still give absolute
// pixels, as for any other parent.
int CScreenMesh::Group(const std::string& name, int parent, const std::string& more)
{
    CNode node;
    node.name = name;
    node.properties.push_back(Props("button group", name, more));
    const bool placed = parent >= 0 && size_t(parent) < m_Centres.size();
    return Add(node, parent, placed ? m_Centres[size_t(parent)].first : 400.0f,
               placed ? m_Centres[size_t(parent)].second : 300.0f);
}

int CScreenMesh::Button(const std::string& name, int parent, float px, float py, float w, float h,
                        const std::string& more)
{
    // The empty label selects the plain face and leaves the "Label" line out of the properties.
    return Button(name, std::string(), parent, px, py, w, h, more);
}

int CScreenMesh::Button(const std::string& name, const std::string& label, int parent, float px,
                        float py, float w, float h, const std::string& more)
{
    CNode node;
    node.name = name;
    node.width = w;
    node.height = h;
    // The plain face is a fixed 64 x 32 picture stretched over the button; the labelled one is
    // made from the button's own size, so its letters keep their proportions.
    node.frames = {label.empty()
                       ? MakePanel(64, 32, ColourFor(name, 0), ColourFor(name, 1), 0xFFFFFFFFu)
                       : MakeLabelledPanel(w, h, LabelFaceColour(name, 0), LabelFaceColour(name, 1),
                                           0xFFFFFFFFu, label)};
    node.pick = true;
    // The label is also named in the properties, where the game reads
    // nothing of it: a check of the screen can tell which buttons must show
    // words.
    std::string properties = more;
    if (!label.empty())
    {
        // One line of properties: the label's lines joined by spaces.
        std::string words = label;
        std::replace(words.begin(), words.end(), '\n', ' ');
        // The line break goes in only when other properties come first. With more "A=1" and the
        // label "Take\nOffer", the text becomes A=1, a line break, then Label="Take Offer".
        properties += std::string(properties.empty() ? "" : "\r\n") + "Label=\"" + words + "\"";
    }
    node.properties.push_back(Props("button", name, properties));
    node.sequences = ButtonLooks();
    return Add(node, parent, px, py);
}

int CScreenMesh::ArrowButton(const std::string& name, bool up, int parent, float px, float py,
                             float w, float h, const std::string& more)
{
    // Made as an unlabelled button first, so it gets the same picking, properties and looks; only
    // its picture is then replaced by one fitted to w x h with the arrow drawn on it.
    const int index = Button(name, parent, px, py, w, h, more);
    CImage face = MakeLabelledPanel(w, h, ColourFor(name, 0), ColourFor(name, 1), 0xFFFFFFFFu, "");
    DrawArrow(face, up);
    m_Mesh.nodes[size_t(index)].frames = {std::move(face)};
    return index;
}

int CScreenMesh::TextField(const std::string& name, int parent, float px, float py, float w,
                           float h, const std::string& more)
{
    CNode node;
    node.name = name;
    node.width = w;
    node.height = h;
    node.panel = false;
    node.box = true;
    node.boxFacesCamera = true;
    // Lower x lies nearer the viewer: text at -2 stands before captions and thumbs at -1, while
    // movies at 1 and the backdrop at 9 lie behind.
    node.x = -2.0f;
    node.properties.push_back(
        Props("text field", name, "Type_Face=default" + (more.empty() ? "" : "\r\n" + more)));
    return Add(node, parent, px, py);
}

int CScreenMesh::Movie(const std::string& name, int parent, float px, float py, float w, float h)
{
    CNode node;
    node.name = name;
    node.width = w;
    node.height = h;
    // The material's name must be the same here and in the "material_name" property below, which
    // is how the movie element names the surface it plays on.
    node.material = name + "_screen";
    node.x = 1.0f;
    // Clear until a clip plays on it: every clip is optional.
    node.frames = {MakeFlat(8, 8, 0x00000000u)};
    node.properties.push_back(Props("movie", name, "material_name=" + node.material));
    return Add(node, parent, px, py);
}

int CScreenMesh::Backdrop(uint32_t top, uint32_t bottom, uint32_t glow)
{
    const int node =
        Node("node_backdrop", -1, 400, 300, 800, 600, {MakeBackdrop(128, 128, top, bottom, glow)});
    m_Mesh.nodes[size_t(node)].x = 9.0f;
    return node;
}

// The picture's size is held within 32 to 512 by 16 to 256 texels: a caption 300 x 20 asks for 600
// x 40 and gets 512 x 40.
int CScreenMesh::Caption(const std::string& name, const std::string& text, int parent, float px,
                         float py, float w, float h, float share)
{
    // Twice the layout's pixels, as a button's face, for sharp letters.
    CImage image = MakeFlat(std::clamp(int(std::lround(w * 2.0f)), 32, 512),
                            std::clamp(int(std::lround(h * 2.0f)), 16, 256), 0x00000000u);
    DrawLabel(image, text, share);
    const int node = Node(name, parent, px, py, w, h, {std::move(image)});
    // Use this reference only until the next element is added, as growing the node list may move
    // the nodes.
    CNode& caption = m_Mesh.nodes[size_t(node)];
    caption.x = -1.0f;
    // The words in the properties too, where a check of the screen reads
    // them (as a button's label).
    std::string words = text;
    std::replace(words.begin(), words.end(), '\n', ' ');
    // Node pushed exactly one property block, so replacing the last one swaps it for the same
    // block with the label in it.
    caption.properties.back() = Props("node", name, "Label=\"" + words + "\"");
    return node;
}

int CScreenMesh::ScrollList(const std::string& name, int parent, float px, float py, float w,
                            float h, int lines, const std::string& barName, float barWidth)
{
    CNode list;
    list.name = name;
    list.properties.push_back(Props("scroll list box", name, "item_scroll"));
    const int box = Add(list, parent, px, py);
    TextField("Text", box, px, py, w, h, "num_lines=" + std::to_string(lines));
    // The highlight starts on the first line. With h = 200 and 10 lines it is 20 high and centred
    // at py - 100 + 10 = py - 90, covering the list's top 20 pixels. lines must be above zero, as
    // it divides here.
    Node("Highlight", box, px, py - h * 0.5f + h / float(lines * 2), w, h / float(lines),
         {MakeFlat(8, 8, 0x60FFFF00u)});
    // Two pixels clear of the list.
    ScrollBar(barName.empty() ? name + "_vscroll" : barName, box,
              px + w * 0.5f + (barWidth * 0.5f + 2.0f), py, barWidth, h);
    return box;
}

int CScreenMesh::ScrollBar(const std::string& name, int parent, float px, float py, float w,
                           float h)
{
    constexpr float kThumbLength = 28.0f;
    // A square bar counts as lying flat, since only a height greater than the width makes it
    // upright.
    const bool upright = h > w;
    CNode bar;
    bar.name = name;
    bar.width = w;
    bar.height = h;
    bar.frames = {upright ? MakePanel(8, 32, 0xFF506080u, 0xFF303848u, 0xFFA0B0D0u)
                          : MakePanel(32, 8, 0xFF506080u, 0xFF303848u, 0xFFA0B0D0u)};
    bar.pick = true;
    bar.properties.push_back(Props("scroll bar", upright ? "VScroll" : "HScroll"));
    const int track = Add(bar, parent, px, py);
    // The reach keeps the whole thumb inside the track: a bar 200 high gives (200 - 28) / 2 = 86,
    // so the thumb's edge meets the bar's end at 86 + 14 = 100. A bar shorter than 28 would give a
    // negative reach and turn the slide round.
    if (upright)
        Thumb(track, px, py, w, kThumbLength, 0.0f, (h - kThumbLength) * 0.5f);
    else
        Thumb(track, px, py, kThumbLength, h, (w - kThumbLength) * 0.5f, 0.0f);
    return track;
}

int CScreenMesh::Thumb(int bar, float px, float py, float w, float h, float reachX, float reachY,
                       int faceWidth, int faceHeight)
{
    CNode nub;
    nub.name = "Nub";
    nub.width = w;
    nub.height = h;
    nub.x = -1.0f; // in front of the track
    nub.frames = {MakePanel(faceWidth, faceHeight, 0xFFF0E0A0u, 0xFFC09040u, 0xFFFFFFFFu)};
    nub.pick = true;
    nub.properties.push_back(Props("node", "Nub"));
    // y runs to the left and z up: the start, left of and above the
    // middle, lies at +reach. The end is written 0 - reach, which keeps a
    // zero reach a plain zero rather than -0 in the written keys.
    nub.sequences = {Still("idle"),
                     Move("SlideMe", reachX, reachY, 0.0f - reachX, 0.0f - reachY, 1.0f)};
    return Add(nub, bar, px, py);
}

int CScreenMesh::Slider(const std::string& name, int parent, float px, float py, float length,
                        float nubWidth, float nubHeight, int faceWidth, int faceHeight)
{
    CNode bar;
    bar.name = name;
    bar.width = length;
    bar.height = 12.0f;
    bar.frames = {MakePanel(64, 8, 0xFF506080u, 0xFF303848u, 0xFFA0B0D0u)};
    bar.pick = true;
    bar.properties.push_back(Props("scroll bar", name));
    const int track = Add(bar, parent, px, py);
    // Here the thumb's centre, not its edge, runs to the track's ends, so half of it stands out
    // there: a track 200 long gives a reach of 100.
    Thumb(track, px, py, nubWidth, nubHeight, length * 0.5f, 0.0f, faceWidth, faceHeight);
    return track;
}

int CScreenMesh::Node(const std::string& name, int parent, float px, float py, float w, float h,
                      std::vector<CImage> frames, const std::string& textureSet,
                      std::vector<CSequence> sequences)
{
    CNode node;
    node.name = name;
    node.width = w;
    node.height = h;
    node.frames = std::move(frames);
    node.textureSet = textureSet;
    // Looked up before the sequences are moved into the node, which leaves the list unspecified.
    const bool hasIdle = std::any_of(sequences.begin(), sequences.end(),
                                     [](const CSequence& s) { return s.name == "idle"; });
    if (!hasIdle)
        sequences.push_back(Still("idle"));
    node.sequences = std::move(sequences);
    node.properties.push_back(Props("node", name));
    return Add(node, parent, px, py);
}

int CScreenMesh::StrikeMark(const std::string& name, int parent, float px, float py, float size)
{
    const CImage lit = MakeLabelledPanel(size, size, 0xFFF03030u, 0xFFB01818u, 0xFFFFFFFFu, "X");
    // The slot copies the lit picture's size, so both frames of the set match.
    const CImage slot = MakePanel(lit.width, lit.height, 0xFF2A1414u, 0xFF1A0A0Au, 0xFF704848u);
    CSequence swell{"idle_showing", 0.3f, 0, {CKey{0, 0, 0, 1.3f, 1}, CKey{0.3f, 0, 0, 1, 1}}};
    // Frame 1 is the lit picture, so the mark is lit from the start of its swell, which shrinks
    // from 1.3 times its size to its own by time 0.3.
    swell.frame = 1;
    return Node(name, parent, px, py, size, size, {slot, lit}, "",
                {ShowFrame("idle", 0), swell, ShowFrame("showing", 1)});
}

std::vector<CImage> CScreenMesh::Frames(const std::string& name, int count, int width, int height)
{
    std::vector<CImage> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(
            MakeMarked(width, height, ColourFor(name, i), 0xFFFFFFFFu, std::min(i + 1, 8)));
    return frames;
}

std::vector<CImage> CScreenMesh::PlainFrames(const std::string& name, int count, int width,
                                             int height)
{
    std::vector<CImage> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(MakePanel(width, height, LabelFaceColour(name, i),
                                   LabelFaceColour(name, i + count), 0xFFE0D0A0u));
    return frames;
}

} // namespace datagen
