/*
 * Keeps parameter definitions under their type names and uses them to turn values into text or
 * binary records and back. Registration files a definition twice, in a hash map for lookup and in
 * a list whose order fixes iteration and deletion, both under one recursive lock. Check values are
 * CRCs cached on the definitions; a binary record carries one, and reading compares it before
 * touching the value. Text is read through a CParamTextReader made for the call, while writing
 * first searches the value for strings the format cannot hold. The single editor sits beside all
 * this, outside the lock.
 */
#include "assets/ParamManager.h"

#include "assets/2DVectorParamDef.h"
#include "assets/3DVectorParamDef.h"
#include "assets/4DVectorParamDef.h"
#include "assets/BoolParamDef.h"
#include "assets/BoxParamDef.h"
#include "assets/ColorParamDef.h"
#include "assets/FileParamDef.h"
#include "assets/FunctionNodeParamDef.h"
#include "assets/IntegerParamDef.h"
#include "assets/NumberParamDef.h"
#include "assets/OrientationParamDef.h"
#include "assets/ParamDef.h"
#include "assets/ParamEditorInterface.h"
#include "assets/ParamTextReader.h"
#include "assets/ParticleModParamDef.h"
#include "assets/PathParamDef.h"
#include "assets/PolyParamDef.h"
#include "assets/PredicateParamDef.h"
#include "assets/ScriptParamDef.h"
#include "assets/SoundParamDef.h"
#include "assets/StringParamDef.h"
#include "assets/TranslatedStringParamDef.h"
#include "assets/VectorParamDef.h"
#include "core/Crc32.h"
#include "core/Files.h"
#include "core/PropertyTokenizer.h"
#include "core/Serialize.h"
#include "core/StringUtil.h"
#include "core/math/XForm.h"
#include "platform/DebugPrint.h"

#include <strings.h>

namespace
{
// Feeds the word in low byte first by shifting, so the result does not depend on the machine's
// byte order: 0x01020304 goes in as 04, 03, 02, 01.
uint32_t UpdateCrc32Word(uint32_t crc, uint32_t word)
{
    const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                              uint8_t(word >> 24)};
    return UpdateCrc32(crc, bytes, 4);
}

// The text's first token: blanks, "," and "=" separate, comment lines are
// skipped.
std::string FirstToken(const char* text)
{
    CPropertyTokenizer tokens(text, ",=", "//", 256);
    std::string token;
    // Delimiters come back as tokens of their own, so leading ones are passed over: "= Box" gives
    // "Box".
    do
        token = tokens.NextToken();
    while (tokens.WasDelimiter());
    return token;
}
} // namespace

// Must agree with NameEqual: names that differ only in letter case have to hash alike, or a lookup
// would search the wrong bucket.
size_t CParamManager::NameHash::operator()(const char* name) const
{
    return HashStringNoCase(name);
}

bool CParamManager::NameEqual::operator()(const char* a, const char* b) const
{
    return strcasecmp(a, b) == 0;
}

CParamManager::CParamManager() = default;

CParamManager::~CParamManager()
{
    // The editor edits values of these definitions: it goes first.
    CloseParamEditor();
    // The map's keys point into the definitions, so the map is emptied before any definition dies.
    // The deletes run after the lock is released, on a local list, and a definition's destructor
    // that looks something up finds an empty registry.
    std::vector<CParamDef*> defs;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        defs.swap(m_Order);
        m_Registry.clear();
    }
    for (CParamDef* def : defs)
        delete def;
}

// Tests the back pointer set by RegisterParamDef rather than the name, so a definition of the same
// name that belongs to another manager, or to none, does not count as held.
bool CParamManager::Holds(const CParamDef* def) const
{
    return def && def->m_pManager == this;
}

