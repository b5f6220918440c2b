#include "tools/datagen/WindController.h"

#include "mesh/AnimationInfo.h"
#include "mesh/AttachPoint.h"
#include "tools/datagen/Particles.h"
#include "tools/meshtool/MeshTool.h"

#include <string>

namespace datagen
{

std::unique_ptr<CShadedMesh> BuildWindController()
{
    mesh_tool::UIMeshDesc desc;
    const float sizes[] = {1.0f, 0.5f};
    for (int wave = 0; wave < 2; ++wave)
    {
        mesh_tool::UIPanel panel;
        panel.name = "wave" + std::to_string(wave);
        panel.size = sizes[wave];
        panel.y = wave == 0 ? -1.0f : 1.0f;
        // A calm swell and a quicker, wider gust, both looping.
        panel.animations = {
            {"Calm", 4.0f, CAnimationSequence::kModeLoop, 0.0f, 0.0f, 0.0f, 0.2f},
            {"Gusty", 1.0f, CAnimationSequence::kModeLoop, 0.0f, -0.5f, 0.0f, 0.5f}};
        desc.panels.push_back(panel);
    }
    desc.rootTexts = {std::string("NumPrecipTypes = 1\r\nPrecip0 = ") + kRainPath};
    std::unique_ptr<CShadedMesh> root = mesh_tool::BuildUIMesh(desc);
    root->SetName("wind");

    // The waves' sequences lie at the same times of their tracks: one table
    // on the root plays them all, and the waves keep none of their own (a
    // node with a table of its own stops an animation played from above).
    CAnimationInfo* table = nullptr;
    for (int wave = 0; wave < 2; ++wave)
    {
        CShadedMesh* node = root->FindNodeByName(("wave" + std::to_string(wave)).c_str());
        const int32_t index = node ? node->FindAttachPointByType(AttachTypes::kAnimationInfo) : -1;
        if (index < 0)
            continue;
        if (!table)
        {
            table = static_cast<CAnimationInfo*>(CreateAttachPoint(AttachTypes::kAnimationInfo));
            const auto* own = static_cast<const CAnimationInfo*>(node->GetAttachPoint(index));
            table->m_Matrix.SetIdentity();
            table->m_Sorted = own->m_Sorted;
            table->m_Records = own->m_Records;
        }
        node->m_AttachPoints.erase(node->m_AttachPoints.begin() + index);
        if (size_t(index) < node->m_FrameAttachMatrices.size())
            node->m_FrameAttachMatrices.erase(node->m_FrameAttachMatrices.begin() + index);
        if (size_t(index) < node->m_JointBindings.size())
            node->m_JointBindings.erase(node->m_JointBindings.begin() + index);
    }
    if (table)
        root->AddAttachPoint(table, false, -1);
    return root;
}

} // namespace datagen
