// The tree controls' link pieces: expand and collapse boxes and the
// connector lines between rows, each in its cell of one texture. The
// controls sample every cell from its right edge to its left, so the
// stubs that lead to a row's label point left here.
#include "tools/datagen/DataGen.h"
#include "tools/datagen/UIMesh.h"

namespace datagen
{
namespace
{
constexpr int kTreeLinkSize = 64;
constexpr uint32_t kTreeLinkInk = 0xFFFFFFFFu;
constexpr uint32_t kTreeLinkClear = 0x00000000u;

// Draws into the cell whose corner is (x0, y0) of size w x h.
struct CTreeLinkCell
{
    CImage& image;
    int x0, y0, w, h;

    void Put(int x, int y) const
    {
        if (x >= 0 && x < w && y >= 0 && y < h)
            image.texels[size_t(y0 + y) * size_t(image.width) + size_t(x0 + x)] = kTreeLinkInk;
    }
    void Vertical(int fromY, int toY) const
    {
        for (int y = fromY; y < toY; ++y)
            Put(w / 2, y);
    }
    // From the cell's left edge to its middle.
    void StubToLabel() const
    {
        for (int x = 0; x <= w / 2; ++x)
            Put(x, h / 2);
    }
    void Box(bool plus) const
    {
        const int left = w / 4, right = w - 1 - w / 4, top = h / 4, bottom = h - 1 - h / 4;
        for (int x = left; x <= right; ++x)
        {
            Put(x, top);
            Put(x, bottom);
            Put(x, h / 2);
        }
        for (int y = top; y <= bottom; ++y)
        {
            Put(left, y);
            Put(right, y);
            if (plus)
                Put(w / 2, y);
        }
    }
};

bool BuildTreeLinks(CDataSet& set)
{
    CImage image = MakeFlat(kTreeLinkSize, kTreeLinkSize, kTreeLinkClear);
    const int half = kTreeLinkSize / 2, quarter = kTreeLinkSize / 4;
    // Boxes fill the left half: expanded on top, collapsed below.
    CTreeLinkCell{image, 0, 0, half, half}.Box(false);
    CTreeLinkCell{image, 0, half, half, half}.Box(true);
    // The tree's first row: down from the middle.
    const CTreeLinkCell first{image, 3 * quarter, 0, quarter, half};
    first.Vertical(half / 2, half);
    first.StubToLabel();
    // An ancestor's line straight through.
    CTreeLinkCell{image, half, 0, quarter, half}.Vertical(0, half);
    // A node with later siblings: through, with its stub.
    const CTreeLinkCell sibling{image, half, half, quarter, half};
    sibling.Vertical(0, half);
    sibling.StubToLabel();
    // The last child: down to the middle, with its stub.
    const CTreeLinkCell last{image, 3 * quarter, half, quarter, half};
    last.Vertical(0, half / 2 + 1);
    last.StubToLabel();
    return WriteTarga(set, "data/ombcore/textures/treelinks.tga", image);
}

const CBuilderRecord g_TreeLinksRecord("TreeLinks", BuildTreeLinks);
} // namespace
} // namespace datagen