bool CParamManager::RegisterParamDef(CParamDef* def)
{
    if (!def)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // The second test refuses a definition that already has a manager, this one or another, since
    // two owners would both delete it.
    if (m_Registry.count(def->GetTypeName()) != 0 || def->m_pManager)
    {
        DebugPrintf("CParamManager: Parameter Type %s Already Used!\n", def->GetTypeName());
        return false;
    }
    // The map stores the name's pointer, not a copy, so the definition's type name must keep its
    // address and its spelling for as long as it is registered.
    m_Registry.emplace(def->GetTypeName(), def);
    m_Order.push_back(def);
    def->m_pManager = this;
    def->m_bCheckValueKnown = false;
    // A polymorphic check value covers its types' definitions, one of
    // which may be this one: those are worked out again when next needed.
    for (CParamDef* other : m_Order)
        if (dynamic_cast<CPolyParamDef*>(other))
            other->m_bCheckValueKnown = false;
    return true;
}

// The lock covers just the lookup. The pointer stays good after it, because the manager deletes
// definitions nowhere but in its destructor.
CParamDef* CParamManager::FindParamDef(const char* typeName) const
{
    if (!typeName)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const auto found = m_Registry.find(typeName);
    return found == m_Registry.end() ? nullptr : found->second;
}

size_t CParamManager::GetNumParamDefs() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Order.size();
}

void CParamManager::RegisterBasicTypes()
{
    // The vectors are registered in this order, which differs from that of the leaf types below.
    // Registration order feeds the combined check value, so reordering either list changes that
    // value.
    const char* const elementNames[] = {
        "Boolean",  "Integer",     "Number",      "String",   "StringTableID", "2DVector",
        "3DVector", "4DVector",    "Orientation", "Box",      "Path",          "Predicate",
        "Script",   "ParticleMod", "Color",       "Function", "File",          "MeshFile",
        "TGAFile",  "ScriptFile",  "Sound"};

    RegisterParamDef(new CBoolParamDef(CParamDef::kTypeBoolean, "Boolean"));
    RegisterParamDef(new CIntegerParamDef(CParamDef::kTypeInteger, "Integer"));
    RegisterParamDef(new CNumberParamDef(CParamDef::kTypeNumber, "Number"));
    RegisterParamDef(new CStringParamDef(CParamDef::kTypeString, "String"));
    RegisterParamDef(new CTranslatedStringParamDef(CParamDef::kTypeStringTableID, "StringTableID"));
    RegisterParamDef(new C2DVectorParamDef(CParamDef::kType2DVector, "2DVector"));
    RegisterParamDef(new C3DVectorParamDef(CParamDef::kType3DVector, "3DVector"));
    RegisterParamDef(new C4DVectorParamDef(CParamDef::kType4DVector, "4DVector"));
    RegisterParamDef(new COrientationParamDef());
    RegisterParamDef(new CBoxParamDef(CParamDef::kTypeBox, "Box"));
    RegisterParamDef(new CPredicateParamDef(CParamDef::kTypePredicate, "Predicate"));
    RegisterParamDef(new CScriptParamDef(CParamDef::kTypeScript, "Script"));
    RegisterParamDef(new CPathParamDef(CParamDef::kTypePath, "Path"));
    RegisterParamDef(new CParticleModParamDef(CParamDef::kTypeParticleMod, "ParticleMod"));
    RegisterParamDef(new CColorParamDef(CParamDef::kTypeColor, "Color"));
    RegisterParamDef(new CFunctionNodeParamDef(CParamDef::kTypeFunction, "Function"));
    RegisterParamDef(new CFileParamDef("*.*", "File"));
    RegisterParamDef(new CFileParamDef("*.mesh", "MeshFile"));
    RegisterParamDef(new CFileParamDef("*.tga", "TGAFile"));
    RegisterParamDef(new CFileParamDef("*.script", "ScriptFile"));
    RegisterParamDef(new CSoundParamDef());

    // A second pass, because a vector is built over an element definition that must already be
    // registered. A name that finds nothing is passed over.
    for (const char* name : elementNames)
        if (CParamDef* element = FindParamDef(name))
        {
            CVectorParamDef* vector = new CVectorParamDef(element);
            // A refused definition still belongs to its creator, so it is deleted here.
            if (!RegisterParamDef(vector))
                delete vector;
        }
}

