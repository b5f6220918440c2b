/*
 * Answers questions about a mesh from flat arrays and a few optional records, with neutral values
 * such as zero or -1 where a face, corner, section or UV set is absent. Positions and face indices
 * are the shared base; skin weights, sections, bone palettes, adjacency and rect groups hang off
 * it as owned pointers that may be null. Order matters for skinning: weights and sections are set
 * first, BuildBonePalettes then joins the two, and GetSkinWeights turns joints into slots of those
 * palettes. In the same way RebuildTextureRectGroup must run before GetRectGroupMaterialIndex can
 * find a group.
 */
#include "mesh/MeshGeometry.h"

#include "core/Random.h"
#include "core/SaveableClassRecord.h"
#include "mesh/BonePalette.h"
#include "mesh/GeometrySections.h"
#include "mesh/MeshAdjacency.h"
#include "mesh/SkinWeights.h"
#include "mesh/UVSet.h"
#include "mesh/VertexChannelGroups.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <set>
#include <utility>

namespace
{
CSaveableElement* CreateMeshGeometry(const char*)
{
    return new CMeshGeometry();
}

// Constructed during static initialisation. The name is the same string that GetClassName answers,
// so the two must change together.
CSaveableClassRecord s_MeshGeometryClass("CMeshGeometry", CreateMeshGeometry);
} // namespace

CMeshGeometry::CMeshGeometry() = default;

// Negative counts become 0, and the products are formed in size_t so that large meshes do not
// overflow 32 bits. With normals, every corner starts out naming normal 0 and every normal names
// table entry 0, which is a real direction and not "none".
CMeshGeometry::CMeshGeometry(CShadedMesh* owner, int32_t vertices, int32_t faces, int32_t frames,
                             int32_t normals)
{
    m_pOwner = owner;
    m_VertexCount = std::max(vertices, 0);
    m_FaceCount = std::max(faces, 0);
    m_FrameCount = std::max(frames, 0);
    m_Positions.assign(size_t(m_VertexCount) * size_t(m_FrameCount), CVector3{0.0f, 0.0f, 0.0f});
    m_FaceIndices.assign(size_t(m_FaceCount) * 3, 0);
    if (normals > 0)
    {
        m_NormalCount = normals;
        m_CornerNormals.assign(size_t(m_FaceCount) * 3, 0);
        m_NormalDirections.assign(size_t(normals) * size_t(m_FrameCount), 0);
        m_CornerRefs.assign(size_t(m_FaceCount) * 3, 0);
        m_NormalRecords.assign(size_t(normals), MeshNormalRecord());
    }
}

// Defined here, where the record types are complete: the header only declares them, and unique_ptr
// needs the full type to delete its object.
CMeshGeometry::~CMeshGeometry() = default;

// The index is checked against the whole array and not the vertex count, so it may also reach
// later frames. With 100 vertices, vertex 7 of frame 2 is index 207; ComputeFaceNormals depends on
// this.
void CMeshGeometry::GetPosition(int32_t vertex, CVector3& out)
{
    if (vertex < 0 || size_t(vertex) >= m_Positions.size())
    {
        out = {0.0f, 0.0f, 0.0f};
        return;
    }
    out = m_Positions[size_t(vertex)];
}

// Gives the number of a table direction, repeated in all three components, and not the direction
// itself. Floats hold every 16-bit value exactly. A missing entry gives 0, which looks the same as
// index 0.
void CMeshGeometry::GetVertexNormalIndex(int32_t vertex, CVector3& out)
{
    if (vertex < 0 || size_t(vertex) >= m_VertexNormals.size())
    {
        out = {0.0f, 0.0f, 0.0f};
        return;
    }
    const float index = float(m_VertexNormals[size_t(vertex)]);
    out = {index, index, index};
}

void CMeshGeometry::GetNormal(int32_t normal, CVector3& out)
{
    // 65535 (a corner without a normal) and -1 (no corner normals) name no
    // normal: the zero vector, never a read past the directions.
    if (normal < 0 || normal >= m_NormalCount || size_t(normal) >= m_NormalDirections.size())
    {
        out = {0.0f, 0.0f, 0.0f};
        return;
    }
    out = GetUnitDirection(m_NormalDirections[size_t(normal)]);
}

