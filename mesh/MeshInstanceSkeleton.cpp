/*
 * Builds the joints a mesh instance is skinned with, chooses how its vertices are fetched, and
 * keeps its morph weights current. InitSkeleton either makes joint instances or borrows the parent
 * instance's, so a parent must be set up before its skinned parts. InitVertexFetch reads the bone
 * pointer and so belongs after InitSkeleton. UpdateMorphWeights then works on the morph record
 * that InitVertexFetch makes for geometry with several frames.
 */
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/BonePalette.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/SkeletonData.h"
#include "mesh/SkeletonNodeInstance.h"
#include "mesh/VertexFetchInterface.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace
{
// A name may fill its whole field with no terminating zero, so the length is bounded by the
// field's size.
std::string_view BoundedName(const char* name, size_t size)
{
    return std::string_view(name, strnlen(name, size));
}

// The first track whose stored key and exact name are the joint's.
CAnimTrack* FindJointTrack(const CAnimTrackSet& tracks, const SkeletonJoint& joint)
{
    const std::string_view name = BoundedName(joint.m_Name, sizeof(joint.m_Name));
    for (int i = 0; i < tracks.GetTrackCount(); ++i)
    {
        CAnimTrack* track = tracks.GetTrack(i);
        // The key comparison is a cheap filter; the name comparison settles two names that share a
        // key.
        if (track && track->m_NameKey == joint.m_NameKey &&
            BoundedName(track->m_Name, sizeof(track->m_Name)) == name)
            return track;
    }
    return nullptr;
}
} // namespace

CSkeletonNodeInstance* CMeshInstance::GetJointInstance(int32_t joint) const
{
    if (!m_ppBones || joint < 0 || joint >= m_nJointCount)
        return nullptr;
    return m_ppBones[joint];
}

// The result points at a member that the next call overwrites, so a caller must finish with one
// section's palette before asking for another's. Null means there are no bones or no palette for
// the section.
const CRenderableInstance::CBonePalette* CMeshInstance::GetSectionBonePalette(int32_t section)
{
    CGeometryBuffer* geometry = m_pSourceMesh ? m_pSourceMesh->m_pGeometry : nullptr;
    const ::CBonePalette* palettes = geometry ? geometry->GetBonePalettes() : nullptr;
    if (!palettes || !m_ppBones)
        return nullptr;
    const int32_t index = palettes->GetPaletteIndex(section);
    const int32_t* joints = palettes->GetPalette(index);
    if (!joints)
        return nullptr;
    m_SectionPalette.m_Index = index;
    // A negative width is taken as zero, which keeps the end of the copied range from falling
    // before its start.
    m_SectionPalette.m_Bones.assign(joints, joints + std::max(palettes->m_Width, 0));
    return &m_SectionPalette;
}

bool CMeshInstance::GetBoneWorldMatrix(int32_t bone, CMatrix4& out)
{
    CSkeletonNodeInstance* joint = GetJointInstance(bone);
    if (!joint)
        return false;
    // Skin transforms are brought up to date on demand, so a joint nobody asks about costs nothing
    // here.
    if (!(joint->m_Flags & CSkeletonNodeInstance::kSkinValid))
        joint->UpdateSkinTransform();
    joint->m_SkinXForm.BuildMatrix4(out);
    return true;
}

// Without a skeleton or joints the bone pointer is left as it was, and InitVertexFetch goes by
// that pointer.
void CMeshInstance::InitSkeleton()
{
    CShadedMesh* source = m_pSourceMesh;
    if (!source || !source->m_pSkeleton)
        return;
    CShadedMesh* root = source->GetRoot();
    // A skinned part of a tree moves with the joints its parent built.
    if (m_pParent && root && root != source)
    {
        if (root->m_pSkeleton)
        {
            // The joints are borrowed, not copied: the parent instance owns them and must outlive
            // this one's use of them.
            m_ppBones = m_pParent->m_ppBones;
            m_nJointCount = m_ppBones ? m_pParent->m_nJointCount : 0;
        }
        else
        {
            const char* file = source->GetSourceFileName();
            if (!file)
                file = root->GetSourceFileName();
            DebugPrintf("CMeshInstance: Warning - Skeleton Data Not Found in Root! - %s\n",
                        file ? file : "");
        }
        return;
    }

    const CSkeletonData& skeleton = *source->m_pSkeleton;
    const int32_t count = skeleton.GetJointCount();
    if (count <= 0)
        return;
    m_pJointInstances = std::make_unique<CSkeletonNodeInstance[]>(size_t(count));
    m_JointPointers.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        m_JointPointers[size_t(i)] = &m_pJointInstances[size_t(i)];
    // The bone pointer aims into the vector's storage, so resizing m_JointPointers later would
    // leave it dangling, here and in each child that borrowed it.
    m_ppBones = m_JointPointers.data();
    m_nJointCount = count;

    const CAnimTrackSet* tracks = source->m_pTrackSet.get();
    for (int32_t i = 0; i < count; ++i)
    {
        const SkeletonJoint& joint = skeleton.m_Joints[size_t(i)];
        CSkeletonNodeInstance* node = m_ppBones[i];
        node->Bind(this, i);
        // Parents come before their children (the skeleton reader checks),
        // so the parent's instance is already placed.
        CXFormNode* parent = this;
        if (joint.m_Parent >= 0 && joint.m_Parent < i)
            parent = m_ppBones[joint.m_Parent];
        // A joint with parent -1 hangs from the mesh instance itself, so moving the instance
        // carries the whole skeleton along.
        parent->AddChild(node, &joint.m_LocalBind);
        if (tracks)
        {
            if (CAnimTrack* track = FindJointTrack(*tracks, joint))
                node->SetAnimTrack(track);
        }
    }
}