uint32_t CParamManager::StructureCheck(const CParamDef* def) const
{
    // A definition only reached as a member or type has check value 0.
    if (!Holds(def))
        return 0;
    uint32_t crc = 0;
    def->HashDefinition(crc);
    return crc;
}

uint32_t CParamManager::ComputeCheckValue(const CParamDef* def)
{
    uint32_t crc = StructureCheck(def);
    // A polymorphic value is stored by type index, so the check value also
    // covers the list: each type's name and its definition's structure.
    if (const CPolyParamDef* poly = dynamic_cast<const CPolyParamDef*>(def))
    {
        // A listed type counts by its structure alone, not by its own type list, so polymorphic
        // definitions that name each other cannot recurse through this method.
        const int32_t count = poly->GetNumTypes();
        for (int32_t i = 0; i < count; ++i)
        {
            const char* name = poly->GetTypeName(i);
            if (name)
                crc = UpdateCrc32(crc, name, static_cast<int>(std::strlen(name)));
            // A type without a definition adds only its name, so the value changes once that
            // definition turns up. One that this manager does not hold adds a word of zero, which
            // still alters the CRC.
            if (const CParamDef* typeDef = poly->GetTypeDef(i))
                crc = UpdateCrc32Word(crc, StructureCheck(typeDef));
        }
    }
    return crc;
}

// The cache lives on the definition although it is passed as const. Computing and storing happen
// under one lock, so two loader threads asking together do not write it at the same time.
uint32_t CParamManager::GetCheckValue(const CParamDef* def)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!Holds(def))
        return 0;
    if (!def->m_bCheckValueKnown)
    {
        def->m_CheckValue = ComputeCheckValue(def);
        def->m_bCheckValueKnown = true;
    }
    return def->m_CheckValue;
}

// Recomputes the values even where they are cached. The combined value is a snapshot: definitions
// registered later do not enter it until this runs again.
void CParamManager::ComputeDefinitionChecks()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    uint32_t combined = 0;
    for (CParamDef* def : m_Order)
    {
        def->m_CheckValue = ComputeCheckValue(def);
        def->m_bCheckValueKnown = true;
        // Each value is chained onto the previous result, so the same definitions in another order
        // give another combined value.
        combined = UpdateCrc32Word(combined, def->m_CheckValue);
    }
    m_CombinedCheckValue = combined;
}

void* CParamManager::ParseParameterText(CParamDef* def, const char* text, bool makeDefault)
{
    if (!def)
        return nullptr;
    // Null text falls through to the default choice, which is how LoadParameterFile handles a file
    // that gave no bytes.
    if (text && strcasecmp(FirstToken(text).c_str(), def->GetTypeName()) == 0)
    {
        // Read in place: the text is walked once, however large.
        void* value = def->CreateValue();
        CParamTextReader reader(text);
        // The first token can match while the entry is still missing: "Box 5" names the type but
        // has no "=". The value is then read from empty text instead. It is fresh from
        // CreateValue, so nothing has to be replaced first.
        if (!reader.ReadEntry(def->GetTypeName(), *def, value, false))
            def->ReadValueText(value, "");
        return value;
    }
    return makeDefault ? def->CreateValue() : nullptr;
}

void* CParamManager::LoadParameterFile(CParamDef* def, const char* path, bool makeDefault)
{
    if (!def || !path)
        return nullptr;
    uint8_t* bytes = LoadFile(path, nullptr);
    // The text is passed without a length and measured up to its zero byte, so the loaded buffer
    // has to end in one.
    void* value = ParseParameterText(def, reinterpret_cast<const char*>(bytes), makeDefault);
    if (bytes)
        FreeFileBuffer(bytes);
    return value;
}

