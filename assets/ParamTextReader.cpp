/*
 * Walks text made of "key = value" entries in place and lets parameter definitions read the
 * values. A walk in ReadEntriesWith offers keys to a handler; a handler that wants one calls
 * ReadValue, which finds where the value starts, lets the definition take it as text or walk it in
 * turn, and then moves past it. Reader and definitions thus call each other as deep as the text
 * nests, with the current value and walk state saved and restored around each level. All levels
 * share one tokenizer cursor, so a value must leave it just past itself. A whole read also notes
 * what no definition took.
 */
#include "assets/ParamTextReader.h"

#include "assets/ParamDef.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
// Keys are whole words between these; "{" and "}" nest, '"' quotes.
constexpr const char* kDelimiters = "=,<>[]{}()\"";
constexpr int kTokenSize = 256;

// Bits, so that one character can be in several classes: a line feed is kBlank, kLineEnd and
// kSpecial, 13 in all, while "=" is kDelimiter and kSpecial, 10.
enum : uint8_t
{
    kBlank = 1,
    kDelimiter = 2,
    kLineEnd = 4,
    // What a line value's scan stops at.
    kSpecial = 8,
};

// The character classes the value scanners need (the tokenizer keeps its own
// table built from the same delimiters).
struct CharClasses
{
    uint8_t table[256] = {};
    CharClasses()
    {
        for (unsigned char c : {' ', '\t', '\v', '\f'})
            table[c] = kBlank;
        table[static_cast<unsigned char>('\r')] = kBlank | kLineEnd;
        table[static_cast<unsigned char>('\n')] = kBlank | kLineEnd;
        // The zero byte counts as a line end, so a scan without a limit still stops at the end of
        // the text.
        table[0] = kLineEnd;
        for (const char* d = kDelimiters; *d; ++d)
            table[static_cast<unsigned char>(*d)] = kDelimiter;
        // Must come after the assignments above: it adds a bit to what they set, while they would
        // overwrite it. "/" gets this bit alone, so it stops a line scan without separating words.
        for (unsigned char c : {'\r', '\n', '\0', '"', '/', '=', '{', '}'})
            table[c] |= kSpecial;
    }
    uint8_t operator()(char c) const { return table[static_cast<unsigned char>(c)]; }
};
const CharClasses kClassOf;
} // namespace

// Keeps the pointer and copies nothing, so the text must outlive the reader. Null is read as empty
// text.
CParamTextReader::CParamTextReader(const char* text)
    : m_pText(text ? text : ""), m_pTextEnd(m_pText + std::strlen(m_pText)),
      m_Tokens(m_pText, kDelimiters, "//", kTokenSize)
{
    m_Tokens.SetCopiesWords(false);
    m_Value.begin = m_pText;
    m_Value.end = m_pTextEnd;
}

bool CParamTextReader::ReadEntry(const char* key, const CParamDef& def, void* value, bool replace)
{
    // Starts over from the first character, so one reader can serve several reads in any order.
    m_Value = Value{};
    m_Value.begin = m_pText;
    m_Value.end = m_pTextEnd;
    m_Tokens.SetCursor(m_pText);
    const size_t keyLength = std::strlen(key);
    bool found = false;
    ReadEntries(
        [&](const char* token, size_t length)
        {
            // Refusing a key lets the walk go on through its value. Keys inside that value's
            // braces are not offered, so a nested entry of the same name cannot be taken for this
            // one.
            if (!SameKey(token, length, key, keyLength))
                return false;
            found = true;
            if (replace)
            {
                def.DestroyValue(value);
                def.InitValue(value);
            }
            ReadValue(def, value, key);
            // Set after ReadValue, which has put m_pBody back to the walk that called this
            // handler. The walk then ends without reading the remaining text.
            m_pBody->stop = true;
            return true;
        });
    return found;
}

