// Reading and writing a large parameter file: a vector of 4000 records of
// mixed members (texts, numbers, vectors, an orientation, an enumeration, a
// nested record and a vector of numbers) in the text form and in the binary
// form. Each run handles the whole file; MB/s counts the file's bytes.

#include "assets/EnumParamDef.h"
#include "assets/MultiParamDef.h"
#include "assets/ParamManager.h"
#include "assets/StringParamDef.h"
#include "assets/VectorParamDef.h"
#include "core/MemoryIOStream.h"
#include "core/Random.h"
#include "core/math/XForm.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

constexpr uint32_t kRecords = 4000;

// The manager, the file's definition and one value of it.
struct ParamFile
{
    CParamManager manager;
    CParamDef* def = nullptr;
    void* value = nullptr;
    std::string text;
    std::vector<uint8_t> binary;

    ParamFile()
    {
        manager.RegisterBasicTypes();
        auto* kind = new CEnumParamDef("SpawnKind");
        for (const char* name : {"Body", "Creature", "Vehicle", "Prop"})
            kind->AddValue(name);
        manager.RegisterParamDef(kind);

        auto* fade = new CMultiParamDef("Fade");
        fade->AddMember(manager.FindParamDef("Number"), "Start", nullptr, 0);
        fade->AddMember(manager.FindParamDef("Number"), "End", nullptr, 0);
        fade->AddMember(manager.FindParamDef("Boolean"), "Enabled", nullptr, 0);
        manager.RegisterParamDef(fade);

        auto* spawn = new CMultiParamDef("Spawn");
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

        EngineSrand(11);
        auto* weights = static_cast<CVectorParamDef*>(manager.FindParamDef("NumberVector"));
        // The whole array at once (layout: count, then the array pointer).
        void* array = ParamAlloc(size_t(kRecords) * spawn->GetDataSize());
        ParamStore(value, kRecords);
        ParamStore(ParamOffset(value, 4), array);
        for (uint32_t i = 0; i < kRecords; ++i)
        {
            void* record = spawns->GetElement(value, i);
            spawn->InitValue(record);
            const std::string name = "Spawn_" + std::to_string(i);
            CStringParamDef::SetText(spawn->GetMemberData(record, 0), name.c_str());
            CStringParamDef::SetText(spawn->GetMemberData(record, 1), "data/props/crate.mesh");
            ParamStore<int32_t>(spawn->GetMemberData(record, 2), int32_t(i % 4));
            ParamStore<int32_t>(spawn->GetMemberData(record, 3), EngineRand());
            ParamStore(spawn->GetMemberData(record, 4), float(EngineRand()) / 100.0f);
            const CVector3 velocity = {float(i), -1.5f, 0.25f};
            ParamStore(spawn->GetMemberData(record, 5), velocity);
            CXForm placement;
            placement.SetIdentity();
            placement.position = {float(i), float(i) * 2.0f, 3.0f};
            ParamStore(spawn->GetMemberData(record, 6), placement);
            void* list = spawn->GetMemberData(record, 10);
            for (uint32_t w = 0; w < 4; ++w)
            {
                weights->InsertElement(list, w);
                ParamStore(weights->GetElement(list, w), float(EngineRand()) / 32767.0f);
            }
        }
        WriteParameterText(def, value, text);
        CMemoryIOStream stream;
        CParamDef* writeDef = def;
        manager.SerializeParameter(stream, true, writeDef, value);
        binary.assign(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
    }
    ~ParamFile() { def->DeleteValue(value); }
};

ParamFile& File()
{
    static ParamFile file;
    return file;
}

void Throughput(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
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
        file.def->DeleteValue(value);
    }
    Throughput(state, file.text.size());
}

void BM_WriteBinary(benchmark::State& state)
{
    ParamFile& file = File();
    for (auto _ : state)
    {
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
        CParamDef* def = nullptr;
        void* value = nullptr;
        benchmark::DoNotOptimize(file.manager.SerializeParameter(stream, false, def, value));
        if (def)
            def->DeleteValue(value);
    }
    Throughput(state, file.binary.size());
}

} // namespace

BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMillisecond);
