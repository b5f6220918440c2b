#pragma once

class CParamDef;

// The constants record of a module type by its type name (the types with a
// record of their own), built from the current parameter manager's basic
// types and not registered; null for any other name.
CParamDef* MakeParticleModuleConstants(const char* typeName);

// Member indices of the records the built modules read.
namespace ParticleGeneratorMembers
{
enum : unsigned
{
    kEmitBox,
    kBoundaryVariance,
    kGeometryType,
    kVelocityEnvelope,
    kEmitCount,
    kTiming,
};
}
namespace ParticleVelocityMembers
{
enum : unsigned
{
    kBoundaryBox,
    kBoundaryVariance,
    kGeometryType,
};
}
namespace ParticleMassMembers
{
enum : unsigned
{
    kDefaultMass,
    kLinkMassToSize,
    kMinMass,
    kMaxMass,
    kOneOverMinMass,
    kOneOverMaxMass,
    kCalculateVelocityAsImpulse,
};
}
namespace ParticleAccelerationMembers
{
// Planar: Direction, RelativeToEmitter, FunctionTimingToLife,
// CalculateAsForce, TimingFunction. Point: Location first. Pole: Location,
// then Direction.
enum : unsigned
{
    kPlanarDirection,
    kPlanarRelativeToEmitter,
    kPlanarTimingToLife,
    kPlanarAsForce,
    kPlanarTiming,
};
enum : unsigned
{
    kPointLocation,
    kPointRelativeToEmitter,
    kPointTimingToLife,
    kPointAsForce,
    kPointTiming,
};
enum : unsigned
{
    kPoleLocation,
    kPoleDirection,
    kPoleRelativeToEmitter,
    kPoleTimingToLife,
    kPoleAsForce,
    kPoleTiming,
};
} // namespace ParticleAccelerationMembers
namespace ParticleSpawnerMembers
{
enum : unsigned
{
    kSpawnSystemName,
    kSpawnRate,
    kSpawnOnDeath,
    kMaxSpawnCount,
    kNumSpawnedAtOnce,
    kInheritSpawnCounter,
    kTimingRelativeToLife,
    kRelativeToVelocity,
    kRelativeTo3DOrientation,
    kSpawnRateModifier,
};
}
namespace ParticleCollisionMembers
{
enum : unsigned
{
    kCollisionRadiusOverSize,
    kCollideWithAllTerrain,
    kCollideWithDynamics,
    kCollideOnlyNearbyVisible,
    kBounceFactor,
    kFrictionFactor,
    kLifeCostPerCollision,
    kSpawnCount,
    kSpawnIntoGlobalSystem,
    kSpawnSystemName,
};
}
namespace ParticleRotationMembers
{
enum : unsigned
{
    kMinVelocity,
    kMaxVelocity,
    kLinkToLinearSpeed,
    kVelocityPerSpeed,
    kAnyDirection,
};
}
namespace ParticleBlendMembers
{
enum : unsigned
{
    kBlendColor1,
    kBlendColor2,
    kBlendOverLife,
    kTiming,
};
}
namespace ParticleGrowthMembers
{
enum : unsigned
{
    kGrowthType,
    kTiming,
};
}
namespace ParticleDragMembers
{
enum : unsigned
{
    kDragConstant,
    kWindOffset,
};
}
namespace ParticleFixedDirectionMembers
{
enum : unsigned
{
    kOrientType,
    kLeftVectorFacingCamera,
    kUpVector,
    kLeftVector,
};
}
namespace ParticleDirectedMembers
{
enum : unsigned
{
    kOrientType,
    kPlaneDirection,
};
}
namespace ParticleMotionBlurMembers
{
enum : unsigned
{
    kRenderAsStreak,
    kCameraBlur,
    kLockTailPos,
    kStreakDelay,
    kSegmentSpacing,
    kMaxSegments,
    kTailColor,
    kUseTailColor,
    kHeadColor,
    kUseHeadColor,
    kUniformFade,
};
}
