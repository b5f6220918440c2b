/*
 * Lets a value be edited in a panel: CreateEditor fills the panel's widgets from the value, and
 * UpdateEditor reads them back tick by tick, stores what changed and returns true for a change.
 * The value is raw memory whose layout the definition's type decides. One handler object serves
 * all definitions of its types, so what has to last between ticks sits in a map keyed by the
 * definition's address, or, for the steps of the number panels, in one shared timer.
 * InstallParamEditPanels registers the handlers by type code and RemoveParamEditPanels takes them
 * out again.
 */
#include "editors/ParamEditPanels.h"

#include "ai/Cameras.h"
#include "assets/LimitNumberParamDef.h"
#include "assets/ParamDef.h"
#include "assets/SourceDataSet.h"
#include "assets/StringParamDef.h"
#include "assets/VectorParamDef.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectHost.h"
#include "core/InputEvent.h"
#include "core/InputMan.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector4.h"
#include "core/math/XForm.h"
#include "editors/NumberRepeat.h"
#include "editors/ParamEditWidgets.h"
#include "editors/ParamEditor.h"
#include "mesh/Material.h"
#include "mesh/MeshInstance.h"
#include "platform/Input.h"
#include "platform/Time.h"
#include "render/DebugDrawing.h"
#include "render/RenderContext.h"
#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"
#include "world/GameWorld.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace param_edit;

namespace
{
// Every number panel steps on the one timer; turning from one button to
// the other starts it again, so the new direction steps at once.
CNumberRepeat g_NumberRepeat;
// The direction of the last call, 1, -1 or 0; a different one in the next call is what restarts
// the timer.
int g_RepeatDirection = 0;

// Has to be called on ticks without a held button too, with direction 0. If a release went unseen,
// the next press in the same direction would count as the old hold and wait for the timer instead
// of stepping at once.
bool RepeatStep(float seconds, int direction)
{
    if (direction != g_RepeatDirection)
        g_NumberRepeat.Tick(0.0f, false);
    g_RepeatDirection = direction;
    return g_NumberRepeat.Tick(seconds, direction != 0);
}

std::string FormatInt(int64_t value)
{
    return std::to_string(value);
}

// The step direction of the held button: 1 for Inc, -1 for Dec, 0 for none.
// A released click leaves the button selected, which still counts as held
// for this tick's step; it is set back to normal so that it steps no more.
int HeldDirection(C3DUIElement* panel)
{
    int direction = 0;
    for (const auto& [name, sign] :
         {std::pair<const char*, int>{"IncButton", 1}, {"DecButton", -1}})
    {
        // With both buttons held Inc wins, as it is looked at first; Dec is still visited so that
        // its finished click is cleared as well.
        C3DUIButton* button = FindButton(panel, name);
        if (direction == 0 && IsHeld(button))
            direction = sign;
        if (IsOn(button))
            SetState(button, UIState::kNormal);
    }
    return direction;
}

// The check box: "True" or "False" beside it.
class CBoolPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        const bool on = ParamLoad<uint32_t>(value) != 0;
        SetText(FindField(def.GetEditPanel(), "Label"), on ? "True" : "False");
        SetState(FindButton(def.GetEditPanel(), "BooleanCheckbox"),
                 on ? UIState::kSelected : UIState::kNormal);
    }
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        C3DUIButton* box = FindButton(def.GetEditPanel(), "BooleanCheckbox");
        if (!box)
            return false;
        const bool on = IsOn(box);
        // Only the truth is compared, so a word of 5 under a ticked box counts as unchanged and
        // stays 5; a toggle writes 1 or 0.
        if (on == (ParamLoad<uint32_t>(value) != 0))
            return false;
        ParamStore<uint32_t>(value, on ? 1u : 0u);
        SetText(FindField(def.GetEditPanel(), "Label"), on ? "True" : "False");
        return true;
    }
};

// The one field of the single-value panel.
C3DUITextField* ValueField(const CParamDef& def)
{
    return FindField(def.GetEditPanel(), "Value");
}

// Rewrites the field unless it is being typed into.
void ShowValue(C3DUITextField* field, const std::string& text, bool force)
{
    // A field in use is overwritten only when forced, which the number panels do on a step. An
    // equal text is not set again.
    if (field && (force || !field->IsSelected()) && GetText(field) != text)
        SetText(field, text);
}

// Works on 32-bit integers. While the field is selected its text is the source of the number;
// otherwise the stored value is, and the field follows it, so a value changed from outside shows
// up here.
class CIntegerPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        if (C3DUITextField* field = ValueField(def))
        {
            field->SetNumericOnly(true);
            SetText(field, FormatInt(ParamLoad<int32_t>(value)));
        }
    }
    bool UpdateEditor(CParamDef& def, void* value, float seconds) override
    {
        C3DUITextField* field = ValueField(def);
        const int32_t old = ParamLoad<int32_t>(value);
        int32_t now = old;
        int64_t typed = 0;
        // Parsed as 64 bits and clamped, so a typed 3000000000 becomes 2147483647 instead of
        // wrapping. A text that cannot be read leaves the old value standing.
        if (field && field->IsSelected() && ParseInteger(GetText(field), typed))
            now = int32_t(std::clamp<int64_t>(typed, INT32_MIN, INT32_MAX));
        // The step starts from the number just typed, not from the stored one: 50 typed and Inc
        // held gives 55.
        const int direction = HeldDirection(def.GetEditPanel());
        const bool stepped = RepeatStep(seconds, direction);
        if (stepped)
            now = CNumberRepeat::StepInteger(now, direction);
        ParamStore<int32_t>(value, now);
        // After a step the field is rewritten even while selected. Left with its old text it would
        // be read back at the next tick and undo the step.
        ShowValue(field, FormatInt(now), stepped);
        return now != old;
    }
};

