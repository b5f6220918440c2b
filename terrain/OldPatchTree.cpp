/*
 * Reads a tree of terrain squares from a stream in older formats; the Serialize methods refuse to
 * write. The root reads either a list form, where the squares come first and child codes then link
 * them into nodes, or a grid form, where shared heights give the points and BuildFromLayout makes
 * the tree. The root owns the squares in one array, while nodes point to them and hold slices of
 * that array, so the array must be filled before slices are taken. A failed read stops at once and
 * can leave a partly built tree.
 */
#include "terrain/OldPatchTree.h"

#include "core/IOStream.h"
#include "core/Serialize.h"
#include "platform/DebugPrint.h"
#include "terrain/SquareLayoutTable.h"
#include "terrain/TerrainTypeGrid.h"

#include <algorithm>
#include <cstring>

namespace
{
bool ReadU8(CIOStream& stream, uint8_t& value)
{
    return SerializeByteBlock(&value, 1, stream, false);
}

bool ReadU16(CIOStream& stream, uint16_t& value)
{
    return SerializeUInt16(&value, stream, false);
}

bool ReadI32(CIOStream& stream, int32_t& value)
{
    return SerializeInt32(&value, stream, false);
}

bool ReadFloats(CIOStream& stream, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!SerializeInt32(&values[i], stream, false))
            return false;
    return true;
}

bool SkipBytes(CIOStream& stream, int count)
{
    uint8_t scratch[64];
    while (count > 0)
    {
        const int piece = std::min(count, int(sizeof scratch));
        if (stream.ReadElements(scratch, 1, piece) != piece)
            return false;
        count -= piece;
    }
    return true;
}

