#include "core/GameObjectFactory.h"

#include "platform/DebugPrint.h"

namespace
{
// Constant-initialised, so a record registering before this file's own
// statics are set up still finds the table.
constinit CGameObjectKindRecord* g_pFirstKind = nullptr;
} // namespace

CGameObjectKindRecord::CGameObjectKindRecord(int type, CreateFunction create)
    : m_Type(type), m_Create(create)
{
    if (Find(type))
    {
        DebugPrintf("CGameObjectKindRecord: type %d is registered already; the first stays\n",
                    type);
        return;
    }
    m_pNext = g_pFirstKind;
    g_pFirstKind = this;
}

CGameObjectKindRecord::~CGameObjectKindRecord()
{
    for (CGameObjectKindRecord** link = &g_pFirstKind; *link; link = &(*link)->m_pNext)
    {
        if (*link == this)
        {
            *link = m_pNext;
            return;
        }
    }
}

const CGameObjectKindRecord* CGameObjectKindRecord::Find(int type)
{
    for (const CGameObjectKindRecord* record = g_pFirstKind; record; record = record->m_pNext)
    {
        if (record->m_Type == type)
            return record;
    }
    return nullptr;
}

CGameObject* CreateGameObjectByType(int type)
{
    const CGameObjectKindRecord* record = CGameObjectKindRecord::Find(type);
    if (!record)
    {
        // Bodies, creatures, vehicles and levels register with the physics
        // and level code; until a kind's owner is linked in, its create
        // messages are refused.
        DebugPrintf("CreateGameObjectByType: no object class for type %d\n", type);
        return nullptr;
    }
    return record->Create();
}
