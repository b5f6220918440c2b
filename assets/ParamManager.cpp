#include "assets/ParamManager.h"

void CParamManager::RegisterBasicTypes() {}
