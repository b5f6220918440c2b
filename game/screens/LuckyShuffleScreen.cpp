#include "game/screens/LuckyShuffleScreen.h"

#include "core/Localization.h"
#include "core/math/XForm.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/LuckyShuffleLogic.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIButtonGroup.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/UIMovie.h"
#include "ui/UINode.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

CLuckyShuffleScreen::CLuckyShuffleScreen() = default;

CLuckyShuffleScreen::~CLuckyShuffleScreen() = default;

void CLuckyShuffleScreen::Activate(bool flag)
{
    CFairpickScreen::Activate(flag);
    if (flag)
        Build();
}

void CLuckyShuffleScreen::Build()
{
    LoadCommonElements(nullptr, kMeshPath);
    if (!m_pGameGroup)
        return;
    CFairpickWorld* world = CFairpickWorld::GetInstance();
    m_pLogic = world ? dynamic_cast<CLuckyShuffleLogic*>(world->GetCurrentLogic()) : nullptr;
    ComputeGridAxes();
    char name[32];
    for (int32_t i = 0; i < 34; ++i)
    {
        std::snprintf(name, sizeof(name), "but_%02i", i);
        m_pArrows[i] = dynamic_cast<C3DUIButton*>(m_pGameGroup->FindElementByName(name));
        if (m_pArrows[i])
            m_pArrows[i]->SetRolloverSoundByName("gen_case_rollover", false);
        std::snprintf(name, sizeof(name), "Node_%02i", i);
        m_pCases[i] = dynamic_cast<CUINode*>(m_pGameGroup->FindElementByName(name));
        std::snprintf(name, sizeof(name), "Node_Lid_%02i", i);
        m_pLids[i] = dynamic_cast<CUINode*>(m_pGameGroup->FindElementByName(name));
        if (m_pLids[i])
            m_pLids[i]->SetMultiTextureFrame("multitexture_lid", uint32_t(i), true);
        std::snprintf(name, sizeof(name), "Node_Value_%02i", i);
        m_pValues[i] = dynamic_cast<CUINode*>(m_pGameGroup->FindElementByName(name));
    }
    if (auto* title = dynamic_cast<CUIMovie*>(m_pGameGroup->FindElementByName("Moviebox_title")))
        PlayBoxMovie(title, "data/ui/ingame/LUCKYSHUFFLE/bink/logo.bik", true, 3);
    auto field = [this](const char* fieldName)
    {
        auto* found = dynamic_cast<C3DUITextField*>(m_pGameGroup->FindElementByName(fieldName));
        if (found)
            found->ClearText(1);
        return found;
    };
    m_pMovesField = field("textfield_moves");
    m_pRoundField = field("textfield_round");
    m_pScoreField = field("textfield_score");
    m_pGoalField = field("textfield_goal");
    for (int32_t n = 0; n < 3; ++n)
    {
        std::snprintf(name, sizeof(name), "node_strike_%02i", n);
        m_pStrikes[n] = dynamic_cast<CUINode*>(m_pGameGroup->FindElementByName(name));
    }
}

void CLuckyShuffleScreen::ComputeGridAxes()
{
    m_AxisA = {0.0f, 0.0f, 0.0f};
    m_AxisB = {0.0f, 0.0f, 0.0f};
    C3DUIManager* manager = Get3DUIManager();
    C3DUIElement* attach = manager ? manager->FindElementByName("attach") : nullptr;
    CMeshInstance* node = attach ? attach->GetMeshInstance() : nullptr;
    const CShadedMesh* mesh = node ? node->m_pSourceMesh : nullptr;
    if (!mesh)
        return;
    for (int32_t index = 0; index < mesh->GetAttachPointCount(); ++index)
    {
        const CAttachPoint* point = mesh->GetAttachPoint(index);
        const auto* box = point && point->m_AttachType == AttachTypes::kBox
                              ? dynamic_cast<const CBoxAttachment*>(point)
                              : nullptr;
        if (!box)
            continue;
        CXForm world;
        node->GetAttachPointWorldMatrix(index, world);
        const CVector3& lo = box->m_Box.min;
        const CVector3& hi = box->m_Box.max;
        const CVector3 corner = world.TransformPoint({lo.x, hi.y, hi.z});
        m_AxisA = world.TransformPoint({lo.x, lo.y, hi.z}) - corner;
        m_AxisB = world.TransformPoint({lo.x, hi.y, lo.z}) - corner;
        return;
    }
}

CVector3 CLuckyShuffleScreen::GetCellOffset(const CVector3& rowAxis, const CVector3& columnAxis,
                                            int32_t row, int32_t column)
{
    return rowAxis * (float(row) / -5.0f) + columnAxis * (float(column) / 5.0f);
}

