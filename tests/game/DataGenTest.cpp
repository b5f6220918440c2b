#include "tools/datagen/DataGen.h"
#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "assets/bitmap/ImageFormats.h"
#include "assets/bitmap/OMGenericDibImpl.h"
#include "core/Files.h"
#include "core/IniReader.h"
#include "core/PropertyText.h"
#include "core/Serialize.h"
#include "effects/EffectKinds.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemParamDef.h"
#include "mesh/AnimTrack.h"
#include "mesh/AnimationInfo.h"
#include "mesh/AttachObjectCarrier.h"
#include "mesh/AttachObjectSourceData.h"
#include "mesh/AttachPoint.h"
#include "mesh/DataAttachments.h"
#include "mesh/MeshGeometry.h"
#include "mesh/MeshInstance.h"
#include "mesh/ShadedMesh.h"
#include "mesh/ShapeAttachments.h"
#include "platform/Audio.h"
#include "sound/OggFile.h"
#include "sound/SoundManDX8.h"
#include "tests/game/GameDriver.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TempDir.h"
#include "tools/datagen/ButtonLabel.h"
#include "tools/datagen/Particles.h"
#include "tools/datagen/Synth.h"
#include "tools/datagen/UIMesh.h"
#include "ui/ArtSetAnimation.h"
#include "ui/ArtSetFile.h"
#include "ui/TextureFont.h"
#include "ui/UIPropertyText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using testing_support::CGameDriver;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace
{
// Every file under root, by its path from root, with its bytes.
// The files under a folder, by path relative to it, in name order.
std::vector<std::string> ListTree(const fs::path& root)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            names.push_back(entry.path().lexically_relative(root).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<char> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(size_t(fs::file_size(path)));
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (size_t(in.gcount()) != bytes.size())
        bytes.clear();
    return bytes;
}

// The generated set, shared by the program's tests: a copy of the set the
// build generated (see CGameDriver::GeneratedData), not a run of the
// generator per suite.
class GeneratedData : public ::testing::Test
{
protected:
    // The meshes carry the parsed bodies of their effects: reading them back
    // needs the effect kinds, as making them did.
    static void SetUpTestSuite() { RegisterEffectKinds(); }
    void SetUp() override
    {
        ASSERT_FALSE(Root().empty()) << CGameDriver::GeneratedDataError();
        m_Previous = fs::current_path();
        fs::current_path(Root());
    }
    void TearDown() override { fs::current_path(m_Previous); }

    static const fs::path& Root() { return CGameDriver::GeneratedData(); }

    static std::vector<std::string> FilesEndingWith(const std::string& suffix)
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator("data"))
            if (entry.is_regular_file() && entry.path().string().ends_with(suffix))
                out.push_back(entry.path().generic_string());
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::string Ini(const char* file, const char* section, const char* key)
    {
        char value[512];
        GetIniString(section, key, "", value, sizeof(value), file);
        return value;
    }

    fs::path m_Previous;
};

// Walks a mesh tree depth first.
template <typename F>
void EachNode(CShadedMesh& node, F&& visit)
{
    visit(node);
    for (int32_t i = 0; i < node.GetChildCount(); ++i)
        EachNode(*node.GetChild(i), visit);
}

std::string TypeOf(const CShadedMesh& node)
{
    for (int32_t i = 0; i < node.GetAttachPointCount(); ++i)
    {
        const CAttachPoint* point = node.GetAttachPoint(i);
        std::string type;
        // A text field's properties are in its box.
        if (point &&
            (point->m_AttachType == AttachTypes::kString ||
             point->m_AttachType == AttachTypes::kBox) &&
            GetProperty(static_cast<const CStringAttach*>(point)->m_Text.c_str(), "type", &type))
            return type;
    }
    return "";
}

const CAttachPoint* FindPoint(const CShadedMesh& node, int32_t type)
{
    for (int32_t i = 0; i < node.GetAttachPointCount(); ++i)
        if (node.GetAttachPoint(i) && node.GetAttachPoint(i)->m_AttachType == type)
            return node.GetAttachPoint(i);
    return nullptr;
}

const CAnimationSequence* FindSequence(const CShadedMesh& node, const char* name)
{
    const auto* table =
        static_cast<const CAnimationInfo*>(FindPoint(node, AttachTypes::kAnimationInfo));
    return table ? table->FindSequence(name, false) : nullptr;
}

// A run's record: what each builder made (see datagen::MakeRunRecord).
struct RunRecord
{
    std::vector<datagen::CDataSet::CMadeFile> files;
    std::vector<datagen::CDataSet::CSharedEntry> entries;
};

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from))
    {
        fields.push_back(line.substr(from, tab - from));
        from = tab + 1;
    }
    fields.push_back(line.substr(from));
    return fields;
}

// Empty with the reason in error when a line is not one the record holds.
bool ParseRunRecord(const std::string& text, RunRecord& record, std::string& error)
{
    size_t from = 0;
    while (from < text.size())
    {
        const size_t end = text.find('\n', from);
        if (end == std::string::npos)
        {
            error = "the record's last line is cut off";
            return false;
        }
        const std::vector<std::string> f = SplitTabs(text.substr(from, end - from));
        if (f.size() == 3 && f[0] == "file")
            record.files.push_back({f[1], f[2]});
        else if (f.size() == 6 && f[0] == "entry")
            record.entries.push_back({f[1], f[2], f[3], f[4], f[5]});
        else
        {
            error = "not a line of a run's record: " + text.substr(from, end - from);
            return false;
        }
        from = end + 1;
    }
    return true;
}

// The whole run the parts compare with: the build's set and its record, or
// without one (a build without the data target) a run here, once per program.
struct WholeRun
{
    WholeRun()
    {
        const fs::path built = CGameDriver::BuiltDataSet();
        if (!built.empty())
        {
            const std::vector<char> text = ReadBytes(built / "data" / CGameDriver::kBuiltDataStamp);
            root = built;
            if (text.empty())
                error = "the build's data set has no run record";
            else
                ParseRunRecord(std::string(text.begin(), text.end()), record, error);
            return;
        }
        datagen::CDataSet set;
        if (!datagen::Generate(own.Path().string(), error, &set))
            return;
        root = own.Path();
        record = {set.GetMadeFiles(), set.GetSharedEntries()};
    }
    TempDir own;
    fs::path root;
    RunRecord record;
    std::string error;
};

const WholeRun& GetWholeRun()
{
    static const WholeRun run;
    return run;
}

// The builders run in parts, a CTest entry each so that the parts run side
// by side: the whole set is a minute of work under the sanitizers. The
// instruction screens' builder makes most of the set's bytes and runs alone
// in the first part; the others take turns over the rest.
constexpr size_t kRunParts = 4;
constexpr std::string_view kHeaviestBuilder = "Instructions";

