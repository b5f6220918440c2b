#pragma once

#include <cstdint>
#include <filesystem>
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
};

// Reads a picture of width x height colours (0xRRGGBB, rows top-down),
// enlarged scale times first (small letters read better larger): the text
// of the picture as shown, then that of its near-white ink alone (the
// game's white letters on coloured panels read better so). The pictures
// and Tesseract's output are kept in folder, which must exist. Tesseract
// runs on one thread.
CScreenText ReadScreenText(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgb,
                           int scale, const std::filesystem::path& folder);

// Whether text holds every one of words, ignoring case and blanks; the
// words it lacks go to missing.
bool ShowsWords(const std::string& text, const std::vector<std::string>& words,
                std::vector<std::string>* missing = nullptr);

} // namespace testing_support