bool CParamTextReader::ReadEntryWhole(const char* key, const CParamDef& def, void* value,
                                      LeftOver& left)
{
    m_Value = Value{};
    m_Value.begin = m_pText;
    m_Value.end = m_pTextEnd;
    m_Tokens.SetCursor(m_pText);
    m_LeftOvers.clear();
    // Tracking has to be on before NoteComments, since Leave ignores notes without it.
    m_bTracking = true;
    NoteComments();
    const size_t keyLength = std::strlen(key);
    bool found = false;
    // Read on after the entry: whatever follows it is left over too.
    ReadEntries(
        [&](const char* token, size_t length)
        {
            // A second entry of the same name is refused, so the first one keeps the value and the
            // repeat is noted as left over.
            if (found || !SameKey(token, length, key, keyLength))
                return false;
            found = true;
            def.DestroyValue(value);
            def.InitValue(value);
            ReadValue(def, value, key);
            return true;
        });
    m_bTracking = false;

    left = LeftOver{};
    if (!m_LeftOvers.empty())
    {
        const auto& [at, what] = *m_LeftOvers.begin();
        left.kind = what.first;
        left.offset = static_cast<size_t>(at - m_pText);
        left.line = 1 + static_cast<uint32_t>(std::count(m_pText, at, '\n'));
        // The place points into the running text, where no zero byte follows the word, so the
        // noted length bounds the copy, up to 40 characters.
        left.word.assign(at, std::min<size_t>(what.second, 40));
    }
    m_LeftOvers.clear();
    return found;
}

std::string ParamTextLeftOver::Describe() const
{
    switch (kind)
    {
    case Kind::kNone:
        return "nothing";
    case Kind::kComment:
        return "a comment";
    case Kind::kEntry:
        return "the entry " + word + ", which is not read";
    case Kind::kText:
        return "\"" + word + "\" outside any entry";
    case Kind::kUnclosed:
        return "the text ends before its braces close";
    case Kind::kSkipped:
        return "a value that is not read";
    }
    return "text that is not read";
}

void CParamTextReader::Leave(const char* at, LeftOver::Kind kind, size_t length)
{
    if (!m_bTracking)
        return;
    // A place in a joined copy of a quoted text stands for the text's start.
    const auto inside = [this](const char* p)
    {
        // Compared as integers, because ordering pointers into different buffers is not defined
        // and the place may lie in a joined copy.
        const auto address = reinterpret_cast<uintptr_t>(p);
        return address >= reinterpret_cast<uintptr_t>(m_pText) &&
               address <= reinterpret_cast<uintptr_t>(m_pTextEnd);
    };
    if (!at || !inside(at))
    {
        at = m_pJoinedAt && inside(m_pJoinedAt) ? m_pJoinedAt : m_pTextEnd;
        length = 0;
    }
    // Keeps the noted word inside the text, as ReadEntryWhole copies that many characters from the
    // place.
    length = std::min(length, static_cast<size_t>(m_pTextEnd - at));
    // Does nothing when the place already has a note, so the first kind noted there stands.
    m_LeftOvers.emplace(at, std::make_pair(kind, length));
}

void CParamTextReader::NoteComments()
{
    // Where a quoted text ends is read two ways (at its line's end, or on
    // the next line after a backslash); a "//" outside quotes in either
    // reading counts as a comment. Only the first matters.
    bool quotedToLineEnd = false;
    bool quotedOn = false;
    for (const char* p = m_pText; p < m_pTextEnd; ++p)
    {
        const char c = *p;
        if (c == '\r' || c == '\n')
        {
            // A backslash continues across a lone line feed and across a carriage return with line
            // feed. In the second case the carriage return sees the backslash just before it, and
            // the line feed sees it two characters back.
            const bool continued =
                p > m_pText &&
                (p[-1] == '\\' || (c == '\n' && p[-1] == '\r' && p - 1 > m_pText && p[-2] == '\\'));
            quotedToLineEnd = false;
            quotedOn = quotedOn && continued;
        }
        else if (c == '"')
        {
            quotedToLineEnd = !quotedToLineEnd;
            quotedOn = !quotedOn;
        }
        else if (c == '/' && p + 1 < m_pTextEnd && p[1] == '/' && !(quotedToLineEnd && quotedOn))
        {
            Leave(p, LeftOver::Kind::kComment, 2);
            return;
        }
    }
}

// The whole text is the value here, with no key before it and no braces around it.
void CParamTextReader::ReadWhole(const CParamDef& def, void* value)
{
    m_Value = Value{};
    m_Value.begin = m_pText;
    m_Value.end = m_pTextEnd;
    m_Tokens.SetCursor(m_pText);
    def.ReadValueTextAt(value, *this);
}

