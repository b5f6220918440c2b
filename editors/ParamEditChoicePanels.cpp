// The choice panel "EnumEdit" of enumerations, sounds and polymorphic
// values: the choices in "ListBox", the value's name in "CurrentValue", and
// "ChangeButton" to make the highlighted line the value.
#include "editors/ParamEditPanels.h"

#include "assets/EnumParamDef.h"
#include "assets/FunctionNodeParamDef.h"
#include "assets/ParamDef.h"
#include "assets/PolyParamDef.h"
#include "assets/ScriptTypeListParamDef.h"
#include "assets/SoundParamDef.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "editors/ParamEditWidgets.h"
#include "mesh/MeshInstance.h"
#include "render/RenderContext.h"
#include "sound/SoundMan.h"
#include "ui/3DUIButton.h"
#include "ui/3DUITextField.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

using namespace param_edit;

namespace
{
// The lists stand on dark blue: their lines read in white, and a line
// coloured by its kind (a sound's category, a module's) in a pale tint of
// that colour. Black and greys, which mark no kind, read as white.
constexpr uint32_t kChoiceWhite = 0xFFFFFFFFu;

uint32_t ReadableOnList(uint32_t colour)
{
    const uint32_t red = (colour >> 16) & 0xFFu;
    const uint32_t green = (colour >> 8) & 0xFFu;
    const uint32_t blue = colour & 0xFFu;
    if (red == green && green == blue)
        return kChoiceWhite;
    // Three quarters of the way to white.
    auto pale = [](uint32_t channel) { return 255u - (255u - channel) / 4u; };
    return 0xFF000000u | (pale(red) << 16) | (pale(green) << 8) | pale(blue);
}

// Fills the list, highlights a line, and shows the value's name and the
// change button.
void ShowChoices(C3DUIElement* panel, const std::vector<std::string>& lines,
                 const std::vector<uint32_t>& colours, int32_t highlighted,
                 const std::string& current)
{
    SetListLines(FindList(panel, "ListBox"), lines, colours, highlighted);
    SetText(FindField(panel, "CurrentValue"), current);
    SetState(FindButton(panel, "ChangeButton"), UIState::kNormal);
}

// True when "ChangeButton" was clicked; it is set back to normal.
bool TakeChangeClick(C3DUIElement* panel)
{
    C3DUIButton* button = FindButton(panel, "ChangeButton");
    if (!IsOn(button))
        return false;
    SetState(button, UIState::kNormal);
    return true;
}

// The highlighted line when it is one of count lines; -1 otherwise (no
// line highlighted, or a line past the choices).
int32_t ChosenLine(C3DUIElement* panel, size_t count)
{
    const int32_t line = GetListLine(FindList(panel, "ListBox"));
    return line >= 0 && size_t(line) < count ? line : -1;
}

class CEnumPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        const auto* names = dynamic_cast<const CEnumParamDef*>(&def);
        C3DUIElement* panel = def.GetEditPanel();
        if (!names)
            return;
        std::vector<std::string> lines;
        for (int32_t i = 0; i < names->GetNumValues(); ++i)
            lines.emplace_back(names->GetValueName(i));
        const int32_t index = ParamLoad<int32_t>(value);
        SetText(FindField(panel, "Info1"), "");
        SetText(FindField(panel, "Info2"), "");
        ShowChoices(panel, lines, std::vector<uint32_t>(lines.size(), kChoiceWhite), index,
                    names->GetValueName(index));
    }
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        const auto* names = dynamic_cast<const CEnumParamDef*>(&def);
        C3DUIElement* panel = def.GetEditPanel();
        if (!names || !TakeChangeClick(panel))
            return false;
        const int32_t line = ChosenLine(panel, size_t(names->GetNumValues()));
        if (line < 0 || line == ParamLoad<int32_t>(value))
            return false;
        ParamStore<int32_t>(value, line);
        SetText(FindField(panel, "CurrentValue"), names->GetValueName(line));
        return true;
    }
};

