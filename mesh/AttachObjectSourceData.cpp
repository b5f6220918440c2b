/*
 * Keeps a process-wide table from effect kind names to maker functions and builds effect constants
 * through it. Registration and lookup scan the same list under one mutex, comparing names without
 * regard to case, so a name appears at most once.
 */
#include "mesh/AttachObjectSourceData.h"

#include <mutex>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace
{
struct AttachObjectKindTable
{
    std::mutex lock;
    std::vector<std::pair<std::string, AttachObjectKindMaker>> kinds;
};

AttachObjectKindTable& AttachObjectKinds()
{
    static AttachObjectKindTable table;
    return table;
}
} // namespace

void RegisterAttachObjectKind(const char* name, AttachObjectKindMaker maker)
{
    if (!name)
        return;
    AttachObjectKindTable& table = AttachObjectKinds();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.kinds.begin(); it != table.kinds.end(); ++it)
        if (strcasecmp(it->first.c_str(), name) == 0)
        {
            if (maker)
                it->second = maker;
            else
                table.kinds.erase(it);
            // Returning at once matters after the erase, which invalidates the loop's iterator.
            return;
        }
    if (maker)
        table.kinds.emplace_back(name, maker);
}

CAttachObjectSourceData* CreateSourceData(const char* kind)
{
    if (!kind)
        return nullptr;
    AttachObjectKindMaker maker = nullptr;
    {
        AttachObjectKindTable& table = AttachObjectKinds();
        std::lock_guard<std::mutex> guard(table.lock);
        for (const auto& entry : table.kinds)
            if (strcasecmp(entry.first.c_str(), kind) == 0)
            {
                maker = entry.second;
                break;
            }
    }
    // Called after the lock is released, so a maker may itself use the table without deadlocking
    // on the non-recursive mutex.
    return maker ? maker() : nullptr;
}
