// The text form of dialog templates, as resources/<id>-<name>.txt holds them.
// Implements: parse_dialog_template.
// Format: one statement per line; words are separated by blanks; a text is written in double
// quotes (it cannot itself hold a double quote); '#' starts a comment outside a text.
//   dialog <x> <y> <width> <height>          position and size in dialog units (required)
//   caption "<text>"
//   style <flag> ...                          flag names: WS_*, DS_*, as below
//   font <points> "<face>"                    required when the style has DS_SETFONT
//   language <id>                             kept as stated
//   control <id> <class> "<text>" <x> <y> <width> <height> <flag> ...
// Controls come in template order, which is the tab order. The only class is "button", a push
// button (BS_PUSHBUTTON, BS_DEFPUSHBUTTON) or an automatic check box (BS_AUTOCHECKBOX).
// Numbers are decimal; positions lie in -32768..32767, sizes and ids in 0..65535.
#include "platform/win32/dialog_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// One flag word a template may use and the bits it stands for; read_styles compares the names
// exactly, case included.
struct StyleName {
    const char* name;
    DWORD value;
};
const StyleName style_names[] = {
    {"WS_POPUP", WS_POPUP},           {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},       {"WS_CAPTION", WS_CAPTION},
    {"WS_SYSMENU", WS_SYSMENU},       {"WS_TABSTOP", WS_TABSTOP},
    {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_SETFONT", DS_SETFONT},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
};

// A quoted word is kept apart from a bare one with the same characters, so "8" in quotes is a text
// and never a number, and an empty text still counts as a word.
struct Word {
    std::string text;
    bool quoted = false;
};

// Splits one line into words; false with a problem for an unterminated text.
bool split_line(const std::string& line, std::vector<Word>* words, std::string* problem) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // The carriage return counts as a blank, so lines ending in CR LF split the same way.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                *problem = "a text is not closed with \"";
                return false;
            }
            // For caption "OK" the opening quote is at 8 and the closing one at 11, so two
            // characters from 9 are taken and reading resumes at 12. A '#' between the quotes is
            // skipped over here and starts no comment.
            words->push_back({line.substr(i + 1, end - i - 1), true});
            i = end + 1;
        } else {
            std::size_t end = i;
            // A quote or '#' ends a bare word even without a blank before it: 8"Arial" gives the
            // number 8 and then a text.
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' &&
                   line[end] != '"' && line[end] != '#')
                ++end;
            words->push_back({line.substr(i, end - i), false});
            i = end;
        }
    }
    return true;
}

