#include "mesh/MeshInstance.h"

void CMeshInstance::InitSkeleton()
{
    // Joint instances are not built yet: a skinned instance is drawn and
    // queried in its rest pose, and children hang at the instance itself.
}

void CMeshInstance::UpdateMorphWeights(const CAnimationSequence* /*sequence*/)
{
    // Vertex frames are not blended yet: a morphed instance shows frame 0.
}