// The integer panel's scheme for floats: a selected field gives the number, a step moves it, and a
// limited definition then has the last word.
class CNumberPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        if (C3DUITextField* field = ValueField(def))
        {
            field->SetNumericOnly(true);
            SetText(field, FormatNumber("%.3f", ParamLoad<float>(value)));
        }
    }
    bool UpdateEditor(CParamDef& def, void* value, float seconds) override
    {
        C3DUITextField* field = ValueField(def);
        const float old = ParamLoad<float>(value);
        float now = old;
        float typed = 0.0f;
        if (field && field->IsSelected() && ParseNumber(GetText(field), typed))
            now = typed;
        const int direction = HeldDirection(def.GetEditPanel());
        const bool stepped = RepeatStep(seconds, direction);
        if (stepped)
            now = CNumberRepeat::StepNumber(now, direction);
        // Limit runs after typing and stepping so that it covers both, and a stored value as well.
        if (const auto* limited = dynamic_cast<const CLimitNumberParamDef*>(&def))
            now = limited->Limit(now);
        ParamStore<float>(value, now);
        ShowValue(field, FormatNumber("%.3f", now), stepped);
        return now != old;
    }
};

// Here the value follows the field and not the reverse: after CreateEditor nothing in this handler
// rewrites the text, and an update stores it whenever it differs. Case counts as a difference.
class CTextPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        if (C3DUITextField* field = ValueField(def))
        {
            field->SetNumericOnly(false);
            SetText(field, CStringParamDef::GetText(value));
        }
        // The panel is the numbers' too: a string has no steps.
        for (const char* name : {"IncButton", "DecButton"})
            SetState(FindButton(def.GetEditPanel(), name), UIState::kHidden);
    }
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        C3DUITextField* field = ValueField(def);
        if (!field)
            return false;
        const std::string text = GetText(field);
        if (text == CStringParamDef::GetText(value))
            return false;
        CStringParamDef::SetText(value, text.c_str());
        return true;
    }
};

// The colour's four channels, red to alpha, 0 to 255 each; the hue,
// saturation and value of the colour shown are kept per definition for
// the colour square.
class CColorPanel : public CParamEditHandler
{
public:
    // Where the colour stands in hue, saturation and brightness, where it was last drawn, and the
    // drag in progress. DrawEditorPanel writes the rectangles that Drag tests the pointer against.
    struct State
    {
        // Hue runs from 0 to 360, the other two from 0 to 1. They are kept because the colour word
        // cannot give them back: black has the same word at any hue, and the hue marker would lose
        // its place.
        float hue = 0.0f;
        float saturation = 0.0f;
        float brightness = 0.0f;
        // Where the square and the bar were drawn on the screen: left, top,
        // right, bottom in pixels.
        float square[4] = {};
        float bar[4] = {};
        bool drawn = false;
        int drag = kNoDrag;
        // The button's state one tick ago, to tell a fresh press from a held one.
        bool buttonWasDown = false;
    };
    static constexpr int kNoDrag = 0;
    static constexpr int kSquareDrag = 1;
    static constexpr int kBarDrag = 2;

