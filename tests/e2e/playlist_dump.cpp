// Prints music/music.cfg (of the current folder) as the program reads it, or with PATHs the
// playlist the program makes of them, one entry a line:
// "<path>\t<title>\t<UTF-8|Windows-1252>\t<opens|cannot play>": the title in UTF-8, the code
// page its bytes are read in, and whether the sound layer opens the file for playing. Used by
// make_playlist_e2e.sh to read back what make-playlist wrote, and by music_paths_e2e.sh.
// Depends on the playlist reader and platform/sound; run it with SDL_AUDIODRIVER=dummy.
#include <cstdio>

#include <string>
#include <vector>

#include "audio/music_paths.h"
#include "audio/playlist.h"
#include "platform/sound/bass.h"

int main(int argc, char** argv) {
    if (argc > 1) read_playlist_from(std::vector<std::string>(argv + 1, argv + argc));
    else read_playlist();
    BASS_Init(-1, 44100, 0, nullptr);
    for (size_t i = 0; i < playlist.paths.size(); ++i) {
        HSTREAM stream = BASS_StreamCreateFile(FALSE, playlist.paths[i].c_str(), 0, 0, 0);
        const std::string& title = track_title(i);
        std::printf("%s\t%s\t%s\t%s\n", playlist.paths[i].c_str(), title_as_utf8(title).c_str(),
                    title_code_page(title) == CP_UTF8 ? "UTF-8" : "Windows-1252",
                    stream ? "opens" : "cannot play");
        BASS_StreamFree(stream);
    }
    return 0;
}
