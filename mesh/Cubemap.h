#pragma once

#include "mesh/BitmapBase.h"

class CTextureBitmap;

// Six bitmaps as the faces of a cube texture, in the order the material
// stream stores them. The material that owns the cube map releases the faces.
class CCubemap : public CBitmapBase
{
public:
    static constexpr int kFaceCount = 6;

    CTextureBitmap* m_Faces[kFaceCount] = {};
};
