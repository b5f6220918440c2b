/*
 * Turns input events and the command line into changes of one process-wide set of debug switches.
 * MatchTypedDebugWords hands an event to a direct toggle, a control sequence or the matchers of
 * the hidden words; a completed match sets or flips switches, or opens an editor. Switches changed
 * by an event are announced through the message sink. The sink, the editor openers and the channel
 * source are pointers installed from outside, and null stands for none.
 */
#include "core/DebugSwitches.h"

#include "core/InputEvent.h"
#include "platform/DebugPrint.h"
#include "platform/Input.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

// The order must follow EDebugWord, whose values index this array and m_WordPositions alike. No
// word has the same letter twice in a row, because MatchTypedDebugWords drops repeats and could
// not match it.
const char* const kDebugWords[kDebugWordCount] = {
    "ZedProbe", "MotorTracer", "PlayProbe", "GrantBonuses", "FilmRecorder",
    "ZedTune",  "QTune",       "CalmPoint", "TraceAI",
};

// These values must lie within 27 to 31, and those of the second sequence within 33 to 37, the
// ranges MatchTypedDebugWords passes on.
const int kDebugFirstSequence[kDebugSequenceLength] = {27, 29, 31, 28, 27, 30, 31, 29};
const int kDebugSecondSequence[kDebugSequenceLength] = {33, 36, 34, 37, 33, 35, 37, 36};

