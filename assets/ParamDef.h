#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class CIOStream;
class CInputEvent;
class CParamManager;
class CParamTextReader;
class CRenderContext;
class C3DUIElement;
class CParamEditHandler;

// A parameter definition: one value type of the data system. Values carry no
// type of their own: a value is a plain block of GetDataSize bytes, and
// whoever holds one holds its definition beside it and passes the block's
// address to the definition's operations. Composite definitions (records,
// vectors, polymorphic values) are built at run time from other definitions,
// which they reference but never own; the parameter manager owns every
// registered definition.
//
// Value blocks are packed (no alignment between members), so every field is
// read and written through ParamLoad/ParamStore. Every value can be moved by
// a plain byte copy.
class CParamDef
{
public:
    // Type codes.
    static constexpr int32_t kTypeRecord = 0;
    static constexpr int32_t kTypeVector = 1;
    static constexpr int32_t kTypeBoolean = 2;
    static constexpr int32_t kTypeInteger = 3;
    static constexpr int32_t kTypeNumber = 4;
    static constexpr int32_t kTypeString = 5;
    static constexpr int32_t kType2DVector = 6;
    static constexpr int32_t kType3DVector = 7;
    static constexpr int32_t kType4DVector = 8;
    static constexpr int32_t kTypeOrientation = 9;
    static constexpr int32_t kTypeBox = 10;
    static constexpr int32_t kTypePath = 11;
    static constexpr int32_t kTypeEnum = 12;
    static constexpr int32_t kTypeSound = 13;
    static constexpr int32_t kTypeFile = 14;
    static constexpr int32_t kTypePredicate = 15;
    static constexpr int32_t kTypeScript = 16;
    static constexpr int32_t kTypeParticleMod = 17;
    static constexpr int32_t kTypeColor = 18;
    static constexpr int32_t kTypeFunction = 19;
    static constexpr int32_t kTypeStringTableID = 20;

    // Bytes of a pointer field inside a value (texts, arrays, owned data).
    static constexpr uint32_t kPointerSize = sizeof(void*);

    CParamDef(int32_t typeCode, const char* typeName);
    virtual ~CParamDef();
    CParamDef(const CParamDef&) = delete;
    CParamDef& operator=(const CParamDef&) = delete;

    // Structure. Member indices must be below GetNumMembers(value).
    virtual uint32_t GetNumMembers(const void* value) const;
    virtual CParamDef* GetMemberDef(const void* value, uint32_t index) const;
    virtual void* GetMemberData(void* value, uint32_t index) const;
    virtual uint8_t GetMemberFlags(const void* value, uint32_t index) const;
    virtual uint32_t GetDataSize() const = 0;

    // Life of a value. InitValue fills a block that holds nothing (never
    // destroys); DestroyValue frees what the value owns and leaves a block
    // that may be initialised again or freed.
    virtual void InitValue(void* value) const;
    virtual void DestroyValue(void* value) const;

    virtual const char* GetDescription(const void* value) const;
    virtual const char* GetMemberHelp(const void* value, uint32_t index) const;

    // Text form. Writing appends at the given nesting level (tabs). Reading
    // takes a value its definition has initialised; readers replace what it
    // owns.
    virtual void WriteValueText(void* value, std::string& text, int level) const;
    virtual void ReadValueText(void* value, const char* text) const;
    // Reads the reader's current value where it stands inside a larger text
    // (members, elements and the entries of parameter files are read this
    // way). Records, vectors and polymorphic values walk their entries in
    // place; the default hands the value's text to ReadValueText. A
    // definition that adjusts a value after reading it overrides this one.
    virtual void ReadValueTextAt(void* value, CParamTextReader& reader) const;
    virtual void AppendMemberLabel(const void* value, uint32_t index, std::string& text) const;
    // One line that stands for the value.
    virtual void AppendDisplayText(const void* value, std::string& text) const;

    // The parameter editor's operations. Their bodies need the interface,
    // rendering and sound, which live above this layer: the editor installs
    // an edit handler per type code (SetEditHandler) and these forward to
    // the handler of the definition's type. Without one, nothing is edited:
    // the updates report no change, the world view keeps its camera and
    // cursor, and DrawEditGizmo draws the members' gizmos.
    virtual const char* GetEditorPanelName() const;
    virtual void CreateEditor(void* value);
    virtual bool UpdateEditor(void* value, float seconds);
    virtual bool RefreshAfterEdit(void* value);
    virtual bool HandleEditorEvent(void* value, CInputEvent* event);
    virtual void CloseEditor(void* value);
    virtual bool AllowsCameraControl() const;
    virtual bool ShowsMouseCursor() const;
    virtual void DrawEditorPanel(CRenderContext* renderContext, void* value);
    virtual void DrawEditGizmo(CRenderContext* renderContext, void* value);
    // DrawEditGizmo of every member, in member order.
    void DrawMemberEditGizmos(CRenderContext* renderContext, void* value);

