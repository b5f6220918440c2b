/*
 * Reads and writes a tree of shaded mesh nodes as nested binary records, with one routine per
 * direction for the current layouts and a separate path for older ones. The order of the fields is
 * the format, so both routines must change together. A node's own fields come first and its
 * children follow, which works in reading because child nodes are created empty, linked to parent
 * and root, before their records are read. Coverage values are stored with the root, which loads
 * materials once the whole tree is in. Saving encodes into memory first and then writes the file.
 */
#include "mesh/ShadedMesh.h"

#include "core/FileIOStream.h"
#include "core/Files.h"
#include "core/MemoryIOStream.h"
#include "core/Profiler.h"
#include "core/SaveableElement.h"
#include "core/Serialize.h"
#include "mesh/Material.h"
#include "mesh/MeshGeometry.h"
#include "mesh/ShadedMeshRecord.h"
#include "mesh/SkeletonData.h"
#include "platform/DebugPrint.h"

#include <atomic>
#include <cstring>
#include <strings.h>

using namespace shaded_mesh_record;

namespace
{
// Records below this version go to the legacy reader and cannot be written; versions 104 and 105
// use the current layout without section boxes, which start at 106.
constexpr int32_t kOldestCurrentVersion = 104;
constexpr int32_t kSectionBoxVersion = 106;
// The render flags every read (and written) node carries.
constexpr uint32_t kRenderFlagsAlways = 0x10080;
// The smallest node record: everything but the optional blocks.
constexpr int64_t kMinNodeRecordBytes = 4 + 4 + 32 + 1 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 +
                                        4 * 3 + 4 * 6 + 4 + 4 + 4 * 4 + 4 * 4;

// Optional blocks are preceded by a 32-bit word. Writing stores 1 or 0, reading takes a nonzero
// word as present, and a failed read leaves the argument as it was.
bool SerializePresence(bool& present, CIOStream& stream, bool write)
{
    int32_t word = present ? 1 : 0;
    if (!SerializeInt32(&word, stream, write))
        return false;
    present = word != 0;
    return true;
}

std::atomic<CShadedMesh::SoundTriggerReader> g_SoundTriggerReader{nullptr};

bool HasMeshExtension(const std::string& name)
{
    const char* extension = GetFileExtension(name.c_str());
    return extension != nullptr && strcasecmp(extension, "mesh") == 0;
}
} // namespace

bool CShadedMesh::Serialize(CIOStream& stream, bool write)
{
    // Serialize calls itself for the children, so the guard bounds the recursion that a damaged or
    // very deep record could cause.
    CDepthGuard depth;
    if (depth.TooDeep())
    {
        DebugPrintf("CShadedMesh: nodes nested deeper than %d in %s\n", kMaxTreeDepth,
                    stream.GetName().c_str());
        return false;
    }

    int32_t version = int32_t(m_nVersion);
    if (!SerializeInt32(&version, stream, write))
        return false;
    if (version > int32_t(kCurrentVersion))
    {
        DebugPrintf("CShadedMesh: node record version %d is newer than this program reads\n",
                    int(version));
        return false;
    }
    bool ok = true;
    if (version < kOldestCurrentVersion)
    {
        if (write)
        {
            DebugPrintf("CShadedMesh: node records of version %d cannot be written\n",
                        int(version));
            return false;
        }
        ok = LoadLegacyRecord(stream, version);
    }
    else
    {
        ok = write ? WriteRecordFields(stream, version) : ReadRecordFields(stream, version);
        // Collision data of another build's layout is made again here.
        if (ok && !write && m_pBSPData != nullptr &&
            m_pBSPData->m_nVersion != CMeshBSPData::kCurrentVersion)
        {
            m_pBSPData.reset();
            GetBSPData();
        }
    }

    // These run in both directions, even when the fields above failed, and they set bits without
    // clearing others. The children come after, from the highest index down: three children are
    // handled as 2, 1, 0, and a failure stops the loop.
    if ((m_nFlags & kNodeUsesBlend300) != 0)
        m_RenderFlags |= kFlagTranslucent;
    if ((m_nFlags & kNodeAllBlend200) != 0)
        m_RenderFlags |= kFlagOpaqueBelowFullOpacity;
    m_RenderFlags |= kRenderFlagsAlways;

    // Children are stored last-first.
    for (size_t i = m_Children.size(); ok && i-- > 0;)
        ok = m_Children[i]->Serialize(stream, write);

    // Runs for the root after its whole tree has been read; children have a parent and skip it, so
    // the tree loads materials once.
    if (ok && !write && m_pParent == nullptr)
    {
        // A mesh file brings its materials archive beside it; a record inside
        // a database or archive finds its materials already known by name.
        const CFileIOStream* file = dynamic_cast<const CFileIOStream*>(&stream);
        const bool fromMeshFile = file != nullptr && HasMeshExtension(stream.GetName());
        // A stream that is not a .mesh file falls back to the node's source file name, which may
        // be null; then no materials are loaded, yet the sound trigger reader still runs and
        // receives the null name.
        const char* meshName = fromMeshFile ? stream.GetName().c_str() : GetSourceFileName();
        if (GetMaterialLoading() && meshName != nullptr)
        {
            CProfiler& profiler = CProfiler::Get();
            profiler.BeginSection("SourceMesh:Textures", kProfileMeshLoading);
            LoadMaterials(meshName, true, !fromMeshFile);
            profiler.EndSection("SourceMesh:Textures", kProfileMeshLoading);
        }
        // Loaded once into a local, so a concurrent SetSoundTriggerReader(nullptr) cannot slip in
        // between the test and the call.
        if (SoundTriggerReader reader = g_SoundTriggerReader.load())
            reader(this, meshName);
        UpdateMaterialFlags();
    }
    return ok;
}

