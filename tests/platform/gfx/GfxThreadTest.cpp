// ctest-labels: threads
#include "platform/gfx/GfxBuffer.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxSurface.h"
#include "platform/gfx/GfxTexture.h"
#include "tests/support/GfxTestContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;
using testing_support::CGfxTestContext;
using testing_support::kTlFvf;
using testing_support::LogCapture;
using testing_support::TlVertex;

namespace
{
// What a loader thread hands to the drawing thread: a texture and a quad to
// draw it with, and the colour the texture was filled with.
struct Loaded
{
    CGfxTexture* Texture = nullptr;
    CGfxBuffer* Quad = nullptr;
    uint32_t Color = 0;
};

CGfxBuffer* MakeQuad(CGfxDevice* device)
{
    const TlVertex quad[4] = {{-0.5f, -0.5f, 0, 1, ~0u, 0, 0},
                              {7.5f, -0.5f, 0, 1, ~0u, 1, 0},
                              {7.5f, 7.5f, 0, 1, ~0u, 1, 1},
                              {-0.5f, 7.5f, 0, 1, ~0u, 0, 1}};
    CGfxBuffer* buffer = device->CreateVertexBuffer(sizeof(quad), 0, kTlFvf, GfxPool::Managed);
    void* data = nullptr;
    if (!buffer || !buffer->Lock(0, 0, &data, 0))
        return buffer;
    std::memcpy(data, quad, sizeof(quad));
    buffer->Unlock();
    return buffer;
}

// Fills a texture the two ways loaders do: a lock of a managed texture, or a
// system-memory surface copied into a default-pool one.
CGfxTexture* MakeTexture(CGfxDevice* device, bool managed, uint32_t color)
{
    if (managed)
    {
        CGfxTexture* texture =
            device->CreateTexture(4, 4, 0, 0, GfxFormat::A8R8G8B8, GfxPool::Managed);
        for (uint32_t level = 0; texture && level < texture->GetLevelCount(); ++level)
        {
            GfxLockedRect locked;
            if (!texture->LockRect(level, locked, nullptr, 0))
                continue;
            const uint32_t size = 4u >> level;
            for (uint32_t y = 0; y < size; ++y)
                for (uint32_t x = 0; x < size; ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.Bits) +
                                                y * uint32_t(locked.Pitch))[x] = color;
            texture->UnlockRect(level);
        }
        return texture;
    }
    CGfxTexture* texture = device->CreateTexture(4, 4, 1, 0, GfxFormat::A8R8G8B8, GfxPool::Default);
    CGfxSurface* staging =
        device->CreateOffscreenPlainSurface(4, 4, GfxFormat::A8R8G8B8, GfxPool::SystemMem);
    if (texture && staging && device->ColorFill(staging, nullptr, color))
    {
        CGfxSurface* level = texture->GetSurfaceLevel(0);
        device->UpdateSurface(staging, nullptr, level, nullptr);
        level->Release();
    }
    if (staging)
        staging->Release();
    return texture;
}
} // namespace

// Draws, clears and states of the frame are refused on any thread but the
// device's, a thread started after another ended included, and the device's
// own thread still draws afterwards.
TEST(GfxThreadTest, DrawsAreRefusedOffTheDeviceThread)
{
    CGfxTestContext context(8, 8);
    CGfxDevice* device = context.Device();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->BeginScene());
    CGfxBuffer* quad = MakeQuad(device);
    ASSERT_NE(quad, nullptr);
    device->SetFVF(kTlFvf);
    device->SetStreamSource(0, quad, 0, sizeof(TlVertex));
    EXPECT_TRUE(device->IsDeviceThread());
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        bool onDeviceThread = true, drew = true, cleared = true;
        std::thread other(
            [&]
            {
                onDeviceThread = device->IsDeviceThread();
                drew = device->DrawPrimitive(GfxPrimitiveType::TriangleFan, 0, 2);
                cleared = device->Clear(0, nullptr, kGfxClearTarget, 0xFF00FF00, 1.0f, 0);
            });
        other.join();
        EXPECT_FALSE(onDeviceThread);
        EXPECT_FALSE(drew);
        EXPECT_FALSE(cleared);
    }
    EXPECT_TRUE(device->IsDeviceThread());
    device->ResetFrameCounters();
    EXPECT_TRUE(device->DrawPrimitive(GfxPrimitiveType::TriangleFan, 0, 2));
    EXPECT_EQ(device->GetFrameCounters().DrawCalls, 1u);
    device->SetStreamSource(0, nullptr, 0, 0);
    quad->Release();
}

