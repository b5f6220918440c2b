#include "lighting/lightmaps/MipMaps.h"

#include "core/math/Color.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Four channels of one texel, filtered together.
using Float4 = float __attribute__((vector_size(16)));

// Slightly above 1/255, so that a byte survives the trip through float and
// back (truncated) unchanged.
constexpr float kByteToFloat = 0.00392157f;
// The Kaiser window's shape.
constexpr double kKaiserAlpha = 4.0;
// Levels 1 to this one have kernels of their own; deeper ones are made
// from the level this many steps up.
constexpr int kWidestKernelLevel = 3;
// Texels filtered side by side in a pass.
constexpr int32_t kBlock = 8;
// Squared colours are held to this before the square root.
constexpr float kMaxSquaredColor = 100.0f;

// Where a coordinate reads on a side of `size` texels: mirrored about the
// edge texels (-1 reads 1, size reads size - 1), as often as it takes.
int32_t Mirror(int32_t a, int32_t size)
{
    if (size <= 1)
        return 0;
    while (a < 0 || a > size - 1)
        a = a < 0 ? -a : 2 * size - a - 1;
    return a;
}

Float4 Load(const std::unique_ptr<float[]>& texels, size_t index)
{
    Float4 v;
    __builtin_memcpy(&v, &texels[index * 4], sizeof(v));
    return v;
}

void Store(std::unique_ptr<float[]>& texels, size_t index, Float4 v)
{
    __builtin_memcpy(&texels[index * 4], &v, sizeof(v));
}

// A channel in 0..1 as a byte: times 255, truncated, held to 0..255.
uint32_t ChannelByte(float v)
{
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint32_t(int32_t(scaled));
}
} // namespace

double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int m = 1; m < 1000; ++m)
    {
        term = term * (x / 2.0) / m;
        sum += term * term;
        if (term * term <= sum * 1e-16)
            break;
    }
    return sum;
}

void CFilterKernel::BuildForLevel(int level)
{
    m_Taps = 10 << (level - 1);
    BuildKaiserSinc(kKaiserAlpha, std::pow(0.5, level));
}

void CFilterKernel::BuildKaiserSinc(double alpha, double scale)
{
    m_Weights.assign(size_t(std::max(m_Taps, 0)), 0.0f);
    const int32_t half = m_Taps / 2;
    const double norm = BesselI0(alpha);
    for (int32_t i = 0; i < m_Taps; ++i)
    {
        const double t = (i - half + 0.5) * scale;
        const double pit = std::numbers::pi * t;
        const double sinc = t == 0.0 ? 1.0 : std::sin(pit) / pit;
        const double e = half > 0 ? t / half : 0.0;
        const double window = BesselI0(alpha * std::sqrt(std::max(0.0, 1.0 - e * e))) / norm;
        m_Weights[size_t(i)] = float(window * sinc);
    }
    Normalize();
}

void CFilterKernel::Normalize()
{
    float sum = 0.0f;
    for (float w : m_Weights)
        sum += w;
    if (sum == 0.0f)
        return;
    for (float& w : m_Weights)
        w /= sum;
}

const CFilterKernel& GetMipKernel(int level)
{
    // Built once, thread-safely, by the first caller (the asset preloader
    // may make mip chains on its own thread); read-only afterwards.
    static const std::array<CFilterKernel, kWidestKernelLevel> kernels = []
    {
        std::array<CFilterKernel, kWidestKernelLevel> built;
        for (int k = 1; k <= kWidestKernelLevel; ++k)
            built[size_t(k - 1)].BuildForLevel(k);
        return built;
    }();
    return kernels[size_t(std::clamp(level, 1, kWidestKernelLevel) - 1)];
}

