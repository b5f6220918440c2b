#pragma once

#include "core/PropertyTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CParamDef;

// What a read left of the text: the first place whose content no
// definition took, so that a value written back would not hold it.
struct ParamTextLeftOver
{
    enum class Kind : uint8_t
    {
        kNone,     // the text read whole
        kComment,  // a "//" comment
        kEntry,    // an entry no definition wanted, or a later one of a key
        kText,     // words or marks outside any entry
        kUnclosed, // the text ends before its blocks close
        kSkipped,  // a value its definition passed over (nested too deep)
    };
    Kind kind = Kind::kNone;
    // Characters before the place, and its line (the first is 1).
    size_t offset = 0;
    uint32_t line = 0;
    // The entry's key, or the first characters of the words.
    std::string word;
    bool IsWhole() const { return kind == Kind::kNone; }
    // What was left, in words: "a comment", "the entry MyNote, which is
    // not read", ...
    std::string Describe() const;
};

// Reads parameter text in one pass, in place. A value's text is a brace
// block, a quoted text, or the rest of its line; records, vectors and
// polymorphic values walk the "key = value" entries of their own text and
// hand each value they want to its definition, which reads it from where it
// stands and leaves the reader after it. Nothing is copied but the short
// texts of leaf values, and each character is looked at a fixed number of
// times however deep the values nest.
//
// The rules the text follows:
// - "//" outside quotes starts a comment that runs to the line's end; a
//   double quote opens a quoted text that ends at the next quote or at its
//   line's end.
// - A key is a word outside quotes and outside nested braces, followed by
//   "=". The first entry of each key counts; later ones and keys nobody
//   wants are passed over.
// - A block's extent counts every brace outside comments, also those inside
//   quoted texts, so a quoted "}" closes the enclosing block.
// - A value that is neither a block nor a quoted text is the rest of its
//   line (comments included), cut at a brace that closes the enclosing
//   block. Further keys may follow on the same line.
// - A quoted value may continue on the next line after a backslash at its
//   line's end; the backslash and the line end are not part of it.
class CParamTextReader
{
public:
    // The reader of a whole NUL-terminated text (null reads as empty).
    explicit CParamTextReader(const char* text);
    CParamTextReader(const CParamTextReader&) = delete;
    CParamTextReader& operator=(const CParamTextReader&) = delete;

    // Reads the value of the first "key = value" entry at the top level of
    // the text. With replace, the value is destroyed and initialised first;
    // otherwise it holds its definition's defaults. False, the value
    // untouched, when the text has no such entry.
    bool ReadEntry(const char* key, const CParamDef& def, void* value, bool replace);
    // Reads the whole text as the text of one value of the definition, which
    // replaces what the value held.
    void ReadWhole(const CParamDef& def, void* value);

    using LeftOver = ParamTextLeftOver;
    // Reads the first top-level entry of the key as ReadEntry does (with
    // replace), reading on to the text's end, and tells what the read left:
    // comments, entries nobody read (also a second entry of the key), words
    // outside entries, blocks still open at the end. False, the value
    // untouched, when the text has no such entry; left then says what the
    // text held besides.
    bool ReadEntryWhole(const char* key, const CParamDef& def, void* value, LeftOver& left);

    // What a definition reading its value (in ReadValueTextAt) uses.

    // The value holds its definition's defaults: nothing to replace.
    bool IsFresh() const { return m_Value.fresh; }
    // Visits the entries of the current value's text in text order:
    // onKey(key, length) answers true when it read the entry's value (with
    // ReadValue or ReadValueAsText), false to pass over it.
    template <class OnKey>
    void ReadEntries(OnKey&& onKey)
    {
        ReadEntriesWith(&onKey, [](void* context, const char* key, size_t length)
                        { return (*static_cast<OnKey*>(context))(key, length); });
    }
    // Reads the value of the entry being visited into value with def (which
    // reads it with ReadValueTextAt). name is the key as the definition
    // spells it, for messages; index >= 0 appends it ("Elem" 3).
    void ReadValue(const CParamDef& def, void* value, const char* name, int64_t index = -1);
    // The value of the entry being visited as a text, valid until the next
    // call; quoted tells whether it was a quoted text. name as for ReadValue.
    const char* ReadValueAsText(const char* name, bool* quoted = nullptr);
    // The current value as one text (what a leaf definition reads), valid
    // until the next call: a quoted text without its quotes, a block's inside
    // from its first token, or the rest of a line.
    const char* TakeText();
    // Characters of the current value's text, once it has been read.
    size_t GetValueLength() const;
    // Characters left to read in the text (or the current line or quoted
    // value being walked).
    size_t GetRemainingLength() const;
    // Passes over the current value unread.
    void SkipValue();

