#include "terrain/PatchTessellator.h"

#include "platform/DebugPrint.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
constexpr uint16_t kUnset = 0xFFFF;

struct Layout
{
    int32_t L[4];
    int32_t nx, ny;
    int32_t F, G;
};

Layout MakeLayout(const PatchTessellationRecord& record)
{
    Layout l;
    for (int i = 0; i < 4; ++i)
        l.L[i] = record.m_Levels[i];
    l.nx = (l.L[0] + l.L[2]) / 2 - 1;
    l.ny = (l.L[1] + l.L[3]) / 2 - 1;
    const int32_t interior = l.nx > 0 && l.ny > 0 ? l.nx * l.ny : 0;
    l.F = interior + l.L[0] + 1;
    l.G = l.F + l.L[2] + 1;
    return l;
}

int32_t VertexIndex(const Layout& l, int side, int32_t a)
{
    switch (side)
    {
    case 0:
        return a;
    case 2:
        return l.F + a;
    case 3:
        return a == 0 ? 0 : (a == l.L[3] ? l.F : l.G + a - 1);
    case 1:
        return a == 0 ? l.L[0] : (a == l.L[1] ? l.F + l.L[2] : l.G + l.L[3] - 1 + a - 1);
    default:
        return -1;
    }
}

// Writes faces through the patch's index table. Kept by value in the
// writing functions: its fields then stay in registers while faces are
// stored through a byte pointer.
class FaceWriter
{
public:
    FaceWriter(void* faces, int32_t stride, bool flip, const uint16_t* table)
        : m_pAt(static_cast<uint8_t*>(faces)), m_Stride(stride), m_bFlip(flip), m_pTable(table)
    {
    }
    void Emit(int32_t a, int32_t b, int32_t c)
    {
        EmitVertices(m_pTable[a], m_pTable[b], m_pTable[c]);
    }
    // A face of vertex indices already looked up.
    void EmitVertices(uint16_t a, uint16_t b, uint16_t c)
    {
        // Typed stores: face records are three 16-bit indices.
        uint16_t* face = reinterpret_cast<uint16_t*>(m_pAt);
        face[0] = a;
        face[1] = m_bFlip ? c : b;
        face[2] = m_bFlip ? b : c;
        m_pAt += m_Stride;
    }
    const uint16_t* Table() const { return m_pTable; }

private:
    uint8_t* m_pAt;
    int32_t m_Stride;
    bool m_bFlip;
    const uint16_t* m_pTable;
};

// A run of positions along an edge, a side or an interior row or column,
// with their parameters along it, worked out as the zip walks them (the
// tessellator allocates nothing while a section is built). The i-th
// position is startPosition, endPosition for the last, else
// middle + i * step; its parameter is (numeratorBase + i * numeratorStep)
// / denominator.
struct Run
{
    int32_t startPosition = 0, endPosition = 0;
    int32_t middle = 0, step = 1;
    int32_t count = 0;
    int32_t numeratorBase = 0, numeratorStep = 1;
    int32_t denominator = 1;
    int32_t at = 0;

    bool AtEnd() const { return at + 1 >= count; }
    int32_t Position(int32_t i) const
    {
        return i == 0 ? startPosition : (i == count - 1 ? endPosition : middle + i * step);
    }
    int32_t Numerator(int32_t i) const { return numeratorBase + i * numeratorStep; }
    int32_t Current() const { return Position(at); }
    int32_t Next() const { return Position(at + 1); }
};

// How far the next vertex of one run lies from the current vertex of the
// other, in parameter units times both runs' denominators, so that the two
// distances a zip compares are exact; a run at its end is infinitely far.
int32_t NextDistance(const Run& from, const Run& to)
{
    // Numerators and denominators are at most 256: the products fit. Worked
    // out even at the end (and not used there), so that the zip's choice
    // compiles without branches.
    const int32_t d =
        from.Numerator(from.at + 1) * to.denominator - to.Numerator(to.at) * from.denominator;
    const int32_t distance = d < 0 ? -d : d;
    return from.AtEnd() ? INT32_MAX : distance;
}

