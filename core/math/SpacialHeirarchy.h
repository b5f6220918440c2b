#pragma once

class CBoundedObject;

// The spatial structure of a level that bounded objects are found in by
// box, ray and visibility queries. The level's octree implements it; the
// level arrives with a later subsystem, and until then nothing creates one.
class CSpacialHeirarchy
{
public:
    virtual ~CSpacialHeirarchy() = default;
    // Takes the object in, at its current box. The hierarchy deletes the
    // objects left in it when it goes, unless they carry
    // kBoundedOwnedElsewhere.
    virtual void AddObject(CBoundedObject* object) = 0;
};
