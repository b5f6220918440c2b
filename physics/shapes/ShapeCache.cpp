/*
 * Counts nested pins in one shared depth and lists the live caches, so that the outermost pin's
 * destructor can tell each of them to let go.
 */
#include "physics/shapes/ShapeCache.h"

#include <algorithm>

namespace
{
int32_t g_PinDepth = 0;
std::vector<CShapeCacheBase*>& LiveCaches()
{
    // Created on first use, so even a cache built during static initialisation finds it ready.
    static std::vector<CShapeCacheBase*> caches;
    return caches;
}
} // namespace

CShapeCachePin::CShapeCachePin()
{
    ++g_PinDepth;
}

CShapeCachePin::~CShapeCachePin()
{
    if (--g_PinDepth == 0)
        for (CShapeCacheBase* cache : LiveCaches())
            cache->OnPinReleased();
}

bool CShapeCachePin::IsActive()
{
    return g_PinDepth > 0;
}

CShapeCacheBase::CShapeCacheBase()
{
    LiveCaches().push_back(this);
}

CShapeCacheBase::~CShapeCacheBase()
{
    auto& caches = LiveCaches();
    caches.erase(std::remove(caches.begin(), caches.end(), this), caches.end());
}
