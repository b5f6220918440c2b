#pragma once

// The abstract renderer. One instance is registered: the first constructed,
// until it is destroyed.
class CRasterizerInterface
{
public:
    CRasterizerInterface();
    virtual ~CRasterizerInterface();
    CRasterizerInterface(const CRasterizerInterface&) = delete;
    CRasterizerInterface& operator=(const CRasterizerInterface&) = delete;
};

// The registered rasterizer, or null while none exists.
CRasterizerInterface* GetRasterizer();