// 7 bits a byte, low group first, high bit: more follows; at most five
// bytes.
bool ReadVarUInt(CIOStream& stream, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 5; ++i)
    {
        uint8_t byte = 0;
        if (!ReadU8(stream, byte))
            return false;
        // The bytes 0xAC 0x02 give 44 + (2 << 7) = 300. In the fifth byte only the low 4 bits
        // still fit; the shift drops the others.
        value |= uint32_t(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// A u32 length and the characters, which must be the tag.
bool ReadTag(CIOStream& stream, const char* tag)
{
    uint32_t length = 0;
    const size_t expected = std::strlen(tag);
    if (!SerializeUInt32(&length, stream, false) || length != expected)
        return false;
    // A tag must fit this buffer; the two used here have 7 characters. The stored length was
    // compared first, so it never decides how much is read.
    char text[16] = {};
    return stream.ReadElements(text, 1, int(expected)) == int(expected) &&
           std::memcmp(text, tag, expected) == 0;
}

// Whether a count of items, each at least minBytes long, can still be in
// the stream; a stream that cannot tell what is left accepts it.
bool FitsStream(CIOStream& stream, int64_t count, int64_t minBytes)
{
    const int64_t left = stream.RemainingBytes();
    return left < 0 || count * minBytes <= left;
}

// The answer comes from the grid being loaded, not from the stream, and is false without one.
// Nodes, children and squares each ask for it, so it must not change during a read or they would
// disagree about the layout of the bytes.
bool LayoutFlag()
{
    CRenderablePatchGrid* grid = GetPatchGridBeingLoaded();
    return grid && grid->IsDirectGrid();
}

// A square counts as visited when its m_VisitStamp equals the current stamp. Raising the counter
// starts a new walk without clearing the marks of the last one.
uint32_t& OldWalkStamp()
{
    static uint32_t stamp = 0;
    return stamp;
}

CBox BoxOfPoints(const CVector3* points, int count)
{
    CBox box{};
    if (count > 0)
    {
        box = {points[0], points[0]};
        box.FromPoints(points, count);
    }
    return box;
}
} // namespace

// --- Child -------------------------------------------------------------------

bool COldPatchChild::Serialize(CIOStream& stream, bool write)
{
    if (write)
        return false;
    uint8_t version = 0;
    if (!ReadU8(stream, version) || !CSaveableElement::Serialize(stream, false))
        return false;
    // Outside the grid form two 16-bit values follow. They are not kept, but must be read so that
    // the next field starts at the right place.
    if (!LayoutFlag())
    {
        uint16_t dropped[2];
        if (!ReadU16(stream, dropped[0]) || !ReadU16(stream, dropped[1]))
            return false;
    }
    return version == 0;
}

// --- Square ------------------------------------------------------------------

bool COldPatchSquare::Serialize(CIOStream& stream, bool write)
{
    if (write)
        return false;
    uint8_t first = 0;
    if (!ReadU8(stream, first))
        return false;
    uint32_t version = first;
    uint32_t format = 0;
    // For versions 0 and 1 the top bit of the byte carries the format: 0x81 is version 1 with
    // format 255. Versions 2 and 3 store the format in a byte of its own, and version 4 has none.
    // A byte such as 0x82 stays 130 and fails the version test.
    if ((first & 0x7F) <= 1)
    {
        version = first & 0x7F;
        format = (first & 0x80) ? 255 : 0;
    }
    else if (version == 2 || version == 3)
    {
        uint8_t stored = 0;
        if (!ReadU8(stream, stored))
            return false;
        format = stored;
    }
    if (version > 4 || !COldPatchChild::Serialize(stream, false))
        return false;

    const bool layout = LayoutFlag();
    if (version >= 1)
    {
        if (!layout)
        {
            // Fills all 16 points in one go, which relies on CVector3 being three floats without
            // padding. In the grid form the points have already been computed from the heights.
            if (!ReadFloats(stream, &m_Points[0].x, 48))
                return false;
            if (version >= 3)
            {
                uint16_t column = 0, row = 0;
                if (!ReadU16(stream, column) || !ReadU16(stream, row))
                    return false;
                m_Column = int16_t(column);
                m_Row = int16_t(row);
            }
        }
        if (version <= 3)
        {
            // The bytes passed over are 24 for format 254; for format 255 they are 320 in version
            // 1 and 128 in versions 2 and 3. Other formats have none.
            int skip = 0;
            if (format == 254)
                skip = 6 * 4;
            else if (format == 255)
                skip = version == 1 ? 16 * 5 * 4 : 32 * 4;
            if (!SkipBytes(stream, skip))
                return false;
        }
    }
    else
    {
        // Version 0 stores five floats a point, of which the first three are the position.
        for (CVector3& point : m_Points)
        {
            float record[5];
            if (!ReadFloats(stream, record, 5))
                return false;
            point = {record[0], record[1], record[2]};
        }
    }

    if (!layout)
    {
        // Neighbours are stored as indices into the root's leaves. The root creates all leaves
        // before it reads the first, so an index may name a square that has not been read yet.
        // Without a root the count is 0 and only kNoNeighbour passes.
        const int32_t leaves = m_pRoot ? m_pRoot->GetRootLeafCount() : 0;
        for (COldPatchSquare*& neighbour : m_pNeighbours)
        {
            uint16_t index = 0;
            if (!ReadU16(stream, index))
                return false;
            neighbour = nullptr;
            if (index == kNoNeighbour)
                continue;
            if (int32_t(index) >= leaves)
                return false;
            neighbour = m_pRoot->GetLeaf(index);
        }
    }
    return true;
}

CBox COldPatchSquare::RecomputeBox()
{
    m_Box = BoxOfPoints(m_Points, 16);
    return m_Box;
}

bool COldRenderablePatchSquare::Serialize(CIOStream& stream, bool write)
{
    if (write)
        return false;
    uint8_t version = 0;
    if (!ReadU8(stream, version) || version > 6 || !COldPatchSquare::Serialize(stream, false) ||
        !ReadI32(stream, m_TerrainValue))
        return false;

    if (version < 6)
    {
        uint32_t values[2] = {0, 0};
        if (version == 5)
        {
            if (!ReadVarUInt(stream, values[0]) || !ReadVarUInt(stream, values[1]))
                return false;
        }
        else
        {
            int32_t stored[2];
            if (!ReadI32(stream, stored[0]) || !ReadI32(stream, stored[1]))
                return false;
            values[0] = uint32_t(stored[0]);
            values[1] = uint32_t(stored[1]);
        }
        CRenderablePatchGrid* grid = GetPatchGridBeingLoaded();
        CTerrainTypeGrid* types = grid ? grid->GetTypeGrid() : nullptr;
        // The values have been read by now whether or not there is a type grid, so the stream
        // position does not depend on it. Only their low 8 bits are passed on: 300 arrives as 44.
        if (types && m_Column >= 0 && m_Row >= 0)
        {
            types->SetSquareType(m_Column, m_Row, uint8_t(values[1]), true, true);
            types->SetSquareType(m_Column, m_Row, uint8_t(values[0]), true, false);
        }
    }

    int32_t count = 0;
    if (version >= 5)
    {
        uint32_t stored = 0;
        if (!ReadVarUInt(stream, stored) || stored > uint32_t(INT32_MAX))
            return false;
        count = int32_t(stored);
    }
    else if (!ReadI32(stream, count))
        return false;
    // A decoration is taken to need at least one byte, so a count larger than the rest of the
    // stream fails before any decoration is read.
    if (count < 0 || !FitsStream(stream, count, 1) ||
        !ReadLegacyDecorations(m_Decorations, count, stream))
        return false;

    // The tail that is passed over is 36 bytes in versions 1 and 2, 52 in version 3 and 12 in
    // versions 4 and 5. Versions 0 and 6 end with the decorations.
    if (version >= 1 && version <= 3)
        return SkipBytes(stream, 9 * 4 + (version == 3 ? 4 * 4 : 0));
    if (version == 4 || version == 5)
        return SkipBytes(stream, 12);
    return true;
}

CBox COldRenderablePatchSquare::RecomputeBox()
{
    // The box of the points comes first, because DecorationBounds is given it.
    COldPatchSquare::RecomputeBox();
    m_Box.AddBox(DecorationBounds(m_Decorations, m_Box));
    return m_Box;
}

// --- Node --------------------------------------------------------------------

COldPatchSquare* CreateOldPatchSquare()
{
    return new COldPatchSquare();
}

COldPatchSquare* CreateOldRenderablePatchSquare()
{
    return new COldRenderablePatchSquare();
}

COldPatchNode* CreateOldPatchNode()
{
    return new COldPatchNode();
}

COldPatchNode::COldPatchNode()
    : COldPatchChild(false), m_SquareFactory(&CreateOldPatchSquare),
      m_NodeFactory(&CreateOldPatchNode)
{
    // A new node is its own root. Whoever creates it as a child must replace m_pRoot, and pass on
    // both factories, before the node reads or builds anything; otherwise it would start a leaf
    // array of its own.
    m_pRoot = this;
}

// Deletes child nodes only, since squares belong to the root's m_OwnedLeaves. That member is
// destroyed after this body has run, so IsSquare can still be asked of the squares here.
COldPatchNode::~COldPatchNode()
{
    for (COldPatchChild*& child : m_pChildren)
    {
        if (child && !child->IsSquare())
            delete child;
        child = nullptr;
    }
}

void COldPatchNode::DeleteChildren()
{
    for (COldPatchChild*& child : m_pChildren)
    {
        if (child && !child->IsSquare())
            delete child;
        child = nullptr;
    }
    // The leaves go last, because the loop above still calls IsSquare on them. A node that is not
    // the root leaves the shared array alone.
    if (m_pRoot == this)
    {
        m_LeafArray.clear();
        m_LeafNamed.clear();
        m_OwnedLeaves.clear();
        m_ppLeaves = nullptr;
    }
    m_LeafCount = -1;
}

// Meant for the root, after DeleteChildren, as child pointers to the former leaves would dangle.
// Slices are raw pointers into m_LeafArray, so the array must not change its size while nodes use
// it. Each square starts with the root as its parent until a node claims it.
void COldPatchNode::AllocateLeaves(int32_t count)
{
    m_OwnedLeaves.clear();
    m_LeafArray.clear();
    count = std::max(count, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        COldPatchSquare* square = m_SquareFactory();
        square->m_pParent = this;
        square->m_pRoot = m_pRoot;
        m_OwnedLeaves.emplace_back(square);
        m_LeafArray.push_back(square);
    }
    m_LeafNamed.assign(size_t(count), 0);
    m_ppLeaves = m_LeafArray.empty() ? nullptr : m_LeafArray.data();
    m_LeafCount = count;
}

// Looks in the root's array whichever node is asked, so the index is not relative to the node's
// slice. An index out of range gives null.
COldPatchSquare* COldPatchNode::GetLeaf(int32_t i) const
{
    const COldPatchNode* root = m_pRoot ? m_pRoot : this;
    return i >= 0 && size_t(i) < root->m_LeafArray.size() ? root->m_LeafArray[size_t(i)] : nullptr;
}

int32_t COldPatchNode::GetRootLeafCount() const
{
    const COldPatchNode* root = m_pRoot ? m_pRoot : this;
    return int32_t(root->m_LeafArray.size());
}

bool COldPatchNode::Serialize(CIOStream& stream, bool write)
{
    if (write)
        return false;
    uint8_t version = 0;
    if (!ReadU8(stream, version) || version != 0)
        return false;
    // The depth limit bounds the recursion, since the nesting is dictated by the stream.
    if (m_Depth > kMaxDepth || !COldPatchChild::Serialize(stream, false))
        return false;
    if (LayoutFlag())
        return ReadGridForm(stream);
    return ReadListForm(stream) && ReadChildCodes(stream);
}

bool COldPatchNode::ReadListForm(CIOStream& stream)
{
    int32_t count = 0;
    if (!ReadI32(stream, count) || count < 0 || count > kMaxLeafCount)
        return false;
    if (m_pRoot != this)
    {
        // A slice of the root's leaves.
        const int32_t start = m_ppLeaves && !m_pRoot->m_LeafArray.empty()
                                  ? int32_t(m_ppLeaves - m_pRoot->m_LeafArray.data())
                                  : 0;
        // The slice must end inside the root's array: with 10 leaves and a start of 6, a count of
        // 4 passes and 5 fails.
        if (int64_t(start) + count > m_pRoot->GetRootLeafCount())
            return false;
        m_LeafCount = count;
        return true;
    }
    // Each leaf form takes more than 16 bytes.
    if (!FitsStream(stream, count, 16))
        return false;
    DeleteChildren();
    AllocateLeaves(count);
    if (!ReadTag(stream, "[LEAFS]"))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        COldPatchSquare* leaf = m_LeafArray[size_t(i)];
        leaf->m_LeafIndex = int16_t(i);
        if (!leaf->Serialize(stream, false))
            return false;
    }
    return ReadTag(stream, "{LEAFS}");
}

