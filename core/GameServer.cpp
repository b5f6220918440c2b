#include "core/GameServer.h"

void CGameServer::SendTo(int32_t /*connection*/, const ObjectMessage* /*message*/,
                         uint8_t /*option1*/, uint8_t /*option2*/)
{
}

void CGameServer::Tick(uint32_t /*milliseconds*/) {}
