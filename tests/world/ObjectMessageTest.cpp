#include "core/ObjectMessage.h"
#include "core/GameObject.h"
#include "tests/support/LogCapture.h"
#include "world/GameWorld.h"
#include "world/GameWorldMessageReceiver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using MessageBytes = std::vector<uint8_t>;

// A message of `size` bytes for `id`: header, then payload bytes 0x10, 0x11, ...
MessageBytes MakeMessage(uint32_t id, uint8_t type, uint16_t size)
{
    MessageBytes bytes(size);
    InitObjectMessage(bytes.data(), size, id, type);
    for (size_t i = ObjectMessage::kHeaderSize; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(0x10 + i - ObjectMessage::kHeaderSize);
    return bytes;
}

const ObjectMessage* MessageOf(const MessageBytes& bytes)
{
    return reinterpret_cast<const ObjectMessage*>(bytes.data());
}

struct Received
{
    int32_t source;
    MessageBytes bytes;
};

// Records every message it is given.
class RecordingObject : public CGameObject
{
public:
    explicit RecordingObject(int* deletions = nullptr) : m_pDeletions(deletions)
    {
        m_Flags = kFlagNetworked | kFlagInWorldMap;
    }
    ~RecordingObject() override
    {
        if (m_pDeletions)
            ++*m_pDeletions;
    }
    bool ReceiveMessage(int32_t source, const ObjectMessage* message) override
    {
        m_Received.push_back(
            {source, MessageBytes(message->GetBytes(), message->GetBytes() + message->m_Size)});
        if (m_OnReceive)
            m_OnReceive(message);
        return m_bAccept;
    }
    void Activate(bool flag) override { m_Activations.push_back(flag); }

    int* m_pDeletions;
    std::vector<Received> m_Received;
    std::vector<bool> m_Activations;
    bool m_bAccept = true;
    std::function<void(const ObjectMessage*)> m_OnReceive;
};

// Records every record it is handed, bundles and their messages alike.
class RecordingReceiver : public CGameWorldMessageReceiver
{
public:
    using CGameWorldMessageReceiver::CGameWorldMessageReceiver;
    void ReceiveObjectMessage(int32_t source, const ObjectMessage* message) override
    {
        m_Records.push_back(
            {source, MessageBytes(message->GetBytes(), message->GetBytes() + message->m_Size)});
        CGameWorldMessageReceiver::ReceiveObjectMessage(source, message);
    }
    std::vector<Received> m_Records;
};

constexpr int kRecorderType = 42; // the one object type this test's factory knows

// A world as its set-up leaves it for messages: a receiver and a local session.
class MessageWorld : public CGameWorld
{
public:
    MessageWorld()
    {
        SetGameWorld(this);
        m_pReceiver = m_pRecorder = new RecordingReceiver(this);
        StartSession(kSessionLocal);
    }
    CGameObject* CreateObjectByKind(int type) override
    {
        if (type != kRecorderType)
            return CGameWorld::CreateObjectByKind(type);
        auto* object = new RecordingObject(&m_CreatedDeletions);
        object->m_Flags = m_CreatedFlags;
        object->m_bAccept = m_bCreatedAccepts;
        m_Created.push_back(object);
        return object;
    }
    void HandlePlayerDisconnect(int32_t connection) override
    {
        m_Disconnects.push_back(connection);
        CGameWorld::HandlePlayerDisconnect(connection);
    }

    RecordingReceiver* m_pRecorder;
    std::vector<RecordingObject*> m_Created;
    int m_CreatedDeletions = 0;
    uint32_t m_CreatedFlags = CGameObject::kFlagNetworked | CGameObject::kFlagInWorldMap;
    bool m_bCreatedAccepts = true;
    std::vector<int32_t> m_Disconnects;
};

class ObjectMessages : public ::testing::Test
{
protected:
    RecordingObject* AddRecorder()
    {
        auto* object = new RecordingObject();
        m_World.AddObject(object, static_cast<uint32_t>(-1));
        return object;
    }
    MessageWorld m_World;
    testing_support::LogCapture m_Log;
};
} // namespace

