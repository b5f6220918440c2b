#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support
{

// What a reader makes of a picture: the words Tesseract (Debian's
// tesseract-ocr with its English data) finds in it, for tests that check
// that a screen can be read, not only that it looks as before.
struct CScreenText
{
    bool ok = false;
    // The words found, lines as Tesseract gives them.
    std::string text;
    // Why nothing could be read (Tesseract missing, failed, ...).
    std::string error;
    // Of a reading of parts: the layouts read so far (see ReadScreenParts).
    size_t layouts = 0;
};

// Whether the words read so far are all a caller looks for: a reader given
// one stops as soon as it says so (each reading costs the better part of a
// second), and reads everything without one.
using EnoughRead = std::function<bool(const std::string& text)>;

// Reads a picture of width x height colours (0xRRGGBB, rows top-down),
// enlarged scale times first (small letters read better larger): the text
// of its near-white ink alone (the game's white letters on coloured panels
// read better so), then that of the picture as shown. The pictures
// and Tesseract's output are kept in folder, which must exist. Tesseract
// runs on one thread.
CScreenText ReadScreenText(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb,
                           int scale, const std::filesystem::path& folder,
                           const EnoughRead& enough = {});

// A rectangle of a picture, its edges included.
struct CScreenPart
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Reads parts of a picture (a button's caption, a title plate) as lines of
// their own: each part is cut out, enlarged scale times and stacked under
// the others on a white ground, once as shown and once as its near-white
// ink alone (a light rim round it left out; on a part with no near-white,
// a pale caption, its lightest pixels), and the stack is read as a whole.
// A short word on a button reads far better alone than amid a whole
// screen, and reading one stack costs much less than reading each part.
// The stack is read in up to three layouts, one after another, from
// firstLayout on (a caller that stopped early goes on where it stopped; the
// reader gives the same picture the same text). The stack is kept in folder
// as "parts.ppm".
CScreenText ReadScreenParts(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb,
                            const std::vector<CScreenPart>& parts, int scale,
                            const std::filesystem::path& folder, const EnoughRead& enough = {},
                            size_t firstLayout = 0);

// Reads the one character a part of a picture shows (a key's letter): the
// part's near-white ink alone (as ReadScreenParts takes it), enlarged scale
// times on a white ground (specks left out, cut close round the glyph),
// read as a one-character word of allowed (any, when empty). A word's reading cannot tell whether a
// lone letter is there: any text holds most letters. The text is the character read without blanks,
// empty when none was; the picture is kept in folder as "character.ppm".
CScreenText ReadScreenCharacter(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb,
                                const CScreenPart& part, int scale,
                                const std::filesystem::path& folder, const std::string& allowed);

// Lower case without blanks: the reader's line breaks and spacing are no
// part of what a word says.
std::string Squeezed(const std::string& text);

// Whether text holds every one of words, ignoring case and blanks; the
// words it lacks go to missing.
bool ShowsWords(const std::string& text, const std::vector<std::string>& words,
                std::vector<std::string>* missing = nullptr);

} // namespace testing_support
