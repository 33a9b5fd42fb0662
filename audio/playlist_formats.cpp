// M3U (with the extended #EXTINF lines) and PLS playlists, read from their text, and natural
// path order. Depends on the C++ library and platform/paths.h (how the system writes a path).
#include "audio/playlist_formats.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "platform/paths.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text's lines, without line ends (LF, CR LF or CR) and without a UTF-8 byte-order mark.
std::vector<std::string> lines_of(const std::string& text) {
    // Blank lines stay in the list, because the parsers report a line as its index plus one;
    // dropping them here would shift the numbers after them.
    std::vector<std::string> lines;
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string line;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // CR LF is one line end: without this step the LF would add an empty line and later
            // problems would name too high a line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // A last line without a line end still counts, while a text that closes with one gets no extra
    // empty line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // For "  ab " the first kept index is 2 and the last is 3, so 3 - 2 + 1 = 2 characters are
    // taken.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The -1 for a character that is no hex digit lets local_path tell a percent escape from a plain
// percent sign.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An entry as a local path, or "" with `why` set when it names none.
std::string local_path(const std::string& entry, const std::string& folder, const PathRule& rule, std::string& why) {
    const std::size_t scheme_end = entry.find("://");
    const bool has_scheme =
        scheme_end != std::string::npos && scheme_end > 0 &&
        std::all_of(entry.begin(), entry.begin() + long(scheme_end), [](char c) {
            // The cast is needed because isalnum is undefined for the negative values that bytes
            // from 0x80 up have where char is signed.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    if (!has_scheme) {
        // C file calls end a name at its first zero byte, so such an entry could open another file
        // than the one listed.
        if (entry.find('\0') != std::string::npos) {
            why = "a name with a zero byte in it";
            return "";
        }
        return is_absolute_path(entry, rule) ? entry : folder + entry;
    }
    std::string scheme = entry.substr(0, scheme_end);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::string rest = entry.substr(scheme_end + 3);
    if (scheme != "file" || (rest[0] != '/' && rest.compare(0, 10, "localhost/") != 0)) {
        why = "\"" + entry + "\" is not a local file";
        return "";
    }
    // "localhost" is nine characters, so "localhost/a.mp3" becomes "/a.mp3" with its root slash
    // kept.
    if (rest[0] != '/') rest.erase(0, 9);
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // "%20" gives 2 * 16 + 0 = 32, a space. A percent sign without two hex digits after it is
        // kept as written, so "/100%.mp3" passes unchanged.
        if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
            const char decoded = char(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
            if (decoded == '\0') {
                why = "a name with a zero byte in it";
                return "";
            }
            path += decoded;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // file:///C:/Music/x.mp3 names C:/Music/x.mp3 where paths begin with a drive.
    if (rule.drive_letters && path.size() >= 3 && path[0] == '/' && is_absolute_path(path.substr(1, 2), rule))
        path.erase(0, 1);
    return path;
}

// Turns one entry into either one element of entries or one problem. An empty path from local_path
// is the failure signal, which holds because both parsers pass only non-empty entries; line_number
// counts from 1.
void add_entry(ParsedPlaylist& parsed, std::size_t line_number, const std::string& entry,
               const std::string& title, const std::string& folder, const PathRule& rule) {
    std::string why;
    std::string path = local_path(entry, folder, rule, why);
    if (path.empty())
        parsed.problems.push_back("line " + std::to_string(line_number) + ": " + why + "; left out");
    else
        parsed.entries.push_back({path, title});
}

}  // namespace

// Goes through the lines once, carrying the latest #EXTINF title forward to the next entry line.
// Blank lines and other "#" lines in between leave that title as it is, and a second #EXTINF
// replaces it.
ParsedPlaylist parse_m3u(const std::string& text, const std::string& folder, const PathRule& rule) {
    ParsedPlaylist parsed;
    std::string title;  // from the #EXTINF line just before the entry
    const std::vector<std::string> lines = lines_of(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string line = trim(lines[n]);
        if (line.empty()) continue;
        if (line[0] == '#') {
            // "#EXTINF:<seconds>[ attributes],<title>": the title is everything after the first
            // comma that follows the duration.
            if (line.compare(0, 8, "#EXTINF:") == 0) {
                const std::size_t comma = line.find(',');
                if (comma == std::string::npos)
                    parsed.problems.push_back("line " + std::to_string(n + 1) +
                                              ": #EXTINF without a comma before its title; its title is not used");
                title = comma == std::string::npos ? "" : trim(line.substr(comma + 1));
            }
            continue;
        }
        add_entry(parsed, n + 1, line, title, folder, rule);
        // Cleared even when the entry was left out, so that its title cannot pass to the track
        // after it.
        title.clear();
    }
    return parsed;
}

// Works in two passes: the first gathers FileN and TitleN under their number, whichever comes
// first in the text, and the second hands them to add_entry in rising order of N. Gaps in the
// numbers do no harm, and of two lines with the same key the later wins.
ParsedPlaylist parse_pls(const std::string& text, const std::string& folder, const PathRule& rule) {
    ParsedPlaylist parsed;
    struct Numbered {
        std::size_t line = 0;  // where FileN stood; 0 when there was no FileN
        std::string file;
        std::string title;
    };
    std::map<long, Numbered> numbered;  // entries by their number N, played in that order
    const std::vector<std::string> lines = lines_of(text);
    auto problem = [&](std::size_t n, const std::string& why) {
        parsed.problems.push_back("line " + std::to_string(n + 1) + ": " + why);
    };
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string line = trim(lines[n]);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            std::string section = line;
            std::transform(section.begin(), section.end(), section.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (section != "[playlist]") problem(n, "a section other than [playlist]; ignored");
            continue;
        }
        // The split is at the first equals sign, so a file name or title may hold more of them.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            problem(n, "not a \"key=value\" line; ignored");
            continue;
        }
        std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Splits the trailing number off the key: "title12" becomes "title" and "12", and a key
        // without digits leaves number empty.
        std::size_t digits = key.size();
        while (digits > 0 && is_digit(key[digits - 1])) --digits;
        const std::string name = key.substr(0, digits);
        const std::string number = key.substr(digits);
        if (name == "numberofentries" || name == "version" || name == "length") continue;
        // At most nine digits keeps the value, up to 999999999, within a 32-bit long for strtol
        // below.
        if ((name != "file" && name != "title") || number.empty() || number.size() > 9) {
            problem(n, "\"" + trim(line.substr(0, equals)) + "\" is not a key of a playlist; ignored");
            continue;
        }
        // Creates the record when the number is new; "File1" and "File01" share one, since both
        // convert to 1.
        Numbered& entry = numbered[std::strtol(number.c_str(), nullptr, 10)];
        if (name == "file") {
            entry.file = value;
            entry.line = n + 1;
        } else {
            entry.title = value;
        }
    }
    // Problems found here follow those of the first pass and come in order of N, so the problem
    // list as a whole need not be in line order.
    for (const auto& [number, entry] : numbered) {
        if (entry.line == 0) continue;  // a title without its file
        if (entry.file.empty())
            parsed.problems.push_back("line " + std::to_string(entry.line) + ": File" +
                                      std::to_string(number) + " names no file; left out");
        else
            add_entry(parsed, entry.line, entry.file, entry.title, folder, rule);
    }
    return parsed;
}

