/*
 * Checks the behaviour CRasterizerInterface supplies by itself, through a small subclass that
 * fills in the required operations and reports a surface the test chooses. The rasterizers live on
 * the stack, so construction and the end of a scope drive the registration that GetRasterizer
 * reports. That registration and the lock factory are shared between tests, so each test has to
 * leave them as it found them. The last test needs no rasterizer: it fills a CLockedSurfaceInfo by
 * hand and converts it to a bitmap description.
 */
#include "render/RasterizerInterface.h"
#include "assets/bitmap/BitmapSurfaceDesc.h"
#include "core/MSThreadLock.h"
#include "core/ThreadLockFactory.h"
#include "core/math/Orientation.h"
#include "render/LockedSurfaceInfo.h"

#include <gtest/gtest.h>

namespace
{
// The interface with only its required operations: a surface the test sets
// (or none).
class CSurfaceRasterizer : public CRasterizerInterface
{
public:
    CLockedSurfaceInfo* GetLockedSurfaceInfo() override
    {
        // Null until SetSurface is called, which is how the aspect test reaches the 4:3 fallback.
        return m_bHasSurface ? &m_Info : nullptr;
    }
    CLockedSurfaceInfo* LockBackBuffer() override { return nullptr; }
    CLockedSurfaceInfo* LockAuxSurface() override { return nullptr; }
    const uint32_t* GetFrameStats() override { return m_Stats; }
    const uint32_t* GetSecondaryStats() override { return m_Stats; }
    void DrawTriangles(const CScreenVertex*, int32_t, const uint16_t*, int32_t, CMaterial*,
                       CMaterial*, uint32_t) override
    {
    }

    // There is no way back to having no surface, so a test must check that case before its first
    // call here.
    void SetSurface(uint32_t width, uint32_t height)
    {
        m_bHasSurface = true;
        m_Info.m_Width = width;
        m_Info.m_Height = height;
    }

private:
    bool m_bHasSurface = false;
    CLockedSurfaceInfo m_Info;
    uint32_t m_Stats[10] = {};
};

void ExpectRows(const COrientation& o, const CVector3 (&rows)[3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(o.row[r][c], rows[r][c]) << "row " << r << " column " << c;
}
} // namespace

TEST(RasterizerInterface, TheFirstConstructedIsRegisteredUntilItGoes)
{
    // Holds only while no rasterizer from an earlier test is still alive.
    EXPECT_EQ(GetRasterizer(), nullptr);
    {
        CSurfaceRasterizer first;
        EXPECT_EQ(GetRasterizer(), &first);
        {
            CSurfaceRasterizer second; // the settings' probe while the game's exists
            EXPECT_EQ(GetRasterizer(), &first);
        }
        EXPECT_EQ(GetRasterizer(), &first); // destroying the second leaves it alone
    }
    EXPECT_EQ(GetRasterizer(), nullptr);

    // With the first gone, the next one takes the place.
    CSurfaceRasterizer next;
    EXPECT_EQ(GetRasterizer(), &next);
}

TEST(RasterizerInterface, LockComesFromTheFactoryAndIsRecursive)
{
    {
        CSurfaceRasterizer rasterizer;
        // The cast is also the type check: it gives null for a lock of another class, and the
        // assertion stops the test before the pointer is used.
        auto* lock = dynamic_cast<CMSThreadLock*>(rasterizer.GetLock());
        ASSERT_NE(lock, nullptr);
        EXPECT_TRUE(lock->Lock(true));
        EXPECT_TRUE(lock->Lock(false)); // the same thread again
        // Two acquisitions count as two, so it takes both Unlock calls to let go before the
        // rasterizer is destroyed.
        EXPECT_EQ(lock->GetLockCount(), 2);
        lock->Unlock();
        lock->Unlock();
    }
    // The previous factory is kept and put back once the unguarded rasterizer is gone; otherwise
    // later tests would get rasterizers without a lock.
    const ThreadLockFactory previous = SetThreadLockFactory(nullptr);
    {
        CSurfaceRasterizer unguarded;
        EXPECT_EQ(unguarded.GetLock(), nullptr);
    }
    SetThreadLockFactory(previous);
}

TEST(RasterizerInterface, ScreenAndPixelAspect)
{
    CSurfaceRasterizer rasterizer;
    EXPECT_FLOAT_EQ(rasterizer.GetScreenAspect(), 1.3333334f); // no surface: 4:3
    EXPECT_FLOAT_EQ(rasterizer.GetPixelAspect(), 1.0f);

    rasterizer.SetSurface(800, 1);
    EXPECT_FLOAT_EQ(rasterizer.GetScreenAspect(), 800.0f);
    rasterizer.SetSurface(800, 0); // a height of 0 counts as 1
    EXPECT_FLOAT_EQ(rasterizer.GetScreenAspect(), 800.0f);
    rasterizer.SetSurface(1280, 720);
    EXPECT_FLOAT_EQ(rasterizer.GetScreenAspect(), 1280.0f / 720.0f);
    // A wide picture does not mean wide pixels: the screen ratio is about 1.78 and the pixels stay
    // square.
    EXPECT_FLOAT_EQ(rasterizer.GetPixelAspect(), 1.0f);

    rasterizer.SetSurface(0, 600); // no width: square pixels, never NaN
    EXPECT_FLOAT_EQ(rasterizer.GetScreenAspect(), 0.0f);
    EXPECT_FLOAT_EQ(rasterizer.GetPixelAspect(), 1.0f);
}

TEST(RasterizerInterface, CubeFaceBasisRowsAreDirectionSideAndUp)
{
    CSurfaceRasterizer rasterizer;
    COrientation basis;
    // In all six faces the side row is direction cross up: for face 2, (0,1,0) x (0,0,-1) =
    // (-1,0,0). One basis object serves every call, so a row left unwritten would keep the values
    // of the face before.
    ExpectRows(rasterizer.GetCubeFaceBasis(basis, 0), {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}});
    ExpectRows(rasterizer.GetCubeFaceBasis(basis, 1), {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}});
    ExpectRows(rasterizer.GetCubeFaceBasis(basis, 2), {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}});
    ExpectRows(rasterizer.GetCubeFaceBasis(basis, 3), {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}});
    ExpectRows(rasterizer.GetCubeFaceBasis(basis, 4), {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}});
    ExpectRows(rasterizer.GetCubeFaceBasis(basis, 5), {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}});
    // The numbers just outside 0 to 5 must give zeros, not the basis left over from face 5.
    for (int face : {6, -1})
        ExpectRows(rasterizer.GetCubeFaceBasis(basis, face), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
}

