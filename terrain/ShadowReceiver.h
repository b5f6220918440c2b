#pragma once

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "core/math/Vector3.h"
#include "core/math/XForm.h"
#include "render/RenderableInstance.h"

#include <cstdint>
#include <vector>

class CLight;
class CMaterial;
class CMeshInstance;
class CPatchChild;
class CRenderContext;
struct CPatchReceiverRegistration;

// A decoration's draw object as a shadow receiver sees it: the caster slot's
// identity and the mesh instance whose silhouette it casts (null while the
// decoration has none). The patch grid's decoration code implements it.
class IDecorationShadowCaster
{
public:
    virtual ~IDecorationShadowCaster() = default;
    virtual CMeshInstance* GetShadowCasterInstance() = 0;
};

// Draws, for one light, the shadows of the terrain's decorations onto the
// patch terrain: a caster slot per decoration, a texture holding their
// silhouettes seen from the light, and a mesh of shadow faces (four per
// slot) that the section textures draw where a patch node registers the
// receiver. The patch grid owns its receivers and updates each before its
// preparation; the light refers to its receiver.
class CShadowReceiver : public CRenderableInstance
{
public:
    // One view of a group's silhouette into the shadow texture.
    struct SilhouetteView
    {
        CXForm m_CasterXForm;
        COrientation m_Orientation;
        CVector3 m_Origin = {0.0f, 0.0f, 0.0f};
        CBox m_Box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        CBox m_Viewport = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        // Fills the view's area with a random colour before drawing.
        uint8_t m_bDebug = 0;
    };
    struct CasterGroup
    {
        uint32_t m_Slot = 0;
        std::vector<SilhouetteView> m_Views;
    };

    CShadowReceiver() = default;
    ~CShadowReceiver() override;

    // Before the grid's preparation: a shadow colour moved by more than 0.1
    // (summed over the channels) redraws every face, else the faces of the
    // changed slots; the silhouettes are rendered when the texture is new.
    void Update(CRenderContext& context);
    // Appends every slot holding the object.
    void FindCasterSlots(const IDecorationShadowCaster* object, std::vector<uint32_t>& out) const;
    // Frees every slot holding the object; their faces are redrawn next.
    void RemoveCaster(const IDecorationShadowCaster* object);
    // Draws the faces registered at the node, or at the first node above it
    // that covers the patch threshold or holds registrations.
    void DrawForNode(CPatchChild* node, CRenderContext& context);

    const char* GetName() const override { return "ShadowReceiver"; }
    // Four faces per slot unless the source says how many it has.
    int32_t GetShadowFaceCount() const;

    CLight* m_pLight = nullptr; // not owned
    int32_t m_PatchThreshold = 0;
    std::vector<IDecorationShadowCaster*> m_Slots; // null when free
    std::vector<uint32_t> m_ChangedSlots;
    CMaterial* m_pShadowTexture = nullptr; // not owned
    std::vector<CasterGroup> m_Groups;
    CVector3 m_LastShadowColour = {0.0f, 0.0f, 0.0f};
    bool m_bRedrawAll = false;
    bool m_bDrawEnabled = true;

private:
    void RenderSilhouettes(CRenderContext& context);
};

// The registrations of a patch node, or of its parent for a leaf patch;
// null for a leaf without a parent.
std::vector<CPatchReceiverRegistration>* GetRegistrationList(CPatchChild* node);
