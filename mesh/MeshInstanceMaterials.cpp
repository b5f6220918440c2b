/*
 * Chooses which material and which texture matrix a mesh instance shows, by laying per-instance
 * tables over the materials of its source mesh. An instance with m_pAnimOwner set uses that
 * owner's tables, so a group sharing one owner shows the same overrides. The tables stay empty
 * until a first write, which fills them with neutral entries: the mesh's own materials, or
 * identity matrices. UpdateTextureSets and UpdateTextureTransforms turn the current animation time
 * into such writes through SetMaterialOverride and SetTextureMatrix, and GetMaterial and
 * GetTextureMatrix read the results back.
 */
#include "mesh/MeshInstance.h"

#include "core/StringUtil.h"
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/DataAttachments.h"
#include "mesh/GeometryBuffer.h"
#include "mesh/Material.h"
#include "mesh/ShadedMesh.h"
#include "mesh/TextureBitmap.h"
#include "render/DDTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// A missing mesh counts as zero materials, so the callers' range tests fail before they would
// dereference the null mesh.
int32_t MaterialCount(CShadedMesh* mesh)
{
    return mesh ? mesh->GetMaterialCount() : 0;
}

CXForm IdentityXForm()
{
    CXForm identity;
    identity.SetIdentity();
    return identity;
}

// Which texture of a flip-book shows at a local time: the elapsed share of
// the record's textures after its first, held at the last one the set can
// show. -1 when the set shows none, so that a set without textures (or a
// record that starts past them) is left alone instead of reading before
// its list.
int64_t FlipBookFrame(const CAnimationSequence& record, float localTime, int32_t textureCount)
{
    // With m_Start 2, m_Count 4 and ten textures, limit is 6. A local time of 1 with m_InvDuration
    // 0.5 gives elapsed 1 * 0.5 * 4 = 2, hence frame 2 + 2 = 4. At local time 2 elapsed is 4, and
    // the resulting frame 6 is clamped to 5.
    const int64_t first = record.m_Start;
    const int64_t count = uint32_t(record.m_Count);
    const int64_t limit = std::min<int64_t>(textureCount, first + count);
    if (limit <= 0)
        return -1;
    const double elapsed = double(localTime) * double(record.m_InvDuration) * double(count);
    // Tested before the cast, because converting NaN, infinity or a value too large for int64_t is
    // undefined behaviour.
    if (!std::isfinite(elapsed) || elapsed >= double(limit))
        return limit - 1;
    const int64_t frame = int64_t(elapsed) + first;
    return std::clamp<int64_t>(frame, 0, limit - 1);
}
} // namespace

// On the draw road: marked hot, as CONTRIBUTING.md's benchmark notes say.
[[gnu::hot]] CMaterial* CMeshInstance::GetMaterial(int32_t index)
{
    // The index is checked against this instance's own mesh, even when the override table read
    // below belongs to the owner.
    if (!m_pSourceMesh || index < 0 || index >= m_pSourceMesh->GetMaterialCount())
        return nullptr;
    const CMeshInstance* owner = m_pAnimOwner ? m_pAnimOwner : this;
    // A null stored in the table is returned as null; the mesh's material is the fallback only for
    // an index the table does not reach.
    if (size_t(index) < owner->m_pMaterialOverrides.size())
        return owner->m_pMaterialOverrides[size_t(index)];
    return m_pSourceMesh->GetMaterial(index);
}

// The face's first UV page serves as the material index, so overrides apply here too, and a page
// outside the material range yields null through GetMaterial.
CMaterial* CMeshInstance::GetFaceMaterial(int32_t face)
{
    // The drawn geometry, packed or editable: the editable one is gone once
    // the mesh is prepared for the hardware road.
    CGeometryBuffer* geometry = m_pSourceMesh ? m_pSourceMesh->m_pGeometry : nullptr;
    if (!geometry || face < 0 || face >= geometry->GetFaceCount())
        return nullptr;
    return GetMaterial(geometry->GetFaceUVPage(face, 0));
}

