// The world's object messages: sending to this machine, the server or the
// remote players, and packing several into one bundle for the transports.
#include "world/GameWorld.h"

#include "core/GameClient.h"
#include "core/GameServer.h"
#include "core/ObjectMessage.h"
#include "platform/DebugPrint.h"
#include "world/GameWorldMessageReceiver.h"
#include "world/Player.h"
#include "world/SessionManager.h"

#include <cstring>
#include <optional>
#include <vector>

namespace
{
// A copy of a message on the stack (on the heap when it is unusually large),
// so that the sender may reuse its buffer while the copy travels.
class CMessageCopy
{
public:
    // Copies as many bytes as the message's own m_Size states, so that size has to be checked
    // against the header first, as SendObjectMessage does.
    explicit CMessageCopy(const ObjectMessage* message)
    {
        const size_t size = message->m_Size;
        uint8_t* bytes = m_Inline;
        if (size > sizeof(m_Inline))
        {
            m_Heap.resize(size);
            bytes = m_Heap.data();
        }
        std::memcpy(bytes, message, size);
        m_pMessage = reinterpret_cast<const ObjectMessage*>(bytes);
    }
    const ObjectMessage* Get() const { return m_pMessage; }

private:
    uint8_t m_Inline[CGameWorld::kMaxBundleSize];
    std::vector<uint8_t> m_Heap;
    // Points into this object's own storage, so the copy is built in place with emplace and must
    // not be copied or moved afterwards.
    const ObjectMessage* m_pMessage;
};

uint16_t ReadBundleSize(const std::vector<uint8_t>& bundle)
{
    return reinterpret_cast<const ObjectMessage*>(bundle.data())->m_Size;
}
} // namespace

// Hands out the world's one scratch buffer, so a later call overwrites the earlier message and,
// when the buffer has to grow, frees the memory the earlier pointer referred to.
uint8_t* CGameWorld::GetMessageBuffer(uint32_t n)
{
    if (m_ScratchBuffer.size() < n)
        std::vector<uint8_t>(n).swap(m_ScratchBuffer);
    std::memset(m_ScratchBuffer.data(), 0xCD, n);
    return m_ScratchBuffer.data();
}

// Decides whether a message waits in the bundle or leaves at once. FlushPackedMessages also sends
// its finished bundle through here, with m_bPackedInUse set, which turns off both the copy and the
// packing; otherwise the bundle could be packed into the next one.
void CGameWorld::SendObjectMessage(int32_t destination, const ObjectMessage* message,
                                   uint8_t option1, uint8_t option2)
{
    if (!message)
        return;
    if (destination == kDestinationNone)
    {
        DebugPrintf("CGameWorld: Warning - ignoring send to unitialized network ID, objID=%d, "
                    "type=%d, size=%d\n",
                    static_cast<int>(message->m_ObjectID), static_cast<int>(message->m_Type),
                    static_cast<int>(message->m_Size));
        return;
    }
    if (message->m_Size < ObjectMessage::kHeaderSize)
    {
        DebugPrintf("CGameWorld: Warning - ignoring a message of %d bytes, shorter than its "
                    "header, objID=%d\n",
                    static_cast<int>(message->m_Size), static_cast<int>(message->m_ObjectID));
        return;
    }

    // While the bundle is being sent, the record is the bundle's own memory,
    // which stays put until the send is over.
    std::optional<CMessageCopy> copy;
    if (!m_bPackedInUse)
        message = copy.emplace(message).Get();

    bool collect = true;
    // Messages this machine may have to receive itself go out at once: in a local session that is
    // everything but kDestinationRemote, on a server the host and all, on a client only all. What
    // just goes to other machines may wait.
    switch (m_SessionMode)
    {
    case kSessionLocal:
        collect = destination == kDestinationRemote;
        break;
    case kSessionServer:
        collect = destination != kDestinationHost && destination != kDestinationAll;
        break;
    case kSessionClient:
        collect = destination != kDestinationAll;
        break;
    default:
        break;
    }
    if (collect && !m_bPackedInUse && message->m_Size < kMaxPackedMessageSize)
    {
        PackObjectMessage(destination, message, option1, option2);
        return;
    }
    // Whatever was collected earlier leaves first, so a direct message cannot overtake it. During
    // a flush this call returns 0 at once.
    FlushPackedMessages();
    SendNow(destination, message, option1, option2);
}

