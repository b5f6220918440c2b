/*
 * Builds the session announcement record with its random key; the transport operations do nothing
 * and report empty counters and no congestion. Announce draws a fresh key and then lays out the
 * record, while BuildAnnouncement alone uses the key already held. The record is rebuilt whole in
 * m_Announcement, which a refused payload leaves empty.
 */
#include "core/GameServer.h"

#include "core/EngineHelpers.h"
#include "core/NetworkStats.h"
#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstring>

namespace
{
// Puts the lowest byte first whatever the machine's byte order: 0xB0EF00AE in 4 bytes becomes AE
// 00 EF B0.
void WriteLittleEndian(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

CGameServer::CGameServer()
{
    NewSessionKey();
}

bool CGameServer::Announce(const char* name, const void* payload, size_t length)
{
    NewSessionKey();
    return BuildAnnouncement(name, payload, length);
}

bool CGameServer::BuildAnnouncement(const char* name, const void* payload, size_t length)
{
    // With 90 bytes of overhead the largest payload is 65535 - 90 = 65445 bytes; a payload of 10
    // bytes gives a size field of 100.
    const size_t size = length + kAnnouncementOverhead;
    if (size > 0xFFFF || (length > 0 && !payload))
    {
        DebugPrintf("CGameServer: an announcement payload of %zu bytes does not fit the record\n",
                    length);
        m_Announcement.clear();
        return false;
    }
    // Zero-filled, so the byte after the payload (counted by the size field)
    // is written too.
    m_Announcement.assign(size, 0);
    uint8_t* record = m_Announcement.data();
    // The size takes bytes 0-1, the identifier 2-5, the version 6, the key 17-24, the name 25-88,
    // and the payload starts at 89. Bytes not written here keep the 0 from the assign.
    WriteLittleEndian(record + 0, static_cast<uint32_t>(size), 2);
    WriteLittleEndian(record + 2, kGameIdentifier, 4);
    record[6] = m_ProtocolVersion;
    record[7] = 1;
    WriteLittleEndian(record + 17, m_SessionKey[0], 4);
    WriteLittleEndian(record + 21, m_SessionKey[1], 4);
    if (name)
    {
        // At most 63 characters, so the name always ends in a NUL.
        const size_t n = std::min(std::strlen(name), kAnnouncementNameSize - 1);
        std::memcpy(record + kAnnouncementNameOffset, name, n);
    }
    if (length > 0)
        std::memcpy(record + kAnnouncementPayloadOffset, payload, length);
    return true;
}

bool CGameServer::NewSessionKey()
{
    // Drawn into a local first, so a failed draw leaves the previous key whole.
    uint32_t key[2];
    if (!FillRandomBytes(key, sizeof(key)))
    {
        DebugPrintf("CGameServer: no session key: the random source failed\n");
        return false;
    }
    m_SessionKey[0] = key[0];
    m_SessionKey[1] = key[1];
    return true;
}

void CGameServer::OnConnectionEvent(int32_t /*connection*/, int /*flag*/) {}

void CGameServer::SendTo(int32_t /*connection*/, const ObjectMessage* /*message*/,
                         uint8_t /*option1*/, uint8_t /*option2*/)
{
}

void CGameServer::Tick(uint32_t /*milliseconds*/) {}

void CGameServer::GetCounters(CTransportCounters& out)
{
    out = CTransportCounters();
}

const CTransportCounters* CGameServer::GetConnectionCounters(int32_t /*connection*/)
{
    return nullptr;
}

bool CGameServer::IsCongested(int32_t /*connection*/)
{
    return false;
}
