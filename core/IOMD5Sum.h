#pragma once

#include "core/GenericHashFunction.h"
#include "core/RunningMD5Sum.h"

// The MD5 digest as a stream hash function: a stream with one attached
// digests every byte it reads or writes.
class CIOMD5Sum : public CGenericHashFunction, public CRunningMD5Sum
{
public:
    void Begin() override;
    void Update(const void* bytes, int count) override;
    void End() override;
    int GetDigestSize() const override { return 16; }
    const uint8_t* GetDigest() const override { return GetDigestBytes(); }
};
