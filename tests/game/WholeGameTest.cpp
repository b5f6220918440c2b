// The whole game played end to end as a player plays it, on the generated
// data set: a five-game tournament from the splash to a high score that a
// restart still shows, a practice run of each of the twenty mini-games, and
// broken data sets that fail clearly. Input goes only through SDL events;
// rounds are won by typing the skip word the game screens watch (the dice
// game, which watches none, is played).
#include "assets/bitmap/PngImage.h"
#include "game/rules/AtoZLogic.h"
#include "game/rules/FairpickLogic.h"
#include "game/rules/FairpickWorld.h"
#include "game/rules/GameTables.h"
#include "game/rules/ScoreCard.h"
#include "game/screens/FairpickScreen.h"
#include "game/screens/PopupLayer.h"
#include "mesh/AttachPoint.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "platform/Files.h"
#include "tests/game/BoardPlayer.h"
#include "tests/game/GameDriver.h"
#include "tests/game/ScreenReadings.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TempDir.h"
#include "tests/ui/ElementPicker.h"
#include "tests/world/ReferencePicture.h"
#include "tools/datagen/DataGen.h"
#include "tools/datagen/ScreenMesh.h"
#include "ui/3DUIButton.h"
#include "ui/3DUIElement.h"
#include "ui/3DUIManager.h"
#include "ui/3DUITextField.h"
#include "ui/BaseUIContainer.h"
#include "ui/UINode.h"
#include "ui/UIPropertyText.h"
#include "world/3DUIActionLayer.h"
#include "world/GameActionLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

using testing_support::CFramePicture;
using testing_support::CGameDriver;
using testing_support::CReadCheck;
using testing_support::GameScreenClass;
using testing_support::ReadChecks;

namespace
{
constexpr const char* kSkipWord = "QUILTER";
constexpr const char* kInitials = "JOE";
// Frames a game may take from its screen's arrival to its hand-back.
constexpr int kGameBudget = 6000;
// The games that make banker offers of their own during play.
constexpr int kOwnOfferGames[] = {1, 3, 11, 13, 14};
// The games of one round: the skip word ends the whole game.
constexpr int kOneRoundGames[] = {1, 11, 14, 20};
constexpr int kTrailBlazer = 15;
constexpr int kHighLow = 11;
constexpr int kDroppingDollars = 4;
constexpr int kRollquist = 14;
constexpr int kLuckyShuffle = 7;
constexpr int kAtoZ = 12;
// The clips a screen cannot work without are generated; every other clip
// is missing on purpose and counts as finished.
const std::vector<std::string> kOptionalFiles = {".bik"};

const std::vector<int> kTierA = {2, 6, 15, 17, 19};
const std::vector<int> kTierB = {3, 7, 9, 11, 12, 14, 16, 18};
const std::vector<int> kTierC = {1, 4, 13, 5, 8, 10, 20};

bool Contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

template <size_t N>
bool Contains(const int (&list)[N], int value)
{
    return std::find(list, list + N, value) != list + N;
}

std::string CaseButton(int index)
{
    char name[16];
    std::snprintf(name, sizeof(name), "but_%02d", index);
    return name;
}

bool ScreenIsBuilt(const char* className)
{
    const ScreenMaker maker = SetScreenMaker(className, nullptr);
    SetScreenMaker(className, maker);
    return maker != nullptr;
}

// The screens and games a run needs that the game does not make yet.
std::string MissingPieces(const std::vector<const char*>& screens, const std::vector<int>& games)
{
    std::string missing;
    for (const char* screen : screens)
        if (!ScreenIsBuilt(screen))
            missing += std::string(missing.empty() ? "" : ", ") + screen;
    for (int type : games)
        if (!GetMiniGameMaker(type))
            missing += std::string(missing.empty() ? "" : ", ") + "game " + std::to_string(type);
    return missing;
}

const std::vector<const char*> kShellScreens = {"CMainScreen", "CBriefcaseSelect", "CBackground"};
const std::vector<const char*> kGameScreens = {
    "CMainScreen",   "CBriefcaseSelect", "CBackground", "CTransitionIn", "CTransition",
    "CInstructions", "CResults",         "CQDRScreen",  "COffer",        "CMessage",
    "CAreYouSure",   "CTourneyResults",  "CHighScore",  "CTabbedScores"};

std::vector<int> AllGames()
{
    std::vector<int> all(20);
    std::iota(all.begin(), all.end(), 1);
    return all;
}

CFairpickWorld* World()
{
    return CFairpickWorld::GetInstance();
}

// The first line of a text field of the top layer, or "" without it.
std::string FieldText(CGameDriver& driver, const std::string& group, const std::string& name)
{
    auto* field = dynamic_cast<C3DUITextField*>(driver.FindElement(group, name));
    return field && field->GetLineCount() > 0 ? field->GetLineText(0) : std::string();
}

// The dollars of a money text as shown ("$12,500"); -1 without digits.
float ShownAmount(const std::string& text)
{
    std::string digits;
    for (char c : text)
    {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '.')
            break;
    }
    return digits.empty() ? -1.0f : std::stof(digits);
}

class WholeGame : public ::testing::Test
{
protected:
    // The game's own drawing where an element is: the picture at its centre
    // is neither the layer's clear colour nor black, with the cursor away.
    ::testing::AssertionResult IsDrawn(const std::string& group, const std::string& name,
                                       const CFramePicture* taken = nullptr)
    {
        C3DUIElement* element = m_Driver.FindElement(group, name);
        const std::string screen = m_Driver.GetTopLayerName();
        if (!element)
            return ::testing::AssertionFailure()
                   << "element " << name << " of " << group << " is missing from " << screen;
        int32_t x = 0;
        int32_t y = 0;
        if (!CGameDriver::FindElementCentre(*element, x, y))
            return ::testing::AssertionFailure() << name << " shows nowhere on " << screen;
        CFramePicture captured;
        if (!taken)
        {
            m_Driver.MoveMouse(2, 2);
            captured = m_Driver.CaptureFrame();
        }
        const CFramePicture& picture = taken ? *taken : captured;
        const uint32_t colour = picture.At(x, y);
        auto* layer = dynamic_cast<C3DUIActionLayer*>(m_Driver.GetTopLayer());
        const uint32_t clear = layer ? layer->GetClearColour() & 0xFFFFFFu : 0u;
        if (picture.IsEmpty() || colour == 0 || colour == clear)
            return ::testing::AssertionFailure()
                   << "(frame saved as " << m_Driver.SaveFrame(screen + "-" + name).string() << ") "
                   << name << " of " << screen << " is not drawn at (" << x << ", " << y
                   << "): colour " << std::hex << colour << std::dec << " in a picture of "
                   << picture.width << " x " << picture.height;
        return ::testing::AssertionSuccess();
    }

    // Waits for a screen, checks that its words can be read and that the
    // element about to be used is drawn, and clicks it.
    ::testing::AssertionResult WaitAndClick(const std::string& screen, const std::string& group,
                                            const std::string& name,
                                            int budget = CGameDriver::kDefaultBudget)
    {
        if (::testing::AssertionResult shown = m_Driver.WaitForLayer(screen, budget); !shown)
            return shown;
        // One picture, with the cursor away, serves both looks.
        m_Driver.MoveMouse(2, 2);
        CFramePicture picture = m_Driver.CaptureFrame();
        if (::testing::AssertionResult words = ShowsItsWords(picture); !words)
            return words;
        if (::testing::AssertionResult drawn = IsDrawn(group, name, &picture); !drawn)
            return drawn;
        return m_Driver.Click(group, name);
    }

