#include "core/math/BoundedObject.h"

#include "core/math/GenericIntersection.h"

bool CBoundedObject::TestIntersection(GenericIntersection& query)
{
    return query.IntersectBox(m_Box);
}