// Zips two runs until both are at their ends: each step makes one face of
// the two current vertices and the next vertex of the run that advances;
// firstAdvances (distance of the first run's next vertex, of the second's)
// chooses it.
template <typename Choose, typename Face>
void Zip(Run& first, Run& second, Choose firstAdvances, Face face)
{
    while (!first.AtEnd() || !second.AtEnd())
    {
        const bool advance =
            firstAdvances(NextDistance(first, second), NextDistance(second, first));
        const int32_t next = advance ? first.Next() : second.Next();
        face(first.Current(), second.Current(), next);
        first.at += advance ? 1 : 0;
        second.at += advance ? 0 : 1;
    }
}

Run LinearRun(int32_t first, int32_t stride, int32_t count, int32_t offset, int32_t denominator)
{
    Run run;
    run.startPosition = first;
    run.endPosition = first + (count - 1) * stride;
    run.middle = first;
    run.step = stride;
    run.count = count;
    run.numeratorBase = offset;
    run.denominator = denominator;
    return run;
}

// The vertices of a side, corners included, from its left or top end
// (reversed: from the other end).
Run SideRun(const Layout& l, int side, bool reverse)
{
    const int32_t level = l.L[side];
    // Side positions: the corner at 0, the corner at the level, and
    // middle + a between.
    int32_t atStart = 0, atEnd = 0, middle = 0;
    switch (side)
    {
    case 0:
        atStart = 0;
        atEnd = l.L[0];
        middle = 0;
        break;
    case 1:
        atStart = l.L[0];
        atEnd = l.F + l.L[2];
        middle = l.G + l.L[3] - 2;
        break;
    case 2:
        atStart = l.F;
        atEnd = l.F + l.L[2];
        middle = l.F;
        break;
    default:
        atStart = 0;
        atEnd = l.F;
        middle = l.G - 1;
        break;
    }
    Run run;
    run.count = level + 1;
    run.denominator = level;
    if (!reverse)
    {
        run.startPosition = atStart;
        run.endPosition = atEnd;
        run.middle = middle;
        run.step = 1;
    }
    else
    {
        run.startPosition = atEnd;
        run.endPosition = atStart;
        run.middle = middle + level;
        run.step = -1;
        run.numeratorBase = level;
        run.numeratorStep = -1;
    }
    return run;
}

int32_t InteriorPosition(const Layout& l, int32_t row, int32_t column)
{
    return l.L[0] + 1 + (row - 1) * l.nx + (column - 1);
}

void WriteGridFaces(const Layout& l, FaceWriter out)
{
    // Top edge against the first interior row: the edge advances when its
    // next vertex is nearer.
    Run edge = LinearRun(0, 1, l.L[0] + 1, 0, l.L[0]);
    Run inner = LinearRun(InteriorPosition(l, 1, 1), 1, l.nx, 1, l.nx + 1);
    Zip(
        edge, inner, [](int32_t de, int32_t di) { return de < di; },
        [&](int32_t e, int32_t i, int32_t next) { out.Emit(i, e, next); });

    // Interior cells.
    for (int32_t r = 1; r < l.ny; ++r)
    {
        const uint16_t* upper = out.Table() + InteriorPosition(l, r, 1);
        const uint16_t* lower = upper + l.nx;
        for (int32_t c = 0; c + 1 < l.nx; ++c)
        {
            const uint16_t A = upper[c], B = upper[c + 1], C = lower[c], D = lower[c + 1];
            out.EmitVertices(A, D, C);
            out.EmitVertices(D, A, B);
        }
    }

    // Bottom edge against the last interior row: the interior advances when
    // the edge's next vertex is farther (a tie advances the edge).
    edge = LinearRun(l.F, 1, l.L[2] + 1, 0, l.L[2]);
    inner = LinearRun(InteriorPosition(l, l.ny, 1), 1, l.nx, 1, l.nx + 1);
    Zip(
        edge, inner, [](int32_t de, int32_t di) { return !(de > di); },
        [&](int32_t e, int32_t i, int32_t next) { out.Emit(e, i, next); });

    // Left side against the first interior column, by the same rule.
    Run side = SideRun(l, 3, false);
    inner = LinearRun(InteriorPosition(l, 1, 1), l.nx, l.ny, 1, l.ny + 1);
    Zip(
        side, inner, [](int32_t ds, int32_t di) { return !(ds > di); },
        [&](int32_t e, int32_t i, int32_t next) { out.Emit(e, i, next); });

    // Right side against the last interior column: the side advances when
    // the interior's next vertex is farther (a tie advances the interior).
    side = SideRun(l, 1, false);
    inner = LinearRun(InteriorPosition(l, 1, l.nx), l.nx, l.ny, 1, l.ny + 1);
    Zip(
        side, inner, [](int32_t ds, int32_t di) { return di > ds; },
        [&](int32_t e, int32_t i, int32_t next) { out.Emit(i, e, next); });
}