// The sounds of the sound manager after "NONE", coloured by category; a
// newly highlighted line plays its sound at once, stopping the one before.
class CSoundPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        State& state = m_States[&def];
        StopPreview(state);
        state.soundIds.assign(1, -1);
        std::vector<std::string> lines = {"NONE"};
        std::vector<uint32_t> colours = {kChoiceWhite};
        if (CSoundMan* sounds = GetSoundMan())
        {
            std::vector<int32_t> cues;
            sounds->ListBankCues(cues, nullptr);
            for (int32_t cue : cues)
            {
                state.soundIds.push_back(cue);
                lines.emplace_back(CSoundParamDef::GetSoundNameText(cue));
                colours.push_back(ReadableOnList(CategoryColour(sounds->GetCueCategory(cue))));
            }
        }
        const int32_t soundId = ParamLoad<int32_t>(value);
        // The value's own line is heard only once the user moves away and
        // back.
        state.previewedLine = CSoundParamDef::IndexOfSound(state.soundIds, soundId);
        ShowChoices(def.GetEditPanel(), lines, colours, state.previewedLine,
                    CSoundParamDef::GetSoundNameText(soundId));
    }
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        State& state = m_States[&def];
        C3DUIElement* panel = def.GetEditPanel();
        const int32_t line = ChosenLine(panel, state.soundIds.size());
        if (TakeChangeClick(panel))
        {
            if (line < 0 || state.soundIds[size_t(line)] == ParamLoad<int32_t>(value))
                return false;
            const int32_t soundId = state.soundIds[size_t(line)];
            ParamStore<int32_t>(value, soundId);
            SetText(FindField(panel, "CurrentValue"), CSoundParamDef::GetSoundNameText(soundId));
            return true;
        }
        const int32_t highlighted = GetListLine(FindList(panel, "ListBox"));
        if (highlighted != state.previewedLine)
        {
            StopPreview(state);
            state.previewedLine = highlighted;
            CSoundMan* sounds = GetSoundMan();
            if (sounds && line >= 0 && state.soundIds[size_t(line)] != -1)
                state.previewHandle =
                    sounds->PlayCue(state.soundIds[size_t(line)], uint32_t(-1), -1, 0, 0);
        }
        return false;
    }
    void CloseEditor(CParamDef& def, void* /*value*/) override
    {
        if (auto found = m_States.find(&def); found != m_States.end())
            StopPreview(found->second);
    }
    void ForgetDefinition(const CParamDef& def) override
    {
        if (auto found = m_States.find(&def); found != m_States.end())
        {
            StopPreview(found->second);
            m_States.erase(found);
        }
    }

private:
    struct State
    {
        std::vector<int32_t> soundIds; // one per line
        int32_t previewHandle = -1;
        int32_t previewedLine = -1;
    };

    static uint32_t CategoryColour(int category)
    {
        static constexpr uint32_t kColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                                 0xFF00FFFFu};
        return category >= 0 && category < 4 ? kColours[category] : 0xFF000000u;
    }
    static void StopPreview(State& state)
    {
        if (state.previewHandle != -1)
            if (CSoundMan* sounds = GetSoundMan())
                sounds->StopSound(state.previewHandle);
        state.previewHandle = -1;
    }

    std::map<const CParamDef*, State> m_States;
};