// Writes *out only when the whole word is a number within low..high, both ends included.
bool read_number(const Word& word, long low, long high, int* out, std::string* problem) {
    if (word.quoted || word.text.empty()) {
        *problem = "\"" + word.text + "\" is not a number";
        return false;
    }
    // strtol sets errno on overflow but never clears it, so an earlier error would otherwise make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(word.text.c_str(), &end, 10);
    // Parsing must stop at the end of the word: 12px stops at the p, and a lone minus sign stops
    // where it began.
    if (*end != '\0' || errno != 0) {
        *problem = "\"" + word.text + "\" is not a number";
        return false;
    }
    if (value < low || value > high) {
        *problem = word.text + " is out of range " + std::to_string(low) + ".." + std::to_string(high);
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

// Combines the flags from word `from` onwards. With none there the result is 0, and since *out is
// assigned rather than added to, a later style statement replaces an earlier one.
bool read_styles(const std::vector<Word>& words, std::size_t from, DWORD* out, std::string* problem) {
    DWORD style = 0;
    for (std::size_t i = from; i < words.size(); ++i) {
        bool known = false;
        for (const StyleName& s : style_names) {
            if (!words[i].quoted && words[i].text == s.name) {
                style |= s.value;
                known = true;
            }
        }
        if (!known) {
            *problem = "unknown style \"" + words[i].text + "\"";
            return false;
        }
    }
    *out = style;
    return true;
}

bool read_text(const Word& word, std::string* out, std::string* problem) {
    if (!word.quoted) {
        *problem = "a text must be written in double quotes";
        return false;
    }
    *out = word.text;
    return true;
}

// One statement; false with a problem.
bool read_statement(const std::vector<Word>& w, DialogTemplate* t, bool* has_dialog, std::string* problem) {
    const std::string& keyword = w[0].text;
    // The count includes the keyword, so the message subtracts one: dialog wants 5 words and
    // reports that it takes 4 values. It must run before w[1] and later words are read.
    auto want = [&](std::size_t count, bool or_more) {
        if (w.size() == count || (or_more && w.size() > count)) return true;
        *problem = keyword + " takes " + std::to_string(count - 1) + (or_more ? " or more" : "") + " values";
        return false;
    };
    if (w[0].quoted) {
        *problem = "a statement cannot start with a text";
        return false;
    }
    if (keyword == "dialog") {
        *has_dialog = true;
        // The chain stops at the first failure, so *problem describes the leftmost bad value.
        return want(5, false) && read_number(w[1], -32768, 32767, &t->x, problem) &&
               read_number(w[2], -32768, 32767, &t->y, problem) &&
               read_number(w[3], 0, 65535, &t->width, problem) &&
               read_number(w[4], 0, 65535, &t->height, problem);
    }
    if (keyword == "caption") return want(2, false) && read_text(w[1], &t->caption, problem);
    if (keyword == "style") return read_styles(w, 1, &t->style, problem);
    if (keyword == "font")
        return want(3, false) && read_number(w[1], 1, 100, &t->font_points, problem) &&
               read_text(w[2], &t->font_face, problem);
    if (keyword == "language") return want(2, false) && read_number(w[1], 0, 65535, &t->language, problem);
    if (keyword == "control") {
        DialogItemTemplate item;
        // Eight words guarantee that w[1] to w[7] exist; the flags from w[8] on may be absent.
        if (!want(8, true) || !read_number(w[1], 0, 65535, &item.id, problem)) return false;
        item.window_class = w[2].text;
        if (w[2].quoted || item.window_class != "button") {
            *problem = "unknown control class \"" + item.window_class + "\"";
            return false;
        }
        if (!read_text(w[3], &item.text, problem) || !read_number(w[4], -32768, 32767, &item.x, problem) ||
            !read_number(w[5], -32768, 32767, &item.y, problem) ||
            !read_number(w[6], 0, 65535, &item.width, problem) ||
            !read_number(w[7], 0, 65535, &item.height, problem) || !read_styles(w, 8, &item.style, problem))
            return false;
        // The low four bits hold the button type as a value, not as separate flags; create_dialog
        // applies the same mask to choose the kind of control.
        const DWORD kind = item.style & 0xF;
        if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON && kind != BS_AUTOCHECKBOX) {
            *problem = "control " + std::to_string(item.id) + " is neither a push button nor a check box";
            return false;
        }
        // Ids must be unique because CheckDlgButton and IsDlgButtonChecked stop at the first
        // control with a matching id.
        for (const DialogItemTemplate& other : t->items) {
            if (other.id == item.id) {
                *problem = "control id " + std::to_string(item.id) + " is used twice";
                return false;
            }
        }
        t->items.push_back(item);
        return true;
    }
    *problem = "unknown statement \"" + keyword + "\"";
    return false;
}

}  // namespace

// Parses line by line into a local template and copies it to *out only at the end, so a failed
// parse leaves *out untouched. The search for line ends is bounded by size, so the text needs no
// terminating NUL.
bool parse_dialog_template(const char* text, std::size_t size, DialogTemplate* out, std::string* problem) {
    DialogTemplate t;
    bool has_dialog = false;
    std::size_t start = 0;
    for (int line_number = 1; start < size; ++line_number) {
        const char* newline = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        const std::size_t end = newline ? static_cast<std::size_t>(newline - text) : size;
        const std::string line(text + start, end - start);
        // After a last line without a newline this is size + 1, which ends the loop.
        start = end + 1;
        std::vector<Word> words;
        std::string line_problem;
        // strtol would stop at a NUL and accept the digits before it as the whole number.
        if (line.find('\0') != std::string::npos) {
            line_problem = "the text holds a NUL byte";
        } else if (split_line(line, &words, &line_problem) && !words.empty()) {
            // The result can be ignored because each failure also fills line_problem, which is
            // tested next.
            read_statement(words, &t, &has_dialog, &line_problem);
        }
        if (!line_problem.empty()) {
            *problem = "line " + std::to_string(line_number) + ": " + line_problem;
            return false;
        }
    }
    if (!has_dialog) {
        *problem = "no dialog statement (position and size)";
        return false;
    }
    // Checked after the last line because style and font may come in either order. An empty face
    // name counts as no font.
    if ((t.style & DS_SETFONT) && t.font_face.empty()) {
        *problem = "DS_SETFONT without a font statement";
        return false;
    }
    *out = t;
    return true;
}
