#include "editors/BitmapEditorCore.h"
#include "core/InputEvent.h"
#include "editors/Brushes.h"
#include "mesh/Material.h"
#include "mesh/TextureBitmap.h"
#include "terrain/BitmapLayers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int32_t kLayerSide = 64;

CMaterial* Image(uint32_t fill)
{
    std::vector<uint32_t> pixels(size_t(kLayerSide) * kLayerSide, fill);
    auto* texture = new CMaterial();
    texture->InitFromPixels(pixels.data(), 4, kLayerSide, kLayerSide, kArgbRed, kArgbGreen,
                            kArgbBlue, kArgbAlpha, 0, "Layer");
    return texture;
}

uint32_t* PixelsOf(CBitmapLayerDescriptor* layer)
{
    return reinterpret_cast<uint32_t*>(layer->GetTexture()->GetTextureBitmap()->GetLevelData(0));
}

// Screen pixels are hundredths of the layer; points past 100 miss.
class TestInterface : public CBaseBitmapInterface
{
public:
    int32_t CursorToLayerPoint(const CVector2& screen, CVector2& layer, int32_t state) override
    {
        if (state != -1 && state != 0)
            return state;
        layer = {screen.x / 100.0f, screen.y / 100.0f};
        return 0;
    }
    void OnPaletteValueChanged() override { ++paletteValueChanges; }
    int paletteValueChanges = 0;
};

CInputEvent Mouse(int32_t control, float x, float y, uint8_t flags = 0)
{
    CInputEvent event;
    event.m_Control = control;
    event.m_X = x;
    event.m_Y = y;
    event.m_Value = 1.0f;
    event.m_Flags = flags;
    return event;
}

CBitmapPaletteEntry Entry(float r, float g, float b, float a, const char* name)
{
    CBitmapPaletteEntry entry;
    entry.m_Value[0] = r;
    entry.m_Value[1] = g;
    entry.m_Value[2] = b;
    entry.m_Value[3] = a;
    entry.m_Name = name;
    return entry;
}

// A core with one radial brush over a group of two 64 x 64 layers (both
// transparent), linked to a test interface.
struct Editor
{
    TestInterface ui;
    CBitmapLayerGroup group{nullptr};
    CBaseBitmapEditor* core;
    Editor()
    {
        for (int i = 0; i < 2; ++i)
        {
            auto* layer = new CBitmapLayerDescriptor(nullptr);
            layer->SetTexture(Image(0u), true, false);
            group.AddLayer(layer);
        }
        core = new CBaseBitmapEditor(&ui);
        ui.LinkCore(core);
        core->AddBrush(new CRadialBrush());
        core->SetBrushSize(0, 10.0f / 63.0f);
        core->SetLayerGroup(&group, false);
    }
};
} // namespace

TEST(BitmapEditorCore, PaletteSelection)
{
    Editor e;
    CBaseBitmapEditor& core = *e.core;
    // With no palette the value is taken as it is.
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    core.SelectNearestPaletteEntry(grey);
    EXPECT_EQ(core.GetCurrentValue()[0], 0.5f);
    EXPECT_EQ(core.GetSelectedPaletteEntry(), -1);

    core.AddPaletteEntry(Entry(0.0f, 0.0f, 0.0f, 1.0f, "black"));
    EXPECT_EQ(core.GetSelectedPaletteEntry(), 0);
    EXPECT_EQ(core.GetCurrentValue()[0], 0.0f);
    core.AddPaletteEntry(Entry(1.0f, 0.0f, 0.0f, 1.0f, "red"));
    core.AddPaletteEntry(Entry(0.0f, 1.0f, 0.0f, 1.0f, "green"));
    // Equally far from red and green: the earlier wins.
    const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    core.SelectNearestPaletteEntry(yellow);
    EXPECT_EQ(core.GetSelectedPaletteEntry(), 1);
    EXPECT_EQ(core.GetBrush(0)->GetProperties()->m_PackedColour, 0xFFFF0000u);
    // Alpha counts three quarters.
    const float faintGreen[4] = {0.0f, 0.9f, 0.0f, 0.0f};
    core.SelectNearestPaletteEntry(faintGreen);
    EXPECT_EQ(core.GetSelectedPaletteEntry(), 2);

    // An index out of range selects the last entry and keeps the value.
    core.SelectPaletteEntry(0);
    core.SelectPaletteEntry(7);
    EXPECT_EQ(core.GetSelectedPaletteEntry(), 2);
    EXPECT_EQ(core.GetCurrentValue()[1], 0.0f);
    core.ClearPalette();
    core.SelectPaletteEntry(-3);
    EXPECT_EQ(core.GetSelectedPaletteEntry(), -1);
}

