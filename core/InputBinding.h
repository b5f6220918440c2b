#pragma once

#include <cstdint>

// One binding: the device's own code in a device slot drives a control.
struct CInputBinding
{
    int32_t m_DeviceSlot = 0;
    int32_t m_Code = 0;
    int32_t m_Control = 0;
};
