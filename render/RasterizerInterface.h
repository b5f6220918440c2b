#pragma once

class CBaseOMThreadLock;

// The abstract renderer. One instance is registered: the first constructed,
// until it is destroyed.
class CRasterizerInterface
{
public:
    CRasterizerInterface();
    virtual ~CRasterizerInterface();
    CRasterizerInterface(const CRasterizerInterface&) = delete;
    CRasterizerInterface& operator=(const CRasterizerInterface&) = delete;

    // Guards the operations other threads may call (mesh preparation,
    // custom textures); null when no lock factory is installed.
    CBaseOMThreadLock* GetLock() const { return m_pLock; }

private:
    CBaseOMThreadLock* m_pLock = nullptr;
};

// The registered rasterizer, or null while none exists.
CRasterizerInterface* GetRasterizer();