    void CreateEditor(CParamDef& def, void* value) override
    {
        ShowChannels(def, ParamLoad<uint32_t>(value));
        Remember(def, CColor::FromWord(ParamLoad<uint32_t>(value)));
    }
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        // A drag that changed the colour has already rewritten the fields, so reading them is left
        // to the next tick.
        if (Drag(def, value))
            return true;
        return ReadChannels(def, value);
    }

    // A press of the pointer's button inside the square or the bar starts a
    // drag that sets saturation and value, or hue, from the pointer until
    // the button is let go. True when that changed the colour.
    bool Drag(CParamDef& def, void* value)
    {
        State& state = m_States[&def];
        CGameWorld* world = GetGameWorld();
        CInputMan* input = world ? world->GetInputMan() : nullptr;
        const bool down = input && input->IsControlActive(kControlLeftButton, 0);
        int x = 0, y = 0;
        if (input)
            input->GetCursorPosition(0, x, y);
        const float px = float(x), py = float(y);
        auto inside = [&](const float* r)
        { return px >= r[0] && px <= r[2] && py >= r[1] && py <= r[3]; };
        // A drag starts on the tick the button goes down, from the place it goes down at; moving
        // into the square with the button held starts none. Once started, it goes on outside the
        // rectangle.
        if (!down)
            state.drag = kNoDrag;
        else if (!state.buttonWasDown && state.drawn)
            state.drag = inside(state.square) ? kSquareDrag
                         : inside(state.bar)  ? kBarDrag
                                              : kNoDrag;
        // Updated after the test above, which needs the state of the previous tick.
        state.buttonWasDown = down;
        if (state.drag == kSquareDrag)
        {
            const float* r = state.square;
            // With the square from 100 to 159 the divisor is 60, so a pointer at 130 gives 0.5.
            // The clamp catches a pointer dragged past the edge.
            state.saturation = std::clamp((px - r[0]) / (r[2] - r[0] + 1.0f), 0.0f, 1.0f);
            state.brightness = std::clamp(1.0f - (py - r[1]) / (r[3] - r[1] + 1.0f), 0.0f, 1.0f);
        }
        else if (state.drag == kBarDrag)
        {
            // The bar's top is 360 and hue falls on the way down; saturation and brightness stay
            // as they were.
            const float* r = state.bar;
            state.hue =
                std::clamp(360.0f - 360.0f * (py - r[1]) / (r[3] - r[1] + 1.0f), 0.0f, 360.0f);
        }
        else
            return false;
        CColor colour;
        ConvertHSVToRGB(colour, state.hue, state.saturation, state.brightness);
        // The square has no alpha, so a dragged colour is fully opaque.
        colour.a = 255;
        // Turning the hue of a grey or black gives the same word: no change is reported, but the
        // state has the new hue and the marker moves.
        if (colour.GetWord() == ParamLoad<uint32_t>(value))
            return false;
        ParamStore<uint32_t>(value, colour.GetWord());
        // The fields now match the word, so ReadChannels finds nothing new at the next tick and
        // does not call Remember, which would replace the dragged hue by one derived from rounded
        // bytes.
        ShowChannels(def, colour.GetWord());
        return true;
    }

    static void ShowChannels(CParamDef& def, uint32_t word)
    {
        const CColor colour = CColor::FromWord(word);
        const int channels[4] = {colour.r, colour.g, colour.b, colour.a};
        for (int i = 0; i < 4; ++i)
            if (C3DUITextField* field = FindField(def.GetEditPanel(), kFields[i]))
            {
                field->SetNumericOnly(true);
                SetText(field, std::to_string(channels[i]));
            }
    }

    // The four fields, each taken modulo 256; the hue, saturation and value
    // follow a changed colour.
    bool ReadChannels(CParamDef& def, void* value)
    {
        // The wrap makes 300 into 44 and -1 into 255.
        int channels[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            C3DUITextField* field = FindField(def.GetEditPanel(), kFields[i]);
            int64_t typed = 0;
            // One missing or unreadable field leaves the whole colour as it is; the channels are
            // stored together or not at all.
            if (!field || !ParseInteger(GetText(field), typed))
                return false;
            // Each channel wraps into a byte.
            channels[i] = int(((typed % 256) + 256) % 256);
        }
        CColor colour;
        colour.r = uint8_t(channels[0]);
        colour.g = uint8_t(channels[1]);
        colour.b = uint8_t(channels[2]);
        colour.a = uint8_t(channels[3]);
        if (colour.GetWord() == ParamLoad<uint32_t>(value))
            return false;
        ParamStore<uint32_t>(value, colour.GetWord());
        Remember(def, colour);
        return true;
    }
    // The saturation-value square of the hue beside the hue bar, centred on
    // the panel's node: white at the top left, the hue at the top right,
    // black along the bottom; the bar runs from hue 360 at the top down to
    // 0. Lines mark the colour shown.
    void DrawEditorPanel(CParamDef& def, CRenderContext* renderContext, void* /*value*/) override
    {
        C3DUIElement* panel = def.GetEditPanel();
        CMeshInstance* node = panel ? panel->GetMeshInstance() : nullptr;
        const auto found = m_States.find(&def);
        if (!renderContext || !node || found == m_States.end())
            return;
        State* state = &found->second;
        CRenderContext& context = *renderContext;
        const CXForm& world = node->GetWorldXForm();
        CSourceDataSet* dataSet = GetWorldDataSet();
        CSourceAsset* asset = dataSet ? dataSet->GetObjectByName(kSwatchTexture) : nullptr;
        auto* material = dynamic_cast<CMaterial*>(asset);
        // Screen left is +y, up is +z; the quads lie a little in front.
        auto at = [&](float left, float up) { return world.TransformPoint({1.0f, left, up}); };
        auto colourOf = [](float hue, float saturation, float brightness)
        {
            CColor colour;
            ConvertHSVToRGB(colour, hue, saturation, brightness);
            colour.a = 255;
            return colour.GetWord();
        };
        constexpr int kCells = 4;
        // Cells of 15 units: the colour is worked out at a grid of 5 by 5 points, instead of at
        // the square's four corners alone.
        const float cell = 2.0f * kSquareHalf / float(kCells);
        for (int row = 0; row < kCells; ++row)
            for (int column = 0; column < kCells; ++column)
            {
                // Left is positive, so columns count down from 30. Row 1, column 2 starts at left
                // 0 and top 15, with saturation 0.5 to 0.75 and brightness 0.75 to 0.5.
                const float left = kSquareHalf - cell * float(column);
                const float top = kSquareHalf - cell * float(row);
                const float s0 = float(column) / kCells, s1 = float(column + 1) / kCells;
                const float v0 = 1.0f - float(row) / kCells, v1 = 1.0f - float(row + 1) / kCells;
                // Corners go bottom left, bottom right, top right, top left; the colours below
                // have to keep that order.
                const CVector3 corners[4] = {at(left, top - cell), at(left - cell, top - cell),
                                             at(left - cell, top), at(left, top)};
                const uint32_t colours[4] = {
                    colourOf(state->hue, s0, v1), colourOf(state->hue, s1, v1),
                    colourOf(state->hue, s1, v0), colourOf(state->hue, s0, v0)};
                context.DrawQuadColoursFullUV(corners, colours, material, nullptr, true);
            }
        constexpr int kHueSteps = 32;
        const float step = 2.0f * kSquareHalf / float(kHueSteps);
        for (int i = 0; i < kHueSteps; ++i)
        {
            const float top = kSquareHalf - step * float(i);
            const float hueTop = 360.0f - 11.0f * float(i);
            const float hueBottom = 360.0f - 11.0f * float(i + 1);
            const CVector3 corners[4] = {at(kBarLeft, top - step), at(kBarRight, top - step),
                                         at(kBarRight, top), at(kBarLeft, top)};
            const uint32_t colours[4] = {
                colourOf(hueBottom, 1.0f, 1.0f), colourOf(hueBottom, 1.0f, 1.0f),
                colourOf(hueTop, 1.0f, 1.0f), colourOf(hueTop, 1.0f, 1.0f)};
            context.DrawQuadColoursFullUV(corners, colours, material, nullptr, true);
        }
        // Where they are on the screen, for the pointer.
        auto screenOf = [&](float left, float up)
        {
            CVector3 view;
            TransformPointByMatrix4(view, context.GetViewMatrix(), at(left, up));
            CVector4 screen;
            context.ProjectToScreen(view, screen);
            return screen;
        };
        auto record = [&](float* rect, float left, float right)
        {
            // Two opposite corners are enough for an upright rectangle; the minimum and maximum
            // make left, top, right, bottom of them whichever way round they come out.
            const CVector4 a = screenOf(left, kSquareHalf);
            const CVector4 b = screenOf(right, -kSquareHalf);
            rect[0] = std::min(a.x, b.x);
            rect[1] = std::min(a.y, b.y);
            rect[2] = std::max(a.x, b.x);
            rect[3] = std::max(a.y, b.y);
        };
        record(state->square, kSquareHalf, -kSquareHalf);
        record(state->bar, kBarLeft, kBarRight);
        state->drawn = true;
        // The markers: the hue across the bar, the saturation and value as a
        // cross over the square.
        const float hueUp = -kSquareHalf + 2.0f * kSquareHalf * state->hue / 360.0f;
        context.DrawLine(at(kBarLeft, hueUp), at(kBarRight, hueUp), kMarker);
        // A saturation of 0.25 lies at 30 - 15 = 15, left of the middle; a brightness of 0.25 at
        // -30 + 15 = -15, below it.
        const float across = kSquareHalf - 2.0f * kSquareHalf * state->saturation;
        const float up = -kSquareHalf + 2.0f * kSquareHalf * state->brightness;
        context.DrawLine(at(across, kSquareHalf), at(across, -kSquareHalf), kMarker);
        context.DrawLine(at(kSquareHalf, up), at(-kSquareHalf, up), kMarker);
    }
    void ForgetDefinition(const CParamDef& def) override { m_States.erase(&def); }

    // The square's half size and the bar's sides, in the units of the
    // interface (its pixels), from the panel's node.
    static constexpr float kSquareHalf = 30.0f;
    // These come to -38 and -54: negative is to the right, so the bar stands 8 units beside the
    // square and is 16 wide.
    static constexpr float kBarLeft = -kSquareHalf - 8.0f;
    static constexpr float kBarRight = kBarLeft - 16.0f;