TEST(ObjectMessageLayout, HeaderIsSevenPackedLittleEndianBytes)
{
    MessageBytes bytes = MakeMessage(0x04030201, 0x7E, 9);
    EXPECT_EQ(bytes, (MessageBytes{9, 0, 0x01, 0x02, 0x03, 0x04, 0x7E, 0x10, 0x11}));
    const ObjectMessage* message = MessageOf(bytes);
    // Compared as copies: a reference to a packed field may be misaligned.
    EXPECT_EQ(uint16_t(message->m_Size), 9);
    EXPECT_EQ(uint32_t(message->m_ObjectID), 0x04030201u);
    EXPECT_EQ(message->m_Type, 0x7E);
    EXPECT_EQ(message->ReadUInt8(8), 0x11);
}

TEST_F(ObjectMessages, LocalMessagesReachTheirObjectBeforeSendReturns)
{
    RecordingObject* target = AddRecorder();
    // Every destination but "remote only" is this machine in a local session.
    for (int32_t destination :
         {CGameWorld::kDestinationAll, CGameWorld::kDestinationHost, int32_t{5}})
    {
        target->m_Received.clear();
        // Built in the scratch buffer, as objects build them.
        uint8_t* buffer = m_World.GetMessageBuffer(10);
        InitObjectMessage(buffer, 10, target->m_ID, 50);
        std::memcpy(buffer + 7, "abc", 3);
        m_World.SendObjectMessage(destination, reinterpret_cast<ObjectMessage*>(buffer), 0, 0);
        ASSERT_EQ(target->m_Received.size(), 1u) << destination;
        EXPECT_EQ(target->m_Received[0].source, 0);
        EXPECT_EQ(
            target->m_Received[0].bytes,
            (MessageBytes{10, 0, static_cast<uint8_t>(target->m_ID), 0, 0, 0, 50, 'a', 'b', 'c'}));
    }
    EXPECT_EQ(m_World.GetPackedMessageCount(), 0u);

    // Meant only for remote participants: collected, then dropped by the flush.
    target->m_Received.clear();
    m_World.m_pRecorder->m_Records.clear();
    MessageBytes remote = MakeMessage(target->m_ID, 50, 9);
    m_World.SendObjectMessage(CGameWorld::kDestinationRemote, MessageOf(remote), 0, 0);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 1u);
    EXPECT_EQ(m_World.FlushPackedMessages(), 1);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 0u);
    EXPECT_TRUE(target->m_Received.empty());
    EXPECT_TRUE(m_World.m_pRecorder->m_Records.empty());

    // Each world tick flushes what was collected.
    m_World.SendObjectMessage(CGameWorld::kDestinationRemote, MessageOf(remote), 0, 0);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 1u);
    m_World.Tick(0.032f);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 0u);

    // Unset destination and a record shorter than its header are refused.
    m_World.SendObjectMessage(CGameWorld::kDestinationNone, MessageOf(remote), 0, 0);
    EXPECT_TRUE(
        m_Log.Contains("ignoring send to unitialized network ID, objID=2, type=50, size=9"));
    MessageBytes stub = MakeMessage(target->m_ID, 50, 7);
    InitObjectMessage(stub.data(), 3, target->m_ID, 50);
    m_World.SendObjectMessage(CGameWorld::kDestinationAll, MessageOf(stub), 0, 0);
    EXPECT_TRUE(target->m_Received.empty());
}

