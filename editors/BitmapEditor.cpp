/*
 * Runs the in-game panel for painting a level's ground types, foliage and heights, and for loading
 * and saving height maps. Activate builds the brush core and loads the UI once; from then on Tick
 * polls the widgets and runs the UI's button commands. The table kTools ties each tab to a layer
 * kind, its brushes and a strength range, and SelectTab brings the core in line with it. Strength,
 * size and choice are kept per tab, and layer groups are created when first needed.
 * OpenBitmapEditorOnLevel is the way in and allows one editor at a time.
 */
#include "editors/BitmapEditor.h"

#include "core/DebugSwitches.h"
#include "core/Files.h"
#include "core/InputEvent.h"
#include "core/PropertyText.h"
#include "editors/Brushes.h"
#include "editors/ParamEditWidgets.h"
#include "level/GameLevel.h"
#include "mesh/Material.h"
#include "platform/DebugPrint.h"
#include "platform/Files.h"
#include "terrain/BitmapLayers.h"
#include "terrain/PatchSquare.h"
#include "terrain/RenderablePatchGrid.h"
#include "terrain/TerrainHeightLayer.h"
#include "ui/3DDropBox.h"
#include "ui/3DScrollBar.h"
#include "ui/3DScrollListBox.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "world/GameWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>

using namespace param_edit;

namespace
{
// One row per tab. kind picks the layer group; brush and second index the core's brush list, with
// -1 where a tool has no second brush. minimum and maximum bound the strength: the scroll bar
// spans them and typed numbers are clamped to them.
struct ToolTab
{
    const char* title;
    int32_t kind;
    int32_t brush;
    int32_t second;
    float minimum;
    float maximum;
};

// Brush indices are those CreateCore adds.
constexpr ToolTab kTools[C3DBitmapEditor::kTabCount] = {
    {"Ground Type Edit", C3DBitmapEditor::kLayerGroundType, 0, -1, 1.0f, 1.0f},
    {"Foliage Edit", C3DBitmapEditor::kLayerFoliage, 1, 2, 0.0f, 1.0f},
    {"Create Peak", C3DBitmapEditor::kLayerHeight, 3, -1, 0.0f, 1.0f},
    {"Ravine Tool", C3DBitmapEditor::kLayerHeight, 4, 5, 0.05f, 1.0f},
    {"Smooth Area", C3DBitmapEditor::kLayerHeight, 6, -1, 0.5f, 10.0f},
    {"Flatten Area", C3DBitmapEditor::kLayerHeight, 7, -1, 0.0f, 1.0f},
    {"Load/Save Height Map", C3DBitmapEditor::kLayerNone, 0, -1, -2000.0f, 2000.0f},
};

// The smallest difference that counts as a user's change. Strengths travel through thumb positions
// and printed text, and the rounding on the way must not look like an edit on every tick.
constexpr float kChangeEpsilon = 0.00001f;

std::string TabElementName(const char* prefix, int32_t i)
{
    // Two digits with a leading zero: "Group" and 1 give "Group01".
    char name[32];
    std::snprintf(name, sizeof(name), "%s%02d", prefix, i);
    return name;
}

std::string FormatValue(const char* format, float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, double(value));
    return text;
}

// The field's number, or false when it holds none.
bool ReadFieldNumber(const C3DUITextField* field, float& out)
{
    if (!field)
        return false;
    const std::string text = GetText(field);
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // strtof leaves end at the start when no number leads the text, as in an empty field. Text
    // after a number is ignored, so "2.5 m" reads as 2.5.
    if (end == text.c_str())
        return false;
    out = value;
    return true;
}

// The layers see the level through this: its patch terrain, its ini keys
// and its ground cache.
class CLevelLayerContext : public CPatchGridLayerContext
{
public:
    explicit CLevelLayerContext(CGameLevel* level)
        : CPatchGridLayerContext(level->GetPatchGrid()), m_pLevel(level)
    {
    }
    // The whole rest of the key's line: values such as "100, 100, 8" hold
    // commas.
    bool GetLevelValue(const char* key, std::string& value) override
    {
        const char* found =
            GetPropertyString(m_pLevel->GetLevelText().c_str(), key, true, true, nullptr);
        if (!found)
            return false;
        // The value ends at the first line break, and the loop below drops blanks left before it:
        // "100, 100, 8 " becomes "100, 100, 8".
        value.assign(found, std::strcspn(found, "\r\n"));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        return true;
    }
    bool SavePatchTerrainCache(const char* file) override
    {
        return m_pLevel->SavePatchTerrainCache(file);
    }

private:
    CGameLevel* m_pLevel;
};

// The size a ground-type brush starts with: the diagonal of the first
// patch square across the ground, raised to a whole number.
float FirstSquareDiagonal(CRenderablePatchGrid* grid)
{
    CPatchSquare* square = grid && grid->GetSquareCount() > 0 ? grid->GetSquare(0) : nullptr;
    if (!square)
        return 0.0f;
    const CBox box = square->GetBounds();
    const float dx = box.max.x - box.min.x;
    const float dy = box.max.y - box.min.y;
    // A square of 10 by 10 has a diagonal of about 14.14 and gives 15. The box's height plays no
    // part.
    return std::ceil(std::sqrt(dx * dx + dy * dy));
}
} // namespace