// Runs one part's builders into a fresh folder: each builder makes the files
// and the shared entries the whole run's record names for it, byte for byte
// the same, and nothing else.
void RunPartAgain(size_t part)
{
    const WholeRun& whole = GetWholeRun();
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    std::vector<const datagen::CBuilderRecord*> builders;
    std::vector<std::string> names;
    size_t turn = 0;
    for (const datagen::CBuilderRecord* builder : datagen::CBuilderRecord::GetAll())
    {
        const bool heaviest = builder->GetName() == kHeaviestBuilder;
        const bool ours = heaviest ? part == 0 : part > 0 && turn++ % (kRunParts - 1) == part - 1;
        if (!ours)
            continue;
        builders.push_back(builder);
        names.push_back(builder->GetName());
    }
    ASSERT_FALSE(builders.empty());
    TempDir run;
    datagen::CDataSet set;
    std::string error;
    ASSERT_TRUE(datagen::Generate(run.Path().string(), error, &set, &builders)) << error;

    // The shared defaults are set in every run; the shared files, written
    // from every builder's entries, are the whole run's check.
    const auto ours = [&names](const std::string& builder)
    { return std::find(names.begin(), names.end(), builder) != names.end(); };
    std::vector<datagen::CDataSet::CMadeFile> expectedFiles, madeFiles;
    std::copy_if(whole.record.files.begin(), whole.record.files.end(),
                 std::back_inserter(expectedFiles), [&](const auto& f) { return ours(f.builder); });
    std::copy_if(set.GetMadeFiles().begin(), set.GetMadeFiles().end(),
                 std::back_inserter(madeFiles), [&](const auto& f) { return ours(f.builder); });
    ASSERT_FALSE(madeFiles.empty());
    std::vector<datagen::CDataSet::CSharedEntry> expectedEntries, madeEntries;
    const auto entryOurs = [&](const auto& e) { return e.builder.empty() || ours(e.builder); };
    std::copy_if(whole.record.entries.begin(), whole.record.entries.end(),
                 std::back_inserter(expectedEntries), entryOurs);
    std::copy_if(set.GetSharedEntries().begin(), set.GetSharedEntries().end(),
                 std::back_inserter(madeEntries), entryOurs);
    const auto describe = [](const auto& list)
    {
        std::string text;
        for (const auto& item : list)
            text += item.builder + " " + item.path + "\n";
        return text;
    };
    EXPECT_EQ(describe(madeFiles), describe(expectedFiles));
    EXPECT_TRUE(madeEntries == expectedEntries);

    // Nothing is written that the record does not name; everything a run
    // makes is in its data folder, but for the launcher's settings beside it.
    std::vector<std::string> recorded;
    for (const auto& made : set.GetMadeFiles())
        recorded.push_back(made.path);
    std::sort(recorded.begin(), recorded.end());
    std::vector<std::string> written;
    for (const std::string& name : ListTree(run.Path() / "data"))
        written.push_back("data/" + name);
    if (fs::exists(run.Path() / "Updater.ini"))
        written.push_back("Updater.ini");
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, recorded);
    for (const auto& entry : fs::directory_iterator(run.Path()))
        EXPECT_TRUE(entry.path().filename() == "data" || entry.path().filename() == "Updater.ini")
            << entry.path();

    for (const auto& made : madeFiles)
    {
        const std::vector<char> a = ReadBytes(whole.root / made.path);
        const std::vector<char> b = ReadBytes(run.Path() / made.path);
        EXPECT_FALSE(a.empty() && fs::file_size(whole.root / made.path) != 0) << made.path;
        EXPECT_TRUE(a == b) << made.path << " differs between runs";
    }
}
} // namespace

// The whole run's folder holds what its record names, and the shared files
// are what the builders' entries (each part's check) make.
TEST(GeneratedDataAgain, TheWholeRunHoldsItsRecordsFilesAndTheSharedFilesItsEntries)
{
    const WholeRun& whole = GetWholeRun();
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    std::vector<std::string> recorded;
    for (const auto& made : whole.record.files)
        recorded.push_back(made.path);
    std::sort(recorded.begin(), recorded.end());
    std::vector<std::string> present;
    for (const std::string& name : ListTree(whole.root / "data"))
        present.push_back("data/" + name);
    present.push_back("Updater.ini");
    std::erase(present, std::string("data/") + CGameDriver::kBuiltDataStamp);
    std::sort(present.begin(), present.end());
    // The build's folder is also where the game runs from; a run there
    // writes nothing into it.
    ASSERT_GT(present.size(), 100u);
    EXPECT_EQ(present, recorded);
    EXPECT_FALSE(ReadBytes(whole.root / "Updater.ini").empty());

    // The shared files again from the recorded entries, in their order.
    datagen::CDataSet replay;
    for (const auto& e : whole.record.entries)
    {
        replay.SetBuilder(e.builder);
        replay.SetSharedEntry(e.path, e.section, e.key, e.value);
    }
    TempDir shared;
    const fs::path previous = fs::current_path();
    fs::current_path(shared.Path());
    replay.SetBuilder("the shared text files");
    const bool written = replay.WriteSharedFiles();
    fs::current_path(previous);
    ASSERT_TRUE(written) << replay.GetError();
    std::vector<std::string> sharedFiles, recordedShared;
    for (const auto& made : replay.GetMadeFiles())
        sharedFiles.push_back(made.path);
    for (const auto& made : whole.record.files)
        if (made.builder == "the shared text files")
            recordedShared.push_back(made.path);
    ASSERT_FALSE(sharedFiles.empty());
    EXPECT_EQ(sharedFiles, recordedShared);
    for (const std::string& path : sharedFiles)
        EXPECT_TRUE(ReadBytes(shared.Path() / path) == ReadBytes(whole.root / path))
            << path << " differs from what its entries make";
}

TEST(GeneratedDataAgainPart1, ItsBuildersMakeTheSameFilesAndEntriesAsTheWholeRun)
{
    RunPartAgain(0);
}
TEST(GeneratedDataAgainPart2, ItsBuildersMakeTheSameFilesAndEntriesAsTheWholeRun)
{
    RunPartAgain(1);
}
TEST(GeneratedDataAgainPart3, ItsBuildersMakeTheSameFilesAndEntriesAsTheWholeRun)
{
    RunPartAgain(2);
}
TEST(GeneratedDataAgainPart4, ItsBuildersMakeTheSameFilesAndEntriesAsTheWholeRun)
{
    RunPartAgain(3);
}

