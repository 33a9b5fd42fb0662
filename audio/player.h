// The player: plays the playlist's tracks one at a time through the audio library, serves the
// transport commands and samples position and spectrum into the show state after each frame.
// Plain operations over ShowState fields; no state of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/sound/bass.h"

// Every operation lives in namespace `player`: POSIX declares a global pause() in <unistd.h>
// (suspend until a signal), which every test and much of the system library pull in, so the
// player's operations are always called by their full name, player::pause(), player::play_next().
namespace player {
void start_current_track();    // opens and plays the track at track_index, or the next that opens
void restart_current_track();  // the current track again from its start
void play_previous();          // the previous track, wrapping to the last
void play_next();              // the next track, wrapping to the first
void pause();                  // pauses the output
void stop();                   // stops the output and remembers it in `stopped`
void resume();                 // restarts the track if stopped, else continues the output
void sample_progress();        // progress_percent from the stream's file position; never falls
                               // while one stream plays a pass
void sample_spectrum();        // spectrum from the stream's FFT
void advance_at_track_end();   // play_next once the track has played to its end
void shut_down_player();       // stops the output and frees the stream
bool playing();                // the current stream plays and the output runs
void set_volume(double level);   // the output's volume, 0 (silent) to 1 (full)
void change_volume(int steps); // the output's volume up (+) or down (-) by 5 % a step, within 0..100 %
// The first of `paths` that opens, as a stream ready to play, its index in `index`; 0 when none
// opens (each said on standard error). Changes nothing else: the current track plays on.
HSTREAM open_first_playable(const std::vector<std::string>& paths, int& index);
// `stream`, opened for the playlist's entry at `index`, played from its start in place of the
// current track, with the panel shown. The show's percentage is left to the next sampling, which
// sees the new stream.
void play_opened(HSTREAM stream, int index);
}  // namespace player