bool COldPatchNode::ReadChildCodes(CIOStream& stream)
{
    COldPatchNode* root = m_pRoot;
    // Counts the leaves used by the slots so far, which is where the next child node's slice
    // begins. With a leaf, a node of 3 leaves and another leaf, the node starts at 1 and the
    // offset ends at 5.
    int32_t offset = 0;
    for (COldPatchChild*& slot : m_pChildren)
    {
        uint16_t code = 0;
        if (!ReadU16(stream, code))
            return false;
        if (code == 0xFFFF)
            continue;
        if (code == 0xFFFE)
        {
            if (m_Depth + 1 > kMaxDepth)
                return false;
            COldPatchNode* node = m_NodeFactory();
            node->m_pParent = this;
            node->m_pRoot = root;
            node->m_SquareFactory = m_SquareFactory;
            node->m_NodeFactory = m_NodeFactory;
            node->m_Depth = m_Depth + 1;
            // The node is linked before it is read, so that it is freed with the tree if its own
            // read fails.
            slot = node;
            const int32_t start = (m_ppLeaves && !root->m_LeafArray.empty()
                                       ? int32_t(m_ppLeaves - root->m_LeafArray.data())
                                       : 0) +
                                  offset;
            // A start equal to the leaf count is allowed: it gives an empty slice at the end of
            // the array.
            if (start > root->GetRootLeafCount())
                return false;
            node->m_ppLeaves =
                root->m_LeafArray.empty() ? nullptr : root->m_LeafArray.data() + start;
            if (!node->Serialize(stream, false))
                return false;
            offset += std::max(node->m_LeafCount, 0);
            continue;
        }
        // Any other code is a leaf index in the root's array. A leaf may be named only once in the
        // whole tree, or two nodes would claim it and its parent would be ambiguous.
        if (int32_t(code) >= root->GetRootLeafCount() || root->m_LeafNamed[code])
            return false;
        root->m_LeafNamed[code] = 1;
        COldPatchSquare* leaf = root->m_LeafArray[code];
        leaf->m_pParent = this;
        leaf->m_pRoot = root;
        slot = leaf;
        ++offset;
    }
    RecomputeOwnBox();
    return true;
}

