// A rendered video shows what the live show draws: frames decoded back from `tamvisk --render`
// (drawn with no display, read back, converted, encoded) against the frames the show composes
// on a window's GL context, at the same step, with the position and spectrum the player would
// have sampled at that frame's time. Within the codec's tolerance at every phase (the intro, the
// flash, the main scene with the rosette lit by bass), and far from a frame of another phase.
// Needs the program built beside the test (build/tamvisk) and ffmpeg to decode.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/render.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"
#include "platform/sound/track_samples.h"
#include "show/frame_composer.h"
#include "show/particle_streams.h"
#include "state/show_state.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/gl_test_context.h"

namespace {

// Many frames a second, so that a short track's intro (its first 10.3 %) lasts long enough for its
// picture and captions to light up: the show steps once a frame, whatever the rate.
constexpr int fps = 240;
constexpr double track_seconds = 2.0;
const char* const title = "Rendered Title";

using Picture = std::vector<std::uint8_t>;  // RGB, rows from the top

// Frame `number` of the video at `path`, decoded by ffmpeg. Empty when it cannot be.
Picture decoded_frame(const std::string& path, int number) {
    const std::string command = "ffmpeg -nostdin -v error -i '" + path + "' -vf 'select=eq(n\\," +
                                std::to_string(number) + ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
    Picture picture(std::size_t(picture_width) * picture_height * 3);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    const std::size_t got = std::fread(picture.data(), 1, picture.size(), pipe);
    pclose(pipe);
    if (got != picture.size()) return {};
    return picture;
}

// Mean difference of two pictures, per channel, in levels of 255.
double mean_difference(const Picture& a, const Picture& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

class RenderMatchesShow : public ::testing::Test {
protected:
    // The video, made once by the program, and the track's samples to drive the show with.
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        track = scratch_folder() + "/bass.wav";
        video = scratch_folder() + "/bass.mp4";
        ASSERT_TRUE(write_tone(track, ToneFormat::wav, 44100, 2, 60.0, track_seconds));
        const std::string command = "./tamvisk --render '" + track + "' '" + video + "' --fps " + std::to_string(fps) +
                                    " --crf 10 --force --title '" + title + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string why;
        ASSERT_TRUE(read_track_samples(track, samples, &why)) << why;
    }

    // The show as the program starts it, on a window's context: pictures, font, the one track
    // with the same title, then `frames` frames composed as the loop composes them.
    Picture live_frame(int number) {
        GlTestContext gl;
        EXPECT_TRUE(gl.ok());
        if (!gl.ok()) return {};
        start_drawing();
        show = ShowState{};
        stream_a = ParticleStream{};
        stream_b = ParticleStream{};
        build_particle_paths();
        playlist.paths = {track};
        playlist.titles = {title};
        playlist.title_unread = {false};
        const std::size_t length = samples.size() / track_channels;
        for (int frame = 0; frame <= number; ++frame) {
            // What the player samples after the frame before: the share heard, its spectrum.
            const std::size_t heard = std::size_t(frame) * 44100 / fps;
            show.progress_percent = float(double(heard) * 100.0 / double(length));
            track_spectrum(samples.data(), length, heard, show.spectrum);
            compose_frame();
        }
        glFinish();
        Picture picture = gl.read_rgb();
        delete_outline_font();
        return picture;
    }

    static std::string track, video;
    static std::vector<float> samples;
};
std::string RenderMatchesShow::track, RenderMatchesShow::video;
std::vector<float> RenderMatchesShow::samples;

TEST_F(RenderMatchesShow, EveryPhaseOfTheVideoIsTheShowsFrame) {
    // Frames at 240 fps of a 2 s track: the intro until 10.3 % (frame 49), its picture and both
    // captions lit by frame 45; the flash opens frame 50 and fades over 67 frames; the main
    // scene follows, with the rosette lit by the bass.
    struct Case {
        const char* phase;
        int frame;
    };
    const Case cases[] = {{"the intro", 45}, {"the flash fading", 80}, {"the main scene", 300}};
    std::vector<Picture> live;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        live.push_back(live_frame(c.frame));
        const Picture decoded = decoded_frame(video, c.frame);
        ASSERT_EQ(decoded.size(), live.back().size()) << "frame " << c.frame << " cannot be decoded from " << video;
        // H.264 at CRF 10 with its colour at half resolution: a level or two on average.
        EXPECT_LT(mean_difference(decoded, live.back()), 3.0);
    }
    // The tolerance tells phases apart: each live frame is far from the other phases' frames.
    for (std::size_t i = 0; i < live.size(); ++i)
        for (std::size_t j = i + 1; j < live.size(); ++j)
            EXPECT_GT(mean_difference(live[i], live[j]), 15.0) << cases[i].phase << " against " << cases[j].phase;
}

}  // namespace