void CParamTextReader::ReadEntriesWith(void* context, KeyHandler handler)
{
    // A value can be taken once. A second walk over it, or one after TakeText, finds no entries.
    if (m_Value.consumed)
        return;
    m_Value.consumed = true;

    // Line and quoted values are read in place up to their end; a quoted
    // value with line continuations is joined first.
    std::string joined;
    const char* const outerJoinedAt = m_pJoinedAt;
    const char* const outerLimit = m_Tokens.GetLimit();
    const size_t outerRegion = m_RegionBase;
    Body body;
    switch (m_Value.kind)
    {
    case Kind::Block:
        body.block = true;
        break;
    case Kind::Whole:
        break;
    case Kind::Line:
    case Kind::Quoted:
        if (m_Value.kind == Kind::Quoted && m_Value.continued)
        {
            // The joined copy lives in this call, so keys handed to the handler from it must not
            // be kept after the walk. Places in it mean nothing in the original text, hence
            // m_pJoinedAt.
            JoinQuoted(joined);
            m_pJoinedAt = m_Value.begin;
            m_Tokens.SetCursor(joined.c_str());
            m_Tokens.SetLimit(joined.c_str() + joined.size());
        }
        else
        {
            m_Tokens.SetCursor(m_Value.begin);
            m_Tokens.SetLimit(m_Value.end);
        }
        // The end of a line or quoted value is not the end of the text. Blocks opened outside it
        // may still close later, so ReportUnclosed looks only at those opened from here on.
        m_RegionBase = m_OpenBlocks.size();
        break;
    }

    Body* const outer = m_pBody;
    m_pBody = &body;
    const char* candidate = nullptr;
    size_t candidateLength = 0;
    const char* end = nullptr;
    // A whole read notes every token the walk meets outside an entry that a
    // definition took: a word not followed by "=" (pending until the next
    // token shows), any mark but the closing brace, and the keys nobody
    // wanted, whose values it then passes over without further notes.
    const char* pending = nullptr;
    size_t pendingLength = 0;
    bool passing = false;
    const auto leave = [&](const char* at, size_t length)
    {
        if (m_bTracking && !passing)
            Leave(at, LeftOver::Kind::kText, length);
    };
    for (;;)
    {
        m_Tokens.NextToken();
        // An empty token means the text or the limit is used up. A block that gets here never met
        // its closing brace.
        if (m_Tokens.GetTokenLength() == 0)
        {
            end = m_Tokens.GetCursor();
            if (pending)
                leave(pending, pendingLength);
            if (body.block)
            {
                LeaveUnclosed();
                ReportUnclosed();
            }
            break;
        }
        const bool quoted = m_Tokens.WasQuoted();
        if (!m_Tokens.WasDelimiter())
        {
            if (pending)
                leave(pending, pendingLength);
            pending = m_Tokens.GetTokenStart();
            pendingLength = m_Tokens.GetTokenLength();
            // Only an unquoted word outside inner braces can be a key. It stays a candidate just
            // until the next token, so in "a b = 1" the key is b.
            candidate = !quoted && body.keyDepth == 0 ? m_Tokens.GetTokenStart() : nullptr;
            candidateLength = m_Tokens.GetTokenLength();
            continue;
        }
        const char c = *m_Tokens.GetTokenStart();
        if (c == '=' && candidate && !quoted)
        {
            const char* key = candidate;
            candidate = nullptr;
            pending = nullptr;
            // Remembered for MarkValue, which a handler may call to come back to this entry later.
            m_pCurrentKey = key;
            if (handler(context, key, candidateLength))
            {
                passing = false;
                // The value was quoted text holding the brace that closes this block. ScanQuoted
                // has already gone past that brace, so the walk takes its end from there instead
                // of looking for another.
                if (body.ended)
                {
                    end = body.endAt;
                    break;
                }
                if (body.stop)
                {
                    end = m_Tokens.GetCursor();
                    break;
                }
            }
            else if (m_bTracking)
            {
                if (!passing)
                    Leave(key, LeftOver::Kind::kEntry, candidateLength);
                passing = true;
            }
            continue;
        }
        candidate = nullptr;
        if (pending)
            leave(pending, pendingLength);
        pending = nullptr;
        if (c == '{')
        {
            // Two depths are kept: blockDepth counts quoted braces too and decides where the block
            // ends, while keyDepth counts unquoted ones and decides where keys are recognised.
            ++body.blockDepth;
            if (!quoted)
                ++body.keyDepth;
        }
        else if (c == '}')
        {
            // The walk starts behind the opening brace, so the block's own closing brace takes the
            // depth below zero: in "{ {} }" the inner pair goes to 1 and back to 0, and the last
            // brace gives -1.
            if (body.block && --body.blockDepth < 0)
            {
                end = m_Tokens.GetTokenStart();
                break;
            }
            if (!quoted && body.keyDepth > 0)
                --body.keyDepth;
        }
        leave(m_Tokens.GetTokenStart(), 1);
    }
    m_pBody = outer;
    m_pJoinedAt = outerJoinedAt;

    // The scan already fixed the end of a line or quoted value, and FinishValue moves the cursor
    // on, so the borrowed limit and region are all there is to undo. The end of a block or whole
    // text is known only now.
    if (m_Value.kind == Kind::Line || m_Value.kind == Kind::Quoted)
    {
        m_Tokens.SetLimit(outerLimit);
        m_RegionBase = outerRegion;
    }
    else
        m_Value.end = end;
}