// Swaps in one step and returns the previous reader, so the caller can put it back; null turns the
// callback off.
CShadedMesh::SoundTriggerReader CShadedMesh::SetSoundTriggerReader(SoundTriggerReader reader)
{
    return g_SoundTriggerReader.exchange(reader);
}

// Mirrors ReadRecordFields field by field. Checks are spread between the writes, so a refusal can
// leave part of the record in the stream; EncodeFile writes to memory and drops it then.
bool CShadedMesh::WriteRecordFields(CIOStream& stream, int32_t version)
{
    // A buffer that GetGeometry does not return as a mesh geometry is refused, while a node with
    // no buffer at all is written without one.
    CMeshGeometry* geometry = GetGeometry();
    if (m_pGeometry != nullptr && geometry == nullptr)
    {
        DebugPrintf("CShadedMesh: %s holds draw-ready geometry, which is not stored\n", m_szName);
        return false;
    }
    if (version >= kSectionBoxVersion)
    {
        int32_t boxCount = 0;
        if (!m_SectionBoxes.empty())
        {
            boxCount = geometry != nullptr ? geometry->GetSectionCount() : 0;
            if (size_t(boxCount) != m_SectionBoxes.size())
            {
                DebugPrintf("CShadedMesh: %s has %d section boxes for %d sections\n", m_szName,
                            int(m_SectionBoxes.size()), int(boxCount));
                return false;
            }
        }
        if (!SerializeFloat(m_fSectionLimit, stream, true) ||
            !SerializeInt32(&boxCount, stream, true))
            return false;
        for (CBox& box : m_SectionBoxes)
        {
            if (!SerializeBox(box, stream, true))
                return false;
        }
    }
    if (!SerializeUInt32(&m_nFlags, stream, true) ||
        !SerializeByteBlock(m_szName, kNameSize, stream, true))
        return false;

    CSaveableElement* element = geometry;
    if (!SerializeSaveablePointer(element, stream, true))
        return false;

    // The reader refuses what does not line up: refuse to write it.
    if (m_FrameAttachMatrices.size() != m_AttachPoints.size() ||
        m_JointBindings.size() != m_AttachPoints.size())
    {
        DebugPrintf("CShadedMesh: %s keeps lists of attach points that differ in length\n",
                    m_szName);
        return false;
    }
    for (uint32_t index : m_ChildAttachIndices)
    {
        if (index >= m_AttachPoints.size())
        {
            DebugPrintf("CShadedMesh: %s hangs a child at attach point %u of %d\n", m_szName, index,
                        int(m_AttachPoints.size()));
            return false;
        }
    }
    int32_t attachCount = int32_t(m_AttachPoints.size());
    if (!SerializeInt32(&attachCount, stream, true))
        return false;
    for (auto& point : m_AttachPoints)
    {
        if (!WriteAttachEntry(stream, *point))
            return false;
    }
    // With one frame or none nothing is stored here, not even a count, and the reader decides the
    // same way from its own GetFrameCount. With 10 frames, each point stores either 0 or 10
    // followed by 10 matrices.
    const int32_t frames = GetFrameCount();
    if (frames > 1)
    {
        for (std::vector<CXForm>& matrices : m_FrameAttachMatrices)
        {
            if (!matrices.empty() && matrices.size() != size_t(frames))
            {
                DebugPrintf("CShadedMesh: %s keeps %d attach matrices for %d frames\n", m_szName,
                            int(matrices.size()), int(frames));
                return false;
            }
            int32_t count = matrices.empty() ? 0 : frames;
            if (!SerializeInt32(&count, stream, true))
                return false;
            for (CXForm& matrix : matrices)
            {
                if (!SerializeMatrix(matrix, stream, true))
                    return false;
            }
        }
    }
    // No length goes in front of the bindings: the reader takes the attach point count, which the
    // check above made equal.
    for (int32_t& binding : m_JointBindings)
    {
        if (!SerializeInt32(&binding, stream, true))
            return false;
    }

    int32_t childCount = int32_t(m_Children.size());
    if (!SerializeInt32(&childCount, stream, true))
        return false;
    for (uint32_t& index : m_ChildAttachIndices)
    {
        if (!SerializeUInt32(&index, stream, true))
            return false;
    }

    bool present = m_pBSPData != nullptr;
    if (!SerializePresence(present, stream, true) ||
        (present && !m_pBSPData->Serialize(stream, true)))
        return false;

    if (!SerializeUInt32(&m_nMaterialCount, stream, true) ||
        !SerializeUInt32(&m_nCoverageCount, stream, true))
        return false;
    // Children skip this block, as the reader does. The size must match because m_nCoverageCount
    // has just been stored as the length the reader will use.
    if (m_pParent == nullptr && m_nMaterialCount > 0)
    {
        if (m_TextureCoverage.size() != m_nCoverageCount)
        {
            DebugPrintf("CShadedMesh: %s has %d coverage values for a count of %u\n", m_szName,
                        int(m_TextureCoverage.size()), m_nCoverageCount);
            return false;
        }
        if (!SerializeFloats(m_TextureCoverage.data(), int(m_TextureCoverage.size()), stream, true))
            return false;
    }

    present = m_pTrackSet != nullptr;
    if (!SerializePresence(present, stream, true) ||
        (present && !m_pTrackSet->Serialize(stream, true)))
        return false;
    present = m_pSkeleton != nullptr;
    if (!SerializePresence(present, stream, true) ||
        (present && !m_pSkeleton->Serialize(stream, true)))
        return false;
    present = m_pWarpParameters != nullptr;
    if (!SerializePresence(present, stream, true) ||
        (present && !SerializeWarpBlock(*m_pWarpParameters, stream, true)))
        return false;

    // The bits every reader sets are stored set, so that a read mesh
    // writes the bytes it was read from.
    if ((m_nFlags & kNodeUsesBlend300) != 0)
        m_RenderFlags |= kFlagTranslucent;
    if ((m_nFlags & kNodeAllBlend200) != 0)
        m_RenderFlags |= kFlagOpaqueBelowFullOpacity;
    m_RenderFlags |= kRenderFlagsAlways;
    return SerializeTail(stream, true);
}

