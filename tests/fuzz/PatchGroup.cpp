// Reads a patch group (with its regular grid structure) from arbitrary
// bytes, in both byte orders; a group that reads builds its tree, answers
// surface queries and writes a form that reads back.
#include "terrain/PatchGroup.h"
#include "core/MemoryIOStream.h"
#include "core/math/RayInfo.h"
#include "terrain/GridStructure.h"
#include "terrain/SquareLayoutTable.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Each byte order gets its own group, taken through reading, tree building, queries and writing.
// The checks compare counts and look for refusals; the surface and ray results themselves are not
// compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzz_support::ForEachByteOrder(
        data, size,
        [&](CMemoryIOStream& stream, bool swap)
        {
            CPatchGroup group;
            if (!group.Serialize(stream, false))
            {
                // A refused read must leave zero cells, even if it failed partway through.
                if (group.GetGridStructure()->GetCellCount() != 0)
                    fuzz_support::Fail("a refused group kept its cells");
                return;
            }
            // The tree is built from the cells just read, and the square and root queries below
            // work on its result.
            group.RebuildTree();
            const int32_t squares = group.GetSquareCount();
            if (squares != group.GetGridStructure()->GetCellCount())
                fuzz_support::Fail("the tree does not hold one square per cell");
            // At most 64 squares are queried, which bounds the work for a large grid.
            for (int32_t i = 0; i < squares && i < 64; ++i)
            {
                const CPatchSquare* square = group.GetSquare(i);
                square->EvaluateSurfacePoint(0.5f, 0.25f);
                CVector3 point, normal;
                square->EvaluatePointAndNormal(1.0f, 0.5f, point, normal);
                RayInfo ray;
                // A vertical segment through the surface point, from 5 above to 5 below: a surface
                // height of 2 gives 7 down to -3. Setup comes after both ends are set.
                ray.m_Start = square->EvaluateSurfacePoint(0.3f, 0.6f) + CVector3{0.0f, 0.0f, 5.0f};
                ray.m_End = ray.m_Start - CVector3{0.0f, 0.0f, 10.0f};
                ray.Setup();
                square->IntersectRay(ray, true, -3);
            }
            if (CPatchNode* root = group.GetRoot())
            {
                const CBox box = root->GetBox();
                const CVector3 centre = BoxCenter(box);
                CVector3 point, normal;
                group.GetSurfacePointAndNormal(centre, point, normal);
                // Flipping the flag repeats the same query in the other mode. The second flip
                // below restores the value that was read before the group is written.
                group.SetDirectGrid(!group.IsDirectGrid());
                group.GetSurfacePointAndNormal(centre, point, normal);
                RayInfo ray;
                ray.m_Start = box.max;
                ray.m_End = box.min;
                ray.Setup();
                CPatchSquare* hit = nullptr;
                root->IntersectRay(ray, hit, true, 0);
                group.SetDirectGrid(!group.IsDirectGrid());
                CSquareLayoutTable table;
                // A refused layout is accepted; only a successful one must have filled slot (0,
                // 0).
                if (group.LayOutSquaresOnGrid(table) && table.Get(0, 0) == nullptr)
                    fuzz_support::Fail("the layout left out its start square");
            }
            const std::vector<uint8_t> written =
                fuzz_support::WrittenBytes(group, swap, "a group read was not written");
            CPatchGroup again;
            CMemoryIOStream reread;
            reread.SetMemory(written.data(), int(written.size()), false);
            reread.SetByteSwap(swap);
            if (!again.Serialize(reread, false))
                fuzz_support::Fail("a written group does not read back");
        });
    return 0;
}
