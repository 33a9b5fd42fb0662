// The sound server's own playback stream for the audio-library layer (platform/sound/bass.cpp),
// where a PulseAudio server answers: PulseAudio itself, or PipeWire's PulseAudio service.
//
// Implements: one playback stream of 44100 Hz stereo float on the server's default sink, kept
// filled from the layer's mixer by a writer thread of its own. The server holds a deep queue
// (200 ms), so a machine that stops the program for a moment is not heard; a change (a key, the
// desktop's volume) is still heard at once, because the queued sound is mixed again from just
// ahead of where the server reads and written over what was queued.
//
// Approximations:
// - Sound is taken back only in the pieces it was mixed in, and never over a track's end: a
//   change made just after one waits for the end to play out (at most the queue's 200 ms).
// - Where the server reads now is asked of it when a change comes, plus the time since it said
//   so; the rewrite starts 40 ms beyond that, more than the server takes at once (PipeWire about
//   11 ms) and the time the rewrite takes to reach it. One that still reaches the server after
//   it has read past that point is heard as a click.
// - A change of track whose caller is kept from running for longer than the queue holds beyond
//   that point (about 160 ms) between its first call and its end is heard as a silence there.
#pragma once

#include <string>

// What the writer thread calls, each under the layer's own locking.
struct PulseMixer {
    void (*mix)(float* out, int frames);   // the next frames of the mix (interleaved stereo)
    bool (*ready)(int frames);             // every playing stream has that many frames decoded
    int (*take_back)(int frames);          // undoes at most the last `frames` frames mixed, in
                                           // whole pieces; returns how many it undid
};

struct PulseNames {
    std::string application;  // the program's name, as the desktop's sound settings list it
    std::string stream;       // the stream's name
    std::string role;         // its media role ("music")
};

// Caller's thread: connects to the server and starts the stream; false, with the reason, if no
// server answers or the stream cannot be made. Takes at most a second or two.
bool pulse_output_open(const PulseMixer& mixer, const PulseNames& names, std::string* why);

// Caller's thread: ends the writer thread and the stream; what was queued is dropped.
void pulse_output_close();

// Caller's thread: the open stream or its server went away (the writer has stopped).
bool pulse_output_failed();

// Caller's thread: the mix has changed; what is queued beyond the server's read point is mixed
// again. Returns at once; the writer does it. A change of track is told once, when it is whole.
void pulse_output_retract();

// Caller's thread: about how many frames mixed have not been heard yet (0 when none is open).
int pulse_output_delay_frames();