CParamDef* CParamManager::ParseAnyParameterText(const char* text, void*& value)
{
    value = nullptr;
    if (!text)
        return nullptr;
    CParamDef* def = FindParamDef(FirstToken(text).c_str());
    if (!def)
        return nullptr;
    // The lookup ignored letter case just as the test in ParseParameterText does, so the same
    // token passes there and no default is called for.
    value = ParseParameterText(def, text, false);
    return def;
}

bool CParamManager::ReadParameterFromText(CParamDef* def, void* value, const char* text)
{
    if (!def || !value || !text)
        return false;
    CParamTextReader reader(text);
    return reader.ReadEntry(def->GetTypeName(), *def, value, true);
}

bool CParamManager::ReadParameterTextWhole(CParamDef* def, void* value, const char* text,
                                           ParamTextLeftOver& left)
{
    // Cleared before the arguments are checked, so a refused call does not leave an earlier read's
    // result behind.
    left = ParamTextLeftOver{};
    if (!def || !value || !text)
        return false;
    CParamTextReader reader(text);
    return reader.ReadEntryWhole(def->GetTypeName(), *def, value, left);
}

bool CParamManager::SerializeParameter(CIOStream& stream, bool write, CParamDef*& def, void*& value)
{
    if (write)
    {
        if (!def || !value)
            return false;
        uint32_t check = GetCheckValue(def);
        // The parts are written in the order the reading half below takes them. The first failure
        // stops the rest, leaving a partial record in the stream.
        return SerializeUInt32(&check, stream, true) &&
               WriteParamBinaryText(def->GetTypeName(), stream) &&
               def->SerializeBinary(value, stream, true);
    }

    // Cleared first, so a read that fails before the definition is accepted leaves both null. Once
    // the value is allocated both stay set even when the answer is false, and the caller has to
    // free the value.
    def = nullptr;
    value = nullptr;
    uint32_t check = 0;
    if (!SerializeUInt32(&check, stream, false))
        return false;
    std::string name;
    if (!ReadParamBinaryText(stream, name, nullptr, "CParamManager::SerializeParameter"))
        return false;
    CParamDef* found = FindParamDef(name.c_str());
    if (!found)
    {
        DebugPrintf("CParamManager::SerializeParameter -- Parameter %s Not Registered!\n",
                    name.c_str());
        return false;
    }
    // Compared before the value is read, because the bytes that follow make sense only to the
    // definition structure that wrote them.
    if (GetCheckValue(found) != check)
    {
        DebugPrintf("CParamManager::SerializeParameter -- Parameter %s has definition out of "
                    "date!\n",
                    name.c_str());
        return false;
    }
    // No InitValue: the stored values are taken as they are, from zero bytes.
    def = found;
    value = ParamAllocZeroed(found->GetDataSize());
    if (!found->SerializeBinary(value, stream, false))
    {
        DebugPrintf("CParamManager::SerializeParameter -- Parameter %s data is cut short or "
                    "corrupt!\n",
                    name.c_str());
        return false;
    }
    return true;
}

namespace
{
CParamManager* g_pCurrentParamManager = nullptr;
}

CParamManager* GetParamManager()
{
    return g_pCurrentParamManager;
}

void SetParamManager(CParamManager* current)
{
    g_pCurrentParamManager = current;
}

CParamDef* FindParamDefByName(const char* typeName)
{
    CParamManager* manager = GetParamManager();
    return manager ? manager->FindParamDef(typeName) : nullptr;
}

namespace
{
// A quoted value ends at a line end or the next double quote, and braces
// inside it count for the extent of the block around it.
bool TextFitsInQuotes(const char* text)
{
    // Equal counts are not enough, the order matters too: "{a}" goes to 1 and back to 0 and fits,
    // "}{" fails at its first brace with depth -1, and "{" fails at the end with depth 1.
    int depth = 0;
    for (const char* c = text; *c; ++c)
    {
        if (*c == '\r' || *c == '\n' || *c == '"')
            return false;
        if (*c == '{')
            ++depth;
        else if (*c == '}' && --depth < 0)
            return false;
    }
    return depth == 0;
}
} // namespace

