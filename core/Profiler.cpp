/*
 * Collects timing samples for named sections of work and prints them as a table. A begin finds or
 * creates a record, pushes it on the stack of open sections and starts its stopwatch; an end takes
 * the top of that stack, stores one sample and pops it, so begins and ends must nest. The stack
 * holds bare pointers to records the table owns, so whatever empties the table must empty the
 * stack too.
 */
#include "core/Profiler.h"

#include "core/StringUtil.h"
#include "platform/DebugPrint.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
constexpr int kCalibrationPairs = 1000;
} // namespace

// Must give equal hashes for names that NoCaseEqual calls equal, or one section could end up with
// two records.
size_t CProfiler::NoCaseHash::operator()(const std::string& name) const
{
    return HashStringNoCase(name.c_str());
}

bool CProfiler::NoCaseEqual::operator()(const std::string& a, const std::string& b) const
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

CProfiler::CProfiler()
{
    CalibrateOverhead();
}

CProfiler::~CProfiler()
{
    Reset();
    m_OpenSections.clear();
}

CProfiler& CProfiler::Get()
{
    static CProfiler profiler;
    return profiler;
}

// Times one outer section around 1000 empty inner pairs and divides: a base of 0.002 s gives an
// overhead of 0.000002 s a pair. It empties the table and leaves the mask at 0, so a run in
// progress would be lost.
void CProfiler::CalibrateOverhead()
{
    Reset();
    m_OpenSections.clear();
    m_RunStart = platform::Milliseconds();
    // Only the calibration category: with every bit in the mask, the
    // all-bits test would measure no section at all.
    m_ActiveMask = kProfileCalibration;
    m_AllBits = 1;
    const float previous = m_Overhead;
    m_Overhead = 0.0f;
    BeginSection("base", kProfileCalibration);
    for (int i = 0; i < kCalibrationPairs; ++i)
    {
        BeginSection("test", kProfileCalibration);
        EndSection("test", kProfileCalibration);
    }
    const float base = EndSection("base", kProfileCalibration);
    // When the clock is too coarse to see the loop, the former overhead stays in use.
    m_Overhead = base > 0.0f ? base / kCalibrationPairs : (previous > 0.0f ? previous : 0.0f);
    Reset();
    m_OpenSections.clear();
    m_ActiveMask = 0;
}

void CProfiler::BeginProfile(uint32_t mask, bool allBits)
{
    Reset();
    m_RunStart = platform::Milliseconds();
    m_ActiveMask = mask;
    m_AllBits = allBits ? 1 : 0;
}

void CProfiler::EndProfile(bool report)
{
    if (report)
        PrintReport();
    Reset();
    m_OpenSections.clear();
    m_ActiveMask = 0;
}

void CProfiler::BeginMeasuredSection(const char* name, uint32_t categories)
{
    if (!name)
        return;
    auto found = m_Sections.find(name);
    Section* section;
    if (found == m_Sections.end())
    {
        auto created = std::make_unique<Section>();
        created->m_Name = name;
        created->m_Categories = categories;
        // The raw pointer is taken before the move; the record stays in place on the heap when the
        // table rehashes, so open entries remain valid.
        section = created.get();
        m_Sections.emplace(section->m_Name, std::move(created));
        // The new record's stopwatch must calibrate on its first start.
        CHighResTimer::InvalidateCalibration();
    }
    else
    {
        section = found->second.get();
    }
    // Every enclosing section is charged, not just the nearest: with A around B around C, A counts
    // 2 and B counts 1.
    for (Section* open : m_OpenSections)
        ++open->m_Nested;
    m_OpenSections.push_back(section);
    // A section begun again while it runs keeps its first start.
    if (!section->m_Running)
    {
        section->m_Running = 1;
        section->m_Nested = 0;
        section->m_Stopwatch.Start();
    }
}

float CProfiler::EndMeasuredSection(const char* name)
{
    if (m_OpenSections.empty())
        return 0.0f;
    Section* top = m_OpenSections.back();
    const auto elapsed = static_cast<float>(top->m_Stopwatch.GetElapsed());
    // With an overhead of 0.000002 s and 3 nested sections, 0.001 s measured is stored as 0.000994
    // s.
    const float time = elapsed - m_Overhead * static_cast<float>(top->m_Nested);
    top->m_Samples.push_back(Sample{platform::Milliseconds(), time});
    top->m_Running = 0;
    top->m_Nested = 0;
    // On a mismatch the top section is still the one recorded and popped; the name only serves the
    // warning.
    if (!name || top->m_Name != name)
    {
        const char* caption = name ? name : "";
        if (!platform::ShowMessageBox(caption, "Profile Section Mismatch!"))
            DebugPrintf("CProfiler: Profile Section Mismatch! '%s' ended while '%s' is open\n",
                        caption, top->m_Name.c_str());
    }
    m_OpenSections.pop_back();
    return elapsed;
}

void CProfiler::Reset()
{
    m_Sections.clear();
    // Open entries would point at deleted records.
    m_OpenSections.clear();
}

void CProfiler::PrintReport()
{
    DebugPrintf("\nProfile Results:              Percent:  TotalTime:  Calls:    AverageTime:    "
                "MinTime:    MaxTime:\n"
                "--------------------------------------------------------------------------------"
                "--------\n");
    struct Row
    {
        const Section* section;
        double total;
    };
    std::vector<Row> rows;
    double largest = 0.0;
    for (const auto& entry : m_Sections)
    {
        double total = 0.0;
        for (const Sample& sample : entry.second->m_Samples)
            total += sample.m_Seconds;
        rows.push_back(Row{entry.second.get(), total});
        largest = std::max(largest, total);
    }
    // Nothing was measured; going on would divide by a largest total of 0.
    if (!(largest > 0.0))
        return;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.total > b.total; });
    for (const Row& row : rows)
    {
        unsigned count = 0;
        double sum = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        for (const Sample& sample : row.section->m_Samples)
        {
            // The totals above cover the whole run and set the order of the rows; the printed
            // figures take only samples newer than the last report. A section without any still
            // gets a row of zeros.
            if (sample.m_Time <= m_LastReport)
                continue;
            minimum = count == 0 ? sample.m_Seconds : std::min<double>(minimum, sample.m_Seconds);
            maximum = count == 0 ? sample.m_Seconds : std::max<double>(maximum, sample.m_Seconds);
            sum += sample.m_Seconds;
            ++count;
        }
        const double average = count > 0 ? sum / count : 0.0;
        // The percent column is a fraction of the largest run total: 0.1 s against 0.4 s prints
        // 0.2500000.
        DebugPrintf("%-30.29s%1.7f %9.6f %7u %15.6f %11.6f %11.6f\n", row.section->m_Name.c_str(),
                    sum / largest, sum, count, average, minimum, maximum);
    }
    DebugPrintf("Done Profile Report!\n\n");
    m_LastReport = platform::Milliseconds();
}

// The record belongs to the table, so the pointer is good only until the next Reset, which
// BeginProfile and EndProfile also call.
const CProfiler::Section* CProfiler::FindSection(const char* name) const
{
    if (!name)
        return nullptr;
    auto found = m_Sections.find(name);
    return found == m_Sections.end() ? nullptr : found->second.get();
}
