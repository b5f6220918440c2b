#pragma once

#include <cstdint>
#include <vector>

class CBox;
class CBoundedBase;
class CBoundedObject;
class CMeshInstance;
class CPolyhedron;
class CVisQueryNode;
class GenericIntersection;

// Modes of CSpacialHeirarchy::IntersectRay.
enum : int32_t
{
    kRayFirstHit = 0, // the first hit found ends the search
    kRayNearest = 1,  // the hit nearest along the query
};

// The spatial index of a level's bounded objects: everything with a box that
// is found by box, ray and visibility queries. The level's octree is the
// implementation; this base lives beside the bounded objects so that they
// can move and remove themselves through the current hierarchy.
//
// Constructing a hierarchy makes it the process-wide current one
// (GetCurrent); destroying it clears that when it is still the current one.
// Main thread only: the query stamp and the result list are members, so a
// query must not start another query on the same hierarchy.
class CSpacialHeirarchy
{
public:
    using ObjectList = std::vector<CBoundedObject*>;

    CSpacialHeirarchy();
    CSpacialHeirarchy(const CSpacialHeirarchy&) = delete;
    CSpacialHeirarchy& operator=(const CSpacialHeirarchy&) = delete;

    // The hit of a ray, swept box or multi query among the objects whose
    // flags hold every bit of mask, front to back through the hierarchy
    // (mode kRayFirstHit or kRayNearest). True on a hit: the query's hit
    // record then holds it and *outObject (when given) the object.
    virtual bool IntersectRay(GenericIntersection& query, CBoundedObject** outObject, uint32_t mask,
                              int32_t mode) = 0;
    virtual ~CSpacialHeirarchy();
    // The root node, whose box is the hierarchy's bounds; null before a root
    // exists. The octree answers its own node type.
    virtual CBoundedBase* GetRootNode() = 0;
    // Registers the object at its current box. A moving (dynamic) object
    // keeps back-references to the nodes that hold it; a static one is found
    // again by a box search when it is removed.
    virtual void Insert(CBoundedObject* object, bool dynamic) = 0;
    // Takes the object out, gives it the box and inserts it again as it was.
    virtual void Move(CBoundedObject* object, const CBox& box) = 0;
    // Packs static objects into containers; done once a level has loaded.
    virtual void OptimizeStaticObjects() = 0;
    // Unregisters the object. An object no node holds keeps its registered
    // flag. The hierarchy never deletes an object.
    virtual void Remove(CBoundedObject* object) = 0;
    // Visits every node and object and changes nothing.
    virtual void Walk() {}
    // Every object whose flags hold all bits of mask (0: every object).
    // keepContainers false opens containers into what they hold.
    // A null list means the hierarchy's own result list, emptied first; a
    // given list is appended to.
    virtual void CollectAll(ObjectList* list, uint32_t mask, bool keepContainers) = 0;
    // The objects matching mask whose boxes overlap box (touching counts),
    // each listed once.
    virtual void QueryBox(const CBox& box, ObjectList* list, uint32_t mask) = 0;
    // The objects matching mask that the visibility query tree accepts.
    virtual void QueryVisible(CVisQueryNode* root, ObjectList* list, uint32_t mask) = 0;
    // The objects matching mask whose boxes are not wholly outside the
    // polyhedron (a visibility query of one not-outside node, for callers
    // below the visibility code): by default the box query over the
    // polyhedron's bounds, each box then tested against its planes.
    virtual void QueryPolyhedron(const CPolyhedron& polyhedron, ObjectList* list, uint32_t mask);
    // A registered dynamic object's flags changed from oldFlags to newFlags:
    // the flag unions of the nodes holding it are brought up to date.
    virtual void ReregisterFlags(CBoundedObject* object, uint32_t oldFlags, uint32_t newFlags) = 0;

    // The entry of ray, swept box and multi queries (the physics world asks
    // with mask 0x20). A query longer than kShortQueryLength that is not
    // flagged kQueryLong is flagged and logged. Long queries walk the
    // hierarchy (IntersectRay); short ones test the objects around the
    // query's box, found with QueryBox when boxQuery is set, otherwise those
    // the previous query left in the result list. kQueryNearest in the
    // query's flags asks for the nearest hit, else the first one found.
    bool IntersectsObject(GenericIntersection& query, CBoundedObject** outObject, uint32_t mask,
                          bool boxQuery);

    static constexpr float kShortQueryLength = 20.0f;

    // The most recently constructed hierarchy still alive, or null.
    static CSpacialHeirarchy* GetCurrent();

    // Objects drawn by this mesh instance are never hit by a ray query.
    CMeshInstance* GetExcludedOwner() const { return m_pExcludedOwner; }
    void SetExcludedOwner(CMeshInstance* owner) { m_pExcludedOwner = owner; }

    // Every query stamps what it visits with the next value, so an object
    // met twice is handled once. Other visitors (the visibility network)
    // draw their stamps from the same counter.
    uint32_t NextQueryStamp() { return ++m_QueryStamp; }
    uint32_t GetQueryStamp() const { return m_QueryStamp; }

    // The list filled by a query given no list of its own.
    ObjectList& GetResults() { return m_Results; }
    const ObjectList& GetResults() const { return m_Results; }

protected:
    void SetQueryStamp(uint32_t stamp) { m_QueryStamp = stamp; }

    CMeshInstance* m_pExcludedOwner = nullptr;
    uint32_t m_QueryStamp = 0;
    ObjectList m_Results;
};