    // The edit handler table, one entry per type code below kNumTypeCodes
    // (other codes never have one). The table does not own its handlers:
    // each must stay alive while installed; null removes one.
    static constexpr int32_t kNumTypeCodes = kTypeStringTableID + 1;
    static void SetEditHandler(int32_t typeCode, CParamEditHandler* handler);
    static CParamEditHandler* GetEditHandler(int32_t typeCode);

    // Negative, 0 or positive. sortDefinition is the definition whose
    // elements are being sorted or searched, or null: a record compares two
    // records when it is that definition, else its first argument with a
    // key of its sort member's type. Passed along, never kept.
    virtual int Compare(const void* a, const void* b, const CParamDef* sortDefinition) const;

    // Continues a CRC-32 over the definition's structure (names of classes
    // and members); the base contributes its class name text.
    virtual void HashDefinition(uint32_t& crc) const;

    // Binary form: writes the value, or reads it into a zero-filled block.
    virtual bool SerializeBinary(void* value, CIOStream& stream, bool write) const = 0;
    // When every value's binary form is a run of this many 32-bit words,
    // stored as SerializeParamWords stores them, and the value's data is
    // just those words (four bytes each, in order): the count; -1 for any
    // other definition. Records and vectors read such runs at once.
    virtual int32_t GetBinaryWordCount() const;

    // A new value from the heap, initialised; DeleteValue destroys and frees
    // it and clears the pointer (nothing for null).
    void* CreateValue() const;
    void DeleteValue(void*& value) const;

    // Appends the address of every value of `sought` inside the tree of this
    // value, depth first in member order, the root first.
    void CollectValuesOfDef(void* value, const CParamDef* sought, std::vector<void*>& found) const;

    // "class " and the most derived class name ("class CBoolParamDef").
    std::string GetClassNameText() const;

    int32_t GetTypeCode() const { return m_TypeCode; }
    const char* GetTypeName() const { return m_TypeName.c_str(); }
    // The registered definition's check value: computed by its manager the
    // first time it is needed; 0 for a definition no manager holds.
    uint32_t GetCheckValue() const;
    C3DUIElement* GetEditPanel() const { return m_pEditPanel; }
    void SetEditPanel(C3DUIElement* panel) { m_pEditPanel = panel; }

protected:
    void SetTypeName(const char* typeName) { m_TypeName = typeName ? typeName : ""; }

private:
    friend class CParamManager;

    // Written only by the manager, under its lock.
    mutable uint32_t m_CheckValue = 0;
    C3DUIElement* m_pEditPanel = nullptr;
    int32_t m_TypeCode;
    std::string m_TypeName;
    // Set by the manager that registers the definition.
    CParamManager* m_pManager = nullptr;
    mutable bool m_bCheckValueKnown = false;
};

// The editing bodies of one type code's definitions. Each receives the
// definition it works for, so one handler serves every definition of its
// code (and may test the definition's class); whatever a handler keeps per
// definition (bound controls, the value being typed, repeat timers) it keys
// by the definition and drops in ForgetDefinition. The defaults are those
// of a definition without a handler.
class CParamEditHandler
{
public:
    virtual ~CParamEditHandler();
    virtual void CreateEditor(CParamDef& def, void* value);
    virtual bool UpdateEditor(CParamDef& def, void* value, float seconds);
    virtual bool RefreshAfterEdit(CParamDef& def, void* value);
    virtual bool HandleEditorEvent(CParamDef& def, void* value, CInputEvent* event);
    virtual void CloseEditor(CParamDef& def, void* value);
    virtual bool AllowsCameraControl(const CParamDef& def) const;
    virtual bool ShowsMouseCursor(const CParamDef& def) const;
    virtual void DrawEditorPanel(CParamDef& def, CRenderContext* renderContext, void* value);
    virtual void DrawEditGizmo(CParamDef& def, CRenderContext* renderContext, void* value);
    // The definition is being destroyed while this handler is installed for
    // its type code.
    virtual void ForgetDefinition(const CParamDef& def);
};

