/*
 * Reads two font files, bakes each at a list of pixel sizes into ImGui's atlas and paints the
 * symbols a file lacks into rectangles reserved for them. The order in load_fonts matters:
 * rectangles are reserved while the faces are added, the build gives them their places, and after
 * that their pixels can be written. The text helpers pass strings through display_text first, so a
 * symbol beyond 16 bits reaches ImGui as the code point under which the atlas holds it. Both sides
 * take that mapping from the table in symbol_glyphs.
 */
#include "gui/fonts.hpp"
#include "gui/text_wrap.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include <imgui.h>
#include <stb_truetype.h>

#include "platform/log.hpp"
#include "platform/utf8.hpp"

namespace gui {

namespace {

constexpr const char* kProportionalFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kMonospaceFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

constexpr float kProportionalSizes[] = {10, 11, 12, 13, 14, 16, 18, 20};
constexpr float kMonospaceSizes[] = {11, 12, 13, 14};

// Latin, Latin-1 and Extended-A, general punctuation (— – … ·), arrows,
// mathematical operators (≥ ≤ ×), technical symbols, box drawing and
// geometric shapes (■ ▶).
const ImWchar glyph_ranges[] = {
    0x0020, 0x017F, 0x2000, 0x206F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2300, 0x23FF, 0x2500, 0x25FF, 0,
};

// info keeps a pointer into bytes, so bytes must not change once stbtt_InitFont has run.
struct FontFile {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
    bool ok = false;
};

// Read once; the atlas keeps pointing into the bytes for the process' life,
// so the cache lives until exit and is destroyed with the other statics.
const FontFile& font_file(const char* path) {
    // Entries are held by pointer, so references handed out earlier stay valid when the vector
    // grows. A file that failed to load is cached as well and is not tried again.
    static std::vector<std::pair<std::string, std::unique_ptr<FontFile>>> cache;
    for (auto& [p, f] : cache)
        if (p == path) return *f;
    auto owned = std::make_unique<FontFile>();
    FontFile* file = owned.get();
    std::ifstream in(path, std::ios::binary);
    if (in) {
        file->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The empty check has to come first, since stb_truetype reads the header without being
        // told the buffer's length.
        file->ok = !file->bytes.empty() &&
                   stbtt_InitFont(&file->info, file->bytes.data(), stbtt_GetFontOffsetForIndex(file->bytes.data(), 0)) != 0;
    }
    cache.emplace_back(path, std::move(owned));
    return *file;
}

// A glyph counts as present when it is both in the ranges baked into the atlas and in the file; a
// glyph of the file outside the ranges would not be baked. U+E000 lies in none of the ranges, so
// it is reported missing and gets painted.
bool has_glyph(const FontFile& file, char32_t cp) {
    if (cp > 0xFFFF) return false;
    bool in_range = false;
    for (const ImWchar* r = glyph_ranges; r[0] != 0; r += 2)
        if (cp >= r[0] && cp <= r[1]) in_range = true;
    return in_range && stbtt_FindGlyphIndex(&file.info, static_cast<int>(cp)) != 0;
}

// Where ImGui puts the baseline of a face of this pixel size.
float baseline(const FontFile& file, float size) {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&file.info, &ascent, &descent, &gap);
    // descent is normally negative, so ascent - descent is the full height, which is scaled to
    // size. With ascent 1900, descent -500 and size 12 the scale is 0.005 and the baseline
    // floor(9.5 + 1) = 10.
    const float scale = size / static_cast<float>(ascent - descent);
    return std::floor(static_cast<float>(ascent) * scale + 1.0f);
}

// Ties a rectangle reserved before the atlas is built to the symbol painted into it afterwards.
struct PendingGlyph {
    int rect = 0;
    Symbol symbol{};
};

struct SymbolBox {
    int width, height;
    float advance;
    ImVec2 offset;
};

// Boxes are fractions of the face's pixel size, rounded to whole pixels. Pause and play stand on
// the baseline: at size 14 they are 8 wide (8.12) and 9 high (8.68), with an advance of 8 + 3 =
// 11.
SymbolBox symbol_box(Symbol symbol, float size, float base) {
    switch (symbol) {
        case Symbol::pause:
        case Symbol::play: {
            const int h = static_cast<int>(std::lround(size * 0.62f));
            const int w = static_cast<int>(std::lround(size * 0.58f));
            return {w, h, static_cast<float>(w) + std::round(size * 0.22f), ImVec2(std::round(size * 0.08f), base - static_cast<float>(h))};
        }
        // The button reaches below the baseline by a tenth of the size: at 14 the box is 11 pixels
        // square and its top is at base - 11 + 1.
        case Symbol::down_button: {
            const int s = static_cast<int>(std::lround(size * 0.8f));
            return {s, s, static_cast<float>(s) + std::round(size * 0.18f),
                    ImVec2(std::round(size * 0.06f), base - static_cast<float>(s) + std::round(size * 0.1f))};
        }
    }
    return {1, 1, 1.0f, ImVec2(0, 0)};
}

// Inside tests for the symbol shapes, in unit coordinates (0..1 both ways,
// y down).
bool inside_triangle(float px, float py, float ax, float ay, float bx, float by, float cx, float cy) {
    // The sign of this cross product tells on which side of the edge the point lies.
    auto edge = [](float x0, float y0, float x1, float y1, float x, float y) { return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0); };
    const float e0 = edge(ax, ay, bx, by, px, py);
    const float e1 = edge(bx, by, cx, cy, px, py);
    const float e2 = edge(cx, cy, ax, ay, px, py);
    // Accepting three signs of either kind makes the winding order of the corners irrelevant; a
    // zero counts points on an edge as inside.
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

// Clamping the point into the rectangle shrunk by r gives the nearest point from which a radius of
// r may reach; beside the straight sides the distance is at most r, so just the corners are cut.
// Both sides must be at least 2 * r long, as std::clamp needs its low bound no higher than its
// high one.
bool inside_rounded_rect(float x, float y, float x0, float y0, float x1, float y1, float r) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const float cx = std::clamp(x, x0 + r, x1 - r);
    const float cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool symbol_covers(Symbol symbol, float x, float y, float stroke) {
    switch (symbol) {
        case Symbol::pause:
            return (x >= 0.08f && x <= 0.38f) || (x >= 0.62f && x <= 0.92f);
        case Symbol::play:
            return inside_triangle(x, y, 0.1f, 0.0f, 0.95f, 0.5f, 0.1f, 1.0f);
        case Symbol::down_button: {
            // The frame is the outer shape minus one inset by stroke. Taking stroke off the inner
            // radius too keeps the band equally wide round the corners; from 0.2 up the inner
            // corners are square.
            const bool frame = inside_rounded_rect(x, y, 0.0f, 0.0f, 1.0f, 1.0f, 0.2f) &&
                               !inside_rounded_rect(x, y, stroke, stroke, 1.0f - stroke, 1.0f - stroke, std::max(0.2f - stroke, 0.0f));
            return frame || inside_triangle(x, y, 0.24f, 0.32f, 0.76f, 0.32f, 0.5f, 0.74f);
        }
    }
    return false;
}

}  // namespace

