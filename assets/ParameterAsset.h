#pragma once

#include "assets/SourceAsset.h"

class CParamDef;
class CParamManager;

// A parameter record as an asset: its definition and its data block, stored
// in the binary parameter form.
class CParameterAsset : public CSourceAsset
{
public:
    CParameterAsset();
    // Takes the data block; it is freed through the definition.
    CParameterAsset(CParamDef* def, void* data);
    ~CParameterAsset() override;

    bool Serialize(CIOStream& stream, bool write) override;

    CParamDef* GetDef() const { return m_pDef; }
    void* GetData() const { return m_pData; }
    // The manager that reads and writes the record; null: the manager of the
    // data set being read into, else the world's.
    void SetParamManager(CParamManager* manager) { m_pManager = manager; }

private:
    CParamDef* m_pDef = nullptr;
    void* m_pData = nullptr;
    CParamManager* m_pManager = nullptr;
};

// An empty parameter asset (kind 3).
CSourceAsset* CreateParameterAsset();
