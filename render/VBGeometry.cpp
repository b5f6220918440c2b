/*
 * Packs a mesh geometry once into a vertex array in the device format and answers later questions
 * from that array. The constructor works in a fixed order: counts, UV pages, indices and section
 * starts, packed vertices, the face-to-section map, bone palettes, and last the face centres,
 * which are read back from the packed vertices. The queries share a few range checks
 * (GetPackedVertex, UVPages, IsValidSection), so an out-of-range vertex or section gives zero,
 * false or null. Positions, normals and UVs all use the render vertex's number, so one index per
 * face corner serves them all.
 */
#include "render/VBGeometry.h"

#include "mesh/BonePalette.h"
#include "mesh/GeometrySections.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "render/BufferInterface.h"
#include "render/MeshGeometryTranslator.h"
#include "render/RenderableSource.h"

#include <algorithm>
#include <cstring>

CVBGeometry::CVBGeometry(CRenderableSource* owner, CMeshGeometry& geometry,
                         CBufferInterface* sourceBuffer)
    : m_pSource(owner)
{
    m_pOwner = geometry.m_pOwner;
    CGeometrySections* table = geometry.m_pSections.get();
    if (table)
    {
        // A negative section count is taken as 0, because the count sizes the arrays below.
        m_SectionCount = std::max(table->GetSectionCount(), 0);
        m_FaceCount = geometry.GetFaceCount();
        m_VertexCount = int32_t(table->m_RenderVertices.size());
    }

    // Every set number of the geometry, absent ones included.
    m_UVSetPages.resize(geometry.m_UVSets.size());
    for (size_t set = 0; set < m_UVSetPages.size(); ++set)
    {
        if (!geometry.HasUVSet(int32_t(set)))
            continue;
        std::vector<uint16_t>& pages = m_UVSetPages[set];
        // One entry per section and a last one for the set's tag: with 3 sections, entries 0 to 2
        // are pages and entry 3 is the tag. An absent set keeps an empty list, which is how
        // UVPages tells it apart.
        pages.resize(size_t(m_SectionCount) + 1);
        for (int32_t s = 0; s < m_SectionCount; ++s)
            pages[size_t(s)] = uint16_t(geometry.GetSectionUVPage(s, int32_t(set)));
        pages.back() = uint16_t(geometry.GetUVSetTag(int32_t(set)));
    }

    if (!table || m_SectionCount == 0 || m_FaceCount == 0 || m_VertexCount == 0 || !sourceBuffer)
    {
        // The empty form keeps just the tag of each present set. With m_SectionCount at 0 the tag
        // has to sit at entry 0, since GetUVSetTag reads pages[m_SectionCount]. The format pointer
        // stays null, so GetPackedVertex answers null.
        m_SectionCount = m_FaceCount = m_VertexCount = 0;
        for (std::vector<uint16_t>& pages : m_UVSetPages)
            if (!pages.empty())
                pages.assign(1, pages.back());
        return;
    }

    m_pSourceBuffer = sourceBuffer;
    m_VertexSize = int32_t(sourceBuffer->GetStride());
    // Corners the table does not supply keep 0xFFFF; surplus ones are cut off by the smaller of
    // the two sizes.
    m_FaceIndices.assign(size_t(m_FaceCount) * 3, 0xFFFF);
    std::copy_n(table->m_CornerIndices.begin(),
                std::min(table->m_CornerIndices.size(), m_FaceIndices.size()),
                m_FaceIndices.begin());

    m_SectionFaceStarts = table->m_FaceOffsets;
    m_SectionVertexStarts = table->m_VertexOffsets;
    // The extra entry closes the last section, so that a count is the next start minus this one.
    // For example, face starts {0, 10} with 25 faces become {0, 10, 25}, and section 1 has 25 - 10
    // = 15 faces. A table that already has S + 1 entries is left as it is.
    m_SectionVertexStarts.resize(size_t(m_SectionCount) + 1, m_VertexCount);
    m_SectionFaceStarts.resize(size_t(m_SectionCount) + 1, m_FaceCount);

    m_VertexData.assign(size_t(m_VertexCount) * size_t(m_VertexSize), 0);
    CMeshGeometryTranslator translator(owner, &geometry, table);
    for (int32_t s = 0; s < m_SectionCount; ++s)
    {
        // The clamps keep each write inside m_VertexData, whatever the table's offsets say. The
        // translator takes a vertex number within the section, while the destination counts from
        // the geometry's first vertex.
        const int32_t first = std::max(m_SectionVertexStarts[size_t(s)], 0);
        const int32_t end = std::min(m_SectionVertexStarts[size_t(s) + 1], m_VertexCount);
        for (int32_t i = 0; first + i < end; ++i)
            sourceBuffer->WriteVertex(
                translator, s, i, m_VertexData.data() + size_t(first + i) * size_t(m_VertexSize));
    }

    // Turns the section starts round, so that GetFaceSection is one array read. Faces that no
    // section covers stay with section 0.
    m_FaceSections.assign(size_t(m_FaceCount), 0);
    for (int32_t s = 0; s < m_SectionCount; ++s)
    {
        const int32_t first = std::max(m_SectionFaceStarts[size_t(s)], 0);
        const int32_t end = std::min(m_SectionFaceStarts[size_t(s) + 1], m_FaceCount);
        for (int32_t f = first; f < end; ++f)
            m_FaceSections[size_t(f)] = uint16_t(s);
    }

    if (CBonePalette* palettes = geometry.GetBonePalettes())
    {
        // The palettes are cloned because this object owns its copy and must not depend on the
        // mesh geometry's.
        m_pBonePalettes.reset(palettes->Clone());
        m_MaxInfluences = geometry.GetMaxInfluences();
    }

    // Alpha-blended and tested sections are sorted by face: their centres
    // are worked out once here.
    m_FaceCentres.resize(size_t(m_SectionCount));
    for (int32_t s = 0; s < m_SectionCount; ++s)
    {
        // The section's page in set 0 selects its material. Sections without the blend flag keep
        // an empty list, and GetSectionFaceCentre then computes their centres on demand.
        CMaterial* material = owner ? owner->GetMaterial(geometry.GetSectionUVPage(s, 0)) : nullptr;
        if (!material || !(material->m_RenderFlags & CMaterial::kBlendMode300))
            continue;
        const int32_t count = GetSectionFaceCount(s);
        std::vector<CVector3>& centres = m_FaceCentres[size_t(s)];
        centres.reserve(size_t(std::max(count, 0)));
        for (int32_t k = 0; k < count; ++k)
        {
            const int32_t face = GetSectionFirstFace(s) + k;
            CVector3 sum = {0.0f, 0.0f, 0.0f};
            for (int32_t c = 0; c < 3; ++c)
            {
                CVector3 p;
                // Reads the position back from the packed vertex, so this loop must come after the
                // vertices, indices and section starts are filled. The centre therefore carries
                // the rounding of the packed format.
                GetPosition(GetFaceVertex(face, c), p);
                sum += p;
            }
            centres.push_back(sum * 0.3333f);
        }
    }
}

