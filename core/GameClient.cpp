#include "core/GameClient.h"

void CGameClient::Send(const ObjectMessage* /*message*/, uint8_t /*option1*/, uint8_t /*option2*/)
{
}

void CGameClient::Tick(uint32_t /*milliseconds*/) {}
