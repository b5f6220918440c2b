#pragma once

#include <string>

// Splits property text into tokens: single delimiter characters, and runs of
// other non-blank characters. Lines whose first non-blank characters are the
// comment marker are skipped, and a word ends where the marker begins. The
// text is not owned and never changed.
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
    const char* GetTokenStart() const;
    // The current position in the text.
    const char* GetCursor() const { return m_pCursor; }
    void SetCursor(const char* cursor) { m_pCursor = cursor; }
    // The current token is a single delimiter character.
    bool WasDelimiter() const { return m_bWasDelimiter; }
    const char* GetToken() const { return m_pToken; }

private:
    bool IsDelimiter(char c) const;

    const char* m_pText;
    std::string m_Delimiters;
    const char* m_pCursor;
    char* m_pToken;
    int m_TokenBufferSize;
    std::string m_CommentMarker;
    bool m_bWasDelimiter = false;
};
