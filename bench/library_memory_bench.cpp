// What a playlist of 100,000 tracks holds in memory: the heap's growth over reading an m3u of
// 100,000 entries without titles into the playlist, per entry, with no title read yet (paths_B)
// and with every title read and kept (titled_B), against its floor in the same run: the bytes
// of the text itself, each path and each title once (text_B per entry). x_text is titled_B ÷
// text_B; untitled_title_B is what an unread title costs, beside path_B, what its path costs.
// The entries name 1,000 files of a folder round and round, with paths of a library's usual
// length ("…/Artist NN/Album NN/NN Track title NNNN.wav"); each title comes from a file name.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/music_paths.h"
#include "audio/playlist.h"

namespace {

constexpr int library_files = 1000;
constexpr int list_entries = 100000;

double heap_bytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

std::string library_folder() {
    return (std::filesystem::temp_directory_path() / ("tamvisk-library-bench-" + std::to_string(getpid()))).string();
}

// The files (empty: their names are what is measured) and the m3u; returns the m3u's path.
std::string make_library() {
    const std::string root = library_folder();
    std::vector<std::string> names;
    for (int n = 0; n < library_files; ++n) {
        const std::string folder = root + "/Artist " + std::to_string(n % 40) + "/Album " + std::to_string(n % 7);
        std::filesystem::create_directories(folder);
        names.push_back(folder + "/" + std::to_string(n % 20 + 1) + " Track title " + std::to_string(n) + ".wav");
        std::ofstream(names.back()) << "";
    }
    const std::string list = root + "/library.m3u";
    std::ofstream out(list);
    for (int n = 0; n < list_entries; ++n) out << names[std::size_t(n % library_files)] << '\n';
    return list;
}

void BM_LibraryMemory(benchmark::State& state) {
    const std::string list = make_library();
    double paths = 0, titled = 0, text = 0;
    for (auto _ : state) {
        playlist = Playlist{};
        malloc_trim(0);
        const double before = heap_bytes();
        read_playlist_from({list});
        paths = heap_bytes() - before;
        for (std::size_t i = 0; i < playlist.paths.size(); ++i) track_title(i);
        titled = heap_bytes() - before;
        text = 0;
        for (std::size_t i = 0; i < playlist.paths.size(); ++i)
            text += double(playlist.paths[i].size() + playlist.titles[i].size());
    }
    const double entries = double(playlist.paths.size());
    if (entries != list_entries) state.SkipWithError("the m3u did not give every entry");
    state.counters["entries"] = entries;
    state.counters["paths_B"] = paths / entries;
    state.counters["titled_B"] = titled / entries;
    state.counters["text_B"] = text / entries;
    state.counters["x_text"] = titled / text;
    state.counters["title_B"] = (titled - paths) / entries;
    playlist = Playlist{};
    std::filesystem::remove_all(library_folder());
}
BENCHMARK(BM_LibraryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
