// Custom textures on a real device: entries and their reuse, locks, pixel
// conversion, DDS files and archive entries, Targa dumps, and the texture
// services and capabilities of the rasterizer when something is missing.
#include "assets/MobReference.h"
#include "core/MemoryIOStream.h"
#include "core/PoolMemoryManager.h"
#include "lighting/lightmaps/Palette.h"
#include "mesh/Cubemap.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFormat.h"
#include "platform/gfx/GfxPixels.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "render/CustomTextureEntry.h"
#include "render/D3DDevice.h"
#include "render/FixedTextureCache.h"
#include "render/TextureFormatCodes.h"
#include "tests/render/CubemapMaterial.h"
#include "tests/render/RasterizerFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{
// CreateCustomTexture and CopyPixelsToSurface take format codes as plain uint32_t, so the
// enumerators of platform::GfxFormat are cast once here instead of at the calls.
constexpr uint32_t kR5G6B5 = 23;
constexpr uint32_t kDXT1 = uint32_t(platform::GfxFormat::DXT1);
constexpr uint32_t kDXT5 = uint32_t(platform::GfxFormat::DXT5);

// googletest builds a new fixture object for each test, so the rasterizer, the log and the folder
// start fresh and entry indices count from 0 again. The helpers take such an index and look the
// entry up in the cache, so StartWindowed must have run and the entry must exist before they are
// called.
class CustomTextures : public testing_support::RasterizerFixture
{
protected:
    // The cache is asked for at each use rather than kept, because one test replaces m_Rasterizer.
    CFixedTextureCache* Cache() { return m_Rasterizer->GetTextureCache(); }
    // Returned by reference on purpose: tests write through it to take a capability away, and the
    // rasterizer answers from the same record.
    platform::GfxCaps& Caps() { return m_Rasterizer->GetDevice()->m_Caps; }

    // Every texel of level 0 (or a cube face) of an entry, as 0xAARRGGBB.
    std::vector<uint32_t> Texels(int32_t index, int face = -1)
    {
        // Reads the entry's texture pointer directly. Unlike Cache()->GetCustomTexture, this
        // neither rebuilds a flushed texture nor starts an upload, so what is seen is what the
        // device holds now. After a flush the pointer is null and this helper must not be used.
        platform::CGfxTexture* texture = Cache()->GetCustomEntry(index)->m_pTexture;
        platform::CGfxSurface* level =
            face < 0 ? texture->GetSurfaceLevel(0)
                     : texture->GetCubeMapSurface(platform::GfxCubeFace(face), 0);
        // The buffer holds four bytes a texel and nothing is converted, so the entry has to be
        // A8R8G8B8. LevelTexels handles the other formats.
        std::vector<uint32_t> texels(size_t(level->GetWidth()) * level->GetHeight());
        EXPECT_TRUE(level->ReadPixels(level->GetRect(), reinterpret_cast<uint8_t*>(texels.data()),
                                      level->GetWidth() * 4));
        // The surface was obtained for this read alone; its reference is given back before the
        // texels are returned.
        level->Release();
        return texels;
    }
    // Writes texels into an entry's level 0 (or a cube face).
    void Fill(int32_t index, const std::vector<uint32_t>& texels, int face = -1)
    {
        // Goes straight to the texture, past the entry and its bitmap. The vector must hold width
        // times height texels, for example 256 for an edge of 16, because its size is not compared
        // with the surface.
        platform::CGfxTexture* texture = Cache()->GetCustomEntry(index)->m_pTexture;
        platform::CGfxSurface* level =
            face < 0 ? texture->GetSurfaceLevel(0)
                     : texture->GetCubeMapSurface(platform::GfxCubeFace(face), 0);
        EXPECT_TRUE(level->WritePixels(level->GetRect(),
                                       reinterpret_cast<const uint8_t*>(texels.data()),
                                       level->GetWidth() * 4));
        level->Release();
    }
    // Every texel of a level of a texture (or of a cube face) as
    // 0xAARRGGBB, whatever the texture's format.
    static std::vector<uint32_t> LevelTexels(platform::CGfxTexture* texture, uint32_t level,
                                             int face = -1)
    {
        // Takes the texture itself rather than an entry index, so a caller can first let
        // GetCustomTexture or GetCubeTexture bring the texture up to date and then inspect that
        // result.
        platform::CGfxSurface* surface =
            face < 0 ? texture->GetSurfaceLevel(level)
                     : texture->GetCubeMapSurface(platform::GfxCubeFace(face), level);
        // A missing level is recorded as a failure and gives an empty vector. AllAre refuses an
        // empty vector, so a caller cannot mistake the missing level for a matching one.
        if (!surface)
        {
            ADD_FAILURE() << "no level " << level;
            return {};
        }
        const uint32_t width = surface->GetWidth();
        const uint32_t height = surface->GetHeight();
        // The row size follows the texture's own format: a row of 8 texels takes 16 bytes in
        // R5G6B5 and 32 in A8R8G8B8.
        const uint32_t pitch =
            width * platform::GfxDescribeFormat(surface->GetFormat()).BytesPerPixel;
        std::vector<uint8_t> bytes(size_t(pitch) * height);
        std::vector<uint32_t> texels(size_t(width) * height);
        EXPECT_TRUE(surface->ReadPixels(surface->GetRect(), bytes.data(), pitch));
        // The source pitch is in bytes but the last argument, the destination's row length, is in
        // texels. Passing width times 4 there would spread the rows beyond the buffer.
        EXPECT_TRUE(platform::GfxDecodePixels(surface->GetFormat(), bytes.data(), pitch, width,
                                              height, nullptr, texels.data(), width));
        surface->Release();
        return texels;
    }
    // Makes a square A8R8G8B8 texture without a bitmap. The five flags that end a
    // CreateCustomTexture call are, in order, render target, mip-mapped, lockable, cube and
    // managed. The tests pass them as bare booleans, so a swapped pair would compile unnoticed.
    int32_t Managed(uint32_t edge, bool cube = false)
    {
        return m_Rasterizer->CreateCustomTexture(nullptr, kFormatA8R8G8B8, edge, edge, 1, false,
                                                 false, false, cube, true);
    }
    std::filesystem::path File(const char* name) { return m_Dir.Path() / name; }

    // Belongs to one test object, which is why a test may list the folder and expect to find
    // exactly the files it wrote.
    testing_support::TempDir m_Dir;
};

// Makes texels that differ from one another, so a shifted row or a swapped face shows up in a
// comparison. The factor is odd, so the low 24 bits do not repeat for neighbouring values of i.
// With seed 1, texel 2 is 2 * 0x9E3779B1 + 1, which wraps to 0x3C6EF363 and gives 0xFF6EF363. The
// count must be at least 2, since the first two texels are overwritten unconditionally.
std::vector<uint32_t> Pattern(uint32_t count, uint32_t seed)
{
    std::vector<uint32_t> texels(count);
    for (uint32_t i = 0; i < count; ++i)
        texels[i] = 0xFF000000u | ((i * 2654435761u + seed) & 0xFFFFFFu);
    texels[0] = 0xFF000000u; // opaque black: the images' colour key
    // White with zero alpha: a transparent texel that is not the colour key, to show that loading
    // leaves it alone.
    texels[1] = 0x00FFFFFFu;
    return texels;
}

