#pragma once

#include "assets/ParamDef.h"
#include "assets/PolyParamDef.h"

#include <cstdint>

class CAIGameObject;
class CRenderContext;
class CMultiParamDef;

// A script value (parameter type "Script") and a predicate value (type
// "Predicate"): a 32-bit type index into the AI manager's registry (-1 for
// none) followed by a pointer to that type's constants record.
inline int32_t ScriptTypeIndex(const void* value)
{
    return value ? CPolyParamDef::GetTypeIndex(value) : -1;
}
inline void* ScriptRecord(const void* value)
{
    return value ? CPolyParamDef::GetData(value) : nullptr;
}

// A field of a packed constants record.
template <class T>
T RecordLoad(const void* record, uint32_t offset)
{
    return ParamLoad<T>(ParamOffset(record, offset));
}

// Base of every action: the running form of a script value. Built by
// CAIMan::CreateAction (New, then SetConstants), started once by its parent
// or host, updated each level tick until it finishes, deleted by whoever
// holds it.
class CAIActionScript
{
public:
    CAIActionScript() = default;
    CAIActionScript(const CAIActionScript&) = delete;
    CAIActionScript& operator=(const CAIActionScript&) = delete;
    // Destroys the owned script value, when there is one.
    virtual ~CAIActionScript();

    // True when the action has finished.
    virtual bool Update(float dt);
    virtual void Start(CAIGameObject* host);
    // The parent has set the action aside (a prioritized list switching away).
    virtual void Pause() {}
    virtual void SetConstants(void* record);
    virtual void Render(CRenderContext* context);
    virtual const char* GetTypeName() const = 0;
    // A new object of the same class with empty members.
    virtual CAIActionScript* New() const = 0;
    // The constants definition, registered with the parameter manager (an
    // already registered one is returned); null for no constants.
    virtual CParamDef* CreateConstantsDef() { return nullptr; }
    // Class defaults into a fresh record; a class that holds a child takes
    // previous (a script value) as that child and answers true.
    virtual bool InitConstants(void* record, void* previous);

    CAIGameObject* GetHost() const { return m_pHost; }
    void* GetConstants() const { return m_pConstants; }
    // The action takes a script value (a block of the "Script" definition)
    // and destroys it with itself.
    void SetOwnedValue(void* value) { m_pOwnedValue = value; }

protected:
    CAIGameObject* m_pHost = nullptr;
    void* m_pOwnedValue = nullptr;
    void* m_pConstants = nullptr;
};

// Base of every predicate: evaluated on demand against a host; a value above
// 0 counts as true.
class CAIPredicate
{
public:
    CAIPredicate() = default;
    CAIPredicate(const CAIPredicate&) = delete;
    CAIPredicate& operator=(const CAIPredicate&) = delete;
    virtual ~CAIPredicate() = default;

    virtual const char* GetTypeName() const = 0;
    virtual float Evaluate(CAIGameObject* host, void* record) = 0;
    virtual CParamDef* CreateConstantsDef() { return nullptr; }
    virtual bool InitConstants(void* record, void* previous);
};

// Registration helpers for constants definitions: the definition registered
// under the name, or def registered now (def is deleted when registering
// fails and null is answered).
CParamDef* RegisterOrFindParamDef(const char* name, CParamDef* (*make)());
// The vector type over a registered element type, registered on first use.
CParamDef* RegisterVectorOf(CParamDef* element);

// Moves a script or predicate value (its 12 bytes) from previous into at,
// which must hold nothing; previous's block stays with the caller.
void AdoptValue(void* at, void* previous);
