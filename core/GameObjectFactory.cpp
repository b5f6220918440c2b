#include "core/GameObjectFactory.h"

#include "platform/DebugPrint.h"

namespace
{
// Constant-initialised, so a record registering before this file's own
// statics are set up still finds the table.
constinit CGameObjectKindRecord* g_pFirstKind = nullptr;
} // namespace

CGameObjectKindRecord::CGameObjectKindRecord(int type, CreateFunction create, EStanding standing)
    : m_Type(type), m_Create(create), m_Standing(standing)
{
    if (FindLinked(type, standing))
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

const CGameObjectKindRecord* CGameObjectKindRecord::FindLinked(int type, EStanding standing)
{
    for (const CGameObjectKindRecord* record = g_pFirstKind; record; record = record->m_pNext)
    {
        if (record->m_Type == type && record->m_Standing == standing)
            return record;
    }
    return nullptr;
}

const CGameObjectKindRecord* CGameObjectKindRecord::Find(int type)
{
    if (const CGameObjectKindRecord* owner = FindLinked(type, EStanding::kOwner))
        return owner;
    return FindLinked(type, EStanding::kFallback);
}

CGameObject* CreateGameObjectByType(int type)
{
    const CGameObjectKindRecord* record = CGameObjectKindRecord::Find(type);
    if (!record)
    {
        // A kind whose owner is not linked into the program (the physics
        // registers its bodies only while the world holds them): its create
        // messages are refused.
        DebugPrintf("CreateGameObjectByType: no object class for type %d\n", type);
        return nullptr;
    }
    return record->Create();
}