// Morphing takes precedence over skinning: geometry with more than one frame gets the morph fetch
// even when bones exist.
void CMeshInstance::InitVertexFetch()
{
    CGeometryBuffer* geometry = m_pSourceMesh ? m_pSourceMesh->m_pGeometry : nullptr;
    if (geometry && geometry->GetFrameCount() > 1)
        m_pMorph = std::make_unique<CMorphRecord>();
    if (m_pMorph)
        m_pVertexFetch = std::make_unique<CMorphVertexFetchInterface>(this);
    else if (m_ppBones)
        m_pVertexFetch = std::make_unique<CBlendedVertexFetchInterface>(this);
    else
        m_pVertexFetch = std::make_unique<CRigidVertexFetchInterface>(this);
}

// Evaluates the first track's morph channels at the current animation time and packs up to four
// weights with their frames. An early return leaves the previous weights in place.
void CMeshInstance::UpdateMorphWeights(const CAnimationSequence* sequence)
{
    if (!m_pMorph || !sequence || !m_pSourceMesh || !m_pSourceMesh->m_pTrackSet)
        return;
    const CAnimTrack* track = m_pSourceMesh->m_pTrackSet->GetTrack(0);
    if (!track || !track->m_pMorph || track->m_pMorph->m_Channels.empty())
        return;
    const CAnimationSequence* keys =
        sequence->FindSubSequence(CAnimationSequence::kKindTransformKeys, 0);
    if (!keys)
        return;

    const float local = keys->GetLocalTime(GetCurrentAnimTime());
    const float time =
        track->m_FramePeriod * (float(uint32_t(keys->m_Start)) + local * keys->m_Rate);
    float weights[4];
    int32_t channels[4];
    // The interval found last time is passed in and the new one stored, so the track search
    // carries its position from one update to the next.
    CTrackInterval interval = {m_pMorph->m_IntervalStart, m_pMorph->m_IntervalEnd};
    track->EvalMorphWeights(time, weights, channels, interval);
    m_pMorph->m_IntervalStart = interval.start;
    m_pMorph->m_IntervalEnd = interval.end;

    // A channel weights the vertex frame of its index. One that names a
    // frame the geometry does not hold (or one a byte cannot address) is
    // dropped and the others take its share, rather than blending a wrong
    // frame or the origin into the shape.
    CGeometryBuffer* geometry = m_pSourceMesh->m_pGeometry;
    const int32_t frames = geometry ? geometry->GetFrameCount() : 0;
    float sum = 0.0f;
    int taken = 0;
    bool dropped = false;
    for (int k = 0; k < 4; ++k)
    {
        if (weights[k] == 0.0f)
            continue;
        if (channels[k] < 0 || channels[k] >= frames || channels[k] > 255)
        {
            dropped = true;
            continue;
        }
        // Accepted channels are packed to the front, so taken can lag behind k and the unused
        // slots all lie at the end.
        m_pMorph->m_Weights[taken] = weights[k];
        m_pMorph->m_Frames[taken] = uint8_t(channels[k]);
        sum += weights[k];
        ++taken;
    }
    for (int k = taken; k < 4; ++k)
    {
        m_pMorph->m_Weights[k] = 0.0f;
        m_pMorph->m_Frames[k] = 0;
    }
    // With no usable channel, frame 0 is shown at full weight. Otherwise weights are rescaled only
    // after a drop: 0.5 and 0.3 left from a set that lost 0.2 become 0.625 and 0.375.
    if (taken == 0)
        m_pMorph->m_Weights[0] = 1.0f;
    else if (dropped)
        for (int k = 0; k < taken; ++k)
            m_pMorph->m_Weights[k] /= sum;
}
