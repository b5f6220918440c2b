/*
 * Turns mouse input into brush strokes on the bitmap layers that lie over the patch terrain, and
 * draws the brush's outline on the ground. An event reaches the core's HandleInputEvent, which
 * hands it to the linked interface; HandleBrushInput there picks the point under the cursor,
 * converts it to layer coordinates and passes it to the stroke's brush together with the active
 * layer. The core holds the brushes, the layer group, the palette and the current value, and
 * reports changes back through the interface's On... callbacks. Core and interface point at each
 * other, so either one's destruction has to clear the other's pointer. A group must be set before
 * a layer can be active, and without an active layer no brush receives input.
 */
#include "editors/BitmapEditorCore.h"

#include "ai/Cameras.h"
#include "assets/SourceDataSet.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/InputEvent.h"
#include "core/InputMan.h"
#include "core/math/CameraView.h"
#include "core/math/RayInfo.h"
#include "editors/Brushes.h"
#include "mesh/Material.h"
#include "platform/Input.h"
#include "render/RasterizerInterface.h"
#include "render/RenderContext.h"
#include "terrain/PatchGroup.h"
#include "terrain/RenderablePatchGrid.h"
#include "world/GameWorld.h"

#include <algorithm>
#include <cmath>

namespace
{
// The most recently constructed core, or null once that one is destroyed.
CBaseBitmapEditor* g_pCore = nullptr;

constexpr int kVirtualKeyShift = 0x10;
constexpr int kVirtualKeyControl = 0x11;

constexpr uint32_t kCompareAlways = 8;
// White, a little of it: the ground shows through the cursor.
constexpr uint32_t kCursorColour = 0x20FFFFFFu;
// Enough cells for any brush the size field allows (radius 150 gives 15).
constexpr int32_t kMaxCursorCells = 64;

// Accepts a control code and its negative alike, up to the move code in magnitude; zero is no
// control.
bool IsMouseControl(int32_t control)
{
    return control != 0 && std::abs(control) <= kEditorControlMove;
}
} // namespace

CBaseBitmapEditor* GetBitmapEditorCore()
{
    return g_pCore;
}

// ------------------------------------------------------------- interface

CBaseBitmapInterface::~CBaseBitmapInterface()
{
    UnlinkCore();
}

// Takes over the core: a different one linked before is destroyed by UnlinkCore. The early return
// matters, since relinking the same core would otherwise destroy it and then store its dangling
// pointer. Passing null just drops the present core.
void CBaseBitmapInterface::LinkCore(CBaseBitmapEditor* core)
{
    if (core == m_pCore)
        return;
    UnlinkCore();
    m_pCore = core;
    if (core)
        core->m_pInterface = this;
}

// Ends the core's life, not just the link. A core in the layer stack goes through Destroy; one
// that was never put there is deleted directly.
void CBaseBitmapInterface::UnlinkCore()
{
    CBaseBitmapEditor* core = m_pCore;
    if (!core)
        return;
    // Cleared first, so callbacks fired while the group is released already find no core here.
    m_pCore = nullptr;
    // The groups belong to the screen: let go of them before it does.
    core->SetLayerGroup(nullptr, false);
    // Cut before the core dies, so its destructor does not reach back into this interface.
    core->m_pInterface = nullptr;
    if (core->m_bInLayerStack)
        core->Destroy();
    else
        delete core;
}

// Casts a ray from the camera through a viewport point and converts the terrain hit to layer
// coordinates, dropping the height. Across and down are fractions of the screen, and both are
// mirrored for the camera: a cursor at x 200 on an 800 wide screen gives across 0.25 and is passed
// on as 0.75. Without a terrain root or a hit, out is left untouched.
bool PickLayerPoint(const CCameraView& camera, float across, float down, CRenderablePatchGrid& grid,
                    const CBitmapLayerDescriptor& layer, CVector2& out)
{
    CPatchNode* root = grid.GetRoot();
    if (!root)
        return false;
    RayInfo ray;
    ray.m_Start = camera.m_XForm.position;
    ray.m_End = camera.ViewportPointToWorld({1.0f, 1.0f - across, 1.0f - down});
    ray.Setup();
    CPatchSquare* square = nullptr;
    if (!root->IntersectRay(ray, square, true, 0))
        return false;
    const CVector3 point = layer.GetWorldToLayer().TransformPoint(ray.m_Hit.m_Point);
    out = {point.x, point.y};
    return true;
}

