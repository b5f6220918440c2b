#pragma once

#include <cstdint>

class CRasterizerInterface;

// The world's drawing front end. Draws nothing until a rasterizer is bound.
class CRenderContext
{
public:
    CRenderContext() = default;
    ~CRenderContext() = default;
    CRenderContext(const CRenderContext&) = delete;
    CRenderContext& operator=(const CRenderContext&) = delete;

    void BindRasterizer(CRasterizerInterface* rasterizer, int option);
    void DetachRasterizer();
    CRasterizerInterface* GetRasterizer() const { return m_pRasterizer; }

    // Clears through the rasterizer; nothing without one.
    void Clear(bool colorTarget, bool depth, uint32_t color);

    float m_DetailScale = 1.0f;
    uint8_t m_bRasterizerStarted = 0; // set by the application's rasterizer start-up
    int32_t m_PassCounter = 1000;     // raised by every finished drawing pass

private:
    CRasterizerInterface* m_pRasterizer = nullptr;
};
