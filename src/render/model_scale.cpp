/*
 * Measures the triangles in one pass, derives a power-of-two factor from the box, and only then
 * rewrites the corners and fills in the box and the scale. Both refusals come before the first
 * write, so a model turned down keeps its old coordinates.
 */
#include <cfloat>
#include <cmath>

#include "render/model.h"

// The traced size of a model's largest side lies in [2^6, 2^7).
static const int TRACED_SIZE_EXPONENT = 6;

int scaleModel(RenderModel* model, std::string* error)
{
    // At least one corner must be present, since the first three floats seed the box.
    std::vector<float>& t = model->triangles;
    double lo[3] = {t[0], t[1], t[2]}, hi[3] = {t[0], t[1], t[2]};
    double farthest = 0;
    for (size_t i = 0; i < t.size(); i++) {
        lo[i % 3] = std::fmin(lo[i % 3], t[i]);
        hi[i % 3] = std::fmax(hi[i % 3], t[i]);
        farthest = std::fmax(farthest, std::fabs((double)t[i]));
    }
    const double extent = std::fmax(hi[0] - lo[0], std::fmax(hi[1] - lo[1], hi[2] - lo[2]));
    if (!(extent > 0)) {
        *error = "the model has no size: every corner lies on one point";
        return 0;
    }
    // ilogb rounds the exponent down: an extent of 10 gives 3, so k is 2^(6-3) = 8 and the side
    // becomes 80.
    const double k = std::ldexp(1.0, TRACED_SIZE_EXPONENT - std::ilogb(extent));
    if (!(farthest * k <= FLT_MAX)) {
        *error = "the model lies too far from the origin for its size to be traced";
        return 0;
    }
    for (float& c : t)
        c = (float)(c * k);
    model->lo = Vec3{(float)(lo[0] * k), (float)(lo[1] * k), (float)(lo[2] * k)};
    model->hi = Vec3{(float)(hi[0] * k), (float)(hi[1] * k), (float)(hi[2] * k)};
    model->scale = k;
    return 1;
}