// State carries the pick result from one event of a stroke to the next. With -1 or 0 a new pick is
// made: a hit returns 0 and fills layer, a failure returns the incoming state and leaves layer
// alone. Starting from -1 therefore lets a caller tell a miss from a hit. Any other state is
// returned without picking.
int32_t CBaseBitmapInterface::CursorToLayerPoint(const CVector2& screen, CVector2& layer,
                                                 int32_t state)
{
    if (state != -1 && state != 0)
        return state;
    // A ray from the level's active camera through the point, against the
    // patch terrain.
    IGameLevel* level = GetCurrentLevel();
    CRenderablePatchGrid* grid = level ? level->GetPatchGrid() : nullptr;
    CBitmapLayerDescriptor* active = m_pCore ? m_pCore->GetActiveLayer() : nullptr;
    auto* camera = level ? dynamic_cast<CGenericCam*>(level->GetActiveCamera()) : nullptr;
    CGameWorld* world = GetGameWorld();
    const int width = world ? world->GetScreenWidth() : 0;
    const int height = world ? world->GetScreenHeight() : 0;
    // The size check also guards the divisions below, as both sizes are 0 when there is no world.
    if (!grid || !active || !camera || width <= 0 || height <= 0)
        return state;
    if (!PickLayerPoint(camera->GetView(), screen.x / float(width), screen.y / float(height), *grid,
                        *active, layer))
        return state;
    return 0;
}

