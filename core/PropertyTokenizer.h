#pragma once

#include <cstdint>
#include <string>

// Splits property text into tokens: single delimiter characters, and runs of
// other non-blank characters. Lines whose first non-blank characters are the
// comment marker are skipped, and a word ends where the marker begins; inside
// a double-quoted text (up to its closing quote or the end of its line) the
// marker is text like any other. The text is not owned and never changed.
// Each character is looked at once: a token costs its own length.
class CPropertyTokenizer
{
public:
    CPropertyTokenizer(const char* text, const char* delimiters, const char* commentMarker,
                       int bufferSize);
    ~CPropertyTokenizer();
    CPropertyTokenizer(const CPropertyTokenizer&) = delete;
    CPropertyTokenizer& operator=(const CPropertyTokenizer&) = delete;

    // Skips blanks; when a comment follows, moves onto the end of its line
    // and answers true.
    bool SkipCommentLine();
    // The next token (empty at the end of the text). Words longer than the
    // buffer are split.
    const char* NextToken();
    // Where the current token began in the text.
    const char* GetTokenStart() const { return m_pTokenStart; }
    // The current position in the text.
    const char* GetCursor() const { return m_pCursor; }
    // Moves to a position outside any quoted text.
    void SetCursor(const char* cursor)
    {
        m_pCursor = cursor;
        m_bInQuotes = false;
    }
    // The current token is a single delimiter character.
    bool WasDelimiter() const { return m_bWasDelimiter; }
    // The current token began inside a quoted text (for a quote delimiter:
    // the quote closes one).
    bool WasQuoted() const { return m_bWasQuoted; }
    const char* GetToken() const { return m_pToken; }

private:
    enum : uint8_t
    {
        kBlank = 1,
        kDelimiter = 2,
        kMarkerStart = 4,
        kQuote = 8,
        kLineEnd = 16,
        kTextEnd = 32,
    };
    uint8_t ClassOf(char c) const { return m_Class[static_cast<unsigned char>(c)]; }
    bool MarkerAt(const char* c) const;

    const char* m_pText;
    const char* m_pCursor;
    const char* m_pTokenStart;
    char* m_pToken;
    int m_TokenBufferSize;
    std::string m_CommentMarker;
    bool m_bWasDelimiter = false;
    bool m_bInQuotes = false;
    bool m_bWasQuoted = false;
    uint8_t m_Class[256];
};