CImagePlanes::CImagePlanes(int32_t width, int32_t height, const uint32_t* pixels)
    : m_Width(std::max(width, 0)), m_Height(std::max(height, 0)),
      m_Texels(new float[GetFloatCount()])
{
    if (!pixels)
        return;
    const size_t count = size_t(m_Width) * size_t(m_Height);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t p = pixels[i];
        m_Texels[i * 4 + 0] = float((p >> 16) & 0xFF) * kByteToFloat;
        m_Texels[i * 4 + 1] = float((p >> 8) & 0xFF) * kByteToFloat;
        m_Texels[i * 4 + 2] = float(p & 0xFF) * kByteToFloat;
        m_Texels[i * 4 + 3] = float(p >> 24) * kByteToFloat;
    }
}

namespace
{
// Scratch texels kept by each thread between calls, so that making chain
// after chain does not ask the system for fresh pages every time; a buffer
// larger than kKeptScratchTexels is given back after use.
constexpr size_t kKeptScratchTexels = size_t(1) << 20; // 16 MB

class CScratchTexels
{
public:
    Float4* Get(size_t count)
    {
        if (count > m_Capacity)
        {
            m_Texels.reset(new Float4[count]);
            m_Capacity = count;
        }
        return m_Texels.get();
    }
    void Trim()
    {
        if (m_Capacity > kKeptScratchTexels)
        {
            m_Texels.reset();
            m_Capacity = 0;
        }
    }

private:
    std::unique_ptr<Float4[]> m_Texels;
    size_t m_Capacity = 0;
};

// One filtered result a pass over a source makes.
struct DownsampleRequest
{
    const CFilterKernel* kernel;
    int pointHalvings;
    CImagePlanes* out;
};

// Filters a width x height source into every request at once: each source
// row is laid out once (by fillRow, which writes its `width` texels) with
// mirrored margins, and every request's horizontal pass reads it there, so
// the source is read once however many levels are made from it. Each
// filtered image has half the size; the point halvings then keep its texels
// step - 1, 2 * step - 1, ... along each axis, so only those are computed.
template <typename FillRow>
void DownsampleInto(int32_t width, int32_t height, FillRow fillRow,
                    std::span<const DownsampleRequest> requests)
{
    int32_t pad = 0;
    struct Pass
    {
        int32_t step, outW, outH, taps, offset;
        const float* weights;
        Float4* temp;
    };
    // One scratch buffer per request of a pass; a pass makes at most three.
    thread_local CScratchTexels scratch[kWidestKernelLevel];
    std::vector<Pass> passes;
    for (const DownsampleRequest& r : requests)
    {
        Pass pass;
        pass.step = 1 << r.pointHalvings;
        pass.outW = (width / 2) >> r.pointHalvings;
        pass.outH = (height / 2) >> r.pointHalvings;
        pass.taps = r.kernel->m_Taps;
        // The first tap's offset from the even texel of each pair.
        pass.offset = 1 - pass.taps / 2;
        pass.weights = r.kernel->m_Weights.data();
        *r.out = CImagePlanes(std::max(pass.outW, 0), std::max(pass.outH, 0));
        pass.temp = nullptr;
        if (pass.outW <= 0 || pass.outH <= 0 || pass.taps <= 0 ||
            passes.size() >= size_t(kWidestKernelLevel))
            pass.outW = 0;
        else
            pass.temp = scratch[passes.size()].Get(size_t(pass.outW) * size_t(height));
        pad = std::max(pad, pass.taps);
        passes.push_back(std::move(pass));
    }

    // Horizontal passes, row by row.
    std::vector<Float4> row(size_t(width) + size_t(2 * pad));
    for (int32_t y = 0; y < height; ++y)
    {
        Float4* texels = &row[size_t(pad)];
        fillRow(y, texels);
        for (int32_t i = 1; i <= pad; ++i)
        {
            texels[-i] = texels[Mirror(-i, width)];
            texels[width - 1 + i] = texels[Mirror(width - 1 + i, width)];
        }
        for (Pass& pass : passes)
        {
            if (pass.outW == 0)
                continue;
            const int32_t taps = pass.taps;
            const float* weights = pass.weights;
            Float4* dest = &pass.temp[size_t(y) * size_t(pass.outW)];
            const Float4* first = texels + (2 * (pass.step - 1) + pass.offset);
            const int32_t stride = 2 * pass.step;
            int32_t x = 0;
            // Eight texels at a time, so that their sums do not wait on each
            // other; each still adds its taps in order.
            for (; x + kBlock <= pass.outW; x += kBlock)
            {
                const Float4* src = first + ptrdiff_t(x) * stride;
                Float4 sum[kBlock] = {};
                // The kernels are symmetric: each weight takes its pair of
                // taps at once.
                for (int32_t j = 0; j < taps / 2; ++j)
                {
                    const float w = weights[j];
                    const int32_t mirror = taps - 1 - j;
                    for (int32_t i = 0; i < kBlock; ++i)
                        sum[i] += w * (src[j + i * stride] + src[mirror + i * stride]);
                }
                for (int32_t i = 0; i < kBlock; ++i)
                    dest[x + i] = sum[i];
            }
            for (; x < pass.outW; ++x)
            {
                const Float4* src = first + ptrdiff_t(x) * stride;
                Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int32_t j = 0; j < taps / 2; ++j)
                    sum += weights[j] * (src[j] + src[taps - 1 - j]);
                dest[x] = sum;
            }
        }
    }

