// Windows' own audio engine as an output (output.h): a shared-mode WASAPI stream on the default
// render device, event-driven, in 32-bit float stereo at 44100 Hz (the engine converts to the
// device's own format). Shared mode puts the program in Windows' mixer, so the volume mixer shows
// it and its per-application volume applies. The stream runs on a thread of its own that holds
// the COM objects from opening to closing; it fills what the engine has played each time the
// engine signals. A device that goes away, or a change of the default device, ends the stream and
// is reported through failed(): the layer then opens the output again on the new default. What
// has been given to the engine cannot be taken back.
#include "platform/sound/output.h"

#include <windows.h>
#include <audioclient.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr int rate = 44100;
constexpr int channels = 2;
// The engine's buffer: 50 ms, about what SDL's buffer holds on Linux; the engine signals each
// time a period of it has been played.
constexpr REFERENCE_TIME buffer_duration = 500000;  // in 100 ns units

// Tells the stream's thread when the default render device changes; the thread then ends the
// stream, and the layer opens the output again on the new default.
struct DefaultWatch : IMMNotificationClient {
    std::atomic<bool>* changed = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == __uuidof(IUnknown) || id == __uuidof(IMMNotificationClient)) {
            *out = static_cast<IMMNotificationClient*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives as long as the output; registered only while the stream's thread runs.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override {
        if (flow == eRender && role == eConsole) changed->store(true);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }
};

struct WasapiOutput {
    std::thread thread;
    HANDLE quit = nullptr;              // set by close: the thread ends
    std::atomic<bool> lost{false};      // the device went away or the default changed
    std::atomic<bool> default_changed{false};
    std::atomic<int> queued{0};         // frames given to the engine and not yet played
    DefaultWatch watch;

    // The thread's answer to open: whether the stream started, and why not.
    std::mutex lock;
    std::condition_variable answered;
    bool answer_ready = false;          // under lock
    bool started = false;               // under lock
    std::string why;                    // under lock
};

WasapiOutput wasapi;

template <typename T>
void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

std::string failure(const char* what, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (error 0x%08lx)", what, static_cast<unsigned long>(result));
    return text;
}

void answer(bool started, const std::string& why) {
    std::lock_guard<std::mutex> guard(wasapi.lock);
    wasapi.started = started;
    wasapi.why = why;
    wasapi.answer_ready = true;
    wasapi.answered.notify_all();
}

// The COM objects of one stream, from the device enumerator to the render client.
struct Stream {
    IMMDeviceEnumerator* devices = nullptr;
    IMMDevice* device = nullptr;
    IAudioClient* client = nullptr;
    IAudioRenderClient* render = nullptr;
    HANDLE ready = nullptr;             // the engine's signal: a period has been played
    UINT32 buffer_frames = 0;
    bool watching = false;

    ~Stream() {
        if (client) client->Stop();
        if (watching) devices->UnregisterEndpointNotificationCallback(&wasapi.watch);
        release(render);
        release(client);
        release(device);
        release(devices);
        if (ready) CloseHandle(ready);
    }
};