// A pattern as a loaded image gives it back: opaque black, the colour key,
// becomes transparent black.
std::vector<uint32_t> Loaded(std::vector<uint32_t> texels)
{
    // The parameter is a copy, so the caller's pattern keeps its opaque black. The comparison
    // covers alpha too: 0xFF000000 becomes 0, while 0x00FFFFFF is left as it is.
    for (uint32_t& texel : texels)
        if (texel == 0xFF000000u)
            texel = 0;
    return texels;
}

TEST_F(CustomTextures, EntriesAreMadeAndTheirPlacesReused)
{
    StartWindowed();
    // Render targets (square ones share a depth surface per edge), a cube
    // map and plain textures.
    const int32_t made[5] = {m_Rasterizer->CreateCustomTexture(nullptr, kFormatA8R8G8B8, 64, 64, 1,
                                                               true, false, true, false, false),
                             m_Rasterizer->CreateCustomTexture(nullptr, kFormatA8R8G8B8, 32, 32, 1,
                                                               true, false, false, true, false),
                             Managed(16), Managed(8),
                             m_Rasterizer->CreateCustomTexture(nullptr, kFormatA8R8G8B8, 128, 128,
                                                               1, true, false, false, false,
                                                               false)};
    // Initialisers in braces are evaluated from left to right, so the five calls ran in the order
    // written and the indices must come out as 0 to 4.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(made[i], i);
    EXPECT_NE(Cache()->GetDepthSurfaceForSize(64), nullptr);
    EXPECT_NE(Cache()->GetDepthSurfaceForSize(128), nullptr);
    // The managed 16x16 texture is square too, but it is no render target and so calls for no
    // depth surface.
    EXPECT_EQ(Cache()->GetDepthSurfaceForSize(16), nullptr);
    EXPECT_EQ(Cache()->GetCustomEntry(0)->m_bLockable, 0) << "a render target never locks";
    // Managed memory: (256 + 64) * 4 = 1280 bytes, from entries 2 and 3.
    EXPECT_EQ(Cache()->GetCustomMemory(true), (16u * 16 + 8 * 8) * 4);
    // The rest: a cube map counts six faces, so (4096 + 6144 + 16384) * 4 = 106496 bytes. The
    // depth surfaces of edges 64 and 128 are not part of this sum.
    EXPECT_EQ(Cache()->GetCustomMemory(false), (64u * 64 + 32 * 32 * 6 + 128 * 128) * 4);

    m_Rasterizer->ReleaseCustomTexture(3);
    // The state codes used throughout: 0 means the contents are valid, 1 that the texture exists
    // but holds nothing valid yet, 2 that there is no such entry or that it was released.
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(3), 2u);
    // Emptied so that the exact comparison below sees the message of the next creation alone.
    m_Log.Clear();
    EXPECT_EQ(m_Rasterizer->CreateCustomTexture(nullptr, kFormatA8R8G8B8, 32, 32, 1, true, false,
                                                false, true, false),
              3);
    EXPECT_EQ(m_Log.Text(),
              "CreateCustomTextureEntry: Replacing Released Entry (8x8) with new (32x32)\n");
    // Releasing left the place in the list and the new texture took it, although size and kind
    // differ. Had it been appended, the count would be 6.
    EXPECT_EQ(Cache()->GetCustomEntryCount(), 5u);
    EXPECT_EQ(Cache()->GetCustomEntry(3)->m_bCube, 1);
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(5), 2u) << "one past the last entry";

    // A flush keeps the entries; the next build (which a state query makes)
    // gives them their textures again, and a render target's contents are
    // lost until it is drawn into.
    ASSERT_TRUE(m_Rasterizer->SwitchRenderTarget(nullptr, 3, 0, false, nullptr));
    // Nothing is drawn between the two switches. Having been the target once is enough for the
    // entry to count as valid, as the state of 0 below shows.
    ASSERT_TRUE(m_Rasterizer->SwitchRenderTarget(nullptr, -1, 0, false, nullptr));
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(3), 0u);
    m_Rasterizer->FlushTextures();
    // Looks at the pointer before asking for the state, because GetCustomTextureInfo makes the
    // texture again. In the other order the effect of the flush could not be seen.
    EXPECT_EQ(Cache()->GetCustomEntry(3)->m_pTexture, nullptr);
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(3), 1u);
    EXPECT_NE(Cache()->GetCustomEntry(3)->m_pTexture, nullptr);
    ASSERT_TRUE(m_Rasterizer->SwitchRenderTarget(nullptr, 3, 0, false, nullptr));
    ASSERT_TRUE(m_Rasterizer->SwitchRenderTarget(nullptr, -1, 0, false, nullptr));
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(3), 0u);

    m_Rasterizer->ResetTextureCache();
    EXPECT_EQ(Cache()->GetCustomEntryCount(), 0u);
    // Numbering starts at 0 again after the reset. This entry also gives DestroyAllTextures
    // something to destroy.
    EXPECT_EQ(Managed(4), 0);
    m_Rasterizer->DestroyAllTextures();
    EXPECT_EQ(Cache()->GetCustomEntryCount(), 0u);
}

namespace
{
// Graphics memory as the cache holds it: its custom textures as texture
// memory, its depth surfaces (four bytes a texel) as display buffers.
const CFixedTextureCache* g_pSampledCache = nullptr;
// The memory manager takes a plain function, which cannot capture anything, so the cache reaches
// it through the global pointer. That pointer is read without a null check and must be set for as
// long as this function is installed.
void SampleCacheMemory(int32_t sample[CPoolMemoryManager::kKindCount])
{
    sample[0] = 0;
    sample[1] =
        int32_t(g_pSampledCache->GetCustomMemory(true) + g_pSampledCache->GetCustomMemory(false));
    sample[2] = 0;
    // Tries the edges 1 to 2048, the powers of two from 1 << 0 to 1 << 11. An edge of 64 is found
    // at k = 6 and adds 64 * 64 * 4 = 16384 bytes. A depth surface of another edge would not be
    // counted.
    for (uint32_t k = 0; k < 12; ++k)
        if (g_pSampledCache->GetDepthSurfaceForSize(1u << k))
            sample[2] += int32_t((1u << k) * (1u << k) * 4);
}
} // namespace

