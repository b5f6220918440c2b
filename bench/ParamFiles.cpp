// Reading and writing a large parameter file: a vector of 4000 records of
// mixed members (texts, numbers, vectors, an orientation, an enumeration, a
// nested record and a vector of numbers) in the text form and in the binary
// form. Each run handles the whole file; MB/s counts the file's bytes. Plain
// readers of the same records into typed structures (BM_ReadTextPlain with
// strtof/strtol, BM_ReadBinaryPlain with memcpy) are the baselines the
// engine's readers are measured against in the same run
// (BM_TextReaderAgainstPlain, BM_BinaryReaderAgainstPlain: "ratio" is the
// engine's time over the plain reader's).

#include "assets/EnumParamDef.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/PolyParamDef.h"
#include "assets/StringParamDef.h"
#include "assets/VectorParamDef.h"
#include "core/MemoryIOStream.h"
#include "core/Random.h"
#include "core/math/XForm.h"
#include "platform/DebugPrint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Compares the engine's parameter readers and writers with hand-written readers of the same data.
// File() builds one ParamFile on first use: it defines the record type, fills 4000 records and
// writes them out as text and as binary, and the reading benchmarks take those two buffers as
// input. ReadPlainText and ReadPlainBinary parse the buffers into PlainSpawn records, so their
// code depends on the member order and names set up in ParamFile. The last benchmark stands apart,
// with its own manager and a definition that contains itself.
constexpr uint32_t kRecords = 4000;

// The manager, the file's definition and one value of it.
struct ParamFile
{
    CParamManager manager;
    CParamDef* def = nullptr;
    // Created by def and released through it in the destructor, whose body runs while the manager
    // still exists.
    void* value = nullptr;
    std::string text;
    std::vector<uint8_t> binary;