void CParamTextReader::BeginValue()
{
    m_Value = Value{};
    m_Value.fresh = true;
    while (m_Tokens.SkipCommentLine())
    {
    }
    const char* start = m_Tokens.GetCursor();
    const char* const limit = m_Tokens.GetLimit();
    // Nothing follows the "=": the definition gets an empty line value rather than none.
    if (start == limit || !*start)
    {
        m_Value.kind = Kind::Line;
        m_Value.begin = m_Value.end = m_Value.resume = start;
        m_Value.resumeInQuotes = m_Tokens.InQuotes();
        return;
    }
    // The end of a block is not searched for in advance. Whoever walks, takes or skips it sets the
    // end, and the cursor already stands behind the brace.
    if (*start == '{')
    {
        m_Value.kind = Kind::Block;
        m_Value.begin = start + 1;
        m_Tokens.SetCursor(start + 1, m_Tokens.InQuotes());
        return;
    }
    if (*start == '"')
    {
        ScanQuoted(start + 1);
        return;
    }
    ScanLine(start, m_Tokens.InQuotes());
}

// Finds the end of quoted text and where the walk resumes, without copying. Continued lines are
// merely flagged, and their backslashes and line ends stay between begin and end until JoinQuoted
// drops them.
void CParamTextReader::ScanQuoted(const char* from)
{
    m_Value.kind = Kind::Quoted;
    m_Value.begin = from;
    const char* const limit = m_Tokens.GetLimit();
    Body& body = *m_pBody;
    const char* p = from;
    for (;;)
    {
        if (p == limit || !*p)
        {
            m_Value.end = m_Value.resume = p;
            return;
        }
        const char c = *p;
        if (c == '"')
        {
            m_Value.end = p;
            m_Value.resume = p + 1;
            return;
        }
        if (c == '\\' && p + 1 != limit)
        {
            // A backslash at a line end continues the text on the next line.
            if (p[1] == '\n')
            {
                m_Value.continued = true;
                p += 2;
                continue;
            }
            if (p[1] == '\r' && p + 2 != limit && p[2] == '\n')
            {
                m_Value.continued = true;
                p += 3;
                continue;
            }
        }
        if (c == '\r' || c == '\n')
        {
            // A quote left open ends with its line.
            m_Value.end = m_Value.resume = p;
            return;
        }
        // Braces inside quotes count for the block's extent (not for keys).
        if (c == '{')
            ++body.blockDepth;
        else if (c == '}' && body.block)
        {
            // At depth 0 a closing brace ends the surrounding block even within quotes: in { a =
            // "x}y" } the value is x and the block ends there. Reading resumes behind the brace,
            // still in quotes, and body.ended tells the walk.
            if (body.blockDepth == 0)
            {
                m_Value.end = p;
                m_Value.resume = p + 1;
                m_Value.resumeInQuotes = true;
                body.ended = true;
                body.endAt = p;
                return;
            }
            --body.blockDepth;
        }
        ++p;
    }
}