// The depth surfaces that square render targets share are the cache's own:
// the performance overlay shows them under the miscellaneous graphics, and
// the target that called for them keeps only its texture.
TEST_F(CustomTextures, DepthSurfacesAreChargedToTheMiscellaneousGraphics)
{
    StartWindowed();
    // Set before the sampler is installed, since the sampler reads through it.
    g_pSampledCache = Cache();
    CPoolMemoryManager::SetSampleFunction(SampleCacheMemory);
    {
        // Lives in an inner block, so it is destroyed while the sampler and the cache pointer
        // still stand.
        CPoolMemoryManager memory;
        // The context the caller is in when the texture is made. The cache has to leave it for the
        // depth surface and come back to it, which the later check of the current context
        // confirms.
        memory.PushContext(CPoolMemoryManager::kContextMisc);
        EXPECT_EQ(m_Rasterizer->CreateCustomTexture(nullptr, kFormatA8R8G8B8, 64, 64, 1, true,
                                                    false, false, false, false),
                  0);
        EXPECT_NE(Cache()->GetDepthSurfaceForSize(64), nullptr);
        EXPECT_EQ(memory.GetCurrentContext(), CPoolMemoryManager::kContextMisc);
        const int32_t* graphics =
            memory.GetContextCounters(CPoolMemoryManager::kContextMiscGraphics);
        // Index 2 counts display buffers and index 1 texture memory, as the sampler fills them.
        // Both surfaces take 16384 bytes here, so the zero checks are what show that neither was
        // charged to the wrong context.
        EXPECT_EQ(graphics[2], 64 * 64 * 4);
        EXPECT_EQ(graphics[1], 0);
        const int32_t* misc = memory.GetContextCounters(CPoolMemoryManager::kContextMisc);
        EXPECT_EQ(misc[1], 64 * 64 * 4) << "the target's texture";
        EXPECT_EQ(misc[2], 0);
    }
    // The sampler goes first and the pointer after it, so no sample can be taken through a null
    // cache.
    CPoolMemoryManager::SetSampleFunction(nullptr);
    g_pSampledCache = nullptr;
}

TEST_F(CustomTextures, LockableTexturesLockOneAtATime)
{
    StartWindowed();
    CMaterial movie;
    // No pixels are supplied: the bitmap serves as the handle by which the texture is found, and
    // the texels are written through the lock.
    movie.InitFromPixels(nullptr, 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "movie");
    CTextureBitmap* bitmap = movie.GetTextureBitmap();
    CLockedSurfaceInfo info;
    EXPECT_FALSE(m_Rasterizer->LockTextureSurface(bitmap, 0, &info, 0)) << "no texture yet";
    EXPECT_FALSE(m_Rasterizer->UnlockTextureSurface(bitmap, 0));
    const int32_t index = m_Rasterizer->CreateCustomTexture(bitmap, kFormatA8R8G8B8, 8, 8, 1, false,
                                                            false, true, false, false);
    ASSERT_GE(index, 0);
    // The texture exists but nothing has been put into it. Taking the lock is what turns this
    // state to 0, even before a texel is written or the surface is unlocked.
    EXPECT_EQ(m_Rasterizer->GetTextureState(bitmap), 1u);

    ASSERT_TRUE(m_Rasterizer->LockTextureSurface(bitmap, 0, &info, 0));
    EXPECT_EQ(m_Rasterizer->GetTextureState(bitmap), 0u);
    EXPECT_EQ(info.m_Width, 8u);
    EXPECT_EQ(info.m_Format, kFormatA8R8G8B8);
    // A separate record, so that info still describes the first lock while the second attempt is
    // refused.
    CLockedSurfaceInfo second;
    EXPECT_FALSE(m_Rasterizer->LockTextureSurface(bitmap, 0, &second, 0));
    // Rows are reached through m_Pitch, since a locked row may be longer than 8 * 4 bytes. Each
    // texel carries its own position, the row in red and the column in blue.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(info.m_Bits) + y * info.m_Pitch)[x] =
                0xFF000000u | (y << 16) | x;
    EXPECT_TRUE(m_Rasterizer->UnlockTextureSurface(bitmap, 0));
    // Element 3 * 8 + 5 = 29 is row 3, column 5, and therefore 0xFF030005.
    EXPECT_EQ(Texels(index)[3 * 8 + 5], 0xFF030005u);
    CCustomTextureEntry* entry = Cache()->GetCustomEntry(index);
    // The half steps aim at the texel's centre: 5.5 / 8 = 0.6875 lies midway between the edges of
    // column 5, so rounding cannot pick a neighbour. The column coordinate comes first, then the
    // row.
    const CColor texel = entry->GetColor(5.5f / 8, 3.5f / 8, 0);
    EXPECT_EQ(texel.GetWord(), 0xFF030005u);

    // Released while locked: the lock goes with the texture.
    ASSERT_TRUE(m_Rasterizer->LockTextureSurface(bitmap, 0, &info, 0));
    // The lock is still held here. The entry itself stays in the cache after its release, which is
    // why the pointer fetched earlier can still be examined below.
    m_Rasterizer->ReleaseMaterialTextures(&movie);
    EXPECT_EQ(bitmap->GetTextureLink(), nullptr);
    EXPECT_EQ(entry->m_pLockedSurface, nullptr);
    // Without a texture, GetColor answers opaque white.
    EXPECT_EQ(entry->GetColor(0.5f, 0.5f, 0).GetWord(), 0xFFFFFFFFu);
}

TEST_F(CustomTextures, LockableTexturesAreDynamicUnlessInSafeMode)
{
    StartWindowed();
    for (const bool safe : {false, true})
    {
        // Changed while the device is running: the option takes effect when a texture is created,
        // so no restart is needed between the two rounds.
        m_Settings.m_RenderOptions.m_bSafeMode = safe ? 1 : 0;
        const int32_t index = m_Rasterizer->CreateCustomTexture(nullptr, kFormatA8R8G8B8, 8, 8, 1,
                                                                false, false, true, false, false);
        ASSERT_GE(index, 0);
        // This first texture has no bitmap and is used to look at its usage flags. The second one
        // below has a bitmap, which LockTextureSurface needs to find it.
        const uint32_t usage = Cache()->GetCustomEntry(index)->m_pTexture->GetUsage();
        EXPECT_EQ((usage & platform::kGfxUsageDynamic) != 0, !safe) << "safe mode " << safe;
        // Still lockable either way.
        CMaterial material;
        material.InitFromPixels(nullptr, 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "m");
        const int32_t locked =
            m_Rasterizer->CreateCustomTexture(material.GetTextureBitmap(), kFormatA8R8G8B8, 8, 8, 1,
                                              false, false, true, false, false);
        ASSERT_GE(locked, 0);
        // Safe mode gives up the dynamic texture, so the lock works on a proxy whose texels are
        // copied up at unlock. Outside safe mode there is no proxy.
        EXPECT_EQ(Cache()->GetCustomEntry(locked)->m_pProxy != nullptr, safe);
        CLockedSurfaceInfo info;
        ASSERT_TRUE(m_Rasterizer->LockTextureSurface(material.GetTextureBitmap(), 0, &info, 0));
        // Texel 2 of the first row, so the pitch does not come into it.
        static_cast<uint32_t*>(info.m_Bits)[2] = 0xFF123456u;
        m_Log.Clear();
        EXPECT_TRUE(m_Rasterizer->UnlockTextureSurface(material.GetTextureBitmap(), 0));
        EXPECT_EQ(m_Log.Text(), "") << "the proxy is copied up whole";
        if (!safe) // a dynamic texture reads back; a plain default-pool one does not
        {
            EXPECT_EQ(Texels(locked)[2], 0xFF123456u);
        }
    }
    m_Settings.m_RenderOptions.m_bSafeMode = 0;

    // Block textures below one block are still attempted, and said to be.
    m_Log.Clear();
    // A DXT1 block covers 4x4 texels and this texture is 2x2. The returned index is not looked at,
    // because the message is what counts.
    m_Rasterizer->CreateCustomTexture(nullptr, kDXT1, 2, 2, 1, false, false, false, false, true);
    EXPECT_NE(m_Log.Text().find("Too Small Size!!!\n"), std::string::npos) << m_Log.Text();
}

