/*
 * Cuts text into tokens in place, driven by a table that gives each byte value its class bits.
 * NextToken first lets SkipCommentLine pass blanks and comments, then takes one delimiter or a
 * word and leaves the cursor just behind it. The quote state in m_bInQuotes carries over from call
 * to call, because it decides whether the marker starts a comment. A limit must not lie before the
 * cursor, since reaching it is tested by equality.
 */
#include "core/PropertyTokenizer.h"

#include <cstring>

// The buffer holds at least two bytes: a delimiter token writes its character and a terminator,
// and a word must advance by one character or reading would never end.
CPropertyTokenizer::CPropertyTokenizer(const char* text, const char* delimiters,
                                       const char* commentMarker, int bufferSize)
    : m_pText(text ? text : ""), m_pCursor(m_pText), m_pTokenStart(m_pText),
      m_TokenBufferSize(bufferSize > 1 ? bufferSize : 2),
      m_CommentMarker(commentMarker ? commentMarker : "")
{
    m_pToken = m_TokenBufferSize <= kInlineTokenSize
                   ? m_InlineToken
                   : new char[static_cast<size_t>(m_TokenBufferSize)];
    m_pToken[0] = '\0';

    // One table answers every per-character question. Blanks are the C
    // locale's white space below 0x80; bytes from 0x80 are text (accented
    // letters).
    std::memset(m_Class, 0, sizeof(m_Class));
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        m_Class[c] |= kBlank;
    m_Class[static_cast<unsigned char>('\n')] |= kLineEnd;
    m_Class[static_cast<unsigned char>('\r')] |= kLineEnd;
    m_Class[static_cast<unsigned char>('"')] |= kQuote;
    for (const char* d = delimiters ? delimiters : ""; *d; ++d)
        m_Class[static_cast<unsigned char>(*d)] |= kDelimiter;
    if (!m_CommentMarker.empty())
        m_Class[static_cast<unsigned char>(m_CommentMarker[0])] |= kMarkerStart;
    // Assigned rather than or-ed, so the terminator is never a blank, delimiter or marker and
    // scans stop on it.
    m_Class[0] = kTextEnd;
}

CPropertyTokenizer::~CPropertyTokenizer()
{
    if (m_pToken != m_InlineToken)
        delete[] m_pToken;
}

bool CPropertyTokenizer::MarkerAt(const char* c) const
{
    if (!(ClassOf(*c) & kMarkerStart))
        return false;
    const size_t length = m_CommentMarker.size();
    // A marker cut off by the limit does not count.
    if (m_pLimit && static_cast<size_t>(m_pLimit - c) < length)
        return false;
    return std::strncmp(c, m_CommentMarker.c_str(), length) == 0;
}

bool CPropertyTokenizer::SkipCommentLine()
{
    while (!AtLimit(m_pCursor) && (ClassOf(*m_pCursor) & kBlank))
    {
        // A quoted text ends at its line's end at the latest.
        if (ClassOf(*m_pCursor) & kLineEnd)
            m_bInQuotes = false;
        ++m_pCursor;
    }
    if (AtLimit(m_pCursor) || m_bInQuotes || !MarkerAt(m_pCursor))
        return false;
    // The line feed stays unread: the next call skips it as a blank, and NextToken keeps calling
    // until no comment follows.
    while (!AtLimit(m_pCursor) && *m_pCursor && *m_pCursor != '\n')
        ++m_pCursor;
    return true;
}

const char* CPropertyTokenizer::NextToken()
{
    while (SkipCommentLine())
    {
    }
    m_bWasDelimiter = false;
    // Stored before a quote delimiter flips the state, so an opening quote reports false and a
    // closing one true.
    m_bWasQuoted = m_bInQuotes;
    m_pTokenStart = m_pCursor;
    if (AtLimit(m_pCursor))
    {
        m_pToken[0] = '\0';
        m_TokenLength = 0;
        return m_pToken;
    }
    const uint8_t first = ClassOf(*m_pCursor);
    if (first & kDelimiter)
    {
        if (first & kQuote)
            m_bInQuotes = !m_bInQuotes;
        m_pToken[0] = *m_pCursor++;
        m_pToken[1] = '\0';
        m_TokenLength = 1;
        m_bWasDelimiter = true;
        return m_pToken;
    }
    // A word: up to a blank, a delimiter, the comment marker outside quotes,
    // the limit, or as much as the buffer holds (the rest is the next token).
    const char* end = m_pCursor;
    // One byte is kept for the terminator: with a buffer of 4, "abcdef" comes out as "abc" and
    // then "def".
    size_t room = static_cast<size_t>(m_TokenBufferSize - 1);
    if (m_pLimit && static_cast<size_t>(m_pLimit - m_pCursor) < room)
        room = static_cast<size_t>(m_pLimit - m_pCursor);
    const char* const limit = m_pCursor + room;
    bool inQuotes = m_bInQuotes;
    while (end < limit)
    {
        const uint8_t type = ClassOf(*end);
        if (type & (kTextEnd | kBlank | kDelimiter))
            break;
        if (!inQuotes && end > m_pCursor && MarkerAt(end))
            break;
        // Reached only when the quote is not a delimiter: then a"b//c" stays one word, because the
        // marker lies between quotes.
        if (type & kQuote)
            inQuotes = !inQuotes;
        ++end;
    }
    m_bInQuotes = inQuotes;
    const size_t length = static_cast<size_t>(end - m_pCursor);
    if (m_bCopyWords)
        std::memcpy(m_pToken, m_pCursor, length);
    m_pToken[m_bCopyWords ? length : 0] = '\0';
    m_TokenLength = length;
    m_pCursor = end;
    return m_pToken;
}
