// The desktop's media server: MPRIS 2 on the session bus over sd-bus, and the names the desktop
// shows for the program (SDL's application and screensaver-inhibitor names).
// Implements: name_application, publish_now_playing, close_media_server, serve_media_server,
// the idle hook PeekMessageA calls (platform/win32/pump_hooks.h). See platform/desktop/desktop.h
// for the commands' way back.
// Approximations: the server runs on the program's thread and only from the message pump, so a
// method call waits for the next PeekMessageA (one frame at most); the bus is never waited on:
// the name is asked for asynchronously, replies and signals are queued and written as the socket
// takes them. After the first failure (no bus, name refused, bus gone) the run goes on without
// a server; it is not tried again. A track's art is handed over as a copy in the user's cache
// folder (platform/desktop/art_cache.h), made when the track or its art changes.
#include "platform/desktop/desktop.h"
#include "platform/desktop/art_cache.h"
#include "platform/report.h"
#include "platform/win32/pump_hooks.h"

#include <SDL.h>
#include <systemd/sd-bus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>

namespace {

const char object_path[] = "/org/mpris/MediaPlayer2";
const char root_interface[] = "org.mpris.MediaPlayer2";
const char player_interface[] = "org.mpris.MediaPlayer2.Player";
const int requests_per_pump = 64;  // bus messages taken per PeekMessageA at most

struct MediaServer {
    // Names, from name_application.
    std::string display_name = "SDL Application";
    std::string desktop_entry = "sdl";
    // The connection.
    sd_bus* bus = nullptr;        // null: not connected (not yet, or given up)
    bool given_up = false;        // a failure has been said; no second try this run
    std::string bus_name;         // the name asked for, or owned
    sd_bus_slot* name_request = nullptr;  // the RequestName call in flight
    sd_bus_slot* objects = nullptr;       // the two interfaces' tables
    // What the program last published.
    bool published = false;
    NowPlaying now = {};
    std::string title;
    std::string path;
    std::string artists;  // a multi-string without its closing NUL: each artist ended by a NUL
    std::string album;
    std::string art_uri;  // the copy of the art in the cache folder; "" for none
};

MediaServer server;

void drop_connection() {
    server.name_request = sd_bus_slot_unref(server.name_request);
    server.objects = sd_bus_slot_unref(server.objects);
    // Closed without flushing: a bus that does not read must not keep the program waiting.
    if (server.bus) server.bus = sd_bus_close_unref(server.bus);
}

void give_up(const char* format, int error) {
    report_problem("desktop", format, std::strerror(-error));
    server.given_up = true;
    drop_connection();
}

// --- Commands back to the program ------------------------------------------------------------

int post_command(sd_bus_message* call, int command) {
    if (IsWindow(server.now.window))
        PostMessageA(server.now.window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(server.now.window),
                     MAKELPARAM(0, command | FAPPCOMMAND_OEM));
    return sd_bus_reply_method_return(call, "");
}

int on_play(sd_bus_message* m, void*, sd_bus_error*) { return post_command(m, APPCOMMAND_MEDIA_PLAY); }
int on_pause(sd_bus_message* m, void*, sd_bus_error*) { return post_command(m, APPCOMMAND_MEDIA_PAUSE); }
int on_play_pause(sd_bus_message* m, void*, sd_bus_error*) { return post_command(m, APPCOMMAND_MEDIA_PLAY_PAUSE); }
int on_stop(sd_bus_message* m, void*, sd_bus_error*) { return post_command(m, APPCOMMAND_MEDIA_STOP); }
int on_next(sd_bus_message* m, void*, sd_bus_error*) { return post_command(m, APPCOMMAND_MEDIA_NEXTTRACK); }
int on_previous(sd_bus_message* m, void*, sd_bus_error*) { return post_command(m, APPCOMMAND_MEDIA_PREVIOUSTRACK); }
int on_quit(sd_bus_message* m, void*, sd_bus_error*) { return post_command(m, APPCOMMAND_CLOSE); }

int on_raise(sd_bus_message* m, void*, sd_bus_error*) {
    HWND window = server.now.window;
    // The window procedure may minimise the window again on its way back (its display mode is
    // re-entered first); the task bar would then be clicked a second time.
    for (int tries = 0; tries < 2 && IsIconic(window); ++tries) ShowWindow(window, SW_RESTORE);
    SetFocus(window);
    return sd_bus_reply_method_return(m, "");
}

// Without seeking the position cannot be moved; MPRIS asks for the call to be ignored.
int on_ignored(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a "file://" URI (host empty or "localhost"), percent escapes decoded; "" with
// `why` set when the URI is not such a URI or names no path.
std::string file_uri_path(const std::string& uri, const char*& why) {
    std::string rest;
    if (uri.rfind("file:///", 0) == 0)
        rest = uri.substr(7);
    else if (uri.rfind("file://localhost/", 0) == 0)
        rest = uri.substr(16);
    else {
        why = "only file:// URIs can be played";
        return "";
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        const int high = i + 2 < rest.size() ? hex_digit(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? hex_digit(rest[i + 2]) : -1;
        if (high < 0 || low < 0) {
            why = "a \"%\" in it is not followed by two hexadecimal digits";
            return "";
        }
        if (high == 0 && low == 0) {
            why = "it holds %00, a zero byte, which no file name can hold";
            return "";
        }
        path += char(high * 16 + low);
        i += 2;
    }
    return path;
}

int on_open_uri(sd_bus_message* m, void*, sd_bus_error* error) {
    const char* uri = nullptr;
    int r = sd_bus_message_read(m, "s", &uri);
    if (r < 0) return r;
    const char* problem = nullptr;
    const std::string path = file_uri_path(uri, problem);
    struct stat info {};
    if (!problem && stat(path.c_str(), &info) != 0)
        problem = std::strerror(errno);
    else if (!problem && !S_ISREG(info.st_mode))
        problem = "not a regular file";
    if (problem) {
        report_problem("desktop", "OpenUri \"%s\" refused: %s", printable(uri).c_str(), problem);
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "%s: %s", uri, problem);
    }
    COPYDATASTRUCT data = {OPEN_FILE_COPYDATA, DWORD(path.size() + 1), const_cast<char*>(path.c_str())};
    switch (SendMessageA(server.now.window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data))) {
    case OPEN_FILE_PLAYS: return sd_bus_reply_method_return(m, "");
    case OPEN_FILE_NOTHING_PLAYABLE:
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "%s: not a kind of file Tamvisk plays, or it names none", uri);
    case OPEN_FILE_NONE_OPENS:
        return sd_bus_error_setf(error, SD_BUS_ERROR_FAILED, "%s: no track in it can be played; what played plays on", uri);
    case OPEN_FILE_SHOW_ENDING:
        report_problem("desktop", "OpenUri \"%s\" refused: the show is ending", printable(uri).c_str());
        return sd_bus_error_setf(error, SD_BUS_ERROR_FAILED, "%s: the show is ending", uri);
    case OPEN_FILE_INTRO_RUNNING:
        report_problem("desktop", "OpenUri \"%s\" refused: the intro is running; try again once the show has begun",
                       printable(uri).c_str());
        return sd_bus_error_setf(error, SD_BUS_ERROR_FAILED,
                                 "%s: the intro is running; try again once the show has begun", uri);
    default: return sd_bus_error_setf(error, SD_BUS_ERROR_FAILED, "%s cannot be played", uri);
    }
}

