#include "editors/EditNavigator.h"

#include "assets/TranslatedStringParamDef.h"

#include <atomic>

namespace
{
// Read by loader threads that parse parameter text.
std::atomic<CEditNavigator*> g_pEditNavigator{nullptr};

bool IsEditorOpen()
{
    return g_pEditNavigator.load() != nullptr;
}

// While the parameter editor is open, translated texts keep their IDs.
const bool g_EditingInstalled = (CTranslatedStringParamDef::SetEditingFunction(IsEditorOpen), true);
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
