/*
 * Gates the running MD5 by the active flag, so a repeated End does not finish twice.
 */
#include "core/IOMD5Sum.h"

void CIOMD5Sum::Begin()
{
    Restart();
    m_bActive = true;
}

void CIOMD5Sum::Update(const void* bytes, int count)
{
    if (m_bActive)
        CRunningMD5Sum::Update(bytes, count);
}

void CIOMD5Sum::End()
{
    if (m_bActive)
        Finish();
    m_bActive = false;
}