// Threads that lock one buffer at once take it in turn: a lock is refused
// while another thread holds one, every increment made under a lock lands,
// and a thread that waits for the buffer's guard wakes when it is given
// back (else this hangs).
TEST(GfxThreadTest, ThreadsLockingOneBufferTakeItInTurn)
{
    CGfxTestContext context(8, 8);
    CGfxDevice* device = context.Device();
    ASSERT_NE(device, nullptr);
    CGfxBuffer* buffer = device->CreateVertexBuffer(16, 0, kTlFvf, GfxPool::Managed);
    ASSERT_NE(buffer, nullptr);
    constexpr int kThreads = 4;
    constexpr uint32_t kIncrements = 500;
    LogCapture log; // keeps the refused locks' lines out of the output
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [buffer]
            {
                for (uint32_t done = 0; done < kIncrements;)
                {
                    void* data = nullptr;
                    if (!buffer->Lock(0, 4, &data, 0))
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    ++*static_cast<uint32_t*>(data);
                    buffer->Unlock();
                    ++done;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    void* data = nullptr;
    ASSERT_TRUE(buffer->Lock(0, 4, &data, kGfxLockReadOnly));
    EXPECT_EQ(*static_cast<const uint32_t*>(data), kThreads * kIncrements);
    buffer->Unlock();
    buffer->Release();
}

// A loader thread creates, fills and releases textures and buffers while the
// device's thread draws and presents frames; what the loader hands over is
// then drawn with the colours it was filled with.
TEST(GfxThreadTest, LoaderThreadMakesResourcesWhileFramesAreDrawn)
{
    CGfxTestContext context;
    CGfxDevice* device = context.Device();
    ASSERT_NE(device, nullptr);
    context.SelectStage0(GfxTextureOp::SelectArg1);
    device->SetRenderState(GfxRenderState::ZEnable, 0);
    device->SetFVF(kTlFvf);

    // The main thread's own texture, drawn every frame.
    CGfxTexture* own = MakeTexture(device, true, 0xFF102030);
    CGfxBuffer* ownQuad = MakeQuad(device);
    ASSERT_TRUE(own && ownQuad);

    constexpr int kHandOvers = 24;
    std::mutex mutex;
    std::deque<Loaded> handed;
    std::atomic<bool> loaderDone{false};
    std::thread loader(
        [&]
        {
            for (int i = 0; i < kHandOvers; ++i)
            {
                // Made and dropped here: only the device's tidy-up sees them.
                CGfxTexture* scrap = MakeTexture(device, i % 2 == 0, 0xFF000000u | uint32_t(i));
                CGfxBuffer* scrapQuad = MakeQuad(device);
                if (scrap)
                    scrap->Release();
                if (scrapQuad)
                    scrapQuad->Release();

                Loaded loaded;
                loaded.Color = 0xFF000000u | (uint32_t(i * 9 + 40) << 16) | 0x8040u;
                loaded.Texture = MakeTexture(device, i % 2 == 1, loaded.Color);
                loaded.Quad = MakeQuad(device);
                std::lock_guard<std::mutex> guard(mutex);
                handed.push_back(loaded);
            }
            loaderDone = true;
        });

    std::vector<Loaded> received;
    int frames = 0;
    while (!loaderDone.load() || frames < 8)
    {
        ASSERT_TRUE(device->BeginScene());
        device->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
        device->SetStreamSource(0, ownQuad, 0, sizeof(TlVertex));
        device->SetTexture(0, own);
        EXPECT_TRUE(device->DrawPrimitive(GfxPrimitiveType::TriangleFan, 0, 2));
        {
            std::lock_guard<std::mutex> guard(mutex);
            while (!handed.empty())
            {
                received.push_back(handed.front());
                handed.pop_front();
            }
        }
        // Draw the newest hand-over at once, while the loader keeps working.
        if (!received.empty())
        {
            const Loaded& newest = received.back();
            device->SetStreamSource(0, newest.Quad, 0, sizeof(TlVertex));
            device->SetTexture(0, newest.Texture);
            EXPECT_TRUE(device->DrawPrimitive(GfxPrimitiveType::TriangleFan, 0, 2));
        }
        device->SetTexture(0, nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
        ASSERT_TRUE(device->EndScene());
        EXPECT_TRUE(device->Present());
        ++frames;
    }
    loader.join();
    ASSERT_EQ(received.size(), size_t(kHandOvers));

    // Every hand-over draws with its own colour.
    ASSERT_TRUE(device->BeginScene());
    for (const Loaded& loaded : received)
    {
        ASSERT_TRUE(loaded.Texture && loaded.Quad);
        device->SetStreamSource(0, loaded.Quad, 0, sizeof(TlVertex));
        device->SetTexture(0, loaded.Texture);
        ASSERT_TRUE(device->DrawPrimitive(GfxPrimitiveType::TriangleFan, 0, 2));
        EXPECT_EQ(context.ReadBackBuffer()[1], loaded.Color);
    }
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->EndScene();

    // Released on another thread while the device keeps presenting.
    std::thread releaser(
        [&]
        {
            for (const Loaded& loaded : received)
            {
                loaded.Texture->Release();
                loaded.Quad->Release();
            }
        });
    for (int i = 0; i < 4; ++i)
    {
        device->BeginScene();
        device->Clear(0, nullptr, kGfxClearTarget, 0xFF000000, 1.0f, 0);
        device->EndScene();
        device->Present();
    }
    releaser.join();
    EXPECT_TRUE(device->Clear(0, nullptr, kGfxClearTarget, 0, 1.0f, 0));
    own->Release();
    ownQuad->Release();
}