    ParamFile()
    {
        manager.RegisterBasicTypes();
        // The names are added in the same order as kKinds in ReadPlainText, which turns a name
        // back into its position.
        auto* kind = new CEnumParamDef("SpawnKind");
        for (const char* name : {"Body", "Creature", "Vehicle", "Prop"})
            kind->AddValue(name);
        manager.RegisterParamDef(kind);

        // SpawnKind and Fade have to be registered before Spawn is put together, because Spawn
        // finds its member types by name.
        auto* fade = new CMultiParamDef("Fade");
        fade->AddMember(manager.FindParamDef("Number"), "Start", nullptr, 0);
        fade->AddMember(manager.FindParamDef("Number"), "End", nullptr, 0);
        fade->AddMember(manager.FindParamDef("Boolean"), "Enabled", nullptr, 0);
        manager.RegisterParamDef(fade);

        auto* spawn = new CMultiParamDef("Spawn");
        // The order is part of the format: the fill loop below addresses members by index, 0 for
        // Name up to 10 for Weights, and ReadPlainBinary reads the fields in this sequence. A
        // member added or moved here must be changed in both places, and in ReadPlainText if its
        // name changes.
        const std::pair<const char*, const char*> members[] = {{"String", "Name"},
                                                               {"MeshFile", "Mesh"},
                                                               {"SpawnKind", "Kind"},
                                                               {"Integer", "Count"},
                                                               {"Number", "Mass"},
                                                               {"3DVector", "Velocity"},
                                                               {"Orientation", "Placement"},
                                                               {"Box", "Bounds"},
                                                               {"Color", "Tint"},
                                                               {"Fade", "Fade"},
                                                               {"NumberVector", "Weights"}};
        for (const auto& [type, name] : members)
            spawn->AddMember(manager.FindParamDef(type), name, nullptr, 0);
        manager.RegisterParamDef(spawn);

        auto* spawns = new CVectorParamDef(spawn);
        manager.RegisterParamDef(spawns);
        def = spawns;
        value = def->CreateValue();

        // A fixed seed gives the same random members, and so the same file, on every run.
        EngineSrand(11);
        auto* weights = static_cast<CVectorParamDef*>(manager.FindParamDef("NumberVector"));
        // The whole array at once (layout: count, then the array pointer).
        void* array = ParamAlloc(size_t(kRecords) * spawn->GetDataSize());
        // kRecords is a uint32_t, so this stores four bytes and the array pointer follows at
        // offset 4.
        ParamStore(value, kRecords);
        ParamStore(ParamOffset(value, 4), array);
        for (uint32_t i = 0; i < kRecords; ++i)
        {
            void* record = spawns->GetElement(value, i);
            // The array was allocated as one block without going through the definition, so each
            // record is initialized before its members are set. Bounds, Tint and Fade keep the
            // values they get here.
            spawn->InitValue(record);
            const std::string name = "Spawn_" + std::to_string(i);
            CStringParamDef::SetText(spawn->GetMemberData(record, 0), name.c_str());
            CStringParamDef::SetText(spawn->GetMemberData(record, 1), "data/props/crate.mesh");
            // Kind cycles through the four names: record 6 stores 2. The explicit int32_t fixes
            // the width of the store at four bytes.
            ParamStore<int32_t>(spawn->GetMemberData(record, 2), int32_t(i % 4));
            ParamStore<int32_t>(spawn->GetMemberData(record, 3), EngineRand());
            ParamStore(spawn->GetMemberData(record, 4), float(EngineRand()) / 100.0f);
            const CVector3 velocity = {float(i), -1.5f, 0.25f};
            ParamStore(spawn->GetMemberData(record, 5), velocity);
            CXForm placement;
            placement.SetIdentity();
            // Record 5 is placed at (5, 10, 3), so positions differ from record to record.
            placement.position = {float(i), float(i) * 2.0f, 3.0f};
            ParamStore(spawn->GetMemberData(record, 6), placement);
            void* list = spawn->GetMemberData(record, 10);
            // Four weights for each record; BM_ReadBinaryPlain checks for this number.
            for (uint32_t w = 0; w < 4; ++w)
            {
                weights->InsertElement(list, w);
                ParamStore(weights->GetElement(list, w), float(EngineRand()) / 32767.0f);
            }
        }
        // Both forms are written from the one value, so the text and binary benchmarks handle the
        // same records.
        WriteParameterText(def, value, text);
        CMemoryIOStream stream;
        // SerializeParameter can set the definition and value it is given, as the reading
        // benchmarks rely on, so it gets a copy of the definition pointer.
        CParamDef* writeDef = def;
        manager.SerializeParameter(stream, true, writeDef, value);
        // The bytes are copied out because the stream ends with the constructor.
        binary.assign(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    }
    ~ParamFile() { def->DeleteValue(value); }
};

// The calling thread's processor time: steadier than the wall clock on a
// shared, loaded machine.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

ParamFile& File()
{
    // Built by whichever benchmark asks first. The benchmarks call this ahead of their loops, so
    // the construction is not part of their timings.
    static ParamFile file;
    return file;
}

void Throughput(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    // The counter holds the megabytes of one iteration, and the flag multiplies by the iterations
    // and divides by the time. A file of 2,000,000 bytes read 100 times in one second shows 200.
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["records"] = kRecords;
}

void BM_WriteText(benchmark::State& state)
{
    ParamFile& file = File();
    std::string text;
    for (auto _ : state)
    {
        // Clearing keeps the string's capacity, so later iterations can write without growing it
        // again.
        text.clear();
        WriteParameterText(file.def, file.value, text);
        benchmark::DoNotOptimize(text.data());
    }
    Throughput(state, file.text.size());
}

void BM_ReadText(benchmark::State& state)
{
    ParamFile& file = File();
    for (auto _ : state)
    {
        void* value = file.manager.ParseParameterText(file.def, file.text.c_str(), false);
        benchmark::DoNotOptimize(value);
        // Every parse creates a new value of 4000 records. Freeing it here keeps memory level and
        // counts toward the measured time.
        file.def->DeleteValue(value);
    }
    Throughput(state, file.text.size());
}

void BM_WriteBinary(benchmark::State& state)
{
    ParamFile& file = File();
    for (auto _ : state)
    {
        // A new stream for each iteration, so every write starts from an empty one and includes
        // the stream's growth.
        CMemoryIOStream stream;
        CParamDef* def = file.def;
        void* value = file.value;
        benchmark::DoNotOptimize(file.manager.SerializeParameter(stream, true, def, value));
    }
    Throughput(state, file.binary.size());
}

void BM_ReadBinary(benchmark::State& state)
{
    ParamFile& file = File();
    for (auto _ : state)
    {
        CMemoryIOStream stream;
        stream.SetMemory(file.binary.data(), static_cast<int>(file.binary.size()), false);
        // Both start as null and are filled in by the read. If the definition is still null
        // afterwards, there is nothing to delete.
        CParamDef* def = nullptr;
        void* value = nullptr;
        benchmark::DoNotOptimize(file.manager.SerializeParameter(stream, false, def, value));
        if (def)
            def->DeleteValue(value);
    }
    Throughput(state, file.binary.size());
}

// --- The plain baseline: the same file read into typed records by a reader
// that knows the layout (strtof/strtol on each line), with nothing generic.

struct PlainSpawn
{
    std::string name;
    std::string mesh;
    // The numeric members are all built from four-byte elements, because PlainBinary copies whole
    // four-byte words straight into them.
    int32_t kind = 0;
    int32_t count = 0;
    float mass = 0.0f;
    float velocity[3] = {};
    float placement[12] = {};
    float bounds[6] = {};
    int32_t tint = 0;
    float fadeStart = 0.0f;
    float fadeEnd = 0.0f;
    // An int32_t and not a bool: the binary form stores a full word here, while the text reader
    // sets 0 or 1.
    int32_t fadeEnabled = 0;
    std::vector<float> weights;
};

// Reads up to `count` numbers of "(a,b,c), (d,e,f)" groups.
void PlainFloats(const char* c, float* out, int count)
{
    // In "(1,-2.5,3)" the inner loop skips the bracket, strtof takes 1 and leaves the pointer at
    // the comma, and the next turn goes on from there. The scan is stopped by the terminating zero
    // and not by the line end, so the value must hold count numbers.
    for (int i = 0; i < count && *c; ++i)
    {
        while (*c && *c != '-' && *c != '.' && (*c < '0' || *c > '9'))
            ++c;
        char* end = nullptr;
        out[i] = std::strtof(c, &end);
        c = end;
    }
}

std::string PlainText(const char* c, const char* end)
{
    // Returns what stands between the first two quotes. Without a quote the whole range is
    // returned, and without a closing one everything after the first. Escapes are not interpreted;
    // the texts written by ParamFile contain none.
    const char* open = std::find(c, end, '"');
    if (open == end)
        return std::string(c, end);
    return std::string(open + 1, std::find(open + 1, end, '"'));
}

std::vector<PlainSpawn> ReadPlainText(const std::string& text)
{
    static const char* const kKinds[] = {"Body", "Creature", "Vehicle", "Prop"};
    std::vector<PlainSpawn> spawns;
    PlainSpawn* spawn = nullptr;
    // The block the current line belongs to. The layout is fixed, so one state does the work of a
    // stack: Fade and Weights sit only inside a record.
    enum class Block
    {
        Outside,
        Record,
        Fade,
        Weights
    } block = Block::Outside;
    const char* c = text.c_str();
    const char* const textEnd = c + text.size();
    while (c < textEnd)
    {
        const char* lineEnd = std::find(c, textEnd, '\n');
        const char* key = c;
        while (key < lineEnd && (*key == '\t' || *key == ' '))
            ++key;
        const char* equals = std::find(key, lineEnd, '=');
        // Moved on before the line is handled, so that the continue below cannot repeat it. After
        // a last line without a newline, c lands one past textEnd, which also ends the loop.
        c = lineEnd + 1;
        if (equals == lineEnd)
        {
            // A closing brace goes up one level: from Fade or Weights back to the record, and from
            // the record to Outside.
            if (key < lineEnd && *key == '}')
                block = block == Block::Record ? Block::Outside : Block::Record;
            continue;
        }
        // Relies on exactly one space on each side of the equals sign. In "Mass = 2.5" the sign is
        // at offset 5, so the name is the 4 characters before the space and the value starts at
        // offset 7.
        const std::string_view name(key, size_t(equals - key - 1));
        const char* value = equals + 2;
        switch (block)
        {
        case Block::Outside:
            if (name == "NumElements")
                spawns.reserve(size_t(std::strtol(value, nullptr, 10)));
            else if (name.starts_with("Elem"))
            {
                // The pointer holds until the next emplace_back and is set anew for each record.
                // Reserving from NumElements, which comes ahead of the elements, spares the vector
                // from regrowing.
                spawn = &spawns.emplace_back();
                block = Block::Record;
            }
            break;
        case Block::Record:
            if (name == "Name")
                spawn->name = PlainText(value, lineEnd);
            else if (name == "Mesh")
                spawn->mesh = PlainText(value, lineEnd);
            else if (name == "Kind")
            {
                // Comparing only the start of the value lets trailing characters, such as a
                // carriage return, do no harm. No name is the start of another, so at most one
                // matches; with no match, kind stays 0.
                const std::string_view kind(value, size_t(lineEnd - value));
                for (int k = 0; k < 4; ++k)
                    if (kind.starts_with(kKinds[k]))
                        spawn->kind = k;
            }
            else if (name == "Count")
                spawn->count = int32_t(std::strtol(value, nullptr, 10));
            else if (name == "Mass")
                spawn->mass = std::strtof(value, nullptr);
            else if (name == "Velocity")
                PlainFloats(value, spawn->velocity, 3);
            else if (name == "Placement")
                PlainFloats(value, spawn->placement, 12);
            else if (name == "Bounds")
                PlainFloats(value, spawn->bounds, 6);
            else if (name == "Tint")
                spawn->tint = int32_t(std::strtol(value, nullptr, 10));
            else if (name == "Fade")
                block = Block::Fade;
            else if (name == "Weights")
                block = Block::Weights;
            break;
        case Block::Fade:
            // Enabled looks at the first letter alone: "true" gives 1, and anything not starting
            // with t gives 0.
            if (name == "Start")
                spawn->fadeStart = std::strtof(value, nullptr);
            else if (name == "End")
                spawn->fadeEnd = std::strtof(value, nullptr);
            else if (name == "Enabled")
                spawn->fadeEnabled = *value == 't';
            break;
        case Block::Weights:
            // Every key other than NumElements counts as an element. Its index is not read; the
            // weights keep the order of the file.
            if (name == "NumElements")
                spawn->weights.reserve(size_t(std::strtol(value, nullptr, 10)));
            else
                spawn->weights.push_back(std::strtof(value, nullptr));
            break;
        }
    }
    return spawns;
}

void BM_ReadTextPlain(benchmark::State& state)
{
    ParamFile& file = File();
    for (auto _ : state)
    {
        std::vector<PlainSpawn> spawns = ReadPlainText(file.text);
        // A reader that lost records would look faster than it is, so a wrong count marks the
        // benchmark as failed.
        if (spawns.size() != kRecords)
            state.SkipWithError("the plain reader missed records");
        benchmark::DoNotOptimize(spawns.data());
    }
    Throughput(state, file.text.size());
}

// A plain binary reader of the same records: the layout is known, every
// field is copied with memcpy after a bounds check, texts and the weights go
// into standard containers.
class PlainBinary
{
public:
    // The bytes are not copied and must outlive the reader. Each read checks what is left before
    // it copies; a failed Word or Words leaves the position alone, while a failed Text may already
    // have passed its length word.
    PlainBinary(const uint8_t* data, size_t size) : m_pAt(data), m_pEnd(data + size) {}

