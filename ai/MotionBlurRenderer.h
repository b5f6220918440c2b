#pragma once

#include "ai/ParticleModule.h"

// The "MotionBlurRenderer" module type: its type name, flags, record size and constants
// type; what it does to particles comes with the other module behaviours.
class CMotionBlurRenderer : public CParticleModule
{
public:
    const char* GetTypeName() const override { return "MotionBlurRenderer"; }
    uint32_t GetFlags() const override { return 0x17; }
    uint32_t GetStateSize() const override { return 32; }
    CParticleModule* CreateInstance() const override { return new CMotionBlurRenderer(); }
    CParamDef* GetConstantsDef() override { return FindOrRegisterConstants("MotionBlurRenderer"); }
    bool ReservedQuery() const override { return false; }
};