// Relies on child nodes having set their boxes at the end of their own ReadChildCodes, so only
// squares are recomputed. The first child's box is taken as it is; merging it with the zero box
// would pull the origin in.
void COldPatchNode::RecomputeOwnBox()
{
    bool any = false;
    CBox box{};
    for (COldPatchChild* child : m_pChildren)
    {
        if (!child)
            continue;
        const CBox childBox = child->IsSquare() ? child->RecomputeBox() : child->m_Box;
        box = any ? box.AddBox(childBox) : childBox;
        any = true;
    }
    m_Box = box;
}

bool COldPatchNode::ReadGridForm(CIOStream& stream)
{
    // The grid describes the whole tree at once, so a nested node cannot have this form.
    if (m_pRoot != this)
        return false;
    uint8_t form = 0;
    uint16_t w = 0, h = 0;
    if (!ReadU8(stream, form) || form > 1 || !ReadU16(stream, w) || !ReadU16(stream, h))
        return false;
    if (w == 0 || h == 0 || w > kMaxSquaresAcross || h > kMaxSquaresAcross)
        return false;

    CVector3 origin{};
    float columnStep[2] = {0.0f, 0.0f};
    float rowStep[2] = {0.0f, 0.0f};
    float heightScale = 0.0f;
    uint8_t orientation = 0;
    if (form == 0)
    {
        float box[6];
        if (!ReadFloats(stream, box, 6))
            return false;
        origin = {box[0], box[1], box[2]};
        columnStep[1] = (box[3] - box[0]) / float(3 * w);
        rowStep[0] = (box[4] - box[1]) / float(3 * h);
        // The stored 16-bit heights span the whole range: with a bottom of 10 and a top of 20, 0
        // gives 10 and 65535 gives 20. Form 1 stores the extent itself instead of a top.
        heightScale = (box[5] - box[2]) / 65535.0f;
    }
    else
    {
        float values[8];
        if (!ReadU8(stream, orientation) || !ReadFloats(stream, values, 8))
            return false;
        origin = {values[0], values[1], values[2]};
        columnStep[0] = values[3] / float(3 * w);
        columnStep[1] = values[4] / float(3 * w);
        rowStep[0] = values[5] / float(3 * h);
        rowStep[1] = values[6] / float(3 * h);
        heightScale = values[7] / 65535.0f;
    }

    // Squares have 4 points a side and share those on their common edge. Two squares across need 7
    // columns: the first uses 0 to 3, the second 3 to 6.
    const int32_t columns = 3 * w + 1, rows = 3 * h + 1;
    const size_t n = size_t(columns) * size_t(rows);
    if (!FitsStream(stream, int64_t(n), 2))
        return false;
    // Read in pieces, so that a stream that cannot tell its length fails at
    // its end rather than after allocating for the stored size.
    std::vector<uint16_t> heights;
    constexpr size_t kPiece = 64 * 1024;
    while (heights.size() < n)
    {
        const size_t start = heights.size();
        const size_t piece = std::min(kPiece, n - start);
        heights.resize(start + piece);
        if (!SerializeUInt16Array(heights.data() + start, int(piece), stream, false))
            return false;
    }

    // The former leaves are dropped only now, after the size and all heights have been read, so a
    // failure before this point does not touch them.
    DeleteChildren();
    AllocateLeaves(int32_t(w) * h);
    CSquareLayoutTable index;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            COldPatchSquare* square = m_LeafArray[size_t(y * w + x)];
            square->m_Column = int16_t(x);
            square->m_Row = int16_t(y);
            square->m_LeafIndex = int16_t(y * w + x);
            index.SetEntry(x, y, square);
        }
    auto point = [&](int32_t c, int32_t r)
    {
        const float height = float(heights[size_t(r) * size_t(columns) + size_t(c)]);
        return CVector3{origin.x + float(c) * columnStep[0] + float(r) * rowStep[0],
                        origin.y + float(c) * columnStep[1] + float(r) * rowStep[1],
                        origin.z + height * heightScale};
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            COldPatchSquare* square = m_LeafArray[size_t(y * w + x)];
            // The order of the sides is row above, next column, row below, previous column.
            // LayoutSquares depends on the same order in its step table.
            square->m_pNeighbours[0] = y > 0 ? m_LeafArray[size_t((y - 1) * w + x)] : nullptr;
            square->m_pNeighbours[1] = x + 1 < w ? m_LeafArray[size_t(y * w + x + 1)] : nullptr;
            square->m_pNeighbours[2] = y + 1 < h ? m_LeafArray[size_t((y + 1) * w + x)] : nullptr;
            square->m_pNeighbours[3] = x > 0 ? m_LeafArray[size_t(y * w + x - 1)] : nullptr;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                {
                    // m is the column offset inside the square and t the row offset. With
                    // orientation 0, point 4 * i + j lies at column i and row j; orientation 4
                    // swaps the two, and orientation 2 starts from the opposite corner, so point 0
                    // takes offsets 3 and 3.
                    int m = i, t = j;
                    switch (orientation & 3)
                    {
                    case 2:
                        m = 3 - i;
                        t = 3 - j;
                        break;
                    case 1:
                    case 3:
                        m = 3 - j;
                        t = i;
                        break;
                    default:
                        break;
                    }
                    if (orientation & 4)
                        std::swap(m, t);
                    square->m_Points[4 * i + j] = point(3 * x + m, 3 * y + t);
                }
            square->RecomputeBox();
        }

    // BuildFromLayout rewrites m_LeafArray in tree order, so this copy keeps the row-by-row order
    // that the reading loop below indexes. The build finds its squares through the layout table
    // and does not depend on the array it overwrites.
    std::vector<COldPatchSquare*> order(m_LeafArray);
    BuildFromLayout(0, 0, w, h, index, m_LeafArray.data(), int32_t(m_LeafArray.size()));
    RecomputeBox();
    heights = {};

    // The square records are stored column by column, so x is the outer loop although the array
    // runs by rows. The neighbours and m_Column and m_Row are set by now.
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y)
            if (!order[size_t(y * w + x)]->Serialize(stream, false))
                return false;
    return true;
}

