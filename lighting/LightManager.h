#pragma once

// The lights of one environment (a level or a 3D UI layer). The owner is the
// object the lights belong to, or null.
class CLightManager
{
public:
    explicit CLightManager(void* owner = nullptr) : m_pOwner(owner) {}
    ~CLightManager() = default;
    CLightManager(const CLightManager&) = delete;
    CLightManager& operator=(const CLightManager&) = delete;

    void* GetOwner() const { return m_pOwner; }

private:
    void* m_pOwner;
};