    bool Word(void* out)
    {
        if (m_pEnd - m_pAt < 4)
            return false;
        // A text may have any length, so the words after it can start at any address; memcpy needs
        // no alignment.
        std::memcpy(out, m_pAt, 4);
        m_pAt += 4;
        return true;
    }
    bool Words(void* out, size_t count)
    {
        // The product must not wrap, so a count taken from the file has to be limited by the
        // caller, as ReadPlainBinary does with the weights.
        if (size_t(m_pEnd - m_pAt) < count * 4)
            return false;
        std::memcpy(out, m_pAt, count * 4);
        m_pAt += count * 4;
        return true;
    }
    bool Text(std::string& out)
    {
        uint32_t length = 0;
        // The stored length counts one byte more than the text: "Spawn_7" has length 8, of which 7
        // characters are kept and all 8 are passed over. Zero is refused because length - 1 would
        // wrap.
        if (!Word(&length) || length == 0 || size_t(m_pEnd - m_pAt) < length)
            return false;
        out.assign(reinterpret_cast<const char*>(m_pAt), length - 1);
        m_pAt += length;
        return true;
    }

private:
    const uint8_t* m_pAt;
    const uint8_t* m_pEnd;
};

std::vector<PlainSpawn> ReadPlainBinary(const std::vector<uint8_t>& binary)
{
    std::vector<PlainSpawn> spawns;
    PlainBinary in(binary.data(), binary.size());
    uint32_t check = 0, count = 0;
    std::string typeName;
    // The header is a word, the type name and the record count. The first two are read only to get
    // past them.
    if (!in.Word(&check) || !in.Text(typeName) || !in.Word(&count))
        return spawns;
    // A record takes more than four bytes, so no valid count is cut by this limit, while a wild
    // one cannot ask for a huge allocation: in a file of 1,000,000 bytes at most 250,000 records
    // are made.
    spawns.resize(std::min<size_t>(count, binary.size() / 4));
    for (PlainSpawn& spawn : spawns)
    {
        uint32_t weights = 0;
        // The chain reads the fields in file order and stops at the first failure. The records
        // from there on keep their defaults, and the vector keeps its full size, so its size alone
        // does not show that the read was complete.
        if (!in.Text(spawn.name) || !in.Text(spawn.mesh) || !in.Word(&spawn.kind) ||
            !in.Word(&spawn.count) || !in.Word(&spawn.mass) || !in.Words(spawn.velocity, 3) ||
            !in.Words(spawn.placement, 12) || !in.Words(spawn.bounds, 6) || !in.Word(&spawn.tint) ||
            !in.Word(&spawn.fadeStart) || !in.Word(&spawn.fadeEnd) ||
            !in.Word(&spawn.fadeEnabled) || !in.Word(&weights) || weights > binary.size() / 4)
            break;
        spawn.weights.resize(weights);
        if (!in.Words(spawn.weights.data(), weights))
            break;
    }
    return spawns;
}

void BM_ReadBinaryPlain(benchmark::State& state)
{
    ParamFile& file = File();
    for (auto _ : state)
    {
        std::vector<PlainSpawn> spawns = ReadPlainBinary(file.binary);
        // The last record is checked too: a read that broke off in an earlier record leaves its
        // weights empty. back() is reached only when the size is right, so the vector is not empty
        // there.
        if (spawns.size() != kRecords || spawns.back().weights.size() != 4)
            state.SkipWithError("the plain binary reader missed records");
        benchmark::DoNotOptimize(spawns.data());
    }
    Throughput(state, file.binary.size());
}

// The text reader against the plain one on the same file, in the same run:
// "ratio" is the text reader's time over the plain reader's.
void BM_TextReaderAgainstPlain(benchmark::State& state)
{
    ParamFile& file = File();
    double engineSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state)
    {
        // Three clock readings bound the two parts, engine first and then plain, and the middle
        // one serves both. Alternating them within each iteration exposes both readers to the same
        // conditions.
        const auto start = ThreadSeconds();
        void* value = file.manager.ParseParameterText(file.def, file.text.c_str(), false);
        const auto middle = ThreadSeconds();
        std::vector<PlainSpawn> spawns = ReadPlainText(file.text);
        const auto end = ThreadSeconds();
        benchmark::DoNotOptimize(spawns.data());
        // Deleted after the last reading, and the plain records go at the end of the iteration, so
        // neither reader's time includes freeing its result.
        file.def->DeleteValue(value);
        engineSeconds += middle - start;
        plainSeconds += end - middle;
    }
    // 0.6 s for the engine against 0.2 s for the plain reader gives 3. The check avoids dividing
    // by zero if the clock has not advanced.
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    state.counters["text MB/s"] =
        engineSeconds > 0.0
            ? double(file.text.size()) * double(state.iterations()) / 1e6 / engineSeconds
            : 0.0;
    state.counters["plain MB/s"] =
        plainSeconds > 0.0
            ? double(file.text.size()) * double(state.iterations()) / 1e6 / plainSeconds
            : 0.0;
}

