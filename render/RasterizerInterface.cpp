/*
 * Holds the global registration of the renderer and the base behaviour that implementations
 * inherit. The constructor registers the object and creates its lock, and the destructor undoes
 * both. The aspect methods work from whatever surface description the implementation answers, with
 * fixed values when there is none. The texture creators only report failure until they are
 * overridden.
 */
#include "render/RasterizerInterface.h"

#include "core/BaseOMThreadLock.h"
#include "core/ThreadLockFactory.h"
#include "core/math/Orientation.h"
#include "mesh/GeometryBuffer.h"
#include "render/LockedSurfaceInfo.h"
#include "render/RenderableSource.h"

#include <algorithm>
#include <atomic>

namespace
{
// Atomic, so GetRasterizer can read it on any thread without a lock. It does not own the object,
// and nothing here keeps a rasterizer alive for a caller that holds the pointer.
std::atomic<CRasterizerInterface*> g_pRasterizer{nullptr};

// Keeps the aspect divisions below from dividing by a height of 0.
uint32_t AtLeastOne(uint32_t height)
{
    return std::max<uint32_t>(height, 1);
}
} // namespace

CRasterizerInterface::CRasterizerInterface()
{
    // The first rasterizer stays registered; a later one (the settings'
    // probe made while the game's exists) does not take its place.
    CRasterizerInterface* expected = nullptr;
    g_pRasterizer.compare_exchange_strong(expected, this);
    // The raw member takes ownership from the smart pointer, so the destructor has to delete it.
    m_Lock = CreateThreadLock().release();
}

CRasterizerInterface::~CRasterizerInterface()
{
    delete m_Lock;
    m_Lock = nullptr;
    CRasterizerInterface* expected = this;
    // Clears the registration only if it is this object's, so destroying a later rasterizer leaves
    // the first one registered. A later one that outlives the first is not registered in its
    // place.
    g_pRasterizer.compare_exchange_strong(expected, nullptr);
}

float CRasterizerInterface::GetScreenAspect()
{
    const CLockedSurfaceInfo* info = GetLockedSurfaceInfo();
    if (!info)
        return 4.0f / 3.0f;
    return static_cast<float>(info->m_Width) / static_cast<float>(AtLeastOne(info->m_Height));
}

// The base GetScreenAspect uses the same ratio, so the result is 1 unless an override answers
// another shape: 16:9 on a 1280 x 1024 surface gives 1.778 / 1.25, about 1.42.
float CRasterizerInterface::GetPixelAspect()
{
    const CLockedSurfaceInfo* info = GetLockedSurfaceInfo();
    if (!info)
        return 1.0f;
    const float surfaceAspect =
        static_cast<float>(info->m_Width) / static_cast<float>(AtLeastOne(info->m_Height));
    // A surface without width has no shape to compare with: square pixels.
    if (surfaceAspect <= 0.0f)
        return 1.0f;
    return GetScreenAspect() / surfaceAspect;
}

COrientation& CRasterizerInterface::GetCubeFaceBasis(COrientation& result, int32_t face)
{
    static const CVector3 kDirections[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                            {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    // An up vector must not be parallel to its direction, or the cross product below would be
    // zero. Faces 2 and 3 look along y and therefore take their up from z.
    static const CVector3 kUps[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1},
                                     {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    if (face < 0 || face > 5)
    {
        result.row[0] = result.row[1] = result.row[2] = CVector3{0.0f, 0.0f, 0.0f};
        return result;
    }
    result.row[0] = kDirections[face];
    result.row[1] = Vec3Cross(kDirections[face], kUps[face]);
    result.row[2] = kUps[face];
    return result;
}

int32_t* CRasterizerInterface::ScreenToViewport(int32_t result[2], const int32_t point[2],
                                                bool /*toContent*/)
{
    // Each element is copied on its own, so result and point may be the same array.
    result[0] = point[0];
    result[1] = point[1];
    return result;
}

int32_t CRasterizerInterface::CreateCustomTextureWithFormats(
    CTextureBitmap* /*bitmap*/, std::vector<uint32_t> /*formats*/, uint32_t /*width*/,
    uint32_t /*height*/, uint32_t /*depth*/, bool /*renderTarget*/, bool /*mipMapped*/,
    bool /*lockable*/, bool /*cube*/, bool /*managed*/)
{
    return -1; // no texture was made: not an index a caller may use
}

int32_t CRasterizerInterface::CreateCustomTexture(CTextureBitmap* /*bitmap*/, uint32_t /*format*/,
                                                  uint32_t /*width*/, uint32_t /*height*/,
                                                  uint32_t /*depth*/, bool /*renderTarget*/,
                                                  bool /*mipMapped*/, bool /*lockable*/,
                                                  bool /*cube*/, bool /*managed*/)
{
    return -1;
}

CRasterizerInterface* GetRasterizer()
{
    return g_pRasterizer.load();
}

bool CRasterizerInterface::IsSourceReadyForRender(const CRenderableSource* source)
{
    if (!source)
        return false;
    const CGeometryBuffer* geometry = source->m_pGeometry;
    // True means that no batches exist. The null test must come first, because geometry is read
    // right after it; a source without geometry also answers true.
    return !geometry || geometry->m_VertexBufferHandle == -2 || source->m_LODList.empty();
}