void CLuckyShuffleScreen::PlaceCase(int32_t caseIndex, int32_t row, int32_t column)
{
    if (caseIndex < 0 || caseIndex >= 34 || !m_pCases[caseIndex] || !m_pLids[caseIndex] ||
        !m_pValues[caseIndex])
        return;
    CMeshInstance* node = m_pCases[caseIndex]->GetMeshInstance();
    if (!node)
        return;
    const CVector3 offset = GetCellOffset(m_AxisA, m_AxisB, row, column);
    CXForm placed = node->GetAnimatedMatrix();
    placed.position = {1.04f * offset.x, offset.z, 0.0f};
    node->SetAnimatedMatrix(placed, false);
}

void CLuckyShuffleScreen::SetCaseState(int32_t caseIndex, int32_t state)
{
    if (caseIndex >= 0 && caseIndex < 34 && m_pCases[caseIndex] && m_pLids[caseIndex])
        m_pCases[caseIndex]->SetState(state);
}

void CLuckyShuffleScreen::SetCaseValue(int32_t caseIndex, int32_t valueIndex)
{
    if (caseIndex >= 0 && caseIndex < 34 && m_pValues[caseIndex] && valueIndex >= 0)
        m_pValues[caseIndex]->SetMultiTextureFrame("multitexture_value", uint32_t(valueIndex),
                                                   true);
}

void CLuckyShuffleScreen::OpenCase(int32_t caseIndex)
{
    if (caseIndex < 0 || caseIndex >= 34 || !m_pLids[caseIndex])
        return;
    m_pLids[caseIndex]->QueueTransition("Open_idle", false, 1.0f, false);
    m_pLids[caseIndex]->QueueAnimation("Open", false, 1.0f, false);
}

void CLuckyShuffleScreen::CloseCase(int32_t caseIndex)
{
    if (caseIndex < 0 || caseIndex >= 34 || !m_pLids[caseIndex])
        return;
    m_pLids[caseIndex]->QueueTransition("Close", true, 1.0f, false);
    m_pLids[caseIndex]->QueueAnimation("Idle", true, 1.0f, false);
}

void CLuckyShuffleScreen::SetArrowsState(int32_t state)
{
    for (C3DUIButton* arrow : m_pArrows)
        if (arrow)
            arrow->SetState(state);
}

void CLuckyShuffleScreen::ResetStrikesAndArrows()
{
    if (m_pStrikes[0] && m_pStrikes[1] && m_pStrikes[2])
        for (CUINode* mark : m_pStrikes)
            mark->QueueAnimation("idle", true, 1.0f, false);
    SetArrowsState(UIState::kHidden);
}

void CLuckyShuffleScreen::ShowStrike(int32_t n)
{
    if (n < 1 || n > 3 || !m_pStrikes[n - 1])
        return;
    m_pStrikes[n - 1]->QueueTransition("idle_showing", false, 1.0f, false);
    m_pStrikes[n - 1]->QueueAnimation("showing", false, 1.0f, false);
}

void CLuckyShuffleScreen::UpdateStatus(int32_t moves, int32_t roundIndex, float cash, float goal)
{
    if (!m_pGameGroup)
        return;
    // The cash and the goal take two lines: the label, then the amount.
    auto write = [](C3DUITextField* field, const std::string& text, uint32_t lines)
    {
        if (!field)
            return;
        field->ClearText(lines);
        field->AppendText(text.c_str(), true);
    };
    char money[kMaxMoneyTextLength + 1];
    write(m_pMovesField, std::to_string(moves), 1);
    write(m_pRoundField, std::to_string(roundIndex + 1), 1);
    FormatMoney(money, cash, false, true, true, -1);
    write(m_pScoreField, std::string("Your Cash:\n") + money, 2);
    FormatMoney(money, goal, false, true, true, -1);
    write(m_pGoalField, std::string("Cash Goal:\n") + money, 2);
}

void CLuckyShuffleScreen::Tick(float seconds)
{
    if (!m_pGameGroup)
        return;
    CFairpickScreen::Tick(seconds);
    if (!m_pGameGroup)
        return;
    std::vector<std::string> selected;
    m_pGameGroup->CollectSelectedNames(selected);
    for (const std::string& name : selected)
        for (int32_t line = 0; line < 24; ++line)
        {
            char arrow[32];
            std::snprintf(arrow, sizeof(arrow), "but_%02i", line);
            if (strcasecmp(arrow, name.c_str()) != 0)
                continue;
            if (m_pLogic)
                m_pLogic->SetSelectedLine(line);
            m_pGameGroup->SetStateByName(name, UIState::kOver);
            break;
        }
}

void CLuckyShuffleScreen::Destroy()
{
    m_pLogic = nullptr;
    for (int32_t i = 0; i < 34; ++i)
    {
        m_pArrows[i] = nullptr;
        m_pCases[i] = nullptr;
        m_pLids[i] = nullptr;
        m_pValues[i] = nullptr;
    }
    for (CUINode*& mark : m_pStrikes)
        mark = nullptr;
    m_pMovesField = m_pRoundField = m_pScoreField = m_pGoalField = nullptr;
    CFairpickScreen::Destroy();
}