CVBGeometry::~CVBGeometry() = default;

void CVBGeometry::CopyToDeviceBuffers(uint8_t* vertexDestination, uint8_t* indexDestination) const
{
    if (!m_VertexData.empty())
        std::memcpy(vertexDestination, m_VertexData.data(), m_VertexData.size());
    for (size_t i = 0; i < m_FaceIndices.size(); ++i)
    {
        // Indices on the device count from the start of the shared buffer, so vertex 5 of a
        // geometry based at 1000 is written as 1005. m_VertexBase must be final before this runs.
        const uint16_t index = uint16_t(m_FaceIndices[i] + m_VertexBase);
        std::memcpy(indexDestination + i * 2, &index, 2);
    }
}

const uint8_t* CVBGeometry::GetPackedVertex(int32_t vertex) const
{
    // The null format covers the empty geometry; GetPosition and GetUV depend on this check before
    // they use m_pSourceBuffer.
    if (vertex < 0 || vertex >= m_VertexCount || !m_pSourceBuffer)
        return nullptr;
    return m_VertexData.data() + size_t(vertex) * size_t(m_VertexSize);
}

const uint16_t* CVBGeometry::UVPages(int32_t set) const
{
    if (set < 0 || size_t(set) >= m_UVSetPages.size() || m_UVSetPages[size_t(set)].empty())
        return nullptr;
    return m_UVSetPages[size_t(set)].data();
}

void CVBGeometry::GetPosition(int32_t vertex, CVector3& out)
{
    const uint8_t* packed = GetPackedVertex(vertex);
    if (!packed)
    {
        out = {0.0f, 0.0f, 0.0f};
        return;
    }
    m_pSourceBuffer->ReadPosition(packed, m_pSource, out);
}

void CVBGeometry::GetVertexNormalIndex(int32_t /*vertex*/, CVector3& out)
{
    // A constant: normals are not unpacked from the vertex data.
    out = {0.0f, 0.0f, 1.0f};
}

void CVBGeometry::GetNormal(int32_t /*normal*/, CVector3& out)
{
    out = {0.0f, 0.0f, 1.0f};
}

int32_t CVBGeometry::GetFaceVertex(int32_t face, int32_t corner)
{
    // A bad face or corner gives vertex 0, which callers cannot tell from a real index 0.
    if (face < 0 || face >= m_FaceCount || corner < 0 || corner > 2)
        return 0;
    return m_FaceIndices[size_t(face) * 3 + size_t(corner)];
}

void CVBGeometry::GetVertexAuxVector(int32_t /*vertex*/, CVector3& out)
{
    out = {0.0f, 0.0f, 0.0f};
}

uint32_t CVBGeometry::GetVertexColour(int32_t /*vertex*/)
{
    return 0;
}

int32_t CVBGeometry::GetSkinWeights(int32_t /*vertex*/, int32_t /*section*/, uint32_t& weights,
                                    uint32_t& slots)
{
    weights = 0xFF000000u;
    slots = 0x01000000u;
    return 0;
}

int32_t CVBGeometry::GetFaceNormal(int32_t face, int32_t corner)
{
    return GetFaceVertex(face, corner);
}

