// The node records of the older builds (versions 103 and below): one flat
// block with the geometry's arrays inline, read field by field into a mesh
// geometry. These records are read only; a read node writes the current
// record.
#include "mesh/ShadedMesh.h"

#include "core/Serialize.h"
#include "core/Settings.h"
#include "mesh/GeometrySections.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMeshRecord.h"
#include "mesh/SkeletonData.h"
#include "mesh/UVSet.h"
#include "mesh/VertexChannelGroups.h"
#include "platform/DebugPrint.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace shaded_mesh_record;

namespace
{
// Node-flag bits that say which blocks an older record holds.
constexpr uint32_t kLegacyNormalBlocks = 0x400;
// While this bit is clear the normals are computed at the end of the read, provided the mesh has
// vertices.
constexpr uint32_t kLegacyVertexNormals = 0x1000;
constexpr uint32_t kLegacyCoverage = 0x2000;
constexpr uint32_t kLegacyTrackSet = 0x8000;
constexpr uint32_t kLegacySkeleton = 0x10000;
constexpr uint32_t kLegacySpareBlock = 0x20000;
constexpr uint32_t kLegacySections = 0x40000;
constexpr uint32_t kLegacyJointBindings = 0x100000;
// Set once the corner references count 4 per face. A record without it still counts 3 per face and
// is converted while it is read.
constexpr uint32_t kLegacyCornerRefsConverted = 0x200000;
constexpr uint32_t kLegacyCollision = 0x40000000;
// What survives of the node flags once the record is read.
constexpr uint32_t kLegacyKeptFlags = 0xAAC005FF;

constexpr int32_t kTextureSetsVersion = 54;
// From this version on the record stores its ranges and steps; for earlier ones LoadLegacyRecord
// ends by computing bounds and warp attributes instead.
constexpr int32_t kRangesVersion = 55;

// The 30 words after the texture-coordinate count, numbered from 1.
enum LegacyWord
{
    kWordNormalCount = 2,
    kWordTextureRects = 6,
    kWordSmoothing = 7,
    kWordAttachCount = 8,
    kWordChildCount = 15,
    kWordFrameCount = 20,
    kWordMaterialCount = 26,
    kWordCoverageCount = 29,
    // Numbering from 1 is why the array for these words has kWordCount + 1 elements: element 0
    // stays zero and unused.
    kWordCount = 30,
};

// The array is sized before anything is read, and the stream is not asked whether it holds that
// much, so callers must have bounded count already. A count of 0 succeeds without touching the
// stream.
bool ReadUInt16s(std::vector<uint16_t>& out, size_t count, CIOStream& stream)
{
    out.assign(count, 0);
    return count == 0 || SerializeUInt16Array(out.data(), int(count), stream, false);
}

// Like ReadUInt16s, this relies on the caller to have bounded count. When a read fails, the
// vectors not yet reached stay zero.
bool ReadVectors(std::vector<CVector3>& out, size_t count, CIOStream& stream)
{
    out.assign(count, CVector3{0.0f, 0.0f, 0.0f});
    for (CVector3& v : out)
    {
        if (!SerializeFloats(&v.x, 3, stream, false))
            return false;
    }
    return true;
}
} // namespace

