#pragma once

#include "core/math/XForm.h"

#include <cstdint>
#include <vector>

class CIOStream;
class CMeshGeometry;

// One joint of a skeleton: its bind transform relative to its parent, the
// parent (-1 for a root; parents come before their children), and its name
// with the 32-bit key stored beside it.
struct SkeletonJoint
{
    SkeletonJoint();

    CXForm m_LocalBind;
    int32_t m_Parent = -1;
    char m_Name[60] = {};
    int32_t m_NameKey = 0;
};

// The skeleton of a skinned mesh node: the joint hierarchy in bind pose and,
// per joint, the inverse of its world bind transform.
class CSkeletonData
{
public:
    static constexpr int32_t kVersion = 200;
    static constexpr int32_t kLegacyVersion = 100;

    // Version 200. Reading checks the joint count against the data and each
    // parent against the joints before it; a failed read leaves the skeleton
    // as it was.
    bool Serialize(CIOStream& stream, bool write);
    // The older skeleton-and-skin block: only version 100 carries data; its
    // skin weights go to the geometry. The inverse bind transforms are
    // always recomputed and the version becomes 200.
    bool ReadLegacy(CIOStream& stream, CMeshGeometry* geometry);
    void ComputeInverseBindTransforms();
    // The first joint whose key and name (case-sensitive) both match, or -1.
    int32_t FindJoint(const SkeletonJoint& name) const;
    void Clear();
    int32_t GetJointCount() const { return int32_t(m_Joints.size()); }

    int32_t m_Version = kVersion;
    std::vector<SkeletonJoint> m_Joints;
    std::vector<CXForm> m_InverseBind;
};
