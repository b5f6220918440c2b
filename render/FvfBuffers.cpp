/*
 * Chooses the vertex buffer description for a table id.
 */
#include "render/FvfBuffers.h"

#include "render/SourceVertexBuffers.h"

std::unique_ptr<CBufferInterface> CreateFvfBuffer(int32_t id)
{
    switch (id)
    {
    case 0:
        return std::make_unique<CFvfBuffer>(0, 0x2C4, 40, false);
    case 1:
        return std::make_unique<CFvfBuffer>(1, 0xC2, 20, false);
    case 8:
        return std::make_unique<CFvfBuffer>(8, 0x242, 32, false);
    case 9:
        // Same layout as id 8; only the software flag differs.
        return std::make_unique<CFvfBuffer>(9, 0x242, 32, true);
    default:
        // Ids outside the table also end up here.
        return CreateSourceBuffer(id);
    }
}