// The binary reader against the plain memcpy reader, in the same run.
void BM_BinaryReaderAgainstPlain(benchmark::State& state)
{
    ParamFile& file = File();
    double engineSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state)
    {
        // Unlike in the text comparison, the inner scopes end before the next clock reading, so
        // each side's time includes freeing what it read, and the engine's also its stream.
        const auto start = ThreadSeconds();
        {
            CMemoryIOStream stream;
            stream.SetMemory(file.binary.data(), static_cast<int>(file.binary.size()), false);
            CParamDef* def = nullptr;
            void* value = nullptr;
            benchmark::DoNotOptimize(file.manager.SerializeParameter(stream, false, def, value));
            if (def)
                def->DeleteValue(value);
        }
        const auto middle = ThreadSeconds();
        {
            std::vector<PlainSpawn> spawns = ReadPlainBinary(file.binary);
            benchmark::DoNotOptimize(spawns.data());
        }
        const auto end = ThreadSeconds();
        engineSeconds += middle - start;
        plainSeconds += end - middle;
    }
    // Already in millions of bytes, over all iterations, so dividing by seconds gives MB/s
    // directly.
    const double bytes = double(file.binary.size()) * double(state.iterations()) / 1e6;
    state.counters["ratio"] = plainSeconds > 0.0 ? engineSeconds / plainSeconds : 0.0;
    state.counters["binary MB/s"] = engineSeconds > 0.0 ? bytes / engineSeconds : 0.0;
    state.counters["plain MB/s"] = plainSeconds > 0.0 ? bytes / plainSeconds : 0.0;
}

