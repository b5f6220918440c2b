#pragma once

// Test types registered beside the real ones: an action that counts what
// happens to it and finishes after a set number of updates, and a predicate
// whose value the test sets.

#include "ai/AIMan.h"
#include "ai/AIScript.h"
#include "assets/ParamManager.h"

#include <string>
#include <vector>

namespace ai_test
{

struct ProbeLog
{
    int starts = 0;
    int updates = 0;
    int pauses = 0;
    int deletes = 0;
    std::vector<std::string> events;
};

inline ProbeLog& Probes()
{
    static ProbeLog log;
    return log;
}

// Constants: an Integer, the number of updates before it finishes (0: the
// first update finishes it; negative: never). Its events name its count.
class ProbeAction : public CAIActionScript
{
public:
    ~ProbeAction() override
    {
        ++Probes().deletes;
        Probes().events.push_back("delete " + Name());
    }
    bool Update(float) override
    {
        ++Probes().updates;
        Probes().events.push_back("update " + Name());
        const int32_t limit = m_pConstants ? ParamLoad<int32_t>(m_pConstants) : 0;
        return limit >= 0 && m_Updates++ >= limit;
    }
    void Start(CAIGameObject* host) override
    {
        m_pHost = host;
        ++Probes().starts;
        Probes().events.push_back("start " + Name());
    }
    void Pause() override
    {
        ++Probes().pauses;
        Probes().events.push_back("pause " + Name());
    }
    const char* GetTypeName() const override { return "Probe"; }
    CAIActionScript* New() const override { return new ProbeAction; }
    CParamDef* CreateConstantsDef() override { return FindParamDefByName("Integer"); }

private:
    std::string Name() const
    {
        return std::to_string(m_pConstants ? ParamLoad<int32_t>(m_pConstants) : 0);
    }
    int m_Updates = 0;
};

inline float (&FlagValues())[8]
{
    static float values[8] = {};
    return values;
}

// Constants: an Integer, which of the test's flag values to answer.
class FlagPredicate : public CAIPredicate
{
public:
    const char* GetTypeName() const override { return "Flag"; }
    float Evaluate(CAIGameObject*, void* record) override
    {
        const int32_t index = record ? ParamLoad<int32_t>(record) : 0;
        return index >= 0 && index < 8 ? FlagValues()[index] : 0.0f;
    }
    CParamDef* CreateConstantsDef() override { return FindParamDefByName("Integer"); }
};

inline void RegisterProbes(CAIMan& man)
{
    Probes() = ProbeLog();
    for (float& value : FlagValues())
        value = 0.0f;
    man.RegisterAction(new ProbeAction, kScriptCategoryObjectCustom);
    man.RegisterPredicate(new FlagPredicate, kScriptCategoryObjectCustom);
}

// Script text of a probe and of a flag.
inline std::string Probe(int limit)
{
    return "{ type = \"Probe\"\r\ndata = " + std::to_string(limit) + "\r\n}";
}
inline std::string Flag(int index)
{
    return "{ type = \"Flag\"\r\ndata = " + std::to_string(index) + "\r\n}";
}
inline std::string Constant(float value)
{
    return "{ type = \"Constant\"\r\ndata = " + std::to_string(value) + "\r\n}";
}
// A vector's text of the elements.
inline std::string List(const std::vector<std::string>& elements)
{
    std::string text = "{ NumElements = " + std::to_string(elements.size()) + "\r\n";
    for (size_t i = 0; i < elements.size(); ++i)
        text += "Elem" + std::to_string(i) + " = " + elements[i] + "\r\n";
    return text + "}";
}

} // namespace ai_test