C3DBitmapEditor::C3DBitmapEditor(CGameLevel* level)
    : m_pLevel(level), m_pContext(std::make_unique<CLevelLayerContext>(level))
{
    // Only the ground type tab takes its starting size from the terrain; without a grid or a
    // square it is 0.
    m_BrushSize[0] = FirstSquareDiagonal(level->GetPatchGrid());
    // The level draws the brush cursor over its terrain while the editor
    // lives.
    CGameLevel::SetTerrainOverlay(DrawBitmapEditorCursor);
}

C3DBitmapEditor::~C3DBitmapEditor()
{
    // Cleared only while it is still this editor's function, so an overlay set since then stays.
    if (CGameLevel::GetTerrainOverlay() == DrawBitmapEditorCursor)
        CGameLevel::SetTerrainOverlay(nullptr);
    // The core lets go of the active group before the groups go.
    UnlinkCore();
    // The groups were given m_pContext's raw pointer. As a member it is destroyed after this body,
    // so it outlives them. A group that was never opened is null, which delete accepts.
    delete m_pGroundGroup;
    delete m_pFoliageGroup;
    delete m_pHeightGroup;
}

// Builds the core and its brushes. The order of the AddBrush calls fixes the indices kTools refers
// to: 0 ground type, 1 foliage, 2 the foliage tab's second brush, 3 peak, 4 and 5 the ravine pair,
// 6 smoothing, 7 flatten. A brush added anywhere but at the end shifts those after it and needs
// the table changed too.
void C3DBitmapEditor::CreateCore()
{
    auto* core = new CBaseBitmapEditor(this);
    LinkCore(core);
    core->AddBrush(new CRadialBrush());
    auto* foliage = new CRadialBrush();
    foliage->SetFalloff(new CSoftFalloffFunction());
    foliage->SetMergeOp(new CFoliageMergeOp());
    core->AddBrush(foliage);
    auto* eraser = new CEraserBrush();
    eraser->GetProperties()->SetColour(0.0f, 0.0f, 0.0f, 0.0f);
    core->AddBrush(eraser);
    CRadialBrush* heights[4] = {new CTerrainVarHeightBrush(), new CTerrainRadialBrush(),
                                new CTerrainRadialBrush(), new CTerrainFilterBrush()};
    // These four become indices 3 to 6. Each gets falloff and merge objects of its own; none are
    // shared between brushes.
    for (CRadialBrush* brush : heights)
    {
        brush->SetFalloff(new CGausianFalloffFunction());
        brush->SetMergeOp(new CTerrainMergeOp());
        core->AddBrush(brush);
    }
    auto* flatten = new CTerrainFlattenBrush();
    auto* point = new CPointFalloffFunction();
    point->m_Exponent = 0.25f;
    flatten->SetFalloff(point);
    flatten->SetMergeOp(new CTextureMergeOp());
    core->AddBrush(flatten);
    if (CGameWorld* world = GetGameWorld())
    {
        core->m_bInLayerStack = true;
        world->InsertLayerAtBottom(core);
    }
}

C3DUIElement* C3DBitmapEditor::GetTabGroup(int32_t tab) const
{
    return tab >= 0 && tab < kTabCount ? m_Tabs[tab].group : nullptr;
}

// Finds the panel's widgets by name and keeps the pointers, so it has to run after LoadUI. A tab
// whose group is missing keeps a null group, and SelectTab then refuses it.
void C3DBitmapEditor::FindWidgets()
{
    ClearFocusElements();
    C3DUIManager* ui = Get3DUIManager();
    m_pBrushSizeText =
        ui ? dynamic_cast<C3DUITextField*>(ui->FindElementByNameAnyDepth("BrushSize")) : nullptr;
    for (int32_t i = 0; i < kTabCount; ++i)
    {
        TabWidgets& tab = m_Tabs[i];
        tab = TabWidgets();
        tab.group =
            ui ? ui->FindElementByNameAnyDepth(TabElementName("Group", i + 1).c_str()) : nullptr;
        if (!tab.group)
            continue;
        // The index is kept because SelectTab passes it to SetFocusElement to bring this group
        // forward.
        tab.focus = AddFocusElement(tab.group);
        tab.title = FindField(tab.group, "TitleBar");
        tab.select = dynamic_cast<C3DDropBox*>(FindWidget(tab.group, "EditSelect"));
        tab.size = FindField(tab.group, "SizeField");
        tab.scroll = dynamic_cast<C3DScrollBar*>(FindWidget(tab.group, "IntensityScroll"));
        tab.edit = FindField(tab.group, "IntensityEdit");
        tab.text = FindField(tab.group, "IntensityText");
        // The thumb must match the stored strength before the first ToolTick. Otherwise that tick
        // would take the bar's initial position for a user's move and overwrite the strength.
        if (tab.scroll)
            tab.scroll->SetPosition(ThumbOf(i));
    }
    C3DUIElement* heightMaps = m_Tabs[kHeightMapTab].group;
    m_pFileList = dynamic_cast<C3DScrollListBox*>(FindWidget(heightMaps, "FileList"));
    m_pFilenameEdit = FindField(heightMaps, "FilenameEdit");
    m_pAdditionalInfo = FindField(heightMaps, "AdditionalInfo");
}