// An invalid face or corner gives 0, which is also a real vertex number, so callers cannot detect
// the error from the result.
int32_t CMeshGeometry::GetFaceVertex(int32_t face, int32_t corner)
{
    if (!IsValidFace(face) || corner < 0 || corner > 2)
        return 0;
    return m_FaceIndices[size_t(face) * 3 + size_t(corner)];
}

void CMeshGeometry::GetVertexAuxVector(int32_t /*vertex*/, CVector3& out)
{
    out = {0.0f, 0.0f, 0.0f};
}

uint32_t CMeshGeometry::GetVertexColour(int32_t vertex)
{
    if (vertex < 0 || size_t(vertex) >= m_Colours.size())
        return 0;
    return m_Colours[size_t(vertex)];
}

// Packs up to four influences of a vertex into two words, with influence j in byte j of both.
// Weights are scaled by the sum of the influences kept, so dropping a fifth one does not darken
// the total. Without a skin record the function returns 0 and leaves both outputs as they were.
int32_t CMeshGeometry::GetSkinWeights(int32_t vertex, int32_t section, uint32_t& weights,
                                      uint32_t& slots)
{
    if (!m_pSkinWeights)
        return 0;
    const int32_t palette = m_pBonePalettes ? m_pBonePalettes->GetPaletteIndex(section) : -1;
    weights = 0;
    slots = 0;
    const int32_t n = std::min(m_pSkinWeights->GetInfluenceCount(vertex), 4);
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float sum = 0.0f;
    for (int32_t j = 0; j < n; ++j)
    {
        const SkinInfluence* influence = m_pSkinWeights->GetInfluence(vertex, j);
        int32_t slot = m_pBonePalettes ? m_pBonePalettes->FindSlot(influence->m_Bone, palette) : -1;
        if (slot < 0)
        {
            // -1 shifted into the slot word would set every byte above it.
            DebugPrintf("CMeshGeometry: joint %d has no palette slot for section %d; slot 0 "
                        "used\n",
                        int(influence->m_Bone), int(section));
            slot = 0;
        }
        // Slots 3 and 7 for the first two influences give 0x0703.
        slots |= uint32_t(slot & 0xFF) << (8 * j);
        values[j] = influence->m_Weight;
        sum += influence->m_Weight;
    }
    // A zero sum would divide by zero; the weight word then stays 0 although the influence count
    // is still returned.
    if (sum != 0.0f && n > 0)
    {
        const float inverse = 1.0f / sum;
        int32_t bytes[4] = {0, 0, 0, 0};
        int32_t total = 0;
        for (int32_t j = 0; j < n; ++j)
        {
            // A NaN weight from a file counts as no weight.
            const float scaled = values[j] * inverse * 255.0f;
            bytes[j] = scaled >= 0.0f ? int32_t(std::min(scaled, 255.0f)) : 0;
            total += bytes[j];
        }
        // Truncation loses a little, and the last influence takes the rest so that the bytes add
        // up to 255. Two weights of 0.5 give 127 and 127, then 127 and 128.
        if (total < 255)
            bytes[n - 1] += 255 - total;
        else if (total > 255)
            bytes[0] -= total - 255;
        for (int32_t j = 0; j < n; ++j)
            weights |= uint32_t(bytes[j] & 0xFF) << (8 * j);
    }
    return n;
}

int32_t CMeshGeometry::GetFaceNormal(int32_t face, int32_t corner)
{
    if (m_CornerNormals.empty() || !IsValidFace(face) || corner < 0 || corner > 2)
        return -1;
    return m_CornerNormals[size_t(face) * 3 + size_t(corner)];
}

// Appends to the list without clearing it; numbers of removed sets are skipped.
void CMeshGeometry::ListUVSets(std::vector<int32_t>& out)
{
    for (size_t set = 0; set < m_UVSets.size(); ++set)
        if (m_UVSets[set])
            out.push_back(int32_t(set));
}

