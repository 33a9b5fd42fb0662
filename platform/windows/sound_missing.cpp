// TEMPORARY, until the sound layer has its Windows output (WASAPI, beside the Linux outputs in
// platform/sound): the sound library's calls as on a machine where nothing can be played, so
// that tamvisk.exe links and its dialog, window and pictures can be tried under Wine.
// Implements every call of platform/sound/bass.h as failing: no output opens and no file opens
// as a stream (one line on standard error per file, as for a file that cannot be played).
// Delete this file when platform/sound builds on Windows.
#include "platform/sound/bass.h"
#include "platform/report.h"

#include <cstring>

BOOL BASS_Init(int, DWORD, DWORD, HWND) { return FALSE; }
BOOL BASS_Free() { return TRUE; }
BOOL BASS_Start() { return FALSE; }
BOOL BASS_Pause() { return FALSE; }
BOOL BASS_Stop() { return FALSE; }
HSTREAM BASS_StreamCreateFile(BOOL, const void* file, DWORD, DWORD, DWORD) {
    report_problem("sound", "%s: not played: this Windows build has no sound output yet",
                   printable(static_cast<const char*>(file)).c_str());
    return 0;
}
BOOL BASS_StreamPlay(HSTREAM, BOOL, DWORD) { return FALSE; }
BOOL BASS_StreamFree(HSTREAM) { return FALSE; }
BOOL queue_stream_after(HSTREAM, HSTREAM, DWORD) { return FALSE; }
DWORD BASS_StreamGetFilePosition(HSTREAM, DWORD) { return 0xFFFFFFFFu; }
DWORD BASS_ChannelGetData(HSTREAM, void* buffer, DWORD) {
    if (buffer != nullptr) std::memset(buffer, 0, 1024 * sizeof(float));
    return 0xFFFFFFFFu;
}
BOOL BASS_SetVolume(float) { return FALSE; }
float BASS_GetVolume() { return -1.0f; }
DWORD BASS_ChannelIsActive(HSTREAM) { return BASS_ACTIVE_STOPPED; }
QWORD BASS_ChannelGetLength(HSTREAM, DWORD) { return ~QWORD(0); }
QWORD BASS_ChannelGetPosition(HSTREAM, DWORD) { return ~QWORD(0); }
double BASS_ChannelBytes2Seconds(HSTREAM, QWORD) { return -1.0; }