// The inverse of the mapping in ToolTick. On the ravine tab, with range 0.05 to 1, a strength of
// 0.24 gives 0.19 / 0.95 = 0.2. The ground type tab's range is empty, so 1 stands in to avoid
// dividing by zero.
float C3DBitmapEditor::ThumbOf(int32_t tab) const
{
    float range = kTools[tab].maximum - kTools[tab].minimum;
    if (range < 0.01f)
        range = 1.0f;
    return (m_Strength[tab] - kTools[tab].minimum) / range;
}

void C3DBitmapEditor::Activate(bool flag)
{
    C3DUIActionLayer::Activate(flag);
    if (!flag || m_bSetUp)
        return;
    // Set before the work starts, so that a later activation cannot build a second core or load
    // the UI again.
    m_bSetUp = true;
    // The order matters: FindWidgets needs the loaded UI, the list and the boxes need the widgets
    // it finds, and SelectTab needs the core, the widgets and the filled boxes.
    CreateCore();
    LoadUI(kMeshPath, true);
    SetBlockMouseOverUI(true);
    FindWidgets();
    RefreshHeightMapList();
    // A line's position is the choice number ApplyChoice tests, so reordering these texts changes
    // what they do. The boxes of tabs 0 and 1 are filled by ActivateLayerKind, because their lines
    // come from the layers.
    FillSelectBox(2, {"Smooth", "Peak"});
    FillSelectBox(3, {"Smooth", "Peak"});
    FillSelectBox(4, {"Gaussian Blur", "Linear Blur"});
    FillSelectBox(5, {"Hard Flatten", "Soft Flatten"});
    SelectTab(0);
}

void C3DBitmapEditor::FillSelectBox(int32_t tab, const std::vector<std::string>& lines)
{
    C3DDropBox* box = m_Tabs[tab].select;
    if (!box)
        return;
    box->ClearItems();
    for (const std::string& line : lines)
        box->AddItem(line.c_str());
}

// Makes a tab active and sets the core up for it. An index out of range or a tab without a group
// changes nothing.
void C3DBitmapEditor::SelectTab(int32_t tab)
{
    if (tab < 0 || tab >= kTabCount || !m_Tabs[tab].group)
        return;
    SetFocusElement(m_Tabs[tab].focus);
    m_ActiveTab = tab;
    CBaseBitmapEditor* core = GetCore();
    if (!core)
        return;
    // Peak, ravine, smoothing and flatten share one kind, so moving between them keeps the
    // attached height group. LoadHeightMap resets m_ActiveKind so that the next height tab
    // attaches a fresh one.
    if (kTools[tab].kind != m_ActiveKind)
        ActivateLayerKind(kTools[tab].kind);
    // Both brushes are chosen before anything else, because the size, choice and strength calls
    // below find their brushes through the core's active and second indices.
    core->SetActiveBrush(kTools[tab].brush);
    core->SetSecondBrush(kTools[tab].second);
    core->SetBrushSize(core->GetActiveBrushIndex(), m_BrushSize[tab]);
    core->SetBrushSize(core->GetSecondBrushIndex(), m_BrushSize[tab]);
    ApplyChoice(tab);
    ApplyStrength(tab);
    RefreshPanel(tab, true);
}

