// The audio-library calls the player makes, over SDL2 audio, libsndfile and FFTW.
#pragma once

#include <cstdint>

typedef std::uint32_t HSTREAM;