// A self-nesting polymorphic definition: a step whose one type is a record
// holding the next step.
class CNestedStepParamDef : public CPolyParamDef
{
public:
    CNestedStepParamDef() : CPolyParamDef(CParamDef::kTypeScript, "BenchStep") {}
    int32_t GetNumTypes() const override { return 1; }
    CParamDef* GetTypeDef(int32_t) const override { return m_pNest; }
    // Declaring this name hides the base class's GetTypeName; the using declaration below makes it
    // visible again.
    const char* GetTypeName(int32_t) const override { return "Nest"; }
    int32_t FindType(const char* name) const override
    {
        return std::strcmp(name, "Nest") == 0 ? 0 : -1;
    }
    using CParamDef::GetTypeName;
    // Set after construction, because the record it points to needs this step as its own member
    // type.
    CParamDef* m_pNest = nullptr;
};

// Text of `blocks` nested steps: the reader takes the levels that fit and
// passes over the rest; "blocks/s" stays flat as the nest deepens.
void BM_ReadNestedSteps(benchmark::State& state)
{
    // Kept for the whole program, since the function is entered anew for each depth and the
    // definitions need building only once.
    static CParamManager* manager = nullptr;
    static CNestedStepParamDef* step = nullptr;
    if (!manager)
    {
        manager = new CParamManager;
        manager->RegisterBasicTypes();
        step = new CNestedStepParamDef;
        auto* nest = new CMultiParamDef("BenchNest");
        // This and the next line close the circle: the record holds a step, and the step's one
        // type is that record.
        nest->AddMember(step, "Next", nullptr, 0);
        step->m_pNest = nest;
        manager->RegisterParamDef(step);
        manager->RegisterParamDef(nest);
    }
    const int blocks = int(state.range(0));
    std::string text = "BenchStep = {";
    // Each level opens two braces, for data and for Next, and the second loop closes two. One
    // block gives a step of type Nest whose Next is empty; 250 blocks open 501 braces, counting
    // the outermost.
    for (int i = 0; i < blocks; ++i)
        text += "\r\ntype = \"Nest\"\r\ndata = { Next = {";
    for (int i = 0; i < blocks; ++i)
        text += " } }";
    text += " }\r\n";
    // The levels past the bound are reported once per read.
    const DebugPrintSink previous = SetDebugPrintSink([](const char*) {});
    for (auto _ : state)
    {
        void* value = manager->ParseParameterText(step, text.c_str(), false);
        benchmark::DoNotOptimize(value);
        step->DeleteValue(value);
    }
    SetDebugPrintSink(previous);
    state.counters["blocks/s"] =
        benchmark::Counter(double(blocks), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// Each of these can run alone, since File() builds the data for whichever comes first.
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextReaderAgainstPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinaryPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryReaderAgainstPlain)->Unit(benchmark::kMillisecond);
// Depths four times apart, so that a cost growing faster than the text would show as falling
// blocks/s.
BENCHMARK(BM_ReadNestedSteps)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
