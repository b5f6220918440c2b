#include "editors/ParamEditPanels.h"

#include "assets/LimitNumberParamDef.h"
#include "assets/ParamDef.h"
#include "assets/StringParamDef.h"
#include "assets/VectorParamDef.h"
#include "core/InputEvent.h"
#include "core/math/Color.h"
#include "editors/NumberRepeat.h"
#include "editors/ParamEditWidgets.h"
#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <utility>

using namespace param_edit;

namespace
{
// Input control of the Insert key in the default bindings.
constexpr int32_t kPanelControlInsert = 15;

// Every number panel steps on the one timer; turning from one button to
// the other starts it again, so the new direction steps at once.
CNumberRepeat g_NumberRepeat;
int g_RepeatDirection = 0;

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
    if (field && (force || !field->IsSelected()) && GetText(field) != text)
        SetText(field, text);
}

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
        if (field && field->IsSelected() && ParseInteger(GetText(field), typed))
            now = int32_t(std::clamp<int64_t>(typed, INT32_MIN, INT32_MAX));
        const int direction = HeldDirection(def.GetEditPanel());
        const bool stepped = RepeatStep(seconds, direction);
        if (stepped)
            now = CNumberRepeat::StepInteger(now, direction);
        ParamStore<int32_t>(value, now);
        ShowValue(field, FormatInt(now), stepped);
        return now != old;
    }
};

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
        if (const auto* limited = dynamic_cast<const CLimitNumberParamDef*>(&def))
            now = limited->Limit(now);
        ParamStore<float>(value, now);
        ShowValue(field, FormatNumber("%.3f", now), stepped);
        return now != old;
    }
};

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
    struct State
    {
        float hue = 0.0f;
        float saturation = 0.0f;
        float brightness = 0.0f;
    };

    void CreateEditor(CParamDef& def, void* value) override
    {
        const CColor colour = CColor::FromWord(ParamLoad<uint32_t>(value));
        const int channels[4] = {colour.r, colour.g, colour.b, colour.a};
        for (int i = 0; i < 4; ++i)
            if (C3DUITextField* field = FindField(def.GetEditPanel(), kFields[i]))
            {
                field->SetNumericOnly(true);
                SetText(field, std::to_string(channels[i]));
            }
        Remember(def, colour);
    }
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        int channels[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            C3DUITextField* field = FindField(def.GetEditPanel(), kFields[i]);
            int64_t typed = 0;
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
    void ForgetDefinition(const CParamDef& def) override { m_States.erase(&def); }

    const State* Find(const CParamDef& def) const
    {
        auto found = m_States.find(&def);
        return found == m_States.end() ? nullptr : &found->second;
    }

private:
    static constexpr const char* kFields[4] = {"EditX", "EditY", "EditZ", "EditW"};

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
        if (!vector || !event || event->m_Control != kPanelControlInsert)
            return false;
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

struct CPanels
{
    CBoolPanel boolean;
    CIntegerPanel integer;
    CNumberPanel number;
    CTextPanel text;
    CColorPanel colour;
    CVectorPanel vector;
};

CPanels& Panels()
{
    static CPanels panels;
    return panels;
}
} // namespace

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
    InstallChoicePanels(true);
}

void RemoveParamEditPanels()
{
    for (int32_t code : {CParamDef::kTypeBoolean, CParamDef::kTypeInteger, CParamDef::kTypeNumber,
                         CParamDef::kTypeString, CParamDef::kTypeStringTableID,
                         CParamDef::kTypeColor, CParamDef::kTypeVector})
        CParamDef::SetEditHandler(code, nullptr);
    InstallChoicePanels(false);
}

const std::vector<const char*>& ParamEditPanelNames()
{
    static const std::vector<const char*> names = {
        "BooleanEdit",  "SingleValue",     "ColorEdit", "4DVectorEdit",
        "3DVectorEdit", "OrientationEdit", "BoxEdit",   "EnumEdit",
        "PathEdit",     "VectorEdit",      "File"};
    return names;
}
