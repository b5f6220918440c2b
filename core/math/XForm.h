#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Orientation.h"
#include "core/math/Vector2.h"
#include "core/math/Vector3.h"

// A rigid transform: an orientation (rows are the local forward, left and up
// axes in the parent frame) followed by a position. Twelve floats.
class CXForm
{
public:
    COrientation orientation;
    CVector3 position;

    CXForm& SetIdentity()
    {
        orientation.SetIdentity();
        position = {0.0f, 0.0f, 0.0f};
        return *this;
    }
    void CopyFrom(const CXForm& other) { *this = other; }

    const CVector3& Row(int i) const { return orientation.row[i]; }

    // position + p.x*row0 + p.y*row1 + p.z*row2.
    CVector3 TransformPoint(const CVector3& p) const
    {
        return position + orientation.RotateVector(p);
    }
    // p.x*row0 + p.y*row1 + p.z*row2.
    CVector3 RotateVector(const CVector3& v) const { return orientation.RotateVector(v); }
    // The point in local coordinates: (d.row0, d.row1, d.row2) of p - position.
    CVector3 WorldToLocal(const CVector3& p) const { return WorldToLocalVector(p - position); }
    CVector3 WorldToLocalVector(const CVector3& v) const
    {
        return {Vec3Dot(v, Row(0)), Vec3Dot(v, Row(1)), Vec3Dot(v, Row(2))};
    }
    // TransformPoint in x and y only.
    CVector2 LocalToWorld2D(const CVector2& p) const
    {
        return {position.x + p.x * Row(0).x + p.y * Row(1).x,
                position.y + p.x * Row(0).y + p.y * Row(1).y};
    }

    // Rigid inverse: transposed orientation. Use Invert for scaled axes.
    void GetInverse(CXForm& out) const;

    // Tolerance 0 compares exactly with identity.
    bool IsIdentity(float tolerance) const;
    bool IsNearlyEqual(const CXForm& other, float positionTolerance, float axisTolerance) const;
    void ScaleAxes(float sx, float sy, float sz, bool scalePosition);
    // False when any of the twelve floats is NaN.
    bool IsValid() const;
    // 0 unit axes, 1 uniform scale, 2 non-uniform scale.
    int ClassifyScale(float tolerance) const;
    bool IsMirrored() const;
    // Rows from the upper-left 3x3, position from the fourth row.
    void FromMatrix4(const CMatrix4& m);

    // Each turns about the frame's own axis by -angle in the right-hand sense;
    // the position stays.
    void RotateAboutX(float angle);
    void RotateAboutY(float angle);
    void RotateAboutZ(float angle);

    // Points the forward axis at target with the up axis as near to up as
    // possible. Nothing changes when target is the position.
    void LookAt(const CVector3& target, CVector3 up);
    // turnWhole: forward at point, left axis horizontal. Otherwise turns the
    // frame about the smallest angle that brings forward onto the point.
    void FaceTowards(const CVector3& point, bool turnWhole);

    // other expressed in this frame.
    void GetRelativeXForm(const CXForm& other, CXForm& out) const;

    // this = parent applied after child.
    void SetComposed(const CXForm& parent, const CXForm& child);
    // out = this applied after child; returns out.
    CXForm& Compose(const CXForm& child, CXForm& out) const;

    // Matrix forms: rows (row0, 0), (row1, 0), (row2, 0), (position, 1).
    CMatrix4 GetMatrix4() const
    {
        CMatrix4 m;
        return m.FromXForm(orientation, position);
    }
    CMatrix4& BuildMatrix4(CMatrix4& out) const { return out.FromXForm(orientation, position); }

    // General inverse through the 4x4 matrix: handles scaled and sheared
    // axes. False and unchanged when the determinant is exactly 0.
    bool Invert();
    // The inverse matrix; the plain matrix when singular.
    void GetInverseMatrix4(CMatrix4& out) const;
    // The inverse matrix followed by the change to the renderer's camera
    // space: local (ahead, left, up) lands at (-left, up, ahead).
    void GetViewMatrix4(CMatrix4& out) const;

    // this = a..b at t: positions linearly, orientations by slerp; keepScale
    // carries the scale and shear beyond the rotations along linearly.
    void Interpolate(const CXForm& a, const CXForm& b, float t, bool keepScale);
};

void ComposeXForms(const CXForm& parent, const CXForm& child, CXForm& out);
