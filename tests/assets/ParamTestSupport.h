#pragma once

#include "assets/MultiParamDef.h"
#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "assets/PolyParamDef.h"
#include "assets/VectorParamDef.h"
#include "core/MemoryIOStream.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace param_test
{

// A polymorphic definition over a fixed list of (name, definition) types.
class CListPolyParamDef : public CPolyParamDef
{
public:
    CListPolyParamDef(const char* name, std::vector<std::pair<std::string, CParamDef*>> types)
        : CPolyParamDef(CParamDef::kTypeScript, name), m_Types(std::move(types))
    {
    }
    int32_t GetNumTypes() const override { return static_cast<int32_t>(m_Types.size()); }
    CParamDef* GetTypeDef(int32_t i) const override { return m_Types[size_t(i)].second; }
    const char* GetTypeName(int32_t i) const override { return m_Types[size_t(i)].first.c_str(); }
    int32_t FindType(const char* name) const override
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
            if (strcasecmp(m_Types[i].first.c_str(), name) == 0)
                return static_cast<int32_t>(i);
        return -1;
    }
    using CParamDef::GetTypeName;

    std::vector<std::pair<std::string, CParamDef*>> m_Types;
};

// A manager with the basic types; the engine log is kept while the test runs.
class ParamTest : public ::testing::Test
{
protected:
    ParamTest() { m_Manager.RegisterBasicTypes(); }

    CParamDef* Def(const char* name)
    {
        CParamDef* def = m_Manager.FindParamDef(name);
        EXPECT_NE(def, nullptr) << name;
        return def;
    }

    // A record registered with the manager; members are (type name, member name).
    CMultiParamDef* Record(const char* typeName,
                           std::initializer_list<std::pair<const char*, const char*>> members)
    {
        CMultiParamDef* record = new CMultiParamDef(typeName);
        for (const auto& [type, name] : members)
            record->AddMember(Def(type), name, nullptr, 0);
        EXPECT_TRUE(m_Manager.RegisterParamDef(record));
        return record;
    }

    std::vector<std::string> TakeLog() { return m_Log.Take(); }

    // Bytes of a parameter record written by this manager.
    std::vector<uint8_t> WriteBinary(CParamDef* def, void* value)
    {
        CMemoryIOStream stream;
        EXPECT_TRUE(m_Manager.SerializeParameter(stream, true, def, value));
        const uint8_t* bytes = stream.GetMemory();
        return std::vector<uint8_t>(bytes, bytes + stream.GetSize());
    }

    testing_support::LogCapture m_Log; // before the manager: it logs from its first call
    CParamManager m_Manager;
};

// Owns a value for the length of a test.
class ScopedValue
{
public:
    ScopedValue(const CParamDef* def, void* value = nullptr)
        : m_pDef(def), m_pValue(value ? value : def->CreateValue())
    {
    }
    ~ScopedValue()
    {
        if (m_pDef)
            m_pDef->DeleteValue(m_pValue);
        else
            ParamFree(m_pValue);
    }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

    void* Get() const { return m_pValue; }
    template <class T>
    T At(size_t offset) const
    {
        return ParamLoad<T>(ParamOffset(m_pValue, offset));
    }

private:
    const CParamDef* m_pDef;
    void* m_pValue;
};

inline std::string DisplayText(const CParamDef* def, const void* value)
{
    std::string text;
    def->AppendDisplayText(value, text);
    return text;
}

inline std::string ValueText(const CParamDef* def, void* value, int level = 0)
{
    std::string text;
    def->WriteValueText(value, text, level);
    return text;
}

} // namespace param_test