TEST_F(ObjectMessages, SenderMayReuseTheScratchBufferWhileItsMessageTravels)
{
    RecordingObject* first = AddRecorder();
    RecordingObject* second = AddRecorder();
    // On receipt the first object builds its own message in the same buffer.
    first->m_OnReceive = [&](const ObjectMessage*)
    {
        uint8_t* buffer = m_World.GetMessageBuffer(8);
        EXPECT_EQ(buffer[7], 0xCD); // handed out filled with 0xCD
        InitObjectMessage(buffer, 8, second->m_ID, 60)->WriteUInt8(7, 0xAB);
        m_World.SendObjectMessage(CGameWorld::kDestinationAll,
                                  reinterpret_cast<ObjectMessage*>(buffer), 0, 0);
    };
    uint8_t* buffer = m_World.GetMessageBuffer(9);
    InitObjectMessage(buffer, 9, first->m_ID, 50);
    buffer[7] = 1;
    buffer[8] = 2;
    m_World.SendObjectMessage(CGameWorld::kDestinationAll, reinterpret_cast<ObjectMessage*>(buffer),
                              0, 0);
    ASSERT_EQ(first->m_Received.size(), 1u);
    EXPECT_EQ(first->m_Received[0].bytes[8], 2);
    ASSERT_EQ(second->m_Received.size(), 1u);
    EXPECT_EQ(second->m_Received[0].bytes[7], 0xAB);
}

TEST_F(ObjectMessages, BundleFlushesBeforeTheMessageThatWouldPassFiveHundredTwelveBytes)
{
    RecordingObject* target = AddRecorder();
    MessageBytes message = MakeMessage(target->m_ID, 50, 9);
    auto& records = m_World.m_pRecorder->m_Records;
    // Collected for this machine, so each flush is delivered here and seen.
    for (int i = 1; i <= 56; ++i)
        m_World.PackObjectMessage(CGameWorld::kDestinationHost, MessageOf(message), 0, 0);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 56u);
    EXPECT_EQ(m_World.GetPackedSize(), 512u); // 8 + 56 x 9
    EXPECT_TRUE(records.empty());

    m_World.PackObjectMessage(CGameWorld::kDestinationHost, MessageOf(message), 0, 0);
    // The 57th went into a new bundle after the full one was sent.
    ASSERT_FALSE(records.empty());
    const MessageBytes& bundle = records[0].bytes;
    ASSERT_EQ(bundle.size(), 512u);
    EXPECT_EQ(MessageBytes(bundle.begin(), bundle.begin() + 8),
              (MessageBytes{0x00, 0x02, 0, 0, 0, 0, 1, 56}));
    EXPECT_EQ(MessageBytes(bundle.begin() + 8, bundle.begin() + 17), message);
    EXPECT_EQ(target->m_Received.size(), 56u);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 1u);
    EXPECT_EQ(m_World.GetPackedSize(), 17u);

    for (int i = 58; i <= 60; ++i)
        m_World.PackObjectMessage(CGameWorld::kDestinationHost, MessageOf(message), 0, 0);
    EXPECT_EQ(m_World.FlushPackedMessages(), 4);
    EXPECT_EQ(target->m_Received.size(), 60u);
    EXPECT_EQ(m_World.GetPackedDestination(), CGameWorld::kDestinationNone);

    // The same count through the router: in a local session the remote-only
    // messages are the collected ones.
    for (int i = 1; i <= 57; ++i)
        m_World.SendObjectMessage(CGameWorld::kDestinationRemote, MessageOf(message), 0, 0);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 1u);
    EXPECT_EQ(m_World.GetPackedSize(), 17u);
}

TEST_F(ObjectMessages, OneMessageGoesAloneAndChangesOfDestinationOrOptionsFlush)
{
    RecordingObject* target = AddRecorder();
    MessageBytes message = MakeMessage(target->m_ID, 50, 9);
    auto& records = m_World.m_pRecorder->m_Records;

    m_World.PackObjectMessage(CGameWorld::kDestinationHost, MessageOf(message), 0, 0);
    EXPECT_EQ(m_World.FlushPackedMessages(), 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, message); // not wrapped in a bundle
    EXPECT_EQ(m_World.FlushPackedMessages(), 0);

    records.clear();
    m_World.PackObjectMessage(CGameWorld::kDestinationHost, MessageOf(message), 0, 0);
    m_World.PackObjectMessage(CGameWorld::kDestinationHost, MessageOf(message), 0, 0);
    m_World.PackObjectMessage(CGameWorld::kDestinationHost, MessageOf(message), 1, 0);
    // The options changed: the first two left as one bundle, then its messages.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].bytes.size(), 8u + 2 * 9);
    EXPECT_EQ(records[1].bytes, message);
    EXPECT_EQ(records[2].bytes, message);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 1u);

    // A message of 256 bytes or more is never collected: it flushes the
    // bundle and goes at once.
    m_World.FlushPackedMessages();
    records.clear();
    MessageBytes large = MakeMessage(target->m_ID, 51, 300);
    m_World.PackObjectMessage(CGameWorld::kDestinationHost, MessageOf(message), 0, 0);
    m_World.SendObjectMessage(CGameWorld::kDestinationRemote, MessageOf(large), 0, 0);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 0u);
    ASSERT_EQ(records.size(), 1u); // the earlier bundle; the large one was for remotes only
    EXPECT_EQ(records[0].bytes, message);

    // Even handed to the packer, a message no bundle can hold goes alone.
    records.clear();
    MessageBytes huge = MakeMessage(target->m_ID, 51, 600);
    m_World.PackObjectMessage(CGameWorld::kDestinationHost, MessageOf(huge), 0, 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, huge);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 0u);
}