// The types of a polymorphic value, after "NULL" when it may have none; a
// change gives the value a fresh value of the chosen type.
class CPolyPanel : public CParamEditHandler
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        const auto* poly = dynamic_cast<const CPolyParamDef*>(&def);
        C3DUIElement* panel = def.GetEditPanel();
        if (!poly)
            return;
        std::vector<std::string> lines;
        std::vector<uint32_t> colours;
        CColor colour;
        if (poly->AllowsNone())
        {
            lines.emplace_back("NULL");
            colours.push_back(ReadableOnList(poly->GetTypeColor(colour, -1).GetWord()));
        }
        for (int32_t i = 0; i < poly->GetNumTypes(); ++i)
        {
            lines.emplace_back(poly->GetTypeName(i));
            colours.push_back(ReadableOnList(poly->GetTypeColor(colour, i).GetWord()));
        }
        SetText(FindField(panel, "Info1"), poly->HasCategories() ? "Category:" : "");
        const int32_t type = CPolyParamDef::GetTypeIndex(value);
        const int32_t line = poly->IsValidType(type) ? type + FirstTypeLine(*poly) : 0;
        ShowChoices(panel, lines, colours, line, TypeName(*poly, type));
        ShowCategory(*poly, type);
    }
    bool UpdateEditor(CParamDef& def, void* value, float /*seconds*/) override
    {
        const auto* poly = dynamic_cast<const CPolyParamDef*>(&def);
        C3DUIElement* panel = def.GetEditPanel();
        if (!poly || !TakeChangeClick(panel))
            return false;
        const int32_t first = FirstTypeLine(*poly);
        const int32_t line = ChosenLine(panel, size_t(poly->GetNumTypes() + first));
        if (line < 0)
            return false;
        const int32_t type = line - first;
        int32_t old = CPolyParamDef::GetTypeIndex(value);
        if (!poly->IsValidType(old))
            old = -1;
        if (type == old)
            return false;
        // The AI's types hand the old value to the new one when it can hold
        // it (an action becoming a container keeps the action inside).
        if (const auto* scripts = dynamic_cast<const CScriptTypeListParamDef*>(poly))
            scripts->ChangeType(value, type);
        else
            poly->SetType(value, type);
        SetText(FindField(panel, "CurrentValue"), TypeName(*poly, type));
        ShowCategory(*poly, type);
        return true;
    }

private:
    static int32_t FirstTypeLine(const CPolyParamDef& poly) { return poly.AllowsNone() ? 1 : 0; }
    static std::string TypeName(const CPolyParamDef& poly, int32_t type)
    {
        return poly.IsValidType(type) ? poly.GetTypeName(type) : "NULL";
    }
    static void ShowCategory(const CPolyParamDef& poly, int32_t type)
    {
        const char* category =
            poly.HasCategories() && poly.IsValidType(type) ? poly.GetTypeCategory(type) : nullptr;
        SetText(FindField(poly.GetEditPanel(), "Info2"), category ? category : "");
    }
};

// A function's kinds as any polymorphic value's, and its graph over
// x = 0 to 1 drawn beside them at the panel's node every frame, named with
// the range it spans under it.
class CFunctionPanel : public CPolyPanel
{
public:
    void CreateEditor(CParamDef& def, void* value) override
    {
        CPolyPanel::CreateEditor(def, value);
        ShowRange(def, value);
    }
    bool UpdateEditor(CParamDef& def, void* value, float seconds) override
    {
        if (!CPolyPanel::UpdateEditor(def, value, seconds))
            return false;
        ShowRange(def, value);
        return true;
    }
    void DrawEditorPanel(CParamDef& def, CRenderContext* renderContext, void* value) override
    {
        C3DUIElement* panel = def.GetEditPanel();
        CMeshInstance* node = panel ? panel->GetMeshInstance() : nullptr;
        if (!renderContext || !node || !value)
            return;
        const FunctionGraph graph = SampleFunctionGraph(value);
        const CXForm& world = node->GetWorldXForm();
        // The frame's first axis runs to the right of the screen (-y of
        // the node), its second up (+z); the lines lie a little in front.
        auto at = [&](float across, float up)
        {
            return world.TransformPoint(
                {1.0f, -(across - kOriginBack) * kUnit, (up - kOriginDown) * kUnit});
        };
        CRenderContext& context = *renderContext;
        for (size_t i = 1; i < graph.heights.size(); ++i)
        {
            const float x0 = float(i - 1) / float(kLastSample);
            const float x1 = float(i) / float(kLastSample);
            context.DrawLine(at(x0 * kWidth, graph.heights[i - 1] * kHeight),
                             at(x1 * kWidth, graph.heights[i] * kHeight), kCurveBlue);
        }
        const float zero = graph.zeroHeight * kHeight;
        context.DrawLine(at(0.0f, zero), at(kWidth, zero), kAxisWhite);
        context.DrawLine(at(0.0f, 0.0f), at(0.0f, kHeight), kAxisWhite);
    }

private:
    static constexpr int kLastSample = 32;
    struct FunctionGraph
    {
        // Each sample's height in the frame, 0 at the bottom and 1 at the
        // top; and the height of the value 0.
        std::array<float, kLastSample + 1> heights{};
        float zeroHeight = 0.0f;
        // The values at the bottom and the top.
        float low = 0.0f;
        float high = 0.0f;
    };