void CParamTextReader::ScanLine(const char* from, bool inQuotes)
{
    // Reads the rest of the line as the entry walk would, so the walk goes
    // on after it: the value ends at the line's end, at the next key on the
    // line (left for the walk) or at a brace that closes the block. Only a
    // few characters matter; a key is found from its "=" backwards.
    m_Value.kind = Kind::Line;
    m_Value.begin = from;
    const char* const limit = m_Tokens.GetLimit();
    Body& body = *m_pBody;
    bool inQ = inQuotes;
    const char* p = from;
    for (;; ++p)
    {
        // Jumps over ordinary characters, which can neither end the value nor change the quote or
        // brace state.
        while (p != limit && !(kClassOf(*p) & kSpecial))
            ++p;
        if (p == limit || (kClassOf(*p) & kLineEnd))
            break;
        const char c = *p;
        if (c == '/')
        {
            if (inQ || p + 1 == limit || p[1] != '/')
                continue;
            // A comment: the rest of the line is the value's, unread.
            while (p != limit && !(kClassOf(*p) & kLineEnd))
                ++p;
            break;
        }
        if (c == '"')
            inQ = !inQ;
        else if (c == '=')
        {
            // An "=" inside quotes or inner braces belongs to the value.
            if (inQ || body.keyDepth != 0)
                continue;
            // A word right before the "=" (blanks between) is the next key.
            const char* key = p;
            // With "1 2 b = 3" left on the line, this steps back over the blank to the end of b
            // and then to its start. The value is "1 2 ", trailing blank included, and the walk
            // resumes at b.
            while (key > from && (kClassOf(key[-1]) & kBlank))
                --key;
            const char* word = key;
            while (word > from && !(kClassOf(word[-1]) & (kBlank | kDelimiter | kLineEnd)))
                --word;
            // No word stands before the "=", as in "1, = 2", so there is no key and the value goes
            // on.
            if (word == key)
                continue;
            m_Value.end = m_Value.resume = word;
            m_Value.resumeInQuotes = false;
            return;
        }
        else if (c == '{')
        {
            // The walk resumes behind this value and will not see its braces, so they are counted
            // here for it. A brace left open on the line keeps later keys from being offered until
            // it closes.
            ++body.blockDepth;
            if (!inQ)
                ++body.keyDepth;
        }
        else if (c == '}')
        {
            if (body.block)
            {
                if (body.blockDepth == 0)
                {
                    // The walk reads the brace and ends the block.
                    m_Value.end = m_Value.resume = p;
                    m_Value.resumeInQuotes = inQ;
                    return;
                }
                --body.blockDepth;
            }
            if (!inQ && body.keyDepth > 0)
                --body.keyDepth;
        }
    }
    m_Value.end = m_Value.resume = p;
    m_Value.resumeInQuotes = inQ;
}

void CParamTextReader::FinishValue()
{
    switch (m_Value.kind)
    {
    case Kind::Line:
    case Kind::Quoted:
        // Set from the scan, however much the definition read, so a definition that stops early or
        // ignores a line or quoted value cannot upset the walk.
        m_Tokens.SetCursor(m_Value.resume, m_Value.resumeInQuotes);
        break;
    case Kind::Block:
        // A block that was walked or taken has left the cursor behind its closing brace. An
        // untouched one must be skipped now, or the walk would take its contents for entries of
        // its own.
        if (!m_Value.consumed)
        {
            Leave(m_Value.begin, LeftOver::Kind::kSkipped, 0);
            SkipBlock(nullptr, nullptr);
        }
        break;
    case Kind::Whole:
        break;
    }
}