TEST_F(CustomTextures, PixelsConvertIntoOtherFormats)
{
    StartWindowed();
    // A smooth ramp: each step of x + y adds 16 to red and 8 to green, while blue stays at 0x40.
    // At x = 3, y = 4 the texel is 0xFF703840. The largest sum is 14, giving red 0xE0 and green
    // 0x70, so no channel spills into the next.
    std::vector<uint32_t> image(64);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            image[y * 8 + x] = 0xFF000000u | ((x + y) * 0x100800u) | 0x40;

    struct Case
    {
        uint32_t format;
        uint32_t width;
        bool ok;
        // Not compared for R5G6B5, whose rows may be padded; the 0 in that case is a filler.
        size_t bytes; // appended
    };
    // An 8x8 image is four blocks: 4 * 8 = 32 bytes in DXT1 and 4 * 16 = 64 in DXT5. Edges of 2
    // and 3 are smaller than a block, so the call must fail and append nothing.
    const Case cases[] = {
        {kDXT1, 8, true, 32}, {kDXT5, 8, true, 64}, {kR5G6B5, 8, true, 0}, // rows at the pitch
        {kDXT1, 2, false, 0}, {kDXT5, 3, false, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out{0xAB}; // appended to, never emptied
        // The 32 is the source pitch, 8 texels of 4 bytes. It stays 32 for the narrower cases,
        // which take the top left corner of the same image.
        EXPECT_EQ(m_Rasterizer->CopyPixelsToSurface(image.data(), c.width, c.width, 32,
                                                    kFormatA8R8G8B8, c.format, out),
                  c.ok)
            << c.format << " " << c.width;
        EXPECT_EQ(out[0], 0xAB);
        // The marker byte is taken off the size. The texels need at least 8 * 8 * 2 = 128 bytes,
        // and padding may add more.
        if (c.format == kR5G6B5)
            EXPECT_GE(out.size() - 1, 8u * 8 * 2);
        else
            EXPECT_EQ(out.size() - 1, c.bytes) << c.format << " " << c.width;
    }

    // The DXT1 blocks decode to the image within the format's precision.
    std::vector<uint8_t> blocks;
    ASSERT_TRUE(
        m_Rasterizer->CopyPixelsToSurface(image.data(), 8, 8, 32, kFormatA8R8G8B8, kDXT1, blocks));
    std::vector<uint32_t> decoded(64);
    // For block formats the pitch covers a row of blocks: two blocks of 8 bytes make 16.
    ASSERT_TRUE(platform::GfxDecodePixels(platform::GfxFormat::DXT1, blocks.data(), 16, 8, 8,
                                          nullptr, decoded.data(), 8));
    // Within one block x + y spans 0 to 6, so red ranges over 96. DXT1 has four colours along that
    // range, about 32 apart, which puts a texel up to 16 off before the 5-bit rounding; hence the
    // tolerance of 24.
    for (size_t i = 0; i < 64; ++i)
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(int((decoded[i] >> shift) & 0xFF), int((image[i] >> shift) & 0xFF), 24)
                << "texel " << i << " channel " << shift;
}

TEST_F(CustomTextures, TexturesGoToFilesAndArchivesAndComeBackEqual)
{
    StartWindowed();
    // Remembered so that the end of the test can check that no temporary file was left in the
    // working directory.
    const auto before = std::filesystem::current_path();
    const int32_t flat = Managed(16);
    const std::vector<uint32_t> texels = Pattern(256, 7);
    Fill(flat, texels);

    // A whole DDS file, written and read into another texture.
    const std::string plain = File("flat.dds").string();
    CMobReference file;
    // The two -1 values make the reference name the whole file rather than an entry of an archive.
    file.SetEntry(plain.c_str(), -1, -1);
    // The last argument gives the direction: true saves the texture, false loads it.
    ASSERT_TRUE(m_Rasterizer->SaveOrLoadCustomTexture(flat, &file, 0, true));
    std::ifstream dds(plain, std::ios::binary);
    char magic[4] = {};
    dds.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "DDS ");
    const int32_t copy = Managed(16);
    // Checked before loading, so that the 0 afterwards is known to come from the load.
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(copy), 1u);
    ASSERT_TRUE(m_Rasterizer->SaveOrLoadCustomTexture(copy, &file, 0, false));
    EXPECT_EQ(Texels(copy), Loaded(texels));
    EXPECT_EQ(Texels(copy)[0], 0u) << "opaque black is the colour key";
    EXPECT_EQ(Texels(copy)[1], texels[1]) << "other transparent texels stay as they are";
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(copy), 0u);

    // A cube map's six faces go to six entries of an archive, from the
    // reference's index on.
    const int32_t cube = Managed(8, true);
    for (int face = 0; face < 6; ++face)
        Fill(cube, Pattern(64, uint32_t(face) * 1000), face);
    const std::string archive = File("maps.mob").string();
    CMobReference first(archive.c_str(), 0, 0);
    // The flat texture takes entry 0, so the cube map below starts at 1. Its faces then fill
    // entries 1 to 6, which shows that the start index is honoured.
    ASSERT_TRUE(m_Rasterizer->SaveOrLoadCustomTexture(flat, &first, 0, true));
    CMobReference entries(archive.c_str(), 1, 0);
    ASSERT_TRUE(m_Rasterizer->SaveOrLoadCustomTexture(cube, &entries, 0, true));
    const int32_t back = Managed(8, true);
    ASSERT_TRUE(m_Rasterizer->SaveOrLoadCustomTexture(back, &entries, 0, false));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(Texels(back, face), Loaded(Pattern(64, uint32_t(face) * 1000))) << face;
    // Entry 3 is 1 + 2, the cube map's face 2, which was filled with seed 2 * 1000. It loads into
    // a plain texture because each face is stored as an image of its own.
    CMobReference third(archive.c_str(), 3, 0);
    const int32_t face = Managed(8);
    ASSERT_TRUE(m_Rasterizer->SaveOrLoadCustomTexture(face, &third, 0, false)) << "a face alone";
    EXPECT_EQ(Texels(face), Loaded(Pattern(64, 2000)));

    // Nothing is left behind but the targets.
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(m_Dir.Path()))
        names.push_back(item.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"flat.dds", "maps.mob"}));
    EXPECT_FALSE(std::filesystem::exists(before / "temp.dds"));

    // Missing targets and entries fail without touching the texture.
    CMobReference missing((File("none.mob").string()).c_str(), 0, 0);
    EXPECT_FALSE(m_Rasterizer->SaveOrLoadCustomTexture(copy, &missing, 0, false));
    // A cube map starting at entry 4 would need entries 4 to 9.
    CMobReference beyond(archive.c_str(), 4, 0); // entries 4 to 6 exist, 7 does not
    EXPECT_FALSE(m_Rasterizer->SaveOrLoadCustomTexture(back, &beyond, 0, false));
    EXPECT_FALSE(m_Rasterizer->SaveOrLoadCustomTexture(99, &file, 0, false));
    EXPECT_FALSE(m_Rasterizer->SaveOrLoadCustomTexture(copy, nullptr, 0, true));
}