// --- Properties --------------------------------------------------------------------------------

int get_true(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 1);
}
int get_false(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
}
int get_rate(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", 1.0);
}
int get_identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", server.display_name.c_str());
}
int get_desktop_entry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", server.desktop_entry.c_str());
}
int get_uri_schemes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "as", 1, "file");
}
// What platform/sound opens (libsndfile): WAV, AIFF, AU, FLAC, Ogg Vorbis, Opus, MP3.
int get_mime_types(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "as", 11, "audio/x-wav", "audio/wav", "audio/x-aiff", "audio/basic",
                                 "audio/flac", "audio/x-flac", "audio/ogg", "audio/x-vorbis+ogg", "audio/opus",
                                 "audio/x-opus+ogg", "audio/mpeg");
}

const char* status_name(int status) {
    switch (status) {
    case NOW_PLAYING_PLAYING: return "Playing";
    case NOW_PLAYING_PAUSED: return "Paused";
    default: return "Stopped";
    }
}

int get_status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", status_name(server.now.status));
}
int get_position(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "x", std::int64_t(server.now.position_microseconds));
}
int get_volume(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", server.now.volume);
}

// A file's URI, of its absolute path.
std::string file_uri(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char folder[4096];
        if (getcwd(folder, sizeof folder)) absolute = std::string(folder) + "/" + path;
    }
    return absolute_file_uri(absolute);
}