// Attaches the layer group of the given kind, creating it on first use, and lists its entries in
// the tab's select box. Groups stay alive when another kind is chosen, so returning to a tab finds
// the same layers. The caller must have a core.
void C3DBitmapEditor::ActivateLayerKind(int32_t kind)
{
    CBaseBitmapEditor* core = GetCore();
    // The old group is let go first. For kLayerNone, the height map tab's kind, the switch then
    // returns and the core is left without a group.
    core->SetLayerGroup(nullptr, false);
    m_ActiveKind = kind;
    CBitmapLayerGroup* group = nullptr;
    std::vector<std::string> names;
    int32_t namesTab = -1;
    switch (kind)
    {
    case kLayerGroundType:
        if (!m_pGroundGroup)
        {
            m_pGroundGroup = new CBitmapLayerGroup(m_pContext.get());
            auto* layer = new CGroundBitmapLayerDescriptor(m_pContext.get());
            layer->SetName("Terrain Type");
            m_pGroundGroup->AddLayer(layer);
        }
        group = m_pGroundGroup;
        break;
    case kLayerFoliage:
        if (!m_pFoliageGroup)
        {
            m_pFoliageGroup = new CFoliageLayerGroup(m_pContext.get());
            BuildFoliageLayers(*m_pContext, *m_pFoliageGroup);
        }
        group = m_pFoliageGroup;
        break;
    case kLayerHeight:
        // Called for its side effect: it makes sure m_pHeightGroup exists. The returned layer is
        // not needed here.
        HeightLayer();
        group = m_pHeightGroup;
        break;
    default:
        return;
    }
    core->SetLayerGroup(group, false);
    if (kind == kLayerGroundType)
    {
        namesTab = 0;
        auto* ground = dynamic_cast<CGroundBitmapLayerDescriptor*>(group->GetLayer(0));
        for (int32_t i = 0; ground && i < ground->PaletteSize(); ++i)
        {
            const CGroundPaletteEntry* entry = ground->PaletteEntry(i);
            // A missing entry still gets a line, so that line numbers stay equal to palette
            // indices; ApplyChoice passes the line straight to SelectPaletteEntry.
            names.push_back(entry ? entry->m_Name : "* NO PALETTE *");
        }
    }
    else if (kind == kLayerFoliage)
    {
        namesTab = 1;
        for (int32_t i = 0; i < group->GetLayerCount(); ++i)
        {
            CBitmapLayerDescriptor* layer = group->GetLayer(i);
            // The placeholder keeps line numbers equal to layer indices, as SelectLayer receives
            // them.
            names.push_back(layer ? layer->GetName() : "* NO BITMAP *");
        }
    }
    if (namesTab >= 0)
        FillSelectBox(namesTab, names);
}

// Returns the editable height layer, creating the group when there is none. It does not attach the
// group to the core, so saving and exporting can use it from any tab.
CTerrainBitmapLayerDescriptor* C3DBitmapEditor::HeightLayer()
{
    if (!m_pHeightGroup)
    {
        m_pHeightGroup = new CBitmapLayerGroup(m_pContext.get());
        auto* layer = new CTerrainBitmapLayerDescriptor(m_pContext.get());
        layer->SetName("Terrain");
        m_pHeightGroup->AddLayer(layer);
    }
    return m_pHeightGroup->GetLayerCount() > 0
               ? dynamic_cast<CTerrainBitmapLayerDescriptor*>(m_pHeightGroup->GetLayer(0))
               : nullptr;
}

// Puts the tab's chosen select box line into effect. It works on the core's current brushes, so
// the tab must already be the active one, and callers check beforehand that a core exists.
void C3DBitmapEditor::ApplyChoice(int32_t tab)
{
    CBaseBitmapEditor* core = GetCore();
    const int32_t choice = m_Choice[tab];
    auto* brush = dynamic_cast<CRadialBrush*>(core->GetBrush(core->GetActiveBrushIndex()));
    auto* second = dynamic_cast<CRadialBrush*>(core->GetBrush(core->GetSecondBrushIndex()));
    auto pointFalloff = [](float exponent)
    {
        auto* falloff = new CPointFalloffFunction();
        falloff->m_Exponent = exponent;
        return falloff;
    };
    switch (tab)
    {
    case 0:
        core->SelectPaletteEntry(choice);
        break;
    case 1:
        core->SelectLayer(choice, true);
        // The density is written again after the layer change, so that it holds whatever the
        // selection did to the brush colour.
        ApplyStrength(tab);
        break;
    case 2:
    case 3:
        // The ravine tab has two brushes and both must follow the choice; each gets a new falloff
        // object of its own. A null entry is skipped.
        for (CRadialBrush* b : {brush, second})
            if (b)
            {
                if (choice == 0)
                    b->SetFalloff(new CGausianFalloffFunction());
                else
                    b->SetFalloff(pointFalloff(3.0f));
            }
        break;
    case 4:
        ConfigureSmoothing();
        break;
    case 5:
        if (brush)
        {
            if (choice == 0)
                brush->SetFalloff(new CPencilFalloffFunction());
            else
                brush->SetFalloff(pointFalloff(0.3f));
        }
        break;
    default:
        break;
    }
}

// Carries the tab's strength into its brushes. Only foliage, ravine and smoothing act on it here;
// for the other tabs the call changes nothing.
void C3DBitmapEditor::ApplyStrength(int32_t tab)
{
    CBaseBitmapEditor* core = GetCore();
    const float s = m_Strength[tab];
    CBaseBrush* brush = core->GetBrush(core->GetActiveBrushIndex());
    if (tab == 1 && brush)
    {
        // Density is the fourth colour component; the first three are passed back unchanged.
        const float* colour = brush->GetProperties()->m_Colour;
        brush->GetProperties()->SetColour(colour[0], colour[1], colour[2], s);
    }
    else if (tab == 3)
    {
        // The ravine's two brushes get opposite depths: a strength of 0.4 sets 0.4 on the active
        // brush and -0.4 on the second.
        if (auto* ravine = dynamic_cast<CTerrainRadialBrush*>(brush))
            ravine->m_Depth = s;
        if (auto* second =
                dynamic_cast<CTerrainRadialBrush*>(core->GetBrush(core->GetSecondBrushIndex())))
            second->m_Depth = -s;
    }
    else if (tab == 4)
        ConfigureSmoothing();
}

