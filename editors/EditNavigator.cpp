#include "editors/EditNavigator.h"

#include <atomic>

namespace
{
// Read by loader threads that parse parameter text.
std::atomic<CEditNavigator*> g_pEditNavigator{nullptr};
} // namespace

CEditNavigator::CEditNavigator()
{
    g_pEditNavigator = this;
}

CEditNavigator::~CEditNavigator()
{
    CEditNavigator* self = this;
    g_pEditNavigator.compare_exchange_strong(self, nullptr);
}

CEditNavigator* GetEditNavigator()
{
    return g_pEditNavigator;
}
