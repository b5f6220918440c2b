#pragma once

#include <cstdint>

class CBox;
class CCameraView;
class CMaterial;
class CRenderContext;
class CRenderableSource;
class CVector3;
class CXForm;

// Debug drawing: shapes turned into coloured lines through the context's
// DrawLine, so they are queued, fogged and flushed as any other line. The
// callers' own debug switches decide when to draw. Colours are 0xAARRGGBB.

// The twelve edges of an axis-aligned box.
void DrawDebugBox(CRenderContext& context, const CBox& box, uint32_t color);
// The twelve edges of a box given in the frame of xform.
void DrawDebugOrientedBox(CRenderContext& context, const CBox& box, const CXForm& xform,
                          uint32_t color);
// The first and the last `fraction` of the segment from `from` to `to`.
void DrawDebugSegmentEnds(CRenderContext& context, const CVector3& from, const CVector3& to,
                          uint32_t color, float fraction);
// Three lines through the point, along x, y and z, `halfSize` to each side.
void DrawDebugCross(CRenderContext& context, const CVector3& point, float halfSize, uint32_t color);
// The arc centre + radius * (cos a * u + sin a * v) for a from start to end,
// in steps of at most 0.2 and at least two of them. Nothing when end is not
// greater than start or the span is not finite.
void DrawDebugArc(CRenderContext& context, const CVector3& centre, const CVector3& u,
                  const CVector3& v, float radius, float startAngle, float endAngle,
                  uint32_t color);
// A shaft from origin to origin + direction * length (the direction is not
// normalised) and two barbs at the tip reaching back a sixth of the length.
void DrawDebugArrow(CRenderContext& context, const CVector3& origin, const CVector3& direction,
                    float length, uint32_t color);
// Arrows along the transform's three rows: red, green and blue.
void DrawDebugAxes(CRenderContext& context, const CXForm& xform, float length);
// The box's eight corners in the frame of xform, each edge drawn only
// near its ends (corner brackets).
void DrawDebugBoxCorners(CRenderContext& context, const CBox& box, const CXForm& xform,
                         uint32_t color);
// A wire sphere: three circles of eight lines each, in the frame of xform.
void DrawDebugSphere(CRenderContext& context, const CXForm& xform, float radius, uint32_t color);
// The camera's view volume: near and far rectangles and the four edges
// joining them.
void DrawDebugFrustum(CRenderContext& context, const CCameraView& camera, uint32_t color);
// One arrow per face corner along the corner's normal, starting at the
// corner's vertex; corners without a normal draw nothing.
void DrawDebugNormals(CRenderContext& context, CRenderableSource* node, float length,
                      uint32_t color);
// A textured square of half size `halfSize` lying on the plane through the
// point with the given normal, lifted by `offset` and drawn a little toward
// the viewer. Nothing on steep or downward surfaces (normal z 0.05 or less).
void DrawShadowQuad(CRenderContext& context, const CVector3& point, const CVector3& normal,
                    CMaterial* material, float halfSize, uint32_t color, float offset);
