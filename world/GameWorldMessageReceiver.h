#pragma once

#include "core/MessageReceiver.h"

class CGameWorld;

// Delivers object messages to the objects of one world: opens bundles,
// passes session messages to the session manager, creates the objects that
// create messages announce and marks the objects that destroy messages name.
class CGameWorldMessageReceiver : public CMessageReceiver
{
public:
    explicit CGameWorldMessageReceiver(CGameWorld* world) : m_pWorld(world) {}

    void ReceiveObjectMessage(int32_t source, const ObjectMessage* message) override;
    void ReceiveSystemMessage(const SystemMessage* record) override;

    CGameWorld* GetWorld() const { return m_pWorld; }

    // Whether every one of the bundle's counted messages has at least a
    // header and lies inside the bundle's own size.
    static bool IsBundleWellFormed(const ObjectMessage* bundle);

private:
    void ReceiveBundle(int32_t source, const ObjectMessage* bundle);
    void CreateFromMessage(int32_t source, const ObjectMessage* message);

    CGameWorld* m_pWorld;
};
