#include "holes.h"

#include <omp.h>

#include <cstdio>
#include <vector>

#include "effects/gambit_game.h"
#include "effects/gambit_render.h"
#include "raytrace/fast/dacrt_camera.h"

namespace {

// The eyes: on the axis of a piece of each turned kind (knights are carved,
// their axis may leave the body), a third of the way up, where the body
// surrounds it; looking level, up and down across the piece.
const int PIECES[] = {8, 0, 2, 3, 4}; // a pawn, a rook, a bishop, the queen, the king
const vec3 LOOKS[] = {{{1, 0, 0.3f, 0}}, {{-0.2f, 1, 0.1f, 0}}, {{0.4f, -0.8f, -0.6f, 0}}};

struct HoleCount {
    long long through = 0; // rays that hit nothing
    double seconds = 0;    // tracing, all frames
};

long long misses(const std::vector<CameraPacket>& packets)
{
    long long n = 0;
    for (const CameraPacket& p : packets)
        for (int l = 0; l < 16; l++)
            n += p.hit[l] < 0;
    return n;
}

void traceFrame(const CameraView& view, const PackedScene& s, std::vector<CameraPacket>& packets, HoleCount* c)
{
    DACRTCamera(&view, &s, packets.data(), 64); // warm-up
    const double t0 = omp_get_wtime();
    DACRTCamera(&view, &s, packets.data(), 64);
    c->seconds += omp_get_wtime() - t0;
    c->through += misses(packets);
}

} // namespace

void runHoles(const std::string& only, int width, int height)
{
    if (std::string("holes").find(only) == std::string::npos)
        return;
    GambitScene g = makeGambitScene(GAMBIT_SEGMENTS);
    placeGambit(&g, 0);
    PiecePose poses[GAMBIT_PIECES];
    gambitPoses(0, poses);
    std::vector<CameraPacket> packets((size_t)width * height / 16);
    PackedScene standard = g.packed;
    standard.corners = nullptr;
    HoleCount plain, watertight;
    int frames = 0;
    for (int piece : PIECES) {
        const float height3 = g.set.pieces[pieceStart(piece).kind].height / 3;
        const vec3 eye = vec_add(poses[piece].offset, vec_make(0, height3, 0));
        for (vec3 look : LOOKS) {
            CameraView view = gambitView(eye, vec_norm(look), width, height);
            traceFrame(view, standard, packets, &plain);
            traceFrame(view, g.packed, packets, &watertight);
            frames++;
        }
    }
    printf("\nHoles: primary rays from inside gambit's closed pieces (%d triangles), %d frames of %d x %d, %d "
           "threads: every ray must hit.\n",
           g.packed.numtris, frames, width, height, omp_get_max_threads());
    printf("%-18s %16s %18s\n", "triangle test", "rays through", "camera ms a frame");
    printf("%-18s %16lld %18.1f\n", "standard", plain.through, 1e3 * plain.seconds / frames);
    printf("%-18s %16lld %18.1f\n", "watertight", watertight.through, 1e3 * watertight.seconds / frames);
    freeGambitScene(&g);
}