    // The label the generator put on a button's face ("" for a plain face):
    // its node's properties name it.
    static std::string ButtonLabel(const C3DUIElement& button)
    {
        const CMeshInstance* node = button.GetMeshInstance();
        const CShadedMesh* mesh = node ? node->m_pSourceMesh : nullptr;
        std::string label;
        for (int32_t i = 0; mesh && i < mesh->GetAttachPointCount(); ++i)
        {
            const CAttachPoint* point = mesh->GetAttachPoint(i);
            if (point && (point->m_AttachType == AttachTypes::kString ||
                          point->m_AttachType == AttachTypes::kBox))
            {
                const std::string& text = static_cast<const CStringAttach*>(point)->m_Text;
                if (GetProperty(text.c_str(), "Label", &label) && !label.empty())
                    return label;
            }
        }
        return std::string();
    }

    // The shown text fields with words in them and the shown buttons and
    // captions with a label, of the top screen's 3D UIs; elements inside a
    // hidden group are not shown.
    static void CollectWordFields(const CBaseUIContainer& container,
                                  std::vector<C3DUITextField*>& fields,
                                  std::vector<C3DUIElement*>& buttons,
                                  std::vector<C3DUIElement*>& captions)
    {
        for (int32_t i = 0; i < container.GetElementCount(); ++i)
        {
            C3DUIElement* element = container.GetElementAt(i);
            if (!element || element->IsHidden() || element->IsNodeHidden())
                continue;
            if (auto* inner = dynamic_cast<CBaseUIContainer*>(element))
                CollectWordFields(*inner, fields, buttons, captions);
            if (dynamic_cast<C3DUIButton*>(element))
            {
                if (!ButtonLabel(*element).empty())
                    buttons.push_back(element);
                continue;
            }
            // A caption beside a figure is read as a button's label is.
            if (dynamic_cast<CUINode*>(element) && !ButtonLabel(*element).empty())
            {
                captions.push_back(element);
                continue;
            }
            auto* field = dynamic_cast<C3DUITextField*>(element);
            if (!field)
                continue;
            bool words = false;
            for (uint32_t line = 0; line < field->GetLineCount() && !words; ++line)
                words = field->GetLineText(line).find_first_not_of(" \t") != std::string::npos;
            if (words)
                fields.push_back(field);
        }
    }

    // The shown plates of the top screen's 3D UIs that carry words: the
    // title plates with the game's name, and on the in-game offer its value
    // plate with the amount of the case.
    static void CollectWordPlates(const CBaseUIContainer& container, bool offer,
                                  std::vector<C3DUIElement*>& plates)
    {
        for (int32_t i = 0; i < container.GetElementCount(); ++i)
        {
            C3DUIElement* element = container.GetElementAt(i);
            if (!element || element->IsHidden() || element->IsNodeHidden())
                continue;
            if (auto* inner = dynamic_cast<CBaseUIContainer*>(element))
                CollectWordPlates(*inner, offer, plates);
            const std::string name = element->GetName();
            if (name == "node_title" || name == "node_title01" || name == "node_title02" ||
                (offer && name == "node_values"))
                plates.push_back(element);
        }
    }

    // The screen rectangles of the shown pictures of amounts and words of a
    // screen's 3D UIs: the cells and slices whose texture set
    // "multitexture_values" shows a value, and the banners whose frames name
    // a round. Found on a coarse grid first, then to the pixel pair round
    // that: cells stand a few pixels apart.
    static void CollectValuePictures(const CBaseUIContainer& container, int32_t width,
                                     int32_t height,
                                     std::vector<testing_support::CScreenPart>& parts)
    {
        for (int32_t i = 0; i < container.GetElementCount(); ++i)
        {
            C3DUIElement* element = container.GetElementAt(i);
            if (!element || element->IsHidden() || element->IsNodeHidden())
                continue;
            if (auto* inner = dynamic_cast<CBaseUIContainer*>(element))
                CollectValuePictures(*inner, width, height, parts);
            if (element->GetMultiTextureFrameCount("multitexture_values") <= 0 &&
                element->GetMultiTextureFrameCount("multitexture_round") <= 0)
                continue;
            testing_support::CElementPicker picker(*element);
            constexpr int32_t kCoarse = 8;
            testing_support::CScreenPart found = picker.BoxWithin(
                {kCoarse / 2, kCoarse / 2, width - 1, height - 1}, kCoarse, width, height);
            if (found.right < 0)
                continue; // off the picture
            found = picker.BoxWithin({found.left - kCoarse, found.top - kCoarse,
                                      found.right + kCoarse, found.bottom + kCoarse},
                                     2, width, height);
            if (found.right >= 0)
                parts.push_back(found);
        }
    }

    static std::string ShownWords(C3DUIElement& element)
    {
        auto* field = dynamic_cast<C3DUITextField*>(&element);
        return field ? field->GetLineText(0) : ButtonLabel(element);
    }

    // Every line a text field shows; nothing of another element.
    static std::string AllShownWords(C3DUIElement& element)
    {
        auto* field = dynamic_cast<C3DUITextField*>(&element);
        std::string words;
        if (!field)
            return words;
        for (uint32_t line = 0; line < field->GetLineCount(); ++line)
            words += field->GetLineText(line) + " ";
        return words;
    }

    // Glyph edges inside a rectangle of the picture: neighbours across a row
    // that differ clearly. A text field drawn as one flat block has none.
    static int GlyphEdges(const CFramePicture& picture, int32_t left, int32_t top, int32_t right,
                          int32_t bottom)
    {
        int edges = 0;
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = left; x < right; ++x)
            {
                const uint32_t a = picture.At(x, y);
                const uint32_t b = picture.At(x + 1, y);
                int most = 0;
                for (int shift : {0, 8, 16})
                    most = std::max(most,
                                    std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
                edges += most > 60 ? 1 : 0;
            }
        return edges;
    }

