#pragma once

#include <cstddef>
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
    // The next token (empty at the end of the text or at the limit). Words
    // longer than the buffer are split.
    const char* NextToken();
    // Where the current token began in the text.
    const char* GetTokenStart() const { return m_pTokenStart; }
    // The current token's length in characters.
    size_t GetTokenLength() const { return m_TokenLength; }
    // The current position in the text.
    const char* GetCursor() const { return m_pCursor; }
    // Moves to a position, inside a quoted text or outside any.
    void SetCursor(const char* cursor, bool inQuotes = false)
    {
        m_pCursor = cursor;
        m_bInQuotes = inQuotes;
    }
    // Whether the cursor stands inside a quoted text.
    bool InQuotes() const { return m_bInQuotes; }
    // Tokens end where the text ends, or at the limit when one is set (null:
    // no limit). Reading part of a larger text in place needs no copy.
    void SetLimit(const char* limit) { m_pLimit = limit; }
    const char* GetLimit() const { return m_pLimit; }
    // Readers that locate words by GetTokenStart and GetTokenLength can turn
    // the copy into the token buffer off: NextToken and GetToken then answer
    // an empty text for a word.
    void SetCopiesWords(bool copy) { m_bCopyWords = copy; }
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
    static constexpr int kInlineTokenSize = 256;

    uint8_t ClassOf(char c) const { return m_Class[static_cast<unsigned char>(c)]; }
    bool MarkerAt(const char* c) const;
    bool AtLimit(const char* c) const { return c == m_pLimit; }

    const char* m_pText;
    const char* m_pCursor;
    const char* m_pTokenStart;
    const char* m_pLimit = nullptr;
    char* m_pToken;
    size_t m_TokenLength = 0;
    int m_TokenBufferSize;
    std::string m_CommentMarker;
    bool m_bWasDelimiter = false;
    bool m_bInQuotes = false;
    bool m_bWasQuoted = false;
    bool m_bCopyWords = true;
    uint8_t m_Class[256];
    // Tokens of the usual buffer sizes need no allocation.
    char m_InlineToken[kInlineTokenSize];
};