TEST(DataGenRegistry, AFileOrCueMadeTwiceFailsNamingBothBuilders)
{
    // Names compare without case, so the second claim differs only in case.
    struct Case
    {
        const char* what;
        datagen::BuildFunction first;
        datagen::BuildFunction second;
    };
    const Case cases[] = {
        {"file",
         [](datagen::CDataSet& set)
         { return set.WriteText("data/ui/a.ini", "", datagen::EKind::kText); },
         [](datagen::CDataSet& set)
         { return set.WriteText("DATA/UI/A.ini", "", datagen::EKind::kText); }},
        {"cue",
         [](datagen::CDataSet& set) { return set.WriteBank("one", {datagen::CCue{"beep"}}); },
         [](datagen::CDataSet& set) { return set.WriteBank("two", {datagen::CCue{"BEEP"}}); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const datagen::CBuilderRecord first("FirstScreen", c.first);
        const datagen::CBuilderRecord second("SecondScreen", c.second);
        const std::vector<const datagen::CBuilderRecord*> builders = {&first, &second};
        TempDir root;
        std::string error;
        EXPECT_FALSE(datagen::Generate(root.Path().string(), error, nullptr, &builders));
        EXPECT_NE(error.find("FirstScreen"), std::string::npos) << error;
        EXPECT_NE(error.find("SecondScreen"), std::string::npos) << error;
    }
}

TEST(DataGenRegistry, AGameReplacesItsOwnEntriesOfTheSharedTextFiles)
{
    const datagen::CBuilderRecord game("HighLow",
                                       [](datagen::CDataSet& set)
                                       {
                                           set.SetSharedEntry("data/ui/gamerules.ini", "GameRules",
                                                              "highlow", "Our own rules.");
                                           return true;
                                       });
    const std::vector<const datagen::CBuilderRecord*> builders = {&game};
    TempDir root;
    std::string error;
    ASSERT_TRUE(datagen::Generate(root.Path().string(), error, nullptr, &builders)) << error;
    const std::string file = (root.Path() / "data/ui/gamerules.ini").string();
    char value[256];
    GetIniString("GameRules", "HighLow", "", value, sizeof(value), file.c_str());
    EXPECT_STREQ(value, "Our own rules.");
    // The other games keep the generator's own entries, once each.
    GetIniString("GameRules", "Pie", "", value, sizeof(value), file.c_str());
    EXPECT_STRNE(value, "");
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text.find("ighLow="), text.rfind("ighLow=")) << text;
}

TEST_F(GeneratedData, EveryMeshLoadsWithItsMaterialsAndEveryScreenHasACamera)
{
    const std::vector<std::string> meshes = FilesEndingWith(".mesh");
    ASSERT_FALSE(meshes.empty());
    for (const std::string& path : meshes)
    {
        SCOPED_TRACE(path);
        CShadedMesh mesh;
        ASSERT_TRUE(mesh.LoadFromFile(path.c_str(), true));
        for (int32_t i = 0; i < mesh.GetMaterialCount(); ++i)
            EXPECT_NE(mesh.GetMaterial(i), nullptr) << "material " << i;
        bool camera = false;
        EachNode(mesh,
                 [&](CShadedMesh& node)
                 {
                     camera = camera || FindPoint(node, AttachTypes::kCamera) != nullptr;
                     if (TypeOf(node) != "button")
                         return;
                     // Every button carries the look animations.
                     for (const char* look :
                          {"Normal_idle", "Over_idle", "Selected_idle", "Disabled_idle",
                           "Hidden_idle", "Normal_Over", "Over_Normal", "Normal_Selected",
                           "Over_Selected", "Selected_Normal", "Selected_Over", "Hide", "Unhide"})
                         EXPECT_NE(FindSequence(node, look), nullptr)
                             << node.GetName() << " lacks " << look;
                 });
        // Screens have a camera; fonts and the level's meshes (ground, sky,
        // wind) are no screens.
        if (path.find("/fonts/") == std::string::npos &&
            path.find("data/levels/") == std::string::npos &&
            path.find("data/objects/") == std::string::npos)
        {
            EXPECT_TRUE(camera) << "no camera";
        }
    }
}

TEST_F(GeneratedData, NamedElementsCarryTheirPropertiesAttachPointsAndSequences)
{
    // Paths as the game writes them: the resolver finds the lower-case files.
    const char* const debug = "data/ombcore/ui/debug_info.mesh";
    const char* const common = "Data/ui/ingame/commonelements/commonelements.mesh";
    const char* const qdr = "DATA/UI/POPUPS/QDR_popup/QDR_popup.mesh";
    const char* const offer = "DATA/UI/POPUPS/Offerpopup/Offerpopup.mesh";
    const char* const message = "DATA/UI/POPUPS/MESSAGE/Message.mesh";
    const char* const main = "DATA/UI/Shell/MainScreen/MainScreen.mesh";
    const char* const cases = "DATA/UI/Shell/BriefcaseSelect/BriefcaseSelect.mesh";
    const char* const tourney = "DATA/UI/POPUPS/highscores_tournament/highscores_tournament.mesh";
    const char* const grass = "DATA/UI/ingame/THEGRASSISALWAYSGREENER/THEGRASSISALWAYSGREENER.mesh";
    const char* const lastman = "DATA/UI/Ingame/LastManStanding/LastManStanding.mesh";
    const char* const square = "DATA/UI/ingame/TheBankersASquare/TheBankersASquare.mesh";
    const char* const highLow = "DATA/UI/Ingame/HighLow/HighLow.mesh";
    struct Expected
    {
        const char* mesh;
        const char* node;
        const char* type;       // the element's "type", or "" for none
        int32_t attachType;     // an attach point it holds, or -1
        const char* sequence;   // a sequence it plays, or null
        const char* textureSet; // its texture set, or null
        size_t frames;          // the set's frame count
    };
    const Expected table[] = {
        {debug, "camera", "camera", AttachTypes::kCamera, nullptr, nullptr, 0},
        {debug, "PerfStats", "text field", AttachTypes::kBox, nullptr, nullptr, 0},
        {"data/fonts/fontAnim.mesh", "JOINT_default", "", AttachTypes::kAnimationInfo, "idle",
         nullptr, 0},
        {common, "moviebox_foreground", "movie", -1, nullptr, nullptr, 0},
        {common, "node_animate", "node", -1, "expanded_idle", nullptr, 0},
        {common, "but_help", "button", -1, "Over_idle", nullptr, 0},
        {common, "begin", "node", -1, "idle", nullptr, 0},
        {"DATA/UI/SHELL/TRANSITION/TRANSITION.mesh", "transition", "node", -1, "idle", nullptr, 0},
        {qdr, "ButG_Buttons", "button group", -1, nullptr, nullptr, 0},
        {qdr, "no_h", "node", -1, nullptr, "multitexture_hilights", 4},
        {qdr, "node_title02", "node", -1, nullptr, "multitexture_titles_c", 20},
        {qdr, "textfield_offerAmount", "text field", AttachTypes::kBox, nullptr, nullptr, 0},
        {offer, "node_values", "node", -1, nullptr, "multitexture_values", 28},
        {offer, "but_continue", "button", -1, "Normal_idle", nullptr, 0},
        {"DATA/UI/POPUPS/instructions/instructions.mesh", "textfield_bulletpoints", "text field",
         AttachTypes::kBox, nullptr, nullptr, 0},
        {"DATA/UI/POPUPS/TOURNAMENT_RESULTS/results.mesh", "textfield_Score_12", "text field",
         AttachTypes::kBox, nullptr, nullptr, 0},
        {"DATA/UI/POPUPS/AREYOUSURE/AreYouSure.mesh", "node_frame", "node", -1, nullptr,
         "multitexture_frame", 3},
        {message, "node_minigames", "node", -1, nullptr, "multitexture_minigames", 20},
        {"DATA/UI/Shell/Splash/Splash.mesh", "Moviebox", "movie", -1, nullptr, nullptr, 0},
        {main, "butg_tournament", "button group", -1, nullptr, nullptr, 0},
        {main, "BUT_HIGHSCORES", "button", -1, "Selected_Over", nullptr, 0},
        {cases, "node_score", "node", -1, "intro", nullptr, 0},
        {cases, "node_question_19", "node", -1, "showing", nullptr, 0},
        {cases, "node_back", "node", -1, "idle_expanded", nullptr, 0},
        {"DATA/UI/POPUPS/highscores/highscores.mesh", "butg_initials", "button group", -1, nullptr,
         nullptr, 0},
        {tourney, "node_background", "node", -1, nullptr, "multitexture_background", 3},
        {tourney, "BUT_bankersdozen", "button", -1, "Hide", nullptr, 0},
        // The board's value list comes first in a depth-first search, before
        // the cards' faces of the same name.
        {grass, "node_value_05", "node", -1, nullptr, "multitexture_values", 26},
        {grass, "case_11", "node", -1, nullptr, "MULTITEXTURE_Case", 24},
        {grass, "node_flip_00", "node", -1, "idle_over", nullptr, 0},
        {grass, "but_23", "button", -1, "Normal_idle", nullptr, 0},
        {grass, "textfield_rounds", "text field", AttachTypes::kBox, nullptr, nullptr, 0},
        {grass, "moviebox_glow00", "movie", -1, nullptr, nullptr, 0},
        {lastman, "but_63", "button", -1, "Normal_idle", nullptr, 0},
        {lastman, "node_effects_00", "node", -1, nullptr, "multitexture_effects", 4},
        {lastman, "node_63", "node", -1, nullptr, "multitexture_values", 9},
        {lastman, "node_frame", "node", -1, nullptr, "multitexture_frames", 3},
        {lastman, "movieBox_63", "movie", -1, nullptr, nullptr, 0},
        {lastman, "Moviebox", "movie", -1, nullptr, nullptr, 0},
        {square, "attach", "attach point", AttachTypes::kBox, nullptr, nullptr, 0},
        {square, "flip", "node", -1, "flipback", nullptr, 0},
        {square, "round", "node", -1, "round6", "multitexture_round", 6},
        {square, "textfield_textcrawl", "text field", AttachTypes::kBox, nullptr, nullptr, 0},
        {highLow, "Node_over_23", "node", -1, nullptr, "multitexture_value", 26},
        {highLow, "case_01", "node", -1, nullptr, "multitexture_key", 26},
        {highLow, "node_strike_02", "node", -1, "idle_showing", nullptr, 0},
        {highLow, "node_hilight_04", "node", -1, nullptr, "multitexture_led", 2},
        {highLow, "node_casebg", "node", -1, nullptr, "multitexture_casebg", 2},
        {highLow, "but_case_23", "button", -1, "Disabled_idle", nullptr, 0},
        {highLow, "Moviebox_cases", "movie", -1, nullptr, nullptr, 0},
        {highLow, "textfield_info", "text field", AttachTypes::kBox, nullptr, nullptr, 0},
    };
    // Each mesh loads once, for all of its rows.
    std::map<std::string, std::unique_ptr<CShadedMesh>> loaded;
    for (const Expected& e : table)
    {
        SCOPED_TRACE(std::string(e.mesh) + " " + e.node);
        std::unique_ptr<CShadedMesh>& mesh = loaded[e.mesh];
        if (!mesh)
        {
            mesh = std::make_unique<CShadedMesh>();
            ASSERT_TRUE(mesh->LoadFromFile(e.mesh, true));
        }
        CShadedMesh* node = mesh->FindNodeByName(e.node);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(TypeOf(*node), e.type);
        if (e.attachType >= 0)
        {
            EXPECT_NE(FindPoint(*node, e.attachType), nullptr);
        }
        if (e.sequence)
        {
            EXPECT_NE(FindSequence(*node, e.sequence), nullptr);
        }
        if (e.textureSet)
        {
            const auto* set = static_cast<const CMultiTextureAttachment*>(
                FindPoint(*node, AttachTypes::kMultiTexture));
            ASSERT_NE(set, nullptr);
            EXPECT_STREQ(set->m_Name, e.textureSet);
            EXPECT_EQ(set->m_MaterialIndices.size(), e.frames);
        }
    }
    // The glyphs of a text line start one after another.
    CShadedMesh font;
    ASSERT_TRUE(font.LoadFromFile("data/fonts/fontAnim.mesh", true));
    const CAnimationSequence* idle = FindSequence(*font.FindNodeByName("JOINT_default"), "idle");
    ASSERT_NE(idle, nullptr);
    const CAnimationSequence* stagger = idle->FindSubSequence(CAnimationSequence::kKindStagger, 0);
    ASSERT_NE(stagger, nullptr);
    EXPECT_GT(stagger->m_Rate, 0.0f);
}

// The words a player reads on pictures: a button's label and the caption
// beside a number or over a column, which the node's properties name.
TEST_F(GeneratedData, ButtonsAndCaptionsCarryTheWordsAPlayerReads)
{
    const char* const highLow = "data/ui/ingame/highlow/highlow.mesh";
    const char* const pie = "data/ui/ingame/pieceofthepie/pieceofthepie.mesh";
    const char* const results = "data/ui/popups/tournament_results/results.mesh";
    const char* const cases = "data/ui/shell/briefcaseselect/briefcaseselect.mesh";
    const struct
    {
        const char* mesh;
        const char* node;
        const char* words;
    } table[] = {
        {highLow, "but_higher", "Higher"},
        {highLow, "but_lower", "Lower"},
        {pie, "node_caption_spins", "Spins Left"},
        {pie, "node_caption_round", "Round"},
        {"data/ui/ingame/followtheleader/followtheleader.mesh", "node_caption_round", "Round"},
        {"data/ui/ingame/rollquist/rollquist.mesh", "but_roll", "Roll"},
        {results, "node_caption_title", "Tournament Results"},
        {results, "node_caption_game", "Game"},
        {results, "node_caption_winnings", "Winnings"},
        {results, "node_caption_total", "Total"},
        {"data/ui/popups/highscores/highscores.mesh", "node_caption_total", "Your Total"},
        {"data/ui/shell/credits/credits.mesh", "but_back", "Back"},
        // The practice cases come first: each names the game it starts.
        {cases, "but_00", "Piece of the Pie"},
        {cases, "but_09", "The Banker's Square"},
        {cases, "but_19", "Money Market"},
    };
    std::map<std::string, std::unique_ptr<CShadedMesh>> loaded;
    for (const auto& row : table)
    {
        SCOPED_TRACE(std::string(row.mesh) + " " + row.node);
        std::unique_ptr<CShadedMesh>& mesh = loaded[row.mesh];
        if (!mesh)
        {
            mesh = std::make_unique<CShadedMesh>();
            ASSERT_TRUE(mesh->LoadFromFile(row.mesh, true));
        }
        const CShadedMesh* node = mesh->FindNodeByName(row.node);
        ASSERT_NE(node, nullptr);
        std::string words;
        for (int32_t i = 0; i < node->GetAttachPointCount() && words.empty(); ++i)
        {
            const CAttachPoint* point = node->GetAttachPoint(i);
            if (point && point->m_AttachType == AttachTypes::kString)
                GetProperty(static_cast<const CStringAttach*>(point)->m_Text.c_str(), "Label",
                            &words);
        }
        EXPECT_EQ(words, row.words);
    }
}

// No board stands on a black screen: each mesh holds a backdrop of its own.
TEST_F(GeneratedData, EveryBoardHasABackdrop)
{
    const char* const boards[] = {
        "pieceofthepie/pieceofthepie",
        "followtheleader/followtheleader",
        "tryingtimes/tryingtimes",
        "keytosuccess/keytosuccess_new",
        "perfectpath/perfectpath",
        "luckyshuffle/luckyshuffle",
        "lastmanstanding/lastmanstanding",
        "highlow/highlow",
        "pyramidscheme/pyramidscheme",
        "rollquist/rollquist",
        "movingforward/movingforward",
        "droppingdollars/droppingdollars",
        "thebankersasquare/thebankersasquare",
        "crossconnect/crossconnect",
        "thegrassisalwaysgreener/thegrassisalwaysgreener",
        "atoz/atoz",
        "huntingfordollars/huntingfordollars",
        "weightandsee/weightandsee",
        "trailblazer/trailblazer",
        "moneymarket/moneymarket",
    };
    for (const char* board : boards)
    {
        const std::string path = std::string("data/ui/ingame/") + board + ".mesh";
        SCOPED_TRACE(path);
        CShadedMesh mesh;
        ASSERT_TRUE(mesh.LoadFromFile(path.c_str(), true));
        const CShadedMesh* backdrop = mesh.FindNodeByName("node_backdrop");
        if (!backdrop)
            backdrop = mesh.FindNodeByName("node_background");
        EXPECT_NE(backdrop, nullptr);
    }
}

TEST_F(GeneratedData, SharedTextFilesHoldAnEntryForEveryGame)
{
    for (int i = 0; i < 20; ++i)
    {
        const std::string key = datagen::kGameNameKeys[i];
        const std::string n = std::to_string(i);
        SCOPED_TRACE(key);
        EXPECT_NE(Ini("data/sounds/gametunes.ini", "TuneList",
                      ("gameTune" + std::to_string(i + 1)).c_str()),
                  "");
        EXPECT_NE(Ini("data/ui/gamerules.ini", "GameRules", key.c_str()), "");
        EXPECT_NE(Ini("data/ui/bulletpoints.ini", "GameRules", key.c_str()), "");
        EXPECT_NE(
            Ini("data/ui/popups/qdr_popup/qdr_popup.ini", "GameRules", ("offertext" + n).c_str()),
            "");
        for (const char* name : {"gameName", "GameDesc"})
        {
            const std::string value =
                Ini("data/ui/shell/briefcaseselect/gameinfo.ini", "GameData", (name + n).c_str());
            EXPECT_NE(value, "");
            EXPECT_LT(value.size(), 128u); // the reader's buffer
        }
        // A won round's text is looked up from its round index + 1 down:
        // a game of six rounds holds one for each, Pie (which counts its
        // round before the offer) from its second, Rollquist (which counts
        // turns) from its fourth, the one-round games their first.
        const bool sixRounds =
            key != "Pie" && key != "Dice" && key != "HighLow" && key != "MoneyMarket";
        const int first = key == "Pie" ? 2 : key == "Dice" ? 4 : 1;
        for (int round = first; round <= (sixRounds ? 6 : first); ++round)
            EXPECT_NE(Ini("data/ui/results.ini", "ResultsText",
                          (key + "_Round" + std::to_string(round)).c_str()),
                      "")
                << key << " " << round;
    }
    for (int i = 1; i <= 10; ++i)
        EXPECT_NE(Ini("data/ui/shell/mainscreen/buttondescriptions.ini", "desc",
                      ("but" + std::to_string(i)).c_str()),
                  "");
    EXPECT_NE(Ini("data/ui/shell/mainscreen/buttondescriptions.ini", "desc", "defaulttext"), "");
}

TEST_F(GeneratedData, BanksFindEveryCueAndTheTuneListIsPassedOverQuietly)
{
    LogCapture log;
    // The start asks for "Default"; the file is "default.ini".
    CSoundManDX8 manager(nullptr, std::unique_ptr<platform::AudioDevice>());
    manager.LoadBanks(nullptr, false);
    EXPECT_EQ(log.Text(), "") << "neither the start nor the tune list in the folder logs a word";
    std::vector<std::string> banks;
    manager.GetBankNames(banks);
    ASSERT_FALSE(banks.empty());
    EXPECT_EQ(banks.front(), "Default");
    for (const std::string& bank : banks)
        EXPECT_STRCASENE(bank.c_str(), "gametunes");

    // Every synthesized sound is a cue of its bank, and decodes.
    const std::vector<std::string> sounds = FilesEndingWith(".ogg");
    ASSERT_FALSE(sounds.empty());
    for (const std::string& path : sounds)
    {
        SCOPED_TRACE(path);
        const std::string cue = fs::path(path).stem().string();
        EXPECT_NE(manager.FindCue(cue.c_str()), -1);
        COggFile ogg;
        ASSERT_TRUE(ogg.MapFile(path.c_str()));
        std::vector<uint8_t> pcm;
        EXPECT_TRUE(ogg.DecodeAll(pcm));
        EXPECT_FALSE(pcm.empty());
    }
    // Each tune of the list names a cue.
    for (int i = 1; i <= 20; ++i)
        EXPECT_NE(manager.FindCue(Ini("data/sounds/gametunes.ini", "TuneList",
                                      ("gameTune" + std::to_string(i)).c_str())
                                      .c_str()),
                  -1);
    for (const char* shared : {"shell_ui_rollover", "shell_ui_downclick", "menu_music",
                               "menu_slide_in", "crowd_cheer", "gen_bust", "h_generic_idle"})
        EXPECT_NE(manager.FindCue(shared), -1) << shared;
}

TEST_F(GeneratedData, TheLauncherSettingsBesideTheProgramsNameNoServer)
{
    ASSERT_TRUE(fs::exists("Updater.ini"));
    std::ifstream in("Updater.ini", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("[Updates]\r\n"), std::string::npos) << text;
    // Each key is there with nothing after it: no server, no path, no code.
    for (const char* key : {"UpdateServer", "UpdatePath", "AuthCode"})
        EXPECT_NE(text.find("\n" + std::string(key) + "=\r\n"), std::string::npos) << key;
}

TEST_F(GeneratedData, EveryCueAndTuneIsLevelledToOneLoudnessWithHeadroom)
{
    // Decoded as the game plays them: the loudness of each file's loudest
    // stretch, and its peak.
    const std::vector<std::string> sounds = FilesEndingWith(".ogg");
    ASSERT_FALSE(sounds.empty());
    double quietest = 1.0, loudest = 0.0;
    std::string quietestName, loudestName;
    for (const std::string& path : sounds)
    {
        SCOPED_TRACE(path);
        COggFile ogg;
        ASSERT_TRUE(ogg.MapFile(path.c_str()));
        std::vector<uint8_t> pcm;
        ASSERT_TRUE(ogg.DecodeAll(pcm));
        ASSERT_EQ(ogg.GetChannels(), 1);
        std::vector<double> wave(pcm.size() / 2);
        double peak = 0.0;
        for (size_t i = 0; i < wave.size(); ++i)
        {
            wave[i] = double(int16_t(uint16_t(pcm[2 * i] | (pcm[2 * i + 1] << 8)))) / 32768.0;
            peak = std::max(peak, std::fabs(wave[i]));
        }
        const double level = datagen::LoudestStretchLevel(wave.data(), wave.size());
        // Well under full scale, with room for the encoder's overshoot.
        EXPECT_LT(peak, 0.6) << "a peak of " << 20.0 * std::log10(peak) << " dB";
        // Within a few dB of the one loudness (a cue whose peak would pass
        // the ceiling is a little quieter).
        const double db = 20.0 * std::log10(level / datagen::kCueLoudness);
        EXPECT_GT(db, -3.0);
        EXPECT_LT(db, 1.0);
        if (level < quietest)
            quietest = level, quietestName = path;
        if (level > loudest)
            loudest = level, loudestName = path;
    }
    EXPECT_LT(20.0 * std::log10(loudest / quietest), 4.0)
        << loudestName << " against " << quietestName;
}

namespace
{
// A stand-in for the particle effect kind, which is made by the effects
// code: it keeps the definition name its text gives.
class NamedEffect : public CAttachObjectSourceData
{
public:
    bool Serialize(CIOStream& stream, bool write) override
    {
        return SerializeZString(&m_Source, stream, write);
    }
    const char* GetTypeName() const override { return "particlesystem"; }
    bool ReadProperties(const char* text, const CAttachNodeShape& /*node*/,
                        const CXForm& /*matrix*/) override
    {
        m_Source = GetPropertyString(text, "source", false, false, "");
        return true;
    }
    CAttachObject* CreateInstance(CAttachObjectCarrier*, CMeshInstance*, int32_t) override
    {
        return nullptr;
    }
    std::string m_Source;
};
CAttachObjectSourceData* MakeNamedEffect()
{
    return new NamedEffect;
}

// Writes the description as a mesh at the path and loads it back.
::testing::AssertionResult WriteAndLoad(const datagen::CUIMesh& desc, const fs::path& path,
                                        CShadedMesh& mesh)
{
    datagen::CDataSet set;
    if (!datagen::WriteMesh(set, path.string(), desc))
        return ::testing::AssertionFailure() << "writing " << path << ": " << set.GetError();
    if (!mesh.LoadFromFile(path.string().c_str(), true))
        return ::testing::AssertionFailure() << "loading " << path;
    return ::testing::AssertionSuccess();
}

// A mesh written to a folder of its own, loaded back and carried into
// instances as the UI carries it, with the instance of one of its nodes.
struct CarriedMesh
{
    TempDir dir;
    CShadedMesh mesh;
    CAttachObjectCarrier carrier;
    CMeshInstance* node = nullptr;
};

// Carries the description, written as "<name>.mesh", and finds the named
// node's instance in the carrier's tree (its root, when the mesh is that one
// node).
::testing::AssertionResult Carry(const datagen::CUIMesh& desc, const char* name,
                                 CarriedMesh& carried)
{
    const fs::path path = carried.dir.Path() / (std::string(name) + ".mesh");
    if (::testing::AssertionResult loaded = WriteAndLoad(desc, path, carried.mesh); !loaded)
        return loaded;
    if (!carried.carrier.InitFromMesh(&carried.mesh))
        return ::testing::AssertionFailure() << "carrying " << path;
    CMeshInstance* root = carried.carrier.GetMeshInstance();
    if (!root)
        return ::testing::AssertionFailure() << path << " carried no instance";
    carried.node = dynamic_cast<CMeshInstance*>(root->FindChildByName(name, false));
    if (!carried.node && root->GetName() && std::string(root->GetName()) == name)
        carried.node = root;
    if (!carried.node)
        return ::testing::AssertionFailure() << "no instance of " << name;
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F(GeneratedData, TheMainMenuEffectPointNamesAParticleDefinitionThatReadsBack)
{
    // Two effect points on the main menu, each with its property text beside
    // it: the sparkles' particle system and the glow's sprite.
    CShadedMesh mesh;
    ASSERT_TRUE(mesh.LoadFromFile("data/ui/shell/mainscreen/mainscreen.mesh", true));
    std::vector<std::string> texts;
    EachNode(mesh,
             [&](CShadedMesh& node)
             {
                 if (!FindPoint(node, AttachTypes::kEffect))
                     return;
                 for (int32_t i = 0; i < node.GetAttachPointCount(); ++i)
                     if (const char* text = node.GetAttachPointText(i);
                         text && std::string_view(text).starts_with("effect="))
                         texts.emplace_back(text + 7);
             });
    ASSERT_EQ(texts.size(), 2u);
    const auto sprite = std::find_if(texts.begin(), texts.end(),
                                     [](const std::string& text)
                                     { return text.find("type = sprite") != std::string::npos; });
    ASSERT_NE(sprite, texts.end());
    texts.erase(sprite);
    RegisterAttachObjectKind("particlesystem", MakeNamedEffect);
    CEffectAttachPoint point;
    point.ParseProperties(texts[0].c_str(), CAttachNodeShape{});
    RegisterAttachObjectKind("particlesystem", nullptr);
    ASSERT_EQ(point.GetEffectCount(), 1) << texts[0];
    const std::string source = static_cast<NamedEffect*>(point.GetEffect(0))->m_Source;
    EXPECT_EQ(source, datagen::kSparklePath);

    // Every definition (the sparkle, and the wind controller's rain) reads
    // through the data set, as the effect starts it, with its generator and
    // renderer and its texture beside it. The
    // data set keeps converted files beside their sources: it reads a copy,
    // so that the generated tree stays as made.
    const std::vector<std::string> definitions = FilesEndingWith(".psys");
    EXPECT_NE(std::find(definitions.begin(), definitions.end(), source), definitions.end());
    TempDir copy;
    fs::create_directories(copy.Path() / "data");
    fs::copy("data/particles", copy.Path() / "data/particles", fs::copy_options::recursive);
    fs::current_path(copy.Path());
    CParamManager params;
    params.RegisterBasicTypes();
    SetParamManager(&params);
    InitContactMaterials();
    CParticleManager* particles = GetParticleManager();
    ASSERT_NE(particles, nullptr);
    particles->RegisterParamDefs();
    {
        CSourceDataSet dataSet;
        dataSet.SetParamManager(&params);
        SetWorldDataSet(&dataSet);
        for (const std::string& path : definitions)
        {
            SCOPED_TRACE(path);
            CParticleSystemParamDef* def = particles->GetSystemDef();
            void* value = dataSet.GetParameterData(path.c_str(), def);
            ASSERT_NE(value, nullptr);
            // The sparkle's sprites; the rain's streaks, stretched along
            // the fall.
            const bool rain = path == datagen::kRainPath;
            const std::vector<const char*> modules =
                rain ? std::vector<const char*>{"VolumeGenerator", "StretchAmount",
                                                "DirectedRenderer"}
                     : std::vector<const char*>{"VolumeGenerator", "StandardRenderer"};
            ASSERT_EQ(def->GetModuleCount(value), modules.size());
            for (size_t i = 0; i < modules.size(); ++i)
                EXPECT_EQ(def->GetModuleType(value, uint32_t(i)),
                          particles->GetModuleTypeIndex(modules[i]))
                    << i;
            EXPECT_EQ(def->GetStateSize(value), rain ? 52 : 44);
            const char* bitmap =
                ParamTextOf(def->MaterialField(value, CParticleSystemParamDef::kSourceBitmap));
            ASSERT_NE(bitmap, nullptr);
            EXPECT_GE(FindAssetIndexRelativeTo(path.c_str(), bitmap), 0) << bitmap;
            // The texture's shape is in its alpha: solid in the middle,
            // clear at the corners.
            std::ifstream in(fs::path(path).parent_path() / bitmap, std::ios::binary);
            const std::vector<uint8_t> tga(std::istreambuf_iterator<char>(in), {});
            OMGenericDibImpl image;
            ASSERT_TRUE(ReadTargaImage(tga.data(), tga.size(), image));
            ASSERT_NE(image.GetAlphaPlane(), nullptr);
            const int w = image.m_Width, h = image.m_Height;
            EXPECT_GT(image.GetAlphaPlane()[(h / 2) * w + w / 2], 200);
            EXPECT_EQ(image.GetAlphaPlane()[0], 0);
        }
        SetWorldDataSet(nullptr);
    }
    SetParamManager(nullptr);
    DestroyParticleManager();
    fs::current_path(Root());
}

TEST_F(GeneratedData, TheDefaultFontLoadsWithInkForEveryPrintableCode)
{
    CTextureFont font;
    ASSERT_TRUE(font.Load("data/fonts/default.omf"));
    for (int code = 33; code <= 126; ++code)
    {
        const CTextureFont::GlyphRect& rect = font.GetGlyphRect(uint8_t(code));
        EXPECT_GT(rect.right, rect.left) << code;
        EXPECT_GT(rect.bottom, rect.top) << code;
        EXPECT_GT(font.GetGlyphMetrics(uint8_t(code)).b, 0.0f) << code;
    }
}

TEST_F(GeneratedData, TheCursorIsAnArtSetWithTheSpriteTheWorldDraws)
{
    CArtSetFile art;
    ASSERT_TRUE(art.Load("data/ui/global/mousecursor.bin", false));
    CArtSetAnimation* cursor = art.CreateSprite("mousecursor");
    ASSERT_NE(cursor, nullptr);
    EXPECT_GT(cursor->GetWidth(), 0);
    EXPECT_GT(cursor->GetHeight(), 0);
    // The hot spot, minus the offset, is the arrow's tip.
    EXPECT_EQ(cursor->GetLayerOffsetX(), 0);
    EXPECT_EQ(cursor->GetLayerOffsetY(), 0);
}

// The tiles that show a figure carry it in words a reader takes: each
// game's row of tiles, side by side as one number on a dark strip, reads
// every figure.
TEST_F(GeneratedData, FigureTilesReadAsTheirFigures)
{
    const std::vector<std::string> figures = {"1", "2", "3", "4", "5", "6",
                                              "7", "8", "9", "0", "$"};
    // Dropping Dollars' cells show a tile's last row at their top.
    const struct
    {
        const char* game;
        bool upsideDown;
        std::string (*file)(const std::string& figure);
    } rows[] = {
        {"DroppingDollars", true,
         [](const std::string& f)
         {
             return "data/ui/ingame/droppingdollars/" + (f == "$" ? std::string("dollar") : f) +
                    "_Green.tga";
         }},
        {"Hunting", false,
         [](const std::string& f)
         { return "data/ui/ingame/huntingfordollars/tile_" + f + ".tga"; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.game);
        // Tiles at 64 pixels high in a row, with a border of 32 round the
        // row, read at twice that size.
        constexpr uint32_t kTile = 64;
        constexpr uint32_t kBorder = 32;
        std::vector<OMGenericDibImpl> tiles(figures.size());
        uint32_t width = 2 * kBorder;
        for (size_t i = 0; i < figures.size(); ++i)
        {
            std::ifstream in(row.file(figures[i]), std::ios::binary);
            const std::vector<uint8_t> tga(std::istreambuf_iterator<char>(in), {});
            ASSERT_TRUE(ReadTargaImage(tga.data(), tga.size(), tiles[i])) << row.file(figures[i]);
            ASSERT_GE(tiles[i].BytesPerPixel(), 3);
            width += uint32_t(tiles[i].m_Width) * kTile / uint32_t(tiles[i].m_Height);
        }
        const uint32_t height = kTile + 2 * kBorder;
        std::vector<uint32_t> strip(size_t(width) * height, 0x101018u);
        uint32_t left = kBorder;
        for (const OMGenericDibImpl& tile : tiles)
        {
            const uint32_t w = uint32_t(tile.m_Width) * kTile / uint32_t(tile.m_Height);
            for (uint32_t y = 0; y < kTile; ++y)
                for (uint32_t x = 0; x < w; ++x)
                {
                    const uint8_t* p =
                        tile.GetRow(int((row.upsideDown ? kTile - 1 - y : y) *
                                        uint32_t(tile.m_Height) / kTile)) +
                        size_t(x * uint32_t(tile.m_Width) / w) * size_t(tile.BytesPerPixel());
                    strip[size_t(kBorder + y) * width + left + x] =
                        uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                }
            left += w;
        }
        testing_support::TempDir scratch;
        const testing_support::CScreenText read =
            testing_support::ReadScreenText(width, height, strip, 2, scratch.Path());
        ASSERT_TRUE(read.ok) << read.error;
        std::vector<std::string> missing;
        EXPECT_TRUE(testing_support::ShowsWords(read.text, figures, &missing))
            << missing.size() << " figures unread; the reader read: " << read.text;
    }
}

TEST_F(GeneratedData, TheTreeLinkPiecesSitInTheirCells)
{
    std::ifstream in("data/ombcore/textures/treelinks.tga", std::ios::binary);
    const std::vector<uint8_t> tga(std::istreambuf_iterator<char>(in), {});
    OMGenericDibImpl image;
    ASSERT_TRUE(ReadTargaImage(tga.data(), tga.size(), image));
    ASSERT_EQ(image.m_Width, 64);
    ASSERT_EQ(image.m_Height, 64);
    ASSERT_NE(image.GetAlphaPlane(), nullptr);
    auto ink = [&](int x, int y) { return image.GetAlphaPlane()[y * 64 + x] != 0; };
    // Boxes (left half): only the collapsed one carries the plus's stroke.
    EXPECT_FALSE(ink(16, 12));
    EXPECT_TRUE(ink(16, 44));
    EXPECT_TRUE(ink(16, 16) && ink(16, 48)) << "both have the minus";
    // An ancestor's line runs through its cell; a last child's stops at
    // the middle; a first row's starts there.
    EXPECT_TRUE(ink(40, 0) && ink(40, 31));
    EXPECT_TRUE(ink(56, 32) && !ink(56, 63));
    EXPECT_TRUE(!ink(56, 0) && ink(56, 31));
    // Rows with a label have their stub towards it.
    EXPECT_TRUE(ink(32, 48) && ink(48, 48) && ink(48, 16));
}

// The game reads a picture requested by name from its converted form
// beside it while the picture is older, and otherwise converts it and
// writes that form into its data folder, which an installed game cannot
// write. Every picture ships with the form the game's converter makes of
// it, dated after it; so does every definition text.
TEST_F(GeneratedData, EveryPictureAndDefinitionShipsInTheFormTheGameConvertsItTo)
{
    const std::vector<std::string> pictures = FilesEndingWith(".tga");
    ASSERT_GT(pictures.size(), 100u);
    const auto formOf = [](const std::string& source, const char* extension)
    { return source.substr(0, source.find_last_of('.')) + extension; };
    for (const std::string& definition : FilesEndingWith(".psys"))
        EXPECT_FALSE(IsFileOutOfDate(formOf(definition, ".param").c_str(), definition.c_str()))
            << definition;

    // The game's loading by name converts nothing: each form is there and
    // up to date, and the folder is left as it was.
    const testing_support::CFolderSnapshot before("data");
    std::map<std::string, std::vector<char>> shipped;
    {
        LogCapture log;
        CSourceDataSet assets;
        for (const std::string& picture : pictures)
        {
            const std::string form = formOf(picture, ".tex");
            EXPECT_FALSE(IsFileOutOfDate(form.c_str(), picture.c_str())) << picture;
            EXPECT_NE(assets.GetObjectByName(picture.c_str()), nullptr) << picture;
            shipped[picture] = ReadBytes(form);
        }
        EXPECT_FALSE(log.Contains("Saving File")) << log.Text();
    }
    EXPECT_EQ(before.Differences(testing_support::CFolderSnapshot("data")), "");

    // And each form is what the converter makes of its picture now.
    TempDir scratch;
    for (const std::string& picture : pictures)
    {
        fs::create_directories((scratch.Path() / picture).parent_path());
        fs::copy_file(picture, scratch.Path() / picture);
    }
    fs::current_path(scratch.Path());
    {
        LogCapture log;
        CSourceDataSet assets;
        for (const std::string& picture : pictures)
        {
            ASSERT_NE(assets.GetObjectByName(picture.c_str()), nullptr) << picture;
            EXPECT_TRUE(ReadBytes(formOf(picture, ".tex")) == shipped[picture])
                << picture << "'s converted form is not what the converter makes of it";
        }
    }
    fs::current_path(Root());
}

TEST(DataGenPictures, TargaFilesKeepColourAlphaAndTheTopRow)
{
    // A picture whose rows and columns all differ, with translucent texels.
    datagen::CImage image = datagen::MakeFlat(5, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.texels[size_t(y * 5 + x)] = uint32_t(40 * x + 50 * y) << 24 |
                                              uint32_t(10 + x) << 16 | uint32_t(20 + y) << 8 |
                                              uint32_t(30 + x + y);
    const std::vector<uint8_t> file = datagen::EncodeTarga(image);
    OMGenericDibImpl back;
    ASSERT_TRUE(ReadTargaImage(file.data(), file.size(), back));
    ASSERT_EQ(back.m_Width, 5);
    ASSERT_EQ(back.m_Height, 3);
    ASSERT_NE(back.GetAlphaPlane(), nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const uint32_t t = image.texels[size_t(y * 5 + x)];
            const uint8_t* p = back.GetRow(y) + 3 * x;
            EXPECT_EQ(p[0], uint8_t(t)) << x << "," << y;
            EXPECT_EQ(p[1], uint8_t(t >> 8)) << x << "," << y;
            EXPECT_EQ(p[2], uint8_t(t >> 16)) << x << "," << y;
            EXPECT_EQ(back.GetAlphaPlane()[y * 5 + x], uint8_t(t >> 24)) << x << "," << y;
        }
}

TEST(DataGenMeshes, SavedNodesKeepTheirAttachPointsAndSequencesPlayTheirKeys)
{
    datagen::CUIMesh desc;
    datagen::CNode board;
    board.name = "board";
    board.width = 40.0f;
    board.height = 20.0f;
    board.frames = {datagen::MakeFlat(4, 4, 0xFF102030u), datagen::MakeFlat(4, 4, 0xFF302010u)};
    board.textureSet = "multitexture_board";
    board.camera = true;
    board.box = true;
    board.pick = true;
    board.xref = "data/ui/other.mesh";
    board.effect = "sparkle";
    board.properties = {datagen::Props("node", "board")};
    // Two sequences, so that the second one's frames start after the first.
    board.sequences = {datagen::Move("zzz_first", 0, 0, 5, 5, 0.5f),
                       datagen::Move("slide", 0, 0, 10, 20, 0.5f)};
    desc.nodes.push_back(board);
    TempDir dir;
    CShadedMesh mesh;
    ASSERT_TRUE(WriteAndLoad(desc, dir.Path() / "board.mesh", mesh));
    CShadedMesh* node = mesh.FindNodeByName("board");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(TypeOf(*node), "node");
    for (int32_t type : {AttachTypes::kCamera, AttachTypes::kBox, AttachTypes::kXRefObject,
                         AttachTypes::kEffect, AttachTypes::kMultiTexture})
        EXPECT_NE(FindPoint(*node, type), nullptr) << type;
    const auto* xref =
        static_cast<const CXRefObjectParams*>(FindPoint(*node, AttachTypes::kXRefObject));
    EXPECT_EQ(xref->m_FileName, "data/ui/other.mesh");
    const auto* box = static_cast<const CBoxAttachment*>(FindPoint(*node, AttachTypes::kBox));
    EXPECT_FLOAT_EQ(box->m_Box.max.y - box->m_Box.min.y, 40.0f);
    EXPECT_FLOAT_EQ(box->m_Box.max.z - box->m_Box.min.z, 20.0f);
    ASSERT_EQ(node->GetChildCount(), 1);
    EXPECT_STREQ(node->GetChild(0)->GetName(), "JOINT_COLLISION_board");

    // The sequence's frames on the node's track end at the last key.
    const CAnimationSequence* slide = FindSequence(*node, "SLIDE");
    ASSERT_NE(slide, nullptr);
    const CAnimationSequence* keys =
        slide->FindSubSequence(CAnimationSequence::kKindTransformKeys, 0);
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(node->m_pTrackSet && node->m_pTrackSet->GetTrackCount() == 1);
    const CAnimTrack* track = node->m_pTrackSet->GetTrack(0);
    CXForm at;
    CTrackInterval interval;
    track->SampleXForm(track->m_FramePeriod * float(keys->m_Start) + slide->m_Duration, at,
                       interval);
    EXPECT_NEAR(at.position.y, 10.0f, 1e-4f);
    EXPECT_NEAR(at.position.z, 20.0f, 1e-4f);
    track->SampleXForm(track->m_FramePeriod * float(keys->m_Start), at, interval);
    EXPECT_NEAR(at.position.y, 0.0f, 1e-4f);
}

// An opaque panel that never fades is one face (its material is two-sided);
// a panel ever drawn blended keeps the back face lying on it, which the
// screens' look was made with.
TEST(DataGenMeshes, OnlyPanelsEverDrawnBlendedCarryABackFace)
{
    datagen::CUIMesh desc;
    const auto panel = [&](const char* name, uint32_t colour, int parent = -1)
    {
        datagen::CNode node;
        node.name = name;
        node.width = 40.0f;
        node.height = 20.0f;
        node.parent = parent;
        node.frames = {datagen::MakeFlat(4, 4, colour)};
        node.sequences = {datagen::Still("idle")};
        desc.nodes.push_back(node);
        return int(desc.nodes.size()) - 1;
    };
    panel("opaque", 0xFF102030u);
    panel("translucent", 0x80102030u);
    const int fading = panel("fading", 0xFF102030u);
    desc.nodes[size_t(fading)].sequences.push_back(datagen::Fade("out", 1.0f, 0.0f, 0.5f));
    panel("under_fading", 0xFF102030u, fading);
    const int swapped = panel("swapped", 0xFF102030u);
    desc.nodes[size_t(swapped)].textureSet = "multitexture_swapped";
    TempDir dir;
    CShadedMesh mesh;
    ASSERT_TRUE(WriteAndLoad(desc, dir.Path() / "panels.mesh", mesh));
    const struct
    {
        const char* name;
        int32_t faces;
    } cases[] = {
        {"opaque", 2}, {"translucent", 4}, {"fading", 4}, {"under_fading", 4}, {"swapped", 4}};
    for (const auto& c : cases)
    {
        CShadedMesh* node = mesh.FindNodeByName(c.name);
        ASSERT_NE(node, nullptr) << c.name;
        ASSERT_NE(node->GetGeometry(), nullptr) << c.name;
        EXPECT_EQ(node->GetGeometry()->GetFaceCount(), c.faces) << c.name;
    }
}

TEST(DataGenMeshes, AnEffectPointStoresWhatTheKnownKindsMakeOfItsText)
{
    datagen::CUIMesh desc;
    datagen::CNode title;
    title.name = "title";
    title.width = 40.0f;
    title.height = 20.0f;
    title.effect = datagen::kSparkleEffect;
    desc.nodes.push_back(title);
    TempDir dir;
    // Without the kind the point stores no effect; with it, the effect
    // naming the definition.
    for (const bool known : {false, true})
    {
        SCOPED_TRACE(known);
        if (known)
            RegisterAttachObjectKind("particlesystem", MakeNamedEffect);
        CShadedMesh mesh;
        const ::testing::AssertionResult loaded =
            WriteAndLoad(desc, dir.Path() / (known ? "known.mesh" : "unknown.mesh"), mesh);
        RegisterAttachObjectKind("particlesystem", nullptr);
        ASSERT_TRUE(loaded);
        CShadedMesh* node = mesh.FindNodeByName("title");
        ASSERT_NE(node, nullptr);
        const auto* point =
            static_cast<const CEffectAttachPoint*>(FindPoint(*node, AttachTypes::kEffect));
        ASSERT_NE(point, nullptr);
        ASSERT_EQ(point->GetEffectCount(), known ? 1 : 0);
        if (known)
        {
            EXPECT_EQ(static_cast<NamedEffect*>(point->GetEffect(0))->m_Source,
                      datagen::kSparklePath);
        }
    }
}

// A button's looks played on a node of a written mesh, as the UI plays them:
// a look played once ends on its last key (a hidden button is clear), and a
// still look holds through its loop instead of leaning toward the next
// sequence's first key.
TEST(DataGenMeshes, ButtonLooksEndOnTheirLastKeyAndStillLooksHold)
{
    datagen::CUIMesh desc;
    datagen::CNode face;
    face.name = "face";
    face.width = 40.0f;
    face.height = 20.0f;
    face.frames = {datagen::MakeFlat(4, 4, 0xFF102030u)};
    face.properties = {datagen::Props("button", "face")};
    face.sequences = datagen::ButtonLooks();
    desc.nodes.push_back(face);
    CarriedMesh carried;
    ASSERT_TRUE(Carry(desc, "face", carried));
    CMeshInstance* node = carried.node;
    CAttachObjectCarrier& carrier = carried.carrier;
    ASSERT_NE(node->m_pAnimInfo, nullptr);

    struct Case
    {
        const char* look;
        int frames; // ticks of 1/30 s after it starts
        float opacity;
    };
    const Case cases[] = {
        {"Hide", 0, 1.0f},           {"Hide", 5, 0.0f},        {"Hide", 30, 0.0f},
        {"Unhide", 30, 1.0f},        {"Hidden_idle", 7, 0.0f}, {"Hidden_idle", 14, 0.0f},
        {"Disabled_idle", 14, 0.4f},
    };
    for (const Case& c : cases)
    {
        const CAnimationSequence* look = node->m_pAnimInfo->FindSequence(c.look, false);
        ASSERT_NE(look, nullptr) << c.look;
        node->PlayAnimation(look, 0.0f, 0.0f, true, 1.0f, 0);
        for (int i = 0; i < c.frames; ++i)
            carrier.Tick(1.0f / 30.0f);
        EXPECT_NEAR(node->GetOpacity(), c.opacity, 0.02f) << c.look << " after " << c.frames;
    }
    carrier.Release();
}

// A pose that shows a frame of its node's texture set (a round banner's
// words): played as the UI plays it, it puts that frame's material on the
// set's slot, whichever pose came before.
TEST(DataGenMeshes, APoseShowsItsFrameOfTheNodesTextureSet)
{
    datagen::CUIMesh desc;
    datagen::CNode banner;
    banner.name = "banner";
    banner.width = 40.0f;
    banner.height = 20.0f;
    banner.frames = {datagen::MakeFlat(4, 4, 0xFF102030u), datagen::MakeFlat(4, 4, 0xFF203040u),
                     datagen::MakeFlat(4, 4, 0xFF304050u)};
    banner.textureSet = "multitexture_round";
    banner.sequences = {datagen::Still("idle"), datagen::ShowFrame("round1", 0),
                        datagen::ShowFrame("round2", 1), datagen::ShowFrame("round3", 2)};
    desc.nodes.push_back(banner);
    CarriedMesh carried;
    ASSERT_TRUE(Carry(desc, "banner", carried));
    CMeshInstance* node = carried.node;
    CAttachObjectCarrier& carrier = carried.carrier;
    ASSERT_NE(node->m_pAnimInfo, nullptr);
    const int32_t index = node->FindTextureSet("multitexture_round", false);
    ASSERT_GE(index, 0);
    const CMultiTextureAttachment* frames = node->GetTextureSetEntry(index)->m_pSet;
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->m_MaterialIndices.size(), 3u);
    for (const auto& [pose, frame] :
         std::vector<std::pair<const char*, int>>{{"round3", 2}, {"round2", 1}, {"round1", 0}})
    {
        const CAnimationSequence* sequence = node->m_pAnimInfo->FindSequence(pose, false);
        ASSERT_NE(sequence, nullptr) << pose;
        // At the speed of a held pose, and a second on.
        node->PlayAnimation(sequence, 0.0f, 0.0f, true, 0.0f, 0);
        for (int i = 0; i < 30; ++i)
            carrier.Tick(1.0f / 30.0f);
        // As drawing the node evaluates it.
        node->UpdateAnimationState();
        EXPECT_EQ(node->GetMaterial(frames->m_MaterialSlot),
                  node->m_pSourceMesh->GetMaterial(frames->m_MaterialIndices[size_t(frame)]))
            << pose;
    }
    carrier.Release();
}

// Labels on button faces: white ink with a dark rim, inside the margins,
// the same texels for the same word, and long words shrunk to fit.
TEST(DataGenPictures, LabelsInkTheMiddleOfTheFaceAndFitAcrossIt)
{
    const auto face = [](int w, int h)
    { return datagen::MakePanel(w, h, 0xFF4060A0u, 0xFF203050u, 0xFFFFFFFFu); };
    struct Case
    {
        const char* text;
        int width;
        int height;
    };
    const Case cases[] = {
        {"Play", 440, 84}, {"Long - 13 games", 440, 84}, {"OK", 64, 32}, {"Take It", 280, 100}};
    for (const Case& c : cases)
    {
        datagen::CImage image = face(c.width, c.height);
        const datagen::CImage plain = image;
        ASSERT_TRUE(datagen::DrawLabel(image, c.text)) << c.text;
        int white = 0, dark = 0, leftmost = c.width, rightmost = -1;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const uint32_t t = image.texels[size_t(y) * size_t(c.width) + size_t(x)];
                if (t == plain.texels[size_t(y) * size_t(c.width) + size_t(x)])
                    continue;
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
                if ((t & 0xFFFFFFu) == 0xFFFFFFu)
                    ++white;
                else if (((t >> 16) & 0xFF) < 0x30 && ((t >> 8) & 0xFF) < 0x30)
                    ++dark;
            }
        EXPECT_GT(white, 10) << c.text;
        EXPECT_GT(dark, 10) << c.text;
        // Centred, and clear of the panel's frame.
        EXPECT_GT(leftmost, 0) << c.text;
        EXPECT_LT(rightmost, c.width - 1) << c.text;
        EXPECT_LE(std::abs((leftmost + rightmost) - (c.width - 1)), 6) << c.text;

        datagen::CImage again = face(c.width, c.height);
        datagen::DrawLabel(again, c.text);
        EXPECT_EQ(again.texels, image.texels) << c.text;
    }

    datagen::CImage play = face(200, 40);
    datagen::CImage exit = face(200, 40);
    datagen::DrawLabel(play, "Play");
    datagen::DrawLabel(exit, "Exit");
    EXPECT_NE(play.texels, exit.texels);

    // Nothing to write, or nowhere to write it: the picture stays as it was.
    datagen::CImage untouched = face(64, 32);
    EXPECT_FALSE(datagen::DrawLabel(untouched, ""));
    EXPECT_EQ(untouched.texels, face(64, 32).texels);
    datagen::CImage empty;
    EXPECT_FALSE(datagen::DrawLabel(empty, "Play"));
}
