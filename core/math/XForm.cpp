/*
 * Does the arithmetic on frames made of three axis rows and a position: testing, turning, aiming,
 * inverting, composing and blending them. Rigid frames are inverted with dot products against the
 * rows, while scaled or sheared ones go through a 4x4 matrix. SetComposed and Compose both end in
 * ComposeXForms. Functions that combine frames build the result in locals first, so the
 * destination may also be an operand.
 */
#include "core/math/XForm.h"

#include "core/math/Quaternion.h"

#include <algorithm>
#include <cmath>

void CXForm::GetInverse(CXForm& out) const
{
    CXForm inv;
    for (int r = 0; r < 3; ++r)
        inv.orientation.row[r] = {Row(0)[r], Row(1)[r], Row(2)[r]};
    // The parent's origin seen from this frame: with identity axes and position (5, 0, 0) it is
    // (-5, 0, 0).
    inv.position = WorldToLocal({0.0f, 0.0f, 0.0f});
    out = inv;
}

bool CXForm::IsIdentity(float tolerance) const
{
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            const float expected = r == c ? 1.0f : 0.0f;
            const float value = orientation(r, c);
            if (tolerance == 0.0f ? value != expected : std::fabs(value - expected) > tolerance)
                return false;
        }
        const float p = position[r];
        if (tolerance == 0.0f ? p != 0.0f : std::fabs(p) > tolerance)
            return false;
    }
    return true;
}

bool CXForm::IsNearlyEqual(const CXForm& other, float positionTolerance, float axisTolerance) const
{
    // Squares are compared to save the roots, and a distance equal to the tolerance still passes.
    // For unit axes an axisTolerance of 0.01 allows a turn of about 0.57 degrees.
    if ((position - other.position).LengthSquared() > positionTolerance * positionTolerance)
        return false;
    for (int r = 0; r < 3; ++r)
    {
        if ((Row(r) - other.Row(r)).LengthSquared() > axisTolerance * axisTolerance)
            return false;
    }
    return true;
}

void CXForm::ScaleAxes(float sx, float sy, float sz, bool scalePosition)
{
    orientation.row[0] *= sx;
    orientation.row[1] *= sy;
    orientation.row[2] *= sz;
    // The position scales along the parent's x, y and z, not along the rows. Once the axes are
    // scaled, GetInverse no longer undoes the frame; Invert does.
    if (scalePosition)
        position = {position.x * sx, position.y * sy, position.z * sz};
}

bool CXForm::IsValid() const
{
    for (int i = 0; i < 3; ++i)
    {
        if (std::isnan(position[i]))
            return false;
    }
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            if (std::isnan(orientation(r, c)))
                return false;
        }
    }
    return true;
}

int CXForm::ClassifyScale(float tolerance) const
{
    const float l0 = Row(0).Length(), l1 = Row(1).Length(), l2 = Row(2).Length();
    const float largest = std::max({l0, l1, l2});
    const float smallest = std::min({l0, l1, l2});
    // With both extremes near 1 the middle length must be too. At tolerance 0.01, lengths 2, 2, 2
    // give 1 and lengths 1, 1, 2 give 2. The tests are strict, so tolerance 0 gives 2 even for
    // identity.
    if (std::fabs(largest - 1.0f) < tolerance && std::fabs(smallest - 1.0f) < tolerance)
        return 0;
    if (largest - smallest < tolerance)
        return 1;
    return 2;
}

bool CXForm::IsMirrored() const
{
    // The triple product is positive for a right-handed set of axes and negative once one axis is
    // flipped. Flattened axes give 0 and count as not mirrored.
    return Vec3Dot(Row(2), Vec3Cross(Row(0), Row(1))) < 0.0f;
}

void CXForm::FromMatrix4(const CMatrix4& m)
{
    for (int r = 0; r < 3; ++r)
        orientation.row[r] = {m.m[r][0], m.m[r][1], m.m[r][2]};
    position = {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void CXForm::RotateAboutX(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // Both rows are copied first, because the second result needs the old value of the row the
    // first one overwrites. At a quarter turn row 1 becomes the old -row 2 and row 2 the old row
    // 1.
    const CVector3 r1 = Row(1), r2 = Row(2);
    orientation.row[1] = r1 * c - r2 * s;
    orientation.row[2] = r1 * s + r2 * c;
}

void CXForm::RotateAboutY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const CVector3 r0 = Row(0), r2 = Row(2);
    orientation.row[0] = r0 * c + r2 * s;
    orientation.row[2] = r2 * c - r0 * s;
}

void CXForm::RotateAboutZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const CVector3 r0 = Row(0), r1 = Row(1);
    orientation.row[0] = r0 * c - r1 * s;
    orientation.row[1] = r0 * s + r1 * c;
}