// An entry beyond U+FFFF needs a 16-bit atlas code point of its own, because load_fonts casts it
// to ImWchar. U+E000 is in Unicode's private use area, so it displaces no standard character.
const std::vector<SymbolGlyph>& symbol_glyphs() {
    static const std::vector<SymbolGlyph> glyphs = {
        {Symbol::play, U'\u25B6', U'\u25B6'},
        {Symbol::pause, U'\u23F8', U'\u23F8'},
        {Symbol::down_button, U'\U0001F53D', U'\uE000'},
    };
    return glyphs;
}

std::vector<std::uint8_t> rasterize_symbol(Symbol symbol, int width, int height) {
    constexpr int kSamples = 4;  // 4 x 4 samples a pixel
    // Negative sizes are raised to 0 before the cast, which would otherwise wrap them to huge
    // counts.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)));
    if (width <= 0 || height <= 0) return out;
    // About 1.4 pixels of frame whatever the size.
    const float stroke = std::clamp(1.4f / static_cast<float>(std::min(width, height)), 0.06f, 0.3f);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of the sub-cells: pixel 0 is sampled at 0.125,
                    // 0.375, 0.625 and 0.875 of its width.
                    const float x = (static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kSamples) / static_cast<float>(width);
                    const float y = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kSamples) / static_cast<float>(height);
                    if (symbol_covers(symbol, x, y, stroke)) ++hits;
                }
            // Hits are scaled to 0..255 with rounding: 8 of 16 give (2040 + 8) / 16 = 128, and 16
            // give 255.
            out[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)] =
                static_cast<std::uint8_t>((hits * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
        }
    }
    return out;
}

std::string display_text(std::string_view s) {
    std::string out;
    // The mapping cannot lengthen the text: U+E000 takes three bytes where the symbol took four.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // Only four-byte sequences can be symbols beyond U+FFFF.
        if (const auto c = platform::decode_utf8(s, i); c && c->length == 4) {
            bool mapped = false;
            for (const auto& g : symbol_glyphs())
                if (g.text_codepoint == c->code_point && g.atlas_codepoint != c->code_point) {
                    platform::append_utf8(out, g.atlas_codepoint);
                    mapped = true;
                }
            if (!mapped) out.append(s.substr(i, 4));
            i += 4;
            continue;
        }
        // Shorter sequences come out intact byte by byte, and malformed bytes are kept as they
        // are, with decoding tried again at the next byte.
        out += s[i];
        ++i;
    }
    return out;
}

void text(std::string_view utf8) {
    const std::string shown = display_text(utf8);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
}