void WriteStripFaces(const Layout& l, FaceWriter out)
{
    int s = -1;
    for (int i = 0; i < 4 && s < 0; ++i)
        if (l.L[i] <= 1 && l.L[(i + 2) % 4] <= 2)
            s = i;
    if (s < 0)
        return;
    const int w = (s + 2) % 4;
    const int sideA = (w + 1) % 4, sideB = (w + 3) % 4;
    const bool upwards = w == 0 || w == 3;
    Run a = SideRun(l, sideA, !upwards), b = SideRun(l, sideB, !upwards);
    if (l.L[w] == 2)
    {
        const int32_t m = VertexIndex(l, w, 1);
        out.Emit(a.Position(0), a.Position(1), m);
        out.Emit(m, b.Position(1), b.Position(0));
        out.Emit(m, a.Position(1), b.Position(1));
        a.at = 1;
        b.at = 1;
    }
    Zip(
        a, b, [](int32_t da, int32_t db) { return da < db; },
        [&](int32_t ca, int32_t cb, int32_t next) { out.Emit(cb, ca, next); });
}
// The faces of one set of levels as positions in the patch's index table
// (unflipped), written once by the zips above through an identity table and
// then reused: the faces depend on nothing else, and a section repeats a
// few sets of levels over and over. The interior cells' faces come after
// the first m_Before faces; their vertices are always new and numbered row
// by row, so they are kept as offsets from the first interior vertex (as
// written and flipped), and need no table.
// The most interior vertices whose records a template keeps (level 33 on
// every side: 8 KB of records).
constexpr int32_t kMaxKeptInterior = 32 * 32;

struct FaceTemplate
{
    std::vector<uint16_t> m_Positions;
    // The same, each face's last two exchanged.
    std::vector<uint16_t> m_Flipped;
    size_t m_Before = 0;
    std::vector<uint16_t> m_Interior[2];
    // The vertex parameters of the same levels: a / L along each side
    // (a = 0..L, divided exactly, as neighbours must agree on them), and
    // the interior columns' u and rows' v.
    std::vector<float> m_SideParameters[4];
    std::vector<float> m_InteriorU, m_InteriorV;
    // The interior's packed (u, v) records row by row, copied out whole;
    // kept only for small interiors (empty above kMaxKeptInterior).
    std::vector<float> m_InteriorRecords;
};