// Drapes the cursor texture over the ground around the picked point. It needs an active layer, an
// active brush with a positive radius, the terrain grid and the loaded texture; lacking one of
// them it draws nothing.
void CBaseBitmapInterface::DrawBrushCursor(CRenderContext* context)
{
    CBaseBitmapEditor* core = m_pCore;
    CBitmapLayerDescriptor* layer = core ? core->GetActiveLayer() : nullptr;
    CBaseBrush* brush = core ? core->GetBrush(core->GetActiveBrushIndex()) : nullptr;
    IGameLevel* level = GetCurrentLevel();
    CRenderablePatchGrid* grid = level ? level->GetPatchGrid() : nullptr;
    CGameWorld* world = GetGameWorld();
    CInputMan* input = world ? world->GetInputMan() : nullptr;
    CRasterizerInterface* rasterizer = context ? context->GetRasterizer() : nullptr;
    if (!layer || !brush || !grid || !input || !rasterizer)
        return;
    CSourceDataSet* data = CSourceDataSet::GetDefault();
    auto* texture =
        data ? dynamic_cast<CMaterial*>(data->GetObjectByName(kBrushCursorTexture)) : nullptr;
    if (!texture || !texture->GetTextureBitmap())
        return;
    // Blended by the image's own alpha, never sorted away from the ground.
    if (texture->GetBlendMode() != 0x200)
        texture->SetBlendState(0x200, 0, 0, true);

    // While a stroke runs the cursor follows it also over the panels.
    CBaseBrush* stroke = core->GetStrokeBrush();
    const bool stroking = stroke && stroke->GetStrokeState() != 0;
    CVector2 screen;
    input->GetCursorPositionF(screen, 0);
    CVector2 point;
    if (CursorToLayerPoint(screen, point, stroking ? m_LastPickState : -1) != 0)
        return;
    // The layer spans 0 to 1 on both axes. An idle cursor outside it is hidden, while a running
    // stroke keeps its cursor past the edge.
    if (!stroking && (point.x < 0.0f || point.x > 1.0f || point.y < 0.0f || point.y > 1.0f))
        return;
    const float r = brush->GetProperties()->m_Radius;
    if (!(r > 0.0f))
        return;

    // A square of side 2r around the cursor, in cells whose corners lie on
    // the ground, the image spread once over the whole square.
    const CVector3 centre = layer->GetLayerToWorld().TransformPoint({point.x, point.y, 0.0f});
    // The cell count grows with the square root of the radius, so large brushes get more cells but
    // also larger ones. Radius 3 gives 1 + 2 = 3 cells of side 2; radius 150 gives 1 +
    // floor(14.14) = 15 cells of side 20.
    const int32_t n =
        std::min(kMaxCursorCells, 1 + int32_t(std::floor(2.0f * std::sqrt(r / 3.0f))));
    const float cell = 2.0f * r / float(n);
    const float x0 = centre.x - r;
    const float y0 = centre.y - r;
    const auto corner = [&](int32_t i, int32_t j)
    { return grid->GetSurfacePoint(x0 + cell * float(i), y0 + cell * float(j)); };
    const auto uv = [n](int32_t i, int32_t j) { return CVector2{float(i) / n, float(j) / n}; };

    // The compare function is saved and replaced so that terrain in front cannot hide parts of the
    // cursor; with buffer writes off, the cursor leaves no depth behind.
    const uint32_t compare = rasterizer->GetZCompareFunction();
    rasterizer->EnableBufferWrites(false);
    rasterizer->SetZCompareFunction(kCompareAlways);
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
        {
            const CVector3 corners[4] = {corner(i, j), corner(i, j + 1), corner(i + 1, j + 1),
                                         corner(i + 1, j)};
            const CVector2 uvs[4] = {uv(i, j), uv(i, j + 1), uv(i + 1, j + 1), uv(i + 1, j)};
            context->DrawQuadUV(corners, kCursorColour, texture, nullptr, uvs, true);
        }
    // Flush before restoring the state, or quads still queued would be drawn with the restored
    // depth settings.
    context->FlushQuads();
    rasterizer->EnableBufferWrites(true);
    rasterizer->SetZCompareFunction(compare);
}

void DrawBitmapEditorCursor(CRenderContext* context)
{
    CBaseBitmapEditor* core = GetBitmapEditorCore();
    if (core && core->GetOwnerInterface())
        core->GetOwnerInterface()->DrawBrushCursor(context);
}

// Picks the value under the cursor, like an eyedropper. Layers are searched from index 0 up, and
// the first one that is not transparent at the point becomes active.
void CBaseBitmapInterface::PickPaletteValue(const CInputEvent& event)
{
    CBitmapLayerGroup* group = m_pCore->GetLayerGroup();
    CVector2 point;
    if (!group || CursorToLayerPoint({event.m_X, event.m_Y}, point, 0) != 0)
        return;
    for (int32_t i = 0; i < group->GetLayerCount(); ++i)
    {
        float rgba[4];
        group->GetLayer(i)->SampleColour(point.x, point.y, rgba);
        // Alpha is judged in 8-bit steps: 0.001 gives 0.255, rounds to 0 and is skipped, while
        // 0.002 gives 0.51, rounds to 1 and counts.
        if (uint32_t(std::lround(rgba[3] * 255.0f)) == 0)
            continue;
        // The layer goes first because selecting it loads it into the editor; the nearest entry is
        // then sought in the palette as it stands afterwards.
        m_pCore->SelectLayer(i, true);
        m_pCore->SelectNearestPaletteEntry(rgba);
        return;
    }
}