// Rebuilds the smoothing kernel from tab 4's choice and strength. It acts on the active brush and
// does nothing when that is not a filter brush.
void C3DBitmapEditor::ConfigureSmoothing()
{
    CBaseBitmapEditor* core = GetCore();
    auto* filter = dynamic_cast<CBaseFilterBrush*>(core->GetBrush(core->GetActiveBrushIndex()));
    if (!filter)
        return;
    const float s = m_Strength[4];
    if (m_Choice[4] == 0)
    {
        filter->SetGaussianKernel(s, s);
        return;
    }
    // The strength is cut to a whole radius: 2.7 gives 2, a 5 by 5 box of 25 equal weights. The
    // minimum of 1 matters at 0.5, which would cut to 0 and leave a single cell that blurs
    // nothing.
    const int32_t r = std::max(1, int32_t(s));
    CQuadrantGrid box;
    for (int32_t y = -r; y <= r; ++y)
        for (int32_t x = -r; x <= r; ++x)
            box.Set(x, y, 1.0f);
    filter->SetKernelFromGrid(box);
}

void C3DBitmapEditor::RefreshPanel(int32_t tab, bool rewriteEdit)
{
    const TabWidgets& w = m_Tabs[tab];
    SetText(w.title, kTools[tab].title);
    if (w.size)
    {
        DebugPrintf("Setting Brush Size Field Editable\n");
        SetText(w.size, FormatValue("%.2f", m_BrushSize[tab]));
    }
    const float s = m_Strength[tab];
    std::string text;
    // Tabs without a case keep an empty text, which blanks their label and, below, their edit
    // field.
    switch (tab)
    {
    case 1:
        text = "Foliage Density: " + FormatValue("%.2f", s);
        break;
    case 3:
        text = "Ravine Depth Percentage: " + FormatValue("%.0f", s * 100.0f);
        break;
    case 4:
        text = "Smoothing Strength: " + FormatValue("%.1f", s);
        break;
    case 6:
        text = "Heightmap Height: " + FormatValue("%.0f", s);
        break;
    default:
        break;
    }
    SetText(w.text, text);
    // rewriteEdit is false when the change was typed, so the user's text is not replaced while
    // typing. Six decimals keep the printed number within kChangeEpsilon, so reading it back is no
    // new change. An empty field holds no number, and ToolTick then ignores it.
    if (rewriteEdit)
        SetText(w.edit, text.empty() ? std::string() : FormatValue("%f", s));
}

void C3DBitmapEditor::OnBrushChanged()
{
    CBaseBitmapEditor* core = GetCore();
    CBaseBrush* brush = core ? core->GetBrush(core->GetActiveBrushIndex()) : nullptr;
    // Shows half of m_Radius, so 10 reads "5.00". This is the panel's BrushSize field, not the
    // SizeField that ToolTick reads.
    if (brush && m_pBrushSizeText)
        SetText(m_pBrushSizeText, FormatValue("%.2f", brush->GetProperties()->m_Radius * 0.5f));
}

// Turns a screen point into a layer point, or gives -1 when the editor should not use it. State 1
// is refused outright, and state -1 only while the pointer is over the panel; other states reach
// the base conversion even there.
int32_t C3DBitmapEditor::CursorToLayerPoint(const CVector2& screen, CVector2& layer, int32_t state)
{
    C3DUIManager* ui = Get3DUIManager();
    if (state == 1 ||
        (state == -1 && ui && ui->IsPointOverMesh(int32_t(screen.x), int32_t(screen.y))))
        return -1;
    return CBaseBitmapInterface::CursorToLayerPoint(screen, layer, state);
}

void C3DBitmapEditor::Tick(float seconds)
{
    C3DUIActionLayer::Tick(seconds);
    if (IsMarkedForRemoval())
        return;
    // The editor paints the level it was opened on, and closes with it.
    CGameWorld* world = GetGameWorld();
    // Only the address is compared and the level is not touched, since it may already be gone.
    // Without a world the check is skipped.
    if (world && world->GetCurrentLevelObject() != static_cast<CGameObject*>(m_pLevel))
    {
        Destroy();
        return;
    }
    C3DUIManager* ui = Get3DUIManager();
    if (ui)
    {
        // Running a command may replace the list.
        const std::vector<std::string> commands = ui->GetCommands();
        for (const std::string& name : commands)
        {
            RunCommand(name);
            // "close" marks the editor for removal, and no further command or widget may be
            // handled after that.
            if (IsMarkedForRemoval())
                return;
        }
    }
    // Commands have run by now, so a tab chosen in this tick is already polled here.
    if (m_ActiveTab >= 0 && m_ActiveTab < kHeightMapTab)
        ToolTick(m_ActiveTab);
    else if (m_ActiveTab == kHeightMapTab)
        HeightMapTick();
}