const FaceTemplate& GetFaceTemplate(const Layout& l, int32_t vertexCount, int32_t faceCount)
{
    // Per thread, so tessellating threads share nothing; bounded, in case a
    // caller walks through every set of levels there is.
    thread_local std::unordered_map<uint32_t, FaceTemplate> templates;
    // The last one used, as neighbours mostly share their levels.
    thread_local uint32_t lastKey = 0;
    thread_local const FaceTemplate* last = nullptr;
    const uint32_t key =
        uint32_t(l.L[0]) | uint32_t(l.L[1]) << 8 | uint32_t(l.L[2]) << 16 | uint32_t(l.L[3]) << 24;
    if (last && key == lastKey)
        return *last;
    const auto found = templates.find(key);
    if (found != templates.end())
    {
        lastKey = key;
        last = &found->second;
        return *last;
    }
    if (templates.size() >= 1024)
        templates.clear();
    std::vector<uint16_t> identity(static_cast<size_t>(vertexCount));
    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = uint16_t(i);
    FaceTemplate& made = templates[key];
    std::vector<uint16_t>& faces = made.m_Positions;
    faces.assign(size_t(faceCount) * 3, kUnset);
    const FaceWriter writer(faces.data(), 6, false, identity.data());
    if (l.nx >= 1 && l.ny >= 1)
    {
        WriteGridFaces(l, writer);
        // The top zip's faces come first, then the interior cells'.
        made.m_Before = size_t(l.L[0] + l.nx - 1);
        const size_t interior = 2 * size_t(l.nx - 1) * size_t(l.ny - 1);
        const uint16_t first = uint16_t(InteriorPosition(l, 1, 1));
        for (size_t i = 0; i < interior * 3; i += 3)
        {
            const uint16_t* face = &faces[made.m_Before * 3 + i];
            const uint16_t a = uint16_t(face[0] - first), b = uint16_t(face[1] - first),
                           c = uint16_t(face[2] - first);
            made.m_Interior[0].insert(made.m_Interior[0].end(), {a, b, c});
            made.m_Interior[1].insert(made.m_Interior[1].end(), {a, c, b});
        }
        faces.erase(faces.begin() + std::ptrdiff_t(made.m_Before * 3),
                    faces.begin() + std::ptrdiff_t((made.m_Before + interior) * 3));
    }
    else
    {
        WriteStripFaces(l, writer);
    }
    // Only the faces written (a strip without a narrow side writes none).
    while (!faces.empty() && faces[faces.size() - 3] == kUnset)
        faces.resize(faces.size() - 3);
    if (l.nx < 1 || l.ny < 1)
        made.m_Before = faces.size() / 3;
    made.m_Flipped = faces;
    for (size_t i = 0; i < faces.size(); i += 3)
        std::swap(made.m_Flipped[i + 1], made.m_Flipped[i + 2]);
    for (int side = 0; side < 4; ++side)
        for (int32_t a = 0; a <= l.L[side]; ++a)
            made.m_SideParameters[side].push_back(float(a) / float(l.L[side]));
    // Interior parameters by one reciprocal per axis (interior vertices are
    // never shared, so they need not match a neighbour's bit for bit).
    const float stepU = 1.0f / float(l.nx + 1), stepV = 1.0f / float(l.ny + 1);
    for (int32_t j = 1; j <= l.nx; ++j)
        made.m_InteriorU.push_back(float(j) * stepU);
    for (int32_t k = 1; k <= l.ny; ++k)
        made.m_InteriorV.push_back(float(k) * stepV);
    if (l.nx >= 1 && l.ny >= 1 && l.nx * l.ny <= kMaxKeptInterior)
        for (int32_t k = 0; k < l.ny; ++k)
            for (int32_t j = 0; j < l.nx; ++j)
                made.m_InteriorRecords.insert(
                    made.m_InteriorRecords.end(),
                    {made.m_InteriorU[size_t(j)], made.m_InteriorV[size_t(k)]});
    lastKey = key;
    last = &made;
    return made;
}

// Faces of template positions through the patch's index table. The face
// records never overlap the table or the template (restrict lets the
// compiler keep its loads ahead of the stores).
uint8_t* WriteTemplateFaces(const uint16_t* __restrict positions, size_t count,
                            const uint16_t* __restrict table, uint8_t* __restrict at,
                            int32_t stride)
{
    if (stride == 6)
    {
        // Packed records: one run of lookups.
        uint16_t* __restrict to = reinterpret_cast<uint16_t*>(at);
        for (size_t i = 0; i < count; ++i)
            to[i] = table[positions[i]];
        return at + count * 2;
    }
    for (size_t i = 0; i < count; i += 3, at += stride)
    {
        // Typed stores: face records are three 16-bit indices.
        uint16_t* __restrict face = reinterpret_cast<uint16_t*>(at);
        face[0] = table[positions[i]];
        face[1] = table[positions[i + 1]];
        face[2] = table[positions[i + 2]];
    }
    return at;
}

// The interior cells' faces: the template's offsets from the first interior
// vertex. Packed records (a stride of 6) take them as one run.
uint8_t* WriteInteriorFaces(const std::vector<uint16_t>& offsets, uint32_t first,
                            uint8_t* __restrict at, int32_t stride)
{
    const uint16_t* __restrict from = offsets.data();
    const size_t count = offsets.size();
    if (stride == 6)
    {
        uint16_t* __restrict to = reinterpret_cast<uint16_t*>(at);
        for (size_t i = 0; i < count; ++i)
            to[i] = uint16_t(from[i] + first);
        return at + count * 2;
    }
    for (size_t i = 0; i < count; i += 3, at += stride)
    {
        uint16_t* __restrict face = reinterpret_cast<uint16_t*>(at);
        face[0] = uint16_t(from[i] + first);
        face[1] = uint16_t(from[i + 1] + first);
        face[2] = uint16_t(from[i + 2] + first);
    }
    return at;
}