    // Vertical passes, a block of columns at a time in registers.
    for (size_t r = 0; r < passes.size(); ++r)
    {
        const Pass& pass = passes[r];
        if (pass.outW == 0)
            continue;
        CImagePlanes& out = *requests[r].out;
        const int32_t outW = pass.outW;
        std::vector<const Float4*> rows(static_cast<size_t>(pass.taps));
        for (int32_t y = 0; y < pass.outH; ++y)
        {
            const int32_t firstRow = 2 * (pass.step * y + pass.step - 1) + pass.offset;
            for (int32_t j = 0; j < pass.taps; ++j)
                rows[size_t(j)] = &pass.temp[size_t(Mirror(firstRow + j, height)) * size_t(outW)];
            const size_t outRow = size_t(y) * size_t(outW);
            int32_t x = 0;
            for (; x + kBlock <= outW; x += kBlock)
            {
                Float4 sum[kBlock] = {};
                for (int32_t j = 0; j < pass.taps / 2; ++j)
                {
                    const float w = pass.weights[j];
                    const Float4* src = rows[size_t(j)] + x;
                    const Float4* pair = rows[size_t(pass.taps - 1 - j)] + x;
                    for (int32_t i = 0; i < kBlock; ++i)
                        sum[i] += w * (src[i] + pair[i]);
                }
                for (int32_t i = 0; i < kBlock; ++i)
                    Store(out.m_Texels, outRow + size_t(x + i), sum[i]);
            }
            for (; x < outW; ++x)
            {
                Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int32_t j = 0; j < pass.taps / 2; ++j)
                    sum +=
                        pass.weights[j] * (rows[size_t(j)][x] + rows[size_t(pass.taps - 1 - j)][x]);
                Store(out.m_Texels, outRow + size_t(x), sum);
            }
        }
    }
    for (CScratchTexels& buffer : scratch)
        buffer.Trim();
}

// Whether the passes may add each weight's pair of taps first: an even
// count of weights that read the same from either end (every mip kernel).
bool IsFoldable(const CFilterKernel& kernel)
{
    const int32_t n = kernel.m_Taps;
    if (n <= 0 || n % 2 != 0 || kernel.m_Weights.size() != size_t(n))
        return false;
    for (int32_t j = 0; j < n / 2; ++j)
        if (kernel.m_Weights[size_t(j)] != kernel.m_Weights[size_t(n - 1 - j)])
            return false;
    return true;
}