void CParamTextReader::ReadValue(const CParamDef& def, void* value, const char* name, int64_t index)
{
    // Reading a nested value overwrites m_Value, so the enclosing one is kept here and put back at
    // the end. The walk around it relies on that when it closes.
    const Value outer = m_Value;
    BeginValue();
    const bool block = m_Value.kind == Kind::Block;
    // Listed before the definition reads, so a missing closing brace can be reported by name. The
    // name is not copied and has to last until the entry is popped.
    if (block)
        m_OpenBlocks.push_back({name, index, false});
    def.ReadValueTextAt(value, *this);
    FinishValue();
    if (block)
        m_OpenBlocks.pop_back();
    m_Value = outer;
}

// The text returned for an unread value lies in m_Scratch, which the next value taken as text
// overwrites, so the caller must copy it before reading on.
const char* CParamTextReader::ReadValueAsText(const char* name, bool* quoted)
{
    const Value outer = m_Value;
    BeginValue();
    if (quoted)
        *quoted = m_Value.kind == Kind::Quoted;
    const bool block = m_Value.kind == Kind::Block;
    if (block)
        m_OpenBlocks.push_back({name, -1, false});
    const char* text = TakeText();
    FinishValue();
    if (block)
        m_OpenBlocks.pop_back();
    m_Value = outer;
    return text;
}

const char* CParamTextReader::TakeText()
{
    if (m_Value.consumed)
        return "";
    m_Value.consumed = true;
    switch (m_Value.kind)
    {
    case Kind::Line:
        m_Scratch.assign(m_Value.begin, m_Value.end);
        break;
    case Kind::Quoted:
        if (m_Value.continued)
            JoinQuoted(m_Scratch);
        else
            m_Scratch.assign(m_Value.begin, m_Value.end);
        break;
    case Kind::Block:
    {
        const char* begin = nullptr;
        const char* end = nullptr;
        // The text runs from the first token to the closing brace, which drops leading blanks but
        // keeps trailing ones: "{ 1 2 }" gives "1 2 ".
        SkipBlock(&begin, &end);
        m_Scratch.assign(begin, end);
        break;
    }
    case Kind::Whole:
        m_Scratch.assign(m_Value.begin, m_Value.end);
        m_Tokens.SetCursor(m_Value.end);
        break;
    }
    return m_Scratch.c_str();
}

// Measures the raw text, so a continued quoted value counts its backslashes and line ends as well.
// The end of a block is set only by walking or skipping it, so its length means nothing before
// that.
size_t CParamTextReader::GetValueLength() const
{
    return m_Value.begin && m_Value.end > m_Value.begin
               ? static_cast<size_t>(m_Value.end - m_Value.begin)
               : 0;
}

// Inside a line or quoted value the count stops at that value's limit, otherwise at the end of the
// text.
size_t CParamTextReader::GetRemainingLength() const
{
    const char* end = m_Tokens.GetLimit() ? m_Tokens.GetLimit() : m_pTextEnd;
    const char* cursor = m_Tokens.GetCursor();
    return end > cursor ? static_cast<size_t>(end - cursor) : 0;
}

void CParamTextReader::SkipValue()
{
    if (m_Value.consumed)
        return;
    Leave(m_Value.begin, LeftOver::Kind::kSkipped, 0);
    // Line and quoted values need no move here, since FinishValue sets the cursor for them.
    if (m_Value.kind == Kind::Block)
        SkipBlock(nullptr, nullptr);
    else if (m_Value.kind == Kind::Whole)
        m_Tokens.SetCursor(m_Value.end);
    m_Value.consumed = true;
}

void CParamTextReader::SkipBlock(const char** contentBegin, const char** contentEnd)
{
    m_Value.consumed = true;
    int depth = 0;
    const char* first = nullptr;
    for (;;)
    {
        m_Tokens.NextToken();
        if (m_Tokens.GetTokenLength() == 0)
        {
            LeaveUnclosed();
            ReportUnclosed();
            m_Value.end = m_Tokens.GetCursor();
            break;
        }
        if (!first)
            first = m_Tokens.GetTokenStart();
        if (!m_Tokens.WasDelimiter())
            continue;
        const char c = *m_Tokens.GetTokenStart();
        // Quoted braces count as well, so a skipped block ends at the same brace as a walked one.
        // The depth is tested before it is lowered: in "{ {x} }" the inner brace finds 1 and the
        // last finds 0.
        if (c == '{')
            ++depth;
        else if (c == '}' && depth-- == 0)
        {
            m_Value.end = m_Tokens.GetTokenStart();
            break;
        }
    }
    // In an empty block the first token is the closing brace itself, so begin and end coincide and
    // the text is empty.
    if (contentBegin)
        *contentBegin = first ? first : m_Value.end;
    if (contentEnd)
        *contentEnd = m_Value.end;
}

