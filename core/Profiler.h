#pragma once

#include "core/HighResTimer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Category bits of profiled sections.
constexpr uint32_t kProfileCalibration = 0x1;
constexpr uint32_t kProfileTick = 0x2;
constexpr uint32_t kProfileRender = 0x4;
constexpr uint32_t kProfileLoading = 0x8;
constexpr uint32_t kProfileMeshLoading = 0x100;
constexpr uint32_t kProfileImposters = 0x1000;
constexpr uint32_t kProfilePatches = 0x2000;
constexpr uint32_t kProfileSound = 0x4000;

// Measures named sections of work. While a profile run is active for a
// category mask, each matching BeginSection/EndSection pair records one
// sample; a section is charged the calibrated cost of the profiler itself for
// every section opened inside it. EndProfile prints the report through the
// debug print. Main thread only. While no run is active, a begin or end costs
// one comparison.
class CProfiler
{
public:
    struct Sample
    {
        uint32_t m_Time; // millisecond clock when the section ended
        float m_Seconds; // measured time less the nested sections' overhead
    };

    struct Section
    {
        std::string m_Name;
        uint32_t m_Categories = 0;
        std::vector<Sample> m_Samples;
        uint8_t m_Running = 0;
        CHighResTimer m_Stopwatch;
        uint32_t m_Nested = 0; // sections opened inside since it began
    };

    // Measures its own overhead at once.
    CProfiler();
    ~CProfiler();
    CProfiler(const CProfiler&) = delete;
    CProfiler& operator=(const CProfiler&) = delete;

    // The program's profiler.
    static CProfiler& Get();

    // Starts a run from an empty table. allBits: a section runs when it has
    // every bit of the mask; otherwise when it has any.
    void BeginProfile(uint32_t mask, bool allBits);
    void EndProfile(bool report);
    // Inline, so that the comparison is all a section costs while no run
    // measures it: sections open and close several times in every frame.
    void BeginSection(const char* name, uint32_t categories)
    {
        if (IsMeasured(categories))
            BeginMeasuredSection(name, categories);
    }
    // Seconds the section's stopwatch measured (before the overhead is taken
    // off the recorded sample); 0 when nothing was measured.
    float EndSection(const char* name, uint32_t categories)
    {
        return IsMeasured(categories) ? EndMeasuredSection(name) : 0.0f;
    }
    void Reset();
    void PrintReport();

    // Measures the cost of one nested begin and end pair.
    void CalibrateOverhead();

    bool IsProfiling() const { return m_ActiveMask != 0; }
    uint32_t GetActiveMask() const { return m_ActiveMask; }
    float GetOverhead() const { return m_Overhead; }
    const Section* FindSection(const char* name) const;

private:
    struct NoCaseHash
    {
        size_t operator()(const std::string& name) const;
    };
    struct NoCaseEqual
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    void BeginMeasuredSection(const char* name, uint32_t categories);
    float EndMeasuredSection(const char* name);
    bool IsMeasured(uint32_t categories) const
    {
        if (m_ActiveMask == 0)
            return false;
        return m_AllBits ? (categories & m_ActiveMask) == m_ActiveMask
                         : (categories & m_ActiveMask) != 0;
    }

    std::unordered_map<std::string, std::unique_ptr<Section>, NoCaseHash, NoCaseEqual> m_Sections;
    std::vector<Section*> m_OpenSections;
    uint32_t m_RunStart = 0;
    uint32_t m_ActiveMask = 0;
    uint32_t m_LastReport = 0;
    float m_Overhead = 0.0f;
    uint8_t m_AllBits = 1;
};

// One profiled section for the length of a scope: it ends on every way out.
class CProfileSection
{
public:
    CProfileSection(const char* name, uint32_t categories) : m_pName(name), m_Categories(categories)
    {
        CProfiler::Get().BeginSection(m_pName, m_Categories);
    }
    ~CProfileSection() { CProfiler::Get().EndSection(m_pName, m_Categories); }
    CProfileSection(const CProfileSection&) = delete;
    CProfileSection& operator=(const CProfileSection&) = delete;

private:
    const char* m_pName;
    uint32_t m_Categories;
};
