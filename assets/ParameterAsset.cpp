/*
 * Holds one parameter record, a definition with its data block, and hands its reading and writing
 * to a parameter manager; the block is freed through the definition, so the two change together.
 */
#include "assets/ParameterAsset.h"

#include "assets/ParamDef.h"
#include "assets/ParamManager.h"
#include "assets/SourceDataSet.h"
#include "platform/DebugPrint.h"

CParameterAsset::CParameterAsset()
{
    SetKind(kAssetParameter);
}

CParameterAsset::CParameterAsset(CParamDef* def, void* data) : m_pDef(def), m_pData(data)
{
    SetKind(kAssetParameter);
}

CParameterAsset::~CParameterAsset()
{
    if (m_pDef && m_pData)
        m_pDef->DeleteValue(m_pData);
}

bool CParameterAsset::Serialize(CIOStream& stream, bool write)
{
    if (write && (!m_pDef || !m_pData))
        return false;
    CParamManager* manager = m_pManager;
    if (!manager && GetCurrentDataSet())
        manager = GetCurrentDataSet()->GetParamManager();
    if (!manager)
        manager = GetParamManager();
    if (!manager)
    {
        DebugPrintf("CParameterAsset: no parameter manager to read or write %s\n",
                    GetSourceFileName() ? GetSourceFileName() : "a record");
        return false;
    }
    // Reading works on copies, so the members still name the old pair when the old block has to be
    // freed.
    CParamDef* def = m_pDef;
    void* data = m_pData;
    const bool ok = manager->SerializeParameter(stream, write, def, data);
    if (!write)
    {
        // A block that comes back at the same address is kept; a replaced one is freed through its
        // old definition, hence before m_pDef changes. A failed read stores its result too.
        if (m_pDef && m_pData && m_pData != data)
            m_pDef->DeleteValue(m_pData);
        m_pDef = def;
        m_pData = data;
    }
    if (!ok)
        DebugPrintf("Parameter Out of Date!\n");
    return ok;
}

CSourceAsset* CreateParameterAsset()
{
    return new CParameterAsset();
}