// Null means that no matrix has been stored for the index. The pointer goes straight into the
// owner's vector, so a SetTextureMatrix call that grows the vector invalidates it.
CXForm* CMeshInstance::GetTextureMatrix(int32_t index)
{
    CMeshInstance* owner = m_pAnimOwner ? m_pAnimOwner : this;
    if (index < 0 || size_t(index) >= owner->m_pTextureMatrices.size())
        return nullptr;
    return &owner->m_pTextureMatrices[size_t(index)];
}

void CMeshInstance::SetTextureMatrix(int32_t index, const CXForm& matrix)
{
    CMeshInstance* owner = m_pAnimOwner ? m_pAnimOwner : this;
    const int32_t count = MaterialCount(owner->m_pSourceMesh);
    if (index < 0 || index >= count)
        return;
    // The first write sizes the table for the whole mesh at once; the identity fill leaves the
    // textures of the other materials untransformed.
    if (owner->m_pTextureMatrices.size() < size_t(count))
        owner->m_pTextureMatrices.resize(size_t(count), IdentityXForm());
    owner->m_pTextureMatrices[size_t(index)] = matrix;
}

// The result depends on the path taken: the material count for an index out of range, otherwise
// the index, or 0 if the unlit state changed. A recursive call on an instance that owns its table
// returns the number of child entries instead, null ones included.
int32_t CMeshInstance::SetMaterialOverride(int32_t index, CMaterial* material, bool recursive)
{
    CMeshInstance* owner = m_pAnimOwner ? m_pAnimOwner : this;
    if (owner != this)
    {
        // During a recursive walk an instance that borrows its table stops here: it writes nothing
        // and does not visit its children. Only a direct, non-recursive call is passed on to the
        // owner.
        if (recursive)
            return 0;
        return owner->SetMaterialOverride(index, material, false);
    }

    const int32_t count = MaterialCount(m_pSourceMesh);
    if (index < 0 || index >= count)
        return count;
    if (m_pMaterialOverrides.size() < size_t(count))
    {
        // Once the table exists GetMaterial reads from it, so the new slots must start with the
        // mesh's own materials; left null, they would hide the materials nobody has overridden.
        const size_t filled = m_pMaterialOverrides.size();
        m_pMaterialOverrides.resize(size_t(count), nullptr);
        for (size_t i = filled; i < size_t(count); ++i)
            m_pMaterialOverrides[i] = m_pSourceMesh->GetMaterial(int32_t(i));
    }

    CMaterial* old = m_pMaterialOverrides[size_t(index)];
    // The new texture is wanted at least as large as the one it replaces
    // was drawn, so that it does not show blurred until the renderer has
    // measured it.
    if (CDDTexture* texture = material ? material->GetDeviceTexture() : nullptr)
    {
        CDDTexture* oldTexture = old ? old->GetDeviceTexture() : nullptr;
        const CTextureBitmap* bitmap = material->GetTextureBitmap();
        // If the old texture wanted 256, the new one is asked for 256. Without an old texture the
        // bitmap's width is used, or 0 when there is no bitmap either.
        texture->RequestSize(oldTexture ? oldTexture->GetDesiredSize()
                                        : float(bitmap ? bitmap->GetWidth() : 0));
    }

    // Stored before the notification below, so that a GetMaterial call made in response already
    // finds the new material.
    m_pMaterialOverrides[size_t(index)] = material;
    int32_t result = index;
    // A null material counts as lit, so replacing an unlit material with null also triggers the
    // notification.
    const uint32_t oldUnlit = old ? old->m_MaterialFlags & CMaterial::kUnlit : 0;
    const uint32_t newUnlit = material ? material->m_MaterialFlags & CMaterial::kUnlit : 0;
    if (oldUnlit != newUnlit)
    {
        // Lit and unlit faces take different vertex colours: on every
        // instance that reads this override table.
        NotifyMaterialLightingChanged(index, newUnlit != 0);
        result = 0;
    }

    if (!recursive)
        return result;
    if (m_Children.empty())
        return 0;
    for (const ChildEntry& child : m_Children)
        if (child.m_pInstance)
            child.m_pInstance->SetMaterialOverride(index, material, true);
    return int32_t(m_Children.size());
}

