// Object messages and bundles through the world's receiver. The input is one
// received record: its size field is set to the input's size (the session
// checks that before delivery), and everything inside it comes from the data.
// The world knows one object (ID 2) and can create objects of one kind.

#include "core/ObjectMessage.h"
#include "core/GameObject.h"
#include "tests/fuzz/FuzzSupport.h"
#include "world/GameWorld.h"
#include "world/GameWorldMessageReceiver.h"

#include <cstring>
#include <memory>

namespace
{

constexpr int kFuzzObjectType = 42;

class CountingObject : public CGameObject
{
public:
    CountingObject() { m_Flags = kFlagNetworked | kFlagInWorldMap; }
    bool ReceiveMessage(int32_t, const ObjectMessage* message) override
    {
        // Touch every byte the record claims, so a record past its bundle is caught.
        for (size_t i = 0; i < message->m_Size; ++i)
            m_Sum += message->GetBytes()[i];
        return true;
    }
    uint32_t m_Sum = 0;
};

class FuzzWorld : public CGameWorld
{
public:
    FuzzWorld()
    {
        SetGameWorld(this);
        m_pReceiver = new CGameWorldMessageReceiver(this);
        StartSession(kSessionLocal);
        AddObject(new CountingObject, static_cast<uint32_t>(-1));
    }
    ~FuzzWorld() override { SetGameWorld(nullptr); }
    CGameObject* CreateObjectByKind(int type) override
    {
        if (type == kFuzzObjectType)
            return new CountingObject;
        return CGameWorld::CreateObjectByKind(type);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < ObjectMessage::kHeaderSize || size > 0xFFFF)
        return 0;
    // Exactly the record's bytes on the heap, so that a read past them is caught.
    std::unique_ptr<uint8_t[]> record(new uint8_t[size]);
    std::memcpy(record.get(), data, size);
    auto* message = reinterpret_cast<ObjectMessage*>(record.get());
    message->m_Size = static_cast<uint16_t>(size);
    FuzzWorld world;
    world.GetMessageReceiver()->ReceiveObjectMessage(3, message);
    return 0;
}
