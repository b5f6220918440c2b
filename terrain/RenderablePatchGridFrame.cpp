#include "terrain/RenderablePatchGrid.h"

// Per-frame preparation, section textures and terrain lighting. Until they
// are built the grid draws what its sections hold and answers no light.

void CRenderablePatchGrid::PatchPrepareForRender(CRenderContext& /*context*/,
                                                 const std::vector<const CCameraView*>& /*viewers*/,
                                                 IBoxVisibility* /*visibility*/, float time)
{
    ++m_FrameCounter;
    m_LastFrameTime = time;
}

void CRenderablePatchGrid::UpdateSectionVisibility(IBoxVisibility* /*visibility*/) {}

void CRenderablePatchGrid::ResetSections() {}

void CRenderablePatchGrid::UpdateSectionTexture(CRenderContext& /*context*/, int32_t /*section*/) {}

void CRenderablePatchGrid::RenderSectionTexture(CRenderContext& /*context*/, CPatchChild* /*node*/,
                                                bool /*collect*/)
{
}

void CRenderablePatchGrid::CollectGroundDrawObjects(CPatchSquare* const* /*patches*/,
                                                    int32_t /*count*/,
                                                    std::vector<CGroundDrawInterface*>& /*list*/)
{
}

void CRenderablePatchGrid::BakeLightmaps(const char* /*fileName*/, int32_t /*tilesAcross*/,
                                         int32_t /*tilesDown*/, int32_t /*tileSize*/)
{
}

bool CRenderablePatchGrid::LoadLightmaps(const char* /*fileName*/, int32_t /*tilesAcross*/,
                                         int32_t /*tilesDown*/, int32_t /*tileSize*/,
                                         bool /*bakeWhenMissing*/)
{
    return false;
}

bool CRenderablePatchGrid::WriteLightmapArchive(const char* /*fileName*/)
{
    return false;
}

void CRenderablePatchGrid::ClearLightmaps() {}

void CRenderablePatchGrid::ComputeLightmapTile(const CBox& /*tileBox*/, uint32_t* /*pixels*/,
                                               int32_t /*tileSize*/)
{
}

CVector3 CRenderablePatchGrid::GetLightingColorAt(const CVector3& /*groundPosition*/)
{
    return {0.0f, 0.0f, 0.0f};
}

void CRenderablePatchGrid::ComputeTerrainLighting() {}

void CRenderablePatchGrid::UpdateLightingForPatches(PatchChangeSet& /*changes*/) {}
