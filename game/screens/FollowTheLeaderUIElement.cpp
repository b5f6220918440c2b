/*
 * Draws a square board of textured tiles in the frame of a mesh attach point. The constructor
 * turns the picture names into data set indices once. On each render the logic supplies a frame
 * per tile, the hover, bust and player marks may override it, and a quad is drawn for whatever is
 * left. The marks are set separately from rendering, and -1 in them matches no tile because the
 * loops start at 0.
 */
#include "assets/SourceDataSet.h"
#include "game/rules/FollowTheLeaderLogic.h"
#include "game/screens/FollowTheLeaderScreen.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"

#include <cstdio>
#include <string>

namespace
{
constexpr uint32_t kTileGrey = 0xFF808080u;
} // namespace

CFollowTheLeaderUIElement::CFollowTheLeaderUIElement(const CBox& box, int32_t attachIndex,
                                                     CFollowTheLeaderLogic* logic)
    : m_Box(box), m_AttachIndex(attachIndex), m_pLogic(logic)
{
    SetName("FollowTheLeaderBoard");
    SetInteractive(false);
    CSourceDataSet* data = GetWorldDataSet();
    for (int32_t i = 0; i < kTextureCount; ++i)
    {
        // Slots follow the order of GetTextureName, so slot 12 gets the index of Arrow0002_h.tga;
        // without a data set the slot holds -1 and DrawTileQuad skips it.
        const std::string path = std::string(kTextureFolder) + GetTextureName(i) + ".tga";
        m_Textures[i] = data ? data->GetObjectIndexByName(path.c_str()) : -1;
    }
}

void CFollowTheLeaderUIElement::SetHover(int32_t x, int32_t y, int32_t targetX, int32_t targetY)
{
    m_HoverX = x;
    m_HoverY = y;
    m_BustX = targetX;
    m_BustY = targetY;
}

int32_t CFollowTheLeaderUIElement::GetShownTexture(int32_t x, int32_t y) const
{
    if (!m_pLogic)
        return -1;
    int32_t frame = m_pLogic->GetTileFrame(x, y);
    if (frame < 0)
        return -1;
    // Hover wins over the other two marks. Taking off 24 leads from a _g picture to its _h twin:
    // 36 (Arrow0002_g) becomes 12 (Arrow0002_h). A frame below 24 goes negative, so the hovered
    // tile is not drawn.
    if (x == m_HoverX && y == m_HoverY)
        frame -= 24;
    else if (x == m_BustX && y == m_BustY)
        frame = 1;
    else if (x == m_PlayerX && y == m_PlayerY)
        frame = 2;
    return frame >= 0 && frame < kTextureCount ? frame : -1;
}

void CFollowTheLeaderUIElement::RenderSelectionBox(CRenderContext& context)
{
    CMeshInstance* node = GetMeshInstance();
    if (!m_pLogic || !node || m_AttachIndex < 0)
        return;
    CXForm world;
    node->GetAttachPointWorldMatrix(m_AttachIndex, world);
    context.SetWorldTransform(&world);
    const int32_t size = m_pLogic->GetBoardSize();
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            const int32_t texture = GetShownTexture(x, y);
            if (texture >= 0)
                DrawTileQuad(context, texture, x, y);
        }
    context.SetWorldTransform(nullptr);
}

void CFollowTheLeaderUIElement::DrawTileQuad(CRenderContext& context, int32_t texture, int32_t x,
                                             int32_t y)
{
    if (!m_pLogic || texture < 0 || texture >= kTextureCount)
        return;
    CSourceDataSet* data = GetWorldDataSet();
    CSourceAsset* asset =
        data && m_Textures[texture] >= 0 ? data->GetObjectByIndex(m_Textures[texture]) : nullptr;
    // The cast of a null asset is null too, so an unresolved texture and an asset of another type
    // both end at the return below.
    CMaterial* material = dynamic_cast<CMaterial*>(asset);
    if (!material)
        return;
    // Screen left is the frame's +y, screen top its +z: tile (0, 0) sits in
    // the box's top-left corner, as the hit test counts.
    const float n = float(m_pLogic->GetBoardSize());
    // With y from -2 to 2 and a size of 4, w is 1: tile 0 spans 2 to 1 and tile 3 spans -1 to -2.
    const float w = (m_Box.max.y - m_Box.min.y) / n;
    const float h = (m_Box.max.z - m_Box.min.z) / n;
    const float left = m_Box.max.y - float(x) * w;
    const float right = left - w;
    const float top = m_Box.max.z - float(y) * h;
    const float bottom = top - h;
    const CQuadVertex quad[4] = {
        {0.0f, left, bottom, kTileGrey, 0.0f, 1.0f, 0.0f, 1.0f},
        {0.0f, right, bottom, kTileGrey, 1.0f, 1.0f, 1.0f, 1.0f},
        {0.0f, right, top, kTileGrey, 1.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, left, top, kTileGrey, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    context.DrawQuad(quad, material, nullptr, true);
}
