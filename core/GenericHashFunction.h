#pragma once

#include <cstdint>

// A digest that a stream feeds with every byte it transfers. Begin starts a
// fresh digest, End completes it; bytes arriving while inactive are ignored
// by the implementations.
class CGenericHashFunction
{
public:
    virtual ~CGenericHashFunction() = default;

    virtual void Begin() { m_bActive = true; }
    virtual void Update(const void* bytes, int count) = 0;
    virtual void End() { m_bActive = false; }
    virtual int GetDigestSize() const { return 0; }
    virtual const uint8_t* GetDigest() const { return nullptr; }

    bool IsActive() const { return m_bActive; }

protected:
    bool m_bActive = false;
};
