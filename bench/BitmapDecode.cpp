// Decoding a 1024 x 1024 image from each file format the bitmap library
// reads. Every figure counts the 3 MB of 24-bit pixels produced, so the
// rates compare directly; Memcpy copies the same 3 MB as a plain baseline.
// The palettized formats are read and then drawn into a 24-bit surface,
// which is what turns their indices into pixels.

#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "assets/bitmap/OMPalettizedImpl.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{

// The pixel loop's colour bands and the row pitch handed to BltToBuffer build on this side.
// Another size needs a new divisor in MakeImage to keep each channel at six levels.
constexpr int kSize = 1024;
constexpr int64_t kPixelBytes = int64_t(kSize) * kSize * 3;

// Flat areas, gradients and fine detail, in 216 colours so that quantising
// keeps them all.
CBitmapHandle MakeImage()
{
    CBitmapHandle handle = CreateGenericBitmap({kSize, kSize}, 24);
    auto* bmp = static_cast<OMGenericDibImpl*>(handle.Get());
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            // Dividing by 171 splits 0..1023 into levels 0..5, and blue changes by cells of 8 x 8
            // pixels. At x 200, y 400: r is 1, g is 2, and b is (25 ^ 50) % 6 = 43 % 6 = 1.
            int r = x / 171, g = y / 171, b = ((x / 8) ^ (y / 8)) % 6;
            if (y > 700)
            {
                // One step right adds 7, which is 1 modulo 6, so no two neighbours in a row match
                // and run-length coding finds no runs here.
                b = (x * 7 + y * 13) % 6; // noisy band
            }
            uint8_t* p = bmp->GetRow(y) + 3 * x;
            // Blue comes first in memory. Level 5 times 51 is 255, so the six levels span the
            // whole byte.
            p[0] = uint8_t(b * 51);
            p[1] = uint8_t(g * 51);
            p[2] = uint8_t(r * 51);
        }
    }
    return handle;
}

struct CFiles
{
    std::vector<uint8_t> bmp, tga, tgaRle, tiff, palettized, compressed;
};

// Built once, at the first call. The wrappers below call it while forming an argument, before the
// timing loop starts, so encoding is not timed.
const CFiles& Files()
{
    static const CFiles files = []
    {
        CFiles f;
        CBitmapHandle image = MakeImage();
        const auto& bmp = *static_cast<OMGenericDibImpl*>(image.Get());
        f.bmp = WriteBmpImage(bmp);
        f.tga = WriteTargaImage(bmp, false);
        f.tgaRle = WriteTargaImage(bmp, true);
        f.tiff = WriteTiffImage(bmp, 16);
        CBitmapHandle pal = CreatePalettizedBitmap();
        image->BltTo(pal, {}, {});
        // The first call, given no buffer, supplies the size; the second fills the buffer.
        f.palettized.resize(size_t(pal->SaveToMemory(nullptr)));
        pal->SaveToMemory(f.palettized.data());
        // Set only after the plain copy is saved. The size is then asked for again, as the
        // compressed form has its own.
        pal->Common().m_Flags |= kBitmapCompress;
        f.compressed.resize(size_t(pal->SaveToMemory(nullptr)));
        pal->SaveToMemory(f.compressed.data());
        return f;
    }();
    return files;
}

void DecodeGeneric(benchmark::State& state, const std::vector<uint8_t>& file)
{
    for (auto _ : state)
    {
        // The handle goes out of scope within the iteration, so releasing it is timed along with
        // decoding.
        CBitmapHandle bmp = CreateBitmapFromImageData(file.data(), file.size());
        benchmark::DoNotOptimize(bmp.Get());
    }
    state.SetBytesProcessed(state.iterations() * kPixelBytes);
    state.counters["file_bytes"] = double(file.size());
}

void DecodePalettized(benchmark::State& state, const std::vector<uint8_t>& file)
{
    // Allocated once outside the loop, so its cost stays out of the figure.
    std::vector<uint8_t> surface(static_cast<size_t>(kPixelBytes));
    for (auto _ : state)
    {
        CBitmapHandle bmp = CreateBitmapFromImageData(file.data(), file.size());
        // The rectangles end at 1023, the last row and column, while the sizes say 1024. A row
        // takes 3072 bytes, and 1024 of them fill the surface exactly.
        bmp->BltToBuffer(surface.data(), {0, 0, kSize - 1, kSize - 1}, {0, 0, kSize - 1, kSize - 1},
                         kSize, kSize, kSize * 3, 24, false);
        benchmark::DoNotOptimize(surface.data());
    }
    state.SetBytesProcessed(state.iterations() * kPixelBytes);
    state.counters["file_bytes"] = double(file.size());
}

void Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> from(static_cast<size_t>(kPixelBytes), 1);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPixelBytes);
}

void Bmp(benchmark::State& s)
{
    DecodeGeneric(s, Files().bmp);
}
void Targa(benchmark::State& s)
{
    DecodeGeneric(s, Files().tga);
}
void TargaRle(benchmark::State& s)
{
    DecodeGeneric(s, Files().tgaRle);
}
void Tiff(benchmark::State& s)
{
    DecodeGeneric(s, Files().tiff);
}
void Palettized(benchmark::State& s)
{
    DecodePalettized(s, Files().palettized);
}
void PalettizedCompressed(benchmark::State& s)
{
    DecodePalettized(s, Files().compressed);
}

BENCHMARK(Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(Bmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(Targa)->Unit(benchmark::kMicrosecond);
BENCHMARK(TargaRle)->Unit(benchmark::kMicrosecond);
BENCHMARK(Tiff)->Unit(benchmark::kMicrosecond);
BENCHMARK(Palettized)->Unit(benchmark::kMicrosecond);
BENCHMARK(PalettizedCompressed)->Unit(benchmark::kMicrosecond);

} // namespace