int32_t CMeshGeometry::GetUVCount(int32_t set)
{
    const CUVSet* uv = GetUVSet(set);
    return uv ? uv->m_ElementCount : 0;
}

int32_t CMeshGeometry::GetFaceUV(int32_t face, int32_t corner, int32_t set)
{
    const CUVSet* uv = GetUVSet(set);
    if (!uv || !uv->IsValidFace(face) || corner < 0 || corner > 2)
        return -1;
    return uv->m_Faces[size_t(face)].m_Elements[corner];
}

bool CMeshGeometry::GetUV(int32_t element, float* uv, int32_t set)
{
    const CUVSet* data = GetUVSet(set);
    if (!data)
    {
        uv[0] = uv[1] = 0.0f;
        return false;
    }
    return data->GetElementUV(element, uv);
}

void CMeshGeometry::GetFramePosition(int32_t vertex, int32_t /*frame*/, CVector3& out)
{
    GetPosition(vertex, out);
}

int32_t CMeshGeometry::GetSectionCount()
{
    return m_pSections ? m_pSections->GetSectionCount() : 0;
}

// The offset table holds one entry more than there are sections, so a section's size is the next
// offset minus its own. Offsets 0, 10, 25 mean two sections of 10 and 15 faces.
int32_t CMeshGeometry::GetSectionFaceCount(int32_t section)
{
    if (!m_pSections || section < 0 || section >= m_pSections->GetSectionCount())
        return 0;
    return m_pSections->m_FaceOffsets[size_t(section) + 1] -
           m_pSections->m_FaceOffsets[size_t(section)];
}

// The bound is the offset table's size, so the number one past the last section is accepted too
// and gives the end of the last section.
int32_t CMeshGeometry::GetSectionFirstFace(int32_t section)
{
    if (!m_pSections || section < 0 || size_t(section) >= m_pSections->m_FaceOffsets.size())
        return 0;
    return m_pSections->m_FaceOffsets[size_t(section)];
}

int32_t CMeshGeometry::GetFaceSection(int32_t face)
{
    return m_pSections ? m_pSections->FindSectionOfFace(face) : 0;
}

int32_t CMeshGeometry::GetSectionUVPage(int32_t section, int32_t set)
{
    // A section is drawn with one material: the page of its first face.
    const CUVSet* uv = GetUVSet(set);
    if (!uv || GetSectionFaceCount(section) <= 0)
        return -1;
    const int32_t face = GetSectionFirstFace(section);
    return uv->IsValidFace(face) ? uv->m_Faces[size_t(face)].m_MapIndex : -1;
}

int32_t CMeshGeometry::GetUVSetTag(int32_t set)
{
    const CUVSet* uv = GetUVSet(set);
    return uv ? uv->m_TextureCount : 0;
}

int32_t CMeshGeometry::GetFaceUVPage(int32_t face, int32_t set)
{
    const CUVSet* uv = GetUVSet(set);
    if (!uv || !uv->IsValidFace(face))
        return -1;
    return uv->m_Faces[size_t(face)].m_MapIndex;
}

