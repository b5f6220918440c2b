#include "terrain/RenderablePatchGrid.h"

CRenderablePatchNode::~CRenderablePatchNode() = default;

void CRenderablePatchNode::AddDrawObject(CGroundDrawInterface* /*object*/, bool /*keepSorted*/) {}

bool CRenderablePatchNode::RemoveDrawObject(CGroundDrawInterface* /*object*/)
{
    return false;
}

void CRenderablePatchNode::SortDrawObjects() {}

CPatchNode* CreateRenderablePatchNode()
{
    return new CRenderablePatchNode();
}

bool PatchChildCoversBox(CPatchChild& /*child*/, const CBox& /*box*/)
{
    return false;
}

PatchSquareRecord::~PatchSquareRecord() = default;

CTerrainDecoration* PatchSquareRecord::AddDecoration(CMeshInstance* /*instance*/,
                                                     CTerrainDecorationInfo* /*info*/,
                                                     uint32_t /*growBy*/)
{
    return nullptr;
}

void PatchSquareRecord::Resize(uint32_t /*n*/) {}
void PatchSquareRecord::Compact() {}
void PatchSquareRecord::Clear() {}
void PatchSquareRecord::AddToImposters(CImposterSet& /*set*/) {}

void CRenderablePatchGrid::ReadGroundMappings(const char* /*fileName*/) {}

void CRenderablePatchGrid::SetDecorationReader(CTerrainDecorationReader* reader)
{
    m_pDecorationReader = reader;
}

void CRenderablePatchGrid::SetDecorationMap(const char* /*mapName*/, const char* /*iniName*/) {}

void CRenderablePatchGrid::PlaceDecorations(CPatchSquare* const* /*patches*/, int32_t /*count*/,
                                            CSourceAsset* const* /*assets*/, int32_t /*assetCount*/)
{
}

void CRenderablePatchGrid::ReplaceDecorationsInQuery(CBasePatchQuery& /*query*/,
                                                     CSourceAsset* const* /*assets*/,
                                                     int32_t /*assetCount*/)
{
}

void CRenderablePatchGrid::RemoveDecoration(CTerrainDecoration* /*decoration*/) {}

void CRenderablePatchGrid::SubmitDecorations(CRenderContext& /*context*/) {}

void CRenderablePatchGrid::AddDecorationsToImposters() {}

void CRenderablePatchGrid::RegisterGroundDrawObject(CGroundDrawInterface* /*object*/,
                                                    const CBox& /*box*/, bool /*growByShadow*/,
                                                    bool /*keepSorted*/)
{
}

void CRenderablePatchGrid::UnregisterGroundDrawObject(CGroundDrawInterface* /*object*/) {}

void CRenderablePatchGrid::RefreshGroundDrawObjects(
    const std::vector<CPatchSquare*>& /*changedPatches*/)
{
}

CBox CRenderablePatchGrid::ComputeShadowSearchBox(const CBox& box,
                                                  const std::vector<CLight*>& /*lights*/) const
{
    return box;
}

void CRenderablePatchGrid::AddShadowReceiver(std::shared_ptr<CShadowReceiver> receiver)
{
    m_ShadowReceivers.push_back(std::move(receiver));
}

void CRenderablePatchGrid::DetachGroundDrawObjects() {}

void CRenderablePatchGrid::DestroyTree()
{
    DetachGroundDrawObjects();
    CPatchGroup::DestroyTree();
}

void CRenderablePatchGrid::MarkSectionsDirtyUnder(CPatchChild& /*child*/) {}

void CRenderablePatchGrid::PlaceDecorationsFromReader() {}