// Refreshes the whole subtree from the bottom up, then merges the stored boxes of the children. A
// node without children gets the zero box.
CBox COldPatchNode::RecomputeBox()
{
    for (COldPatchChild* child : m_pChildren)
        if (child)
            child->RecomputeBox();
    bool any = false;
    CBox box{};
    for (COldPatchChild* child : m_pChildren)
    {
        if (!child)
            continue;
        box = any ? box.AddBox(child->m_Box) : child->m_Box;
        any = true;
    }
    m_Box = box;
    return m_Box;
}

// Works the box out afresh without changing any m_Box. Squares count with their 16 points only, so
// decorations that RecomputeBox includes are left out here.
CBox COldPatchNode::ComputeBox() const
{
    bool any = false;
    CBox box{};
    for (COldPatchChild* child : m_pChildren)
    {
        if (!child)
            continue;
        const CBox childBox = child->IsSquare()
                                  ? BoxOfPoints(static_cast<COldPatchSquare*>(child)->m_Points, 16)
                                  : static_cast<COldPatchNode*>(child)->ComputeBox();
        box = any ? box.AddBox(childBox) : childBox;
        any = true;
    }
    return box;
}

// A cheaper form of RecomputeBox: with recurseNodes false the boxes stored in child nodes are used
// as they are, and with recomputeSquares false those of the squares are.
void COldPatchNode::UpdateBox(bool recurseNodes, bool recomputeSquares)
{
    bool any = false;
    CBox box{};
    for (COldPatchChild* child : m_pChildren)
    {
        if (!child)
            continue;
        if (child->IsSquare() && recomputeSquares)
            child->RecomputeBox();
        else if (!child->IsSquare() && recurseNodes)
            static_cast<COldPatchNode*>(child)->UpdateBox(true, recomputeSquares);
        box = any ? box.AddBox(child->m_Box) : child->m_Box;
        any = true;
    }
    m_Box = box;
}

