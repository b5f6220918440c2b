/*
 * Keeps a skeleton's joints together with the inverse of each joint's world bind transform, and
 * moves them to and from a stream. Serialize handles the current layout, where the inverses are
 * stored. ReadLegacy handles the older one, which holds skin weights instead, and computes the
 * inverses itself. Both read joints through ReadJoints, which insists that parents come before
 * children; ComputeInverseBindTransforms relies on that order.
 */
#include "mesh/SkeletonData.h"

#include "core/Serialize.h"
#include "mesh/MeshGeometry.h"
#include "mesh/SkinWeights.h"
#include "mesh/StreamCounts.h"
#include "platform/DebugPrint.h"

#include <cstring>
#include <memory>
#include <utility>

namespace
{
// One stored joint: 48 bytes of transform, 4 each for parent and name key, and the rest for the
// name block.
constexpr int64_t kJointBytes = 116;

bool SerializeXForm(CXForm& xform, CIOStream& stream, bool write)
{
    // Nine orientation values row by row, then three for the position: 48 bytes in all.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!SerializeInt32(&xform.orientation.row[r][c], stream, write))
                return false;
    for (int c = 0; c < 3; ++c)
        if (!SerializeInt32(&xform.position[c], stream, write))
            return false;
    return true;
}

bool SerializeJoint(SkeletonJoint& joint, CIOStream& stream, bool write)
{
    if (!SerializeXForm(joint.m_LocalBind, stream, write) ||
        !SerializeInt32(&joint.m_Parent, stream, write) ||
        !SerializeByteBlock(joint.m_Name, int(sizeof(joint.m_Name)), stream, write) ||
        !SerializeInt32(&joint.m_NameKey, stream, write))
        return false;
    // A stored name may fill its whole block, so the last byte is forced to end it before the name
    // is used as a string.
    if (!write)
        joint.m_Name[sizeof(joint.m_Name) - 1] = '\0';
    return true;
}

// Parents come before their children: anything else would walk outside the
// joints or in circles.
bool ParentsValid(const std::vector<SkeletonJoint>& joints)
{
    for (size_t j = 0; j < joints.size(); ++j)
    {
        const int32_t parent = joints[j].m_Parent;
        // -1 marks a joint without a parent. Joint 3 may name -1 to 2, and joint 0 can only have
        // -1.
        if (parent < -1 || parent >= int32_t(j))
        {
            DebugPrintf("CSkeletonData: joint %d names parent %d\n", int(j), int(parent));
            return false;
        }
    }
    return true;
}

bool ReadJoints(std::vector<SkeletonJoint>& joints, int32_t count, CIOStream& stream,
                int64_t bytesAfterEach)
{
    // bytesAfterEach covers data that follows the joints, one block per joint. With 48 for the
    // inverses, 10 joints need 10 * 164 = 1640 bytes. The test comes before the list is allocated
    // from a count in the file.
    if (!mesh_stream::CountFits(stream, count, kJointBytes + bytesAfterEach))
    {
        DebugPrintf("CSkeletonData: %d joints run past the data\n", int(count));
        return false;
    }
    joints.assign(size_t(count), SkeletonJoint());
    for (SkeletonJoint& joint : joints)
        if (!SerializeJoint(joint, stream, false))
            return false;
    return ParentsValid(joints);
}
} // namespace

SkeletonJoint::SkeletonJoint()
{
    m_LocalBind.SetIdentity();
}