    // A key equals a name, letter case ignored.
    static bool SameKey(const char* key, size_t length, const char* name, size_t nameLength)
    {
        if (length != nameLength)
            return false;
        for (size_t i = 0; i < length; ++i)
        {
            char a = key[i];
            char b = name[i];
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b - 'A' + 'a');
            if (a != b)
                return false;
        }
        return true;
    }

    // A value to read later: the entry being visited when it was taken (a
    // polymorphic value whose data comes before its type).
    struct Mark
    {
        const char* cursor = nullptr;
        const char* key = nullptr; // the entry's key
        int blockDepth = 0;
        int keyDepth = 0;
        bool inQuotes = false;
    };
    Mark MarkValue() const;
    // Reads the marked value, then goes on from where the reader stood.
    void ReadValueAt(const Mark& mark, const CParamDef& def, void* value, const char* name);

private:
    enum class Kind : uint8_t
    {
        Line,   // the rest of a line: [begin, end)
        Quoted, // a quoted text: [begin, end) between the quotes
        Block,  // a brace block: begin just after "{"; end found by reading it
        Whole,  // the whole text
    };
    struct Value
    {
        Kind kind = Kind::Whole;
        const char* begin = nullptr;
        const char* end = nullptr;
        // Line and quoted values: where reading goes on after them.
        const char* resume = nullptr;
        bool resumeInQuotes = false;
        // A quoted value with line continuations (its text must be joined).
        bool continued = false;
        bool fresh = false;
        bool consumed = false;
    };
    // The walk over the entries of one value's text.
    struct Body
    {
        int blockDepth = 0; // all braces: where the block ends
        int keyDepth = 0;   // braces outside quotes: where keys are
        bool block = false;
        bool ended = false; // the closing brace has been read (inside a value)
        bool stop = false;
        const char* endAt = nullptr;
    };
    struct OpenBlock
    {
        const char* name;
        int64_t index;
        bool reported;
    };
    using KeyHandler = bool (*)(void* context, const char* key, size_t length);

    void ReadEntriesWith(void* context, KeyHandler handler);
    void BeginValue();
    void FinishValue();
    void ScanQuoted(const char* from);
    void ScanLine(const char* from, bool inQuotes);
    // Reads on to the brace that closes the block being read; the inside's
    // first token and end when asked.
    void SkipBlock(const char** contentBegin, const char** contentEnd);
    void ReportUnclosed();
    const char* JoinQuoted(std::string& out) const;
    // While a whole read is checked: notes that the text at that place was
    // not read (the first note of a place counts).
    void Leave(const char* at, LeftOver::Kind kind, size_t length);
    void NoteComments();
    // The text's end came inside a block: noted at its last line of text.
    void LeaveUnclosed();

    const char* m_pText;
    const char* m_pTextEnd;
    CPropertyTokenizer m_Tokens;
    Value m_Value;
    Body* m_pBody = nullptr;
    std::vector<OpenBlock> m_OpenBlocks;
    // Open blocks from here on lie inside the current limit.
    size_t m_RegionBase = 0;
    std::string m_Scratch;
    // The key of the entry being handed to a definition.
    const char* m_pCurrentKey = nullptr;
    // While the walk reads a joined copy of a quoted text: where it begins.
    const char* m_pJoinedAt = nullptr;
    // Whole reads only: the places not read, by position.
    bool m_bTracking = false;
    std::map<const char*, std::pair<LeftOver::Kind, size_t>> m_LeftOvers;
};