void CXForm::LookAt(const CVector3& target, CVector3 up)
{
    CVector3 forward = target - position;
    if (forward.LengthSquared() == 0.0f)
        return;
    forward.Normalize();
    CVector3 side = Vec3Cross(up, forward);
    if (side.LengthSquared() <= 0.000001f)
    {
        // Up along the view direction: nudge it so that a side axis exists.
        if (up.x != 0.0f)
            up.x += 0.001f;
        else
            up.y += 0.001f;
        side = Vec3Cross(up, forward);
    }
    side.Normalize();
    orientation.row[0] = forward;
    orientation.row[1] = side;
    // Forward and side are already unit length and perpendicular, so their cross product needs no
    // normalising.
    orientation.row[2] = Vec3Cross(forward, side);
}

void CXForm::FaceTowards(const CVector3& point, bool turnWhole)
{
    if (turnWhole)
    {
        CVector3 forward = point - position;
        if (forward.LengthSquared() == 0.0f)
            return;
        forward.Normalize();
        // (0, 0, 1) x forward; a vertical forward leaves the (1, 0, 0)
        // fall-back of Normalize.
        CVector3 side = {-forward.y, forward.x, 0.0f};
        side.Normalize();
        orientation.row[0] = forward;
        orientation.row[1] = side;
        orientation.row[2] = Vec3Cross(forward, side);
        return;
    }
    CVector3 d = point - position;
    d.Normalize();
    // Rounding can push the dot product just past 1, where acos would return NaN and spoil the
    // whole orientation.
    const float c = std::clamp(Vec3Dot(d, Row(0)), -1.0f, 1.0f);
    const float angle = -std::acos(c);
    if (angle == 0.0f)
        return;
    CVector3 axis = Vec3Cross(d, Row(0));
    if (axis.Length() > 0.0001f)
    {
        axis.Normalize();
        orientation.RotateAboutAxis(axis, angle);
    }
    else
    {
        // Straight behind: no unique axis, so only the forward axis flips.
        orientation.row[0] = -Row(0);
    }
}

void CXForm::GetRelativeXForm(const CXForm& other, CXForm& out) const
{
    CXForm rel;
    // For unit, perpendicular axes this is the reverse of Compose: composing this frame with the
    // result gives other back.
    rel.position = WorldToLocal(other.position);
    for (int r = 0; r < 3; ++r)
        rel.orientation.row[r] = WorldToLocalVector(other.Row(r));
    out = rel;
}

void ComposeXForms(const CXForm& parent, const CXForm& child, CXForm& out)
{
    CXForm result;
    // With the parent at (10, 0, 0) and its forward row (0, 1, 0), a child at (2, 0, 0) ends up at
    // (10, 2, 0).
    result.position = parent.TransformPoint(child.position);
    for (int r = 0; r < 3; ++r)
        result.orientation.row[r] = parent.RotateVector(child.Row(r));
    out = result;
}

void CXForm::SetComposed(const CXForm& parent, const CXForm& child)
{
    ComposeXForms(parent, child, *this);
}

CXForm& CXForm::Compose(const CXForm& child, CXForm& out) const
{
    ComposeXForms(*this, child, out);
    return out;
}

bool CXForm::Invert()
{
    CMatrix4 m = GetMatrix4();
    if (!m.Invert(0.0))
        return false;
    FromMatrix4(m);
    return true;
}

void CXForm::GetInverseMatrix4(CMatrix4& out) const
{
    BuildMatrix4(out);
    out.Invert(0.0);
}

void CXForm::GetViewMatrix4(CMatrix4& out) const
{
    GetInverseMatrix4(out);
    COrientation axes;
    // Each row is where one local axis lands, so a local point (10, 2, 3) comes out as (-2, 3,
    // 10).
    axes.row[0] = {0.0f, 0.0f, 1.0f};
    axes.row[1] = {-1.0f, 0.0f, 0.0f};
    axes.row[2] = {0.0f, 1.0f, 0.0f};
    out.MultiplyByOrientation(axes);
}

void CXForm::Interpolate(const CXForm& a, const CXForm& b, float t, bool keepScale)
{
    const CVector3 p = a.position + (b.position - a.position) * t;
    COrientation o;
    InterpolateOrientations(o, a.orientation, b.orientation, t, keepScale);
    orientation = o;
    position = p;
}