TEST_F(ObjectMessages, BundleWithABrokenInnerSizeIsDroppedWhole)
{
    RecordingObject* target = AddRecorder();
    const uint8_t id = static_cast<uint8_t>(target->m_ID);
    // Two messages of 9 bytes; the second's size field is at offset 17.
    auto makeBundle = [&](uint8_t count, uint16_t secondSize)
    {
        MessageBytes bundle = {26, 0, 0, 0, 0, 0, 1, count};
        MessageBytes a = MakeMessage(id, 50, 9);
        MessageBytes b = MakeMessage(id, 50, 9);
        std::memcpy(b.data(), &secondSize, 2);
        bundle.insert(bundle.end(), a.begin(), a.end());
        bundle.insert(bundle.end(), b.begin(), b.end());
        return bundle;
    };
    struct Case
    {
        const char* what;
        MessageBytes bundle;
        size_t delivered;
    } cases[] = {
        {"well formed", makeBundle(2, 9), 2},
        {"inner size below the header", makeBundle(2, 3), 0},
        {"inner size past the bundle", makeBundle(2, 10), 0},
        {"inner size far past the bundle", makeBundle(2, 0xFFFF), 0},
        {"count beyond the messages", makeBundle(3, 9), 0},
        {"bundle shorter than its header", MessageBytes{7, 0, 0, 0, 0, 0, 1}, 0},
    };
    for (const Case& c : cases)
    {
        target->m_Received.clear();
        // Exactly the bundle's bytes on the heap, so that a read past them is caught.
        const size_t size = c.bundle.size();
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
        std::memcpy(exact.get(), c.bundle.data(), size);
        m_World.GetMessageReceiver()->ReceiveObjectMessage(
            3, reinterpret_cast<const ObjectMessage*>(exact.get()));
        EXPECT_EQ(target->m_Received.size(), c.delivered) << c.what;
        if (c.delivered)
        {
            EXPECT_EQ(target->m_Received[0].source, 3);
        }
    }

    // Bundles inside bundles are checked against their own size.
    MessageBytes inner = makeBundle(2, 10);
    MessageBytes outer = {static_cast<uint8_t>(8 + inner.size()), 0, 0, 0, 0, 0, 1, 1};
    outer.insert(outer.end(), inner.begin(), inner.end());
    target->m_Received.clear();
    m_World.GetMessageReceiver()->ReceiveObjectMessage(0, MessageOf(outer));
    EXPECT_TRUE(target->m_Received.empty());
}

