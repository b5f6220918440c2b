#include "assets/SourceDataSet.h"

CSourceAsset* CSourceDataSet::GetObjectByName(const char* /*name*/)
{
    return nullptr;
}

void CSourceDataSet::NukeObjects(const void* /*keepList*/) {}
