/*
 * Produces a matched pair of files, an ini that describes two foliage types and a small Targa map
 * whose texel colours pick between them. The static record at the end registers the builder, which
 * writes the ini first and then the encoded map. The two halves meet only through the colours, so
 * they have to change together.
 */
#include "tools/datagen/Foliage.h"

#include "tools/datagen/DataGen.h"
#include "tools/datagen/UIMesh.h"

namespace datagen
{
std::string MakeFoliageIni(const std::string& plantMesh, const std::string& rockMesh)
{
    // The RGB lines are typed by hand and must equal kMeadowColour and kRockColour: 255,0,0 is
    // 0xFF0000 and 0,0,255 is 0x0000FF.
    return "[General]\n"
           "NumTypes = 2\n"
           "GlobalSizeScalar = 1.0\n"
           "GlobalDensityScalar = 1.0\n"
           "\n"
           "[FoliageType01]\n"
           "RGB = 255,0,0\n"
           "FoliageName = Meadow\n"
           "EdgeSize = 0.5\n"
           "FuelType = 2\n"
           "NumPlants = 2\n"
           "Default_mesh = " +
           plantMesh +
           "\n"
           "Default_avgDistance = 1.5\n"
           "Default_scaleRange = 0.2\n"
           "Default_ColorRange1 = 200,220,200\n"
           "Default_ColorRange2 = 255,255,255\n"
           "Default_edgeDensityFactor = 0.25\n"
           "Plant01_CastsShadow = 1\n"
           "Plant02_avgDistance = 3\n"
           "Plant02_UpIsNormal = 1\n"
           "\n"
           "[FoliageType02]\n"
           "RGB = 0,0,255\n"
           "FoliageName = Rocks\n"
           "NumPlants = 1\n"
           "Plant01_mesh = " +
           rockMesh +
           "\n"
           "Plant01_avgDistance = 2\n"
           "Plant01_baseScale = 2\n"
           "Plant01_CastsShadow = 0\n";
}

std::vector<uint32_t> MakeFoliageMap()
{
    constexpr int n = kFoliageMapSide;
    std::vector<uint32_t> texels(size_t(n) * n, 0u);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            uint32_t& t = texels[size_t(y) * n + size_t(x)];
            // Alpha runs from 64 in row 0 to 64 + 15 * 12 = 244 in row 15, so it stays within its
            // eight bits; a larger side or step could overflow them. The upper right quarter keeps
            // the initial 0.
            if (x < n / 2)
                t = uint32_t(64 + y * 12) << 24 | kMeadowColour;
            else if (y >= n / 2)
                t = 0xFF000000u | kRockColour;
        }
    return texels;
}

std::vector<uint8_t> EncodeFoliageMap()
{
    CImage image;
    image.width = image.height = kFoliageMapSide;
    image.texels = MakeFoliageMap();
    return EncodeTarga(image);
}

namespace
{
bool BuildFoliage(CDataSet& set)
{
    // A failed ini write stops the chain, so the map is then not attempted.
    return set.WriteText("data/foliage/sample_foliage.ini",
                         MakeFoliageIni("data/foliage/plant.mesh", "data/foliage/rock.mesh"),
                         EKind::kText) &&
           set.WriteBytes("data/foliage/sample_foliage.tga", EncodeFoliageMap(), EKind::kTexture);
}

const CBuilderRecord g_FoliageRecord("Foliage", BuildFoliage);
} // namespace
} // namespace datagen
