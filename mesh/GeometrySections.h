#pragma once

#include <cstdint>
#include <vector>

class CIOStream;

// The draw-batch table of a geometry: faces [offset s, offset s+1) and render
// vertices [vertex offset s, vertex offset s+1) form section s. Each render
// vertex names the face corner (face * 3 + corner) whose data it takes; each
// face corner names its render vertex.
class CGeometrySections
{
public:
    // The render-vertex codes of the section, from its vertex offset.
    const int32_t* GetSectionRenderVertices(int32_t section) const;
    // False (outputs 0) when i lies outside the section or the code outside
    // the faces.
    bool GetSectionRenderVertexCorner(int32_t section, int32_t i, int32_t& face,
                                      int32_t& corner) const;
    bool GetRenderVertexCorner(int32_t index, int32_t& face, int32_t& corner) const;
    // The section whose first face is the last one not above the face; 0
    // when there is none.
    int32_t FindSectionOfFace(int32_t face) const;
    int32_t GetSectionCount() const { return int32_t(m_FaceOffsets.size()) - 1; }
    void Clear();
    // Four counts, then the four arrays. Reading checks the counts against
    // the data and every offset and index against what it points into
    // (faceCount faces); a failed read leaves the table as it was.
    bool Serialize(CIOStream& stream, bool write, int32_t faceCount);

    std::vector<int32_t> m_FaceOffsets;
    std::vector<int32_t> m_VertexOffsets;
    std::vector<int32_t> m_RenderVertices;
    std::vector<uint16_t> m_CornerIndices;
};
