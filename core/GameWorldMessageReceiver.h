/*
 * Ties a message receiver to one world, handed over at construction and given back by GetWorld.
 */
#pragma once

#include "core/MessageReceiver.h"

class CGameWorld;

// Delivers object messages to the objects of one world.
class CGameWorldMessageReceiver : public CMessageReceiver
{
public:
    explicit CGameWorldMessageReceiver(CGameWorld* world) : m_pWorld(world) {}

    void ReceiveObjectMessage(int32_t source, const ObjectMessage* message) override;
    void ReceiveSystemMessage(const void* record) override;

    CGameWorld* GetWorld() const { return m_pWorld; }

private:
    // Not owned: nothing here deletes it.
    CGameWorld* m_pWorld;
};
