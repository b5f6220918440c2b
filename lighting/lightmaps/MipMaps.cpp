#include "lighting/lightmaps/MipMaps.h"

#include "core/math/Color.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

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

Float4 Load(const std::vector<float>& texels, size_t index)
{
    Float4 v;
    __builtin_memcpy(&v, &texels[index * 4], sizeof(v));
    return v;
}

void Store(std::vector<float>& texels, size_t index, Float4 v)
{
    __builtin_memcpy(&texels[index * 4], &v, sizeof(v));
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
      m_Texels(size_t(m_Width) * size_t(m_Height) * 4, 0.0f)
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

CImagePlanes CImagePlanes::Downsample(const CFilterKernel& kernel, int pointHalvings) const
{
    // The filtered image has half the size; the point halvings then keep
    // its texels step - 1, 2 * step - 1, ... along each axis, so only those
    // are computed.
    const int32_t step = 1 << pointHalvings;
    const int32_t outW = (m_Width / 2) >> pointHalvings;
    const int32_t outH = (m_Height / 2) >> pointHalvings;
    CImagePlanes out(outW, outH);
    const int32_t taps = kernel.m_Taps;
    if (outW <= 0 || outH <= 0 || taps <= 0)
        return out;
    const float* weights = kernel.m_Weights.data();
    // The first tap's offset from the even texel of each pair.
    const int32_t offset = 1 - taps / 2;

    // Horizontal pass into outW columns of every row. Each row is first
    // laid out with its mirrored margins so the taps need no tests.
    const int32_t pad = taps;
    std::vector<int32_t> columns(size_t(m_Width) + size_t(2 * pad));
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = Mirror(int32_t(i) - pad, m_Width);
    std::vector<Float4> row(columns.size());
    std::vector<Float4> temp(size_t(outW) * size_t(m_Height));
    for (int32_t y = 0; y < m_Height; ++y)
    {
        const size_t rowStart = size_t(y) * size_t(m_Width);
        for (size_t i = 0; i < columns.size(); ++i)
            row[i] = Load(m_Texels, rowStart + size_t(columns[i]));
        Float4* dest = &temp[size_t(y) * size_t(outW)];
        for (int32_t x = 0; x < outW; ++x)
        {
            const Float4* src = &row[size_t(2 * (step * x + step - 1) + offset + pad)];
            Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int32_t j = 0; j < taps; ++j)
                sum += weights[j] * src[j];
            dest[x] = sum;
        }
    }

    // Vertical pass: whole rows at a time.
    std::vector<Float4> rowSum(static_cast<size_t>(outW));
    for (int32_t y = 0; y < outH; ++y)
    {
        std::fill(rowSum.begin(), rowSum.end(), Float4{0.0f, 0.0f, 0.0f, 0.0f});
        const int32_t first = 2 * (step * y + step - 1) + offset;
        for (int32_t j = 0; j < taps; ++j)
        {
            const Float4* src = &temp[size_t(Mirror(first + j, m_Height)) * size_t(outW)];
            const float w = weights[j];
            for (int32_t x = 0; x < outW; ++x)
                rowSum[size_t(x)] += w * src[x];
        }
        for (int32_t x = 0; x < outW; ++x)
            Store(out.m_Texels, size_t(y) * size_t(outW) + size_t(x), rowSum[size_t(x)]);
    }
    return out;
}

void CImagePlanes::Clamp(float low, float high)
{
    for (float& v : m_Texels)
        v = std::clamp(v, low, high);
}

void CImagePlanes::Power(float exponent)
{
    if (exponent == 2.0f)
        for (float& v : m_Texels)
            v *= v;
    else if (exponent == 0.5f)
        for (float& v : m_Texels)
            v = std::sqrt(v);
    else
        for (float& v : m_Texels)
            v = std::pow(v, exponent);
}

void CImagePlanes::ToPixels(uint32_t* out) const
{
    const size_t count = size_t(m_Width) * size_t(m_Height);
    for (size_t i = 0; i < count; ++i)
    {
        const float* t = &m_Texels[i * 4];
        out[i] = PackColor4f(t[0], t[1], t[2], t[3]).GetWord();
    }
}

int CreateMipMaps(const uint32_t* top, int32_t width, int32_t height,
                  std::span<uint32_t* const> levels)
{
    if (!top || width <= 0 || height <= 0 || levels.empty())
        return 0;
    std::vector<CImagePlanes> planes;
    planes.reserve(levels.size() + 1);
    planes.emplace_back(width, height, top);
    planes[0].Power(2.0f);

    int made = 0;
    for (int k = 1; k <= int(levels.size()); ++k)
    {
        if (k >= 31 || (width >> k) == 0 || (height >> k) == 0)
        {
            DebugPrintf("CreateMipMaps: Error - mipmap level is too low!\n");
            break;
        }
        // A deep level comes from the level three steps up: one wide pass,
        // then cheap point halvings.
        const int span = std::min(k, kWidestKernelLevel);
        planes.push_back(planes[size_t(k - span)].Downsample(GetMipKernel(span), span - 1));
        made = k;
    }

    for (int k = 1; k <= made; ++k)
    {
        CImagePlanes& level = planes[size_t(k)];
        level.Clamp(0.0f, kMaxSquaredColor);
        level.Power(0.5f);
        uint32_t* out = levels[size_t(k - 1)];
        level.ToPixels(out);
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
