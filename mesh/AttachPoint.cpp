/*
 * Creates attach points by their stored type number and holds the payload code of the plainest
 * types, plus the bounded stream reads that payload readers share. CreateAttachPoint picks the
 * class and stamps the type; Serialize or InitFromNode can then fill the object it returns. A text
 * point can also be resolved to a file, by trying paths from the most literal to the loosest.
 */
#include "mesh/AttachPoint.h"

#include "assets/SourceDataSet.h"
#include "core/IOStream.h"
#include "core/Serialize.h"
#include "mesh/AnimationInfo.h"
#include "mesh/DataAttachments.h"
#include "mesh/ShapeAttachments.h"
#include "platform/DebugPrint.h"

#include <algorithm>

namespace attach_detail
{
bool StreamHolds(CIOStream& stream, int64_t bytes)
{
    const int64_t remaining = stream.GetRemainingBytes();
    // A negative remaining count means the stream cannot tell its length; the request then passes,
    // and the read itself has to detect a short stream.
    return bytes >= 0 && (remaining < 0 || bytes <= remaining);
}

bool ReadBlob(CIOStream& stream, int32_t size, std::vector<uint8_t>& out)
{
    out.clear();
    if (size < 0 || !StreamHolds(stream, size))
        return false;
    // Grown as the bytes arrive, so that a size from a stream that cannot
    // tell its length allocates no more than it delivers.
    constexpr int32_t kChunk = 1 << 16;
    // For a size of 150000 the steps are 65536, 65536 and 18928 bytes; a size of 0 skips the loop
    // and succeeds with an empty block.
    while (int32_t(out.size()) < size)
    {
        const int32_t step = std::min(kChunk, size - int32_t(out.size()));
        const size_t at = out.size();
        out.resize(at + size_t(step));
        if (stream.ReadFromStream(out.data() + at, 1, step) != step)
        {
            out.clear();
            return false;
        }
    }
    return true;
}
} // namespace attach_detail

CAttachPoint::CAttachPoint()
{
    m_Matrix.SetIdentity();
}

CAttachPoint::~CAttachPoint() = default;

bool CAttachPoint::Serialize(CIOStream& /*stream*/, bool /*write*/, int32_t /*dataSize*/)
{
    // Succeeds without moving a byte, so a type that does not override this leaves the stream
    // where it was.
    return true;
}

bool CAttachPoint::InitFromNode(const char* /*text*/, const CAttachNodeShape& /*node*/)
{
    return false;
}

bool CGenericAttachPoint::Serialize(CIOStream& /*stream*/, bool /*write*/, int32_t /*dataSize*/)
{
    return true;
}

bool CGenericAttachPoint::InitFromNode(const char* /*text*/, const CAttachNodeShape& /*node*/)
{
    return true;
}

bool CStringAttach::Serialize(CIOStream& stream, bool write, int32_t /*dataSize*/)
{
    return SerializeZString(&m_Text, stream, write);
}

bool CStringAttach::InitFromNode(const char* text, const CAttachNodeShape& /*node*/)
{
    m_Text = text ? text : "";
    return true;
}

bool CStringAttach::ResolveFilePath(const char* meshFileName, std::string& path) const
{
    path = m_Text;
    if (AssetOrFileExists(path.c_str()))
        return true;
    const std::string mesh = meshFileName ? meshFileName : "";
    const size_t slash = mesh.find_last_of("\\/");
    // With the mesh "c:/game/data/props/crate.msh" and the text "art/wood.dds", folder becomes
    // "data/props/" and the paths tried are "art/wood.dds", "data/props/art/wood.dds" and
    // "data/props/wood.dds". Without a slash in the mesh name the folder is empty.
    std::string folder = slash == std::string::npos ? std::string() : mesh.substr(0, slash + 1);
    const size_t data = folder.find("data/");
    if (data != std::string::npos)
        folder = folder.substr(data);
    path = folder + m_Text;
    if (AssetOrFileExists(path.c_str()))
        return true;
    const size_t nameStart = m_Text.find_last_of("\\/");
    path = folder + (nameStart == std::string::npos ? m_Text : m_Text.substr(nameStart + 1));
    if (AssetOrFileExists(path.c_str()))
        return true;
    path.clear();
    return false;
}

namespace
{
CAttachPoint* NewOfType(int32_t attachType)
{
    using namespace AttachTypes;
    // A new type needs its case here as well as its constant in AttachTypes; otherwise
    // CreateAttachPoint returns null for it.
    switch (attachType)
    {
    case kGeneric:
        return new CGenericAttachPoint;
    case kEffect:
        return new CEffectAttachPoint;
    case kAnimationInfo:
        return new CAnimationInfo;
    case kCamera:
        return new CCameraAttachInfo;
    case kPath:
        return new CPathAttachment;
    case kSpline:
        return new CSplineAttachment;
    case kXRefObject:
        return new CXRefObjectParams;
    case kLight:
        return new CLightAttachPoint;
    case kString:
        return new CStringAttach;
    case kMultiTexture:
        return new CMultiTextureAttachment;
    case kGUID:
        return new CGUIDAttachPoint;
    case kBox:
        return new CBoxAttachment;
    case kSphere:
        return new CSphereAttachment;
    case kCylinder:
        return new CCylinderAttachment;
    case kCone:
        return new CConeAttachment;
    case kConvex:
        return new CConvexAttachment;
    case kCapsule:
        return new CCapsuleAttachment;
    case kNodeRef:
        return new CNodeRefAttachPoint;
    case kLODPixel:
        return new CLODPixelAttach;
    case kTorus:
        return new CTorusAttachment;
    default:
        return nullptr;
    }
}
} // namespace

CAttachPoint* CreateAttachPoint(int32_t attachType)
{
    CAttachPoint* point = NewOfType(attachType);
    if (!point)
    {
        if (attachType != -1)
            DebugPrintf("ERROR: Don't know how to create AttachType %d\n", attachType);
        return nullptr;
    }
    // Set here because the constructors called through NewOfType are given no type and the member
    // starts as 0.
    point->m_AttachType = attachType;
    return point;
}
