#pragma once

class CSourceAsset;

// The set of loaded assets, found by name. This build loads none.
class CSourceDataSet
{
public:
    CSourceDataSet() = default;
    ~CSourceDataSet() = default;
    CSourceDataSet(const CSourceDataSet&) = delete;
    CSourceDataSet& operator=(const CSourceDataSet&) = delete;

    // The asset of that name, or null.
    CSourceAsset* GetObjectByName(const char* name);
    // Drops every unreferenced asset (all of them when keepList is null).
    void NukeObjects(const void* keepList);
};