void CMeshInstance::NotifyMaterialLightingChanged(int32_t index, bool unlit)
{
    // An explicit stack keeps `this` fixed as the owner that children are compared with. A child
    // with a different owner, or none, is not entered, and neither is anything beneath it.
    std::vector<CMeshInstance*> pending{this};
    while (!pending.empty())
    {
        CMeshInstance* instance = pending.back();
        pending.pop_back();
        instance->OnMaterialLightingChanged(index, unlit);
        for (const ChildEntry& child : instance->m_Children)
            if (child.m_pInstance && child.m_pInstance->m_pAnimOwner == this)
                pending.push_back(child.m_pInstance);
    }
}

int32_t CMeshInstance::GetTextureSetCount() const
{
    const CMeshInstance* owner = m_pAnimOwner ? m_pAnimOwner : this;
    return int32_t(owner->m_TextureSets.size());
}

// The entry lives in the owner's vector, so the pointer holds only until that vector is resized.
CMeshInstance::TextureSetEntry* CMeshInstance::GetTextureSetEntry(int32_t index)
{
    CMeshInstance* owner = m_pAnimOwner ? m_pAnimOwner : this;
    if (index < 0 || size_t(index) >= owner->m_TextureSets.size())
        return nullptr;
    return &owner->m_TextureSets[size_t(index)];
}

// Returns the index of the first set that matches, ignoring case, or -1. Sets without an
// attachment are skipped but still take up an index.
int32_t CMeshInstance::FindTextureSet(const char* name, bool substring)
{
    CMeshInstance* owner = m_pAnimOwner ? m_pAnimOwner : this;
    if (owner != this)
        return owner->FindTextureSet(name, true);
    if (!name)
        return -1;
    for (size_t i = 0; i < m_TextureSets.size(); ++i)
    {
        const CMultiTextureAttachment* set = m_TextureSets[i].m_pSet;
        if (!set)
            continue;
        // The stored name need not be terminated.
        const std::string own(set->m_Name, strnlen(set->m_Name, sizeof(set->m_Name)));
        if (substring ? FindSubstringNoCase(own.c_str(), name) != nullptr
                      : strcasecmp(own.c_str(), name) == 0)
            return int32_t(i);
    }
    return -1;
}

void CMeshInstance::SetTextureSetFrame(int32_t set, int32_t frame, bool recursive)
{
    // An instance that borrows its tables skips its own sets but still hands the call to its
    // children below.
    if ((!m_pAnimOwner || m_pAnimOwner == this) && set >= 0 && size_t(set) < m_TextureSets.size())
    {
        CMultiTextureAttachment* textures = m_TextureSets[size_t(set)].m_pSet;
        if (textures && frame >= 0 && size_t(frame) < textures->m_MaterialIndices.size())
        {
            // This flag stops UpdateTextureSets from restoring the slot's own material. It does
            // not hold off a flip-book record, which still replaces the chosen frame while it
            // drives the set.
            textures->m_Flags |= CMultiTextureAttachment::kFlagManual;
            const int32_t material = textures->m_MaterialIndices[size_t(frame)];
            // A frame naming no material of the mesh leaves the slot as it is.
            if (material >= 0 && material < MaterialCount(m_pSourceMesh))
                SetMaterialOverride(textures->m_MaterialSlot, m_pSourceMesh->GetMaterial(material),
                                    false);
        }
    }
    if (recursive)
        for (const ChildEntry& child : m_Children)
            if (child.m_pInstance)
                child.m_pInstance->SetTextureSetFrame(set, frame, true);
}