// The filter as written, tap by tap, for kernels that cannot be folded.
CImagePlanes DownsampleDirect(const CImagePlanes& source, const CFilterKernel& kernel,
                              int pointHalvings)
{
    const int32_t step = 1 << pointHalvings;
    const int32_t outW = (source.m_Width / 2) >> pointHalvings;
    const int32_t outH = (source.m_Height / 2) >> pointHalvings;
    CImagePlanes out(std::max(outW, 0), std::max(outH, 0));
    const int32_t taps = std::min(kernel.m_Taps, int32_t(kernel.m_Weights.size()));
    const int32_t offset = 1 - kernel.m_Taps / 2;
    std::vector<Float4> temp(size_t(std::max(outW, 0)) * size_t(source.m_Height));
    for (int32_t y = 0; y < source.m_Height; ++y)
        for (int32_t x = 0; x < outW; ++x)
        {
            Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
            const int32_t first = 2 * (step * x + step - 1) + offset;
            for (int32_t j = 0; j < taps; ++j)
                sum += kernel.m_Weights[size_t(j)] *
                       Load(source.m_Texels, size_t(y) * size_t(source.m_Width) +
                                                 size_t(Mirror(first + j, source.m_Width)));
            temp[size_t(y) * size_t(outW) + size_t(x)] = sum;
        }
    for (int32_t y = 0; y < outH; ++y)
        for (int32_t x = 0; x < outW; ++x)
        {
            Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
            const int32_t first = 2 * (step * y + step - 1) + offset;
            for (int32_t j = 0; j < taps; ++j)
                sum += kernel.m_Weights[size_t(j)] *
                       temp[size_t(Mirror(first + j, source.m_Height)) * size_t(outW) + size_t(x)];
            Store(out.m_Texels, size_t(y) * size_t(outW) + size_t(x), sum);
        }
    return out;
}
} // namespace

CImagePlanes CImagePlanes::Downsample(const CFilterKernel& kernel, int pointHalvings) const
{
    if (!IsFoldable(kernel))
        return DownsampleDirect(*this, kernel, pointHalvings);
    CImagePlanes out;
    const DownsampleRequest request = {&kernel, pointHalvings, &out};
    DownsampleInto(
        m_Width, m_Height,
        [this](int32_t y, Float4* texels)
        {
            const size_t start = size_t(y) * size_t(m_Width);
            for (int32_t x = 0; x < m_Width; ++x)
                texels[x] = Load(m_Texels, start + size_t(x));
        },
        std::span<const DownsampleRequest>(&request, 1));
    return out;
}

void CImagePlanes::Clamp(float low, float high)
{
    float* v = m_Texels.get();
    for (size_t i = 0, n = GetFloatCount(); i < n; ++i)
        v[i] = std::clamp(v[i], low, high);
}

void CImagePlanes::Power(float exponent)
{
    float* v = m_Texels.get();
    const size_t n = GetFloatCount();
    if (exponent == 2.0f)
        for (size_t i = 0; i < n; ++i)
            v[i] *= v[i];
    else if (exponent == 0.5f)
        for (size_t i = 0; i < n; ++i)
            v[i] = std::sqrt(v[i]);
    else
        for (size_t i = 0; i < n; ++i)
            v[i] = std::pow(v[i], exponent);
}

void CImagePlanes::ClampRootToPixels(float low, float high, uint32_t* out) const
{
    const size_t count = size_t(m_Width) * size_t(m_Height);
#if defined(__SSE2__)
    // The same steps four channels at a time: clamp, root, times 255, held
    // to 0..255 (a NaN gives 0), truncated.
    const __m128 lo = _mm_set1_ps(low), hi = _mm_set1_ps(high);
    const __m128 zero = _mm_setzero_ps(), full = _mm_set1_ps(255.0f);
    for (size_t i = 0; i < count; ++i)
    {
        __m128 v = _mm_loadu_ps(&m_Texels[i * 4]);
        v = _mm_min_ps(_mm_max_ps(v, lo), hi);
        v = _mm_mul_ps(_mm_sqrt_ps(v), full);
        v = _mm_min_ps(_mm_max_ps(v, zero), full);
        alignas(16) int32_t c[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), _mm_cvttps_epi32(v));
        out[i] = uint32_t(c[2]) | uint32_t(c[1]) << 8 | uint32_t(c[0]) << 16 | uint32_t(c[3]) << 24;
    }
    return;