bool CSkeletonData::Serialize(CIOStream& stream, bool write)
{
    if (write)
    {
        int32_t version = kVersion;
        int32_t count = GetJointCount();
        bool ok = SerializeInt32(&version, stream, true) && SerializeInt32(&count, stream, true);
        // All joints go out first and all inverses after them, not in pairs; the reader below
        // expects the same.
        for (size_t j = 0; ok && j < m_Joints.size(); ++j)
            ok = SerializeJoint(m_Joints[j], stream, true);
        for (int32_t j = 0; ok && j < count; ++j)
        {
            CXForm inverse;
            inverse.SetIdentity();
            // A joint without a computed inverse is written with the identity, so the stream holds
            // as many transforms as its count promises.
            if (size_t(j) < m_InverseBind.size())
                inverse = m_InverseBind[size_t(j)];
            ok = SerializeXForm(inverse, stream, true);
        }
        return ok;
    }
    int32_t version = 0, count = 0;
    if (!SerializeInt32(&version, stream, false))
        return false;
    if (version != kVersion)
    {
        DebugPrintf("CSkeletonData: unknown version %d\n", int(version));
        return false;
    }
    // Everything is read into a separate object and moved over at the end, so a failed read leaves
    // this skeleton as it was.
    CSkeletonData read;
    if (!SerializeInt32(&count, stream, false) || !ReadJoints(read.m_Joints, count, stream, 48))
        return false;
    read.m_InverseBind.assign(size_t(count), CXForm());
    for (CXForm& inverse : read.m_InverseBind)
        if (!SerializeXForm(inverse, stream, false))
            return false;
    *this = std::move(read);
    return true;
}

bool CSkeletonData::ReadLegacy(CIOStream& stream, CMeshGeometry* geometry)
{
    int32_t version = 0;
    const bool readVersion = SerializeInt32(&version, stream, false);
    bool ok = readVersion;
    if (readVersion && version == kLegacyVersion)
    {
        int32_t counts[4] = {0, 0, 0, 0}; // joints, influence limit, vertices, influences
        // After a failure the remaining reads are skipped and their counts stay 0.
        for (int32_t& count : counts)
            ok = ok && SerializeInt32(&count, stream, false);
        std::vector<SkeletonJoint> joints;
        // Freed here if reading fails or no geometry was given; otherwise the geometry receives
        // the pointer.
        auto weights = std::make_unique<CSkinWeights>();
        weights->m_InfluenceLimit = counts[1];
        weights->m_JointCount = counts[0];
        weights->m_VertexCount = counts[2];
        ok = ok && ReadJoints(joints, counts[0], stream, 0) &&
             weights->SerializeTables(stream, false, counts[2], counts[3]);
        // Joints and weights are taken over together, only once both have been read in full.
        if (ok)
        {
            m_Joints = std::move(joints);
            if (geometry)
                geometry->SetSkinWeights(weights.release());
        }
    }
    // Runs after a failed read as well, so the inverse list matches the joints in length in either
    // case.
    ComputeInverseBindTransforms();
    m_Version = kVersion;
    return ok;
}

void CSkeletonData::ComputeInverseBindTransforms()
{
    m_InverseBind.assign(m_Joints.size(), CXForm());
    // Walks in index order, so a parent's entry is finished before its children need it. A joint
    // whose parent index is not below its own is treated as a root.
    for (size_t j = 0; j < m_Joints.size(); ++j)
    {
        const SkeletonJoint& joint = m_Joints[j];
        CXForm parentWorld;
        parentWorld.SetIdentity();
        if (joint.m_Parent >= 0 && size_t(joint.m_Parent) < j)
        {
            // The parent's entry is its inverse world bind transform; its
            // world bind transform is the identity seen from that entry.
            CXForm identity;
            identity.SetIdentity();
            m_InverseBind[size_t(joint.m_Parent)].GetRelativeXForm(identity, parentWorld);
        }
        CXForm world;
        // The joint's local transform is carried through its parent's world transform; the result
        // is then inverted as a 4x4 matrix.
        parentWorld.Compose(joint.m_LocalBind, world);
        CMatrix4 m = world.GetMatrix4();
        m.Invert(0.0);
        m_InverseBind[j].FromMatrix4(m);
    }
}

int32_t CSkeletonData::FindJoint(const SkeletonJoint& name) const
{
    for (size_t j = 0; j < m_Joints.size(); ++j)
    {
        // The key is a quick first test and the text decides, so two names sharing a key are still
        // told apart. The length limit keeps the comparison inside the name block. Only the key
        // and name of the argument are read, and the first match wins.
        if (m_Joints[j].m_NameKey == name.m_NameKey &&
            std::strncmp(m_Joints[j].m_Name, name.m_Name, sizeof(name.m_Name)) == 0)
            return int32_t(j);
    }
    return -1;
}

void CSkeletonData::Clear()
{
    // Both lists go together because their entries correspond by joint index.
    m_Joints.clear();
    m_InverseBind.clear();
}
