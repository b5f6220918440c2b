#include "render/DDTexture.h"

CColor CDDTexture::GetColor(float /*u*/, float /*v*/, int /*level*/)
{
    return kColorOpaqueWhite;
}
