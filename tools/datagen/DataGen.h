#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The game's data set, described in code: every mesh, picture, font, text
// and sound under "data/" is made by a builder registered here, through the
// engine's own writers, so that the game runs on nothing but what this
// repository makes. Two runs give the same bytes.
namespace datagen
{

class CDataSet;

using BuildFunction = bool (*)(CDataSet& set);

// A builder of one screen's (or one shared group's) files. Screens register
// theirs with a static record in their own file under
// tools/datagen/screens/; the generator runs them in name order.
class CBuilderRecord
{
public:
    CBuilderRecord(const char* name, BuildFunction build);
    CBuilderRecord(const CBuilderRecord&) = delete;
    CBuilderRecord& operator=(const CBuilderRecord&) = delete;

    const char* GetName() const { return m_Name; }
    BuildFunction GetBuild() const { return m_Build; }

    // Every registered record, in name order.
    static std::vector<const CBuilderRecord*> GetAll();

private:
    const char* m_Name;
    BuildFunction m_Build;
    const CBuilderRecord* m_pNext;
};

// What a run wrote, by kind, for the benchmark and the report.
enum class EKind
{
    kMesh,
    kTexture,
    kSound,
    kFont,
    kText,
    kCount,
};
const char* GetKindName(EKind kind);

struct CKindStats
{
    int files = 0;
    uint64_t bytes = 0;
    double seconds = 0.0;
};

// One synthesized cue: its sound is made from the recipe.
struct CCue
{
    enum class ESound
    {
        kClick,  // a short tick
        kTone,   // a held note with a soft attack
        kChirp,  // a sweep from the frequency to the second one
        kNoise,  // a burst of filtered noise (crowds, shuffles)
        kPhrase, // a looping tune over the seed's notes
    };
    std::string name;
    ESound sound = ESound::kTone;
    float frequency = 440.0f;
    float frequency2 = 880.0f;
    float seconds = 0.3f;
    uint32_t seed = 1;
    bool looping = false;
    bool music = false;
    // The sound manager's category (0 effects, 1 music, 2 audience, 3
    // voice); below 0 music or effects by the music flag.
    int category = -1;
};

// The run's target and bookkeeping: builders write through it, and it
// refuses a file or a cue name that another builder already made (names
// compared without case), naming both.
class CDataSet
{
public:
    CDataSet();

    // The builder whose files follow; set by the generator.
    void SetBuilder(const std::string& name) { m_Builder = name; }
    const std::string& GetBuilder() const { return m_Builder; }

    // Takes a path (relative to the working folder, "data/...") for the
    // current builder; false, with the error set, when another took it.
    bool Claim(const std::string& path);
    bool ClaimCue(const std::string& name);

    // Claim, then write. Paths are relative to the working folder. A Targa
    // picture ("*.tga") is followed by its converted form (below).
    bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, EKind kind);
    bool WriteText(const std::string& path, const std::string& text, EKind kind);

    // The engine reads a file it loads by name from the binary form beside
    // it ("x.tex" beside a Targa picture, "x.param" beside a definition text)
    // while the source was last written before that form; otherwise it
    // converts the source and writes the form then. The game's data folder
    // is not the game's to write, so the form ships with its source: made
    // here by the engine's own conversion, claimed and recorded for the
    // current builder, with the source dated two seconds before it, so that
    // the order holds where times are kept coarsely (a file system's clock
    // tick, an archive's two seconds). A definition converts only while its
    // type is registered.
    bool WriteConvertedForm(const std::string& source);

    // The bank "data/sounds/<bank>.ini" with its cues, each synthesized
    // into "data/sounds/<bank>/<cue>.ogg".
    bool WriteBank(const std::string& bank, const std::vector<CCue>& cues);

    // An entry of a shared text file that the generator writes once every
    // builder ran; a later value replaces an earlier one.
    void SetSharedEntry(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

    bool Fail(const std::string& message);
    const std::string& GetError() const { return m_Error; }

    // Time spent in a kind's writers is added by them.
    void AddTime(EKind kind, double seconds) { m_Stats[int(kind)].seconds += seconds; }
    const CKindStats& GetStats(EKind kind) const { return m_Stats[int(kind)]; }
    // Every file written, in the order written, with its bytes.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& GetWritten() const
    {
        return m_Written;
    }
    void KeepWritten(bool keep) { m_bKeepWritten = keep; }
    // Records a file written by another writer (a mesh, a font).
    bool RecordFile(const std::string& path, EKind kind);

    bool WriteSharedFiles();

    // What the run made, in order, with the builder that made it (empty for
    // the shared defaults): each file written, by its path relative to the
    // working folder, and each entry of a shared text file.
    struct CMadeFile
    {
        std::string builder;
        std::string path;
        bool operator==(const CMadeFile&) const = default;
    };
    struct CSharedEntry
    {
        std::string builder;
        std::string path;
        std::string section;
        std::string key;
        std::string value;
        bool operator==(const CSharedEntry&) const = default;
    };
    const std::vector<CMadeFile>& GetMadeFiles() const { return m_Made; }
    const std::vector<CSharedEntry>& GetSharedEntries() const { return m_SharedEntries; }

private:
    struct SharedFile
    {
        // Sections and keys in the order first set.
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
            sections;
    };

    std::string m_Builder;
    std::string m_Error;
    std::map<std::string, std::string> m_Files; // lower-case path -> builder
    std::map<std::string, std::string> m_Cues;  // lower-case cue -> builder
    std::map<std::string, SharedFile> m_Shared;
    CKindStats m_Stats[int(EKind::kCount)];
    bool m_bKeepWritten = false;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_Written;
    std::vector<CMadeFile> m_Made;
    std::vector<CSharedEntry> m_SharedEntries;
};

// The run's record, which the build keeps beside its data set so that a
// check can run the builders in parts and compare each part with the whole:
// a line per file made ("file", builder, path) and per shared entry
// ("entry", builder, path, section, key, value), fields split by tabs. Empty
// when a field holds a tab or a line end, which the record cannot carry.
std::string MakeRunRecord(const CDataSet& set);

// Runs the builders with the working folder at root (made when missing) and
// writes the shared files after them; the working folder goes back after.
// False with the reason in error. Without builders, every registered one.
bool Generate(const std::string& root, std::string& error, CDataSet* set = nullptr,
              const std::vector<const CBuilderRecord*>* builders = nullptr);

// Generate with the one builder of that name (and the shared files); false
// with the reason in error, also when no builder has the name.
bool GenerateOne(const std::string& root, const std::string& name, std::string& error);

// Whole ini text: "[section]" then "key=value" lines, CR LF line ends.
std::string MakeIniText(
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>&
        sections);

// The shared text files' entries for every game, set before the builders
// run so that a game's builder can replace its own.
void SetSharedDefaults(CDataSet& set);

// The bank the sound manager loads as it starts, "data/sounds/default.ini".
bool WriteDefaultBank(CDataSet& set);

// The name keys of the twenty mini-games, by game type - 1.
extern const char* const kGameNameKeys[20];
// The shown names of the twenty mini-games, by game type - 1.
const char* GameTitle(size_t index);

} // namespace datagen