private:
    static constexpr const char* kFields[4] = {"EditX", "EditY", "EditZ", "EditW"};
    static constexpr const char* kSwatchTexture = "data/ombcore/textures/default.tga";
    static constexpr uint32_t kMarker = 0xFF808080u;

    void Remember(const CParamDef& def, const CColor& colour)
    {
        State& state = m_States[&def];
        ConvertRGBToHSV(colour, state.hue, state.saturation, state.brightness);
    }

    std::map<const CParamDef*, State> m_States;
};

// A vector: its count, and insertion, deletion and clearing at typed
// positions.
class CVectorPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        C3DUIElement* panel = def.GetEditPanel();
        ShowCount(panel, value);
        if (C3DUITextField* field = FindField(panel, "InsertPosition"))
        {
            field->SetNumericOnly(true);
            // -1 makes Insert append unless a position is typed, while Delete starts at the first
            // element.
            SetText(field, "-1");
        }
        if (C3DUITextField* field = FindField(panel, "DeletePosition"))
        {
            field->SetNumericOnly(true);
            SetText(field, "0");
        }
    }
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        auto* vector = dynamic_cast<CVectorParamDef*>(&def);
        C3DUIElement* panel = def.GetEditPanel();
        if (!vector || !panel)
            return false;
        const uint32_t count = CVectorParamDef::GetCount(value);
        bool changed = false;
        // At most one button is handled per tick. It is set back to normal first, so one click
        // makes one change.
        if (C3DUIButton* insert = FindButton(panel, "InsertButton"); IsOn(insert))
        {
            SetState(insert, UIState::kNormal);
            int64_t position = -1;
            ParseInteger(GetText(FindField(panel, "InsertPosition")), position);
            // A negative or too large position appends.
            vector->InsertElement(
                value, position < 0 || position > int64_t(count) ? count : uint32_t(position));
            changed = true;
        }
        else if (C3DUIButton* remove = FindButton(panel, "DeleteButton"); IsOn(remove))
        {
            SetState(remove, UIState::kNormal);
            int64_t position = -1;
            // Unlike insertion, deletion needs a readable position of an existing element: with 3
            // elements 0 to 2 are taken, and 3 does nothing.
            if (ParseInteger(GetText(FindField(panel, "DeletePosition")), position) &&
                position >= 0 && position < int64_t(count))
            {
                vector->RemoveElement(value, uint32_t(position));
                changed = true;
            }
        }
        else if (C3DUIButton* clear = FindButton(panel, "ClearButton"); IsOn(clear))
        {
            SetState(clear, UIState::kNormal);
            // Clearing an empty vector is not reported as a change.
            if (count > 0)
            {
                vector->Clear(value);
                changed = true;
            }
        }
        if (changed)
            ShowCount(panel, value);
        return changed;
    }
    bool HandleEditorEvent(CParamDef& def, void* value, CInputEvent* event) override
    {
        auto* vector = dynamic_cast<CVectorParamDef*>(&def);
        if (!vector || !event || event->m_Control != kControlInsert)
            return false;
        // The insert control puts the new element at the front, whatever "InsertPosition" says.
        vector->InsertElement(value, 0);
        ShowCount(def.GetEditPanel(), value);
        return true;
    }

private:
    static void ShowCount(C3DUIElement* panel, const void* value)
    {
        SetText(FindField(panel, "NumElements"),
                "Num Elements: " + std::to_string(CVectorParamDef::GetCount(value)));
    }
};

// The fields "EditX" to "EditW" of 2D and 4D vectors; a 2D vector leaves
// the last two hidden.
class CVectorFieldsPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        const size_t used = Used(def);
        for (size_t i = 0; i < 4; ++i)
        {
            C3DUITextField* field = FindField(def.GetEditPanel(), kFields[i]);
            if (!field)
                continue;
            field->SetNumericOnly(true);
            // The unused fields are hidden, emptied and cut off from input, since 2D and 4D
            // vectors share this handler.
            field->SetInteractive(i < used);
            SetState(field, i < used ? UIState::kNormal : UIState::kHidden);
            SetText(field, i < used ? FormatNumber("%.2f", Component(value, i)) : "");
        }
    }
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        const size_t used = Used(def);
        // The fields show two decimals. Reading them back with none selected would turn an
        // untouched 1.234 into 1.23, so the value is left alone until one is in use.
        bool editing = false;
        for (size_t i = 0; i < used; ++i)
        {
            C3DUITextField* field = FindField(def.GetEditPanel(), kFields[i]);
            if (field)
                field->SetInteractive(true);
            editing = editing || (field && field->IsSelected());
        }
        if (!editing)
            return false;
        bool changed = false;
        for (size_t i = 0; i < used; ++i)
        {
            float typed = 0.0f;
            // Each component stands for itself: an unreadable field is passed over and the others
            // are still stored.
            if (ParseNumber(GetText(FindField(def.GetEditPanel(), kFields[i])), typed) &&
                typed != Component(value, i))
            {
                ParamStore(ParamOffset(value, i * sizeof(float)), typed);
                changed = true;
            }
        }
        return changed;
    }

