#pragma once

#include <cstdint>

struct ObjectMessage;

// A record the transports hand the receiver about a connection.
struct SystemMessage
{
    static constexpr uint32_t kConnectionDropped = 0;

    uint32_t m_Code;
    uint32_t m_Connection;
};

// Receives the object messages and the transports' system records. The
// source is the connection a message came from; local delivery gives 0 or -2.
class CMessageReceiver
{
public:
    CMessageReceiver() = default;
    virtual ~CMessageReceiver() = default;
    CMessageReceiver(const CMessageReceiver&) = delete;
    CMessageReceiver& operator=(const CMessageReceiver&) = delete;

    virtual void ReceiveObjectMessage(int32_t source, const ObjectMessage* message) = 0;
    virtual void ReceiveSystemMessage(const SystemMessage* record) = 0;
};
