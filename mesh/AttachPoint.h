#pragma once

#include "core/math/Box.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"

#include <cstdint>
#include <string>
#include <vector>

class CIOStream;

// What an attach point may take from the mesh node it is made for: the
// node's local bounds, the positions of its geometry's vertices (none when
// the node has no geometry) and the material index its geometry reports
// for its first section (-1 without one). The mesh layer fills it from its
// node.
struct CAttachNodeShape
{
    CBox m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    float m_Radius = 0.0f;
    const CVector3* m_pPoints = nullptr;
    int m_PointCount = 0;
    int32_t m_MaterialIndex = -1;
};

// A typed marker on a mesh node: a matrix in the node's space (three
// orientation rows, then the position) and a payload of its type. Mesh
// files store the matrix, the type and a data size, then the payload that
// Serialize moves.
class CAttachPoint
{
public:
    CAttachPoint();
    CAttachPoint(const CAttachPoint&) = delete;
    CAttachPoint& operator=(const CAttachPoint&) = delete;

    virtual ~CAttachPoint();
    // Moves the payload. dataSize is the size the mesh record stores; only
    // the raw-blob types read by it.
    virtual bool Serialize(CIOStream& stream, bool write, int32_t dataSize);
    // Fills the payload from a name text and the node's shape; false for
    // the types that cannot be made that way.
    virtual bool InitFromNode(const char* text, const CAttachNodeShape& node);
    // -1 for a payload that describes itself, 0 for none, else the raw
    // payload's byte count.
    virtual int32_t GetDataSize() const { return -1; }

    CXForm m_Matrix;
    int32_t m_AttachType = 0;
};

// AttachType 0: no payload.
class CGenericAttachPoint : public CAttachPoint
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char* text, const CAttachNodeShape& node) override;
    int32_t GetDataSize() const override { return 0; }
};

// AttachType 50000: a line of text (property keywords, a name, a file).
class CStringAttach : public CAttachPoint
{
public:
    bool Serialize(CIOStream& stream, bool write, int32_t dataSize) override;
    bool InitFromNode(const char* text, const CAttachNodeShape& node) override;

    // The file the text names: the text itself, else the text beside the
    // mesh file's folder from its "data/" on, else the text's file name
    // there. False with an empty path when none exists.
    bool ResolveFilePath(const char* meshFileName, std::string& path) const;

    std::string m_Text;
};

// The attach point of the class for a stored type, with its defaults and
// its type set, owned by the caller; null (and a log line, except for -1)
// for an unknown type.
CAttachPoint* CreateAttachPoint(int32_t attachType);

// Attach types.
namespace AttachTypes
{
constexpr int32_t kGeneric = 0;
constexpr int32_t kEffect = 62;
constexpr int32_t kAnimationInfo = 63;
constexpr int32_t kCamera = 107;
constexpr int32_t kPath = 1013;
constexpr int32_t kSpline = 1014;
constexpr int32_t kXRefObject = 1020;
constexpr int32_t kLight = 10000;
constexpr int32_t kString = 50000;
constexpr int32_t kMultiTexture = 50001;
constexpr int32_t kGUID = 50002;
constexpr int32_t kBox = 50003;
constexpr int32_t kSphere = 50004;
constexpr int32_t kCylinder = 50005;
constexpr int32_t kCone = 50006;
constexpr int32_t kConvex = 50007;
constexpr int32_t kCapsule = 50008;
constexpr int32_t kNodeRef = 50009;
constexpr int32_t kLODPixel = 50010;
constexpr int32_t kTorus = 50011;
} // namespace AttachTypes

// Stream helpers shared by the payload readers.
namespace attach_detail
{
// False when the stream knows it holds fewer than bytes more bytes.
bool StreamHolds(CIOStream& stream, int64_t bytes);
// A block of size bytes read whole, grown as it arrives; false for a
// negative size or a short stream.
bool ReadBlob(CIOStream& stream, int32_t size, std::vector<uint8_t>& out);
} // namespace attach_detail
