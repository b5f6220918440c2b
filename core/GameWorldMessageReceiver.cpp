/*
 * Accepts object and system messages and drops both: neither body reads its arguments.
 */
#include "core/GameWorldMessageReceiver.h"

void CGameWorldMessageReceiver::ReceiveObjectMessage(int32_t /*source*/,
                                                     const ObjectMessage* /*message*/)
{
}

void CGameWorldMessageReceiver::ReceiveSystemMessage(const void* /*record*/) {}
