// Seeds for the octree skeleton reader (skeletons with and without a static
// BSP container) and for the container record reader, written by their own
// writers in both byte orders.

#include "core/math/BoundedObject.h"
#include "core/math/ByteSpanStream.h"
#include "level/visibility/Octree.h"
#include "level/visibility/OctreeSkeleton.h"
#include "level/visibility/StaticBSPContainer.h"
#include "tests/fuzz/seeds/SeedWriter.h"

#include <memory>

namespace
{
// The byte order has to be chosen before the record is written, as it applies to what goes into
// the stream afterwards.
std::vector<uint8_t> SkeletonBytes(COctreeSkeleton& record, bool swapped)
{
    CByteSpanStream out;
    out.SetByteSwapped(swapped);
    COctree::Serialize(record, out, true);
    return out.GetWritten();
}

// A renderable static object for the optimisation to pack.
class CSeedObject : public CBoundedObject
{
public:
    explicit CSeedObject(const CBox& box)
    {
        m_Box = box;
        SetFlags(kBoundedRenderable);
    }
};
} // namespace

FUZZ_SEEDS(OctreeSkeleton)
{
    // Fixed bytes, shared by each skeleton below, so that the seeds come out the same on every
    // run.
    const uint8_t digest[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    const CBox level = {{0.0f, 0.0f, 0.0f}, {64.0f, 64.0f, 64.0f}};
    {
        COctree tree;
        tree.CreateRoot(level);
        std::unique_ptr<COctreeSkeleton> record = tree.MakeSkeleton(digest);
        seeds.push_back({"root-only", SkeletonBytes(*record, false)});
        // Changes the finished record and not the tree, so this seed differs from the one before
        // in these three fields alone.
        record->m_StaticDepthLimit = 6;
        record->m_DynamicSizeDepthLimit = 6;
        record->m_DynamicDepthLimit = 4;
        seeds.push_back({"parameters-6-6-4-8", SkeletonBytes(*record, false)});
    }
    COctree tree;
    tree.CreateRoot(level);
    uint32_t seed = 5;
    for (int i = 0; i < 9; ++i)
    {
        // A fixed generator that wraps at 32 bits, so the positions repeat from run to run. The
        // first step gives 1022226848 and the position (8, 13, 5). The remainders keep each box
        // inside the level, reaching at most 61 in x and y and 8 in z.
        seed = seed * 1664525u + 1013904223u;
        const CVector3 at = {float(seed % 60), float((seed >> 8) % 60), float((seed >> 16) % 8)};
        tree.Insert(new CSeedObject({at, at + CVector3{1.5f, 2.0f, 1.0f}}), false);
    }
    // Must follow the last insertion and precede MakeSkeleton, so that the record describes the
    // packed tree.
    tree.OptimizeStaticObjects();
    std::unique_ptr<COctreeSkeleton> record = tree.MakeSkeleton(digest);
    seeds.push_back({"nine-objects", SkeletonBytes(*record, false)});
    seeds.push_back({"nine-objects-swapped", SkeletonBytes(*record, true)});
    // The container owns the objects it packed.
    CSpacialHeirarchy::ObjectList containers;
    // The containers are gathered into a list first and deleted after the walk, so nothing is
    // deleted while the tree is being searched.
    tree.CollectAll(&containers, kBoundedBSPContainer, true);
    for (CBoundedObject* container : containers)
        delete container;
}

FUZZ_SEEDS(StaticBSPContainer)
{
    std::vector<CBoundedObject*> objects;
    // Boxes two units wide start every three units, leaving gaps of one, and step up and down in
    // y: the first covers x 0 to 2 and y 0 to 1, the second x 3 to 5 and y 1 to 2.
    for (int i = 0; i < 7; ++i)
        objects.push_back(new CSeedObject(
            {{float(i * 3), float(i % 2), 0.0f}, {float(i * 3 + 2), float(i % 2 + 1), 1.0f}}));
    CStaticBSPContainer container;
    container.Build(objects, kBoundedStatic | kBoundedRenderable, kBoundedPhysicsBody);
    for (bool swapped : {false, true})
    {
        CByteSpanStream out;
        out.SetByteSwapped(swapped);
        container.Serialize(out, true);
        seeds.push_back({swapped ? "seven-objects-swapped" : "seven-objects", out.GetWritten()});
    }
    std::vector<CBoundedObject*> pair = {new CSeedObject({{0, 0, 0}, {1, 1, 1}}),
                                         new CSeedObject({{2, 0, 0}, {3, 1, 1}})};
    CStaticBSPContainer two;
    // Unlike the container above, this one passes no flags as the last argument.
    two.Build(pair, kBoundedStatic | kBoundedRenderable, 0);
    CByteSpanStream out;
    two.Serialize(out, true);
    seeds.push_back({"two-objects", out.GetWritten()});
}
