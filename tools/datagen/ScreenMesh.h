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
    // A "node" element: a panel with a texture set of the frames (when
    // more than one) and its sequences; "idle" is added when missing.
    int Node(const std::string& name, int parent, float px, float py, float w, float h,
             std::vector<CImage> frames = {}, const std::string& textureSet = "",
             std::vector<CSequence> sequences = {});
    // Frames of a texture set: count panels of one colour family, each
    // marked with its index.
    static std::vector<CImage> Frames(const std::string& name, int count, int width = 32,
                                      int height = 32);

    CUIMesh& Mesh() { return m_Mesh; }
    bool Write(CDataSet& set, const std::string& path) { return WriteMesh(set, path, m_Mesh); }

private:
    CUIMesh m_Mesh;
    std::vector<std::pair<float, float>> m_Centres;
};

} // namespace datagen