// Shares palettes between sections by first fit: a section joins the first palette whose union
// with its joints stays within maxBones, or else opens a new one. With a limit of 4, joint sets
// {1,2,3}, {3,4}, {5,6}, {1,5} give palettes {1,2,3,4} and {1,5,6} and the section map 0, 0, 1, 1.
void CMeshGeometry::BuildBonePalettes(int32_t maxBones)
{
    // Existing palettes narrower than the limit are kept as they are; those at or above it are
    // built again.
    if (m_pBonePalettes && m_pBonePalettes->m_Width < maxBones)
        return;
    m_pBonePalettes.reset();
    if (!m_pSkinWeights)
        return;
    std::vector<std::set<int32_t>> palettes;
    std::vector<int32_t> map;
    const int32_t sections = GetSectionCount();
    for (int32_t s = 0; s < sections; ++s)
    {
        std::set<int32_t> joints;
        const int32_t first = GetSectionFirstFace(s);
        const int32_t count = GetSectionFaceCount(s);
        for (int32_t f = first; f < first + count; ++f)
            m_pSkinWeights->CollectFaceBones(*this, f, joints);
        int32_t chosen = -1;
        for (size_t p = 0; p < palettes.size() && chosen < 0; ++p)
        {
            std::set<int32_t> joined = palettes[p];
            joined.insert(joints.begin(), joints.end());
            if (int32_t(joined.size()) <= maxBones)
            {
                palettes[p] = std::move(joined);
                chosen = int32_t(p);
            }
        }
        // A section that needs more joints than maxBones still lands here and gets a palette of
        // its own, so the final width can exceed the limit.
        if (chosen < 0)
        {
            chosen = int32_t(palettes.size());
            palettes.push_back(std::move(joints));
        }
        map.push_back(chosen);
    }
    auto result = std::make_unique<CBonePalette>();
    for (const auto& palette : palettes)
        result->m_Width = std::max(result->m_Width, int32_t(palette.size()));
    for (const auto& palette : palettes)
    {
        std::vector<int32_t> slots(palette.begin(), palette.end());
        // Palettes are padded to the common width with -1, which marks an unused slot: {1,5,6} at
        // width 4 becomes 1, 5, 6, -1.
        slots.resize(size_t(result->m_Width), -1);
        result->m_Palettes.push_back(std::move(slots));
    }
    result->m_SectionPalettes = std::move(map);
    m_pBonePalettes = std::move(result);
}

int32_t CMeshGeometry::GetMaxInfluences()
{
    return m_pSkinWeights ? m_pSkinWeights->m_InfluenceLimit : 0;
}

void CMeshGeometry::GetFaceVertices(int32_t face, uint16_t out[3])
{
    for (int32_t c = 0; c < 3; ++c)
        out[c] = uint16_t(GetFaceVertex(face, c));
}

// The face number counts from the start of the section. Without a section table, or with a section
// outside it, it is taken as a face number of the whole mesh.
void CMeshGeometry::GetSectionFaceCentre(int32_t section, int32_t faceInSection, CVector3& out)
{
    int32_t face = faceInSection;
    if (m_pSections && section >= 0 && size_t(section) < m_pSections->m_FaceOffsets.size())
        face += m_pSections->m_FaceOffsets[size_t(section)];
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    for (int32_t c = 0; c < 3; ++c)
    {
        CVector3 p;
        GetPosition(GetFaceVertex(face, c), p);
        sum += p;
    }
    out = sum * 0.3333f;
}

// Takes ownership and deletes the previous record; null just removes it. The pointer must come
// from new and must not be the one already held, which reset would delete.
void CMeshGeometry::SetSkinWeights(CSkinWeights* weights)
{
    m_pSkinWeights.reset(weights);
}

void CMeshGeometry::SetSections(CGeometrySections* sections)
{
    m_pSections.reset(sections);
}

void CMeshGeometry::ReleaseAdjacency()
{
    m_pAdjacency.reset();
}

// Building repairs the connectivity first, so the vertex count may grow:
// callers read it afterwards.
void CMeshGeometry::BuildAdjacency()
{
    // Built aside and then moved in, so the old adjacency stays in place until the new one is
    // complete. Half-edge pointers taken from the old one are invalid afterwards.
    auto adjacency = std::make_unique<CMeshAdjacency>();
    adjacency->Build(*this);
    m_pAdjacency = std::move(adjacency);
}

void CMeshGeometry::RebuildTextureRectGroup()
{
    m_pTextureRectGroup = std::make_unique<CVertexChannelGroups>();
    m_pTextureRectGroup->Build(*this);
}

int32_t CMeshGeometry::GetRectGroupMaterialIndex(int32_t group)
{
    if (!m_pTextureRectGroup || !GetUVSet(0))
        return -1;
    const std::vector<uint32_t>* faces = m_pTextureRectGroup->GetGroupFaces(group);
    if (!faces || faces->empty())
        return -1;
    return GetFaceUVPage(int32_t(faces->front()), 0);
}