    static void ShowRange(CParamDef& def, void* value)
    {
        const FunctionGraph graph = SampleFunctionGraph(value);
        std::string caption = "Graph of x = 0 to 1: " + FormatNumber("%g", graph.low);
        if (graph.high > graph.low)
            caption += " to " + FormatNumber("%g", graph.high);
        SetText(FindField(def.GetEditPanel(), "Info2"), caption);
    }

    // The function at x = i / 32. The range holds 0 and every sample; a
    // range that is not empty reaches at least to -1 below 0 and to 1
    // above it, and the samples are scaled into it.
    static FunctionGraph SampleFunctionGraph(const void* value)
    {
        FunctionGraph graph;
        float low = 0.0f, high = 0.0f;
        for (int i = 0; i <= kLastSample; ++i)
        {
            const float sample = EvaluateFunctionNode(value, float(i) / float(kLastSample));
            graph.heights[size_t(i)] = sample;
            low = std::min(low, sample);
            high = std::max(high, sample);
        }
        if (!(high > low))
            return graph;
        if (low < 0.0f && low > -1.0f)
            low = -1.0f;
        if (high > 0.0f && high < 1.0f)
            high = 1.0f;
        for (float& height : graph.heights)
            height = (height - low) / (high - low);
        graph.zeroHeight = -low / (high - low);
        graph.low = low;
        graph.high = high;
        return graph;
    }

    // The frame is 5 units wide and 3 high, its origin 2 units left of and
    // 1.5 below the node; a unit is this many of the interface's pixels.
    static constexpr float kUnit = 20.0f;
    static constexpr float kWidth = 5.0f;
    static constexpr float kHeight = 3.0f;
    static constexpr float kOriginBack = 2.0f;
    static constexpr float kOriginDown = 1.5f;
    static constexpr uint32_t kCurveBlue = 0xFF0000FFu;
    static constexpr uint32_t kAxisWhite = 0xFFFFFFFFu;
};

struct CChoicePanels
{
    CEnumPanel enumeration;
    CSoundPanel sound;
    CPolyPanel poly;
    CFunctionPanel function;
};

CChoicePanels& ChoicePanels()
{
    static CChoicePanels panels;
    return panels;
}

constexpr int32_t kPolyTypeCodes[] = {CParamDef::kTypePredicate, CParamDef::kTypeScript,
                                      CParamDef::kTypeParticleMod};
} // namespace

namespace param_edit
{
void InstallChoicePanels(bool install)
{
    CChoicePanels& panels = ChoicePanels();
    CParamDef::SetEditHandler(CParamDef::kTypeEnum, install ? &panels.enumeration : nullptr);
    CParamDef::SetEditHandler(CParamDef::kTypeSound, install ? &panels.sound : nullptr);
    for (int32_t code : kPolyTypeCodes)
        CParamDef::SetEditHandler(code, install ? &panels.poly : nullptr);
    CParamDef::SetEditHandler(CParamDef::kTypeFunction, install ? &panels.function : nullptr);
}
} // namespace param_edit
