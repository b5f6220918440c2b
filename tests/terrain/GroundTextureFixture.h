#pragma once

// Ground texture data made for the terrain tests: Targa textures written
// with the bitmap library into the test's folder, a data set that loads
// them by file name, and ground info files.

#include "assets/SourceDataSet.h"
#include "core/Settings.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "render/RasterizerInterface.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace terrain_test
{
// Keeps the format lists the texture sets ask device textures for.
class FormatRecordingRasterizer : public CRasterizerInterface
{
public:
    CLockedSurfaceInfo* GetLockedSurfaceInfo() override { return nullptr; }
    CLockedSurfaceInfo* LockBackBuffer() override { return nullptr; }
    CLockedSurfaceInfo* LockAuxSurface() override { return nullptr; }
    const uint32_t* GetFrameStats() override { return m_Stats; }
    const uint32_t* GetSecondaryStats() override { return m_Stats; }
    void DrawTriangles(const CScreenVertex*, int32_t, const uint16_t*, int32_t, CMaterial*,
                       CMaterial*, uint32_t) override
    {
    }
    int32_t CreateCustomTextureWithFormats(CTextureBitmap* bitmap, std::vector<uint32_t> formats,
                                           uint32_t, uint32_t, uint32_t, bool, bool, bool, bool,
                                           bool) override
    {
        m_Requests.emplace_back(bitmap, std::move(formats));
        return 0;
    }
    const std::vector<uint32_t>* FormatsFor(const CMaterial* material) const
    {
        for (const auto& r : m_Requests)
            if (material && r.first == material->GetTextureBitmap())
                return &r.second;
        return nullptr;
    }

    uint32_t m_Stats[6] = {};
    std::vector<std::pair<CTextureBitmap*, std::vector<uint32_t>>> m_Requests;
};

// Pixel (x, y) of a square texture of `size` texels, as 0xAARRGGBB.
using Painter = std::function<uint32_t(uint32_t x, uint32_t y, uint32_t size)>;

inline Painter FlatColour(uint32_t argb)
{
    return [argb](uint32_t, uint32_t, uint32_t) { return argb; };
}
// Masks at turn 0, texture u along x and v along y: a full mask is opaque
// everywhere, a corner mask only in the quarter at its south-east corner
// (u high, v low), an edge mask in the half along its east side.
inline uint32_t FullMask(uint32_t, uint32_t, uint32_t)
{
    return 0xFFFFFFFFu;
}
inline uint32_t CornerMask(uint32_t x, uint32_t y, uint32_t size)
{
    return x >= size / 2 && y < size / 2 ? 0xFFFFFFFFu : 0x00FFFFFFu;
}
inline uint32_t EdgeMask(uint32_t x, uint32_t, uint32_t size)
{
    return x >= size / 2 ? 0xFFFFFFFFu : 0x00FFFFFFu;
}

class GroundTextureFixture : public testing::Test
{
protected:
    void SetUp() override { CSettings::SetActive(&m_Settings); }
    void TearDown() override { CSettings::SetActive(nullptr); }

    // Writes a Targa texture under the folder; answers its full name.
    std::string Texture(const std::string& name, uint32_t size, const Painter& paint)
    {
        std::vector<uint32_t> pixels(size_t(size) * size);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                pixels[size_t(y) * size + x] = paint(x, y, size);
        CMaterial material;
        material.InitFromPixels(pixels.data(), 4, size, size, 0xFF0000u, 0xFF00u, 0xFFu,
                                0xFF000000u, 0, name.c_str());
        const std::filesystem::path path = m_Folder.Path() / name;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(material.WriteTarga(path.string().c_str(), false, 0));
        return path.string();
    }

    // The masks every set of a test file names: one of each kind.
    void WriteMasks(uint32_t size = 32)
    {
        m_Full = Texture("masks/full.tga", size, FullMask);
        m_Corner = Texture("masks/corner.tga", size, CornerMask);
        m_Edge = Texture("masks/edge.tga", size, EdgeMask);
    }
    // Section lines naming those masks.
    std::string MaskKeys() const
    {
        return "NumFullMasks=1\nFullMask01=" + m_Full +
               "\nNumCornerBlends=1\nCornerBlend01=" + m_Corner +
               "\nNumInvCornerBlends=1\nInvCornerBlend01=" + m_Full +
               "\nNumEdgeBlends=1\nEdgeBlend01=" + m_Edge +
               "\nNumDoubleCornerBlends=1\nDoubleCornerBlend01=" + m_Corner +
               "\nNumDoubleInvCornerBlends=1\nDoubleInvCorner01=" + m_Full + "\n";
    }

    std::string Ini(const std::string& text, const std::string& name = "Ground.ini")
    {
        const std::filesystem::path path = m_Folder.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::string Folder() const { return m_Folder.Path().string(); }

    testing_support::TempDir m_Folder;
    CSettings m_Settings;
    CSourceDataSet m_DataSet;
    testing_support::LogCapture m_Log;
    std::string m_Full, m_Corner, m_Edge;
};
} // namespace terrain_test
