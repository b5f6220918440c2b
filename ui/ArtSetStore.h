#pragma once

// The 2D UI's store of loaded art sets.
class CArtSetStore
{
public:
    CArtSetStore() = default;
    ~CArtSetStore() = default;
    CArtSetStore(const CArtSetStore&) = delete;
    CArtSetStore& operator=(const CArtSetStore&) = delete;
};