void C3DBitmapEditor::RunCommand(const std::string& name)
{
    // Commands are one-shot buttons: put them back.
    if (C3DUIManager* ui = Get3DUIManager())
        if (auto* button = dynamic_cast<C3DUIButton*>(ui->FindElementByNameAnyDepth(name.c_str())))
            button->SetSelected(false);
    // Closing is handled before the core is tested, so it works even when there is none.
    if (strcasecmp(name.c_str(), "close") == 0)
    {
        Destroy();
        return;
    }
    if (!GetCore())
        return;
    // The general commands below are still tried afterwards, so SaveAll and the tab buttons work
    // on the height map tab as well.
    if (m_ActiveTab == kHeightMapTab)
        RunHeightMapCommand(name);
    if (name == "SaveAll")
        SaveAll();
    else if (name == "ToggleGrid")
        ToggleGrid();
    else if (name.size() >= 3 && strncasecmp(name.c_str(), "Tab", 3) == 0)
    {
        // Only the seven tabs: any other number selects nothing.
        const char* digits = name.c_str() + 3;
        char* end = nullptr;
        const long number = std::strtol(digits, &end, 10);
        // The whole rest of the name must be a number from 1 to 7: "Tab3" selects index 2, while
        // "Tab", "Tab3x" and "Tab9" select nothing.
        if (end != digits && *end == '\0' && number >= 1 && number <= kTabCount)
            SelectTab(int32_t(number) - 1);
    }
}

// Saves the foliage and ground type layers. Heights take no part; the height map tab writes them
// with its own commands.
void C3DBitmapEditor::SaveAll()
{
    // Until the foliage tab has been opened there is no group to save, so the ground cache is
    // written directly, provided the level's text names a file for it.
    if (!m_pFoliageGroup)
    {
        std::string cache;
        if (m_pContext->GetLevelValue("ProceduralGroundCache", cache) && !cache.empty())
            m_pLevel->SavePatchTerrainCache(cache.c_str());
    }
    else
        m_pFoliageGroup->Save();
    if (m_pGroundGroup)
        m_pGroundGroup->Save();
}

void C3DBitmapEditor::ToggleGrid()
{
    CRenderablePatchGrid* grid = m_pLevel->GetPatchGrid();
    if (!grid)
        return;
    grid->m_bShowGrid = !grid->m_bShowGrid;
    grid->FlagAllRegionsForUpdate();
}

// Compares a painting tab's widgets with the stored values and applies what differs. The scroll
// bar and the edit field show the same strength, so whichever one changes must update the other,
// or the next tick would take the stale one for a new edit.
void C3DBitmapEditor::ToolTick(int32_t tab)
{
    CBaseBitmapEditor* core = GetCore();
    if (!core)
        return;
    TabWidgets& w = m_Tabs[tab];
    if (w.select)
    {
        const int32_t line = w.select->GetCommittedLine();
        // A negative line means nothing is chosen and keeps the old choice.
        if (line >= 0 && line != m_Choice[tab])
        {
            m_Choice[tab] = line;
            ApplyChoice(tab);
        }
    }
    float size = 0.0f;
    if (ReadFieldNumber(w.size, size))
    {
        size = std::clamp(size, 0.0f, kMaxBrushSize);
        if (std::fabs(size - m_BrushSize[tab]) > kChangeEpsilon)
        {
            m_BrushSize[tab] = size;
            core->ResizeBrushes(size, true);
        }
    }
    const ToolTab& tool = kTools[tab];
    if (w.scroll)
    {
        // Position 0.2 on the ravine tab gives 0.05 + 0.95 x 0.2 = 0.24.
        const float s = tool.minimum + (tool.maximum - tool.minimum) * w.scroll->GetPosition();
        if (std::fabs(s - m_Strength[tab]) > kChangeEpsilon)
        {
            DebugPrintf("Strength: %f\n", double(s));
            DebugPrintf("Working Strength: %f\n", double(m_Strength[tab]));
            m_Strength[tab] = s;
            ApplyStrength(tab);
            // The edit field is rewritten before it is read below; with its old number still
            // there, the typed branch would undo the scroll at once.
            RefreshPanel(tab, true);
        }
    }
    float typed = 0.0f;
    if (ReadFieldNumber(w.edit, typed))
    {
        // An out-of-range number is limited but left as typed: 5 on the ravine tab acts as 1 while
        // the field still shows 5.
        typed = std::clamp(typed, tool.minimum, tool.maximum);
        if (std::fabs(typed - m_Strength[tab]) > kChangeEpsilon)
        {
            m_Strength[tab] = typed;
            ApplyStrength(tab);
            RefreshPanel(tab, false);
            // The thumb follows the typed number; left behind, it would put the old strength back
            // on the next tick.
            if (w.scroll)
                w.scroll->SetPosition(ThumbOf(tab));
        }
    }
}

// ------------------------------------------------------------- height maps

