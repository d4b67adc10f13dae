#include "scenes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <tiny_obj_loader.h>

namespace {

vec3 plain(float, float, float)
{
    return vec_make(1, 1, 1);
}

const Material material = {0, 1, plain};

StorageTriangle triangle(vec3 a, vec3 b, vec3 c)
{
    StorageTriangle t;
    t.pts[0] = a;
    t.pts[1] = b;
    t.pts[2] = c;
    t.mat = material;
    return t;
}

} // namespace

void addFloor(BenchScene* s)
{
    s->tris.push_back(triangle(vec_make(-4, 0, -4), vec_make(4, 0, 4), vec_make(4, 0, -4)));
    s->tris.push_back(triangle(vec_make(4, 0, -4), vec_make(-4, 0, 4), vec_make(4, 0, 4)));
}

BenchScene spotlightScene()
{
    BenchScene s;
    s.name = "spotlight";
    addFloor(&s);
    StorageSphere ball;
    ball.origin = vec_make(0, 1, 0);
    ball.radius = 0.2f;
    ball.mat = material;
    s.spheres.push_back(ball);
    return s;
}

BenchScene icosphereScene(int frequency)
{
    const double p = (1 + sqrt(5.0)) / 2;
    const double corners[12][3] = {{-1, p, 0}, {1, p, 0},   {-1, -p, 0}, {1, -p, 0},
                                   {0, -1, p}, {0, 1, p},   {0, -1, -p}, {0, 1, -p},
                                   {p, 0, -1}, {p, 0, 1},   {-p, 0, -1}, {-p, 0, 1}};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                              {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                              {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                              {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    BenchScene s;
    s.name = "icosphere " + std::to_string(20 * frequency * frequency);
    addFloor(&s);
    const int n = frequency;
    // Grid point (i, j) of a face: weights (n-i-j, i, j) of its corners, on
    // the unit sphere, then moved to (0, 1, 0). Points on shared edges come
    // out the same from both faces, so the mesh has no cracks.
    auto point = [&](const int* f, int i, int j) {
        double w[3] = {(double)(n - i - j) / n, (double)i / n, (double)j / n};
        double q[3] = {0, 0, 0};
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++)
                q[k] += w[c] * corners[f[c]][k];
        double len = sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        return vec_make((float)(q[0] / len), (float)(q[1] / len + 1), (float)(q[2] / len));
    };
    for (const auto& f : faces) {
        for (int i = 0; i < n; i++) {
            for (int j = 0; j + i < n; j++) {
                s.tris.push_back(triangle(point(f, i, j), point(f, i + 1, j), point(f, i, j + 1)));
                if (i + j + 2 <= n)
                    s.tris.push_back(
                        triangle(point(f, i + 1, j), point(f, i + 1, j + 1), point(f, i, j + 1)));
            }
        }
    }
    return s;
}

void scaleScene(BenchScene* s, float k)
{
    for (StorageTriangle& t : s->tris)
        for (vec3& p : t.pts)
            p = vec_mul(p, vec_dup(k));
    for (StorageSphere& b : s->spheres) {
        b.origin = vec_mul(b.origin, vec_dup(k));
        b.radius *= k;
    }
    char suffix[32];
    snprintf(suffix, sizeof suffix, " x%g", (double)k);
    s->name += suffix;
}

// The OBJ reader reads a coordinate it cannot parse ("nan", "inf") as 0 and
// one past the float range as infinity: every vertex line is read here
// first, so such a file is refused instead of traced as something else.
static bool finiteVertices(const std::string& path, std::string* error)
{
    std::ifstream file(path);
    std::string line;
    for (long number = 1; std::getline(file, line); number++) {
        std::istringstream words(line);
        std::string keyword, coordinate;
        if (!(words >> keyword) || keyword != "v")
            continue;
        for (int k = 0; k < 3 && words >> coordinate; k++) {
            char* end = nullptr;
            double value = strtod(coordinate.c_str(), &end);
            // hex and inf/nan spellings parse in strtod, not as OBJ numbers
            bool plain = coordinate.find_first_not_of("0123456789+-.eE") == std::string::npos;
            if (!plain || *end || !std::isfinite((float)value)) {
                *error = path + ":" + std::to_string(number) + ": vertex coordinate '" + coordinate +
                         "' is not a finite number";
                return false;
            }
        }
    }
    return true;
}

// The triangles' corners, faces the reader passes on with indices outside
// the vertex list (it only warns) or that are not triangles after
// triangulation left out.
static std::vector<vec3> objCorners(const tinyobj::ObjReader& reader, size_t* skipped)
{
    const std::vector<float>& v = reader.GetAttrib().vertices;
    const long vertices = (long)(v.size() / 3);
    std::vector<vec3> corners;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        const std::vector<tinyobj::index_t>& indices = shape.mesh.indices;
        size_t first = 0;
        for (unsigned char count : shape.mesh.num_face_vertices) {
            bool usable = count == 3 && first + 3 <= indices.size();
            for (size_t k = first; usable && k < first + 3; k++)
                usable = indices[k].vertex_index >= 0 && indices[k].vertex_index < vertices;
            if (usable) {
                for (size_t k = first; k < first + 3; k++) {
                    const float* p = &v[3 * (size_t)indices[k].vertex_index];
                    corners.push_back(vec_make(p[0], p[1], p[2]));
                }
            } else {
                ++*skipped;
            }
            first += count;
        }
    }
    return corners;
}

ObjRead objScene(const std::string& path, BenchScene* s, std::string* error, bool sayDropped)
{
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(path, config)) {
        *error = reader.Error().empty() ? "cannot read " + path : reader.Error();
        return OBJ_UNREADABLE;
    }
    if (!finiteVertices(path, error))
        return OBJ_REFUSED;
    size_t skipped = 0;
    std::vector<vec3> corners = objCorners(reader, &skipped);
    if (skipped && sayDropped)
        fprintf(stderr, "%s: skipped %zu face%s that %s not a triangle of the file's %zu vertices\n",
                path.c_str(), skipped, skipped == 1 ? "" : "s", skipped == 1 ? "is" : "are",
                reader.GetAttrib().vertices.size() / 3);
    if (corners.empty()) {
        *error = path + " holds no faces that can be traced";
        return OBJ_UNREADABLE;
    }
    vec3 lo = corners[0], hi = corners[0];
    for (const vec3& c : corners)
        for (int k = 0; k < 3; k++) {
            lo.xyz[k] = fminf(lo.xyz[k], c.xyz[k]);
            hi.xyz[k] = fmaxf(hi.xyz[k], c.xyz[k]);
        }
    // Scaled to an extent of 2: a model of no size (every face on one point)
    // or one too large for a float would become infinite or NaN corners,
    // which no ray test can handle.
    float extent = fmaxf(hi.x - lo.x, fmaxf(hi.y - lo.y, hi.z - lo.z));
    float scale = 2 / extent;
    if (!(extent > 0) || !std::isfinite(extent) || !std::isfinite(scale) || scale == 0) {
        *error = path + ": the model's size (" + std::to_string(extent) + ") cannot be scaled to 2";
        return OBJ_REFUSED;
    }
    vec3 shift = vec_make(-(lo.x + hi.x) * 0.5f, -lo.y, -(lo.z + hi.z) * 0.5f);

    size_t slash = path.find_last_of('/');
    s->name = slash == std::string::npos ? path : path.substr(slash + 1);
    addFloor(s);
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
        vec3 p[3];
        for (int k = 0; k < 3; k++)
            p[k] = vec_mul(vec_add(corners[i + k], shift), vec_dup(scale));
        s->tris.push_back(triangle(p[0], p[1], p[2]));
    }
    return OBJ_READ;
}
