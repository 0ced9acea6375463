/*
 * Wraps text greedily, measuring widths through the caller's callback. The text is cut at its own
 * newlines, then each piece at spaces, and words join the open line while it still fits; a word
 * too wide alone is cut between UTF-8 characters. Finished lines go to one shared output string,
 * and the open line follows at the end of its piece.
 */
#include "gui/text_wrap.hpp"

#include <algorithm>
#include <vector>

namespace gui {

namespace {

// Bytes of the UTF-8 sequence starting with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Appends a word too wide for a line of its own: as many characters a line
// as fit, at least one.
void break_long_word(std::string_view word, float width, const TextMeasure& measure, std::string& out,
                     std::string& line) {
    std::size_t i = 0;
    while (i < word.size()) {
        // The clamp keeps i within the word when its last sequence is cut short.
        std::size_t n = std::min(sequence_length(static_cast<unsigned char>(word[i])), word.size() - i);
        std::string candidate = line;
        candidate.append(word.substr(i, n));
        if (!line.empty() && measure(candidate) > width) {
            out += line;
            out += '\n';
            line.clear();
            // i has not moved: the same character is tried again on the now empty line, which
            // takes it whatever its width, so the loop cannot stall.
            continue;
        }
        line = std::move(candidate);
        i += n;
    }
}

void wrap_line(std::string_view text, float width, const TextMeasure& measure, std::string& out) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // With <=, a trailing space yields a last empty word: "a " gives "a" and "", so the space
    // survives if it fits.
    while (start <= text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? text.size() : space;
        words.push_back(text.substr(start, end - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    std::string line;
    bool line_open = false;  // a word (maybe empty: doubled spaces) is on it
    for (std::string_view word : words) {
        if (line_open) {
            std::string candidate = line + ' ';
            candidate.append(word);
            if (measure(candidate) <= width) {
                line = std::move(candidate);
                continue;
            }
            out += line;
            out += '\n';
            line.clear();
        }
        if (measure(word) <= width) {
            line.assign(word);
        } else {
            // The tail stays open for the next word: at 4 points and one point a byte, "abcdef g"
            // becomes "abcd" and "ef g".
            break_long_word(word, width, measure, out, line);
        }
        line_open = true;
    }
    out += line;
}

}  // namespace

std::string wrap_at_spaces(std::string_view text, float width, const TextMeasure& measure) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        wrap_line(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start), width,
                  measure, out);
        if (nl == std::string_view::npos) break;
        out += '\n';
        start = nl + 1;
    }
    return out;
}

}  // namespace gui
