// The audio-library calls the player makes, under their own names, over a PulseAudio server's
// own stream (PipeWire's too) or SDL2 audio output, libsndfile decoding, SDL's audio-stream
// resampler and FFTW. Only this subset exists.
//
// Implemented (platform/sound/bass.cpp):
// - BASS_Init: the default output, 44100 Hz stereo float, opened once; without a usable output
//   device a silent output consumes audio at real-time pace on a thread of its own, and a real
//   one is tried again every second; so is an output that goes away while the show runs.
// - BASS_Start / BASS_Pause / BASS_Stop: run or halt the whole output; streams and their
//   positions are kept either way.
// - BASS_StreamCreateFile: whole files by path (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and
//   whatever else libsndfile reads), resampled to 44100 Hz, mono on both channels.
// - BASS_StreamPlay (from the start, optionally looping), BASS_StreamFree; every start, halt and
//   change fades over 5 ms. queue_stream_after, which the library lacks: the next stream from
//   the last frame of the current one.
// - begin_track_change / end_track_change, which the library lacks: the calls of a change of
//   track between them are heard as one change, when it ends.
// - BASS_StreamGetFilePosition modes 0 (position of what has been heard) and 2 (file length).
// - BASS_ChannelGetData with BASS_DATA_FFT2048 only.
// - BASS_SetVolume / BASS_GetVolume: the layer's own output level, not the system mixer's: the
//   mix is scaled before it reaches SDL (the desktop's mixer keeps its own level for the stream).
// - BASS_ChannelIsActive, BASS_ChannelGetLength / BASS_ChannelGetPosition (BASS_POS_BYTE, in
//   bytes of 16-bit stereo at 44100 Hz, what a stream made without flags plays),
//   BASS_ChannelBytes2Seconds.
// Every call is made from one thread, the program's; the layer's own threads only decode and mix.
#pragma once

#include "platform/win32/win32.h"

#include <cstdint>

typedef std::uint32_t HSTREAM;
typedef std::uint64_t QWORD;

#define BASS_SAMPLE_LOOP 4                // StreamPlay flag: start again at the end of a pass
#define BASS_DATA_FFT2048 0x80000002      // ChannelGetData: 1024 magnitudes of a 2048-point FFT
#define BASS_FILEPOS_CURRENT 0            // StreamGetFilePosition: offset of what has been heard
#define BASS_FILEPOS_END 2                // StreamGetFilePosition: length of the file in bytes
#define BASS_POS_BYTE 0                   // ChannelGetLength/GetPosition: in bytes of sample data
#define BASS_ACTIVE_STOPPED 0             // ChannelIsActive: not playing (or not a stream)
#define BASS_ACTIVE_PLAYING 1
#define BASS_ACTIVE_STALLED 2
#define BASS_ACTIVE_PAUSED 3

// Opens output `device` (-1: the default) at `freq` (44100) for the window; flags must be 0.
// While the output is open, a further call changes nothing and returns TRUE.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win);
// Closes the output: frees every stream, ends the layer's threads and closes the device, so
// nothing of the sound layer is left running for the process's exit. BASS_Init may open it again.
BOOL BASS_Free();
// Runs the output; after BASS_Pause or BASS_Stop it continues where it halted.
BOOL BASS_Start();
// Halt the output. Streams and their positions are kept.
BOOL BASS_Pause();
BOOL BASS_Stop();

// Opens the file at `file` (a path, mem FALSE, offset 0, length 0: the whole file). Returns the
// stream's handle, or 0 after one line on standard error naming the file and the reason (said
// once per file, however often the same file is tried again).
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);
// Plays the stream from its start; with BASS_SAMPLE_LOOP it starts again after each pass.
// `flush` has no effect: a stream always starts from a clean buffer.
BOOL BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD flags);
// Releases the stream at once; safe whatever the output is doing. A stream that is being heard
// plays on until the next stream starts (at most a quarter of a second), and the two cross over
// in 5 ms, so that a track change leaves no silence while the next file opens.
BOOL BASS_StreamFree(HSTREAM handle);

// No counterpart in the library: `next` (opened, not yet played) starts from its first frame,
// at full level, the moment `current` ends the pass it is playing; `current` then stays at its
// end instead of looping. `flags` as for BASS_StreamPlay. So a track that ends by itself is
// followed by the next with nothing between them. FALSE if either handle is unknown, they are
// the same, or `next` has been played or queued already. Freeing `current` first leaves `next`
// waiting for a BASS_StreamPlay of its own.
BOOL queue_stream_after(HSTREAM next, HSTREAM current, DWORD flags);

// No counterpart in the library: the names the desktop's sound settings show for the output
// (the program's name, the stream's, and its media role, "music"). Call before BASS_Init; an
// output opened before keeps the names it had ("Tamvisk", "Tamvisk", "music" unless told).
void name_sound_output(const char* application, const char* stream, const char* role);

// No counterpart in the library: the calls between these two (a stop, a free, a start, an open,
// a play) are one change of track, heard when the last end_track_change comes, whole: a sound
// server's queue is written over once with the new track, not with the stop's silence first.
// Pairs may nest; a change never begun is not ended.
void begin_track_change();
void end_track_change();

// Mode 0: heard frames x file length / frames per pass, exactly the file length once the last
// frame of a pass has been heard (and, for a looping stream, until a query has returned it).
// Mode 2: the file's length in bytes. Unknown handle or mode: 0xFFFFFFFF.
DWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode);

// With BASS_DATA_FFT2048: writes 1024 floats to `buffer`, the magnitudes of a Hann-windowed
// 2048-point FFT of the last 2048 frames heard (channels averaged), amplitude-correct: 4|X_k|/N,
// which compensates the window's gain, so a full-scale sine centred on bin k reads about 1.0
// in bin k (its neighbours about 0.5); bin k is k x 44100 / 2048 Hz. Zeros while nothing has
// been heard. Returns the bytes written (4096), or 0xFFFFFFFF (and zeros) for an unknown handle.
DWORD BASS_ChannelGetData(HSTREAM handle, void* buffer, DWORD length);

// The output's volume, 0 (silent) to 1 (as decoded), applied to everything heard. Values beyond
// are held to the range. The spectrum is of the music before the volume.
BOOL BASS_SetVolume(float volume);
float BASS_GetVolume();

// BASS_ACTIVE_PLAYING while the stream plays and the output runs, BASS_ACTIVE_PAUSED while the
// stream plays and the output is halted (BASS_Pause, BASS_Stop), BASS_ACTIVE_STOPPED when it has
// played its last pass, was never played, or is no stream.
DWORD BASS_ChannelIsActive(HSTREAM handle);
// One pass of the stream, in bytes (mode BASS_POS_BYTE); (QWORD)-1 when the file does not record
// its length, or for an unknown handle.
QWORD BASS_ChannelGetLength(HSTREAM handle, DWORD mode);
// What has been heard of the current pass, in bytes (mode BASS_POS_BYTE); (QWORD)-1 for an
// unknown handle.
QWORD BASS_ChannelGetPosition(HSTREAM handle, DWORD mode);
// Bytes of the stream's sample data as seconds; a negative value for an unknown handle.
double BASS_ChannelBytes2Seconds(HSTREAM handle, QWORD bytes);