// Returns false only when the event continued a stroke that was already running; an event that
// starts one still returns true. Requires no core: without one it returns true and leaves the
// event alone.
bool CBaseBitmapInterface::HandleBrushInput(CInputEvent& event)
{
    CBaseBitmapEditor* core = m_pCore;
    if (!core)
        return true;
    CBaseBrush* brush = core->GetStrokeBrush();
    const bool mouse = IsMouseControl(event.m_Control);
    bool continuing = false;
    if (brush && brush->GetStrokeState() != 0 && mouse)
        continuing = true;
    else
    {
        // Outside a running stroke, each event starts afresh: no earlier pick result, and the
        // first brush unless the right button calls for the second. During a stroke both values
        // persist, so the brush cannot change midway.
        m_LastPickState = -1;
        core->m_bSecondBrushStroke = false;
        if (event.m_Control == kEditorControlRight && core->m_SecondBrush >= 0)
        {
            core->m_bSecondBrushStroke = true;
            brush = core->GetStrokeBrush();
        }
    }

    // Either the event's own flags or the live key state may report the two modifiers.
    const bool shiftCtrl =
        (event.m_Flags & (kInputFlagShift | kInputFlagControl)) ==
            (kInputFlagShift | kInputFlagControl) ||
        (platform::IsKeyDown(kVirtualKeyShift) && platform::IsKeyDown(kVirtualKeyControl));
    if (!continuing && shiftCtrl && event.m_Control == kEditorControlLeft)
    {
        PickPaletteValue(event);
        return true;
    }
    if (!mouse || !brush)
        return !continuing;

    // Set before the copy is taken, so both forms of the event carry the flag.
    event.m_Flags |= kInputFlagConsumed;
    // Left and right are swapped for the second brush, so its brush code sees the right button as
    // if it were the left. The caller's event keeps its original control and coordinates.
    CInputEvent copy = event;
    if (core->m_bSecondBrushStroke)
    {
        // The second brush paints with the right button.
        switch (copy.m_Control)
        {
        case kEditorControlLeft:
            copy.m_Control = kEditorControlRight;
            break;
        case kEditorControlRight:
            copy.m_Control = kEditorControlLeft;
            break;
        case -kEditorControlLeft:
            copy.m_Control = -kEditorControlRight;
            break;
        case -kEditorControlRight:
            copy.m_Control = -kEditorControlLeft;
            break;
        case kEditorControlMove:
            copy.m_Control = -kEditorControlMove;
            break;
        default:
            break;
        }
    }
    CVector2 point;
    m_LastPickState = CursorToLayerPoint({copy.m_X, copy.m_Y}, point, m_LastPickState);
    if (m_LastPickState == 0 &&
        (std::fabs(point.x - copy.m_X) > 0.00001f || std::fabs(point.y - copy.m_Y) > 0.00001f))
    {
        copy.m_X = point.x;
        copy.m_Y = point.y;
        copy.m_Flags |= kInputFlagLayerCoords;
    }
    // A brush can be called twice for one event: first with layer coordinates, marked by the flag,
    // then with the cursor's own coordinates and no such mark. A brush tells the two apart by that
    // flag.
    if (CBitmapLayerDescriptor* layer = core->GetActiveLayer())
    {
        if (copy.m_Flags & kInputFlagLayerCoords)
            brush->HandleInput(layer, copy);
        if (core->m_bSecondBrushStroke)
        {
            // The plain event with the swapped control, for brushes that
            // also read the cursor.
            CInputEvent plain = copy;
            plain.m_X = event.m_X;
            plain.m_Y = event.m_Y;
            plain.m_Flags = event.m_Flags;
            brush->HandleInput(layer, plain);
        }
        else
            brush->HandleInput(layer, event);
    }
    return !continuing;
}

// ------------------------------------------------------------------ core

CBaseBitmapEditor::CBaseBitmapEditor(CBaseBitmapInterface* owner) : m_pInterface(owner)
{
    g_pCore = this;
}

// The core owns its brushes, and the group only if it was handed over with ownership.
CBaseBitmapEditor::~CBaseBitmapEditor()
{
    if (m_pInterface && m_pInterface->m_pCore == this)
        m_pInterface->m_pCore = nullptr;
    if (m_bOwnsGroup)
        delete m_pGroup;
    m_pGroup = nullptr;
    for (CBaseBrush* brush : m_Brushes)
        delete brush;
    m_Brushes.clear();
    m_Palette.clear();
    // A newer core may have registered itself meanwhile; its pointer must survive this one's end.
    if (g_pCore == this)
        g_pCore = nullptr;
}

