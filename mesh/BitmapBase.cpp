#include "mesh/BitmapBase.h"

#include "render/DDTexture.h"

CBitmapBase::~CBitmapBase()
{
    // The record unlinks itself from this bitmap as it lets go.
    if (CDDTexture* texture = m_pTexture)
        texture->Release();
    m_pTexture = nullptr;
}