// Walks both names together, taking a run of digits as one number wherever both have a digit, and
// lets the first difference decide. Equal names give false, as a sort's comparison must.
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    int zeros_order = 0;  // where all else is equal, fewer leading zeros first: "1" before "01"
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            // Compare the two numbers by value: without leading zeros, the longer is larger.
            std::size_t i_end = i, j_end = j;
            while (i_end < a.size() && is_digit(a[i_end])) ++i_end;
            while (j_end < b.size() && is_digit(b[j_end])) ++j_end;
            // At least one digit is left, so "000" is compared as "0". The digits are never
            // converted to an integer, so a number of any length cannot overflow.
            std::size_t i_first = i, j_first = j;
            while (i_first + 1 < i_end && a[i_first] == '0') ++i_first;
            while (j_first + 1 < j_end && b[j_first] == '0') ++j_first;
            const std::size_t i_length = i_end - i_first, j_length = j_end - j_first;
            // "2" has one digit and "10" has two, so "track 2" comes before "track 10".
            if (i_length != j_length) return i_length < j_length;
            // With equal lengths, comparing the digits as text gives the order of their values.
            const int order = a.compare(i_first, i_length, b, j_first, j_length);
            if (order != 0) return order < 0;
            // Only the first difference in zeros is remembered, and it counts only if the rest of
            // the names ties: "01" against "1" is 2 digits against 1, giving 1, so "01" comes
            // later.
            if (zeros_order == 0 && i_end - i != j_end - j) zeros_order = i_end - i < j_end - j ? -1 : 1;
            i = i_end;
            j = j_end;
            continue;
        }
        // Compared as unsigned so that bytes from 0x80 up, as in UTF-8 names, sort after ASCII
        // even where char is signed.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // At least one name is used up here, so the one with nothing left comes first: "track" before
    // "track 2".
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return zeros_order < 0;
}
