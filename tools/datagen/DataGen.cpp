/*
 * Runs the builders that write a game data set under one root folder and keeps account of what
 * they make. Each CBuilderRecord links itself into a list when constructed; Generate enters the
 * root, sets the shared defaults, registers the effect kinds, runs the builders and writes the
 * shared text files last. Builders write through a CDataSet, which lets each path and cue be made
 * only once, counts files, bytes and time, and has pictures converted to their binary form. A
 * false return ends the run, and the first message given to Fail is the one reported.
 */
#include "tools/datagen/DataGen.h"
#include "effects/EffectKinds.h"

#include "assets/SourceDataSet.h"
#include "core/Files.h"
#include "platform/Files.h"
#include "tools/datagen/Synth.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace datagen
{
namespace
{
// Null before any constructor runs, as it is initialized with a constant, so global records in
// other source files can link themselves in whatever order they are constructed.
const CBuilderRecord* g_pFirstRecord = nullptr;

std::string Lower(std::string text)
{
    // Through unsigned char, because tolower is undefined for the negative values a plain char may
    // hold.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The binary form the engine reads in place of a source it loads by name,
// or empty for a kind of file it reads as it is.
std::string ConvertedFormOf(const std::string& source)
{
    // Looking for a slash as well keeps a dot in a folder name from counting: "data/v1.2/readme"
    // stops at the slash and has no form.
    const size_t dot = source.find_last_of("./");
    if (dot == std::string::npos || source[dot] != '.')
        return std::string();
    const std::string extension = Lower(source.substr(dot + 1));
    if (extension == "tga")
        return source.substr(0, dot) + ".tex";
    // These four share one extension, so "glow.psys" and "glow.script" in the same folder both
    // become "glow.param", and converting the second fails in Claim.
    if (extension == "psys" || extension == "cconst" || extension == "vconst" ||
        extension == "script")
        return source.substr(0, dot) + ".param";
    return std::string();
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The working folder is the data set's root while the builders run, since
// the engine's writers (the font above all) name their files from it.
class CWorkingFolder
{
public:
    explicit CWorkingFolder(const std::string& root)
    {
        std::error_code code;
        m_Previous = std::filesystem::current_path(code);
        std::filesystem::create_directories(root, code);
        std::filesystem::current_path(root, code);
        m_bEntered = !code;
    }
    ~CWorkingFolder()
    {
        std::error_code code;
        // The error code overload, so that a failure to go back does not throw from a destructor.
        if (m_bEntered)
            std::filesystem::current_path(m_Previous, code);
    }
    // A copy would go back to the previous folder a second time, while the first might still be
    // needed.
    CWorkingFolder(const CWorkingFolder&) = delete;
    CWorkingFolder& operator=(const CWorkingFolder&) = delete;
    bool Entered() const { return m_bEntered; }

private:
    std::filesystem::path m_Previous;
    bool m_bEntered = false;
};
} // namespace

const char* const kGameNameKeys[20] = {
    "Pie",          "FollowTheLeader",
    "TryingTimes",  "DroppingDollars",
    "Key",          "PerfectPath",
    "LuckyShuffle", "Grass",
    "LastMan",      "BankerSquare",
    "HighLow",      "AToZ",
    "Weight",       "Dice",
    "Trail",        "Hunting",
    "CrossConnect", "MovingForward",
    "Pyramid",      "MoneyMarket",
};

CBuilderRecord::CBuilderRecord(const char* name, BuildFunction build)
    : m_Name(name), m_Build(build), m_pNext(g_pFirstRecord)
{
    // Nothing here unlinks a record, so it has to live for as long as GetAll may be called.
    g_pFirstRecord = this;
}

std::vector<const CBuilderRecord*> CBuilderRecord::GetAll()
{
    std::vector<const CBuilderRecord*> all;
    for (const CBuilderRecord* r = g_pFirstRecord; r; r = r->m_pNext)
        all.push_back(r);
    // Registration order follows the link order; the name order does not.
    std::sort(all.begin(), all.end(),
              [](const CBuilderRecord* a, const CBuilderRecord* b)
              { return std::strcmp(a->GetName(), b->GetName()) < 0; });
    return all;
}

const char* GetKindName(EKind kind)
{
    switch (kind)
    {
    case EKind::kMesh:
        return "meshes";
    case EKind::kTexture:
        return "textures";
    case EKind::kSound:
        return "sounds";
    case EKind::kFont:
        return "fonts";
    case EKind::kText:
        return "texts";
    // Named, with no default, so that a compiler can warn when a new kind is missing here; kCount
    // itself gets the empty string.
    case EKind::kCount:
        break;
    }
    return "";
}

CDataSet::CDataSet() = default;

bool CDataSet::Fail(const std::string& message)
{
    // The first message stays, so later failures that follow from it cannot hide the cause. The
    // result is false throughout, which lets callers write return Fail(...).
    if (m_Error.empty())
        m_Error = message;
    return false;
}

bool CDataSet::Claim(const std::string& path)
{
    // Keyed in lower case, so paths that differ only in case clash. emplace leaves an existing
    // entry alone, so it->second still names the first builder; a builder that makes a path twice
    // fails too.
    const auto [it, added] = m_Files.emplace(Lower(path), m_Builder);
    if (!added)
        return Fail("\"" + path + "\" is made by both " + it->second + " and " + m_Builder);
    return true;
}

bool CDataSet::ClaimCue(const std::string& name)
{
    // One map serves all banks: a cue name used in one bank cannot be used in another.
    const auto [it, added] = m_Cues.emplace(Lower(name), m_Builder);
    if (!added)
        return Fail("the cue \"" + name + "\" is made by both " + it->second + " and " + m_Builder);
    return true;
}

// Counts a file that is already on disk. It neither claims the path nor adds time:
// WriteConvertedForm has done both by the time it calls this.
bool CDataSet::RecordFile(const std::string& path, EKind kind)
{
    CKindStats& stats = m_Stats[int(kind)];
    ++stats.files;
    uint32_t size = 0;
    if (m_bKeepWritten)
    {
        uint8_t* bytes = LoadFile(path.c_str(), &size);
        if (!bytes)
            return Fail("\"" + path + "\" was not written");
        m_Written.emplace_back(path, std::vector<uint8_t>(bytes, bytes + size));
        // The buffer from LoadFile is the caller's to free, and the line above has copied it.
        delete[] bytes;
    }
    else
    {
        if (!FileExists(path.c_str()))
            return Fail("\"" + path + "\" was not written");
        size = GetFileSizeByName(path.c_str());
    }
    stats.bytes += size;
    m_Made.push_back({m_Builder, path});
    return true;
}

bool CDataSet::WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, EKind kind)
{
    // Claimed before anything is written, so a clash leaves the first builder's file as it was.
    if (!Claim(path))
        return false;
    const auto start = std::chrono::steady_clock::now();
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        CreateDirectoryPath(path.substr(0, slash + 1).c_str());
    // data() of an empty vector may be null; this gives SaveFile a real address to go with the
    // size 0.
    static const uint8_t kNothing = 0;
    if (!SaveFile(path.c_str(), bytes.empty() ? &kNothing : bytes.data(), uint32_t(bytes.size())))
        return Fail("\"" + path + "\" could not be written");
    CKindStats& stats = m_Stats[int(kind)];
    stats.seconds += Seconds(start);
    ++stats.files;
    stats.bytes += bytes.size();
    if (m_bKeepWritten)
        m_Written.emplace_back(path, bytes);
    // Added before the conversion, so a picture stands ahead of its .tex in the list of made
    // files.
    m_Made.push_back({m_Builder, path});
    // Every picture the game may request by name, whichever builder made it.
    if (ConvertedFormOf(path).ends_with(".tex"))
        return WriteConvertedForm(path);
    return true;
}

// The source must be on disk already, since it is loaded by name. WriteBytes calls this for
// pictures alone; the sources of a .param need a call of their own.
bool CDataSet::WriteConvertedForm(const std::string& source)
{
    const std::string form = ConvertedFormOf(source);
    if (form.empty())
        return Fail("\"" + source + "\" has no converted form");
    if (!Claim(form))
        return false;
    const EKind kind = form.ends_with(".tex") ? EKind::kTexture : EKind::kText;
    const auto start = std::chrono::steady_clock::now();
    // A form left by an earlier run would be read instead of converted.
    DeleteFileByName(form.c_str());
    {
        // The game's loading by name, which writes the form beside the
        // source; a data set of its own, so that nothing is shared with
        // another source's conversion.
        CSourceDataSet assets;
        // Both are checked, as an object that loads does not prove that its form was written.
        if (!assets.GetObjectByName(source.c_str()) || !FileExists(form.c_str()))
            return Fail("\"" + source + "\" could not be converted");
    }
    std::string formFile, sourceFile;
    platform::ResolvePath(form.c_str(), formFile);
    platform::ResolvePath(source.c_str(), sourceFile);
    std::error_code error;
    const std::filesystem::file_time_type written =
        std::filesystem::last_write_time(formFile, error);
    // The source was written first but perhaps within the same tick of the file system's clock.
    // With the form at 12:00:10 the source is set to 12:00:08, and the engine's own test then
    // confirms that the form counts as current.
    if (!error)
        std::filesystem::last_write_time(sourceFile, written - std::chrono::seconds(2), error);
    if (error || IsFileOutOfDate(form.c_str(), source.c_str()))
        return Fail("\"" + source + "\" could not be dated before \"" + form + "\"");
    m_Stats[int(kind)].seconds += Seconds(start);
    return RecordFile(form, kind);
}

bool CDataSet::WriteText(const std::string& path, const std::string& text, EKind kind)
{
    return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()), kind);
}

