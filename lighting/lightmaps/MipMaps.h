#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The smaller mip levels of a 32-bit texture (bytes blue, green, red,
// alpha), made with a Kaiser-windowed sinc in squared (roughly linear)
// colour space; alpha is box-filtered on its own.

// The modified Bessel function of the first kind of order 0, by its series.
double BesselI0(double x);

// The weights of one separable filter.
class CFilterKernel
{
public:
    // The kernel that halves a level and stands in for k halvings at once:
    // 10 * 2^(k - 1) taps, scale 0.5^k, Kaiser alpha 4.
    void BuildForLevel(int level);
    // A sinc of the given scale under a Kaiser window over the current tap
    // count; normalised.
    void BuildKaiserSinc(double alpha, double scale);
    // Divides every weight by their sum, unless the sum is 0.
    void Normalize();

    int32_t m_Taps = 0;
    std::vector<float> m_Weights;
};

// The kernel of level 1, 2 or 3 from the program-wide cache, which is
// filled once, whichever thread asks first, and only read afterwards.
const CFilterKernel& GetMipKernel(int level);

// One level's colour in float: red, green, blue and alpha of every texel,
// kept together so that a filter pass moves all four at once.
class CImagePlanes
{
public:
    CImagePlanes() = default;
    // Each channel byte times 0.00392157 (just above 1/255); without pixels
    // the texels are left for the caller to write.
    CImagePlanes(int32_t width, int32_t height, const uint32_t* pixels = nullptr);
    CImagePlanes(CImagePlanes&&) = default;
    CImagePlanes& operator=(CImagePlanes&&) = default;

    size_t GetFloatCount() const { return size_t(m_Width) * size_t(m_Height) * 4; }

    // Half the width and height, filtered with the kernel (mirrored taps at
    // the edges), then halved `pointHalvings` more times by taking the
    // second texel of every pair.
    CImagePlanes Downsample(const CFilterKernel& kernel, int pointHalvings) const;
    // Every channel held to low..high.
    void Clamp(float low, float high);
    // Every channel raised to the exponent.
    void Power(float exponent);
    // Packs each channel times 255, truncated and held to 0..255.
    void ToPixels(uint32_t* out) const;
    // Clamp(low, high), Power(0.5) and ToPixels in one sweep; the planes are
    // left as they were.
    void ClampRootToPixels(float low, float high, uint32_t* out) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    // Four floats per texel: red, green, blue, alpha.
    std::unique_ptr<float[]> m_Texels;
};

// Fills levels[k - 1] (level k, (width >> k) x (height >> k) pixels) from
// the top level. A level whose width or height would be 0 is refused with
// a message, and it and those after it are not written. Returns the number
// of levels written.
int CreateMipMaps(const uint32_t* top, int32_t width, int32_t height,
                  std::span<uint32_t* const> levels);