#endif
    for (size_t i = 0; i < count; ++i)
    {
        const float* t = &m_Texels[i * 4];
        uint32_t c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = ChannelByte(std::sqrt(std::clamp(t[k], low, high)));
        out[i] = c[2] | c[1] << 8 | c[0] << 16 | c[3] << 24;
    }
}

void CImagePlanes::ToPixels(uint32_t* out) const
{
    const size_t count = size_t(m_Width) * size_t(m_Height);
    for (size_t i = 0; i < count; ++i)
    {
        const float* t = &m_Texels[i * 4];
        out[i] = ChannelByte(t[2]) | ChannelByte(t[1]) << 8 | ChannelByte(t[0]) << 16 |
                 ChannelByte(t[3]) << 24;
    }
}

int CreateMipMaps(const uint32_t* top, int32_t width, int32_t height,
                  std::span<uint32_t* const> levels)
{
    if (!top || width <= 0 || height <= 0 || levels.empty())
        return 0;
    int made = 0;
    for (int k = 1; k <= int(levels.size()); ++k)
    {
        if (k >= 31 || (width >> k) == 0 || (height >> k) == 0)
        {
            DebugPrintf("CreateMipMaps: Error - mipmap level is too low!\n");
            break;
        }
        made = k;
    }
    std::vector<CImagePlanes> planes(size_t(made) + 1);

    // Levels 1 to 3 come from the top level in one pass over it, each with
    // its own kernel, then 0 to 2 point halvings; the top level's squared
    // colours are made row by row as the pass reads them.
    std::vector<DownsampleRequest> fromTop;
    for (int k = 1; k <= std::min(made, kWidestKernelLevel); ++k)
        fromTop.push_back({&GetMipKernel(k), k - 1, &planes[size_t(k)]});
    if (!fromTop.empty())
        DownsampleInto(
            width, height,
            [top, width](int32_t y, Float4* texels)
            {
                const uint32_t* row = top + size_t(y) * size_t(width);
                for (int32_t x = 0; x < width; ++x)
                {
                    const uint32_t p = row[x];
                    Float4 v = {float((p >> 16) & 0xFF) * kByteToFloat,
                                float((p >> 8) & 0xFF) * kByteToFloat,
                                float(p & 0xFF) * kByteToFloat, float(p >> 24) * kByteToFloat};
                    texels[x] = v * v;
                }
            },
            fromTop);
    // A deeper level comes from the level three steps up: one wide pass,
    // then cheap point halvings.
    for (int k = kWidestKernelLevel + 1; k <= made; ++k)
        planes[size_t(k)] = planes[size_t(k - kWidestKernelLevel)].Downsample(
            GetMipKernel(kWidestKernelLevel), kWidestKernelLevel - 1);

    for (int k = 1; k <= made; ++k)
    {
        const CImagePlanes& level = planes[size_t(k)];
        uint32_t* out = levels[size_t(k - 1)];
        level.ClampRootToPixels(0.0f, kMaxSquaredColor, out);
        // Alpha is the truncated mean of the 2 x 2 block above.
        const uint32_t* above = k == 1 ? top : levels[size_t(k - 2)];
        const int32_t aboveW = width >> (k - 1);
        const int32_t w = level.m_Width;
        for (int32_t y = 0; y < level.m_Height; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                const uint32_t* a = &above[size_t(2 * y) * size_t(aboveW) + size_t(2 * x)];
                const uint32_t* b = a + aboveW;
                const uint32_t alpha =
                    ((a[0] >> 24) + (a[1] >> 24) + (b[0] >> 24) + (b[1] >> 24)) >> 2;
                uint32_t& p = out[size_t(y) * size_t(w) + size_t(x)];
                p = (p & 0x00FFFFFFu) | alpha << 24;
            }
    }
    return made;
}