void CParamTextReader::ReportUnclosed()
{
    // Every block still open ends with the text; outermost first.
    for (size_t i = m_RegionBase; i < m_OpenBlocks.size(); ++i)
    {
        OpenBlock& block = m_OpenBlocks[i];
        // When the text runs out, the innermost walk gets here first and the walks around it
        // follow, so the flag keeps a block from being logged twice.
        if (block.reported)
            continue;
        block.reported = true;
        // An index is appended to the name, so index 3 of Item is logged as Item3. A negative
        // index means there is none.
        if (block.index >= 0)
            DebugPrintf("Missing End Bracket on Identifier: %s%lld\n", block.name,
                        static_cast<long long>(block.index));
        else
            DebugPrintf("Missing End Bracket on Identifier: %s\n", block.name);
    }
}

// Drops the backslash together with the line end behind it, so "ab\" continued by "cd" on the next
// line becomes "abcd". Other backslashes stay as they are.
const char* CParamTextReader::JoinQuoted(std::string& out) const
{
    out.clear();
    for (const char* c = m_Value.begin; c < m_Value.end;)
    {
        if (c[0] == '\\' && c + 1 < m_Value.end && c[1] == '\n')
            c += 2;
        else if (c[0] == '\\' && c + 2 < m_Value.end && c[1] == '\r' && c[2] == '\n')
            c += 3;
        else
            out.push_back(*c++);
    }
    return out.c_str();
}

void CParamTextReader::LeaveUnclosed()
{
    if (!m_bTracking)
        return;
    // Named by the last line that holds text.
    const char* last = m_pTextEnd;
    // Line ends are also classed as blanks, so this steps back over empty lines to the last
    // visible character.
    while (last > m_pText && (kClassOf(last[-1]) & kBlank))
        --last;
    Leave(last > m_pText ? last - 1 : m_pText, LeftOver::Kind::kUnclosed, 0);
}

// Called in a handler, where the cursor stands just behind the "=", this records what is needed to
// read the value later, once other entries are known. The handler can then refuse the key and let
// the walk pass on.
CParamTextReader::Mark CParamTextReader::MarkValue() const
{
    Mark mark;
    mark.cursor = m_Tokens.GetCursor();
    mark.key = m_pCurrentKey;
    mark.inQuotes = m_Tokens.InQuotes();
    if (m_pBody)
    {
        mark.blockDepth = m_pBody->blockDepth;
        mark.keyDepth = m_pBody->keyDepth;
    }
    return mark;
}

// Jumps back to a marked value, reads it and returns to where the walk was. The tokenizer's limit
// is not part of the mark, so the mark must come from the walk that is still running.
void CParamTextReader::ReadValueAt(const Mark& mark, const CParamDef& def, void* value,
                                   const char* name)
{
    if (!m_pBody || !mark.cursor)
        return;
    const char* const cursor = m_Tokens.GetCursor();
    const bool inQuotes = m_Tokens.InQuotes();
    // Reading the value moves the depths and may set ended for a place the walk has already dealt
    // with, so the whole state is copied and put back afterwards.
    const Body body = *m_pBody;
    m_Tokens.SetCursor(mark.cursor, mark.inQuotes);
    m_pBody->blockDepth = mark.blockDepth;
    m_pBody->keyDepth = mark.keyDepth;
    m_pBody->ended = false;
    ReadValue(def, value, name);
    *m_pBody = body;
    m_Tokens.SetCursor(cursor, inQuotes);
    // The entry was passed over when the walk met it; it is read now.
    if (m_bTracking && mark.key)
    {
        // The key's address identifies the note. Only an unread entry's note is lifted, and any
        // other kind at that place stays.
        const auto noted = m_LeftOvers.find(mark.key);
        if (noted != m_LeftOvers.end() && noted->second.first == LeftOver::Kind::kEntry)
            m_LeftOvers.erase(noted);
    }
}
