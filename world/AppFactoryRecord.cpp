#include "world/AppFactoryRecord.h"

namespace
{
// Constant-initialised, so a record registering before this file's own
// statics are set up still finds it.
constinit const CAppFactoryRecord* g_pActiveRecord = nullptr;
} // namespace

CAppFactoryRecord::CAppFactoryRecord(CreateSettingsFunction createSettings,
                                     CreateWorldFunction createWorld,
                                     CreateLayerFunction createStartLayer)
    : m_CreateSettings(createSettings), m_CreateWorld(createWorld),
      m_CreateStartLayer(createStartLayer)
{
    if (!g_pActiveRecord)
        g_pActiveRecord = this;
}

CAppFactoryRecord::~CAppFactoryRecord()
{
    if (g_pActiveRecord == this)
        g_pActiveRecord = nullptr;
}

const CAppFactoryRecord* CAppFactoryRecord::GetActive()
{
    return g_pActiveRecord;
}
