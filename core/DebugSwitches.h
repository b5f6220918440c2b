#pragma once

#include <cstdint>

class CInputEvent;

// Debug controls of the binding table. Only the 2D-UI hide control has a
// default key.
constexpr int kDebugControlHide2DUI = 25;
constexpr int kDebugControlToggleAll = 26;
constexpr int kDebugControlFirstSequenceLow = 27;
constexpr int kDebugControlFirstSequenceHigh = 31;
constexpr int kDebugControlToggleCheats = 32;
constexpr int kDebugControlSecondSequenceLow = 33;
constexpr int kDebugControlSecondSequenceHigh = 37;
constexpr int kDebugControlOverlayPage = 38;
constexpr int kDebugControlProfileTicks = 39;

// The hidden words, in the order their matchers run.
enum EDebugWord
{
    kDebugWordAll,
    kDebugWordEngine,
    kDebugWordGame,
    kDebugWordCheats,
    kDebugWordMovieCapture,
    kDebugWordParamEditor,
    kDebugWordBitmapEditor,
    kDebugWordSafeMouse,
    kDebugWordAIDebugging,
    kDebugWordCount
};

extern const char* const kDebugWords[kDebugWordCount];

// The two eight-step control sequences: the first toggles all debugging, the
// second switches cheats on.
constexpr int kDebugSequenceLength = 8;
extern const int kDebugFirstSequence[kDebugSequenceLength];
extern const int kDebugSecondSequence[kDebugSequenceLength];

// The process-wide debug switches, all off at start, and the state of their
// matchers. Typed words, debug controls and the command line switch them;
// the engine's debug aids test them.
struct CDebugSwitches
{
    uint8_t m_bEngineDebugging = 0; // profiler keys, layer listing, engine debug displays
    uint8_t m_bGameDebugging = 0;
    uint8_t m_bCheats = 0;
    uint8_t m_bMovieCapture = 0; // Print Screen starts and stops the screenshot capture
    uint8_t m_bAIDebugging = 0;
    uint8_t m_bSafeMouse = 0; // the system cursor instead of the device cursor

    // Match positions persist between events.
    int m_WordPositions[kDebugWordCount] = {};
    int m_FirstSequencePosition = 0;
    int m_SecondSequencePosition = 0;
    int m_LastTypedCharacter = 0;
};

CDebugSwitches& GetDebugSwitches();

// Feeds the event to the switch matchers: the toggle controls, the two
// control sequences and, for typed keys, the hidden words.
void MatchTypedDebugWords(const CInputEvent& event);
// Advances a word's match position with an upper-case character; true (and
// the position back at 0) when the word is complete. A mismatch restarts at
// 1 when the character begins the word.
bool AdvanceWordMatch(int character, const char* word, int& position);
// Engine debugging on: engine, game and cheats off; otherwise all three on.
void ToggleAllDebugging();
// Announces a switch change on line 0 of the on-screen message list (through
// the installed sink) and in the debug output.
void ShowDebugSwitchMessage(const char* text);
// Where the switch texts go on screen. The message list belongs to the
// world's session, above this layer, so the world installs the sink; with
// none installed the texts reach the debug output only. Answers the sink it
// replaced.
using DebugMessageSink = void (*)(const char* text);
DebugMessageSink SetDebugMessageSink(DebugMessageSink sink);
// The text on line 0 of the message list, when a sink is installed.
void ShowDebugMessageLine(const char* text);
// Reads and drops the pressed-since-last-query state of every letter of the
// hidden words, so that letters typed for a word do not count as fresh
// presses for the engine's one-shot key tests.
void ResetDebugWordKeys();
// At world set-up: engine, game, cheats and movie capture off; the
// all-debugging word anywhere in the command line turns all four on, else
// the game-debugging word turns game debugging on. Null is an empty line.
void ParseDebugCommandLine(const char* commandLine);
// The in-game editors the typed words open. The editors sit above the world,
// so the program installs the openers at start-up; with none installed these
// do nothing.
using DebugEditorOpener = void (*)();
void SetEditNavigatorOpener(DebugEditorOpener opener);
void SetBitmapEditorOpener(DebugEditorOpener opener);
void OpenEditNavigator();
void OpenBitmapEditor();
// Gamma after one debug-key step, kept within 0.01..100.
float StepDebugGamma(float gamma, float step);

// Prints only when channel is the running world's debug channel (0 without a
// world). The world points the source at its own channel for as long as it
// runs.
void DebugPrintOnChannel(int channel, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void SetDebugChannelSource(const int32_t* channel);
// The running world's debug channel; 0 without a world.
int GetDebugChannel();