void COldPatchNode::LayoutSquares(CSquareLayoutTable& index)
{
    index.Clear();
    COldPatchSquare* first = GetLeaf(0);
    if (!first)
        return;

    // The origin: walk the links; a link that is not returned starts the
    // walk again from the square it leads to.
    uint32_t stamp = ++OldWalkStamp();
    COldPatchSquare* origin = first;
    std::vector<COldPatchSquare*> stack = {first};
    first->m_VisitStamp = stamp;
    while (!stack.empty())
    {
        COldPatchSquare* square = stack.back();
        stack.pop_back();
        for (COldPatchSquare* neighbour : square->m_pNeighbours)
        {
            if (!neighbour || neighbour->m_VisitStamp == stamp)
                continue;
            neighbour->m_VisitStamp = stamp;
            const bool linksBack =
                std::find(std::begin(neighbour->m_pNeighbours), std::end(neighbour->m_pNeighbours),
                          square) != std::end(neighbour->m_pNeighbours);
            if (linksBack)
                stack.push_back(neighbour);
            else
            {
                stack.clear();
                stack.push_back(neighbour);
                origin = neighbour;
                break;
            }
        }
    }

    stamp = ++OldWalkStamp();
    origin->m_VisitStamp = stamp;
    // The origin gets cell (0, 0) and the others are placed relative to it, so coordinates can be
    // negative. A square that cannot be reached from the origin gets no entry.
    origin->m_LayoutX = origin->m_LayoutY = 0;
    index.SetEntry(0, 0, origin);
    stack = {origin};
    static constexpr int kStep[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    while (!stack.empty())
    {
        COldPatchSquare* square = stack.back();
        stack.pop_back();
        for (int i = 0; i < 4; ++i)
        {
            COldPatchSquare* neighbour = square->m_pNeighbours[i];
            if (!neighbour || neighbour->m_VisitStamp == stamp)
                continue;
            // The first link to reach a square fixes its cell. From (2, 5), neighbour 0 lands on
            // (2, 4) and neighbour 1 on (3, 5).
            neighbour->m_VisitStamp = stamp;
            neighbour->m_LayoutX = square->m_LayoutX + kStep[i][0];
            neighbour->m_LayoutY = square->m_LayoutY + kStep[i][1];
            index.SetEntry(neighbour->m_LayoutX, neighbour->m_LayoutY, neighbour);
            stack.push_back(neighbour);
        }
    }
    DebugPrintf("Grid Width %d, Grid Height %d\n", index.GetColumnSpan(), index.GetRowSpan());
}

// The upper bounds are exclusive, and cells without a square do not count.
int32_t CountLayoutCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         const CSquareLayoutTable& index)
{
    int32_t count = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (index.GetEntry(x, y))
                ++count;
    return count;
}

