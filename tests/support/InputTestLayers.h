#pragma once

// A stand-in for the world's layer stack as far as input goes: events are
// offered to a debug handler and then to layers from the top down; a layer
// sees the events nobody consumed and every event carrying the release flag;
// a modal layer consumes the events for the layers below it.

#include "core/InputEvent.h"
#include "core/InputHost.h"

#include <functional>
#include <vector>

namespace testing_support
{

struct TestInputLayer
{
    bool modal = false;
    // Called for every event offered; may consume it.
    std::function<void(CInputEvent&)> handle;
    std::vector<CInputEvent> seen;
};

inline void DispatchToLayers(std::vector<CInputEvent>& events,
                             const std::function<void(CInputEvent&)>& debugHandler,
                             const std::vector<TestInputLayer*>& layersTopDown)
{
    if (debugHandler)
        for (CInputEvent& event : events)
            debugHandler(event);
    bool modalSeen = false;
    for (TestInputLayer* layer : layersTopDown)
    {
        for (CInputEvent& event : events)
        {
            if (event.IsConsumed() && !(event.m_Flags & kInputFlagRelease))
                continue;
            layer->seen.push_back(event);
            if (layer->handle)
                layer->handle(event);
        }
        if (layer->modal && !modalSeen)
        {
            for (CInputEvent& event : events)
                event.m_Flags |= kInputFlagConsumed;
            modalSeen = true;
        }
    }
}

// A game screen of a fixed size, shown 1:1 or scaled inside the window.
class TestInputHost : public IInputHost
{
public:
    int m_Width = 800;
    int m_Height = 600;
    float m_Scale = 1.0f; // game pixels per client pixel
    bool m_CursorHidden = false;

    void GetScreenSize(int& width, int& height) override
    {
        width = m_Width;
        height = m_Height;
    }
    void ClientToGameScreen(float& x, float& y) override
    {
        x *= m_Scale;
        y *= m_Scale;
    }
    void GameScreenToClient(float& x, float& y) override
    {
        x /= m_Scale;
        y /= m_Scale;
    }
    bool IsCursorHidden() override { return m_CursorHidden; }
};

} // namespace testing_support
