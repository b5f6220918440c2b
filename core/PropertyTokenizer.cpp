#include "core/PropertyTokenizer.h"

#include <cctype>
#include <cstring>

namespace
{
// Bytes of 0x80 and above are text (accented letters), never blanks.
bool IsBlank(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x80 && std::isspace(u);
}
} // namespace

CPropertyTokenizer::CPropertyTokenizer(const char* text, const char* delimiters,
                                       const char* commentMarker, int bufferSize)
    : m_pText(text ? text : ""), m_Delimiters(delimiters ? delimiters : ""), m_pCursor(m_pText),
      m_TokenBufferSize(bufferSize > 1 ? bufferSize : 2),
      m_CommentMarker(commentMarker ? commentMarker : "")
{
    m_pToken = new char[static_cast<size_t>(m_TokenBufferSize)];
    m_pToken[0] = '\0';
}

CPropertyTokenizer::~CPropertyTokenizer()
{
    delete[] m_pToken;
}

bool CPropertyTokenizer::IsDelimiter(char c) const
{
    return c != '\0' && m_Delimiters.find(c) != std::string::npos;
}

bool CPropertyTokenizer::SkipCommentLine()
{
    while (IsBlank(*m_pCursor))
        ++m_pCursor;
    if (m_CommentMarker.empty() ||
        std::strncmp(m_pCursor, m_CommentMarker.c_str(), m_CommentMarker.size()) != 0)
        return false;
    while (*m_pCursor && *m_pCursor != '\n')
        ++m_pCursor;
    return true;
}

const char* CPropertyTokenizer::NextToken()
{
    while (SkipCommentLine())
    {
    }
    m_bWasDelimiter = false;
    if (IsDelimiter(*m_pCursor))
    {
        m_pToken[0] = *m_pCursor++;
        m_pToken[1] = '\0';
        m_bWasDelimiter = true;
        return m_pToken;
    }
    const char* end = m_pCursor;
    while (*end && !IsBlank(*end) && !IsDelimiter(*end))
        ++end;
    if (!m_CommentMarker.empty())
    {
        const char* marker = m_pCursor;
        for (; marker < end; ++marker)
            if (std::strncmp(marker, m_CommentMarker.c_str(), m_CommentMarker.size()) == 0)
                break;
        if (marker > m_pCursor)
            end = marker;
    }
    size_t length = static_cast<size_t>(end - m_pCursor);
    if (length > static_cast<size_t>(m_TokenBufferSize - 1))
        length = static_cast<size_t>(m_TokenBufferSize - 1);
    std::memcpy(m_pToken, m_pCursor, length);
    m_pToken[length] = '\0';
    m_pCursor += length;
    return m_pToken;
}

const char* CPropertyTokenizer::GetTokenStart() const
{
    return m_pCursor - std::strlen(m_pToken);
}