// Last part of the current record layout. The position range is stored twice; on reading, the
// first copy is dropped and the second fills m_PositionRange. The radius is held in a local and
// goes through its setter after the other values have arrived, so a failed read leaves
// m_BoundingRadius alone.
bool CShadedMesh::SerializeTail(CIOStream& stream, bool write)
{
    float positionRange = m_PositionRange;
    float radius = m_BoundingRadius;
    if (!SerializeUInt32(&m_RenderFlags, stream, write) ||
        !SerializeInt32(&m_OpacityRounding, stream, write) ||
        !SerializeFloats(&m_Centre.x, 3, stream, write) ||
        !SerializeBox(m_BoundingBox, stream, write) ||
        !SerializeFloat(positionRange, stream, write) || !SerializeFloat(radius, stream, write) ||
        !SerializeFloat(m_PositionStep, stream, write) ||
        !SerializeFloat(m_PositionRange, stream, write) ||
        !SerializeFloat(m_AttributeStep, stream, write) ||
        !SerializeFloat(m_AttributeRange, stream, write) ||
        !SerializeFloat(m_ExtraRange, stream, write) ||
        !SerializeFloat(m_InvExtraRange, stream, write) ||
        !SerializeFloat(m_InvPositionRange, stream, write) ||
        !SerializeFloat(m_InvAttributeRange, stream, write))
        return false;
    if (!write)
        SetBoundingRadius(radius);
    return true;
}

