#pragma once

#include "mesh/AttachObjectCarrier.h"

#include <string>

// The carrier of one loaded UI mesh. A mesh loaded into a UI that already
// holds one may name, on its root's "attach to" attach point, the attach
// point element it hangs under ("location").
class CUIMeshCarrier : public CAttachObjectCarrier
{
public:
    bool InitFromMesh(CShadedMesh* mesh) override;
    std::string GetAttachLocation() const override { return m_AttachLocation; }
    void Release() override;

    bool IsAttached() const { return m_bAttached; }
    void SetAttached(bool attached) { m_bAttached = attached; }

private:
    std::string m_AttachLocation;
    bool m_bAttached = false;
};
