// Two flocks of glow sprites drifting along fixed cubic Hermite paths.
// The paths are sampled once at start-up into dense point tables; a particle's position is an
// index into its table, advanced by a whole number of points per drawn frame.
#pragma once

#include <vector>

struct PathKey {
    float x;        // eye-space x
    float y;        // eye-space y
    float tangent;  // tangent of both coordinates
    int steps;      // samples of the segment that ends at this key (unused on the first key)
};

struct PathPoint {
    float x;
    float y;
    float z;  // always -0.1
};

typedef std::vector<PathPoint> HermitePath;

struct ParticleStream {
    std::vector<PathKey> keys;   // the six control keys, in order
    HermitePath path;            // sampled points, in path order
    std::vector<float> positions;  // per particle: index into path (a whole number)
    std::vector<float> speeds;     // per particle: points advanced per frame
};

extern ParticleStream stream_a;
extern ParticleStream stream_b;

double hermite_h00(double t);
double hermite_h01(double t);
double hermite_h10(double t);
double hermite_h11(double t);

// Samples both paths and seats every particle at the start of its path. Called once.
void build_particle_paths();
// Draws stream A, then stream B, and advances every particle by one frame. Expects the
// full-window projection and leaves the modelview at identity.
void draw_particle_streams();