namespace
{

int UpperCase(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Advances a control sequence; true when it completed.
bool AdvanceSequence(int control, const int* sequence, int& position)
{
    if (control == sequence[position])
    {
        if (++position == kDebugSequenceLength)
        {
            position = 0;
            return true;
        }
        return false;
    }
    // A wrong control can still be the first step of a new try: with 30 expected at position 5, a
    // 27 gives position 1 and a 29 gives 0.
    position = control == sequence[0] ? 1 : 0;
    return false;
}

void SwitchOn(uint8_t& flag, const char* text)
{
    flag = 1;
    ShowDebugSwitchMessage(text);
}

void Flip(uint8_t& flag, const char* enabled, const char* disabled)
{
    flag = !flag;
    ShowDebugSwitchMessage(flag ? enabled : disabled);
}

// Whether the word appears in the line, letters compared without regard to
// case (the command line's characters with bit 0x20 set).
bool ContainsWord(const char* line, const char* word)
{
    const size_t wordLength = std::char_traits<char>::length(word);
    for (const char* start = line; *start; ++start)
    {
        size_t i = 0;
        // Testing start[i] first makes a word that runs past the end of the line fail at the
        // terminator, so nothing beyond it is read.
        while (i < wordLength && start[i] &&
               (start[i] | 0x20) == (std::tolower(static_cast<unsigned char>(word[i])) | 0x20))
            ++i;
        if (i == wordLength)
            return true;
    }
    return false;
}

// The engine, game, cheats and movie capture words only switch on, while AI debugging and safe
// mouse flip. Each known word ends in ResetDebugWordKeys, directly or through
// ShowDebugSwitchMessage.
void RunWordAction(int word)
{
    CDebugSwitches& s = GetDebugSwitches();
    switch (word)
    {
    case kDebugWordAll:
        ToggleAllDebugging();
        break;
    case kDebugWordEngine:
        SwitchOn(s.m_bEngineDebugging, "Engine Debugging enabled.");
        break;
    case kDebugWordGame:
        SwitchOn(s.m_bGameDebugging, "Game Debugging enabled.");
        break;
    case kDebugWordCheats:
        SwitchOn(s.m_bCheats, "Cheats enabled.");
        break;
    case kDebugWordMovieCapture:
        SwitchOn(s.m_bMovieCapture, "Movie Capture enabled.");
        break;
    case kDebugWordParamEditor:
        OpenEditNavigator();
        ResetDebugWordKeys();
        break;
    case kDebugWordBitmapEditor:
        OpenBitmapEditor();
        ResetDebugWordKeys();
        break;
    case kDebugWordSafeMouse:
        // Shown on the message list only: no debug output line.
        s.m_bSafeMouse = !s.m_bSafeMouse;
        ShowDebugMessageLine(s.m_bSafeMouse ? "Safe Mouse enabled." : "Safe Mouse disabled.");
        ResetDebugWordKeys();
        break;
    case kDebugWordAIDebugging:
        Flip(s.m_bAIDebugging, "AI Debugging enabled.", "AI Debugging disabled.");
        break;
    default:
        break;
    }
}

} // namespace

CDebugSwitches& GetDebugSwitches()
{
    static CDebugSwitches s_Switches;
    return s_Switches;
}

// Works like AdvanceSequence, with the terminator as the end of the word. For "QTune", Q and T
// bring the position to 2; another Q then gives 1 and an X gives 0.
bool AdvanceWordMatch(int character, const char* word, int& position)
{
    if (character == UpperCase(static_cast<unsigned char>(word[position])))
    {
        ++position;
        if (word[position] == '\0')
        {
            position = 0;
            return true;
        }
        return false;
    }
    position = character == UpperCase(static_cast<unsigned char>(word[0])) ? 1 : 0;
    return false;
}

void MatchTypedDebugWords(const CInputEvent& event)
{
    CDebugSwitches& s = GetDebugSwitches();
    const int control = event.m_Control;
    if (control == kDebugControlToggleAll)
    {
        ToggleAllDebugging();
        return;
    }
    if (control == kDebugControlToggleCheats)
    {
        Flip(s.m_bCheats, "Cheats enabled.", "Cheats disabled.");
        return;
    }
    if (control >= kDebugControlFirstSequenceLow && control <= kDebugControlFirstSequenceHigh)
    {
        if (AdvanceSequence(control, kDebugFirstSequence, s.m_FirstSequencePosition))
            ToggleAllDebugging();
        return;
    }
    if (control >= kDebugControlSecondSequenceLow && control <= kDebugControlSecondSequenceHigh)
    {
        if (AdvanceSequence(control, kDebugSecondSequence, s.m_SecondSequencePosition))
            SwitchOn(s.m_bCheats, "Cheats enabled.");
        return;
    }
    if (control != kTypedKeyControl)
        return;

    // The typed character arrives as a float in m_Y. The negated test also turns away NaN, whose
    // conversion to int would be undefined.
    const float typed = event.m_Y;
    if (!(typed >= 1.0f) || typed > 255.0f)
        return;
    const int character = UpperCase(int(typed));
    // A held or doubled letter counts once.
    if (character == s.m_LastTypedCharacter)
        return;
    s.m_LastTypedCharacter = character;
    // Each matcher sees the character, so words with a common start, such as ZedProbe and ZedTune,
    // advance side by side until they part.
    for (int word = 0; word < kDebugWordCount; ++word)
    {
        if (AdvanceWordMatch(character, kDebugWords[word], s.m_WordPositions[word]))
            RunWordAction(word);
    }
}

void ToggleAllDebugging()
{
    CDebugSwitches& s = GetDebugSwitches();
    // Engine debugging alone decides: with it off and cheats already on, all three go on. Movie
    // capture, AI debugging and safe mouse keep their state.
    const uint8_t on = s.m_bEngineDebugging ? 0 : 1;
    s.m_bEngineDebugging = on;
    s.m_bGameDebugging = on;
    s.m_bCheats = on;
    ShowDebugSwitchMessage(on ? "All Debugging enabled." : "All Debugging disabled.");
}

namespace
{
// Installed by the world on the main thread, where the switches change.
DebugMessageSink g_DebugMessageSink = nullptr;
} // namespace

DebugMessageSink SetDebugMessageSink(DebugMessageSink sink)
{
    DebugMessageSink previous = g_DebugMessageSink;
    g_DebugMessageSink = sink;
    return previous;
}

void ShowDebugMessageLine(const char* text)
{
    if (g_DebugMessageSink)
        g_DebugMessageSink(text);
}

void ShowDebugSwitchMessage(const char* text)
{
    ShowDebugMessageLine(text);
    DebugPrintf("%s\n", text);
    ResetDebugWordKeys();
}

void ResetDebugWordKeys()
{
    bool seen[26] = {};
    for (const char* word : kDebugWords)
    {
        for (const char* c = word; *c; ++c)
        {
            const int letter = UpperCase(static_cast<unsigned char>(*c));
            if (letter < 'A' || letter > 'Z' || seen[letter - 'A'])
                continue;
            seen[letter - 'A'] = true;
            platform::QueryAsyncKey(letter);
        }
    }
}

void ParseDebugCommandLine(const char* commandLine)
{
    // AI debugging, safe mouse and the match positions are left as they are. A line holding both
    // words turns on all four switches, because the game word is tried only when the other is
    // absent.
    ResetDebugWordKeys();
    CDebugSwitches& s = GetDebugSwitches();
    s.m_bEngineDebugging = s.m_bGameDebugging = s.m_bCheats = s.m_bMovieCapture = 0;
    const char* line = commandLine ? commandLine : "";
    if (ContainsWord(line, kDebugWords[kDebugWordAll]))
        s.m_bEngineDebugging = s.m_bGameDebugging = s.m_bCheats = s.m_bMovieCapture = 1;
    else if (ContainsWord(line, kDebugWords[kDebugWordGame]))
        s.m_bGameDebugging = 1;
}

namespace
{
// Installed by the program at start-up, on the main thread, where the typed
// words are matched too.
DebugEditorOpener g_OpenEditNavigator = nullptr;
DebugEditorOpener g_OpenBitmapEditor = nullptr;
} // namespace

void SetEditNavigatorOpener(DebugEditorOpener opener)
{
    g_OpenEditNavigator = opener;
}

void SetBitmapEditorOpener(DebugEditorOpener opener)
{
    g_OpenBitmapEditor = opener;
}

void OpenEditNavigator()
{
    if (g_OpenEditNavigator)
        g_OpenEditNavigator();
}

void OpenBitmapEditor()
{
    if (g_OpenBitmapEditor)
        g_OpenBitmapEditor();
}

float StepDebugGamma(float gamma, float step)
{
    return std::clamp(gamma + step, 0.01f, 100.0f);
}

namespace
{
const int32_t* g_pDebugChannel = nullptr;
}

// Keeps the pointer and reads through it at each query, so a changed channel counts at once; the
// owner must pass null before its variable goes away.
void SetDebugChannelSource(const int32_t* channel)
{
    g_pDebugChannel = channel;
}

int GetDebugChannel()
{
    return g_pDebugChannel ? *g_pDebugChannel : 0;
}

void DebugPrintOnChannel(int channel, const char* format, ...)
{
    if (channel != GetDebugChannel())
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The finished text goes through "%s" so that percent signs in it are not read as format codes
    // again.
    DebugPrintf("%s", buffer);
}