void CVBGeometry::ListUVSets(std::vector<int32_t>& out)
{
    // Appends in rising set order and does not clear what the caller's list already holds.
    for (size_t set = 0; set < m_UVSetPages.size(); ++set)
        if (!m_UVSetPages[set].empty())
            out.push_back(int32_t(set));
}

int32_t CVBGeometry::GetUVCount(int32_t set)
{
    return UVPages(set) ? m_VertexCount : 0;
}

int32_t CVBGeometry::GetFaceUV(int32_t face, int32_t corner, int32_t set)
{
    // UVs are stored with the vertex, so the UV index is the vertex index.
    return UVPages(set) ? GetFaceVertex(face, corner) : 0;
}

bool CVBGeometry::GetUV(int32_t element, float* uv, int32_t set)
{
    // The set number goes to the format unchecked; its reader decides whether the attribute
    // exists.
    const uint8_t* packed = GetPackedVertex(element);
    return packed && m_pSourceBuffer->ReadAttribute(packed, m_pSource, set, uv);
}

void CVBGeometry::GetFramePosition(int32_t vertex, int32_t /*frame*/, CVector3& out)
{
    GetPosition(vertex, out);
}

int32_t CVBGeometry::GetSectionFaceCount(int32_t section)
{
    if (!IsValidSection(section))
        return 0;
    return m_SectionFaceStarts[size_t(section) + 1] - m_SectionFaceStarts[size_t(section)];
}

int32_t CVBGeometry::GetSectionFirstFace(int32_t section)
{
    return IsValidSection(section) ? m_SectionFaceStarts[size_t(section)] : 0;
}

int32_t CVBGeometry::GetFaceSection(int32_t face)
{
    return face >= 0 && face < m_FaceCount ? m_FaceSections[size_t(face)] : 0;
}

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] int32_t CVBGeometry::GetSectionUVPage(int32_t section, int32_t set)
{
    const uint16_t* pages = UVPages(set);
    return pages && IsValidSection(section) ? pages[section] : 0;
}

int32_t CVBGeometry::GetUVSetTag(int32_t set)
{
    const uint16_t* pages = UVPages(set);
    // The tag follows the last page, at entry 0 in the empty geometry.
    return pages ? pages[m_SectionCount] : 0;
}

int32_t CVBGeometry::GetFaceUVPage(int32_t face, int32_t set)
{
    // A face outside the geometry maps to section 0 and so answers with that section's page.
    return UVPages(set) ? GetSectionUVPage(GetFaceSection(face), set) : 0;
}

int32_t CVBGeometry::GetSectionVertexCount(int32_t section)
{
    if (!IsValidSection(section))
        return 0;
    return m_SectionVertexStarts[size_t(section) + 1] - m_SectionVertexStarts[size_t(section)];
}

int32_t CVBGeometry::GetSectionFirstVertex(int32_t section)
{
    return IsValidSection(section) ? m_SectionVertexStarts[size_t(section)] : 0;
}

[[gnu::hot]] CGeometryBuffer::SectionRange CVBGeometry::GetSectionRange(int32_t section)
{
    if (!IsValidSection(section))
        return {0, 0, 0, 0};
    // One check serves all four values. Reading entry 1 is valid for the last section too, because
    // both tables have S + 1 entries.
    const int32_t* faces = &m_SectionFaceStarts[size_t(section)];
    const int32_t* vertices = &m_SectionVertexStarts[size_t(section)];
    return {faces[0], faces[1] - faces[0], vertices[0], vertices[1] - vertices[0]};
}

void CVBGeometry::GetFaceVertices(int32_t face, uint16_t out[3])
{
    for (int32_t c = 0; c < 3; ++c)
        out[c] = uint16_t(GetFaceVertex(face, c));
}

void CVBGeometry::GetSectionFaceCentre(int32_t section, int32_t faceInSection, CVector3& out)
{
    // Three cases fall through to the computation: a bad section, a section without stored
    // centres, and a face number past the stored ones.
    if (IsValidSection(section) && size_t(section) < m_FaceCentres.size())
    {
        const std::vector<CVector3>& centres = m_FaceCentres[size_t(section)];
        if (faceInSection >= 0 && size_t(faceInSection) < centres.size())
        {
            out = centres[size_t(faceInSection)];
            return;
        }
    }
    const bool notify = ReservedQuery();
    const int32_t face = GetSectionFirstFace(section) + faceInSection;
    CVector3 sum = {0.0f, 0.0f, 0.0f};
    for (int32_t c = 2; c >= 0; --c)
    {
        CVector3 p;
        GetPosition(GetFaceVertex(face, c), p);
        sum += p;
    }
    // The factor differs from the stored centres' one, so the results differ slightly: three
    // corners at x = 3 give 9 x 0.333 = 2.997 here and 9 x 0.3333 = 2.9997 there.
    out = sum * 0.333f;
    if (notify)
        ReservedNotify();
}

bool CVBGeometry::Serialize(CIOStream& /*stream*/, bool /*write*/)
{
    return false;
}
