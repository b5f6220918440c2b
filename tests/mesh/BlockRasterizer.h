/*
 * Stands in for the rasterizer in tests that copy pixels to surfaces. Drawing and locking do
 * nothing, while a copy is recorded and then really encoded, so a test can inspect both the
 * requests and the resulting bytes.
 */
#pragma once

#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"
#include "render/RasterizerInterface.h"

#include <cstdint>
#include <vector>

namespace mesh_testing
{

// A rasterizer without a device that compresses pixels the way the real one
// does (whole 4 x 4 blocks, our own DXT encoder) and writes down each call.
class CBlockRasterizer : public CRasterizerInterface
{
public:
    struct Call
    {
        uint32_t width, height, pitch, sourceFormat, destinationFormat;
    };

    CLockedSurfaceInfo* GetLockedSurfaceInfo() override { return nullptr; }
    CLockedSurfaceInfo* LockBackBuffer() override { return nullptr; }
    CLockedSurfaceInfo* LockAuxSurface() override { return nullptr; }
    const uint32_t* GetFrameStats() override { return m_Stats; }
    const uint32_t* GetSecondaryStats() override { return m_Stats; }
    void DrawTriangles(const CScreenVertex*, int32_t, const uint16_t*, int32_t, CMaterial*,
                       CMaterial*, uint32_t) override
    {
    }

    bool CopyPixelsToSurface(const void* source, uint32_t width, uint32_t height,
                             uint32_t sourcePitch, uint32_t sourceFormat,
                             uint32_t destinationFormat, std::vector<uint8_t>& destination) override
    {
        // Recorded before any check, so refused copies show up in m_Calls too.
        m_Calls.push_back({width, height, sourcePitch, sourceFormat, destinationFormat});
        // Neither side may be shorter than one 4-pixel block. m_bFail lets a test force the same
        // refusal at any size.
        if (m_bFail || width < 4 || height < 4)
            return false;
        const auto format = platform::GfxFormat(destinationFormat);
        std::vector<uint8_t> blocks(platform::GfxSurfaceBytes(format, width, height));
        // The pitch arrives in bytes and is passed on in 32-bit pixels, hence the division by 4.
        if (!platform::GfxEncodePixels(format, static_cast<const uint32_t*>(source),
                                       sourcePitch / 4, width, height, nullptr, blocks.data(),
                                       platform::GfxRowPitch(format, width)))
            return false;
        // Appends, so several copies can collect in one buffer. A failed copy returns earlier and
        // leaves it unchanged.
        destination.insert(destination.end(), blocks.begin(), blocks.end());
        return true;
    }

    std::vector<Call> m_Calls;
    bool m_bFail = false;

private:
    uint32_t m_Stats[6] = {};
};

} // namespace mesh_testing