TEST_F(ObjectMessages, CreateMessagesMakeObjectsThroughTheFactory)
{
    // bytes 7-10 tick count, 11 object type, 12-15 owner ID, then the class's data
    auto makeCreate = [](uint8_t type, uint32_t id, uint8_t objectType, uint16_t size = 20)
    {
        MessageBytes bytes = MakeMessage(id, type, size);
        if (size >= ObjectMessage::kCreateHeaderSize)
        {
            auto* message = reinterpret_cast<ObjectMessage*>(bytes.data());
            message->WriteUInt32(ObjectMessage::kCreateTickOffset, 1234);
            message->WriteUInt8(ObjectMessage::kCreateObjectTypeOffset, objectType);
            message->WriteUInt32(ObjectMessage::kCreateOwnerOffset, 77);
        }
        return bytes;
    };
    CGameWorldMessageReceiver* receiver = m_World.GetMessageReceiver();

    MessageBytes create = makeCreate(kObjectMessageCreate, 40, kRecorderType);
    receiver->ReceiveObjectMessage(0, MessageOf(create));
    ASSERT_EQ(m_World.m_Created.size(), 1u);
    RecordingObject* made = m_World.m_Created[0];
    EXPECT_EQ(made->m_OwnerID, 77u);
    ASSERT_EQ(made->m_Received.size(), 1u); // the create message itself, for the class's data
    EXPECT_EQ(made->m_Received[0].bytes, create);
    EXPECT_EQ(made->m_Activations, std::vector<bool>{true});
    EXPECT_EQ(m_World.FindObject(made->m_ID), made);

    // Type 4 creates without activating.
    MessageBytes inactive = makeCreate(kObjectMessageCreateInactive, 41, kRecorderType);
    receiver->ReceiveObjectMessage(0, MessageOf(inactive));
    ASSERT_EQ(m_World.m_Created.size(), 2u);
    EXPECT_EQ(m_World.m_Created[1]->m_Activations, std::vector<bool>{false});

    // Refused by its class, or with no place in the world: deleted at once.
    m_World.m_bCreatedAccepts = false;
    receiver->ReceiveObjectMessage(0,
                                   MessageOf(makeCreate(kObjectMessageCreate, 42, kRecorderType)));
    m_World.m_bCreatedAccepts = true;
    m_World.m_CreatedFlags = CGameObject::kFlagNetworked; // not filed in the object map
    receiver->ReceiveObjectMessage(0,
                                   MessageOf(makeCreate(kObjectMessageCreate, 43, kRecorderType)));
    EXPECT_EQ(m_World.m_CreatedDeletions, 2);
    EXPECT_EQ(m_World.GetObjectCount(), 2u);

    // An unknown type number, and a create message too short for its fixed
    // fields, make nothing.
    receiver->ReceiveObjectMessage(0, MessageOf(makeCreate(kObjectMessageCreate, 44, 99)));
    receiver->ReceiveObjectMessage(0, MessageOf(makeCreate(kObjectMessageCreate, 45, 0, 12)));
    EXPECT_EQ(m_World.m_Created.size(), 4u);
    EXPECT_EQ(m_World.GetObjectCount(), 2u);

    // Any other type for a missing object is only reported.
    receiver->ReceiveObjectMessage(0, MessageOf(MakeMessage(46, 50, 9)));
    EXPECT_TRUE(m_Log.Contains("Object ID 46 Does not Exist to Receive Message"));
}

TEST_F(ObjectMessages, DestroyMessageMarksTheObjectForTheNextTick)
{
    int deletions = 0;
    auto* object = new RecordingObject(&deletions);
    m_World.AddObject(object, static_cast<uint32_t>(-1));
    MessageBytes destroy = MakeMessage(object->m_ID, kObjectMessageDestroy, 7);
    m_World.SendObjectMessage(CGameWorld::kDestinationAll, MessageOf(destroy), 1, 1);
    EXPECT_TRUE(object->IsMarkedForRemoval());
    EXPECT_TRUE(object->m_Received.empty());
    EXPECT_TRUE(
        m_Log.Contains("GameWorld: Handling Destroy Message for Object ID=2, <Game Object>"));
    EXPECT_EQ(deletions, 0);
    m_World.Tick(0.032f);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(m_World.FindObject(2), nullptr);
}

TEST_F(ObjectMessages, SystemRecordsReportDroppedConnections)
{
    SystemMessage dropped{SystemMessage::kConnectionDropped, 7};
    SystemMessage other{5, 8};
    m_World.GetMessageReceiver()->ReceiveSystemMessage(&dropped);
    m_World.GetMessageReceiver()->ReceiveSystemMessage(&other);
    EXPECT_EQ(m_World.m_Disconnects, std::vector<int32_t>{7});
    EXPECT_TRUE(m_Log.Contains("CGameWorld: Handling Player Disconnect..."));
    EXPECT_TRUE(m_Log.Contains("CGameWorldMessageReceiver: Unknown System Message!"));
}