// Blocks carry no offsets, so each must be consumed in exactly this order, even when its values
// are dropped. Node flags, count words and the version decide which blocks are there. A false
// return can leave the mesh partly filled, since fields are stored as they are read; what the
// record lacks is computed only after the last block.
bool CShadedMesh::LoadLegacyRecord(CIOStream& stream, int32_t version)
{
    // L1 to L16: the head.
    uint32_t faceCount = 0, vertexCount = 0, discarded = 0, faceNormalsPresent = 0;
    // Read to keep the stream in step; nothing below uses these three words.
    uint32_t spare[3];
    float positionRange = 0.0f, radius = 0.0f;
    if (!SerializeUInt32(&faceCount, stream, false) ||
        !SerializeUInt32(&vertexCount, stream, false) ||
        !SerializeUInt32(&discarded, stream, false) ||
        !SerializeUInt32(&faceNormalsPresent, stream, false) ||
        !SerializeUInt32Array(spare, 3, stream, false) ||
        !SerializeFloats(&m_Centre.x, 3, stream, false) ||
        !SerializeBox(m_BoundingBox, stream, false) ||
        !SerializeFloat(positionRange, stream, false) || !SerializeFloat(radius, stream, false) ||
        !SerializeUInt32(&m_nFlags, stream, false) ||
        !SerializeByteBlock(m_szName, kNameSize, stream, false))
        return false;
    // The name is a fixed block that may fill every byte, so it is terminated here, before the
    // messages below print it.
    m_szName[kNameSize - 1] = '\0';
    SetPositionRange(positionRange);
    SetBoundingRadius(radius);
    uint32_t uvCount = 0;
    int32_t words[kWordCount + 1] = {};
    if (!SerializeUInt32(&discarded, stream, false) || !SerializeUInt32(&uvCount, stream, false) ||
        !SerializeInt32Array(words + 1, kWordCount, stream, false))
        return false;

    // The counts are stored unsigned but taken as signed, so 0xFFFFFFFF becomes -1 and is refused
    // below. Holding them in 64 bits keeps products such as vertices * frames from overflowing.
    const int64_t faces = int32_t(faceCount), vertices = int32_t(vertexCount),
                  texCoords = int32_t(uvCount);
    const int64_t normals = words[kWordNormalCount], frames = words[kWordFrameCount];
    // The sizes checked next follow the stored layout. A face takes 6 bytes for three 16-bit
    // vertex indices and 40 for a mapping record of ten words. A normal with blocks takes 12 bytes
    // for its record, counted as 6 units of 2 bytes, plus one 2-byte direction per frame: with 3
    // frames that is (3 + 6) * 2 = 18 bytes.
    const bool normalBlocks = normals > 0 && (m_nFlags & kLegacyNormalBlocks) != 0;
    // Every count sizes an array before its data: check the inline arrays
    // against the stream first. Normals without their blocks can only be
    // named by the corners, and their directions per frame are held to what
    // a stream of this size could have stored.
    if (faces < 0 || vertices < 0 || texCoords < 0 || normals < 0 || frames < 0 ||
        !StreamFits(stream, faces, 6 + 40, "faces") ||
        !StreamFits(stream, vertices * frames, 12, "positions") ||
        !StreamFits(stream, texCoords, 8, "texture coordinates") ||
        (normalBlocks && !StreamFits(stream, normals * (frames + 6), 2, "normals")) ||
        (!normalBlocks &&
         (normals > faces * 3 || !StreamFits(stream, normals * frames, 2, "normal directions"))))
    {
        DebugPrintf("CShadedMesh: %s: counts beyond the record\n", m_szName);
        return false;
    }
    // With no frames, vertices * frames is 0 and passes the check above whatever the vertex count
    // is, so that count has to be refused separately.
    if (vertices > 0 && frames == 0)
    {
        DebugPrintf("CShadedMesh: %s has vertices and no frame of positions\n", m_szName);
        return false;
    }

    auto* geometry = new CMeshGeometry(this, int32_t(vertices), int32_t(faces), int32_t(frames),
                                       int32_t(normals));
    // Corners without a usable texture coordinate are pointed at element 0, so a mesh with faces
    // gets at least one element even when the record stores none.
    geometry->AddUVSet(0, CUVSet::kFormatFloat, 2,
                       texCoords > 0 ? int32_t(texCoords) : (faces > 0 ? 1 : 0));
    // The mesh receives the geometry before its arrays are read; none of the failing returns below
    // deletes it.
    SetGeometryBuffer(geometry, true);
    CUVSet* uv = geometry->GetUVSet(0);

    // L17 to L21.
    if (!ReadUInt16s(geometry->m_FaceIndices, size_t(faces) * 3, stream))
        return false;
    // Every index must name a vertex before the geometry is used: with 8 vertices, 7 is the last
    // one accepted.
    for (uint16_t index : geometry->m_FaceIndices)
    {
        if (index >= vertices)
        {
            DebugPrintf("CShadedMesh: %s: face vertex %d outside %d vertices\n", m_szName,
                        int(index), int(vertices));
            return false;
        }
    }
    if (!ReadVectors(geometry->m_Positions, size_t(vertices * frames), stream))
        return false;
    for (int64_t face = 0; face < faces; ++face)
    {
        // Word 0 is the map index, then each corner has three words: texture element, normal, and
        // one that is not used. Corner 2 therefore takes its element from word 7 and its normal
        // from word 8.
        int32_t record[10];
        if (!SerializeInt32Array(record, 10, stream, false))
            return false;
        CUVFace& uvFace = uv->m_Faces[size_t(face)];
        uvFace.m_MapIndex = uint16_t(record[0]);
        for (int corner = 0; corner < 3; ++corner)
        {
            const int32_t element = record[1 + corner * 3];
            // A bad texture element falls back to 0 and the read goes on, whereas a bad normal
            // below ends it.
            uvFace.m_Elements[corner] = uint16_t(element >= 0 && element < texCoords ? element : 0);
            // In a mesh without normals the stored normal words are ignored, not checked.
            if (normals == 0)
                continue;
            // Cutting the word to 16 bits comes before the comparison, so a stored -1 is tested as
            // 65535.
            const uint16_t normal = uint16_t(record[2 + corner * 3]);
            if (normal != CMeshGeometry::kNoNormal && normal >= normals)
            {
                DebugPrintf("CShadedMesh: %s: corner normal %d outside %d normals\n", m_szName,
                            int(normal), int(normals));
                return false;
            }
            // Corner normals are packed 3 per face, unlike the corner references further down,
            // which count 4 per face.
            geometry->m_CornerNormals[size_t(face) * 3 + size_t(corner)] = normal;
        }
    }
    for (int64_t i = 0; i < texCoords; ++i)
    {
        float value[2];
        if (!SerializeFloats(value, 2, stream, false))
            return false;
        for (float& component : value)
        {
            // A NaN is replaced rather than refused, so one damaged coordinate does not cost the
            // whole mesh.
            if (std::isnan(component))
                component = 0.0f;
        }
        uv->SetElementUV(int32_t(i), value);
    }
    // The head's word only says whether face normals follow; their number is faces * frames. They
    // were not part of the size checks above, hence the check of their own here.
    if (faceNormalsPresent != 0 && faces > 0)
    {
        if (!StreamFits(stream, faces * frames, 12, "face normals") ||
            !ReadVectors(geometry->m_FaceNormals, size_t(faces * frames), stream))
            return false;
    }

    // L22 to L24: the normal records, the corners that use each normal and
    // the normals' directions per frame.
    if (normalBlocks)
    {
        // The arrays of this block already have their sizes from the geometry, so no count is read
        // here.
        for (MeshNormalRecord& record : geometry->m_NormalRecords)
        {
            if (!SerializeInt32(&record.m_Vertex, stream, false) ||
                !SerializeInt32(&record.m_First, stream, false) ||
                !SerializeInt32(&record.m_End, stream, false))
                return false;
        }
        std::vector<int32_t>& refs = geometry->m_CornerRefs;
        if (!SerializeInt32Array(refs.data(), int(refs.size()), stream, false) ||
            !ReadUInt16s(geometry->m_NormalDirections, size_t(normals * frames), stream))
            return false;
        // Face 2, corner 1 is stored as 2 * 3 + 1 = 7 and becomes 2 * 4 + 1 = 9. This has to run
        // before the range check below, which assumes 4 per face.
        if ((m_nFlags & kLegacyCornerRefsConverted) == 0)
        {
            // The oldest records count corners 3 per face; the geometry keeps
            // 4 per face.
            m_nFlags |= kLegacyCornerRefsConverted;
            // A reference past every corner stays out of range (and is
            // refused below) rather than overflowing.
            for (int32_t& ref : refs)
                ref = ref < 0 || ref / 3 >= faces ? -1 : (ref / 3) * 4 + ref % 3;
        }
        // The fourth place of each face names no corner. With 2 faces, reference 6 is face 1,
        // corner 2, while 7 gives a remainder of 3 and is refused.
        for (int32_t ref : refs)
        {
            if (ref < 0 || ref / 4 >= faces || ref % 4 > 2)
            {
                DebugPrintf("CShadedMesh: %s: corner reference %d names no corner\n", m_szName,
                            int(ref));
                return false;
            }
        }
        // m_First and m_End bound a half-open range of corner references: m_End may equal the size
        // of the array, and an empty range with both equal is accepted.
        for (const MeshNormalRecord& record : geometry->m_NormalRecords)
        {
            if (record.m_Vertex < 0 || record.m_Vertex >= vertices || record.m_First < 0 ||
                record.m_First > record.m_End || size_t(record.m_End) > refs.size())
            {
                DebugPrintf("CShadedMesh: %s: a normal record names no vertex or corners\n",
                            m_szName);
                return false;
            }
        }
    }

    // L25, L26.
    if (words[kWordTextureRects] != 0)
    {
        auto group = std::make_unique<CVertexChannelGroups>();
        if (!group->Serialize(stream, false, int32_t(faces)))
            return false;
        // The geometry gets the group only after it has read completely.
        geometry->m_pTextureRectGroup = std::move(group);
    }
    if (words[kWordSmoothing] != 0)
    {
        // The count word served only as a yes or no; there is one smoothing value per face.
        if (!StreamFits(stream, faces, 4, "smoothing groups") ||
            !ReadInt32Vector(geometry->m_SmoothingGroups, faces, stream, "smoothing groups"))
            return false;
    }

    // L27 to L30: attach points, their per-frame matrices and the children.
    const int32_t attachCount = words[kWordAttachCount];
    if (!ReadAttachPoints(stream, true, attachCount) ||
        !ReadFrameAttachMatrices(stream, int32_t(frames), true))
        return false;
    const int32_t childCount = words[kWordChildCount];
    // Each child slot needs at least 4 + 64 = 68 bytes, so 10 children need 680 left in the
    // stream. StreamFits also refuses a negative count.
    if (!StreamFits(stream, childCount, 4 + 64, "children") || !ReadChildSlots(stream, childCount))
        return false;

    // L31 to L33.
    if ((m_nFlags & kLegacySpareBlock) != 0)
    {
        // The block is read into a local and dropped, which moves the stream on to what follows.
        uint8_t block[64];
        if (!SerializeByteBlock(block, sizeof(block), stream, false))
            return false;
    }
    const int32_t materialCount = words[kWordMaterialCount];
    const int32_t coverageCount = words[kWordCoverageCount];
    // Both counts are checked while still signed; a negative one would turn into a huge number in
    // the unsigned members below.
    if (materialCount < 0 || materialCount > kMaxMaterials || coverageCount < 0 ||
        coverageCount > kMaxMaterials)
    {
        DebugPrintf("CShadedMesh: %s claims %d materials and %d coverage values\n", m_szName,
                    int(materialCount), int(coverageCount));
        return false;
    }
    m_nMaterialCount = uint32_t(materialCount);
    m_nCoverageCount = uint32_t(coverageCount);
    // Material slots belong to the mesh at the top of the tree; LoadMaterials likewise hands its
    // work to the root.
    if (m_pParent == nullptr && materialCount > 0)
        ResetMaterialSlots();
    // No stream check is needed for the size: positions for the same vertices * frames, at 12
    // bytes each, have already been read.
    if ((m_nFlags & kLegacyVertexNormals) != 0 &&
        !ReadUInt16s(geometry->m_VertexNormals, size_t(vertices * frames), stream))
        return false;
    if ((m_nFlags & kLegacyCoverage) != 0)
    {
        // The floats are fetched as 32-bit words to share the checked reader, then copied bit for
        // bit. A numeric conversion would turn a stored 1.0, bits 0x3F800000, into 1065353216.
        std::vector<int32_t> bits;
        if (!ReadInt32Vector(bits, words[kWordCoverageCount], stream, "coverage values"))
            return false;
        m_TextureCoverage.clear();
        for (int32_t word : bits)
        {
            float value;
            static_assert(sizeof(value) == sizeof(word));
            std::memcpy(&value, &word, sizeof(value));
            m_TextureCoverage.push_back(value);
        }
    }

    // L34: a track set that fails ends the record.
    if ((m_nFlags & kLegacyTrackSet) != 0)
    {
        m_pTrackSet = std::make_unique<CAnimTrackSet>();
        if (!m_pTrackSet->Serialize(stream, false))
            return false;
        // Opacity is rounded up unless the tracks hold varying scalar keys, in which case it is
        // not rounded.
        m_OpacityRounding = m_pTrackSet->HasVaryingScalarKeys() ? kRoundNone : kRoundUp;
    }

    // L35 to L37.
    if ((m_nFlags & kLegacySkeleton) != 0)
    {
        // The mesh's present skeleton is deleted only after the new one has read, so a failed read
        // leaves it in place.
        auto skeleton = std::make_unique<CSkeletonData>();
        if (!skeleton->ReadLegacy(stream, geometry))
            return false;
        delete m_pSkeleton;
        m_pSkeleton = skeleton.release();
    }
    if ((m_nFlags & kLegacySections) != 0)
    {
        auto sections = std::make_unique<CGeometrySections>();
        if (!sections->Serialize(stream, false, int32_t(faces)))
            return false;
        // The local pointer gives up ownership here, after a successful read; a failed one frees
        // the sections on return.
        geometry->SetSections(sections.release());
    }
    // The record stores no count for the bindings: there is one per attach point, so the attach
    // points must have been read before.
    if ((m_nFlags & kLegacyJointBindings) != 0 &&
        !ReadInt32Vector(m_JointBindings, int64_t(m_AttachPoints.size()), stream, "joint bindings"))
    {
        // ReadInt32Vector may stop partway. Filling up with -1 keeps one binding per attach point
        // even though the load fails.
        m_JointBindings.resize(m_AttachPoints.size(), -1);
        return false;
    }

    // L38: further texture-coordinate sets.
    if (version >= kTextureSetsVersion)
    {
        int32_t setCount = 0;
        // One word per set comes first, and the bodies of the sets with a nonzero word follow. For
        // words 0, 1, 0, 1 the stream holds two bodies, for sets 1 and 3.
        std::vector<int32_t> flags;
        if (!SerializeInt32(&setCount, stream, false) ||
            !ReadInt32Vector(flags, setCount, stream, "texture-coordinate sets"))
            return false;
        for (size_t set = 0; set < flags.size(); ++set)
        {
            if (flags[set] == 0)
                continue;
            // The set starts with no elements; its own Serialize supplies the contents.
            geometry->AddUVSet(int32_t(set), CUVSet::kFormatFloat, 0, 0);
            CUVSet* added = geometry->GetUVSet(int32_t(set));
            if (added == nullptr || !added->Serialize(stream, false))
            {
                DebugPrintf("CShadedMesh: %s: texture-coordinate set %d does not read\n", m_szName,
                            int(set));
                return false;
            }
        }
    }
    // This waits until all sets are present, because the mapping works from the finished geometry
    // and has to cover the added sets as well as set 0.
    std::vector<int32_t> sets;
    geometry->ListUVSets(sets);
    for (int32_t set : sets)
        geometry->GetUVSet(set)->MapVerticesFromGeometry(*geometry);

    // L39 to L41.
    if (version >= kRangesVersion)
    {
        float unused = 0.0f;
        bool warpPresent = false;
        // The presence mark takes a whole 32-bit word in the record, not a single byte.
        int32_t presence = 0;
        if (!SerializeFloat(m_InvPositionRange, stream, false) ||
            !SerializeFloat(unused, stream, false) ||
            !SerializeFloat(m_InvAttributeRange, stream, false) ||
            !SerializeFloat(m_PositionStep, stream, false) ||
            !SerializeFloat(m_PositionRange, stream, false) ||
            !SerializeFloat(m_AttributeStep, stream, false) ||
            !SerializeFloat(m_AttributeRange, stream, false) ||
            !SerializeInt32(&presence, stream, false))
            return false;
        warpPresent = presence != 0;
        if (warpPresent)
        {
            // The mesh gets the parameters first and they are then filled in place, so a failed
            // read leaves them attached.
            SetWarpParameters(std::make_unique<CWarpParameters>());
            if (!SerializeWarpBlock(*GetWarpParameters(), stream, false) ||
                !StreamFits(stream, vertices, 4, "warp colours"))
                return false;
            geometry->m_Colours.assign(size_t(vertices), 0);
            for (uint32_t& colour : geometry->m_Colours)
            {
                uint8_t bytes[4];
                if (!SerializeByteBlock(bytes, 4, stream, false))
                    return false;
                // The first byte becomes the lowest one on any machine: 11 22 33 44 in the stream
                // gives 0x44332211.
                colour = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                         uint32_t(bytes[3]) << 24;
            }
        }
    }

    // L42: collision data of the old builds is made again when it does not
    // read as the current layout.
    if ((m_nFlags & kLegacyCollision) != 0)
    {
        auto data = std::make_unique<CMeshBSPData>();
        // A failed read does not end the load. Collision data is the last block, so nothing after
        // it depends on where the stream stands.
        const bool read = data->Serialize(stream, false);
        if (read && data->m_nVersion == CMeshBSPData::kCurrentVersion &&
            data->m_nFaceCount == uint32_t(faces))
            m_pBSPData = std::move(data);
        else
        {
            // The rejected data is dropped first; GetBSPData is then called for its effect, and
            // its result is not needed.
            m_pBSPData.reset();
            GetBSPData();
        }
    }

    // The block flags are tested here once more, which is why they may not be masked off before
    // this point.
    if ((m_nFlags & kLegacyCoverage) == 0 && m_pParent == nullptr)
    {
        ComputeTextureCoverage();
        DebugPrintf("Updating Mesh: Computing Texture Coverage...\n");
    }
    if ((m_nFlags & kLegacyVertexNormals) == 0 && vertices > 0)
    {
        geometry->ComputeVertexNormals();
        DebugPrintf("Updating Mesh: Computing Vertex Normals...\n");
    }
    if (version < kRangesVersion)
    {
        UpdateBounds();
        ComputeWarpAttributes();
    }
    // Forcing hard alpha has to clear the blend bits before the next test, or the mesh would still
    // be marked translucent.
    const CSettings* settings = CSettings::GetActive();
    if (settings != nullptr && settings->m_RenderOptions.m_bForceHardAlpha != 0)
        m_nFlags &= ~(kNodeUsesBlend300 | kNodeTreeUsesBlend300);
    if ((m_nFlags & kNodeUsesBlend300) != 0)
        m_RenderFlags |= kFlagTranslucent;
    if ((m_nFlags & kNodeAllBlend200) != 0)
        m_RenderFlags |= kFlagOpaqueBelowFullOpacity;
    m_RenderFlags |= 0x80;
    // This comes last because the tests above need the bits it removes. Of the block flags named
    // at the top, only kLegacyNormalBlocks (0x400) lies inside the mask.
    m_nFlags &= kLegacyKeptFlags;
    return true;
}