void WriteFaces(const Layout& l, const FaceTemplate& faces, const uint16_t* table, void* out,
                int32_t stride, bool flip)
{
    uint8_t* at = static_cast<uint8_t*>(out);
    // The flipped positions go out as they stand.
    const uint16_t* positions = flip ? faces.m_Flipped.data() : faces.m_Positions.data();
    const size_t before = faces.m_Before * 3;
    at = WriteTemplateFaces(positions, before, table, at, stride);
    if (l.nx >= 1 && l.ny >= 1)
        at = WriteInteriorFaces(faces.m_Interior[flip ? 1 : 0], table[InteriorPosition(l, 1, 1)],
                                at, stride);
    WriteTemplateFaces(positions + before, faces.m_Positions.size() - before, table, at, stride);
}
} // namespace

int32_t PatchVertexIndex(const PatchTessellationRecord& record, int side, int32_t a)
{
    return VertexIndex(MakeLayout(record), side, a);
}

PatchNeighbourRecord::PatchNeighbourRecord()
    : m_NextVertex(-1), m_VertexLimit(-1), m_pIndexTable(nullptr), m_pRecord(nullptr), m_Base(-1)
{
    for (int i = 0; i < 8; ++i)
    {
        m_pNeighbours[i] = nullptr;
        m_NeighbourBases[i] = -1;
    }
}

int32_t PatchNeighbourRecord::GetEdgeVertex(int side, int32_t a) const
{
    if (side < 0 || side > 3 || !m_pIndexTable)
        return -1;
    const PatchTessellationRecord* other = m_pNeighbours[side];
    const int32_t base = m_NeighbourBases[side];
    if (!other || base < 0 || m_pIndexTable[base] == kUnset)
        return -1;
    const int32_t position = PatchVertexIndex(*other, (side + 2) % 4, a);
    if (position < 0)
        return -1;
    const uint16_t index = m_pIndexTable[base + position];
    return index == kUnset ? -1 : index;
}

int32_t PatchNeighbourRecord::GetCornerVertex(int corner) const
{
    if (corner < 4 || corner > 7 || !m_pIndexTable)
        return -1;
    const PatchTessellationRecord* other = m_pNeighbours[corner];
    const int32_t base = m_NeighbourBases[corner];
    if (!other || base < 0 || m_pIndexTable[base] == kUnset)
        return -1;
    int32_t position = -1;
    switch (corner)
    {
    case 4:
        position = PatchVertexIndex(*other, 1, other->m_Levels[1]);
        break;
    case 5:
        position = PatchVertexIndex(*other, 2, 0);
        break;
    case 6:
        position = PatchVertexIndex(*other, 0, 0);
        break;
    default:
        position = PatchVertexIndex(*other, 1, 0);
        break;
    }
    const uint16_t index = m_pIndexTable[base + position];
    return index == kUnset ? -1 : index;
}

bool CountPatchTessellation(const PatchTessellationRecord& record, int32_t& vertices,
                            int32_t& faces)
{
    const Layout l = MakeLayout(record);
    const int32_t sum = l.L[0] + l.L[1] + l.L[2] + l.L[3];
    if (l.nx < 0 || l.ny < 0)
    {
        vertices = faces = 0;
    }
    else if (l.nx >= 1 && l.ny >= 1)
    {
        vertices = sum + l.nx * l.ny;
        faces = sum + 2 * l.nx * l.ny - 2;
    }
    else
    {
        vertices = sum;
        faces = sum - 2;
    }
    return vertices <= 0xFFFF && faces <= 0xFFFF;
}

