#pragma once

// The AI tests' small world: a parameter manager with the basic types, the
// AI manager over it, and a stand-in host that keeps objects by ID and
// deletes them when asked, with a level whose folder is a test folder.

#include "ai/AIContainers.h"
#include "ai/AIGameObject.h"
#include "ai/AIMan.h"
#include "ai/AIScript.h"
#include "assets/ParamManager.h"
#include "assets/PolyParamDef.h"
#include "core/GameLevelInterface.h"
#include "core/GameObjectFactory.h"
#include "core/GameObjectHost.h"
#include "tests/support/LevelHost.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ai_test
{

class TestLevel : public IGameLevel
{
public:
    bool Init(const char*, int) override { return true; }
    CGameObject* FindObjectById(uint32_t) override { return nullptr; }
    const char* GetLevelFolder() override { return m_Folder.c_str(); }
    CSpacialHeirarchy* GetLevelObjectSpace() override { return m_pObjectSpace; }
    void GetMeshInstances(std::vector<CMeshInstance*>& out) override
    {
        out.insert(out.end(), m_Meshes.begin(), m_Meshes.end());
    }
    std::string m_Folder;
    CSpacialHeirarchy* m_pObjectSpace = nullptr;
    std::vector<CMeshInstance*> m_Meshes;
};

class TestHost : public testing_support::LocalSessionHost
{
public:
    ~TestHost() override
    {
        for (auto& [id, object] : m_Objects)
            delete object;
    }
    CGameObject* FindObject(uint32_t id) override
    {
        auto found = m_Objects.find(id);
        return found == m_Objects.end() ? nullptr : found->second;
    }
    uint32_t AddObject(CGameObject* object, uint32_t) override
    {
        object->m_ID = m_NextId++;
        m_Objects[object->m_ID] = object;
        return object->m_ID;
    }
    void DeleteObject(uint32_t id) override
    {
        auto found = m_Objects.find(id);
        if (found == m_Objects.end())
            return;
        delete found->second;
        m_Objects.erase(found);
        ++m_Deleted;
    }
    // As the world's spawner: an AI object named by the record, entered in
    // the alias table, with the record's behaviour.
    uint32_t SpawnObject(const CSpawnRecord& record) override
    {
        if (record.m_Kind < 0 || record.m_Kind > 2)
            return 0;
        auto* object = new CAIGameObject;
        const uint32_t id = AddObject(object, 0);
        object->CGameObject::SetName(record.m_Alias);
        if (CAIMan* man = GetCurrentAIManager())
        {
            man->RegisterAlias(object);
            object->SetBehavior(man->CreateAction(record.m_pBehavior), true);
        }
        return id;
    }
    IGameLevel* GetCurrentLevel() override { return &m_Level; }
    // One local player whose current avatar is m_pAvatar.
    CGameObject* GetLocalPlayer(int32_t index) override
    {
        return index == 0 ? m_pLocalPlayer : nullptr;
    }
    CGameObject* GetPlayerAvatar(CGameObject* player, int32_t index) override
    {
        return player && player == m_pLocalPlayer && index <= 0 ? m_pAvatar : nullptr;
    }

    std::map<uint32_t, CGameObject*> m_Objects;
    uint32_t m_NextId = 1;
    int m_Deleted = 0;
    TestLevel m_Level;
    CGameObject* m_pLocalPlayer = nullptr;
    CGameObject* m_pAvatar = nullptr;
};

// A parameter value of a definition, destroyed with the holder.
class Value
{
public:
    Value(CParamDef* def, void* value) : m_pDef(def), m_pValue(value) {}
    ~Value()
    {
        if (m_pDef && m_pValue)
            m_pDef->DeleteValue(m_pValue);
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    void* Get() const { return m_pValue; }

private:
    CParamDef* m_pDef;
    void* m_pValue;
};

class AIWorld : public ::testing::Test
{
protected:
    AIWorld()
    {
        m_Params.RegisterBasicTypes();
        SetParamManager(&m_Params);
        SetGameObjectHost(&m_Host);
        m_pMan = new CAIMan;
        SetCurrentAIManager(m_pMan);
    }
    ~AIWorld() override
    {
        delete m_pMan;
        SetCurrentAIManager(nullptr);
        SetGameObjectHost(nullptr);
        SetParamManager(nullptr);
    }

    CParamDef* Def(const char* name) { return m_Params.FindParamDef(name); }
    // A value of the type read from text ("{ type = ... }" for scripts).
    void* Read(const char* type, const std::string& text)
    {
        CParamDef* def = Def(type);
        void* value = def->CreateValue();
        def->ReadValueText(value, text.c_str());
        return value;
    }
    CAIGameObject* AddObject(const char* name)
    {
        auto* object = new CAIGameObject;
        m_Host.AddObject(object, 0);
        object->CGameObject::SetName(name);
        m_pMan->RegisterAlias(object);
        return object;
    }

    CParamManager m_Params;
    TestHost m_Host;
    CAIMan* m_pMan = nullptr;
};

} // namespace ai_test
