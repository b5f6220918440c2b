/*
 * Both serialization calls return false without touching the stream, and sizing from a legacy tree
 * does nothing.
 */
#include "terrain/RenderablePatchGrid.h"

bool CRenderablePatchGrid::Serialize(CIOStream& /*stream*/, bool /*write*/)
{
    return false;
}

bool CRenderablePatchGrid::SerializeLegacy(CIOStream& /*stream*/, uint8_t /*version*/)
{
    return false;
}

void CRenderablePatchGrid::SizeTypeGridFromLegacyTree(COldPatchNode* /*tree*/) {}