// Opens the default device's shared stream; on failure says why.
bool start_stream(Stream& s, const OutputNames& names, std::string* why) {
    HRESULT r = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                 __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&s.devices));
    if (FAILED(r)) return *why = failure("creating the device enumerator", r), false;
    r = s.devices->GetDefaultAudioEndpoint(eRender, eConsole, &s.device);
    if (FAILED(r)) return *why = r == E_NOTFOUND ? "no sound output device" : failure("finding the default device", r), false;
    r = s.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&s.client));
    if (FAILED(r)) return *why = failure("opening the device", r), false;

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 32;
    format.nBlockAlign = channels * sizeof(float);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    // The engine converts the rate and the channels when the device's own format differs; an
    // engine that does not know the flags is asked for the format as it stands.
    constexpr DWORD convert = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    r = s.client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK | convert,
                             buffer_duration, 0, &format, nullptr);
    if (r == E_INVALIDARG)
        r = s.client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                 buffer_duration, 0, &format, nullptr);
    if (FAILED(r)) return *why = failure("opening a float stereo 44100 Hz stream", r), false;

    s.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s.ready) return *why = "creating an event failed", false;
    r = s.client->SetEventHandle(s.ready);
    if (FAILED(r)) return *why = failure("setting the stream's event", r), false;
    r = s.client->GetBufferSize(&s.buffer_frames);
    if (FAILED(r)) return *why = failure("asking the buffer's size", r), false;
    r = s.client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&s.render));
    if (FAILED(r)) return *why = failure("opening the stream's buffer", r), false;

    // The name the volume mixer shows for the program's session.
    IAudioSessionControl* session = nullptr;
    if (SUCCEEDED(s.client->GetService(__uuidof(IAudioSessionControl), reinterpret_cast<void**>(&session)))) {
        wchar_t name[128];
        if (MultiByteToWideChar(CP_UTF8, 0, names.application.c_str(), -1, name, 128) > 0)
            session->SetDisplayName(name, nullptr);
        release(session);
    }

    wasapi.default_changed = false;
    s.watching = SUCCEEDED(s.devices->RegisterEndpointNotificationCallback(&wasapi.watch));
    return true;
}

// Fills what the engine has free with the mix; false when the device has gone.
bool fill(Stream& s, const MixSource& source) {
    UINT32 padding = 0;
    if (FAILED(s.client->GetCurrentPadding(&padding))) return false;
    const UINT32 free_frames = s.buffer_frames - padding;
    if (free_frames > 0) {
        BYTE* data = nullptr;
        if (FAILED(s.render->GetBuffer(free_frames, &data))) return false;
        source.mix(reinterpret_cast<float*>(data), int(free_frames));
        if (FAILED(s.render->ReleaseBuffer(free_frames, 0))) return false;
    }
    wasapi.queued = int(s.buffer_frames);
    return true;
}

void run(MixSource source, OutputNames names) {
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    {
        Stream s;
        std::string why;
        bool ok = start_stream(s, names, &why) && fill(s, source);
        if (ok) {
            const HRESULT r = s.client->Start();
            if (FAILED(r)) ok = false, why = failure("starting the stream", r);
        }
        answer(ok, why);
        const HANDLE waits[] = {wasapi.quit, s.ready};
        while (ok) {
            // Two seconds without a signal: the engine has stopped asking.
            const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 2000);
            if (woke == WAIT_OBJECT_0) break;
            if (woke != WAIT_OBJECT_0 + 1 || wasapi.default_changed || !fill(s, source)) {
                wasapi.lost = true;
                break;
            }
        }
    }
    wasapi.queued = 0;
    if (com) CoUninitialize();
}

bool open(const MixSource& source, const OutputNames& names, std::string* why) {
    if (wasapi.thread.joinable()) return true;
    wasapi.quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wasapi.quit) return *why = "creating an event failed", false;
    wasapi.lost = false;
    wasapi.watch.changed = &wasapi.default_changed;
    {
        std::lock_guard<std::mutex> guard(wasapi.lock);
        wasapi.answer_ready = false;
    }
    wasapi.thread = std::thread(run, source, names);
    std::unique_lock<std::mutex> guard(wasapi.lock);
    wasapi.answered.wait(guard, [] { return wasapi.answer_ready; });
    if (wasapi.started) return true;
    *why = wasapi.why;
    guard.unlock();
    wasapi.thread.join();
    CloseHandle(wasapi.quit);
    wasapi.quit = nullptr;
    return false;
}

void close() {
    if (!wasapi.thread.joinable()) return;
    SetEvent(wasapi.quit);
    wasapi.thread.join();
    CloseHandle(wasapi.quit);
    wasapi.quit = nullptr;
}

bool failed() {
    return wasapi.lost;
}

int queued_frames() {
    return wasapi.queued;
}

}  // namespace

const Output wasapi_output{open, close, failed, queued_frames, nullptr};