// Text as the bus takes it. sd-bus refuses a string that is not UTF-8 as it checks it (no overlong
// forms, no surrogates, nothing beyond U+10FFFF, no U+FDD0 to U+FDEF, no U+xFFFE or U+xFFFF),
// and with it the whole Metadata; a tag, and so a title made from it, may hold such characters.
// Each becomes U+FFFD.
std::string bus_text(const std::string& text) {
    const std::size_t length = text.size();
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < length;) {
        const unsigned char lead = b[i];
        std::size_t size = 0;  // of the character this byte begins; 0: it begins none
        if (lead < 0x80)
            size = 1;
        else if (lead >= 0xC2 && lead < 0xE0)
            size = 2;
        else if (lead >= 0xE0 && lead < 0xF0)
            size = 3;
        else if (lead >= 0xF0 && lead < 0xF5)
            size = 4;
        std::uint32_t code = size == 1 ? lead : lead & (0xFFu >> (size + 1));
        bool whole = size != 0 && i + size <= length;  // the lead and all its continuation bytes
        for (std::size_t k = 1; whole && k < size; ++k) {
            whole = (b[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        const bool valid = whole && code >= least[size] && code < 0x110000 && (code & 0xFFFFF800u) != 0xD800 &&
                           !(code >= 0xFDD0 && code <= 0xFDEF) && (code & 0xFFFE) != 0xFFFE;
        if (valid) out.append(text, i, size);
        else out += replacement;
        // A character sd-bus refuses is replaced whole; a broken sequence byte by byte.
        i += whole ? size : 1;
    }
    return out;
}

int append_entry(sd_bus_message* reply, const char* key, const char* type, ...) {
    int r = sd_bus_message_open_container(reply, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(reply, "s", key);
    if (r >= 0) r = sd_bus_message_open_container(reply, 'v', type);
    if (r >= 0) {
        va_list values;
        va_start(values, type);
        r = sd_bus_message_appendv(reply, type, values);
        va_end(values);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

// "xesam:artist": a list of strings, one for each artist.
int append_artists(sd_bus_message* reply) {
    int r = sd_bus_message_open_container(reply, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(reply, "s", "xesam:artist");
    if (r >= 0) r = sd_bus_message_open_container(reply, 'v', "as");
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "s");
    for (std::size_t at = 0; r >= 0 && at < server.artists.size(); at = server.artists.find('\0', at) + 1)
        r = sd_bus_message_append(reply, "s", bus_text(server.artists.c_str() + at).c_str());
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

int get_metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r < 0 || !server.published) return r < 0 ? r : sd_bus_message_close_container(reply);
    const std::string track_id = "/org/tamvisk/track/" + std::to_string(server.now.track);
    r = append_entry(reply, "mpris:trackid", "o", track_id.c_str());
    if (r >= 0) r = append_entry(reply, "xesam:title", "s", bus_text(server.title).c_str());
    if (r >= 0) r = append_entry(reply, "xesam:url", "s", file_uri(server.path).c_str());
    if (r >= 0 && !server.artists.empty()) r = append_artists(reply);
    if (r >= 0 && !server.album.empty()) r = append_entry(reply, "xesam:album", "s", bus_text(server.album).c_str());
    if (r >= 0 && !server.art_uri.empty()) r = append_entry(reply, "mpris:artUrl", "s", server.art_uri.c_str());
    if (r >= 0 && server.now.length_microseconds >= 0)
        r = append_entry(reply, "mpris:length", "x", std::int64_t(server.now.length_microseconds));
    if (r < 0) return r;
    return sd_bus_message_close_container(reply);
}

int set_volume(sd_bus* bus, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error* error) {
    double volume = 0;
    int r = sd_bus_message_read(value, "d", &volume);
    if (r < 0) return r;
    // NaN is no level at all: refused, and the volume stays as it was.
    if (std::isnan(volume)) {
        report_problem("desktop", "Volume NaN refused: a volume is a number from 0 to 1");
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Volume must be a number from 0 to 1, not NaN");
    }
    volume = volume < 0 ? 0 : (volume > 1 ? 1 : volume);
    // Told as the keys are: the program sets its own volume when the message comes.
    if (server.now.window)
        PostMessageA(server.now.window, DESKTOP_VOLUME_MESSAGE, WPARAM(std::lround(volume * DESKTOP_VOLUME_FULL)), 0);
    if (server.now.volume != volume) {
        server.now.volume = volume;
        sd_bus_emit_properties_changed(bus, object_path, player_interface, "Volume", nullptr);
    }
    return 1;
}

// Rate stays 1: MinimumRate and MaximumRate allow nothing else.
int set_rate(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error*) {
    double rate = 0;
    int r = sd_bus_message_read(value, "d", &rate);
    return r < 0 ? r : 1;
}

const sd_bus_vtable root_table[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", on_raise, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", on_quit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", get_false, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", get_identity, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("DesktopEntry", "s", get_desktop_entry, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", get_uri_schemes, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", get_mime_types, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable player_table[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", on_next, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", on_previous, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", on_pause, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", on_play_pause, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", on_stop, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", on_play, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", on_ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", on_ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", on_open_uri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", get_status, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", get_rate, set_rate, 0, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Metadata", "a{sv}", get_metadata, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", get_volume, set_volume, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Position", "x", get_position, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", get_rate, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", get_rate, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoNext", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoPrevious", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanPlay", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanPause", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanSeek", "b", get_false, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanControl", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// --- The connection ----------------------------------------------------------------------------

// DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER and _ALREADY_OWNER: the name is ours.
bool name_is_ours(std::uint32_t reply) { return reply == 1 || reply == 4; }

int on_name_reply(sd_bus_message* reply, void*, sd_bus_error*);

void ask_for_name(const std::string& name) {
    server.bus_name = name;
    server.name_request = sd_bus_slot_unref(server.name_request);
    // Not queued: a name another instance holds is answered at once, and a second name is asked for.
    int r = sd_bus_call_method_async(server.bus, &server.name_request, "org.freedesktop.DBus",
                                     "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                                     on_name_reply, nullptr, "su", name.c_str(), 4u /* DO_NOT_QUEUE */);
    if (r < 0) give_up("the media controls' bus name cannot be asked for (%s); the desktop cannot control the show", r);
}

int on_name_reply(sd_bus_message* reply, void*, sd_bus_error*) {
    server.name_request = sd_bus_slot_unref(server.name_request);
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    std::uint32_t answer = 0;
    if (!error && sd_bus_message_read(reply, "u", &answer) >= 0 && name_is_ours(answer)) return 0;
    const std::string first = "org.mpris.MediaPlayer2." + server.desktop_entry;
    if (!error && server.bus_name == first) {
        // Another instance has it: a second one is told apart by its process id.
        ask_for_name(first + ".instance" + std::to_string(getpid()));
        return 0;
    }
    report_problem("desktop", "the session bus refused the name %s (%s); the desktop cannot control the show",
                   server.bus_name.c_str(), error ? error->message : "taken");
    server.given_up = true;
    // Dropped at the next pump: the bus is inside this callback now.
    return 0;
}

void connect_to_bus() {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) {
        report_problem("desktop", "no session bus (%s); the desktop cannot control the show", std::strerror(-r));
        server.given_up = true;
        return;
    }
    server.bus = bus;
    r = sd_bus_add_object_vtable(bus, &server.objects, object_path, root_interface, root_table, nullptr);
    if (r >= 0) r = sd_bus_add_object_vtable(bus, nullptr, object_path, player_interface, player_table, nullptr);
    if (r < 0) {
        give_up("the media controls cannot be offered on the session bus (%s)", r);
        return;
    }
    ask_for_name("org.mpris.MediaPlayer2." + server.desktop_entry);
}

bool differs(const char* a, const std::string& b) { return b != (a ? a : ""); }

// The length of a multi-string's bytes up to its closing NUL (each string's own NUL counted).
std::size_t multi_string_length(const char* list) {
    if (!list) return 0;
    const char* end = list;
    while (*end) end += std::strlen(end) + 1;
    return std::size_t(end - list);
}

bool differs_multi(const char* list, const std::string& kept) {
    const std::size_t length = multi_string_length(list);
    return length != kept.size() || (length && std::memcmp(list, kept.data(), length) != 0);
}

// What describes the track beyond its title and file: artists, album, art.
void keep_description(const NowPlaying& now) {
    server.artists.assign(now.artists ? now.artists : "", multi_string_length(now.artists));
    server.album = now.album ? now.album : "";
    server.art_uri = now.art ? cached_art_uri(now.art, now.art_size) : "";
}

}  // namespace

void name_application(const ApplicationNames& names) {
    set_idle_hook(serve_media_server);
    server.display_name = names.display_name;
    server.desktop_entry = names.desktop_entry;
    // SDL names the application after this in the screensaver inhibitor. The sound output is
    // named by the program itself (name_sound_output).
    SDL_SetHint(SDL_HINT_APP_NAME, names.display_name);
    SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, names.activity);
}

void publish_now_playing(const NowPlaying& now) {
    set_idle_hook(serve_media_server);
    if (server.given_up) return;
    if (!server.bus) {
        server.now = now;  // before the name is asked for, so the first question finds it
        server.title = now.title ? now.title : "";
        server.path = now.path ? now.path : "";
        server.published = true;
        connect_to_bus();
        // No picture is kept for a desktop that cannot be told.
        if (!server.given_up) keep_description(now);
        return;
    }
    const bool status = now.status != server.now.status;
    const bool metadata = now.track != server.now.track || differs(now.title, server.title) ||
                          differs(now.path, server.path) || differs_multi(now.artists, server.artists) ||
                          differs(now.album, server.album) || now.art != server.now.art ||
                          now.art_size != server.now.art_size ||
                          now.length_microseconds != server.now.length_microseconds;
    const bool volume = now.volume != server.now.volume;
    server.now = now;
    if (metadata) {
        server.title = now.title ? now.title : "";
        server.path = now.path ? now.path : "";
        keep_description(now);
    }
    if (!status && !metadata && !volume) return;
    const char* changed[4] = {};
    int count = 0;
    if (status) changed[count++] = "PlaybackStatus";
    if (metadata) changed[count++] = "Metadata";
    if (volume) changed[count++] = "Volume";
    char** names = const_cast<char**>(changed);
    sd_bus_emit_properties_changed_strv(server.bus, object_path, player_interface, names);
}

void serve_media_server() {
    // A request being served (OpenUri's long scan) may pump messages: the bus is not served
    // again from inside it, which sd-bus refuses.
    static bool serving = false;
    if (!server.bus || serving) return;
    serving = true;
    for (int taken = 0; taken < requests_per_pump && !server.given_up; ++taken) {
        const int r = sd_bus_process(server.bus, nullptr);
        if (r == 0) break;
        if (r < 0) {
            give_up("the session bus has gone (%s); the desktop can no longer control the show", r);
            serving = false;
            return;
        }
    }
    serving = false;
    if (server.given_up) drop_connection();
}

void close_media_server() {
    drop_connection();
    server.given_up = true;
}