// Reads in the order of WriteRecordFields. List lengths are checked against the stream before the
// lists are filled, and on failure the node keeps what was read so far.
bool CShadedMesh::ReadRecordFields(CIOStream& stream, int32_t version)
{
    // Cleared before the version test, so a record of version 104 or 105 does not keep boxes from
    // an earlier read.
    m_SectionBoxes.clear();
    if (version >= kSectionBoxVersion)
    {
        int32_t boxCount = 0;
        if (!SerializeFloat(m_fSectionLimit, stream, false) ||
            !SerializeInt32(&boxCount, stream, false) ||
            !StreamFits(stream, boxCount, 24, "section boxes"))
            return false;
        for (int32_t i = 0; i < boxCount; ++i)
        {
            CBox box = {};
            if (!SerializeBox(box, stream, false))
                return false;
            m_SectionBoxes.push_back(box);
        }
    }
    if (!SerializeUInt32(&m_nFlags, stream, false) ||
        !SerializeByteBlock(m_szName, kNameSize, stream, false))
        return false;
    m_szName[kNameSize - 1] = '\0';

    // The geometry: absent gives a node without one; any class but a mesh
    // geometry is refused.
    CSaveableElement* element = nullptr;
    // The result is acted on further down, after the element has been deleted or handed to the
    // node; returning at once would leak a partly read geometry.
    const bool elementOk = SerializeSaveablePointer(element, stream, false);
    CMeshGeometry* geometry = dynamic_cast<CMeshGeometry*>(element);
    if (element != nullptr && geometry == nullptr)
    {
        DebugPrintf("CShadedMesh: %s stores a geometry of another class\n", m_szName);
        delete element;
        return false;
    }
    if (geometry != nullptr)
        geometry->m_pOwner = this;
    SetGeometryBuffer(geometry, true);
    if (!elementOk)
        return false;
    if (!m_SectionBoxes.empty() &&
        (geometry == nullptr || size_t(geometry->GetSectionCount()) != m_SectionBoxes.size()))
    {
        DebugPrintf("CShadedMesh: %s has %d section boxes for %d sections\n", m_szName,
                    int(m_SectionBoxes.size()),
                    geometry != nullptr ? int(geometry->GetSectionCount()) : 0);
        return false;
    }
    if (!ReadAttachPoints(stream, false))
        return false;

    const int32_t frames = GetFrameCount();
    if (frames > 1 && !ReadFrameAttachMatrices(stream, frames, false))
        return false;
    // On failure the list is brought back to one entry per attach point, with -1 in the added
    // ones, so that the lists stay equal in length, as WriteRecordFields requires.
    if (!ReadInt32Vector(m_JointBindings, int64_t(m_AttachPoints.size()), stream, "joint bindings"))
    {
        m_JointBindings.resize(m_AttachPoints.size(), -1);
        return false;
    }

    // A child takes at least 4 bytes for its attach index plus the smallest record, so a count too
    // large for the stream is refused before nodes are created.
    int32_t childCount = 0;
    if (!SerializeInt32(&childCount, stream, false) ||
        !StreamFits(stream, childCount, 4 + kMinNodeRecordBytes, "children") ||
        !ReadChildSlots(stream, childCount))
        return false;

    bool present = false;
    if (!SerializePresence(present, stream, false))
        return false;
    m_pBSPData.reset();
    if (present)
    {
        m_pBSPData = std::make_unique<CMeshBSPData>();
        if (!m_pBSPData->Serialize(stream, false))
            return false;
        // The face count is compared for the current version alone; data of another version is
        // discarded and made again in Serialize, so its count does not matter.
        const int32_t faces = geometry != nullptr ? geometry->GetFaceCount() : 0;
        if (m_pBSPData->m_nVersion == CMeshBSPData::kCurrentVersion &&
            m_pBSPData->m_nFaceCount != uint32_t(faces))
        {
            DebugPrintf("CShadedMesh: %s has collision data for %u faces and %d faces\n", m_szName,
                        m_pBSPData->m_nFaceCount, int(faces));
            return false;
        }
    }

    if (!SerializeUInt32(&m_nMaterialCount, stream, false) ||
        !SerializeUInt32(&m_nCoverageCount, stream, false))
        return false;
    // Coverage has one value per material slot.
    if (m_nMaterialCount > kMaxMaterials || m_nCoverageCount > kMaxMaterials)
    {
        DebugPrintf("CShadedMesh: %s claims %u materials and %u coverage values\n", m_szName,
                    m_nMaterialCount, m_nCoverageCount);
        return false;
    }
    // m_pParent tells a root from a child here because ReadChildSlots links a child before its
    // record is read.
    if (m_pParent == nullptr && m_nMaterialCount > 0)
    {
        if (!StreamFits(stream, m_nCoverageCount, 4, "coverage values"))
            return false;
        m_TextureCoverage.clear();
        for (uint32_t i = 0; i < m_nCoverageCount; ++i)
        {
            float value = 0.0f;
            if (!SerializeFloat(value, stream, false))
                return false;
            m_TextureCoverage.push_back(value);
        }
        ResetMaterialSlots();
    }

    // The track set, the skeleton and the warp block do not decide the
    // record's result; a block that fails leaves what it read.
    if (!SerializePresence(present, stream, false))
        return false;
    m_pTrackSet.reset();
    if (present)
    {
        m_pTrackSet = std::make_unique<CAnimTrackSet>();
        m_pTrackSet->Serialize(stream, false);
    }
    if (!SerializePresence(present, stream, false))
        return false;
    delete m_pSkeleton;
    m_pSkeleton = nullptr;
    if (present)
    {
        m_pSkeleton = new CSkeletonData;
        m_pSkeleton->Serialize(stream, false);
    }
    if (!SerializePresence(present, stream, false))
        return false;
    SetWarpParameters(nullptr);
    if (present)
    {
        SetWarpParameters(std::make_unique<CWarpParameters>());
        SerializeWarpBlock(*m_pWarpParameters, stream, false);
    }
    return SerializeTail(stream, false);
}