void CDataSet::SetSharedEntry(const std::string& path, const std::string& section,
                              const std::string& key, const std::string& value)
{
    // Every call is kept here, even one whose value is replaced later, while m_Shared holds just
    // the last value. Nothing reaches the disk before WriteSharedFiles.
    m_SharedEntries.push_back({m_Builder, path, section, key, value});
    auto& sections = m_Shared[path].sections;
    auto s = std::find_if(sections.begin(), sections.end(),
                          [&](const auto& entry) { return entry.first == section; });
    if (s == sections.end())
    {
        sections.push_back({section, {}});
        // Found again because push_back may have moved the sections and left s invalid.
        s = sections.end() - 1;
    }
    // Keys match without regard to case and sections exactly: setting "Width" and then "width"
    // leaves one key, spelled "Width", with the later value.
    auto k = std::find_if(s->second.begin(), s->second.end(),
                          [&](const auto& entry) { return Lower(entry.first) == Lower(key); });
    if (k == s->second.end())
        s->second.emplace_back(key, value);
    else
        k->second = value;
}

// Each file goes through Claim, so this fails if a builder wrote the same path itself, and also
// when called a second time with entries present.
bool CDataSet::WriteSharedFiles()
{
    for (const auto& [path, file] : m_Shared)
        if (!WriteText(path, MakeIniText(file.sections), EKind::kText))
            return false;
    return true;
}