namespace
{
// Announces itself to clients when added to a server.
class AnnouncedObject : public RecordingObject
{
public:
    using RecordingObject::RecordingObject;
    ObjectMessage* PackCreateMessage(bool) override
    {
        return InitObjectMessage(GetGameWorld()->GetMessageBuffer(16), 16, m_ID, 0);
    }
};
} // namespace

TEST_F(ObjectMessages, ServerAndClientSessionsRouteAwayFromThisMachine)
{
    m_World.StartSession(CGameWorld::kSessionServer);
    EXPECT_EQ(m_World.GetSessionMode(), CGameWorld::kSessionServer);
    ASSERT_NE(m_World.GetServerTransport(), nullptr);
    EXPECT_EQ(m_World.GetClientTransport(), nullptr);

    // Its create message is collected for the clients.
    auto* announced = new AnnouncedObject();
    announced->m_Flags |= CGameObject::kFlagCreateToAll | CGameObject::kFlagDestroyToAll;
    EXPECT_EQ(m_World.AddObject(announced, static_cast<uint32_t>(-1)), 2u);
    EXPECT_EQ(announced->m_Activations, std::vector<bool>{true});
    EXPECT_EQ(m_World.GetPackedMessageCount(), 1u);
    EXPECT_EQ(m_World.GetPackedDestination(), CGameWorld::kDestinationRemote);
    // Its removal goes out to them at once.
    announced->Destroy();
    EXPECT_EQ(m_World.GetPackedMessageCount(), 0u);
    EXPECT_TRUE(m_Log.Contains("CGameObject: Destroy Message Sent for Object ID=2"));

    // Host messages stay on this machine, with source -2; a connection's are collected.
    RecordingObject* target = AddRecorder();
    MessageBytes message = MakeMessage(target->m_ID, 50, 9);
    m_World.SendObjectMessage(CGameWorld::kDestinationHost, MessageOf(message), 0, 0);
    ASSERT_EQ(target->m_Received.size(), 1u);
    EXPECT_EQ(target->m_Received[0].source, CGameWorld::kDestinationHost);
    m_World.SendObjectMessage(4, MessageOf(message), 0, 0);
    EXPECT_EQ(m_World.GetPackedDestination(), 4);
    m_World.SendObjectMessage(CGameWorld::kDestinationAll, MessageOf(message), 0, 0);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 0u);
    EXPECT_EQ(target->m_Received.size(), 1u); // no local players in this session

    // A client keeps only the objects it may create itself.
    m_World.StartSession(CGameWorld::kSessionClient);
    ASSERT_NE(m_World.GetClientTransport(), nullptr);
    EXPECT_EQ(m_World.GetServerTransport(), nullptr);
    int deletions = 0;
    auto* refused = new RecordingObject(&deletions);
    EXPECT_EQ(m_World.AddObject(refused, static_cast<uint32_t>(-1)), 0u);
    EXPECT_EQ(deletions, 1);
    EXPECT_TRUE(m_Log.Contains("GameWorld: Ignoring New Object Creation"));
    auto* own = new RecordingObject();
    own->m_Flags |= CGameObject::kFlagClientCreatable;
    EXPECT_EQ(m_World.AddObject(own, static_cast<uint32_t>(-1)), 2u);
    m_World.SendObjectMessage(CGameWorld::kDestinationHost, MessageOf(message), 0, 0);
    EXPECT_EQ(m_World.GetPackedDestination(), CGameWorld::kDestinationHost);

    m_World.StartSession(CGameWorld::kSessionLocal);
    EXPECT_EQ(m_World.GetServerTransport(), nullptr);
    EXPECT_EQ(m_World.GetClientTransport(), nullptr);
    EXPECT_EQ(m_World.GetPackedMessageCount(), 0u);
}
