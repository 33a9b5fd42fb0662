// Particle streams: Hermite path sampling at start-up and the per-frame sprites.
// Depends on the glow sprite primitive and the stream sizes in the show state.
#include "show/particle_streams.h"

#include <GL/gl.h>

#include "state/show_state.h"
#include "show/glow_sprite.h"

ParticleStream stream_a;
ParticleStream stream_b;

double hermite_h00(double t) { return 2 * t * t * t - 3 * t * t + 1; }
double hermite_h01(double t) { return -2 * t * t * t + 3 * t * t; }
double hermite_h10(double t) { return t * t * t - 2 * t * t + t; }
double hermite_h11(double t) { return t * t * t - t * t; }

namespace {

// One key of a path table: position, tangent and the step factor that the stream's particle
// count multiplies into the number of samples of the segment ending at the key.
struct KeySpec {
    float x, y, tangent;
    int step_factor;
};

const KeySpec stream_a_keys[6] = {
    {-0.088f, 0.015f, -0.03f, 0},   {-0.007f, 0.005f, -0.03f, 150}, {0.027f, -0.015f, -0.031f, 90},
    {0.028f, -0.028f, 0.015f, 48},  {-0.002f, -0.039f, -0.015f, 60}, {0.034f, -0.062f, -0.015f, 40},
};

const KeySpec stream_b_keys[6] = {
    {0.026f, 0.01f, 0.0f, 0},       {-0.002f, 0.007f, -0.01f, 120}, {0.039f, -0.013f, -0.02f, 90},
    {0.032f, -0.034f, -0.01f, 90},  {-0.002f, -0.039f, -0.02f, 90}, {0.034f, -0.062f, -0.015f, 40},
};

// The sprites lie at z = -0.1, exactly the near distance of the projection, where clipping may
// drop them by rounding. They are drawn this much further along their line of sight, with
// position and size scaled alike, so each lands on the same pixels, safely inside the volume.
const float near_plane_margin = 1.001f;

void build_path(ParticleStream& stream, const KeySpec (&specs)[6], int particle_count) {
    for (const KeySpec& k : specs)
        stream.keys.push_back({k.x, k.y, k.tangent, particle_count * k.step_factor});
    for (size_t i = 0; i + 1 < stream.keys.size(); ++i) {
        const PathKey& from = stream.keys[i];
        const PathKey& to = stream.keys[i + 1];
        const int n = to.steps;
        for (int j = 0; j < n; ++j) {
            const float t = static_cast<float>(j) / static_cast<float>(n);
            const double x = hermite_h00(t) * from.x + hermite_h01(t) * to.x +
                             hermite_h10(t) * from.tangent + hermite_h11(t) * to.tangent;
            const double y = hermite_h00(t) * from.y + hermite_h01(t) * to.y +
                             hermite_h10(t) * from.tangent + hermite_h11(t) * to.tangent;
            stream.path.push_back({static_cast<float>(x), static_cast<float>(y), -0.1f});
        }
    }
    for (int j = 0; j < particle_count; ++j) {
        stream.speeds.push_back(static_cast<float>(j + 1));
        stream.positions.push_back(0.0f);
    }
}

// Colour of a particle from its fraction f of the path travelled.
typedef void (*ParticleColour)(double f);

void colour_stream_a(double f) {
    glColor3f(static_cast<float>(f - 0.1), static_cast<float>(f - 0.1), static_cast<float>(f - 0.1));
}

void colour_stream_b(double f) {
    const double d = f - 0.2;
    glColor3f(static_cast<float>(d + 0.2), static_cast<float>(d), static_cast<float>(d));
}

void draw_stream(ParticleStream& stream, int particle_count, ParticleColour colour) {
    const int point_count = static_cast<int>(stream.path.size());
    for (int j = 0; j < particle_count; ++j) {
        const double f = stream.positions[j] / point_count;
        colour(f);
        const PathPoint& q = stream.path[static_cast<size_t>(stream.positions[j])];
        glTranslatef(q.x * near_plane_margin, q.y * near_plane_margin, q.z * near_plane_margin);
        particle_glow.draw(static_cast<float>(f / 80.0) * near_plane_margin);
        glLoadIdentity();
        stream.positions[j] += stream.speeds[j];
        if (stream.positions[j] > point_count - 1) stream.positions[j] = 0.0f;
    }
}

}  // namespace

void build_particle_paths() {
    build_path(stream_a, stream_a_keys, show.stream_a_count);
    build_path(stream_b, stream_b_keys, show.stream_b_count);
}

void draw_particle_streams() {
    glLoadIdentity();
    draw_stream(stream_a, show.stream_a_count, colour_stream_a);
    glLoadIdentity();
    draw_stream(stream_b, show.stream_b_count, colour_stream_b);
    glLoadIdentity();
}
