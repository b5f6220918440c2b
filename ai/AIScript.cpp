/*
 * Gives actions and predicates their default behaviour and registers the parameter definitions
 * that describe their constants. An action keeps plain pointers to its host and constants record,
 * and destroys only the script value handed to it. Both registration helpers look the name up
 * first, so repeated calls share one definition.
 */
#include "ai/AIScript.h"

#include "assets/ParamManager.h"
#include "assets/VectorParamDef.h"

#include <cstring>

CAIActionScript::~CAIActionScript()
{
    if (m_pOwnedValue)
    {
        if (CParamDef* def = FindParamDefByName("Script"))
            def->DeleteValue(m_pOwnedValue);
        m_pOwnedValue = nullptr;
    }
}

// The default finishes on its first update, so an action that takes time must override this.
bool CAIActionScript::Update(float)
{
    return true;
}

void CAIActionScript::Start(CAIGameObject* host)
{
    m_pHost = host;
}

void CAIActionScript::SetConstants(void* record)
{
    m_pConstants = record;
}

void CAIActionScript::Render(CRenderContext*) {}

bool CAIActionScript::InitConstants(void*, void*)
{
    return false;
}

bool CAIPredicate::InitConstants(void*, void*)
{
    return false;
}

CParamDef* RegisterOrFindParamDef(const char* name, CParamDef* (*make)())
{
    CParamManager* manager = GetParamManager();
    if (!manager)
        return nullptr;
    if (CParamDef* existing = manager->FindParamDef(name))
        return existing;
    CParamDef* def = make();
    if (!manager->RegisterParamDef(def))
    {
        delete def;
        return nullptr;
    }
    return def;
}

CParamDef* RegisterVectorOf(CParamDef* element)
{
    CParamManager* manager = GetParamManager();
    if (!manager || !element)
        return nullptr;
    // An element type named "Float" would be registered as "FloatVector".
    const std::string name = std::string(element->GetTypeName()) + "Vector";
    if (CParamDef* existing = manager->FindParamDef(name.c_str()))
        return existing;
    auto* vector = new CVectorParamDef(element);
    if (!manager->RegisterParamDef(vector))
    {
        delete vector;
        return nullptr;
    }
    return vector;
}

// Afterwards both blocks point at the same record, so only one of them may destroy it.
void AdoptValue(void* at, void* previous)
{
    std::memcpy(at, previous, CPolyParamDef::kDataSize);
}
