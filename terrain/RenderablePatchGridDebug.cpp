#include "terrain/RenderablePatchGrid.h"

#include "core/DebugSwitches.h"
#include "core/Files.h"
#include "mesh/Material.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "render/RasterizerInterface.h"

#include <cstdio>
#include <string>

// The patch terrain's debug keys and the report of each preparation, read
// only while the engine's debug switch is on.

namespace
{
constexpr int kPatchLightKey = 'L';
constexpr int kPatchSaveKey = 'O';
// A toggle of the highlight leaves Ctrl+Shift+L unread for this many
// preparations, so that one press does not toggle it back and forth.
constexpr int32_t kHighlightKeyRest = 10;
// Named by the section's slot, in the user's save folder: the game's data
// folder is read-only to it.
constexpr const char* kSectionTextureName = "PatchSection%d.tga";

bool PatchDebugging()
{
    return GetDebugSwitches().m_bEngineDebugging != 0;
}
} // namespace

void CRenderablePatchGrid::ReadDebugKeys()
{
    if (!PatchDebugging())
        return;
    const bool shiftL =
        platform::IsKeyDown(platform::kKeyShift) && platform::IsKeyDown(kPatchLightKey);
    if (m_HighlightKeyRest > 0)
        --m_HighlightKeyRest;
    else if (shiftL && platform::IsKeyDown(platform::kKeyControl))
    {
        m_bHighlightMarked = !m_bHighlightMarked;
        FlagAllRegionsForUpdate();
        m_HighlightKeyRest = kHighlightKeyRest;
    }
    // Read on every preparation: the terrain is lit again while it is held.
    if (shiftL && platform::IsKeyDown(platform::kKeyAlt))
    {
        ComputeTerrainLighting();
        FlagAllRegionsForUpdate();
    }
}

void CRenderablePatchGrid::ReportPreparation(size_t updated)
{
    if (!PatchDebugging() || m_UpdateList.empty())
        return;
    // TT: the sections rebuilt for their own sake; TA: those of them seen in
    // this frame or the one before; BT: every section rebuilt, those seen
    // lately counted twice; BA: the re-stitched ones seen in this frame.
    int32_t tt = 0, bt = 0, ta = 0, ba = 0;
    for (size_t i = 0; i < m_UpdateList.size(); ++i)
    {
        const int32_t index = SectionOf(m_UpdateList[i]);
        if (index < 0)
            continue;
        const PatchSection& section = m_Sections[size_t(index)];
        ++bt;
        if (i < updated)
        {
            ++tt;
            if (section.m_LastVisible != 0 && section.m_LastVisible + 1 >= m_FrameCounter)
            {
                ++ta;
                ++bt;
            }
        }
        else if (section.m_bVisible)
            ++ba;
    }
    DebugPrintf("PatchPrepareForRender: NumSec %d, Unused %d, TT %d, BT %d, TA %d, BA %d\n",
                int(m_Sections.size()), int(m_FreeList.size()), int(tt), int(bt), int(ta), int(ba));
    if (platform::IsKeyDown(kPatchSaveKey))
        SaveSectionTextures();
}

void CRenderablePatchGrid::SaveSectionTextures()
{
    CRasterizerInterface* rasterizer = GetRasterizer();
    if (!rasterizer)
        return;
    std::string folder;
    if (!GetSaveFolder(folder) || !CreateDirectoryPath(folder.c_str()))
    {
        DebugPrintf("CRenderablePatchGrid: no save folder for the section textures\n");
        return;
    }
    for (size_t i = 0; i < m_Sections.size(); ++i)
    {
        CMaterial* texture = m_Sections[i].m_pTexture;
        if (CTextureBitmap* bitmap = texture ? texture->GetTextureBitmap() : nullptr)
        {
            char name[32];
            std::snprintf(name, sizeof(name), kSectionTextureName, int(i));
            rasterizer->SaveBitmapTextureAsTarga(bitmap, (folder + name).c_str());
        }
    }
}
