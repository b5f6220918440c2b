#pragma once

// The world's one registry of parameter definitions by name.
class CParamManager
{
public:
    CParamManager() = default;
    ~CParamManager() = default;
    CParamManager(const CParamManager&) = delete;
    CParamManager& operator=(const CParamManager&) = delete;

    // Registers the engine's basic parameter types.
    void RegisterBasicTypes();
};