// A negative count asks for the number to be read from the stream; otherwise the caller supplies
// it. If the third of 5 entries fails, it still takes its place, the loop ends, and all three
// lists have 3 entries.
bool CShadedMesh::ReadAttachPoints(CIOStream& stream, bool legacy, int32_t count)
{
    m_AttachPoints.clear();
    m_FrameAttachMatrices.clear();
    m_JointBindings.clear();
    if (count < 0 && !SerializeInt32(&count, stream, false))
        return false;
    if (!StreamFits(stream, count, kAttachEntryBytes, "attach points"))
        return false;
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i)
    {
        std::unique_ptr<CAttachPoint> point;
        ok = ReadAttachEntry(stream, point, legacy);
        m_AttachPoints.push_back(std::move(point));
    }
    // The three lists keep one entry per attach point whatever was read.
    m_FrameAttachMatrices.resize(m_AttachPoints.size());
    m_JointBindings.resize(m_AttachPoints.size(), legacy ? -1 : 0);
    return ok;
}

bool CShadedMesh::ReadFrameAttachMatrices(CIOStream& stream, int32_t frames, bool legacy)
{
    std::vector<int32_t> flags;
    // Legacy records keep one flag per attach point in a table ahead of the matrices, and a
    // nonzero flag means a full set of frames. Current records put a count before each point's
    // matrices.
    if (legacy &&
        !ReadInt32Vector(flags, int64_t(m_AttachPoints.size()), stream, "per-frame flags"))
        return false;
    for (size_t i = 0; i < m_AttachPoints.size(); ++i)
    {
        int32_t count = 0;
        if (legacy)
            count = flags[i] != 0 ? frames : 0;
        else if (!SerializeInt32(&count, stream, false))
            return false;
        if (count == 0)
            continue;
        // An attach point moves with every frame of its node or not at all.
        if (count != frames)
        {
            DebugPrintf("CShadedMesh: %s has %d attach matrices for %d frames\n", m_szName,
                        int(count), int(frames));
            return false;
        }
        if (!StreamFits(stream, count, 48, "attach matrices"))
            return false;
        std::vector<CXForm>& matrices = m_FrameAttachMatrices[i];
        for (int32_t f = 0; f < count; ++f)
        {
            CXForm matrix;
            matrix.SetIdentity();
            if (!SerializeMatrix(matrix, stream, false))
                return false;
            matrices.push_back(matrix);
        }
    }
    return true;
}

