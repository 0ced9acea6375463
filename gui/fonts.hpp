#pragma once
// The fonts of both programs: DejaVu Sans (proportional) and DejaVu Sans
// Mono at a few pixel sizes, with the symbols no installed font has (⏸, and
// 🔽 which lies beyond the 16-bit code points ImGui indexes) painted into
// the atlas as glyphs of their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace gui {

enum class FontFamily : std::uint8_t { proportional, monospace };

// Size of the default (body) font, in points.
inline constexpr float kBodyFontSize = 14.0f;

class Fonts {
public:
    // The loaded face of the family whose size is closest to `size` (the
    // larger one on a tie). Draw with it at `size` itself.
    ImFont* get(FontFamily family, float size) const;
    ImFont* proportional(float size) const { return get(FontFamily::proportional, size); }
    ImFont* monospace(float size) const { return get(FontFamily::monospace, size); }
    ImFont* body() const { return proportional(kBodyFontSize); }
    // False when the DejaVu files were missing and ImGui's built-in font
    // stands in for every face.
    bool from_font_files() const { return from_files_; }

private:
    friend Fonts load_fonts(ImFontAtlas& atlas);
    std::vector<std::pair<float, ImFont*>> proportional_;
    std::vector<std::pair<float, ImFont*>> monospace_;
    bool from_files_ = false;
};

// Adds every face to the atlas, builds it and paints the drawn symbols.
// Never fails: without the font files it falls back to ImGui's own font
// and logs a warning.
Fonts load_fonts(ImFontAtlas& atlas);

// Symbols painted as glyphs where a font lacks them.
enum class Symbol : std::uint8_t { play, pause, down_button };

struct SymbolGlyph {
    Symbol symbol;
    char32_t text_codepoint;   // as written in the texts
    char32_t atlas_codepoint;  // where the atlas keeps it (16-bit)
};
const std::vector<SymbolGlyph>& symbol_glyphs();

// The text as the atlas can show it: drawn symbols beyond U+FFFF are
// mapped onto their atlas code points; everything else is unchanged.
// Use it for every text that may hold such a symbol ("🔽").
std::string display_text(std::string_view utf8);

// ImGui::TextUnformatted of display_text(text).
void text(std::string_view utf8);
// The same, wrapped at the right edge of the space left on the line (a
// table cell's, in a table), so a long line is never cut; lines break only
// at spaces (text_wrap.hpp), so a number stays whole.
void wrapped_text(std::string_view utf8);
// Wrapped at `width` points.
void wrapped_text(std::string_view utf8, float width);

// Coverage (0..255) of a symbol drawn into width x height pixels, row-major.
std::vector<std::uint8_t> rasterize_symbol(Symbol symbol, int width, int height);

}  // namespace gui