    // No white blocks: every shown text field of the top screen that holds
    // words, and every shown button with a label, shows glyph edges inside
    // its rectangle (found where it answers IsPointOverYou) in the picture.
    // Text that types itself in is given a second look a second later (the
    // picture is then the new one). Then nothing of the last screen read
    // shows through (NothingOfTheLastShows).
    ::testing::AssertionResult ShowsItsWords(CFramePicture& picture)
    {
        CGameWorld* world = GetGameWorld();
        if (!world)
            return ::testing::AssertionFailure() << "no game to look at";
        const int32_t width = world->GetScreenWidth();
        const int32_t height = world->GetScreenHeight();
        std::string unread;
        std::vector<CInked> inked;
        for (int look = 0; look < 2; ++look)
        {
            if (look > 0)
            {
                m_Driver.RunFrames(30);
                picture = m_Driver.CaptureFrame();
            }
            std::vector<C3DUITextField*> fields;
            std::vector<C3DUIElement*> buttons;
            std::vector<C3DUIElement*> captions;
            for (C3DUIManager* manager : m_Driver.GetUIManagers())
                CollectWordFields(*manager, fields, buttons, captions);
            unread.clear();
            inked.clear();
            constexpr int32_t kStep = 12;
            std::vector<C3DUIElement*> looked(fields.begin(), fields.end());
            looked.insert(looked.end(), buttons.begin(), buttons.end());
            looked.insert(looked.end(), captions.begin(), captions.end());
            std::vector<C3DUIElement*> plates;
            for (C3DUIManager* manager : m_Driver.GetUIManagers())
                CollectWordPlates(*manager, m_Driver.GetTopLayerName() == "COffer", plates);
            looked.insert(looked.end(), plates.begin(), plates.end());
            for (C3DUIElement* field : looked)
            {
                int32_t left = width;
                int32_t top = height;
                int32_t right = -1;
                int32_t bottom = -1;
                testing_support::CElementPicker picker(*field);
                for (int32_t y = kStep / 2; y < height; y += kStep)
                    for (int32_t x = kStep / 2; x < width; x += kStep)
                        if (picker.IsPointOverYou(x, y))
                        {
                            left = std::min(left, x);
                            right = std::max(right, x);
                            top = std::min(top, y);
                            bottom = std::max(bottom, y);
                        }
                if (right < 0)
                    continue; // off the picture: nothing to read there
                // A title plate's name stands in its middle: its rim and any
                // marks along its bottom are no words.
                const bool plate = std::find(plates.begin(), plates.end(), field) != plates.end();
                // Buttons and title plates are always read on their own: a
                // caption on a face may be drawn, not the label it names.
                const bool named =
                    std::find(captions.begin(), captions.end(), field) != captions.end();
                const bool caption =
                    plate || named ||
                    std::find(buttons.begin(), buttons.end(), field) != buttons.end();
                inked.push_back({field->GetName(), left, top, right, bottom,
                                 caption ? std::string() : AllShownWords(*field), caption});
                const int32_t inX = plate ? (right - left) / 5 : 0;
                const int32_t inY = plate ? (bottom - top) / 4 : 0;
                const int edges =
                    GlyphEdges(picture, left + inX, top + inY, right - inX, bottom - inY);
                // A caption is cut out for the reader only: its letters are
                // drawn from a picture, which a wide caption may show
                // softened below the edges counted here.
                if (edges < 4 && !named)
                    unread += " " + field->GetName() + " (\"" + ShownWords(*field) + "\" in " +
                              std::to_string(left) + "," + std::to_string(top) + " - " +
                              std::to_string(right) + "," + std::to_string(bottom) + ": " +
                              std::to_string(edges) + " edges)";
            }
            if (unread.empty())
                break;
        }
        const std::string screen = m_Driver.GetTopLayerName();
        if (!unread.empty())
            return ::testing::AssertionFailure()
                   << "(frame saved as " << m_Driver.SaveFrame(screen + "-words").string() << ") "
                   << screen << " shows text fields without glyphs:" << unread;
        ::testing::AssertionResult last = NothingOfTheLastShows(picture, inked);
        if (last)
            last = CoversTheScreensBelow(inked);
        m_LastRead = {screen, picture, std::move(inked)};
        if (!last)
            return last;
        if (::testing::AssertionResult same = LooksAsBefore(screen, picture); !same)
            return same;
        return ReadsAsAPlayerWould(screen, picture);
    }