TEST_F(CustomTextures, BrokenImageFilesAreRefused)
{
    StartWindowed();
    const int32_t target = Managed(8);
    const std::vector<uint32_t> texels = Pattern(64, 3);
    Fill(target, texels);
    const std::string good = File("good.dds").string();
    CMobReference goodFile;
    goodFile.SetEntry(good.c_str(), -1, -1);
    ASSERT_TRUE(m_Rasterizer->SaveOrLoadCustomTexture(target, &goodFile, 0, true));
    std::ifstream in(good, std::ios::binary);
    const std::vector<uint8_t> dds{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
    // Four bytes of magic, a header of 124 and 64 texels of four bytes: 384 in all. The offsets
    // used below depend on this layout.
    ASSERT_EQ(dds.size(), 128u + 64 * 4);

    // Gives a copy of the good file with one 32-bit word replaced, low byte first as DDS stores
    // it. Offsets count from the start of the file: the header size is at 4, the height at 12, the
    // width at 16.
    const auto with = [&](size_t at, uint32_t value)
    {
        std::vector<uint8_t> bytes = dds;
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case spoils one thing, so a refusal can be traced to it. Nine rows, for instance, need
    // 9 * 32 = 288 bytes where the file has 256. The bitmap case is 15 bytes long: it gives the
    // pixel offset 54 and ends on the first byte of the header size, 40.
    const Case cases[] = {
        {"empty", {}},
        {"magic only", {'D', 'D', 'S', ' '}},
        {"header cut short", std::vector<uint8_t>(dds.begin(), dds.begin() + 100)},
        {"pixels cut short", std::vector<uint8_t>(dds.begin(), dds.end() - 1)},
        {"wrong header size", with(4, 120)},
        {"zero width", with(16, 0)},
        {"enormous height", with(12, 0x7FFFFFFF)},
        {"more rows than bytes", with(12, 9)},
        {"unknown four-character code", {}},
        {"bitmap header without rows", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = c.bytes;
        // This case needs two words changed, the pixel format's flags at 80 and the code itself at
        // 84, so it is put together here. The empty vector in the table is a placeholder.
        if (std::string(c.what) == "unknown four-character code")
        {
            bytes = with(80, 4); // four-character code present
            for (int i = 0; i < 4; ++i)
                bytes[84 + size_t(i)] = uint8_t("QQQQ"[i]);
        }
        const std::string name = File("broken.dds").string();
        {
            // The inner block closes the stream, so the bytes are in the file before it is loaded.
            // The same name is used for each case, hence the truncation.
            std::ofstream out(name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        CMobReference broken;
        broken.SetEntry(name.c_str(), -1, -1);
        EXPECT_FALSE(m_Rasterizer->SaveOrLoadCustomTexture(target, &broken, 0, false)) << c.what;
        // Compared with the pattern as it was filled in, not with Loaded of it. Even a load of the
        // right pixels would turn the first texel transparent and be noticed.
        EXPECT_EQ(Texels(target), texels) << c.what;
    }
}

TEST_F(CustomTextures, TargaDumpsOfTexturesAndCubeFaces)
{
    StartWindowed();
    const int32_t flat = Managed(4);
    Fill(flat, Pattern(16, 1));
    const std::string name = File("flat.tga").string();
    m_Rasterizer->SaveCustomTextureAsTarga(flat, name.c_str());
    std::ifstream tga(name, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(tga),
                               std::istreambuf_iterator<char>()};
    // An 18-byte header and 16 texels of four bytes, with no footer: 82 bytes.
    ASSERT_EQ(bytes.size(), 18u + 16 * 4);
    // Byte 2 of a Targa header is the image type, where 2 means uncompressed true colour, and byte
    // 16 is the number of bits per pixel.
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[16], 32);
    // Texel 2, the first that is not one of the two fixed ones. It is 0xFF6EF363, so the file has
    // 0x63 at offset 18 + 2 * 4 = 26 and 0x6E at 28. The offset also shows that the texture's top
    // row is written first.
    const uint32_t second = Pattern(16, 1)[2];
    EXPECT_EQ(bytes[18 + 8], uint8_t(second)); // blue first
    EXPECT_EQ(bytes[18 + 10], uint8_t(second >> 16));

    const int32_t cube = Managed(4, true);
    const std::string base = File("sky").string();
    m_Rasterizer->SaveCustomTextureAsTarga(cube, base.c_str());
    // For a cube map the given name is just a stem: six files are written with a suffix added, and
    // none under the stem itself. The last check of this test relies on that name still being
    // free.
    EXPECT_FALSE(std::filesystem::exists(base));
    for (const char* suffix :
         {"_0_posX.tga", "_1_negX.tga", "_2_posY.tga", "_3_negY.tga", "_4_posZ.tga", "_5_negZ.tga"})
        EXPECT_TRUE(std::filesystem::exists(base + suffix)) << suffix;

    CMaterial material;
    material.InitFromPixels(nullptr, 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "m");
    m_Rasterizer->SaveBitmapTextureAsTarga(material.GetTextureBitmap(), base.c_str());
    EXPECT_FALSE(std::filesystem::exists(base)) << "a bitmap without a texture writes nothing";
}

TEST_F(CustomTextures, MissingCapabilitiesAndServicesWithoutADevice)
{
    // Before a device exists nothing is converted, locked or loaded.
    m_Rasterizer = std::make_unique<CD3DRasterizer>();
    std::vector<uint8_t> out;
    const uint32_t pixels[16] = {};
    EXPECT_FALSE(m_Rasterizer->CopyPixelsToSurface(pixels, 4, 4, 16, kFormatA8R8G8B8, kDXT1, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(m_Rasterizer->MakeMaterialResident(nullptr));
    EXPECT_EQ(m_Rasterizer->GetCustomTextureInfo(0), 2u);
    CMaterial material;
    material.InitFromPixels(pixels, 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "m");
    CLockedSurfaceInfo info;
    EXPECT_FALSE(m_Rasterizer->LockTextureSurface(material.GetTextureBitmap(), 0, &info, 0));
    EXPECT_EQ(m_Rasterizer->GetTextureState(material.GetTextureBitmap()), 2u);
    m_Rasterizer->ReleaseMaterialTextures(&material);
    m_Rasterizer->ResetTextureCache();
    // The rasterizer without a device is gone before StartWindowed sets up the one used from here
    // on.
    m_Rasterizer.reset();

    StartWindowed();
    // Each capability answers false once the device lacks what it needs.
    struct Case
    {
        int32_t index;
        std::function<void(platform::GfxCaps&)> remove;
    };
    // Version words carry the major number in the second lowest byte and the minor in the lowest.
    // Indices 3 and 4 must refuse version 1.0 (0x0100); index 12 is tried just below it, at
    // 0x00FF.
    const Case cases[] = {
        {0, [](platform::GfxCaps& c) { c.HardwareTransformAndLight = false; }},
        {1, [](platform::GfxCaps& c) { c.CubeTextures = false; }},
        {2, [](platform::GfxCaps& c) { c.VolumeTextures = false; }},
        {3, [](platform::GfxCaps& c) { c.VertexShaderVersion = 0x0100; }},
        {4, [](platform::GfxCaps& c) { c.PixelShaderVersion = 0x0100; }},
        {5, [](platform::GfxCaps& c) { c.ColorWriteEnable = false; }},
        {6, [](platform::GfxCaps& c) { c.MaxUserClipPlanes = 0; }},
        {12, [](platform::GfxCaps& c) { c.VertexShaderVersion = 0x00FF; }},
    };
    // Starts from the real device's record and raises just the fields that the cases remove. The
    // outcome therefore does not depend on the machine, and 0x0101 in the low word stands for
    // version 1.1.
    const platform::GfxCaps full = [&]
    {
        platform::GfxCaps caps = Caps();
        caps.HardwareTransformAndLight = caps.CubeTextures = caps.VolumeTextures = true;
        caps.VertexShaderVersion = caps.PixelShaderVersion = 0xFFFE0101;
        caps.ColorWriteEnable = true;
        caps.MaxUserClipPlanes = 6;
        return caps;
    }();
    for (const Case& c : cases)
    {
        // Restored for each case, so that one thing is missing at a time. The first expectation
        // shows that the capability was there before it was taken away.
        Caps() = full;
        EXPECT_TRUE(m_Rasterizer->GetCapability(c.index)) << c.index;
        c.remove(Caps());
        EXPECT_FALSE(m_Rasterizer->GetCapability(c.index)) << c.index;
    }
    Caps() = full;
    EXPECT_TRUE(m_Rasterizer->HasHardwareTransform());
    EXPECT_TRUE(m_Rasterizer->CanUseHardwareVertexShaders());
    m_Rasterizer->ForceSoftwareVertexProcessing(true);
    EXPECT_FALSE(m_Rasterizer->HasHardwareTransform());
    EXPECT_FALSE(m_Rasterizer->CanUseHardwareVertexShaders());
    // Indices 0, 3 and 12 answered true with these same capabilities in the loop above, so for
    // them it is the forced software processing that turns the answer.
    for (int32_t index : {0, 3, 12, 7, 9, 11, 13, 14, -1})
        EXPECT_FALSE(m_Rasterizer->GetCapability(index)) << index;
    for (int32_t index : {8, 10})
        EXPECT_TRUE(m_Rasterizer->GetCapability(index)) << index;

    // The environment the shaders read is whatever was given last.
    m_Rasterizer->SetEnvironmentContext(nullptr);
    EXPECT_EQ(m_Rasterizer->GetEnvironmentContext(), nullptr);
}
// A uniform picture of one colour, in the layout's bytes.
template <class Pixel>
std::vector<Pixel> Solid(uint32_t width, uint32_t height, Pixel value)
{
    // Callers name the pixel type, because a literal such as 0xF800 is an int and would otherwise
    // give texels of four bytes instead of two.
    return std::vector<Pixel>(size_t(width) * height, value);
}

bool AllAre(const std::vector<uint32_t>& texels, uint32_t value)
{
    // The check for emptiness is needed: std::all_of is true for an empty range, and LevelTexels
    // returns one when the level is missing.
    return !texels.empty() &&
           std::all_of(texels.begin(), texels.end(), [&](uint32_t t) { return t == value; });
}

TEST_F(CustomTextures, CubeMapsOfMaterialsReachTheDevice)
{
    StartWindowed();
    const std::vector<uint32_t> white = Solid<uint32_t>(4, 4, 0xFFFFFFFFu);
    CMaterial material;
    material.InitFromPixels(white.data(), 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "mirror");
    // Colours that 5-bit channels hold exactly.
    const uint32_t colours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    // Comes after InitFromPixels, since it writes the material out and reads it back with the
    // faces added.
    ASSERT_TRUE(testing_support::GiveCubemap(material, colours, 16));
    CCubemap* cube = material.GetCubemap();
    ASSERT_NE(cube, nullptr);

    m_Log.Clear();
    // Asking for the cube texture does not create an entry; MakeMaterialResident has to come
    // first.
    EXPECT_EQ(m_Rasterizer->GetCubeTexture(&material), nullptr);
    EXPECT_NE(m_Log.Text().find("Cubemap must be associated"), std::string::npos)
        << "not yet resident";

    m_Rasterizer->MakeMaterialResident(&material);
    // The link is held as a base type. The cast also checks that the cube map got a custom texture
    // entry and not another kind of link.
    auto* entry = dynamic_cast<CCustomTextureEntry*>(cube->GetTextureLink());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_bCube, 1);
    EXPECT_EQ(entry->m_bManaged, 1);
    EXPECT_EQ(entry->m_bRenderTarget, 0);
    EXPECT_EQ(entry->m_bLockable, 0);
    EXPECT_EQ(entry->m_Width, 16u);
    EXPECT_EQ(entry->m_Format, platform::GfxFormat::A1R5G5B5) << "the first format accepted";
    // Counted after the first call, so that the second can be shown to reuse the entry.
    const size_t entries = Cache()->GetCustomEntryCount();
    m_Rasterizer->MakeMaterialResident(&material);
    EXPECT_EQ(Cache()->GetCustomEntryCount(), entries) << "made once";

    // Every face at every level shows its own bitmap; the texture is the
    // one the reflection stage is given, and nothing is complained of.
    const auto expectFaces = [&](const char* when)
    {
        m_Log.Clear();
        // This call also does the repair work: after a flush it makes the texture again and fills
        // it, so the entry's fields are checked after it.
        platform::CGfxTexture* texture = m_Rasterizer->GetCubeTexture(&material);
        ASSERT_NE(texture, nullptr) << when;
        EXPECT_EQ(texture, entry->m_pTexture) << when;
        EXPECT_EQ(m_Log.Text().find("Cubemap"), std::string::npos) << when << m_Log.Text();
        EXPECT_EQ(entry->m_bContentsValid, 1) << when;
        const uint32_t levels = texture->GetLevelCount();
        // With mip levels an edge of 16 gives 16, 8 and 4, three levels; the chain stops at 4.
        // Which number applies depends on what the entry was made with.
        EXPECT_EQ(levels, entry->m_bMipMapped ? 3u : 1u) << when;
        for (int face = 0; face < 6; ++face)
            for (uint32_t level = 0; level < levels; ++level)
                EXPECT_TRUE(AllAre(LevelTexels(texture, level, face), colours[face]))
                    << when << ": face " << face << " level " << level;
    };
    expectFaces("made resident");
    // After the device lost its textures the cube map is made and filled
    // again.
    m_Rasterizer->FlushTextures();
    EXPECT_EQ(entry->m_pTexture, nullptr);
    expectFaces("after a flush");

    m_Rasterizer->ReleaseMaterialTextures(&material);
    EXPECT_EQ(cube->GetTextureLink(), nullptr);
    EXPECT_EQ(entry->m_bReleased, 1);
    EXPECT_EQ(entry->m_pTexture, nullptr);

    // A device without cube textures gets no entry for it.
    Caps().CubeTextures = false;
    // The link was cleared by the release above, so it would become non-null again if an entry
    // were made.
    m_Rasterizer->MakeMaterialResident(&material);
    EXPECT_EQ(cube->GetTextureLink(), nullptr);
}

TEST_F(CustomTextures, BitmapsOfEveryLayoutUploadAtEveryLevel)
{
    StartWindowed();
    struct Case
    {
        const char* name;
        std::function<void(CTextureBitmap&)> make;
        uint32_t format;
        bool mipMapped;
        // Its length is also the number of levels the texture must have.
        std::vector<uint32_t> levels; // the colour every texel of each level shows
    };
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
    const Case cases[] = {
        {"32-bit with its own levels",
         [&](CTextureBitmap& b)
         {
             // The three levels lie one after another: 256, 64 and 16 texels, starting at bytes 0,
             // 1024 and 1280. Their colours differ to show that the bitmap's own levels are
             // uploaded; levels reduced from the first would all be red.
             std::vector<uint32_t> data = Solid<uint32_t>(16, 16, red);
             const std::vector<uint32_t> second = Solid<uint32_t>(8, 8, green);
             const std::vector<uint32_t> third = Solid<uint32_t>(4, 4, blue);
             data.insert(data.end(), second.begin(), second.end());
             data.insert(data.end(), third.begin(), third.end());
             const uint32_t offsets[3] = {0, 16 * 16 * 4, (16 * 16 + 8 * 8) * 4};
             b.InitFromMipData(data.data(), uint32_t(data.size() * 4), offsets, 3, 4, 16, 16,
                               0xFF0000, 0xFF00, 0xFF, 0xFF000000, CTextureBitmap::kHasMipLevels);
         },
         kFormatA8R8G8B8,
         true,
         {red, green, blue}},
        {"32-bit without levels",
         [&](CTextureBitmap& b)
         {
             // With one level in the bitmap, the smaller ones have to be produced from it, so all
             // three show its colour.
             const std::vector<uint32_t> p = Solid<uint32_t>(16, 16, green);
             b.InitFromPixels(p.data(), 4, 16, 16, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0);
         },
         kFormatA8R8G8B8,
         true,
         {green, green, green}},
        {"16-bit 5-6-5",
         [&](CTextureBitmap& b)
         {
             // The full five bits of red widen to 0xFF. With an alpha mask of 0 the texels count
             // as opaque.
             const std::vector<uint16_t> p = Solid<uint16_t>(8, 8, 0xF800);
             b.InitFromPixels(p.data(), 2, 8, 8, 0xF800, 0x7E0, 0x1F, 0, 0);
         },
         kFormatA8R8G8B8,
         false,
         {red}},
        {"16-bit 4-4-4-4 translucent",
         [&](CTextureBitmap& b)
         {
             // The nibbles are alpha 8, red 0, green F and blue 0. A nibble widens by repetition,
             // so 8 becomes 0x88 and F becomes 0xFF, giving 0x8800FF00.
             const std::vector<uint16_t> p = Solid<uint16_t>(8, 8, 0x80F0);
             b.InitFromPixels(p.data(), 2, 8, 8, 0xF00, 0xF0, 0xF, 0xF000, 0);
         },
         kFormatA8R8G8B8,
         false,
         {0x8800FF00u}},
        {"16-bit into a 16-bit texture",
         [&](CTextureBitmap& b)
         {
             const std::vector<uint16_t> p = Solid<uint16_t>(8, 8, 0x001F);
             b.InitFromPixels(p.data(), 2, 8, 8, 0xF800, 0x7E0, 0x1F, 0, 0);
         },
         kR5G6B5,
         false,
         {blue}},
        {"palettised with levels",
         [&](CTextureBitmap& b)
         {
             // The bitmap is built with its levels first and given its palette afterwards. Blue is
             // in the palette exactly, so no colour is lost. An edge of 8 gives two levels, 8 and
             // 4.
             const std::vector<uint32_t> p = Solid<uint32_t>(8, 8, blue);
             b.InitFromPixels(p.data(), 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000,
                              CTextureBitmap::kHasMipLevels);
             const uint32_t palette[3] = {red, green, blue};
             ASSERT_TRUE(b.Palettize(CColorPalette({palette, palette + 3})));
         },
         kFormatA8R8G8B8,
         true,
         {blue, blue}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMaterial material;
        // Provides a bitmap that belongs to a material, which ReleaseMaterialTextures needs; its
        // size and layout are replaced by the case.
        material.InitFromPixels(nullptr, 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "m");
        CTextureBitmap* bitmap = material.GetTextureBitmap();
        // A failed ASSERT inside make leaves just that function. This wrapper carries the failure
        // on, so the test does not go on with half a bitmap.
        ASSERT_NO_FATAL_FAILURE(c.make(*bitmap));
        // Read after make has run, because the bitmap was 4x4 before that.
        const uint32_t edge = bitmap->GetWidth();
        m_Log.Clear();
        const int32_t index = m_Rasterizer->CreateCustomTexture(
            bitmap, c.format, edge, edge, 1, false, c.mipMapped, false, false, true);
        ASSERT_GE(index, 0);
        // Creation with a bitmap that has pixels uploads at once, so the state is already 0 before
        // the texture is asked for.
        EXPECT_EQ(m_Rasterizer->GetTextureState(bitmap), 0u) << m_Log.Text();
        platform::CGfxTexture* texture = Cache()->GetCustomTexture(index);
        ASSERT_NE(texture, nullptr);
        ASSERT_EQ(texture->GetLevelCount(), c.levels.size());
        for (uint32_t level = 0; level < c.levels.size(); ++level)
        {
            const std::vector<uint32_t> texels = LevelTexels(texture, level);
            EXPECT_TRUE(AllAre(texels, c.levels[level]))
                << "level " << level << std::hex << ": " << (texels.empty() ? 0 : texels[0]);
        }
        // Done while the material still exists, so the entry and the bitmap are parted before the
        // bitmap is destroyed at the end of the round.
        m_Rasterizer->ReleaseMaterialTextures(&material);
    }
}

TEST_F(CustomTextures, BitmapsWithoutPixelsAreReadAgainFromTheirFile)
{
    StartWindowed();
    const uint32_t red = 0xFFFF0000u;
    CMaterial material;
    const std::vector<uint32_t> pixels = Solid<uint32_t>(8, 8, red);
    material.InitFromPixels(pixels.data(), 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "r");
    CTextureBitmap* bitmap = material.GetTextureBitmap();
    CMemoryIOStream asset;
    // Written while the bitmap still has its pixels; they are freed further down.
    ASSERT_TRUE(bitmap->WriteToStream(asset, false, true, nullptr));
    const std::string source = File("red.bmp.asset").string();
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is read back.
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(asset.GetMemory()), asset.GetSize());
    // The bitmap's name is the path its pixels are fetched from, so it has to be in place before
    // the texture is created.
    bitmap->AddName(source.c_str());
    bitmap->FreeStorage();
    ASSERT_FALSE(bitmap->HasPixels());

    const int32_t index = m_Rasterizer->CreateCustomTexture(bitmap, kFormatA8R8G8B8, 8, 8, 1, false,
                                                            false, false, false, true);
    ASSERT_GE(index, 0);
    // Creating the texture brought the pixels back into the bitmap as well as into the texture.
    EXPECT_TRUE(bitmap->HasPixels());
    EXPECT_EQ(m_Rasterizer->GetTextureState(bitmap), 0u);
    EXPECT_TRUE(AllAre(LevelTexels(Cache()->GetCustomTexture(index), 0), red));
}

// The entry uploads from whatever bitmap it holds at the time: a bitmap of
// another kind (a cube map given to a 2D texture) uploads nothing, and the
// 2D bitmap after it is uploaded.
TEST_F(CustomTextures, AnEntryUploadsFromTheBitmapItHoldsNow)
{
    StartWindowed();
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u;
    CMaterial first, second;
    const std::vector<uint32_t> reds = Solid<uint32_t>(8, 8, red);
    const std::vector<uint32_t> greens = Solid<uint32_t>(8, 8, green);
    first.InitFromPixels(reds.data(), 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "r");
    second.InitFromPixels(greens.data(), 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "g");
    CTextureBitmap* bitmap = first.GetTextureBitmap();
    const int32_t index = m_Rasterizer->CreateCustomTexture(bitmap, kFormatA8R8G8B8, 8, 8, 1, false,
                                                            false, false, false, true);
    ASSERT_GE(index, 0);
    CCustomTextureEntry* entry = Cache()->GetCustomEntry(index);
    ASSERT_TRUE(AllAre(LevelTexels(Cache()->GetCustomTexture(index), 0), red));

    CCubemap cube;
    struct Step
    {
        CBitmapBase* held;
        // What the texture shows after the step. A cube map leaves the earlier picture standing,
        // so the sequence is red, then green, still green, and red again.
        uint32_t shown;
    } steps[] = {{&cube, red}, {second.GetTextureBitmap(), green}, {&cube, green}, {bitmap, red}};
    for (const Step& step : steps)
    {
        entry->m_pBitmap = step.held;
        // Makes the next GetCustomTexture try an upload; without it, exchanging the bitmap would
        // go unnoticed.
        entry->m_bContentsValid = 0;
        platform::CGfxTexture* texture = Cache()->GetCustomTexture(index);
        ASSERT_NE(texture, nullptr);
        const std::vector<uint32_t> texels = LevelTexels(texture, 0);
        EXPECT_TRUE(AllAre(texels, step.shown)) << std::hex << (texels.empty() ? 0 : texels[0]);
    }
    // The last step put the first material's own bitmap back into the entry, so releasing through
    // that material finds the matching pair.
    m_Rasterizer->ReleaseMaterialTextures(&first);
}

TEST_F(CustomTextures, PalettesAreRegisteredWhileTheTextureLives)
{
    StartWindowed();
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u;
    CMaterial material;
    const std::vector<uint32_t> pixels = Solid<uint32_t>(8, 8, green);
    material.InitFromPixels(pixels.data(), 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, "p");
    CTextureBitmap* bitmap = material.GetTextureBitmap();
    // All pixels are green, which is entry 1 here. Writing index 0 later turns the picture red.
    const uint32_t palette[2] = {red, green};
    ASSERT_TRUE(bitmap->Palettize(CColorPalette({palette, palette + 2})));
    CPaletteStore& store = m_Rasterizer->GetPaletteStore();

    // A palettised texture of its own: the indices go to the device and the
    // palette becomes the device's current one.
    const int32_t index = m_Rasterizer->CreateCustomTexture(
        bitmap, uint32_t(platform::GfxFormat::P8), 8, 8, 1, false, false, false, false, true);
    ASSERT_GE(index, 0);
    CCustomTextureEntry* entry = Cache()->GetCustomEntry(index);
    // Kept because the entry's own number is reset on a flush, while the store must still be asked
    // about this slot afterwards.
    const int32_t slot = entry->m_PaletteSlot;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(store.GetCount(slot), 1);
    EXPECT_EQ(m_Rasterizer->GetTextureState(bitmap), 0u);

    // New pixels are uploaded again under a palette registered afresh.
    std::fill(bitmap->GetLevelData(0), bitmap->GetLevelData(0) + 64, uint8_t(0));
    // The indices were changed in place, one byte for each of the 64 texels, and this flag is how
    // the cache learns of it. The next GetCustomTexture uploads them and clears the flag.
    bitmap->SetFlags(CTextureBitmap::kPixelsChanged);
    platform::CGfxTexture* texture = Cache()->GetCustomTexture(index);
    ASSERT_NE(texture, nullptr);
    // The slot is read from the entry again, since registering afresh may give another number. A
    // count of 2 would mean the earlier registration was still held.
    EXPECT_EQ(store.GetCount(entry->m_PaletteSlot), 1) << "the old slot was given back";
    EXPECT_EQ(bitmap->GetFlags() & CTextureBitmap::kPixelsChanged, 0u);

    // A flush and a release give the slot back.
    m_Rasterizer->FlushTextures();
    EXPECT_EQ(entry->m_PaletteSlot, -1);
    EXPECT_EQ(store.GetCount(slot), 0);
    // Has to come before the next check: until the texture is made again the entry's slot is -1.
    EXPECT_NE(Cache()->GetCustomTexture(index), nullptr);
    EXPECT_EQ(store.GetCount(entry->m_PaletteSlot), 1);
    m_Rasterizer->ReleaseCustomTexture(index);
    EXPECT_EQ(store.GetCount(slot), 0);
}

TEST_F(CustomTextures, TheCursorGoesWithTheDeviceResources)
{
    StartWindowed();
    CLockedSurfaceInfo record;
    ASSERT_TRUE(m_Rasterizer->LockCursorSurface(32, record));
    m_Rasterizer->SetCursorHotSpot(0, 0);
    platform::CGfxDevice* device = m_Rasterizer->GetGfxDevice();
    // Cleared after the cursor was set up, so that just the changes made by the release are
    // counted.
    device->ResetFrameCounters();
    m_Rasterizer->ReleaseDeviceResources();
    EXPECT_EQ(device->GetFrameCounters().CursorChanges, 1u) << "the device shows no image now";
    // Brings the device resources back but not the cursor image, which is why the second release
    // has no cursor change to make.
    m_Rasterizer->CreateDeviceResources();
    device->ResetFrameCounters();
    m_Rasterizer->ReleaseDeviceResources();
    EXPECT_EQ(device->GetFrameCounters().CursorChanges, 0u) << "nothing to take away";
}
} // namespace