private:
    static constexpr const char* kFields[4] = {"EditX", "EditY", "EditZ", "EditW"};
    static size_t Used(const CParamDef& def)
    {
        // 8 bytes give 2 and 16 give 4; the cap keeps the index inside kFields.
        return std::min<size_t>(def.GetDataSize() / sizeof(float), 4);
    }
    static float Component(const void* value, size_t i)
    {
        return ParamLoad<float>(ParamOffset(value, i * sizeof(float)));
    }
};

// The panels of positions, orientations and boxes: their fields, and the
// tool modes "Pick", "Move", "Focus", "Rotate" and "Scale" (the ones the
// panel has), of which one at most is on. While "Pick" is on, a right click
// puts back the value from before picking and a quick left click ends
// picking.
class CPickToolPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        State& state = m_States[&def];
        state = State();
        state.start = Floats(def, value);
        C3DUIElement* panel = def.GetEditPanel();
        const std::vector<const char*>& names = FieldNames(def);
        // The numbers come in the order of the names, so one index serves both.
        const std::vector<float> shown = ToFields(def, value);
        for (size_t i = 0; i < names.size(); ++i)
            if (C3DUITextField* field = FindField(panel, names[i]))
            {
                field->SetNumericOnly(true);
                SetText(field, FormatNumber("%.2f", shown[i]));
            }
        for (const char* mode : kModes)
            SetState(FindButton(panel, mode), UIState::kNormal);
    }
    // One tick settles the mode, then runs focus, drag, pick and "Up", and turns to the fields
    // last. The tools come first so that the fields are compared with the value as the tools left
    // it, and the result is found at the end by comparing the value with its copy from before the
    // drag.
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        State& state = m_States[&def];
        C3DUIElement* panel = def.GetEditPanel();
        // A mode turned on this tick turns the one before off.
        const char* on = nullptr;
        // The names are compared by address, which works because state.mode is either null or
        // taken from kModes. If two buttons went on in one tick, the later one in kModes is kept.
        for (const char* mode : kModes)
            if (IsOn(FindButton(panel, mode)) && mode != state.mode)
                on = mode;
        if (on)
        {
            for (const char* mode : kModes)
                if (mode != on)
                    SetState(FindButton(panel, mode), UIState::kNormal);
            state.mode = on;
            // Forces the next hold to take the cursor's place again before it moves anything.
            state.dragAxis = -1;
            if (std::strcmp(on, "Pick") == 0)
            {
                // Taken when picking starts, so a right click undoes the pick but keeps edits made
                // before it.
                state.start = Floats(def, value);
                state.pressed = false;
            }
        }
        else if (state.mode && !IsOn(FindButton(panel, state.mode)))
            state.mode = nullptr;
        // Focus acts once.
        if (state.mode && std::strcmp(state.mode, "Focus") == 0)
        {
            SetState(FindButton(panel, "Focus"), UIState::kNormal);
            state.mode = nullptr;
            FocusCamera(def, value);
        }
        const std::vector<float> old = Floats(def, value);
        Drag(def, value, state);
        if (IsMode(state, "Pick"))
            FollowPick(def, value);
        // "Up" stands a frame upright once: its heading kept level, its
        // third axis straight up.
        if (C3DUIButton* up = FindButton(panel, "Up");
            IsOn(up) && def.GetTypeCode() == CParamDef::kTypeOrientation)
        {
            SetState(up, UIState::kNormal);
            CXForm frame = ParamLoad<CXForm>(value);
            // A first axis of (3, 4, 5) is flattened to (3, 4, 0) and becomes (0.6, 0.8, 0). One
            // pointing straight up has no heading left, and the x axis stands in.
            CVector3 heading = {frame.orientation.row[0].x, frame.orientation.row[0].y, 0.0f};
            const float length = std::sqrt(Vec3Dot(heading, heading));
            heading = length > 0.0f ? heading * (1.0f / length) : CVector3{1.0f, 0.0f, 0.0f};
            frame.orientation.row[0] = heading;
            // A quarter turn of the heading about z, which makes row 0, row 1 and up a
            // right-handed set. All rows come out with length 1, so a scale in the old rows is not
            // kept; the position stays.
            frame.orientation.row[1] = {-heading.y, heading.x, 0.0f};
            frame.orientation.row[2] = {0.0f, 0.0f, 1.0f};
            ParamStore(value, frame);
        }

        const std::vector<const char*>& names = FieldNames(def);
        // Starts as the value's own numbers and is overwritten by what the fields hold; after the
        // first unreadable field the rest are not parsed.
        std::vector<float> typed = ToFields(def, value);
        bool editing = false;
        bool readable = true;
        for (size_t i = 0; i < names.size(); ++i)
        {
            C3DUITextField* field = FindField(panel, names[i]);
            editing = editing || (field && field->IsSelected());
            readable = readable && field && ParseNumber(GetText(field), typed[i]);
        }
        // Typing counts when no mode is on and every field can be read, as the value is built from
        // all of them. The fields in turn follow the value when none is in use, no axis is held
        // and picking is over, so during a drag they stand still and catch up after it.
        if (!state.mode && editing && readable)
            FromFields(def, typed, value);
        else if (!editing && state.dragAxis < 0 && !IsMode(state, "Pick"))
        {
            // The value moved away from the fields (a paste, a pick): they
            // follow it.
            const std::vector<float> shown = ToFields(def, value);
            // Two decimals are off by up to 0.005, well inside the 0.05 allowed, so rounding alone
            // causes no rewrite. One unreadable field has them all rewritten.
            for (size_t i = 0; i < names.size(); ++i)
                if (!readable || std::fabs(shown[i] - typed[i]) > 0.05f)
                {
                    SetText(FindField(panel, names[i]), FormatNumber("%.2f", shown[i]));
                }
        }
        return Floats(def, value) != old;
    }
    bool HandleEditorEvent(CParamDef& def, void* value, CInputEvent* event) override
    {
        State& state = m_States[&def];
        C3DUIButton* pick = FindButton(def.GetEditPanel(), "Pick");
        // Events matter while "Pick" is on. Turning the button off is enough to end picking: the
        // next UpdateEditor sees it and clears the mode.
        if (!event || !IsOn(pick))
            return false;
        if (event->m_Control == kControlLeftButton)
        {
            state.pressTime = platform::Milliseconds();
            state.pressed = true;
        }
        else if (event->m_Control == -kControlLeftButton && state.pressed)
        {
            state.pressed = false;
            // A press of up to 200 ms ends picking and the value stays where it followed; a longer
            // one leaves picking on.
            if (platform::Milliseconds() - state.pressTime <= 200)
                SetState(pick, UIState::kNormal);
        }
        else if (event->m_Control == kControlRightButton)
        {
            if (state.start.size() * sizeof(float) == def.GetDataSize())
                std::memcpy(value, state.start.data(), def.GetDataSize());
            SetState(pick, UIState::kNormal);
            return true;
        }
        return false;
    }
    bool AllowsCameraControl(const CParamDef& def) const override
    {
        // In these modes the cursor's movement drags the value, so it must not steer the camera as
        // well; Pick and Focus leave the camera free.
        for (const char* mode : {"Move", "Rotate", "Scale"})
            if (IsOn(FindButton(def.GetEditPanel(), mode)))
                return false;
        return true;
    }
    // A point as axes and a small box, a frame as its axes inside wire
    // spheres, a box as its edges; the axis being dragged as a bar in its
    // colour.
    void DrawEditGizmo(CParamDef& def, CRenderContext* renderContext, void* value) override
    {
        if (!renderContext)
            return;
        CRenderContext& context = *renderContext;
        // Values live in the frame of the object the edited file belongs to.
        const CXForm focus = FocusTransform();
        CXForm frame;
        frame.SetIdentity();
        // Besides drawing, each case leaves in frame where the drag bar below belongs: the frame
        // itself, or the point or box centre with the focus axes.
        switch (def.GetTypeCode())
        {
        case CParamDef::kTypeOrientation:
            focus.Compose(ParamLoad<CXForm>(value), frame);
            DrawDebugAxes(context, frame, 1.0f);
            DrawDebugSphere(context, frame, 0.2f, kGizmoWhite);
            DrawDebugSphere(context, frame, 1.0f, kGizmoWhite);
            DrawDebugOrientedBox(context, CBox{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, frame,
                                 kGizmoWhite);
            break;
        case CParamDef::kTypeBox:
        {
            const CBox box = ParamLoad<CBox>(value);
            DrawDebugOrientedBox(context, box, focus, kGizmoWhite);
            frame = focus;
            frame.position = focus.TransformPoint((box.min + box.max) * 0.5f);
            break;
        }
        default:
            frame = focus;
            frame.position = focus.TransformPoint(ParamLoad<CVector3>(value));
            DrawDebugAxes(context, frame, 1.0f);
            DrawDebugOrientedBox(context, CBox{{-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}}, frame,
                                 kGizmoWhite);
            break;
        }
        const auto found = m_States.find(&def);
        const int32_t axis = found == m_States.end() ? -1 : found->second.dragAxis;
        if (axis < 0 || axis > 2)
            return;
        CBox bar = {{-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}};
        bar.min[axis] = -1.1f;
        bar.max[axis] = 1.1f;
        static constexpr uint32_t kAxisColours[3] = {0xFFC80000u, 0xFF00C800u, 0xFF0000C8u};
        DrawDebugOrientedBox(context, bar, frame, kAxisColours[axis]);
    }
    void ForgetDefinition(const CParamDef& def) override { m_States.erase(&def); }

private:
    static constexpr uint32_t kGizmoWhite = 0xFFFFFFFFu;
    static constexpr const char* kModes[5] = {"Pick", "Move", "Focus", "Rotate", "Scale"};

    // Cursor pixels per unit of a move or a size, and radians turned per
    // pixel.
    static constexpr float kDragUnitsPerPixel = 0.02f;
    // Half a degree, so 90 pixels turn the value by 45 degrees.
    static constexpr float kDragRadiansPerPixel = 0.0087266f;
    // How far from the point Focus puts the camera.
    static constexpr float kFocusDistance = 5.0f;

    struct State
    {
        std::vector<float> start; // the value before picking
        // An entry of kModes, or null while no tool is on.
        const char* mode = nullptr;
        uint32_t pressTime = 0;
        bool pressed = false;
        int32_t dragAxis = -1;
        CVector2 lastCursor = {0.0f, 0.0f};
    };

    static bool IsMode(const State& state, const char* mode)
    {
        // By text, because callers pass literals of their own, whose addresses may differ from
        // those in kModes.
        return state.mode && std::strcmp(state.mode, mode) == 0;
    }
    static CXForm FocusTransform()
    {
        const CParamEditor* editor = CParamEditor::GetOpenEditor();
        // Without an open editor the value is taken as being in world space.
        return editor ? editor->GetFocusTransform() : CXForm().SetIdentity();
    }

    // While "Move", "Rotate" or "Scale" is on, holding X, Y or Z drags that
    // axis of the value by the cursor's movement on the screen: right and
    // up add, left and down take away. The first tick of a hold only takes
    // the cursor's place.
    void Drag(const CParamDef& def, void* value, State& state)
    {
        CInputMan* input = CInputMan::GetGlobal();
        const bool dragging =
            IsMode(state, "Move") || IsMode(state, "Rotate") || IsMode(state, "Scale");
        int32_t axis = -1;
        if (dragging && input)
            for (int32_t i = 0; i < 3 && axis < 0; ++i)
                if (platform::IsKeyDown("XYZ"[i]))
                    axis = i;
        CVector2 cursor = {0.0f, 0.0f};
        if (input)
            input->GetCursorPositionF(cursor, 0);
        // The last place is read before the new one replaces it, and the new one is stored even
        // when nothing is dragged.
        const CVector2 last = state.lastCursor;
        state.lastCursor = cursor;
        // A hold that begins or changes its axis ends here, without movement, so the distance the
        // cursor covered before does not make the value jump.
        if (axis != state.dragAxis || axis < 0)
        {
            state.dragAxis = axis;
            return;
        }
        // Screen y grows downwards, so upward movement is subtracted as a negative: 10 right and 5
        // up make 10 - (-5) = 15 pixels, or a move of 0.3.
        const float pixels = (cursor.x - last.x) - (cursor.y - last.y);
        if (pixels != 0.0f)
            ApplyDrag(def, value, state.mode, axis, pixels);
    }

    static void ApplyDrag(const CParamDef& def, void* value, const char* mode, int32_t axis,
                          float pixels)
    {
        const float amount = pixels * kDragUnitsPerPixel;
        switch (def.GetTypeCode())
        {
        case CParamDef::kTypeOrientation:
        {
            CXForm frame = ParamLoad<CXForm>(value);
            // The frame's own axis, made unit length so that a scaled frame moves as far per pixel
            // as an unscaled one.
            const CVector3 along = Vec3Normalized(frame.orientation.row[axis]);
            if (std::strcmp(mode, "Rotate") == 0)
                frame.orientation.RotateAboutAxis(along, pixels * kDragRadiansPerPixel);
            else if (std::strcmp(mode, "Move") == 0)
                frame.position = frame.position + along * amount;
            ParamStore(value, frame);
            return;
        }
        case CParamDef::kTypeBox:
        {
            CBox box = ParamLoad<CBox>(value);
            if (std::strcmp(mode, "Move") == 0)
            {
                box.min[axis] += amount;
                box.max[axis] += amount;
            }
            else if (std::strcmp(mode, "Scale") == 0)
            {
                // The centre stays; a size never goes below nothing.
                const float centre = (box.min[axis] + box.max[axis]) * 0.5f;
                // The amount is added to the whole size, half to each side: 1 to 3 with 0.5 more
                // becomes 0.75 to 3.25. With -3 the half size stops at 0 and both sides meet at 2.
                const float half = std::max((box.max[axis] - box.min[axis] + amount) * 0.5f, 0.0f);
                box.min[axis] = centre - half;
                box.max[axis] = centre + half;
            }
            ParamStore(value, box);
            return;
        }
        default:
            if (std::strcmp(mode, "Move") == 0)
            {
                CVector3 point = ParamLoad<CVector3>(value);
                point[axis] += amount;
                ParamStore(value, point);
            }
            return;
        }
    }

    // While picking, the value is the pick (a point its position, a box its
    // centre with its size kept, a frame the whole transform), taken into
    // the focus frame.
    static void FollowPick(const CParamDef& def, void* value)
    {
        CXForm pick;
        if (!CParamEditor::ComputePickTransform(pick))
            return;
        CXForm inverse = FocusTransform();
        // The inverse of the focus transform takes the pick into the value's own frame. A
        // transform that cannot be inverted counts as identity.
        if (!inverse.Invert())
            inverse.SetIdentity();
        CXForm local;
        inverse.Compose(pick, local);
        switch (def.GetTypeCode())
        {
        case CParamDef::kTypeOrientation:
            ParamStore(value, local);
            return;
        case CParamDef::kTypeBox:
        {
            CBox box = ParamLoad<CBox>(value);
            // From centre to pick: a box from 0 to 2 picked at 5 shifts by 4 and becomes 4 to 6.
            const CVector3 shift = local.position - (box.min + box.max) * 0.5f;
            box.min = box.min + shift;
            box.max = box.max + shift;
            ParamStore(value, box);
            return;
        }
        default:
            ParamStore(value, local.position);
            return;
        }
    }

    // Puts the level's camera 5 units from the value's point, on the line
    // from the camera to the point, looking at it. Nothing without a level
    // camera.
    static void FocusCamera(const CParamDef& def, const void* value)
    {
        IGameLevel* level = GetCurrentLevel();
        auto* camera = level ? dynamic_cast<CGenericCam*>(level->GetActiveCamera()) : nullptr;
        if (!camera)
            return;
        CVector3 local;
        switch (def.GetTypeCode())
        {
        case CParamDef::kTypeOrientation:
            local = ParamLoad<CXForm>(value).position;
            break;
        case CParamDef::kTypeBox:
        {
            const CBox box = ParamLoad<CBox>(value);
            local = (box.min + box.max) * 0.5f;
            break;
        }
        default:
            local = ParamLoad<CVector3>(value);
            break;
        }
        const CVector3 point = FocusTransform().TransformPoint(local);
        CXForm view = camera->GetView().m_XForm;
        CVector3 toward = point - view.position;
        // With the camera exactly on the point there is no direction to take, so its own first
        // axis is used.
        if (!toward.Normalize())
            toward = Vec3Normalized(view.Row(0));
        // Backs off 5 units along that direction, so the camera keeps the side it looked from. The
        // position is set before LookAt turns the view to the point.
        view.position = point - toward * kFocusDistance;
        view.LookAt(point, {0.0f, 0.0f, 1.0f});
        if (auto* observer = dynamic_cast<CObserverCam*>(camera))
            observer->Place(view);
        else
            camera->GetView().m_XForm = view;
    }

    static std::vector<float> Floats(const CParamDef& def, const void* value)
    {
        std::vector<float> floats(def.GetDataSize() / sizeof(float));
        std::memcpy(floats.data(), value, floats.size() * sizeof(float));
        return floats;
    }

    // The names stand in the same order as the numbers of ToFields and FromFields, 3 for a point,
    // 6 for a box and 10 for a frame; a field added here needs its number in both.
    static const std::vector<const char*>& FieldNames(const CParamDef& def)
    {
        static const std::vector<const char*> point = {"EditX", "EditY", "EditZ"};
        static const std::vector<const char*> box = {"EditX",  "EditY",  "EditZ",
                                                     "EditDX", "EditDY", "EditDZ"};
        static const std::vector<const char*> frame = {"EditX",  "EditY",  "EditZ", "ScaleX",
                                                       "ScaleY", "ScaleZ", "AxisX", "AxisY",
                                                       "AxisZ",  "Angle"};
        switch (def.GetTypeCode())
        {
        case CParamDef::kTypeBox:
            return box;
        case CParamDef::kTypeOrientation:
            return frame;
        default:
            return point;
        }
    }

    // What the fields show: a point; a box's centre and size; a frame's
    // position, the lengths of its rows and the rotation of the rows made
    // unit as an axis and an angle in degrees.
    static std::vector<float> ToFields(const CParamDef& def, const void* value)
    {
        const std::vector<float> f = Floats(def, value);
        switch (def.GetTypeCode())
        {
        case CParamDef::kTypeBox:
            // The floats are the minimum corner, then the maximum. Corners of 1 and 3 on an axis
            // show as centre 2 and size 2.
            return {(f[0] + f[3]) * 0.5f, (f[1] + f[4]) * 0.5f, (f[2] + f[5]) * 0.5f,
                    f[3] - f[0],          f[4] - f[1],          f[5] - f[2]};
        case CParamDef::kTypeOrientation:
        {
            const CXForm frame = ParamLoad<CXForm>(value);
            COrientation unit = frame.orientation;
            float scale[3];
            for (int i = 0; i < 3; ++i)
            {
                // The scale is the length of a row. The rows are made unit before the quaternion
                // is taken from them; a row of length 0 is left alone rather than divided by 0.
                scale[i] = std::sqrt(Vec3Dot(unit.row[i], unit.row[i]));
                if (scale[i] > 0.0f)
                    unit.row[i] = unit.row[i] * (1.0f / scale[i]);
            }
            CQuaternion rotation;
            rotation.FromOrientation(unit);
            CVector3 axis;
            float angle = 0.0f;
            rotation.ToAxisAngle(axis, angle);
            // 57.295776 turns radians into degrees, and the angle ends up at index 9, where
            // FromFields looks for it.
            return {frame.position.x, frame.position.y,  frame.position.z, scale[0],
                    scale[1],         scale[2],          axis.x,           axis.y,
                    axis.z,           angle * 57.295776f};
        }
        default:
            return f;
        }
    }

    // The reverse of ToFields: t has the same layout, and the value is written anew from it.
    static void FromFields(const CParamDef& def, const std::vector<float>& t, void* value)
    {
        switch (def.GetTypeCode())
        {
        case CParamDef::kTypeBox:
        {
            // Centre 2 and size 1 give 1.5 to 2.5; the minimum corner goes first, as ToFields
            // reads it.
            const float box[6] = {t[0] - t[3] * 0.5f, t[1] - t[4] * 0.5f, t[2] - t[5] * 0.5f,
                                  t[0] + t[3] * 0.5f, t[1] + t[4] * 0.5f, t[2] + t[5] * 0.5f};
            std::memcpy(value, box, sizeof(box));
            return;
        }
        case CParamDef::kTypeOrientation:
        {
            CXForm frame;
            CVector3 axis = {t[6], t[7], t[8]};
            // A typed axis need not be unit length; one of 0 means no rotation.
            const float length = std::sqrt(Vec3Dot(axis, axis));
            if (length > 0.0f)
                frame.orientation.FromAxisAngle(axis * (1.0f / length), t[9] * 0.017453292f);
            else
                frame.orientation.SetIdentity();
            // The scale goes on after the rotation is built, since building it sets the rows anew.
            for (int i = 0; i < 3; ++i)
                frame.orientation.row[i] = frame.orientation.row[i] * t[3 + size_t(i)];
            frame.position = {t[0], t[1], t[2]};
            ParamStore(value, frame);
            return;
        }
        default:
            std::memcpy(value, t.data(),
                        std::min(t.size() * sizeof(float), size_t(def.GetDataSize())));
        }
    }

    std::map<const CParamDef*, State> m_States;
};

