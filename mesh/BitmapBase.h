#pragma once

class CDDTexture;

// Base of every bitmap the renderer can draw: it carries the link to the
// rasterizer's texture record of the bitmap (null until the rasterizer makes
// one). Destroying the bitmap releases the record.
class CBitmapBase
{
public:
    CBitmapBase() = default;
    virtual ~CBitmapBase();
    CBitmapBase(const CBitmapBase&) = delete;
    CBitmapBase& operator=(const CBitmapBase&) = delete;

    CDDTexture* GetTextureLink() const { return m_pTexture; }
    // Set and cleared by the texture cache when it links a record.
    void SetTextureLink(CDDTexture* texture) { m_pTexture = texture; }

protected:
    CDDTexture* m_pTexture = nullptr;
};
