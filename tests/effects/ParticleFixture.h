#pragma once

#include "assets/ContactMaterials.h"
#include "assets/ParamManager.h"
#include "assets/PolyParamDef.h"
#include "assets/VectorParamDef.h"
#include "effects/ParticleConstantsParamDef.h"
#include "effects/ParticleManager.h"
#include "effects/ParticleModule.h"
#include "effects/ParticleSystemParamDef.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace particle_testing
{

// A parameter manager with the basic types and the particle types, made
// current as the world makes its own, and definitions built in code.
class ParticleFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Params = std::make_unique<CParamManager>();
        m_Params->RegisterBasicTypes();
        SetParamManager(m_Params.get());
        InitContactMaterials();
        m_pManager = GetParticleManager();
        ASSERT_NE(m_pManager, nullptr);
        m_pManager->RegisterParamDefs();
        m_pDef = m_pManager->GetSystemDef();
        ASSERT_NE(m_pDef, nullptr);
    }
    void TearDown() override
    {
        for (void* value : m_Values)
            m_pDef->DeleteValue(value);
        m_Values.clear();
        SetParamManager(nullptr);
        m_Params.reset();
        DestroyParticleManager();
    }

    // A default definition whose modules are the named types in order (a
    // null name is an entry without a type), derived as a read one is.
    void* MakeDefinition(std::initializer_list<const char*> modules)
    {
        void* value = m_pDef->CreateValue();
        m_Values.push_back(value);
        auto* list = static_cast<CVectorParamDef*>(
            m_pDef->GetMemberDef(nullptr, CParticleSystemParamDef::kModules));
        list->Clear(ParamOffset(value, m_pDef->Offset(CParticleSystemParamDef::kModules)));
        for (const char* name : modules)
            m_pDef->AddModule(value, name ? m_pManager->GetModuleTypeIndex(name) : -1);
        m_pDef->DeriveAfterRead(value);
        return value;
    }
    // Keeps a value made elsewhere until the test ends.
    void Keep(void* value) { m_Values.push_back(value); }

    // The constants of the definition's first module of that type.
    void* Constants(void* definition, const char* type)
    {
        const int32_t index = m_pManager->GetModuleTypeIndex(type);
        for (uint32_t i = 0; i < m_pDef->GetModuleCount(definition); ++i)
            if (m_pDef->GetModuleType(definition, i) == index)
                return m_pDef->GetModuleConstants(definition, i);
        return nullptr;
    }
    static CParticleConstantsParamDef* ConstantsDef(const char* name)
    {
        return dynamic_cast<CParticleConstantsParamDef*>(FindParamDefByName(name));
    }
    template <class T>
    static void Store(void* at, T v)
    {
        ParamStore(at, v);
    }
    template <class T>
    static T Load(const void* at)
    {
        return ParamLoad<T>(at);
    }
    // Makes a constant-function member answer v.
    static void SetConstantFunction(void* function, float v)
    {
        ASSERT_EQ(CPolyParamDef::GetTypeIndex(function), 0);
        ParamStore(CPolyParamDef::GetData(function), v);
    }

    std::unique_ptr<CParamManager> m_Params;
    CParticleManager* m_pManager = nullptr;
    CParticleSystemParamDef* m_pDef = nullptr;
    std::vector<void*> m_Values;
};

} // namespace particle_testing
