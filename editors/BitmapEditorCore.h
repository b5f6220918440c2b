#pragma once

#include "core/math/Vector2.h"
#include "terrain/BitmapLayers.h"
#include "world/GameActionLayer.h"

#include <cstdint>
#include <string>
#include <vector>

class CBaseBrush;
class CBaseBitmapEditor;
class CBitmapLayerGroup;
class CCameraView;
class CRenderablePatchGrid;
class CInputEvent;
class CRenderContext;

// The brush and mouse controls of the editor: left button, right button,
// mouse move (negated for a release).
constexpr int32_t kEditorControlLeft = 1;
constexpr int32_t kEditorControlRight = 3;
constexpr int32_t kEditorControlMove = 4;

// The link between the editing core and the screen that owns it: the core
// calls its owner through it, and the level's render calls it to draw the
// brush cursor.
class CBaseBitmapInterface
{
public:
    CBaseBitmapInterface() = default;
    // Unlinks and destroys the core.
    virtual ~CBaseBitmapInterface();
    CBaseBitmapInterface(const CBaseBitmapInterface&) = delete;
    CBaseBitmapInterface& operator=(const CBaseBitmapInterface&) = delete;

    // An input event reaching the core; false only for a mouse event that
    // continues a running stroke, so that the layers above see it too.
    virtual bool HandleBrushInput(CInputEvent& event);
    // The active brush's footprint laid over the terrain under the mouse
    // cursor, lightening the ground; nothing off the layer unless a stroke
    // runs, or without the brush image.
    virtual void DrawBrushCursor(CRenderContext* context);
    // The layer point under a screen point: 0 when one was found, else the
    // state given.
    virtual int32_t CursorToLayerPoint(const CVector2& screen, CVector2& layer, int32_t state);
    virtual void OnLayerChanged(bool) {}
    virtual void OnPaletteValueChanged() {}
    virtual void OnPaletteChanged() {}
    virtual void OnBrushChanged() {}

    // Owned from here on (any core linked before is destroyed).
    void LinkCore(CBaseBitmapEditor* core);
    void UnlinkCore();
    CBaseBitmapEditor* GetCore() const { return m_pCore; }

protected:
    friend class CBaseBitmapEditor;
    // Takes the palette value under the cursor from the first layer of the
    // active group that is painted there.
    void PickPaletteValue(const CInputEvent& event);

    int32_t m_LastPickState = -1;
    CBaseBitmapEditor* m_pCore = nullptr;
};

struct CBitmapPaletteEntry
{
    float m_Value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::string m_Name;
};

// The editing core: the brushes, the palette of layer values and the active
// layer. It sits at the bottom of the world's layer stack and hands the
// world's input to its interface.
class CBaseBitmapEditor : public CGameActionLayer, public IBitmapLayerEditor
{
public:
    explicit CBaseBitmapEditor(CBaseBitmapInterface* owner);
    ~CBaseBitmapEditor() override;

    void HandleInputEvent(CInputEvent* event) override;

    // Owned from here on; the first brush becomes the active one.
    int32_t AddBrush(CBaseBrush* brush);
    void SetActiveBrush(int32_t i);
    void SetSecondBrush(int32_t i);
    void SetBrushSize(int32_t brush, float size);
    virtual void ResizeBrushes(float size, bool notify);
    void SetLayerGroup(CBitmapLayerGroup* group, bool owns);
    void SelectLayer(int32_t i, bool notify);
    void SelectPaletteEntry(int32_t i);
    void SelectNearestPaletteEntry(const float value[4]);
    void AddPaletteEntry(const CBitmapPaletteEntry& entry);
    // The brush of the running stroke (the second one while the right
    // button paints), else the active one; null without brushes.
    CBaseBrush* GetStrokeBrush() const;

    // IBitmapLayerEditor: what a layer offers when it becomes active.
    void ClearPalette() override;
    void OfferColour(const float rgba[4], const char* name) override;
    void SelectColour(const float rgba[4]) override;
    bool WantsDeviceTextures() const override { return m_bDeviceTextures; }

    CBaseBrush* GetBrush(int32_t i) const;
    int32_t GetBrushCount() const { return int32_t(m_Brushes.size()); }
    int32_t GetActiveBrushIndex() const { return m_ActiveBrush; }
    int32_t GetSecondBrushIndex() const { return m_SecondBrush; }
    CBitmapLayerGroup* GetLayerGroup() const { return m_pGroup; }
    CBaseBitmapInterface* GetOwnerInterface() const { return m_pInterface; }
    CBitmapLayerDescriptor* GetActiveLayer() const;
    int32_t GetActiveLayerIndex() const { return m_ActiveLayer; }
    const std::vector<CBitmapPaletteEntry>& GetPalette() const { return m_Palette; }
    int32_t GetSelectedPaletteEntry() const { return m_SelectedEntry; }
    const float* GetCurrentValue() const { return m_CurrentValue; }

    bool m_bSecondBrushStroke = false;
    bool m_bDeviceTextures = true;
    // Set once the core sits in the world's layer stack, which then deletes
    // it after its Destroy; a core outside the stack is deleted on unlink.
    bool m_bInLayerStack = false;

private:
    friend class CBaseBitmapInterface;
    void GiveActiveBrushCurrentValue();

    CBaseBitmapInterface* m_pInterface;
    std::vector<CBaseBrush*> m_Brushes;
    int32_t m_ActiveBrush = -1;
    int32_t m_SecondBrush = -1;
    std::vector<CBitmapPaletteEntry> m_Palette;
    int32_t m_SelectedEntry = -1;
    float m_CurrentValue[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool m_bOwnsGroup = false;
    CBitmapLayerGroup* m_pGroup = nullptr;
    int32_t m_ActiveLayer = -1;
};

// The point of the layer under the screen fractions (0 left to 1 right, 0
// top to 1 bottom) as the camera sees it: the terrain hit by the ray
// through them, taken into the layer's coordinates. False when the ray
// misses the terrain.
bool PickLayerPoint(const CCameraView& camera, float across, float down, CRenderablePatchGrid& grid,
                    const CBitmapLayerDescriptor& layer, CVector2& out);

// The single editing core, or null.
CBaseBitmapEditor* GetBitmapEditorCore();

// The image the brush cursor is drawn with.
constexpr const char* kBrushCursorTexture = "data/ombcore/textures/basicbrush.tga";
// The brush cursor of the single core, for the level to draw over its
// terrain; nothing without a core.
void DrawBitmapEditorCursor(CRenderContext* context);