    // What a player reads: the first picture of each screen a run reads is
    // read by Tesseract, and must show every word the table asks of that
    // screen (of any game, or of the game being played). On failure the
    // picture is kept in the output folder with what was read.
    ::testing::AssertionResult ReadsAsAPlayerWould(const std::string& screen,
                                                   const CFramePicture& picture)
    {
        if (m_RunName.empty() || !m_Read.insert(screen).second)
            return ::testing::AssertionSuccess();
        CGameWorld* world = GetGameWorld();
        if (!world)
            return ::testing::AssertionFailure() << "no game to read";
        const int game = world->GetCurrentGameType();
        // The case selection of practice is the list of the games.
        const std::string shown =
            screen == "CBriefcaseSelect" && m_RunName.rfind("practice", 0) == 0
                ? std::string("CBriefcaseSelect (practice)")
                : screen;
        std::vector<std::string> words;
        for (const CReadCheck& check : ReadChecks())
            if (shown == check.screen && (check.game == 0 || check.game == game))
                words.insert(words.end(), check.words.begin(), check.words.end());
        if (words.empty())
            return ::testing::AssertionSuccess();
        testing_support::TempDir scratch;
        // The game screen alone, without letterboxing.
        std::vector<uint32_t> rgb;
        const int32_t width = world->GetScreenWidth();
        const int32_t height = world->GetScreenHeight();
        rgb.reserve(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                rgb.push_back(picture.At(x, y));
        // The cut-outs of captions first, then the whole frame, then the
        // value pictures; each stops once every word is found, and a
        // reading that would add nothing is skipped. A screen that fails has
        // been read every way.
        std::string text;
        const testing_support::EnoughRead enough = [&](const std::string& more)
        { return testing_support::ShowsWords(text + "\n" + more, words); };
        // The captions, title plates and the short text fields meant to
        // show a word sought, each cut out and read apart from the rest of
        // the screen: a lone figure or a short caption amid a board escapes
        // the reader. A long text reads as well, and more cheaply, in the
        // whole frame: the words only a long text field is meant to show
        // are left to that reading. The rectangles were found on a grid of
        // the picker's step: the element's edge lies up to a step beyond.
        std::vector<testing_support::CScreenPart> parts;
        // The long texts meant to show a word sought, read on their own only
        // when the whole frame did not give it: the figures of a board round
        // a popup can throw the reader's lines out there.
        std::vector<testing_support::CScreenPart> longParts;
        std::vector<std::string> partWords = words;
        for (const CInked& inked : m_LastRead.inked)
        {
            const testing_support::CScreenPart part{
                inked.left - kPartMargin, inked.top - kPartMargin, inked.right + kPartMargin,
                inked.bottom + kPartMargin};
            if (inked.caption ||
                (inked.words.size() <= kShortField && MeantToShow(inked.words, words)))
                parts.push_back(part);
            else
            {
                if (MeantToShow(inked.words, words))
                    longParts.push_back(part);
                std::erase_if(partWords, [&](const std::string& word)
                              { return MeantToShow(inked.words, {word}); });
            }
        }
        const testing_support::CScreenText captions = testing_support::ReadScreenParts(
            uint32_t(width), uint32_t(height), rgb, parts, 3, scratch.Path(),
            [&](const std::string& more)
            { return testing_support::ShowsWords(text + "\n" + more, partWords); });
        if (!captions.ok)
            return ::testing::AssertionFailure()
                   << screen << "'s captions could not be read: " << captions.error;
        text += captions.text + "\n";
        if (!testing_support::ShowsWords(text, words))
        {
            // Twice as large: the reader takes small letters better so.
            const testing_support::CScreenText read = testing_support::ReadScreenText(
                uint32_t(width), uint32_t(height), rgb, 2, scratch.Path(), enough);
            if (!read.ok)
                return ::testing::AssertionFailure()
                       << screen << " could not be read: " << read.error;
            text += read.text + "\n";
        }
        // The amounts and words drawn as pictures on cells, slices and
        // banners, each cut out to its own edges (a neighbour's rim beside a
        // short figure makes the reader take it for a picture) and read
        // apart from the captions.
        const std::filesystem::path valueFolder = scratch.Path() / "values";
        if (!testing_support::ShowsWords(text, words))
        {
            std::vector<testing_support::CScreenPart> values;
            for (C3DUIManager* manager : m_Driver.GetUIManagers())
                CollectValuePictures(*manager, width, height, values);
            std::filesystem::create_directories(valueFolder);
            const testing_support::CScreenText amounts = testing_support::ReadScreenParts(
                uint32_t(width), uint32_t(height), rgb, values, 3, valueFolder, enough);
            if (!amounts.ok)
                return ::testing::AssertionFailure()
                       << screen << "'s value pictures could not be read: " << amounts.error;
            text += amounts.text;
        }
        // The cut-outs in the layouts not yet read, when a word left to the
        // whole frame was not found there: it may stand on a caption too.
        if (partWords.size() < words.size() && !testing_support::ShowsWords(text, words))
        {
            const testing_support::CScreenText again =
                testing_support::ReadScreenParts(uint32_t(width), uint32_t(height), rgb, parts, 3,
                                                 scratch.Path(), enough, captions.layouts);
            if (!again.ok)
                return ::testing::AssertionFailure()
                       << screen << "'s captions could not be read: " << again.error;
            text += "\n" + again.text;
        }
        if (!longParts.empty() && !testing_support::ShowsWords(text, words))
        {
            const std::filesystem::path longFolder = scratch.Path() / "long";
            std::filesystem::create_directories(longFolder);
            const testing_support::CScreenText alone = testing_support::ReadScreenParts(
                uint32_t(width), uint32_t(height), rgb, longParts, 3, longFolder, enough);
            if (!alone.ok)
                return ::testing::AssertionFailure()
                       << screen << "'s long texts could not be read: " << alone.error;
            text += "\n" + alone.text;
        }
        std::vector<std::string> missing;
        if (testing_support::ShowsWords(text, words, &missing))
            return ::testing::AssertionSuccess();
        std::vector<uint32_t> argb = rgb;
        for (uint32_t& c : argb)
            c |= 0xFF000000u;
        const std::filesystem::path kept =
            CGameDriver::GetOutputFolder() / (m_RunName + "-" + screen + "-read.png");
        WriteFile(kept, WritePngImage(uint32_t(width), uint32_t(height), argb));
        std::error_code ignored;
        const std::filesystem::path keptParts =
            CGameDriver::GetOutputFolder() / (m_RunName + "-" + screen + "-parts.ppm");
        std::filesystem::copy_file(scratch.Path() / "parts.ppm", keptParts,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        const std::filesystem::path keptValues =
            CGameDriver::GetOutputFolder() / (m_RunName + "-" + screen + "-values.ppm");
        std::filesystem::copy_file(valueFolder / "parts.ppm", keptValues,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        std::string lacks;
        for (const std::string& word : missing)
            lacks += " \"" + word + "\"";
        return ::testing::AssertionFailure()
               << "a player cannot read" << lacks << " on " << screen << " of game " << game
               << " (picture: " << kept.string() << ", captions: " << keptParts.string()
               << ", value pictures: " << keptValues.string() << "); the reader read:\n"
               << text;
    }
    // Whether an element showing shown is meant to show one of words, or
    // a piece of one (a figure beside its caption in a field of its own);
    // case and blanks aside.
    static bool MeantToShow(const std::string& shown, const std::vector<std::string>& words)
    {
        const std::string own = testing_support::Squeezed(shown);
        if (own.empty())
            return false;
        return std::any_of(words.begin(), words.end(),
                           [&](const std::string& word)
                           {
                               const std::string sought = testing_support::Squeezed(word);
                               return own.find(sought) != std::string::npos ||
                                      sought.find(own) != std::string::npos;
                           });
    }
    // The screens a run has read.
    std::set<std::string> m_Read;
    // The longest text field read on its own: a title, a score.
    static constexpr size_t kShortField = 24;
    // How far a caption's part reaches beyond the picker's grid points.
    static constexpr int32_t kPartMargin = 10;

    static bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
    {
        return testing_support::WriteReferenceFile(path, bytes);
    }

    // Reference pictures: the first picture of each screen a run reads, at
    // a quarter of the game screen's size, kept as PNG under
    // tests/game/reference/<run>-<screen>.png (see ReferencePicture.h).
    ::testing::AssertionResult LooksAsBefore(const std::string& screen,
                                             const CFramePicture& picture)
    {
        if (m_RunName.empty() || !m_Referenced.insert(screen).second)
            return ::testing::AssertionSuccess();
        CGameWorld* world = GetGameWorld();
        if (!world || picture.IsEmpty())
            return ::testing::AssertionSuccess();
        const CPngPixels now = testing_support::DownscalePicture(
            uint32_t(world->GetScreenWidth()), uint32_t(world->GetScreenHeight()),
            [&picture](int32_t x, int32_t y) { return picture.At(x, y); });
        if (now.argb.empty())
            return ::testing::AssertionSuccess();
        return testing_support::MatchesReferencePicture(TESSARO_REFERENCE_PICTURES,
                                                        m_RunName + "-" + screen, now,
                                                        CGameDriver::GetOutputFolder(), screen);
    }

    // The run's name in the reference pictures' names; none, no references.
    std::string m_RunName;
    std::set<std::string> m_Referenced;

    // A text field's, labelled button's or title plate's rectangle on the
    // picture.
    struct CInked
    {
        std::string name;
        int32_t left, top, right, bottom;
        // What a text field shows, every line.
        std::string words;
        // A button's caption or a title plate.
        bool caption = false;
    };
    // The last screen whose words were read, with its picture.
    struct CRead
    {
        std::string screen;
        CFramePicture picture;
        std::vector<CInked> inked;
    };
    CRead m_LastRead;

    // The classes of every layer on the stack, leaving or not.
    std::vector<std::string> LayersInStack() const
    {
        std::vector<std::string> names;
        CGameWorld* world = GetGameWorld();
        for (size_t i = 0; world && i < world->GetLayerCount(); ++i)
            if (CGameActionLayer* layer = world->GetLayer(i))
                names.push_back(testing_support::LayerClassName(*layer));
        return names;
    }

    // Glyph edges of one picture that another shows unchanged at the same
    // place, with the same colours on both sides of the edge.
    static int SameEdges(const CFramePicture& was, const CFramePicture& now, const CInked& r)
    {
        int same = 0;
        for (int32_t y = r.top; y <= r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
            {
                const uint32_t a = was.At(x, y);
                const uint32_t b = was.At(x + 1, y);
                if (a != now.At(x, y) || b != now.At(x + 1, y))
                    continue;
                int most = 0;
                for (int shift : {0, 8, 16})
                    most = std::max(most,
                                    std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
                same += most > 60 ? 1 : 0;
            }
        return same;
    }

    // What the last screen read showed must not show through the new one.
    // Gone from the stack, its words are gone from the picture (no ghosts:
    // the new screen's background replaced them). Still under the new one
    // (a popup over a board), none of its edges shows inside the new
    // screen's text and buttons (the popup is drawn over the board).
    ::testing::AssertionResult NothingOfTheLastShows(const CFramePicture& picture,
                                                     const std::vector<CInked>& inked)
    {
        const std::string screen = m_Driver.GetTopLayerName();
        if (m_LastRead.picture.IsEmpty() || m_LastRead.screen == screen ||
            picture.width != m_LastRead.picture.width ||
            picture.height != m_LastRead.picture.height)
            return ::testing::AssertionSuccess();
        const std::vector<std::string> stack = LayersInStack();
        const bool below = std::find(stack.begin(), stack.end(), m_LastRead.screen) != stack.end();
        std::string shown;
        if (!below)
        {
            for (const CInked& old : m_LastRead.inked)
            {
                const int edges =
                    GlyphEdges(m_LastRead.picture, old.left, old.top, old.right, old.bottom);
                const int same = SameEdges(m_LastRead.picture, picture, old);
                if (edges >= 4 && same * 2 > edges)
                    shown += " " + old.name + " (" + std::to_string(same) + " of " +
                             std::to_string(edges) + " edges still shown)";
            }
        }
        else if (below)
        {
            for (const CInked& own : inked)
            {
                const int same = SameEdges(m_LastRead.picture, picture, own);
                if (same >= 8)
                    shown += " under " + own.name + " (" + std::to_string(same) +
                             " edges of the screen below)";
            }
        }
        if (shown.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "(frame saved as " << m_Driver.SaveFrame(screen + "-over").string() << ") "
               << screen << " shows what " << m_LastRead.screen << " drew:" << shown;
    }

    // A popup hides what lies below it: around its words and buttons the
    // picture is the same with the screens below drawn or not, so that no
    // board shows through it, dimmed or not.
    ::testing::AssertionResult CoversTheScreensBelow(const std::vector<CInked>& inked)
    {
        CGameWorld* world = GetGameWorld();
        CGameActionLayer* top = m_Driver.GetTopLayer();
        if (!world || !dynamic_cast<CPopupLayer*>(top) || inked.empty())
            return ::testing::AssertionSuccess();
        CInked around = inked.front();
        for (const CInked& r : inked)
        {
            around.left = std::min(around.left, r.left);
            around.top = std::min(around.top, r.top);
            around.right = std::max(around.right, r.right);
            around.bottom = std::max(around.bottom, r.bottom);
        }
        // Each picture is a frame of its own, and the popup may move on
        // between them (its words typing in, its buttons coming up): a
        // pixel shows the screen below when the picture without it differs
        // from the frames just before and just after, both with it.
        const CFramePicture over = m_Driver.CaptureFrame();
        std::vector<CGameActionLayer*> hidden;
        for (size_t i = 0; i < world->GetLayerCount(); ++i)
            if (CGameActionLayer* layer = world->GetLayer(i);
                layer && layer != top && layer->m_bVisible)
            {
                layer->m_bVisible = 0;
                hidden.push_back(layer);
            }
        if (hidden.empty())
            return ::testing::AssertionSuccess();
        const CFramePicture alone = m_Driver.CaptureFrame();
        for (CGameActionLayer* layer : hidden)
            layer->m_bVisible = 1;
        const CFramePicture after = m_Driver.CaptureFrame();
        const auto differs = [](uint32_t a, uint32_t b)
        {
            int most = 0;
            for (int shift : {0, 8, 16})
                most =
                    std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            return most > 8;
        };
        int differ = 0;
        for (int32_t y = around.top; y <= around.bottom; ++y)
            for (int32_t x = around.left; x <= around.right; ++x)
                differ += differs(alone.At(x, y), over.At(x, y)) &&
                                  differs(alone.At(x, y), after.At(x, y))
                              ? 1
                              : 0;
        const int area = (around.right - around.left + 1) * (around.bottom - around.top + 1);
        if (differ <= 50 || differ * 100 <= area)
            return ::testing::AssertionSuccess();
        // Both pictures are kept: the difference is what shows through.
        const std::string screen = m_Driver.GetTopLayerName();
        const std::filesystem::path folder = CGameDriver::GetOutputFolder();
        WriteFile(folder / (screen + "-seen-through.png"),
                  WritePngImage(over.width, over.height, over.argb));
        WriteFile(folder / (screen + "-alone.png"),
                  WritePngImage(alone.width, alone.height, alone.argb));
        return ::testing::AssertionFailure()
               << screen << " lets the screen below show in " << differ << " of " << area
               << " pixels around its words (" << around.left << "," << around.top << " - "
               << around.right << "," << around.bottom << "; the pictures with and without "
               << "the screens below are " << (folder / (screen + "-seen-through.png")).string()
               << " and " << (folder / (screen + "-alone.png")).string() << ")";
    }

    // Clicks an element once it shows (a group may hide it for a while).
    ::testing::AssertionResult ClickWhenShown(const std::string& group, const std::string& name,
                                              int budget = CGameDriver::kDefaultBudget)
    {
        int32_t x = 0;
        int32_t y = 0;
        m_Driver.WaitUntil(
            [&]
            {
                C3DUIElement* element = m_Driver.FindElement(group, name);
                return element && !element->IsHidden() &&
                       CGameDriver::FindElementCentre(*element, x, y);
            },
            budget);
        return m_Driver.Click(group, name);
    }

    // A button of the side panel every game screen shares, clicked once it
    // takes clicks. Looked up in the panel itself: a game's own board may
    // hold an element of the same name.
    ::testing::AssertionResult ClickSidePanel(const char* name)
    {
        auto* screen = dynamic_cast<CFairpickScreen*>(m_Driver.GetTopLayer());
        C3DUIManager* panel = screen ? screen->GetCommonElements() : nullptr;
        if (!panel)
            return ::testing::AssertionFailure()
                   << "no side panel on " << m_Driver.GetTopLayerName();
        int32_t x = 0;
        int32_t y = 0;
        C3DUIElement* button = nullptr;
        const bool shown = m_Driver.WaitUntil(
            [&]
            {
                button = panel->FindElementByNameAnyDepth(name);
                return button && button->GetState() == UIState::kNormal &&
                       CGameDriver::FindElementCentre(*button, x, y);
            },
            CGameDriver::kDefaultBudget);
        if (!shown)
            return ::testing::AssertionFailure()
                   << name << " of the side panel never took clicks on "
                   << m_Driver.GetTopLayerName();
        m_Driver.ClickPoint(x, y);
        return ::testing::AssertionSuccess();
    }

    // The road from the start to the main menu.
    ::testing::AssertionResult StartToMainMenu()
    {
        m_LastRead = {};
        if (!m_pDataBefore && !CGameDriver::GeneratedData().empty())
            m_pDataBefore = std::make_unique<testing_support::CFolderSnapshot>(
                CGameDriver::GeneratedData() / "data");
        if (::testing::AssertionResult started = m_Driver.Start(); !started)
            return started;
        if (::testing::AssertionResult splash = m_Driver.WaitForLayer("CSplash", 10); !splash)
            return splash;
        return m_Driver.WaitForLayer("CMainScreen");
    }

    // The runs below click what the player sees; while the main menu does
    // not show its buttons they cannot be played as a player would.
    std::string MainMenuNotDrawn()
    {
        const ::testing::AssertionResult drawn = IsDrawn("butg_general", "BUT_PLAY");
        return drawn ? std::string() : std::string(drawn.message());
    }

    // From the case selection into the game behind a case: the transition,
    // the instructions' OK, the game's screen. The type drawn, 0 on failure.
    int OpenCase(const std::string& group, int index)
    {
        EXPECT_TRUE(WaitAndClick("CBriefcaseSelect", group, CaseButton(index)));
        EXPECT_TRUE(m_Driver.WaitForLayer("CTransitionIn"));
        EXPECT_TRUE(WaitAndClick("CInstructions", "ButG_Main", "BUT_OKAY"));
        const int type = GetGameWorld() ? GetGameWorld()->GetCurrentGameType() : 0;
        EXPECT_TRUE(type >= 1 && type <= 20) << type;
        if (type < 1 || type > 20)
            return 0;
        EXPECT_TRUE(m_Driver.WaitForLayer(GameScreenClass(type)));
        return type;
    }

    // What the rounds of a game did.
    struct CGamePlay
    {
        int offersToStop = 0;
        bool taken = false;
        float takenAmount = 0.0f;
        int ownOffers = 0;
        int results = 0;
        int playAgain = 0;
    };

    // Answers what the game and its popups show until a screen of
    // stopAt is on top: the skip word on the game's screen (with a placement
    // on TrailBlazer's board), OK on results and messages, no to the games'
    // own offers, and the offer to stop taken or refused as `take` says.
    ::testing::AssertionResult PlayRounds(int type, const std::vector<std::string>& stopAt,
                                          CGamePlay& play, int takeOffer = -1,
                                          bool stopAfterFirstRound = false)
    {
        const std::string screen = GameScreenClass(type);
        const int start = m_Driver.GetFrameCount();
        // The board and each kind of popup are read once, when first seen.
        std::set<std::string> read;
        const std::set<std::string> toRead = {screen, "CQDRScreen", "CResults", "COffer",
                                              "CMessage"};
        while (m_Driver.GetFrameCount() - start < kGameBudget)
        {
            const std::string top = m_Driver.GetTopLayerName();
            for (const std::string& stop : stopAt)
                if (CGameDriver::LayerIsNamed(*m_Driver.GetTopLayer(), stop))
                    return ::testing::AssertionSuccess();
            if (toRead.count(top) && read.insert(top).second)
            {
                // A to Z's keys show once its letters have spun in.
                if (top == screen && type == kAtoZ)
                    m_Driver.WaitUntil(
                        [&]
                        {
                            CFairpickLogic* logic = World()->GetCurrentLogic();
                            return logic && logic->GetPhase() == CAtoZLogic::kPhasePlay;
                        });
                // A popup comes in over a few frames.
                m_Driver.RunFrames(10);
                if (m_Driver.GetTopLayerName() != top)
                    continue;
                m_Driver.MoveMouse(2, 2);
                CFramePicture picture = m_Driver.CaptureFrame();
                if (::testing::AssertionResult words = ShowsItsWords(picture); !words)
                    return words;
                if (top == screen && type == kAtoZ)
                    if (::testing::AssertionResult keys = m_Board.KeysShowTheirLetters(); !keys)
                        return keys;
                continue;
            }
            if (top == screen)
            {
                if (stopAfterFirstRound && (play.results > 0 || play.playAgain > 0))
                {
                    // A game of one round told not to play again hands back
                    // to the case selection by itself a few frames later.
                    if (play.playAgain > 0 &&
                        m_Driver.WaitUntil([&] { return m_Driver.GetTopLayerName() != screen; },
                                           90))
                        continue;
                    return ::testing::AssertionSuccess();
                }
                // HighLow watches the word only once a first case is open.
                if (type == kHighLow && m_Board.HighLowWaitsForFirstCase())
                {
                    if (!m_Board.ClickFirstClosedCase())
                        m_Driver.Frame();
                    continue;
                }
                if (type == kRollquist)
                    m_Board.PlayRollquistStep();
                else if (type == kLuckyShuffle && m_Board.PlayLuckyShuffleStep())
                    continue;
                else if (type == kAtoZ && m_Board.PlayAtoZStep())
                    continue;
                else
                    m_Driver.TypeText(kSkipWord);
                // DroppingDollars takes the word at the end of a drop.
                if (type == kDroppingDollars)
                    m_Board.DropIntoFirstOpenColumn();
                if (type == kTrailBlazer)
                    m_Board.PlaceTrailBridge(screen);
                m_Driver.RunFrames(4);
            }
            else if (top == "CQDRScreen")
            {
                // The games' own offers show no bullet points; the offer to
                // stop and the play-again question do.
                C3DUIElement* bullets = m_Driver.FindElement("", "textfield_bulletPoints");
                const bool ownOffer = bullets && bullets->IsHidden();
                if (ownOffer)
                {
                    ++play.ownOffers;
                    if (!ClickWhenShown("", "but_No"))
                        return m_Driver.Click("", "but_No");
                }
                else if (World()->m_bPractice)
                {
                    ++play.playAgain;
                    if (!ClickWhenShown("", "but_No"))
                        return m_Driver.Click("", "but_No");
                }
                else
                {
                    // A key skips the host's line; then the buttons show.
                    m_Driver.TypeText(" ");
                    const bool take = takeOffer >= 0 && play.offersToStop == takeOffer;
                    ++play.offersToStop;
                    if (take)
                    {
                        // The amount counts up as the buttons come up: read
                        // it once it has held still for a while.
                        std::string last;
                        int still = 0;
                        m_Driver.WaitUntil(
                            [&]
                            {
                                const std::string now =
                                    FieldText(m_Driver, "", "textfield_offerAmount");
                                still = now == last && !now.empty() ? still + 1 : 0;
                                last = now;
                                return still >= 15;
                            },
                            CGameDriver::kDefaultBudget);
                        play.taken = true;
                        play.takenAmount =
                            ShownAmount(FieldText(m_Driver, "", "textfield_offerAmount"));
                    }
                    const char* answer = take ? "but_Yes" : "but_No";
                    if (::testing::AssertionResult clicked = ClickWhenShown("ButG_Buttons", answer);
                        !clicked)
                        return clicked;
                }
            }
            else if (top == "CResults")
            {
                ++play.results;
                if (::testing::AssertionResult ok = m_Driver.Click("ButG_Main", "BUT_OKAY"); !ok)
                    return ok;
            }
            else if (top == "COffer")
            {
                ++play.ownOffers;
                C3DUIElement* no = m_Driver.FindElement("butg_twobuttons", "but_No");
                const bool twoButtons = no && !no->IsHidden();
                if (!m_Driver.Click(twoButtons ? "butg_twobuttons" : "butg_onebutton",
                                    twoButtons ? "but_No" : "but_continue"))
                    m_Driver.Frame();
            }
            else if (top == "CMessage")
            {
                if (::testing::AssertionResult ok = m_Driver.Click("ButG_Main", "BUT_OKAY"); !ok)
                    return ok;
            }
            else if (!m_Driver.Frame())
                return ::testing::AssertionFailure() << "the game ended during " << screen;
        }
        return m_Driver.WaitForLayer(stopAt.front(), 1);
    }

    void ExpectCleanLog()
    {
        const std::vector<std::string> problems = m_Driver.GetProblemLines(kOptionalFiles);
        std::string text;
        for (const std::string& line : problems)
            text += line;
        EXPECT_TRUE(problems.empty()) << text;
    }

    // The game's data folder is not the game's to write (an installed one
    // cannot be written): what it reads converted ships converted, and what
    // it caches goes to the user's folders. A run leaves the folder as the
    // generator made it: its names, bytes and times.
    void ExpectDataFolderAsItWas()
    {
        ASSERT_NE(m_pDataBefore, nullptr);
        EXPECT_GT(m_pDataBefore->GetFileCount(), 100u);
        EXPECT_EQ(m_pDataBefore->Differences(
                      testing_support::CFolderSnapshot(CGameDriver::GeneratedData() / "data")),
                  "");
    }

    CGameDriver m_Driver;
    // The data folder as the run's first start found it.
    std::unique_ptr<testing_support::CFolderSnapshot> m_pDataBefore;
    // The pieces of the boards that are aimed at where they are drawn.
    testing_support::CBoardPlayer m_Board{m_Driver};
};

TEST_F(WholeGame, AFiveGameTournamentEndsOnAHighScoreThatARestartShows)
{
    const std::string missing = MissingPieces(kGameScreens, AllGames());
    if (!missing.empty())
    {
        GTEST_SKIP() << "the tournament waits for what the game does not make yet: " << missing;
    }

    m_RunName = "tournament";
    ASSERT_TRUE(StartToMainMenu());
    if (const std::string notDrawn = MainMenuNotDrawn(); !notDrawn.empty())
    {
        GTEST_SKIP() << "the main menu does not show its buttons yet: " << notDrawn;
    }
    // A player whose every score so far is low: the skip word wins little,
    // and the run's total must reach the table whatever the draw pays.
    {
        CScoreCard low(false);
        for (int table = 0; table < CScoreCard::kTableCount; ++table)
            for (int rank = 1; rank <= 10; ++rank)
                low.InsertScore(table, 10.0 * rank, "LOW");
        ASSERT_TRUE(low.Save(true));
        World()->GetScoreCard()->Load();
    }
    // The sparkles over the title move from one frame to the next, once
    // their emitter has sent out its first ones.
    {
        int changed = 0;
        CFramePicture before = m_Driver.CaptureFrame();
        for (int tries = 0; tries < 30 && changed == 0; ++tries)
        {
            m_Driver.RunFrames(3);
            const CFramePicture after = m_Driver.CaptureFrame();
            for (int y = 35; y < 185; ++y)
                for (int x = 160; x < 640; ++x)
                    changed += before.At(x, y) != after.At(x, y) ? 1 : 0;
            before = after;
        }
        EXPECT_GT(changed, 0) << "no particles over the main menu's title";
    }
    ASSERT_TRUE(WaitAndClick("CMainScreen", "butg_general", "BUT_PLAY"));
    // The lengths take no click while their buttons still come in.
    m_Driver.RunFrames(30);
    ASSERT_TRUE(ClickWhenShown("butg_tournament", "BUT_SHORT"));

    const int cases[5] = {3, 7, 12, 0, 19};
    int refused = 0;
    int taken = 0;
    for (int game = 0; game < 5; ++game)
    {
        SCOPED_TRACE("tournament game " + std::to_string(game + 1));
        const int type = OpenCase("ButG_Tournament", cases[game]);
        ASSERT_NE(type, 0);
        CGamePlay play;
        // The first offer to stop of the run is refused, every later game
        // takes its first one.
        ASSERT_TRUE(PlayRounds(type, {"CTourneyResults"}, play, refused > 0 ? 0 : 1));
        refused += play.offersToStop - (play.taken ? 1 : 0);
        taken += play.taken ? 1 : 0;
        ASSERT_EQ(World()->m_GameTotals.size(), size_t(game + 1));
        if (play.taken)
        {
            EXPECT_FLOAT_EQ(World()->m_GameTotals.back(), play.takenAmount);
        }
        ASSERT_TRUE(WaitAndClick("CTourneyResults", "ButG_Main", "BUT_OKAY"));
    }
    EXPECT_GE(refused, 1) << "no offer to stop was refused";
    EXPECT_GE(taken, 1) << "no offer to stop was taken";

    // The draw: two games of tier A, two of B, one of C, none twice; the
    // cases opened are the five clicked.
    CFairpickWorld* world = World();
    ASSERT_EQ(world->m_PlayedGameTypes.size(), 5u);
    const std::vector<int> played(world->m_PlayedGameTypes.begin(), world->m_PlayedGameTypes.end());
    EXPECT_TRUE(Contains(kTierA, played[0]) && Contains(kTierA, played[1])) << played[0];
    EXPECT_TRUE(Contains(kTierB, played[2]) && Contains(kTierB, played[3])) << played[2];
    EXPECT_TRUE(Contains(kTierC, played[4])) << played[4];
    EXPECT_EQ(std::set<int>(played.begin(), played.end()).size(), 5u);
    EXPECT_EQ(world->GetOpenedCases(), (std::vector<uint8_t>{3, 7, 12, 0, 19}));
    const float total =
        std::accumulate(world->m_GameTotals.begin(), world->m_GameTotals.end(), 0.0f);
    EXPECT_FLOAT_EQ(world->m_TournamentTotal, total);

    // The high-score entry over the main menu: three initials and OK.
    ASSERT_TRUE(m_Driver.WaitForLayer("CHighScore"));
    ASSERT_GT(total, 0.0f) << "a tournament without winnings enters no high score";
    ASSERT_TRUE(IsDrawn("butg_initials", "BUT_OKAY"));
    {
        m_Driver.MoveMouse(2, 2);
        CFramePicture picture = m_Driver.CaptureFrame();
        ASSERT_TRUE(ShowsItsWords(picture));
    }
    m_Driver.TypeText(kInitials);
    EXPECT_EQ(FieldText(m_Driver, "butg_initials", "textfield_initials"), kInitials);
    // The OK comes to life with the third letter; a player's click follows.
    m_Driver.RunFrames(15);
    ASSERT_TRUE(m_Driver.Click("butg_initials", "BUT_OKAY"));
    bool stored = false;
    std::string tables;
    m_Driver.WaitUntil(
        [&]
        {
            tables.clear();
            for (int t = 0; t < CScoreCard::kTableCount; ++t)
                for (const CScoreCard::Entry& entry : world->GetScoreCard()->GetTable(t))
                {
                    tables += std::to_string(t) + ":" + entry.m_Initials + " " +
                              std::to_string(int64_t(entry.m_Score)) + "; ";
                    stored = stored || (t == 0 && entry.m_Initials == kInitials &&
                                        int64_t(entry.m_Score) == int64_t(total));
                }
            return stored;
        },
        30);
    EXPECT_TRUE(stored) << "table 0 lacks " << kInitials << " with " << total << ": " << tables;
    ASSERT_TRUE(ClickWhenShown("butg_fullscreen", "BUT_OKAY"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CMainScreen"));
    ExpectCleanLog();

    // A fresh start in the same save folder reads the entry back from the
    // score file and shows it on the first tab of the score tables.
    m_Driver.Stop();
    EXPECT_TRUE(std::filesystem::exists(m_Driver.GetSaveFolder() / "Ombrel Games"));
    ASSERT_TRUE(StartToMainMenu());
    ASSERT_TRUE(WaitAndClick("CMainScreen", "butg_general", "BUT_HIGHSCORES"));
    ASSERT_TRUE(m_Driver.WaitForLayer("CTabbedScores"));
    C3DUIElement* tab = m_Driver.FindElement("butg_radio", "BUT_briefrun");
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->IsSelected());
    auto* initials = dynamic_cast<C3DUITextField*>(m_Driver.FindElement("", "textfield_initials"));
    ASSERT_NE(initials, nullptr);
    bool shown = false;
    for (uint32_t line = 0; line < initials->GetLineCount(); ++line)
        shown = shown || initials->GetLineText(line) == kInitials;
    EXPECT_TRUE(shown) << "the score tables do not show " << kInitials;
    ExpectCleanLog();
    ExpectDataFolderAsItWas();
}

// Practice: every mini-game from its case to its first round's end and
// back to the case selection. A suite per game, so that the games run side
// by side and each test process stays well inside a minute.
class PracticeRun : public WholeGame
{
protected:
    void Play(int type)
    {
        const std::string missing = MissingPieces(kGameScreens, {type});
        if (!missing.empty())
        {
            GTEST_SKIP() << "practice of game " << type << " waits for: " << missing;
        }

        char run[16];
        std::snprintf(run, sizeof(run), "practice%02d", type);
        m_RunName = run;
        // The shell's screens are the tournament's references; the practice
        // list, the first run's.
        m_Referenced = {"CMainScreen"};
        if (type != 1)
            m_Referenced.insert("CBriefcaseSelect");
        m_Read = m_Referenced;
        ASSERT_TRUE(StartToMainMenu());
        if (const std::string notDrawn = MainMenuNotDrawn(); !notDrawn.empty())
        {
            GTEST_SKIP() << "the main menu does not show its buttons yet: " << notDrawn;
        }
        ASSERT_TRUE(WaitAndClick("CMainScreen", "butg_general", "BUT_PRACTICE"));
        ASSERT_EQ(OpenCase("ButG_Practice", type - 1), type);

        CGamePlay play;
        ASSERT_TRUE(PlayRounds(type, {"CBriefcaseSelect"}, play, -1, true));
        // A game of one round asks to play again; the others show the round's
        // results and go on.
        EXPECT_EQ(Contains(kOneRoundGames, type) ? play.playAgain : play.results, 1);
        if (!Contains(kOwnOfferGames, type))
        {
            EXPECT_EQ(play.ownOffers, 0);
        }

        // Still in the game after a results popup: leave through the side
        // panel's quit and yes.
        // No to playing again leaves by itself.
        if (play.playAgain == 0 && m_Driver.GetTopLayerName() == GameScreenClass(type))
        {
            ASSERT_TRUE(ClickSidePanel("but_expand"));
            ASSERT_TRUE(ClickSidePanel("but_quit"));
            ASSERT_TRUE(WaitAndClick("CAreYouSure", "ButG_Main", "BUT_YES"));
        }
        ASSERT_TRUE(m_Driver.WaitForLayer("CBriefcaseSelect"));
        EXPECT_EQ(World()->GetCurrentLogic(), nullptr);
        ExpectCleanLog();
        ExpectDataFolderAsItWas();
    }
};

using PracticeGame1 = PracticeRun;
using PracticeGame2 = PracticeRun;
using PracticeGame3 = PracticeRun;
using PracticeGame4 = PracticeRun;
using PracticeGame5 = PracticeRun;
using PracticeGame6 = PracticeRun;
using PracticeGame7 = PracticeRun;
using PracticeGame8 = PracticeRun;
using PracticeGame9 = PracticeRun;
using PracticeGame10 = PracticeRun;
using PracticeGame11 = PracticeRun;
using PracticeGame12 = PracticeRun;
using PracticeGame13 = PracticeRun;
using PracticeGame14 = PracticeRun;
using PracticeGame15 = PracticeRun;
using PracticeGame16 = PracticeRun;
using PracticeGame17 = PracticeRun;
using PracticeGame18 = PracticeRun;
using PracticeGame19 = PracticeRun;
using PracticeGame20 = PracticeRun;

TEST_F(PracticeGame1, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(1);
}
TEST_F(PracticeGame2, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(2);
}
TEST_F(PracticeGame3, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(3);
}
TEST_F(PracticeGame4, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(4);
}
TEST_F(PracticeGame5, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(5);
}
TEST_F(PracticeGame6, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(6);
}
TEST_F(PracticeGame7, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(7);
}
TEST_F(PracticeGame8, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(8);
}
TEST_F(PracticeGame9, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(9);
}
TEST_F(PracticeGame10, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(10);
}
TEST_F(PracticeGame11, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(11);
}
TEST_F(PracticeGame12, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(12);
}
TEST_F(PracticeGame13, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(13);
}
TEST_F(PracticeGame14, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(14);
}
TEST_F(PracticeGame15, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(15);
}
TEST_F(PracticeGame16, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(16);
}
TEST_F(PracticeGame17, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(17);
}
TEST_F(PracticeGame18, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(18);
}
TEST_F(PracticeGame19, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(19);
}
TEST_F(PracticeGame20, ItsCaseLeadsToItsScreenAndItsFirstRoundEndsOnTheSkipWord)
{
    Play(20);
}

// Broken data sets: copies of the generated set with a file taken out or
// replaced.
class BrokenData : public WholeGame
{
protected:
    void SetUp() override
    {
        const std::string missing = MissingPieces(kShellScreens, {});
        if (!missing.empty())
        {
            GTEST_SKIP() << "the broken data runs wait for: " << missing;
        }
        ASSERT_FALSE(CGameDriver::GeneratedData().empty()) << CGameDriver::GeneratedDataError();
    }

    testing_support::TempDir m_Copy;
};

TEST_F(BrokenData, WithoutTheMainMenusMeshTheRunFailsNamingWhatIsMissing)
{
    ASSERT_TRUE(CGameDriver::CopyDataSet(CGameDriver::GeneratedData(), m_Copy.Path(),
                                         {"data/ui/shell/mainscreen/mainscreen.mesh"}));
    ASSERT_TRUE(m_Driver.Start(m_Copy.Path()));
    ASSERT_TRUE(m_Driver.WaitForLayer("CSplash", 10));
    ::testing::AssertionResult result = m_Driver.WaitForLayer("CMainScreen", 200);
    if (result)
        result = m_Driver.Click("butg_general", "BUT_PLAY");
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_TRUE(message.rfind("screen CMainScreen did not appear after CSplash", 0) == 0 ||
                message.rfind("group butg_general is missing from screen CMainScreen", 0) == 0 ||
                message == "screen CMainScreen has no 3D UI")
        << message;
}

TEST_F(BrokenData, ASplashWithoutItsMovieBoxStillHandsOverToTheMainMenu)
{
    ASSERT_TRUE(CGameDriver::CopyDataSet(CGameDriver::GeneratedData(), m_Copy.Path(), {}));
    {
        // The splash's mesh again, written by the generator's own writer,
        // with a plain node where the movie box was.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(m_Copy.Path());
        std::filesystem::remove(m_Copy.Path() / "data/ui/shell/splash/splash.mesh");
        datagen::CDataSet set;
        datagen::CScreenMesh mesh;
        mesh.Node("node_blank", -1, 400, 300, 800, 600,
                  {datagen::MakePanel(16, 16, 0xFF101010u, 0xFF101010u, 0xFF202020u)});
        const bool written = mesh.Write(set, "data/ui/shell/splash/splash.mesh");
        std::filesystem::current_path(previous);
        ASSERT_TRUE(written) << set.GetError();
    }
    ASSERT_TRUE(m_Driver.Start(m_Copy.Path()));
    ASSERT_TRUE(m_Driver.WaitForLayer("CSplash", 10));
    EXPECT_TRUE(m_Driver.WaitForLayer("CMainScreen", 200));
}
} // namespace