void C3DBitmapEditor::RunHeightMapCommand(const std::string& name)
{
    const std::string file = GetText(m_pFilenameEdit);
    if (name == "LoadHeightmap")
    {
        const ToolTab& tool = kTools[kHeightMapTab];
        float typed = 0.0f;
        // Commands run before HeightMapTick in the same tick, so a height typed just before the
        // button press has to be read here to count for this load.
        if (ReadFieldNumber(m_Tabs[kHeightMapTab].edit, typed))
            m_Strength[kHeightMapTab] = std::clamp(typed, tool.minimum, tool.maximum);
        // Loading goes by the selected list line, while both save commands use the file name
        // field.
        const int32_t line = m_pFileList ? m_pFileList->GetSelectedLine() : -1;
        if (line >= 0 && size_t(line) < m_HeightMapPaths.size())
            LoadHeightMap(m_HeightMapPaths[size_t(line)]);
    }
    else if (name == "SaveHeightmap")
    {
        const bool saved = SaveHeightMap(file);
        if (!saved)
            SetText(m_pAdditionalInfo, file.empty() ? "No file name" : "Not saved: " + file);
    }
    else if (name == "SaveTerrainMap")
    {
        if (!SaveTerrainMap(file))
            SetText(m_pAdditionalInfo, file.empty() ? "No file name" : "Not exported: " + file);
    }
}

void C3DBitmapEditor::HeightMapTick()
{
    if (m_pFileList)
    {
        const int32_t line = m_pFileList->GetSelectedLine();
        // The name is copied only when the selection changes, so a name the user types afterwards
        // is not overwritten on each tick.
        if (line != m_LastHeightMapLine)
        {
            m_LastHeightMapLine = line;
            if (line >= 0 && size_t(line) < m_HeightMapPaths.size())
            {
                std::string shown = m_HeightMapPaths[size_t(line)];
                // Without a slash, npos + 1 wraps to 0 and the whole string stays. The next line
                // drops the four characters of ".tga", so "maps/hill.tga" shows as "hill".
                shown = shown.substr(shown.find_last_of('/') + 1);
                SetText(m_pFilenameEdit, shown.substr(0, shown.size() - 4));
            }
        }
    }
    const ToolTab& tool = kTools[kHeightMapTab];
    float typed = 0.0f;
    if (ReadFieldNumber(m_Tabs[kHeightMapTab].edit, typed))
    {
        typed = std::clamp(typed, tool.minimum, tool.maximum);
        if (std::fabs(typed - m_Strength[kHeightMapTab]) > kChangeEpsilon)
        {
            // The new height is only stored and shown; the terrain changes when a map is loaded.
            m_Strength[kHeightMapTab] = typed;
            RefreshPanel(kHeightMapTab, false);
        }
    }
}

// Rebuilds the list from the folder. Line i of the list must stay path i of m_HeightMapPaths,
// because loading uses the selected line as an index.
void C3DBitmapEditor::RefreshHeightMapList()
{
    m_HeightMapPaths.clear();
    m_LastHeightMapLine = -1;
    C3DUITextField* lines = m_pFileList ? m_pFileList->GetTextField() : nullptr;
    if (lines)
        lines->ClearText(lines->GetMaxLines());
    platform::CreateFolders(m_HeightMapFolder);
    ListFilesSorted(m_HeightMapFolder.c_str(), "*.tga", m_HeightMapPaths, false);
    for (const std::string& path : m_HeightMapPaths)
    {
        std::string name = path.substr(path.find_last_of("/\\") + 1);
        name = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
        // A line is added for every path, even when its name is empty, to keep the two lists in
        // step.
        if (lines)
            lines->AddLine(name.c_str());
    }
    // Only a choice made from here on is a new selection.
    m_LastHeightMapLine = m_pFileList ? m_pFileList->GetSelectedLine() : -1;
}

// Applies an image's heights to the level's terrain. A file that is unreadable or no valid image
// returns false before anything is changed.
bool C3DBitmapEditor::LoadHeightMap(const std::string& path)
{
    // The file itself, pixel for pixel: the data set would scale the image
    // to a texture's size and keep the copy it read first.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    CMaterial image;
    if (bytes.empty() || !image.LoadTargaFromMemory(bytes.data(), bytes.size(), 0, path.c_str()) ||
        !image.GetTextureBitmap())
        return false;
    // The height layer built from the old terrain is stale from here on.
    if (m_ActiveKind == kLayerHeight)
    {
        // The core has to let go of the group before it is deleted below.
        GetCore()->SetLayerGroup(nullptr, false);
        m_ActiveKind = kLayerNone;
    }
    delete m_pHeightGroup;
    m_pHeightGroup = nullptr;

    // A temporary layer carries the image onto the terrain. It is declared after image and so
    // destroyed first, which keeps the texture it was given alive for its whole life.
    CTerrainBitmapLayerDescriptor layer(m_pContext.get());
    layer.SetTexture(&image, false, false);
    CVector3 origin = layer.GetPatchOrigin();
    std::string key;
    // A PatchOrigin in the level's text decides the origin; without one the grid's own corner is
    // used, at height 0.
    if (!m_pContext->GetLevelValue("PatchOrigin", key))
        if (CRenderablePatchGrid* grid = m_pLevel->GetPatchGrid())
            origin = {grid->GetOriginX(), grid->GetOriginY(), 0.0f};
    CVector3 dimensions = layer.GetPatchDimensions();
    // The strength typed on the height map tab becomes the vertical dimension; the other two stay
    // as the layer has them.
    dimensions.z = m_Strength[kHeightMapTab];
    layer.SetPatchFrame(dimensions, layer.GetPatchSize()[0], layer.GetPatchSize()[1], origin);
    layer.BeginStroke();
    // The rectangle covers the full image, so the whole map is applied as one stroke.
    layer.ApplyRect({0, 0, layer.GetWidth(), layer.GetHeight()});
    layer.EndStroke();
    return true;
}