void CMeshInstance::UpdateTextureSets(const CAnimationSequence* sequence)
{
    // The marks are rebuilt on each call: cleared here, set for the sets a record drives, then
    // read by the last loop to find the slots to restore. With a null sequence no set is marked,
    // so those without the manual flag go back to their own material.
    for (TextureSetEntry& entry : m_TextureSets)
        entry.m_bInUse = 0;
    const float time = GetCurrentAnimTime();
    const int32_t materialCount = MaterialCount(m_pSourceMesh);
    // Records are fetched by ordinal until none is left. If two of them name the same set, the
    // later one's material stays.
    for (int n = 0;; ++n)
    {
        const CAnimationSequence* record =
            sequence ? sequence->FindSubSequence(CAnimationSequence::kKindFlipBook, n) : nullptr;
        if (!record)
            break;
        const int32_t setIndex = record->m_Extra;
        if (setIndex < 0 || size_t(setIndex) >= m_TextureSets.size())
            continue;
        TextureSetEntry& entry = m_TextureSets[size_t(setIndex)];
        CMultiTextureAttachment* set = entry.m_pSet;
        if (!set)
            continue;
        // Marked before the frame is known, so a driven set that yields no usable frame keeps its
        // present material instead of being reset.
        entry.m_bInUse = 1;
        // The range test relies on the looping modes lying next to each other in the enumeration,
        // from kModeLoop to kModeReverseLoop.
        if (record->m_Mode >= CAnimationSequence::kModeLoop &&
            record->m_Mode <= CAnimationSequence::kModeReverseLoop)
            set->m_Flags |= CMultiTextureAttachment::kFlagLooping;
        const int64_t frame = FlipBookFrame(*record, record->GetLocalTime(time),
                                            int32_t(set->m_MaterialIndices.size()));
        if (frame < 0)
            continue;
        const int32_t material = set->m_MaterialIndices[size_t(frame)];
        if (material >= 0 && material < materialCount)
            SetMaterialOverride(set->m_MaterialSlot, m_pSourceMesh->GetMaterial(material), false);
    }

    // Sets no flip-book drives show their slot's own material again, unless
    // a frame was chosen by hand.
    for (const TextureSetEntry& entry : m_TextureSets)
    {
        const CMultiTextureAttachment* set = entry.m_pSet;
        if (!set || entry.m_bInUse || (set->m_Flags & CMultiTextureAttachment::kFlagManual))
            continue;
        // The slot number is itself a material index of the mesh, so writing material number
        // `slot` into that slot undoes the override.
        const int32_t slot = set->m_MaterialSlot;
        if (slot >= 0 && slot < materialCount)
            SetMaterialOverride(slot, m_pSourceMesh->GetMaterial(slot), false);
    }
}

void CMeshInstance::UpdateTextureTransforms(const CAnimationSequence* sequence)
{
    // The list of animated materials comes from the root, while the materials and their tracks are
    // looked up in this instance's own mesh, which may have fewer; an index it lacks gives no
    // track.
    const CMeshInstance* root = m_pRoot ? m_pRoot : this;
    if (root->m_AnimatedTextureMaterials.empty())
        return;
    const CAnimationSequence* keys =
        sequence ? sequence->FindSubSequence(CAnimationSequence::kKindTransformKeys, 0) : nullptr;
    const CXForm identity = IdentityXForm();
    for (const int32_t index : root->m_AnimatedTextureMaterials)
    {
        if (m_pTextureMatrices.empty())
            SetTextureMatrix(index, identity);
        CMaterial* material = index >= 0 && index < MaterialCount(m_pSourceMesh)
                                  ? m_pSourceMesh->GetMaterial(index)
                                  : nullptr;
        const CAnimTrack* track = material ? material->GetAnimTrack() : nullptr;
        if (!track)
            continue;
        if (!keys)
        {
            // Without transform keys the matrix goes back to identity; otherwise the last sampled
            // one would stay on the texture.
            SetTextureMatrix(index, identity);
            continue;
        }
        const float local = keys->GetLocalTime(GetCurrentAnimTime());
        // The sum is a position in frames, which m_FramePeriod turns into track time. With m_Start
        // 30, local time 2, m_Rate 10 and a period of 0.1 it gives 0.1 * (30 + 20) = 5.
        const float trackTime =
            track->m_FramePeriod * (float(uint32_t(keys->m_Start)) + local * keys->m_Rate);
        CXForm matrix;
        CTrackInterval interval = {0.0f, 0.0f};
        track->SampleXForm(trackTime, matrix, interval);
        SetTextureMatrix(index, matrix);
    }
}
