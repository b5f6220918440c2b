#pragma once

class CParticleConstantsParamDef;
class CRenderContext;

// The gizmos the parameter editor draws in its world view for the module
// records that show their own shape, in the editor's edit transform (the
// level object the edited file belongs to).

// "VolumeGenerator": the emission envelope in green and the velocity
// envelope, placed at the emit box's centre, in yellow, each shape drawn
// over its box shrunk and grown by half its BoundaryVariance; an arrow
// from the emit box's centre to the velocity box's, red while the Box
// panel moves a box, green while it scales one, blue otherwise.
void DrawGeneratorGizmo(const CParticleConstantsParamDef& record, CRenderContext& context,
                        const void* value);
// "PlanarAcceleration": a white arrow one unit long from the emitter along
// Direction, which RelativeToEmitter converts as the module does.
void DrawPlanarAccelerationGizmo(const CParticleConstantsParamDef& record, CRenderContext& context,
                                 const void* value);
// "PointAcceleration": axes at Location, in the edit transform when
// RelativeToEmitter is on, else at that world position.
void DrawPointAccelerationGizmo(const CParticleConstantsParamDef& record, CRenderContext& context,
                                const void* value);
// "PoleAcceleration": a white line from Location to Location + Direction
// with axes at both ends, placed as the point's.
void DrawPoleAccelerationGizmo(const CParticleConstantsParamDef& record, CRenderContext& context,
                               const void* value);