// Replaces the children with empty nodes, one per stored index; Serialize fills them later. The
// old children are owned here and deleted first. The attach points must have been read, since the
// indices are checked against them.
bool CShadedMesh::ReadChildSlots(CIOStream& stream, int32_t childCount)
{
    for (CShadedMesh* child : m_Children)
        delete child;
    m_Children.clear();
    m_ChildAttachIndices.clear();
    std::vector<int32_t> indices;
    if (!ReadInt32Vector(indices, childCount, stream, "child attach indices"))
        return false;
    // Checked in a pass of its own before a node is made, so a bad index leaves the node with no
    // children instead of part of them.
    for (int32_t index : indices)
    {
        // Every child hangs at one of this node's attach points.
        if (index < 0 || size_t(index) >= m_AttachPoints.size())
        {
            DebugPrintf("CShadedMesh: %s hangs a child at attach point %d of %d\n", m_szName,
                        int(index), int(m_AttachPoints.size()));
            return false;
        }
    }
    for (int32_t index : indices)
    {
        // Parent and root are set now because reading the child depends on them: a child without a
        // parent would be read as a root, coverage values included.
        CShadedMesh* child = new CShadedMesh;
        child->m_pParent = this;
        child->m_pRoot = m_pRoot;
        m_Children.push_back(child);
        m_ChildAttachIndices.push_back(uint32_t(index));
    }
    return true;
}

void CShadedMesh::ResetMaterialSlots()
{
    const bool release = (m_nFlags & kNodeKeepMaterials) == 0;
    for (CMaterial*& material : m_Materials)
    {
        // The slot is cleared before Release, so it does not point at a material that the call may
        // destroy. With kNodeKeepMaterials the pointers are dropped without a release.
        CMaterial* held = material;
        material = nullptr;
        if (held != nullptr && release)
            held->Release();
    }
    m_Materials.assign(m_nMaterialCount, nullptr);
    m_bMaterialsLoaded = false;
}

// Changes the node as well as encoding it: the version is set to the current one and collision
// data may be built. On failure out is left as it was.
bool CShadedMesh::EncodeFile(std::vector<uint8_t>& out)
{
    m_nVersion = kCurrentVersion;
    // Animated meshes move their faces: collision data of the rest pose
    // would be wrong, so none is built.
    if (!m_pRoot->HasTransformTracks(true))
        BuildCollisionTree();
    CMemoryIOStream memory;
    if (!WriteToStream(memory, false, !HasDigest(), nullptr))
        return false;
    out.assign(memory.GetMemory(), memory.GetMemory() + memory.GetSize());
    return true;
}

// The materials archive goes first, and if it fails the mesh file is not touched. The mesh is then
// encoded in full before SaveFile runs, so a refused record leaves an existing file at path alone,
// though the new archive has already been written by then.
bool CShadedMesh::SaveToFile(const char* path, bool writeMaterials)
{
    if (path == nullptr)
        return false;
    if (writeMaterials && !WriteMaterialsArchive(path))
    {
        DebugPrintf("CShadedMesh: the materials of %s were not written\n", path);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!EncodeFile(bytes))
    {
        DebugPrintf("CShadedMesh: %s could not be written\n", path);
        return false;
    }
    if (!SaveFile(path, bytes.data(), uint32_t(bytes.size())))
    {
        DebugPrintf("CShadedMesh: cannot write %s\n", path);
        return false;
    }
    return true;
}

// Stops at a node with a skeleton or animation keys, which leaves its whole subtree out, not just
// that node.
void CShadedMesh::BuildCollisionTree()
{
    if (m_pSkeleton != nullptr || (m_pTrackSet != nullptr && m_pTrackSet->HasKeys()))
        return;
    GetBSPData();
    for (CShadedMesh* child : m_Children)
        child->BuildCollisionTree();
}