namespace
{
int32_t NearestPowerOfTwo(int32_t c)
{
    // The result is never below 2. For 5 the choice is 4, one away against three; for 6 both are
    // two away and the larger, 8, wins.
    int32_t p = 2;
    while (p < c)
        p *= 2;
    // p >= c; the power below is nearer only when strictly so.
    const int32_t below = p / 2;
    return below >= 2 && c - below < p - c ? below : p;
}
} // namespace

// Splits a rectangle of cells among up to four children and recurses, writing the squares into
// leaves in the order they are placed, so that a node's squares lie together in its slice. The
// caller sets m_pRoot and the factories first. With leaves null the tree is built but no slice is
// filled.
void COldPatchNode::BuildFromLayout(int32_t x0, int32_t y0, int32_t w, int32_t h,
                                    const CSquareLayoutTable& index, COldPatchSquare** leaves,
                                    int32_t count)
{
    m_ppLeaves = leaves;
    m_LeafCount = count;
    for (COldPatchChild*& child : m_pChildren)
    {
        if (child && !child->IsSquare())
            delete child;
        child = nullptr;
    }
    auto square = [&](int32_t x, int32_t y)
    { return static_cast<COldPatchSquare*>(index.GetEntry(x, y)); };

    if (w <= 2 && h <= 2)
    {
        // Slots run along the row first: 0 and 1 are the upper pair, 2 and 3 the lower. A part 2
        // wide and 1 high uses slots 0 and 1; cells outside the part or without a square leave
        // their slot null.
        const bool present[4] = {w >= 1 && h >= 1, w == 2 && h >= 1, h == 2 && w >= 1,
                                 w == 2 && h == 2};
        const int32_t at[4][2] = {{x0, y0}, {x0 + 1, y0}, {x0, y0 + 1}, {x0 + 1, y0 + 1}};
        int32_t placed = 0;
        for (int i = 0; i < 4; ++i)
        {
            COldPatchSquare* s = present[i] ? square(at[i][0], at[i][1]) : nullptr;
            if (!s)
                continue;
            s->m_pParent = this;
            s->m_pRoot = m_pRoot;
            m_pChildren[i] = s;
            if (leaves && placed < count)
                leaves[placed++] = s;
        }
        return;
    }

    const int32_t c = std::max(w, h) / 2;
    const int32_t f = NearestPowerOfTwo(c);
    const int32_t s = std::min(w, h);
    int32_t parts[4][4] = {};
    int32_t partCount = 4;
    // Two parts are enough when the shorter side is not much more than half the longer. For 20 by
    // 12, c is 10, f is 8 and 12 / 5 = 2 meets 12 - 10 = 2, giving 8 by 12 and 12 by 12. For 10 by
    // 10, 2 is less than 5, so four parts follow.
    if (s / 5 >= s - c)
    {
        partCount = 2;
        if (w >= h)
        {
            const int32_t a[4] = {x0, y0, f, h}, b[4] = {x0 + f, y0, w - f, h};
            std::copy(a, a + 4, parts[0]);
            std::copy(b, b + 4, parts[1]);
        }
        else
        {
            const int32_t a[4] = {x0, y0, w, f}, b[4] = {x0, y0 + f, w, h - f};
            std::copy(a, a + 4, parts[0]);
            std::copy(b, b + 4, parts[1]);
        }
    }
    else
    {
        // A 10 by 10 area has f = 4 and splits into 4 by 4, 6 by 4, 4 by 6 and 6 by 6.
        const int32_t all[4][4] = {{x0, y0, f, f},
                                   {x0 + f, y0, w - f, f},
                                   {x0, y0 + f, f, h - f},
                                   {x0 + f, y0 + f, w - f, h - f}};
        std::copy(&all[0][0], &all[0][0] + 16, &parts[0][0]);
    }

    int32_t position = 0;
    for (int32_t i = 0; i < partCount; ++i)
    {
        const int32_t* p = parts[i];
        // A side can come out as 0: 3 by 2 is cut at f = 2, which leaves the two lower parts
        // without rows.
        if (p[2] <= 0 || p[3] <= 0)
            continue;
        // The number of squares decides the child: two or more get a node, a single one is linked
        // directly without a node around it, and an empty part leaves its slot null.
        const int32_t cells = CountLayoutCells(p[0], p[1], p[0] + p[2], p[1] + p[3], index);
        if (cells >= 2)
        {
            COldPatchNode* node = m_NodeFactory();
            node->m_pParent = this;
            node->m_pRoot = m_pRoot;
            node->m_SquareFactory = m_SquareFactory;
            node->m_NodeFactory = m_NodeFactory;
            m_pChildren[i] = node;
            // The child's slice starts where the previous part ended and has one place for each of
            // its squares, cut down if this node's own slice has fewer left.
            const int32_t take = std::min(cells, count - position);
            node->BuildFromLayout(p[0], p[1], p[2], p[3], index,
                                  leaves ? leaves + position : nullptr, std::max(take, 0));
            position += std::max(take, 0);
        }
        else if (cells == 1)
        {
            // The count has shown that exactly one cell is filled, so the search always ends with
            // a square.
            COldPatchSquare* only = nullptr;
            for (int32_t y = p[1]; y < p[1] + p[3] && !only; ++y)
                for (int32_t x = p[0]; x < p[0] + p[2] && !only; ++x)
                    only = square(x, y);
            only->m_pParent = this;
            only->m_pRoot = m_pRoot;
            m_pChildren[i] = only;
            if (leaves && position < count)
                leaves[position++] = only;
        }
    }
}