// Field access inside packed value blocks.
template <class T>
inline T ParamLoad(const void* at)
{
    T v;
    std::memcpy(&v, at, sizeof(T));
    return v;
}

template <class T>
inline void ParamStore(void* at, const T& v)
{
    std::memcpy(at, &v, sizeof(T));
}

inline void* ParamOffset(void* value, size_t bytes)
{
    return static_cast<uint8_t*>(value) + bytes;
}

inline const void* ParamOffset(const void* value, size_t bytes)
{
    return static_cast<const uint8_t*>(value) + bytes;
}

// The engine heap for values and the texts they own. ParamAlloc never
// answers null for a size of 0.
void* ParamAlloc(size_t bytes);
void* ParamAllocZeroed(size_t bytes);
void ParamFree(void* block);
// A copy of text on the engine heap (an empty text for null).
char* ParamDuplicateText(const char* text);
// The text pointer stored in a value; an empty text for a null pointer.
const char* ParamTextOf(const void* value);
// Frees the value's text and stores a copy of text.
void ParamReplaceText(void* value, const char* text);

// Writes or reads the first count 32-bit words (at most 16) of a value:
// numbers, integers, colours, vector components.
bool SerializeParamWords(void* value, int count, CIOStream& stream, bool write);
// Reads count words into a value's block at once (byte-swapped as the
// stream asks); answers how many arrived whole.
uint32_t ReadParamWords(void* value, uint32_t count, CIOStream& stream);
// Binary texts: a 32-bit length that counts the NUL, then the characters and
// the NUL.
bool WriteParamBinaryText(const char* text, CIOStream& stream);
// Reads a binary text. out receives the characters that arrived, up to the
// first NUL (a missing NUL is supplied). haveLength (when given) tells
// whether the length itself could be read. False when the length could not
// be read, is 0 (the writer never writes it) or more bytes were promised
// than the stream holds; owner names the caller in the message.
bool ReadParamBinaryText(CIOStream& stream, std::string& out, bool* haveLength, const char* owner);
// The same, into a new text on the engine heap (an empty one when not even
// the length could be read); ok as ReadParamBinaryText answers.
char* ReadParamBinaryTextCopy(CIOStream& stream, bool& ok, const char* owner);

// Text-form helpers.

// The value text of the first key equal to `key` (letter case ignored) at
// nesting depth 0 outside quotes: a brace block's inside, a quoted text, or
// the rest of the line. False, with an empty text, when the key is absent.
bool FindParamValueText(const char* text, const char* key, std::string& out);
void AppendParamFormat(std::string& text, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void AppendParamTabs(std::string& text, int level);
// A decimal number with optional exponent after leading blanks; 0 when there
// is none. Numbers beyond the float range read as the largest float of their
// sign.
float ParseParamNumber(const char* text);
// Values hold values through vectors and polymorphic types, and a definition
// may hold itself that way, so stored data could nest without end. Readers of
// text and binary data take one level each while they read a nested value and
// refuse data deeper than kMaxParamNesting levels (per thread).
constexpr int kMaxParamNesting = 256;
class CParamNestingLevel
{
public:
    CParamNestingLevel() { ++s_Depth; }
    ~CParamNestingLevel() { --s_Depth; }
    CParamNestingLevel(const CParamNestingLevel&) = delete;
    CParamNestingLevel& operator=(const CParamNestingLevel&) = delete;
    bool TooDeep() const { return s_Depth > kMaxParamNesting; }

private:
    static thread_local inline int s_Depth = 0;
};

// The number the text form holds for a float: infinities (only binary data
// holds them) as the largest float of their sign and NaN as 0, which is how
// ParseParamNumber reads them back, so written text reads back to itself.
double ParamTextNumber(float value);
// Leading blanks, an optional sign and decimal digits; 0 when there are none.
// Values beyond 32 bits are clamped.
int32_t ParseParamInteger(const char* text);
// Reads groups of three-or-fewer floats laid out as the writers put them:
// "(" a "," b ")" "," "(" ... with "(", "," and ")" tokens of their own.
// Tokens are taken by position; a missing token reads as 0.
void ReadParamFloatGroups(const char* text, float* out, int groups, int perGroup);
// Appends "(" values joined by "," ")" with the given printf format.
void AppendParamFloatGroup(std::string& text, const float* values, int count, const char* format);