// Searches depth first through the members and returns a pointer to the offending text itself, not
// a copy, so it must be used before the value changes or goes. Members with a null definition or
// null data count as having nothing to find.
const char* FindUnwritableParamText(CParamDef* def, void* value)
{
    if (!def || !value)
        return nullptr;
    if (dynamic_cast<const CStringParamDef*>(def))
    {
        const char* text = CStringParamDef::GetText(value);
        return text && !TextFitsInQuotes(text) ? text : nullptr;
    }
    const uint32_t count = def->GetNumMembers(value);
    for (uint32_t i = 0; i < count; ++i)
        if (const char* found =
                FindUnwritableParamText(def->GetMemberDef(value, i), def->GetMemberData(value, i)))
            return found;
    return nullptr;
}

bool WriteParameterText(CParamDef* def, void* value, std::string& text)
{
    if (!def || !value)
        return false;
    // Checked before anything is appended, so a refusal leaves the caller's text as it was.
    if (const char* bad = FindUnwritableParamText(def, value))
    {
        std::string shown;
        // Line ends are shown as two characters to keep the log on one line. The limit is tested
        // before each addition, so 39 characters followed by a line end give 41.
        for (const char* c = bad; *c && shown.size() < 40; ++c)
            shown += *c == '\r' ? "\\r" : *c == '\n' ? "\\n" : std::string(1, *c);
        DebugPrintf("WriteParameterText: %s holds the text \"%s\", which parameter text cannot "
                    "hold (a line end, a double quote or unpaired braces); not written\n",
                    def->GetTypeName(), shown.c_str());
        return false;
    }
    text += def->GetTypeName();
    text += " = ";
    def->WriteValueText(value, text, 0);
    text += "\r\n\r\n";
    return true;
}

namespace
{
// Installed and used on the main thread.
CParamManager::EditorFactory g_EditorFactory = nullptr;
} // namespace

CParamEditorInterface::~CParamEditorInterface() = default;

CXForm CParamEditorInterface::GetEditTransform() const
{
    CXForm identity;
    return identity.SetIdentity();
}

// The box takes the left 68% of the width and leaves out the first 31% of the height: a 1280 by
// 720 screen gives x from 0 to 870.4 and y from 223.2 to 720.
CBox ComputeParamEditorWorldViewBox(float screenWidth, float screenHeight)
{
    CBox box;
    box.min = {0.0f, screenHeight * 0.31f, 0.0f};
    box.max = {screenWidth * 0.68f, screenHeight, 1.0f};
    return box;
}

void CParamManager::SetEditorFactory(EditorFactory factory)
{
    g_EditorFactory = factory;
}

bool CParamManager::OpenParamEditor(const CBox* viewport)
{
    // Runs before the factory test, so the old editor is gone even when no new one can be made.
    CloseParamEditor();
    if (!g_EditorFactory)
        return false;
    m_pEditor = g_EditorFactory();
    // An editor whose Open answers false stays in m_pEditor: GetParamEditor still returns it,
    // while IsParamEditorOpen goes by the editor's own answer.
    return m_pEditor && m_pEditor->Open(viewport);
}

void CParamManager::EditValue(CParamDef* def, void* value, const char* fileName)
{
    if (m_pEditor)
        m_pEditor->SetValue(def, value, fileName);
}

void CParamManager::CloseParamEditor()
{
    // Forgotten before it closes, so whatever its closing calls finds no
    // editor rather than one half closed.
    std::unique_ptr<CParamEditorInterface> editor = std::move(m_pEditor);
    // The editor is deleted when this local goes out of scope, after Close has returned.
    if (editor)
        editor->Close();
}

bool CParamManager::IsParamEditorOpen() const
{
    return m_pEditor && m_pEditor->IsOpen();
}

int CParamManager::DrawEditorGizmos(CRenderContext* renderContext)
{
    return IsParamEditorOpen() ? m_pEditor->DrawGizmos(renderContext) : 0;
}