void wrapped_text(std::string_view utf8) { wrapped_text(utf8, ImGui::GetContentRegionAvail().x); }

void wrapped_text(std::string_view utf8, float width) {
    const std::string shown = display_text(utf8);
    // Widths are measured on the mapped text in ImGui's current font, the same text and font that
    // are drawn below, so the line breaks fit.
    const std::string lines = wrap_at_spaces(shown, width, [](std::string_view piece) {
        return ImGui::CalcTextSize(piece.data(), piece.data() + piece.size()).x;
    });
    ImGui::TextUnformatted(lines.data(), lines.data() + lines.size());
}

ImFont* Fonts::get(FontFamily family, float size) const {
    const auto& faces = family == FontFamily::monospace ? monospace_ : proportional_;
    ImFont* best = nullptr;
    float best_distance = 0;
    for (const auto& [s, font] : faces) {
        const float d = std::fabs(s - size);
        // With <= a later entry wins a tie, so the order in which load_fonts adds the faces
        // counts: 15 is 1 away from both 14 and 16, and 16 comes later. The result is null when no
        // face has been loaded.
        if (best == nullptr || d <= best_distance) {
            best = font;
            best_distance = d;
        }
    }
    return best;
}

Fonts load_fonts(ImFontAtlas& atlas) {
    Fonts fonts;
    const FontFile& sans = font_file(kProportionalFile);
    const FontFile& mono = font_file(kMonospaceFile);
    std::vector<PendingGlyph> pending;

    // One missing file switches both families to the built-in font. It is listed under each size,
    // so lookups through get work as usual and find a face.
    if (!sans.ok || !mono.ok) {
        platform::log::warn("gui", "DejaVu fonts not found; using the built-in font",
                            {{"proportional", kProportionalFile}, {"monospace", kMonospaceFile}});
        ImFont* fallback = atlas.AddFontDefault();
        for (float s : kProportionalSizes) fonts.proportional_.emplace_back(s, fallback);
        for (float s : kMonospaceSizes) fonts.monospace_.emplace_back(s, fallback);
        atlas.Build();
        return fonts;
    }

    auto add_faces = [&](const FontFile& file, const auto& sizes, std::vector<std::pair<float, ImFont*>>& out) {
        for (float size : sizes) {
            ImFontConfig config;
            // The bytes belong to the cache in font_file and serve several faces; an atlas that
            // owned them would free them itself.
            config.FontDataOwnedByAtlas = false;
            config.OversampleH = 2;
            config.OversampleV = 1;
            ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(file.bytes.data()),
                                                      static_cast<int>(file.bytes.size()), size, &config, glyph_ranges);
            const float base = baseline(file, size);
            for (const auto& g : symbol_glyphs()) {
                // This is decided per file, so a symbol may come from the font in one family and
                // be painted in the other.
                if (has_glyph(file, g.atlas_codepoint)) continue;
                const SymbolBox box = symbol_box(g.symbol, size, base);
                const int rect = atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(g.atlas_codepoint), box.width,
                                                              box.height, box.advance, box.offset);
                pending.push_back({rect, g.symbol});
            }
            out.emplace_back(size, font);
        }
    };
    // The body face first: ImGui's default font is the atlas' first.
    add_faces(sans, std::initializer_list<float>{kBodyFontSize}, fonts.proportional_);
    // The body size is already in the list and would be baked twice if it were not left out here.
    std::vector<float> others;
    for (float s : kProportionalSizes)
        if (s != kBodyFontSize) others.push_back(s);
    add_faces(sans, others, fonts.proportional_);
    add_faces(mono, kMonospaceSizes, fonts.monospace_);

    atlas.Build();
    unsigned char* pixels = nullptr;
    int tex_w = 0, tex_h = 0;
    // ImGui keeps this 32-bit copy and returns it again on later calls, so symbols painted into it
    // are there when the texture is fetched for upload.
    atlas.GetTexDataAsRGBA32(&pixels, &tex_w, &tex_h);
    for (const PendingGlyph& p : pending) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(p.rect);
        // A rectangle that found no room has no valid position to paint at.
        if (!rect->IsPacked()) continue;
        const auto coverage = rasterize_symbol(p.symbol, rect->Width, rect->Height);
        for (int y = 0; y < rect->Height; ++y)
            for (int x = 0; x < rect->Width; ++x) {
                // Rows of the texture are tex_w texels long, while those of coverage are just the
                // rectangle's width. White with the coverage as alpha lets the symbol take the
                // text colour, as other glyphs do.
                auto* texel = reinterpret_cast<ImU32*>(pixels) + static_cast<std::size_t>(rect->Y + y) * static_cast<std::size_t>(tex_w) + rect->X + x;
                *texel = IM_COL32(255, 255, 255, coverage[static_cast<std::size_t>(y) * rect->Width + x]);
            }
    }
    fonts.from_files_ = true;
    return fonts;
}

}  // namespace gui