// An implementation that draws no textures of its own hands none out, and
// its display and picture coordinates are the same.
TEST(RasterizerInterface, WithoutItsOwnTexturesNoneIsMadeAndPointsStay)
{
    CSurfaceRasterizer rasterizer;
    EXPECT_EQ(
        rasterizer.CreateCustomTexture(nullptr, 21, 64, 64, 1, false, true, false, false, true),
        -1);
    EXPECT_EQ(rasterizer.CreateCustomTextureWithFormats(nullptr, {21, 25}, 64, 64, 1, false, true,
                                                        false, false, true),
              -1);
    EXPECT_EQ(rasterizer.GetTextureState(nullptr), 2u); // still no device texture
    const int32_t point[2] = {512, 384};
    for (const bool toContent : {true, false})
    {
        // Starts at zero, so a call that wrote nothing would fail: the point has to be copied
        // through in both directions.
        int32_t out[2] = {};
        rasterizer.ScreenToViewport(out, point, toContent);
        EXPECT_EQ(out[0], 512);
        EXPECT_EQ(out[1], 384);
    }
}

TEST(LockedSurfaceInfo, ToBitmapInfoReportsTheLibrarysBitDepth)
{
    struct Case
    {
        uint32_t bytes;
        uint32_t bitCount;
        int32_t expected;
    };
    const Case cases[] = {
        {4, 24, 32}, // X8R8G8B8: storage bits
        {4, 32, 32}, // A8R8G8B8
        {2, 15, 15}, // X1R5G5B5: significant bits
        {2, 16, 16}, // R5G6B5
        {3, 24, 24},
    };
    // Only the address matters. Sixteen bytes cannot hold 640 x 480 pixels, so the conversion must
    // pass the pointer on without reading through it.
    uint8_t pixels[16] = {};
    for (const Case& c : cases)
    {
        CLockedSurfaceInfo info;
        info.m_Bits = pixels;
        info.m_Width = 640;
        info.m_Height = 480;
        // Rows without padding: 640 * 3 = 1920 bytes for the three-byte case.
        info.m_Pitch = 640 * c.bytes;
        info.m_BytesPerPixel = c.bytes;
        info.m_BitCount = c.bitCount;
        CBitmapSurfaceDesc desc;
        info.ToBitmapInfo(desc);
        EXPECT_EQ(desc.m_BitsPerPixel, c.expected) << c.bytes << " bytes";
        EXPECT_EQ(desc.m_pBits, pixels);
        EXPECT_EQ(desc.m_Width, 640);
        EXPECT_EQ(desc.m_Height, 480);
        EXPECT_EQ(desc.m_Pitch, int32_t(640 * c.bytes));
        EXPECT_EQ(desc.m_pPalette, nullptr);
    }

    CLockedSurfaceInfo cleared;
    // Set to non-zero values first, so that Clear has something to undo.
    cleared.m_Width = 5;
    cleared.m_Format = 21;
    cleared.Clear();
    EXPECT_EQ(cleared.m_Width, 0u);
    EXPECT_EQ(cleared.m_Format, 0u);
}