void CGameWorld::SendNow(int32_t destination, const ObjectMessage* message, uint8_t option1,
                         uint8_t option2)
{
    switch (m_SessionMode)
    {
    case kSessionLocal:
        if (destination != kDestinationRemote && m_pReceiver)
            m_pReceiver->ReceiveObjectMessage(0, message);
        break;
    case kSessionServer:
        if (destination == kDestinationHost)
        {
            if (m_pReceiver)
                m_pReceiver->ReceiveObjectMessage(kDestinationHost, message);
        }
        else if (destination == kDestinationRemote || destination == kDestinationAll)
        {
            SendToRemotePlayers(message, option1, option2);
            // Remote players are served first; this machine receives the message itself only when
            // it has a local player.
            if (destination == kDestinationAll && m_pReceiver && m_pSessionManager &&
                m_pSessionManager->GetLocalPlayerCount() > 0)
                m_pReceiver->ReceiveObjectMessage(kDestinationHost, message);
        }
        else if (destination > 0 && m_pServer)
        {
            m_pServer->SendTo(destination, message, option1, option2);
        }
        break;
    case kSessionClient:
        // The destination is not passed on: whatever a client sends goes out through its one
        // client transport.
        if (m_pClient)
            m_pClient->Send(message, option1, option2);
        if (destination == kDestinationAll && m_pReceiver && m_pSessionManager &&
            m_pSessionManager->GetLocalPlayerCount() > 0)
            m_pReceiver->ReceiveObjectMessage(kDestinationHost, message);
        break;
    default:
        break;
    }
}

void CGameWorld::SendToRemotePlayers(const ObjectMessage* message, uint8_t option1, uint8_t option2)
{
    // Every connected remote player of the session, through the server transport.
    if (!m_pServer || !m_pSessionManager)
        return;
    for (size_t i = 0; i < m_pSessionManager->GetSessionPlayerCount(); ++i)
    {
        CPlayer* player = m_pSessionManager->GetSessionPlayer(i);
        if (player && player->IsConnected() && !m_pSessionManager->IsLocalPlayer(player))
            m_pServer->SendTo(player->GetConnection(), message, option1, option2);
    }
}

// Appends a message to the open bundle. A bundle has one destination and one pair of options,
// because it is sent as a single message, so a change in any of them closes it and opens the next.
void CGameWorld::PackObjectMessage(int32_t destination, const ObjectMessage* message,
                                   uint8_t option1, uint8_t option2)
{
    if (!message)
        return;
    if (m_bPackedInUse)
    {
        DebugPrintf("CGameWorld::PackObjectMessage -- error - packed buffer in use!\n");
        return;
    }
    if (message->m_Size < ObjectMessage::kHeaderSize)
    {
        DebugPrintf("CGameWorld::PackObjectMessage -- error - a message of %d bytes is shorter "
                    "than its header\n",
                    static_cast<int>(message->m_Size));
        return;
    }
    if (message->m_Size > kMaxBundleSize - ObjectMessage::kBundleHeaderSize)
    {
        // No bundle can hold it: it goes alone, after what was collected.
        FlushPackedMessages();
        SendNow(destination, message, option1, option2);
        return;
    }
    auto adopt = [&]
    {
        m_PackedDestination = destination;
        m_PackedOption1 = option1;
        m_PackedOption2 = option2;
    };
    // After a reset the stored destination is kDestinationNone, so the first message for a real
    // destination comes through here; the flush then finds nothing to send and adopt records the
    // new target.
    if (destination != m_PackedDestination || option1 != m_PackedOption1 ||
        option2 != m_PackedOption2)
    {
        FlushPackedMessages();
        adopt();
    }
    if (m_PackedMessages.size() < ObjectMessage::kBundleHeaderSize)
    {
        m_PackedMessages.assign(ObjectMessage::kBundleHeaderSize, 0);
        InitObjectMessage(m_PackedMessages.data(), ObjectMessage::kBundleHeaderSize, kWorldObjectId,
                          kObjectMessageBundle);
    }
    auto* header = reinterpret_cast<ObjectMessage*>(m_PackedMessages.data());
    // The sum is compared before it is narrowed to 16 bits below, and the count has to stay within
    // its single byte. The flush resets the destination and options, so they have to be adopted
    // again.
    if (header->m_Size + message->m_Size > kMaxBundleSize ||
        header->ReadUInt8(ObjectMessage::kBundleCountOffset) >= kMaxBundleCount)
    {
        FlushPackedMessages();
        adopt();
    }
    const size_t at = m_PackedMessages.size();
    m_PackedMessages.resize(at + message->m_Size);
    std::memcpy(m_PackedMessages.data() + at, message, message->m_Size);
    // Fetched again because a flush swaps the buffer away and resize may move it. Two messages of
    // 20 bytes leave m_Size at the bundle header plus 40 and the count at 2.
    header = reinterpret_cast<ObjectMessage*>(m_PackedMessages.data());
    header->m_Size = static_cast<uint16_t>(header->m_Size + message->m_Size);
    header->WriteUInt8(
        ObjectMessage::kBundleCountOffset,
        static_cast<uint8_t>(header->ReadUInt8(ObjectMessage::kBundleCountOffset) + 1));
}