std::string MakeIniText(
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>&
        sections)
{
    std::string text;
    for (const auto& [section, keys] : sections)
    {
        // A blank line goes between sections, not before the first: A with x=1 and B with y=2 give
        // "[A]", "x=1", an empty line, "[B]", "y=2".
        if (!text.empty())
            text += "\r\n";
        text += "[" + section + "]\r\n";
        for (const auto& [key, value] : keys)
            text += key + "=" + value + "\r\n";
    }
    return text;
}

std::string MakeRunRecord(const CDataSet& set)
{
    std::string text;
    bool carried = true;
    const auto line = [&](std::initializer_list<const std::string*> fields)
    {
        bool first = true;
        for (const std::string* field : fields)
        {
            // A tab or line break inside a field would split it for a reader. Once one is found
            // carried stays false, and the whole record is returned empty rather than ambiguous.
            carried = carried && field->find_first_of("\t\r\n") == std::string::npos;
            text += (first ? "" : "\t") + *field;
            first = false;
        }
        text += '\n';
    };
    // Named strings, because line takes pointers to its fields.
    const std::string file = "file";
    const std::string entry = "entry";
    for (const CDataSet::CMadeFile& made : set.GetMadeFiles())
        line({&file, &made.builder, &made.path});
    for (const CDataSet::CSharedEntry& e : set.GetSharedEntries())
        line({&entry, &e.builder, &e.path, &e.section, &e.key, &e.value});
    return carried ? text : std::string();
}

