#pragma once

#include <cstdint>

struct ObjectMessage;

// Receives the object messages and the transports' system records.
class CMessageReceiver
{
public:
    CMessageReceiver() = default;
    virtual ~CMessageReceiver() = default;
    CMessageReceiver(const CMessageReceiver&) = delete;
    CMessageReceiver& operator=(const CMessageReceiver&) = delete;

    virtual void ReceiveObjectMessage(int32_t source, const ObjectMessage* message) = 0;
    virtual void ReceiveSystemMessage(const void* record) = 0;
};