// Sends the open bundle and returns how many messages it held, or 0 if there were none or a flush
// is already running. That second case is normal: SendObjectMessage calls back here while the
// bundle is on its way.
int CGameWorld::FlushPackedMessages()
{
    if (m_bPackedInUse || m_PackedMessages.size() <= ObjectMessage::kBundleHeaderSize)
        return 0;
    if (m_PackedDestination == kDestinationNone)
        DebugPrintf("FlushPackedMessages: Bad Network ID!\n");

    // The bundle leaves the world's buffer before it is sent, so that what
    // the delivery does (new messages, a new session) cannot touch it.
    std::vector<uint8_t> bundle;
    bundle.swap(m_PackedMessages);
    const int32_t destination = m_PackedDestination;
    const uint8_t option1 = m_PackedOption1;
    const uint8_t option2 = m_PackedOption2;
    ResetPackedMessages();

    const auto* header = reinterpret_cast<const ObjectMessage*>(bundle.data());
    const int count = header->ReadUInt8(ObjectMessage::kBundleCountOffset);
    const ObjectMessage* record = header;
    // A lone message travels without the bundle header, and the receiver handles it like one that
    // was never packed.
    if (count == 1)
        record = reinterpret_cast<const ObjectMessage*>(bundle.data() +
                                                        ObjectMessage::kBundleHeaderSize);
    // Has to follow ResetPackedMessages, which clears the flag.
    m_bPackedInUse = 1;
    SendObjectMessage(destination, record, option1, option2);
    m_bPackedInUse = 0;
    return count;
}

// Starts an empty bundle. Messages still waiting are discarded, not sent, so a caller that wants
// them delivered flushes first.
void CGameWorld::ResetPackedMessages()
{
    m_PackedDestination = kDestinationNone;
    m_PackedOption1 = 0;
    m_PackedOption2 = 0;
    m_bPackedInUse = 0;
    m_PackedMessages.assign(ObjectMessage::kBundleHeaderSize, 0);
    InitObjectMessage(m_PackedMessages.data(), ObjectMessage::kBundleHeaderSize, kWorldObjectId,
                      kObjectMessageBundle);
}

unsigned CGameWorld::GetPackedMessageCount() const
{
    if (m_PackedMessages.size() < ObjectMessage::kBundleHeaderSize)
        return 0;
    return m_PackedMessages[ObjectMessage::kBundleCountOffset];
}

size_t CGameWorld::GetPackedSize() const
{
    if (m_PackedMessages.size() < ObjectMessage::kBundleHeaderSize)
        return 0;
    // The size includes the bundle header, so it is not 0 for an empty bundle.
    return ReadBundleSize(m_PackedMessages);
}
