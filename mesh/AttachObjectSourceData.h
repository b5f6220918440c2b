#pragma once

#include <cstdint>

class CAttachObject;
class CAttachObjectCarrier;
class CIOStream;
class CMeshInstance;
struct CAttachNodeShape;
class CXForm;

// The constants of one effect on an effect attach point, read from the
// artist's property text or from the mesh file. The attach point owns them;
// every object spawned from them keeps a plain pointer.
class CAttachObjectSourceData
{
public:
    CAttachObjectSourceData() = default;
    virtual ~CAttachObjectSourceData() = default;
    CAttachObjectSourceData(const CAttachObjectSourceData&) = delete;
    CAttachObjectSourceData& operator=(const CAttachObjectSourceData&) = delete;

    // Reads or writes the kind's stored body.
    virtual bool Serialize(CIOStream& stream, bool write) = 0;
    virtual const char* GetTypeName() const = 0;
    // Fills the constants from one effect's property text, with the shape of
    // the node that holds the attach point and the attach point's matrix.
    virtual bool ReadProperties(const char* text, const CAttachNodeShape& node,
                                const CXForm& localMatrix) = 0;
    // A new live object, already initialised, or null.
    virtual CAttachObject* CreateInstance(CAttachObjectCarrier* carrier, CMeshInstance* instance,
                                          int32_t attachIndex) = 0;
};

// The kinds of effect are made by the subsystems that run them, which add
// a maker per kind name when the world is set up.
using AttachObjectKindMaker = CAttachObjectSourceData* (*)();
// Adds a kind, or replaces the maker of a name already known (letter case
// ignored). A null maker removes the kind.
void RegisterAttachObjectKind(const char* name, AttachObjectKindMaker maker);
// New constants of the named kind (letter case ignored); null for a null
// name or one that names no kind. Safe on loader threads.
CAttachObjectSourceData* CreateSourceData(const char* kind);