TEST(BitmapEditorCore, BrushSelectionAndSizes)
{
    Editor e;
    CBaseBitmapEditor& core = *e.core;
    core.AddBrush(new CEraserBrush());
    core.SetActiveBrush(-4);
    EXPECT_EQ(core.GetActiveBrushIndex(), 0);
    core.SetActiveBrush(9);
    EXPECT_EQ(core.GetActiveBrushIndex(), 1);
    core.SetSecondBrush(9);
    EXPECT_EQ(core.GetSecondBrushIndex(), 1);
    core.SetSecondBrush(-1);
    EXPECT_EQ(core.GetSecondBrushIndex(), -1);
    // Only positive sizes are applied.
    core.ResizeBrushes(30.0f, false);
    EXPECT_EQ(core.GetBrush(1)->GetProperties()->m_Radius, 15.0f);
    core.ResizeBrushes(0.0f, false);
    core.ResizeBrushes(-5.0f, false);
    EXPECT_EQ(core.GetBrush(1)->GetProperties()->m_Radius, 15.0f);
}

TEST(BitmapEditorCore, InputPaintsTheActiveLayerWithTheLeftButtonOnly)
{
    Editor e;
    CBaseBitmapEditor& core = *e.core;
    core.AddPaletteEntry(Entry(0.0f, 0.0f, 1.0f, 1.0f, "blue"));
    uint32_t* first = PixelsOf(e.group.GetLayer(0));

    // No second brush: a right click paints nothing.
    CInputEvent right = Mouse(kEditorControlRight, 50.0f, 50.0f);
    core.HandleInputEvent(&right);
    CInputEvent rightUp = Mouse(-kEditorControlRight, 50.0f, 50.0f);
    core.HandleInputEvent(&rightUp);
    for (int32_t i = 0; i < kLayerSide * kLayerSide; ++i)
        ASSERT_EQ(first[i], 0u);

    CInputEvent left = Mouse(kEditorControlLeft, 50.0f, 50.0f);
    EXPECT_TRUE(e.ui.HandleBrushInput(left));
    EXPECT_TRUE(left.m_Flags & kInputFlagConsumed);
    EXPECT_EQ(core.GetBrush(0)->GetStrokeState(), 1);
    // A move continuing the stroke is left for the layers above too.
    CInputEvent move = Mouse(kEditorControlMove, 60.0f, 50.0f);
    EXPECT_FALSE(e.ui.HandleBrushInput(move));
    CInputEvent up = Mouse(-kEditorControlLeft, 60.0f, 50.0f);
    EXPECT_FALSE(e.ui.HandleBrushInput(up));
    EXPECT_EQ(core.GetBrush(0)->GetStrokeState(), 0);
    EXPECT_EQ(first[32 * kLayerSide + 32], 0xFF0000FFu);
    EXPECT_EQ(first[32 * kLayerSide + 38], 0xFF0000FFu);
    EXPECT_EQ(first[0], 0u);
    // The other layer is not active.
    EXPECT_EQ(PixelsOf(e.group.GetLayer(1))[32 * kLayerSide + 32], 0u);
}

TEST(BitmapEditorCore, ShiftCtrlClickPicksThePaintedValue)
{
    Editor e;
    CBaseBitmapEditor& core = *e.core;
    core.AddPaletteEntry(Entry(1.0f, 0.0f, 0.0f, 1.0f, "red"));
    core.AddPaletteEntry(Entry(0.0f, 1.0f, 0.0f, 1.0f, "green"));
    const uint8_t pick = kInputFlagShift | kInputFlagControl;

    // Every layer is transparent under the cursor: nothing changes.
    const int before = e.ui.paletteValueChanges;
    CInputEvent click = Mouse(kEditorControlLeft, 50.0f, 50.0f, pick);
    core.HandleInputEvent(&click);
    EXPECT_EQ(core.GetSelectedPaletteEntry(), 0);
    EXPECT_EQ(core.GetActiveLayerIndex(), 0);
    EXPECT_EQ(e.ui.paletteValueChanges, before);
    EXPECT_EQ(core.GetBrush(0)->GetStrokeState(), 0);

    // Green painted on the second layer: it becomes active, green selected.
    uint32_t* second = PixelsOf(e.group.GetLayer(1));
    std::fill(second, second + kLayerSide * kLayerSide, 0xFF00F000u);
    core.HandleInputEvent(&click);
    EXPECT_EQ(core.GetActiveLayerIndex(), 1);
    EXPECT_EQ(core.GetSelectedPaletteEntry(), 1);
    EXPECT_EQ(core.GetBrush(0)->GetStrokeState(), 0);
}

TEST(BitmapEditorCore, TheInterfaceOwnsTheCore)
{
    {
        Editor e;
        EXPECT_EQ(GetBitmapEditorCore(), e.core);
        // Unlinking lets go of the screen's group before the core goes.
    }
    EXPECT_EQ(GetBitmapEditorCore(), nullptr);

    // A core without interface takes input without acting on it.
    CBaseBitmapEditor orphan(nullptr);
    CInputEvent click = Mouse(kEditorControlLeft, 1.0f, 1.0f);
    orphan.HandleInputEvent(&click);
    EXPECT_EQ(click.m_Flags, 0);
}
