#pragma once

class CInputMan;

// Connects one input device to the input manager: reports the current value
// of any of the device's codes and hands its changes to
// CInputMan::QueueMappedEvents, which applies the bindings.
class CDeviceSampler
{
public:
    explicit CDeviceSampler(CInputMan* inputMan) : m_pInputMan(inputMan) {}
    CDeviceSampler(const CDeviceSampler&) = delete;
    CDeviceSampler& operator=(const CDeviceSampler&) = delete;

    virtual void Tick(float seconds);
    virtual float GetValue(int code);
    // The game window gained or lost activation.
    virtual void SetActive(bool active);
    virtual bool IsAvailable();
    virtual ~CDeviceSampler() = default;

    CInputMan* GetInputMan() const { return m_pInputMan; }

protected:
    CInputMan* m_pInputMan;
};
