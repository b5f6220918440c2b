#include "assets/WindLayer.h"

void CWindLayer::Update()
{
    // Nodes come from the wind controller's mesh instance, which the mesh
    // code makes; without one a layer has no node and keeps its values.
    if (!m_pNode)
        return;
}