bool CDataSet::WriteBank(const std::string& bank, const std::vector<CCue>& cues)
{
    // Bank "Main" with cue "Click" gives "data/sounds/main/click.ogg", listed in
    // "data/sounds/main.ini"; the entry itself keeps the cue's own spelling.
    const std::string folder = "data/sounds/" + Lower(bank) + "/";
    std::vector<SynthBankEntry> entries;
    for (const CCue& cue : cues)
    {
        if (!ClaimCue(cue.name))
            return false;
        const auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> ogg;
        if (!SynthesizeCue(cue, ogg))
            return Fail("the cue \"" + cue.name + "\" could not be encoded");
        // Encoding time only: WriteBytes adds the time of its own writing, so neither is counted
        // twice.
        m_Stats[int(EKind::kSound)].seconds += Seconds(start);
        const std::string path = folder + Lower(cue.name) + ".ogg";
        if (!WriteBytes(path, ogg, EKind::kSound))
            return false;
        entries.push_back({cue.name, path, cue.looping, cue.music, cue.category});
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string text = MakeBankText(entries);
    m_Stats[int(EKind::kSound)].seconds += Seconds(start);
    // Written last, when every file it lists exists.
    return WriteText("data/sounds/" + Lower(bank) + ".ini", text, EKind::kSound);
}

bool Generate(const std::string& root, std::string& error, CDataSet* set,
              const std::vector<const CBuilderRecord*>* builders)
{
    CDataSet own;
    // The caller's set is filled when one is given, so its counts and lists can be read
    // afterwards, also after a failure.
    CDataSet& data = set ? *set : own;
    CWorkingFolder folder(root);
    if (!folder.Entered())
    {
        error = "cannot enter \"" + root + "\"";
        return false;
    }
    // Before the builders, so that a value a builder sets replaces the default.
    SetSharedDefaults(data);
    // The meshes store the parsed bodies of their effects: the kinds must be
    // known while they are built.
    RegisterEffectKinds();
    // A list passed in runs in its own order; only GetAll sorts by name.
    const std::vector<const CBuilderRecord*> all = builders ? *builders : CBuilderRecord::GetAll();
    for (const CBuilderRecord* record : all)
    {
        data.SetBuilder(record->GetName());
        if (!record->GetBuild()(data))
        {
            // A builder may return false without calling Fail; its name then makes the message.
            error = data.GetError().empty() ? std::string(record->GetName()) + " failed"
                                            : data.GetError();
            return false;
        }
    }
    // Stands as the maker in Claim, so a clash over a shared file reads "made by both" a builder
    // and the shared text files.
    data.SetBuilder("the shared text files");
    if (!data.WriteSharedFiles())
    {
        error = data.GetError();
        return false;
    }
    return true;
}

bool GenerateOne(const std::string& root, const std::string& name, std::string& error)
{
    for (const CBuilderRecord* record : CBuilderRecord::GetAll())
        if (name == record->GetName())
        {
            const std::vector<const CBuilderRecord*> one{record};
            // A full run with a list of one: the shared text files are written too, holding the
            // defaults and this builder's entries alone.
            return Generate(root, error, nullptr, &one);
        }
    error = "no builder named \"" + name + "\"";
    return false;
}

} // namespace datagen