// Writes the current terrain heights as a Targa image and shows the matching level keys. An empty
// name fails before a height layer is created.
bool C3DBitmapEditor::SaveHeightMap(const std::string& name)
{
    CTerrainBitmapLayerDescriptor* layer = name.empty() ? nullptr : HeightLayer();
    if (!layer)
        return false;
    CMaterial* image = nullptr;
    float patches[2] = {0.0f, 0.0f};
    CVector3 dimensions;
    CVector3 origin;
    bool saved = layer->BuildHeightMapFromTerrain(image, patches, dimensions, origin, false);
    if (saved)
    {
        platform::CreateFolders(m_HeightMapFolder);
        saved = image->WriteTarga((m_HeightMapFolder + "/" + name + ".tga").c_str(), false, 0);
    }
    // The image belongs to this function once built, so it is deleted whether or not writing
    // succeeded.
    delete image;
    if (!saved)
        return false;
    // Read again so that the new file appears in the list and can be loaded.
    RefreshHeightMapList();
    if (m_pAdditionalInfo)
    {
        char text[256];
        m_pAdditionalInfo->ClearText(m_pAdditionalInfo->GetMaxLines());
        // These lines only display the keys in the form the level's text uses; nothing here writes
        // them into the level.
        std::snprintf(text, sizeof(text), "PatchOrigin=%.3f,%.3f,%.3f", double(origin.x),
                      double(origin.y), double(origin.z));
        m_pAdditionalInfo->AddLine(text);
        std::snprintf(text, sizeof(text), "PatchDimensions=%.3f,%.3f,%.3f", double(dimensions.x),
                      double(dimensions.y), double(dimensions.z));
        m_pAdditionalInfo->AddLine(text);
        // Adding a half before floor rounds to the nearest whole number: 7.9999 prints 8, where a
        // plain cast would give 7.
        std::snprintf(text, sizeof(text), "PatchSize=%d,%d", int(std::floor(patches[0] + 0.5f)),
                      int(std::floor(patches[1] + 0.5f)));
        m_pAdditionalInfo->AddLine(text);
    }
    return true;
}

// Exports the heights as text into the height map folder. False means an empty name, no height
// layer or a failed export, and the caller turns it into a message.
bool C3DBitmapEditor::SaveTerrainMap(const std::string& name)
{
    CTerrainBitmapLayerDescriptor* layer = name.empty() ? nullptr : HeightLayer();
    if (!layer)
        return false;
    platform::CreateFolders(m_HeightMapFolder);
    return layer->ExportHeightsAsText((m_HeightMapFolder + "/" + name + ".omm").c_str(), 5, -1);
}

void C3DBitmapEditor::HandleInputEvent(CInputEvent* event)
{
    C3DUIActionLayer::HandleInputEvent(event);
    // A typed "E" writes the edited heights beside the game, for a quick
    // look at them as text.
    if (event && event->m_Control == kTypedKeyControl && int(event->m_Y) == 'E')
        if (CTerrainBitmapLayerDescriptor* layer = HeightLayer())
            layer->ExportHeightsAsText("test.omm", 8, -1);
}

// ------------------------------------------------------------- opener

void OpenBitmapEditorOnLevel()
{
    CGameWorld* world = GetGameWorld();
    // The cast also gives null when the current level object is of another type, which is then
    // reported as no level.
    auto* level = world ? dynamic_cast<CGameLevel*>(world->GetCurrentLevelObject()) : nullptr;
    // The editor paints a loaded level's terrain: without one (the game
    // itself loads none) the word says so rather than nothing.
    if (!level)
    {
        param_edit::ShowEditorMessage(
            "Bitmap editor: no level is loaded, and it edits a level's terrain");
        return;
    }
    if (!level->GetPatchGrid())
    {
        param_edit::ShowEditorMessage("Bitmap editor: this level has no terrain to edit");
        return;
    }
    // An existing core means an editor is already open, and a second one is not pushed.
    if (GetBitmapEditorCore())
        return;
    world->PushLayer(new C3DBitmapEditor(level));
}

void InstallBitmapEditor()
{
    // The opener is handed over as a function pointer, so whoever calls it needs no knowledge of
    // the editor class.
    SetBitmapEditorOpener(OpenBitmapEditorOnLevel);
}