void CBaseBitmapEditor::HandleInputEvent(CInputEvent* event)
{
    if (event && m_pInterface)
        m_pInterface->HandleBrushInput(*event);
}

CBaseBrush* CBaseBitmapEditor::GetBrush(int32_t i) const
{
    return i >= 0 && i < int32_t(m_Brushes.size()) ? m_Brushes[size_t(i)] : nullptr;
}

// Takes ownership of the brush and returns its index, or -1 for null. Properties are created here
// when missing, because the sizing and colour methods use them unchecked.
int32_t CBaseBitmapEditor::AddBrush(CBaseBrush* brush)
{
    if (!brush)
        return -1;
    if (!brush->GetProperties())
        brush->CreateProperties();
    m_Brushes.push_back(brush);
    if (m_Brushes.size() == 1)
        SetActiveBrush(0);
    return int32_t(m_Brushes.size()) - 1;
}

CBaseBrush* CBaseBitmapEditor::GetStrokeBrush() const
{
    if (m_bSecondBrushStroke && m_SecondBrush >= 0)
        return GetBrush(m_SecondBrush);
    return GetBrush(m_ActiveBrush);
}

// Only the active brush receives the value; a second brush at another index keeps its own colour.
void CBaseBitmapEditor::GiveActiveBrushCurrentValue()
{
    if (CBaseBrush* brush = GetBrush(m_ActiveBrush))
        brush->GetProperties()->SetColour(m_CurrentValue[0], m_CurrentValue[1], m_CurrentValue[2],
                                          m_CurrentValue[3]);
}

// Out-of-range indices are clamped: with three brushes, 7 selects 2 and -4 selects 0. With no
// brushes the index is -1.
void CBaseBitmapEditor::SetActiveBrush(int32_t i)
{
    const int32_t count = int32_t(m_Brushes.size());
    m_ActiveBrush = count == 0 ? -1 : std::clamp(i, 0, count - 1);
    GiveActiveBrushCurrentValue();
}

// A negative index switches the second brush off, unlike SetActiveBrush, which clamps it to 0. Too
// large an index selects the last brush.
void CBaseBitmapEditor::SetSecondBrush(int32_t i)
{
    const int32_t count = int32_t(m_Brushes.size());
    if (i < 0 || count == 0)
        m_SecondBrush = -1;
    else
        m_SecondBrush = std::min(i, count - 1);
}

// Size is a diameter: 70 sets a radius of 35. Zero and negative sizes leave the old radius in
// place.
void CBaseBitmapEditor::SetBrushSize(int32_t brush, float size)
{
    if (CBaseBrush* b = GetBrush(brush); b && size / 2.0f > 0.0f)
        b->GetProperties()->m_Radius = size / 2.0f;
}

void CBaseBitmapEditor::ResizeBrushes(float size, bool notify)
{
    SetBrushSize(m_ActiveBrush, size);
    SetBrushSize(m_SecondBrush, size);
    if (notify && m_pInterface)
        m_pInterface->OnBrushChanged();
}

CBitmapLayerDescriptor* CBaseBitmapEditor::GetActiveLayer() const
{
    if (!m_pGroup || m_ActiveLayer < 0 || m_ActiveLayer >= m_pGroup->GetLayerCount())
        return nullptr;
    return m_pGroup->GetLayer(m_ActiveLayer);
}

