// One scene's frames through DACRTCamera alone, for profiling and for
// checking that a change leaves every hit's bits as they were:
//
//   camera_frame SCENE [--frames N] [--threads N] [--tile PIXELS] [--time S]
//
// SCENE is gambit:SEGMENTS (the gambit effect's set, placed at --time
// seconds, default 2, and seen from its flight then), wuson, spider,
// x5:FREQUENCY (the benchmark's geodesic sphere scaled by 5) or
// inside:FREQUENCY (the same with the eye inside it). Prints the median
// frame time, a hash of every packet's t, u, v and hit (equal hashes mean
// equal bits) and one of the t alone: where two triangles are hit at the
// same t (a shared edge), which key wins depends on the order of the tests,
// so tile sizes and vector paths may differ in keys, u and v, never in t. Under valgrind --tool=callgrind use --frames 1 and
// --toggle-collect='DACRTCamera*'.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <omp.h>

#include "effects/gambit_game.h"
#include "effects/gambit_render.h"
#include "effects/gambit_scene.h"
#include "raytrace/fast/dacrt_camera.h"
#include "raytrace/scene.h"
#include "raytrace/fast/simd_path.h"
#include "scenes.h"
#include "cli/args.h"

namespace {

uint64_t fnv(uint64_t h, const void* data, size_t n)
{
    const unsigned char* b = (const unsigned char*)data;
    for (size_t i = 0; i < n; i++)
        h = (h ^ b[i]) * 0x100000001b3ull;
    return h;
}

struct Options {
    std::string name;
    int frames = 5, tile = 16;
    float time = 2;
};

Options parseOptions(int argc, char** argv)
{
    Options o;
    o.name = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--frames")
            o.frames = atoi(argv[i + 1]);
        else if (a == "--threads")
            omp_set_num_threads(atoi(argv[i + 1]));
        else if (a == "--tile")
            o.tile = atoi(argv[i + 1]);
        else if (a == "--time")
            o.time = (float)atof(argv[i + 1]);
    }
    return o;
}

const int WIDTH = 1920, HEIGHT = 1080;

// A benchmark scene by name, packed, with the view it is traced from;
// returns 0, or the status to end with after saying why.
int makeScene(const Options& o, GambitScene* g, PackedScene* packed, CameraView* view)
{
    if (o.name.compare(0, 7, "gambit:") == 0) {
        *g = makeGambitScene(atoi(o.name.c_str() + 7));
        placeGambit(g, o.time);
        vec3 eye, forward;
        gambitFlight(o.time, GAMBIT_LENGTH, &eye, &forward);
        *view = gambitView(eye, forward, WIDTH, HEIGHT);
        *packed = g->packed;
        return 0;
    }
    BenchScene s;
    std::string error;
    vec3 center = vec_make(-3.4f, 1, 0);
    if (o.name == "wuson" || o.name == "spider") {
        const std::string file = o.name == "wuson" ? "WusonOBJ" : "spider";
        if (objScene("/usr/share/assimp/models/OBJ/" + file + ".obj", &s, &error) != OBJ_READ)
            return fprintf(stderr, "%s\n", error.c_str()), 1;
    } else if (o.name.compare(0, 3, "x5:") == 0 || o.name.compare(0, 7, "inside:") == 0) {
        s = icosphereScene(atoi(o.name.c_str() + o.name.find(':') + 1));
        scaleScene(&s, 5);
        center = o.name[0] == 'x' ? vec_make(-17, 5, 0) : vec_make(-0.68f * 5, 0.2f * 5, 0);
    } else {
        return fprintf(stderr, "unknown scene %s\n", o.name.c_str()), 2;
    }
    view->cam.center = center;
    view->cam.lookat = vec_make(1, 0, 0);
    view->cam.up = vec_make(0, 1, 0);
    view->right = vec_make(0, 0, -1);
    view->width = WIDTH;
    view->height = HEIGHT;
    SceneAOS scene = generateSceneGraphFromStorageAOS(s.tris.data(), s.spheres.data(), s.tris.size(),
                                                      s.spheres.size());
    *packed = packScene(&scene);
    free(scene.tris);
    free(scene.spheres);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    keepStandardDescriptorsOpen();
    if (argc < 2) {
        fprintf(stderr, "usage: camera_frame SCENE [--frames N] [--threads N] [--tile PIXELS] [--time S]\n");
        return 2;
    }
    const Options o = parseOptions(argc, argv);
    CameraView view;
    PackedScene packed;
    GambitScene g = {};
    const bool gambit = o.name.compare(0, 7, "gambit:") == 0;
    if (int status = makeScene(o, &g, &packed, &view))
        return status;
    std::vector<CameraPacket> packets((size_t)WIDTH * HEIGHT / 16);
    std::vector<double> ms;
    for (int f = 0; f < o.frames; f++) {
        auto start = std::chrono::steady_clock::now();
        DACRTCamera(&view, &packed, packets.data(), o.tile);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    uint64_t h = 0xcbf29ce484222325ull, ht = h;
    size_t hits = 0;
    for (const CameraPacket& p : packets) {
        h = fnv(h, &p, sizeof p);
        ht = fnv(ht, p.t, sizeof p.t);
        for (int l = 0; l < 16; l++)
            hits += p.hit[l] >= 0;
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    printf("%s: %d triangles, %s, %d threads, tile %d: median %.2f ms, best %.2f ms of %d; hits %zu, t hash %016llx, hash %016llx\n",
           o.name.c_str(), packed.numtris, simdPathName(simdPath()), omp_get_max_threads(), o.tile,
           sorted[sorted.size() / 2], sorted[0], o.frames, hits, (unsigned long long)ht, (unsigned long long)h);
    if (gambit)
        freeGambitScene(&g);
    else
        freePackedScene(&packed);
    return 0;
}