struct CPanels
{
    CBoolPanel boolean;
    CIntegerPanel integer;
    CNumberPanel number;
    CTextPanel text;
    CColorPanel colour;
    CVectorPanel vector;
    CPickToolPanel pickTools;
    CVectorFieldsPanel vectorFields;
};

constexpr int32_t kPickToolTypes[] = {CParamDef::kType3DVector, CParamDef::kTypeOrientation,
                                      CParamDef::kTypeBox};

CPanels& Panels()
{
    // Built on first use and kept to the end of the program, because SetEditHandler is given the
    // addresses of its members.
    static CPanels panels;
    return panels;
}
} // namespace

// Strings and string table IDs share the text handler, and 2D and 4D vectors the fields handler.
// The choice, file and path panels are registered by functions of their own.
void InstallParamEditPanels()
{
    CPanels& panels = Panels();
    CParamDef::SetEditHandler(CParamDef::kTypeBoolean, &panels.boolean);
    CParamDef::SetEditHandler(CParamDef::kTypeInteger, &panels.integer);
    CParamDef::SetEditHandler(CParamDef::kTypeNumber, &panels.number);
    CParamDef::SetEditHandler(CParamDef::kTypeString, &panels.text);
    CParamDef::SetEditHandler(CParamDef::kTypeStringTableID, &panels.text);
    CParamDef::SetEditHandler(CParamDef::kTypeColor, &panels.colour);
    CParamDef::SetEditHandler(CParamDef::kTypeVector, &panels.vector);
    for (int32_t code : kPickToolTypes)
        CParamDef::SetEditHandler(code, &panels.pickTools);
    CParamDef::SetEditHandler(CParamDef::kType2DVector, &panels.vectorFields);
    CParamDef::SetEditHandler(CParamDef::kType4DVector, &panels.vectorFields);
    InstallChoicePanels(true);
    InstallFilePanel(true);
    InstallPathPanel(true);
}

// Every type code set above has to be cleared here too, or its definitions would keep their
// handler after removal. The handler objects themselves live on with their states, so installing
// again registers the same ones.
void RemoveParamEditPanels()
{
    for (int32_t code :
         {CParamDef::kTypeBoolean, CParamDef::kTypeInteger, CParamDef::kTypeNumber,
          CParamDef::kTypeString, CParamDef::kTypeStringTableID, CParamDef::kTypeColor,
          CParamDef::kTypeVector, CParamDef::kType2DVector, CParamDef::kType4DVector})
        CParamDef::SetEditHandler(code, nullptr);
    for (int32_t code : kPickToolTypes)
        CParamDef::SetEditHandler(code, nullptr);
    InstallChoicePanels(false);
    InstallFilePanel(false);
    InstallPathPanel(false);
}

const std::vector<const char*>& ParamEditPanelNames()
{
    static const std::vector<const char*> names = {
        "BooleanEdit",  "SingleValue",     "ColorEdit", "4DVectorEdit",
        "3DVectorEdit", "OrientationEdit", "BoxEdit",   "EnumEdit",
        "PathEdit",     "VectorEdit",      "File"};
    return names;
}