// Replaces the group, deleting the old one if it was owned and is not the same object. The
// callback runs once with no group set, and again after the new group's first layer is selected.
void CBaseBitmapEditor::SetLayerGroup(CBitmapLayerGroup* group, bool owns)
{
    if (m_bOwnsGroup && m_pGroup != group)
        delete m_pGroup;
    m_pGroup = nullptr;
    // Resetting the index also keeps SelectLayer(0) below from returning early as if layer 0 were
    // already active.
    m_ActiveLayer = -1;
    if (m_pInterface)
        m_pInterface->OnLayerChanged(false);
    m_pGroup = group;
    m_bOwnsGroup = group && owns;
    if (!group)
        return;
    SelectLayer(0, true);
    if (m_pInterface)
        m_pInterface->OnLayerChanged(false);
}

void CBaseBitmapEditor::SelectLayer(int32_t i, bool notify)
{
    if (!m_pGroup || m_pGroup->GetLayerCount() == 0 || i == m_ActiveLayer)
        return;
    m_ActiveLayer = std::clamp(i, 0, m_pGroup->GetLayerCount() - 1);
    m_pGroup->GetLayer(m_ActiveLayer)->LoadIntoEditor(*this);
    if (notify && m_pInterface)
        m_pInterface->OnLayerChanged(true);
}

void CBaseBitmapEditor::SelectPaletteEntry(int32_t i)
{
    if (i >= 0 && i < int32_t(m_Palette.size()))
    {
        std::copy_n(m_Palette[size_t(i)].m_Value, 4, m_CurrentValue);
        m_SelectedEntry = i;
    }
    else
        m_SelectedEntry = int32_t(m_Palette.size()) - 1;
    GiveActiveBrushCurrentValue();
    if (m_pInterface)
        m_pInterface->OnPaletteValueChanged();
}

// Picks the entry with the smallest sum of channel differences, alpha weighted 0.75. For a value
// of (1, 0, 0, 1), the entry (1, 0, 0, 0) scores 0.75 and beats (0.2, 0, 0, 1) with 0.8. On a tie
// the earlier entry wins. With an empty palette the value itself is taken as it is.
void CBaseBitmapEditor::SelectNearestPaletteEntry(const float value[4])
{
    if (m_Palette.empty())
        std::copy_n(value, 4, m_CurrentValue);
    else
    {
        int32_t best = 0;
        float bestDistance = 0.0f;
        for (size_t i = 0; i < m_Palette.size(); ++i)
        {
            const float* v = m_Palette[i].m_Value;
            const float d = std::fabs(v[0] - value[0]) + std::fabs(v[1] - value[1]) +
                            std::fabs(v[2] - value[2]) + 0.75f * std::fabs(v[3] - value[3]);
            if (i == 0 || d < bestDistance)
            {
                best = int32_t(i);
                bestDistance = d;
            }
        }
        m_SelectedEntry = best;
        std::copy_n(m_Palette[size_t(best)].m_Value, 4, m_CurrentValue);
    }
    GiveActiveBrushCurrentValue();
    if (m_pInterface)
        m_pInterface->OnPaletteValueChanged();
}

void CBaseBitmapEditor::AddPaletteEntry(const CBitmapPaletteEntry& entry)
{
    m_Palette.push_back(entry);
    // The first entry is selected at once, so a filled palette starts with a matching current
    // value.
    if (m_Palette.size() == 1)
    {
        m_SelectedEntry = 0;
        std::copy_n(entry.m_Value, 4, m_CurrentValue);
        GiveActiveBrushCurrentValue();
    }
    if (m_pInterface)
        m_pInterface->OnPaletteChanged();
}

// The current value is kept, so the active brush goes on with its last colour until an entry is
// selected or added.
void CBaseBitmapEditor::ClearPalette()
{
    m_Palette.clear();
    m_SelectedEntry = -1;
    if (m_pInterface)
        m_pInterface->OnPaletteChanged();
}

void CBaseBitmapEditor::OfferColour(const float rgba[4], const char* name)
{
    CBitmapPaletteEntry entry;
    std::copy_n(rgba, 4, entry.m_Value);
    entry.m_Name = name ? name : "";
    AddPaletteEntry(entry);
}

void CBaseBitmapEditor::SelectColour(const float rgba[4])
{
    SelectNearestPaletteEntry(rgba);
}
