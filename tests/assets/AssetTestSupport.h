#pragma once

#include "assets/SourceAsset.h"
#include "assets/SourceDataSet.h"
#include "core/IOStream.h"
#include "core/MemoryIOStream.h"
#include "core/Serialize.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace asset_test
{

// Stand-ins for the texture bitmap and material classes of the mesh code:
// a bitmap's body is a counted byte string; a material's body is its name
// and then its bitmap as a nested asset, which a database stores once.
class CTestBitmap : public CSourceAsset
{
public:
    CTestBitmap() { SetKind(kAssetBitmap); }
    bool Serialize(CIOStream& stream, bool write) override
    {
        return SerializeString(&m_Pixels, stream, write);
    }
    std::string m_Pixels;
};

class CTestMaterial : public CSourceAsset
{
public:
    CTestMaterial() { SetKind(kAssetMaterial); }
    ~CTestMaterial() override
    {
        // Outside a data set the last release leaves the asset alive.
        if (m_pBitmap && !m_pBitmap->GetDataSet() && m_pBitmap->GetRefCount() <= 1)
            delete m_pBitmap;
        else if (m_pBitmap)
            m_pBitmap->Release();
    }
    void SetBitmap(CSourceAsset* bitmap)
    {
        bitmap->AddRef();
        m_pBitmap = bitmap;
    }
    bool Serialize(CIOStream& stream, bool write) override
    {
        if (!SerializeString(&m_Name, stream, write))
            return false;
        uint32_t hasBitmap = m_pBitmap ? 1 : 0;
        if (!SerializeUInt32(&hasBitmap, stream, write) || !hasBitmap)
            return true;
        if (write)
            return m_pBitmap->WriteToStream(stream, false, false, nullptr);
        CSourceDataSet* dataSet = GetCurrentDataSet();
        if (!dataSet)
            return false;
        CSourceAsset* bitmap = nullptr;
        if (dataSet->LoadObjectFromStream(stream, kAssetBitmap, bitmap, false, nullptr, false))
            dataSet->AddObject(bitmap, false);
        if (!bitmap)
            return false;
        SetBitmap(bitmap);
        return true;
    }
    std::string m_Name;
    CSourceAsset* m_pBitmap = nullptr;
};

inline CSourceAsset* MakeTestBitmap()
{
    return new CTestBitmap();
}
inline CSourceAsset* MakeTestMaterial()
{
    return new CTestMaterial();
}

// Installs the stand-in factories for the test's lifetime.
class ScopedTestKinds
{
public:
    ScopedTestKinds()
        : m_Bitmap(SetAssetKindFactory(kAssetBitmap, MakeTestBitmap)),
          m_Material(SetAssetKindFactory(kAssetMaterial, MakeTestMaterial))
    {
    }
    ~ScopedTestKinds()
    {
        SetAssetKindFactory(kAssetBitmap, m_Bitmap);
        SetAssetKindFactory(kAssetMaterial, m_Material);
    }
    ScopedTestKinds(const ScopedTestKinds&) = delete;
    ScopedTestKinds& operator=(const ScopedTestKinds&) = delete;

private:
    AssetKindFactory m_Bitmap;
    AssetKindFactory m_Material;
};

inline std::vector<uint8_t> Contents(CMemoryIOStream& stream)
{
    const uint8_t* bytes = stream.GetMemory();
    return std::vector<uint8_t>(bytes, bytes + stream.GetSize());
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

inline void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// One asset with its header, as a file holds it.
inline std::vector<uint8_t> AssetBytes(CSourceAsset& asset, bool withNames, bool hash,
                                       const char* baseFolder = nullptr)
{
    CMemoryIOStream stream;
    EXPECT_TRUE(asset.WriteToStream(stream, withNames, hash, baseFolder));
    return Contents(stream);
}

// A data set with the stand-in kinds, a temporary folder and the log.
class AssetTest : public ::testing::Test
{
protected:
    std::string PathOf(const char* name) const { return (m_Dir.Path() / name).string(); }

    testing_support::LogCapture m_Log;
    testing_support::TempDir m_Dir;
    ScopedTestKinds m_Kinds;
};

} // namespace asset_test
