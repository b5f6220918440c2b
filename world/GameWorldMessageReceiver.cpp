/*
 * Routes each incoming object message by its size, type and object ID. A bundle addressed to the
 * world is checked whole, then its messages come back one at a time through the same entry point,
 * so they meet the same checks as single ones. The others go to the session manager or to the
 * object that holds the ID, and an unknown ID is accepted only from a create message. That builds
 * an object, lets it read the message and only then gives it to the world.
 */
#include "world/GameWorldMessageReceiver.h"

#include "core/GameObject.h"
#include "core/ObjectMessage.h"
#include "platform/DebugPrint.h"
#include "world/GameWorld.h"
#include "world/SessionManager.h"

void CGameWorldMessageReceiver::ReceiveObjectMessage(int32_t source, const ObjectMessage* message)
{
    if (!message || !m_pWorld)
        return;
    // Type and object ID are read only past this check, as a shorter record would not hold a whole
    // header.
    if (message->m_Size < ObjectMessage::kHeaderSize)
    {
        DebugPrintf("CGameWorldMessageReceiver: dropping a record of %u bytes from source %d; "
                    "a message has at least its %zu-byte header\n",
                    static_cast<unsigned>(message->m_Size), static_cast<int>(source),
                    ObjectMessage::kHeaderSize);
        return;
    }

    if (message->m_Type == kObjectMessageBundle && message->m_ObjectID == kWorldObjectId)
    {
        ReceiveBundle(source, message);
        return;
    }

    // Messages for this ID end here even when there is no session manager; they never reach the
    // object lookup.
    if (message->m_ObjectID == kSessionManagerObjectId)
    {
        if (CSessionManager* session = m_pWorld->GetSessionManager())
            session->HandleSystemMessage(source, message);
        return;
    }

    CGameObject* object = m_pWorld->FindObject(message->m_ObjectID);
    if (!object)
    {
        // A create message builds an object only when its ID is free; one that names an existing
        // object goes to that object's ReceiveMessage below.
        if (message->m_Type == kObjectMessageCreate ||
            message->m_Type == kObjectMessageCreateInactive)
        {
            CreateFromMessage(source, message);
            return;
        }
        DebugPrintf("GameWorld: warning: Object ID %d Does not Exist to Receive Message!!!\n",
                    static_cast<int>(message->m_ObjectID));
        return;
    }

    if (message->m_Type == kObjectMessageDestroy)
    {
        DebugPrintf("GameWorld: Handling Destroy Message for Object ID=%d, %s\n",
                    static_cast<int>(message->m_ObjectID), object->GetName());
        object->Destroy();
        return;
    }
    object->ReceiveMessage(source, message);
}

bool CGameWorldMessageReceiver::IsBundleWellFormed(const ObjectMessage* bundle)
{
    const size_t size = bundle->m_Size;
    if (size < ObjectMessage::kBundleHeaderSize)
        return false;
    const unsigned count = bundle->ReadUInt8(ObjectMessage::kBundleCountOffset);
    size_t offset = ObjectMessage::kBundleHeaderSize;
    for (unsigned i = 0; i < count; ++i)
    {
        // Cannot wrap below zero, because each accepted message was no larger than what was left.
        // With 100 bytes after the bundle header, messages of 60 and 50 fail: the second finds
        // only 40 left.
        const size_t left = size - offset;
        if (left < ObjectMessage::kHeaderSize)
            return false;
        const auto* inner = reinterpret_cast<const ObjectMessage*>(bundle->GetBytes() + offset);
        if (inner->m_Size < ObjectMessage::kHeaderSize || inner->m_Size > left)
            return false;
        offset += inner->m_Size;
    }
    // Bytes after the last counted message are allowed, and a count of 0 passes.
    return true;
}

void CGameWorldMessageReceiver::ReceiveBundle(int32_t source, const ObjectMessage* bundle)
{
    // Checked whole before anything is delivered: a bundle whose sizes do not
    // add up would otherwise be walked past its end.
    if (!IsBundleWellFormed(bundle))
    {
        DebugPrintf("CGameWorldMessageReceiver: dropping a bundle of %u bytes from source %d: "
                    "its messages do not fit inside it\n",
                    static_cast<unsigned>(bundle->m_Size), static_cast<int>(source));
        return;
    }
    const unsigned count = bundle->ReadUInt8(ObjectMessage::kBundleCountOffset);
    size_t offset = ObjectMessage::kBundleHeaderSize;
    for (unsigned i = 0; i < count; ++i)
    {
        const auto* inner = reinterpret_cast<const ObjectMessage*>(bundle->GetBytes() + offset);
        offset += inner->m_Size;
        // An inner bundle addressed to the world is opened in turn, after its own check.
        ReceiveObjectMessage(source, inner);
    }
}

void CGameWorldMessageReceiver::CreateFromMessage(int32_t source, const ObjectMessage* message)
{
    if (message->m_Size < ObjectMessage::kCreateHeaderSize)
    {
        DebugPrintf("CGameWorldMessageReceiver: dropping a create message of %u bytes for object "
                    "%u; it is shorter than its %zu bytes of fixed fields\n",
                    static_cast<unsigned>(message->m_Size), message->m_ObjectID,
                    ObjectMessage::kCreateHeaderSize);
        return;
    }
    const uint8_t objectType = message->ReadUInt8(ObjectMessage::kCreateObjectTypeOffset);
    CGameObject* object = m_pWorld->CreateObjectByKind(objectType);
    if (!object)
        return;
    // Set before AssignObjectID, which on a client keeps this ID unless the object is
    // client-creatable.
    object->m_ID = message->m_ObjectID;
    object->m_OwnerID = message->ReadUInt32(ObjectMessage::kCreateOwnerOffset);
    if (!object->ReceiveMessage(source, message))
    {
        delete object;
        return;
    }
    // The request of -1 lets the world number the object itself wherever it does not keep the
    // message's ID, so the lookup below uses the returned ID.
    const uint32_t id = m_pWorld->AssignObjectID(object, static_cast<uint32_t>(-1));
    if (m_pWorld->FindObject(id) != object)
    {
        // Neither the object map nor a level took it: nobody would own it.
        DebugPrintf("CGameWorldMessageReceiver: object %u of type %u has no place in the world; "
                    "dropped\n",
                    message->m_ObjectID, static_cast<unsigned>(objectType));
        delete object;
        return;
    }
    object->Activate(message->m_Type == kObjectMessageCreate);
}

void CGameWorldMessageReceiver::ReceiveSystemMessage(const SystemMessage* record)
{
    if (!record || !m_pWorld)
        return;
    if (record->m_Code == SystemMessage::kConnectionDropped)
        m_pWorld->HandlePlayerDisconnect(static_cast<int32_t>(record->m_Connection));
    else
        DebugPrintf("CGameWorldMessageReceiver: Unknown System Message!\n");
}