bool TessellatePatch(PatchTessellationRecord& record, void* faces, int32_t faceStride,
                     void* vertices, int32_t vertexStride, bool flip,
                     PatchNeighbourRecord* neighbours)
{
    int32_t vertexCount = 0, faceCount = 0;
    if (!CountPatchTessellation(record, vertexCount, faceCount))
    {
        DebugPrintf("TessellatePatch: levels %d, %d, %d, %d need %d vertices and %d faces, more "
                    "than 16-bit counts hold\n",
                    record.m_Levels[0], record.m_Levels[1], record.m_Levels[2], record.m_Levels[3],
                    vertexCount, faceCount);
        record.m_VertexCount = 0;
        record.m_FaceCount = 0;
        return false;
    }
    record.m_VertexCount = uint16_t(vertexCount);
    record.m_FaceCount = uint16_t(faceCount);
    const Layout l = MakeLayout(record);
    if (!faces || vertexCount == 0 || l.L[0] < 1 || l.L[1] < 1 || l.L[2] < 1 || l.L[3] < 1)
        return true;

    std::vector<uint16_t> ownTable;
    uint16_t* table = nullptr;
    int32_t next = 0, limit = INT32_MAX;
    if (neighbours && neighbours->m_pIndexTable && neighbours->m_Base >= 0)
    {
        table = neighbours->m_pIndexTable + neighbours->m_Base;
        next = neighbours->m_NextVertex < 0 ? 0 : neighbours->m_NextVertex;
        limit = neighbours->m_VertexLimit < 0 ? INT32_MAX : neighbours->m_VertexLimit;
    }
    else
    {
        neighbours = nullptr;
        ownTable.assign(size_t(vertexCount), kUnset);
        table = ownTable.data();
    }
    uint8_t* out = static_cast<uint8_t*>(vertices);
    // The faces and parameters of these levels.
    const FaceTemplate& shape = GetFaceTemplate(l, vertexCount, faceCount);

    // A new vertex at (u, v) for the position; false when it would reach
    // the limit.
    auto placeNew = [&](int32_t position, float u, float v)
    {
        if (next >= limit || next > 0xFFFE)
            return false;
        if (out)
        {
            // Typed stores: the vertex records start with two floats.
            float* uv = reinterpret_cast<float*>(out + size_t(next) * size_t(vertexStride));
            uv[0] = u;
            uv[1] = v;
        }
        table[position] = uint16_t(next++);
        return true;
    };
    // Gives the position a shared vertex, else a new one at (u, v).
    auto place = [&](int32_t position, int32_t shared, float u, float v)
    {
        if (shared < 0)
            return placeNew(position, u, v);
        table[position] = uint16_t(shared);
        return true;
    };
    // The side neighbours' index tables and layouts, looked up once (only
    // the tables cleared: a layout is read only beside its table).
    struct SideView
    {
        const uint16_t* table;
        Layout layout;
    };
    SideView views[4];
    for (int side = 0; side < 4; ++side)
    {
        views[side].table = nullptr;
        if (!neighbours)
            continue;
        const PatchTessellationRecord* other = neighbours->m_pNeighbours[side];
        const int32_t base = neighbours->m_NeighbourBases[side];
        if (other && base >= 0 && neighbours->m_pIndexTable[base] != kUnset)
        {
            views[side].table = neighbours->m_pIndexTable + base;
            views[side].layout = MakeLayout(*other);
        }
    }
    auto edge = [&](int side, int32_t a) -> int32_t
    {
        const SideView& view = views[side];
        if (!view.table)
            return -1;
        const int32_t position = VertexIndex(view.layout, (side + 2) % 4, a);
        const uint16_t index = position < 0 ? kUnset : view.table[position];
        return index == kUnset ? -1 : index;
    };
    // A corner's vertex: of the side neighbours' first, else the corner
    // neighbour's (asked only when neither side neighbour has it).
    auto cornerOf = [&](int sideA, int32_t a, int sideB, int32_t b, int c)
    {
        int32_t shared = edge(sideA, a);
        if (shared < 0)
            shared = edge(sideB, b);
        if (shared < 0 && neighbours)
            shared = neighbours->GetCornerVertex(c);
        return shared;
    };
    // The vertices strictly inside a side, a = 1 .. level - 1, at positions
    // from first on (every side keeps them in one run), the parameter along
    // the side a / level and across it `across`. A neighbour whose facing
    // side has the same level keeps its own run of them in one piece too:
    // read straight along it.
    auto placeSide = [&](int side, int32_t first, float across) __attribute__((always_inline))
    {
        const int32_t level = l.L[side];
        const int32_t count = level - 1;
        if (count <= 0)
            return true;
        const float* along = shape.m_SideParameters[side].data();
        const bool alongU = side == 0 || side == 2;
        const SideView& view = views[side];
        const int opposite = (side + 2) % 4;
        uint16_t* to = table + first;
        if (view.table && view.layout.L[opposite] == level)
        {
            // Mostly every one of them is there.
            const uint16_t* run = view.table + VertexIndex(view.layout, opposite, 1);
            int32_t i = 0;
            for (; i < count && run[i] != kUnset; ++i)
                to[i] = run[i];
            for (; i < count; ++i)
                if (run[i] != kUnset)
                    to[i] = run[i];
                else if (!placeNew(first + i, alongU ? along[i + 1] : across,
                                   alongU ? across : along[i + 1]))
                    return false;
            return true;
        }
        if (!view.table && out && next + count <= limit && next + count <= 0xFFFF)
        {
            // All new and all within the limit.
            uint8_t* at = out + size_t(next) * size_t(vertexStride);
            for (int32_t i = 0; i < count; ++i, at += vertexStride)
            {
                float* uv = reinterpret_cast<float*>(at);
                uv[0] = alongU ? along[i + 1] : across;
                uv[1] = alongU ? across : along[i + 1];
                to[i] = uint16_t(next + i);
            }
            next += count;
            return true;
        }
        for (int32_t a = 1; a < level; ++a)
        {
            const int32_t shared = edge(side, a);
            if (shared >= 0)
                to[a - 1] = uint16_t(shared);
            else if (!placeNew(first + a - 1, alongU ? along[a] : across,
                               alongU ? across : along[a]))
                return false;
        }
        return true;
    };

    const int32_t L0 = l.L[0], L1 = l.L[1], L2 = l.L[2], L3 = l.L[3];
    bool ok = place(0, cornerOf(0, 0, 3, 0, 4), 0.0f, 0.0f);
    ok = ok && placeSide(0, 1, 0.0f);
    ok = ok && place(L0, cornerOf(0, L0, 1, 0, 5), 1.0f, 0.0f);
    if (ok && l.nx >= 1 && l.ny >= 1)
    {
        // The interior is always new: checked against the limit at once.
        const int32_t interior = l.nx * l.ny;
        if (next + interior > limit || next + interior > 0xFFFF)
            return false;
        uint16_t* __restrict position = table + InteriorPosition(l, 1, 1);
        // Counted in 16 bits (the sum stays below 65,536), which lets the
        // loop run several at a time.
        const uint16_t first = uint16_t(next);
        for (uint16_t k = 0; k < uint16_t(interior); ++k)
            position[k] = uint16_t(first + k);
        if (out)
        {
            uint8_t* at = out + size_t(next) * size_t(vertexStride);
            const float* __restrict us = shape.m_InteriorU.data();
            const float* __restrict vs = shape.m_InteriorV.data();
            if (vertexStride == 8 && !shape.m_InteriorRecords.empty())
                std::memcpy(at, shape.m_InteriorRecords.data(),
                            shape.m_InteriorRecords.size() * sizeof(float));
            else if (vertexStride == 8)
            {
                // Packed (u, v) records: one run a row.
                float* __restrict uv = reinterpret_cast<float*>(at);
                for (int32_t k = 0; k < l.ny; ++k, uv += 2 * l.nx)
                {
                    const float v = vs[k];
                    for (int32_t j = 0; j < l.nx; ++j)
                    {
                        uv[2 * j] = us[j];
                        uv[2 * j + 1] = v;
                    }
                }
            }
            else
                for (int32_t k = 0; k < l.ny; ++k)
                    for (int32_t j = 0; j < l.nx; ++j, at += vertexStride)
                    {
                        float* uv = reinterpret_cast<float*>(at);
                        uv[0] = us[j];
                        uv[1] = vs[k];
                    }
        }
        next += interior;
    }
    ok = ok && place(l.F, cornerOf(2, 0, 3, L3, 7), 0.0f, 1.0f);
    ok = ok && placeSide(2, l.F + 1, 1.0f);
    ok = ok && place(l.F + L2, cornerOf(2, L2, 1, L1, 6), 1.0f, 1.0f);
    ok = ok && placeSide(3, l.G, 0.0f);
    ok = ok && placeSide(1, l.G + L3 - 1, 1.0f);
    if (!ok)
        return false;
    if (neighbours)
        neighbours->m_NextVertex = next;

    WriteFaces(l, shape, table, faces, faceStride, flip);
    return true;
}
