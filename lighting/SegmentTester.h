#pragma once

class RayInfo;

// The solid world's segment test, as lighting and terrain ask it: the light
// manager's shadow rays and terrain's bake rays. The physics world, above
// lighting and terrain, implements it and the level hands it to them, so
// neither includes the physics.
class ISegmentTester
{
public:
    virtual ~ISegmentTester() = default;

    // True when the segment (set up) hits something solid; the query's hit
    // record then holds the hit. longTest: a segment longer than the usual
    // query; nearestHit: the nearest hit, not just any.
    virtual bool IntersectSegment(RayInfo& query, int collisionClass, bool longTest,
                                  bool nearestHit) = 0;
};
