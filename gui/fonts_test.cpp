/*
 * Checks the symbol mapping in texts, the painted shapes at chosen pixels, and the faces that
 * load_fonts puts into the atlas. The first two need no ImGui context, while the face tests create
 * a headless GUI each. The glyph test stops at once with a hint when the DejaVu files are missing.
 */
#include "gui/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/headless.hpp"

namespace {

TEST(DisplayText, MapsDrawnSymbolsBeyondTheBmpOntoTheAtlas) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"🔽", "\xEE\x80\x80"},                      // U+1F53D -> U+E000
        {"a🔽b🔽", "a\xEE\x80\x80" "b\xEE\x80\x80"},
        {"⏸ Pause", "⏸ Pause"},                     // in the 16-bit range: unchanged
        {"Day 1 · 2 — ×", "Day 1 · 2 — ×"},
        {"😀", "😀"},                                // not a drawn symbol: unchanged
        {"\xF0\x9F\x94", "\xF0\x9F\x94"},           // truncated sequence kept as it is
        {"\xF0\x41\x42\x43", "\xF0\x41\x42\x43"},   // broken continuation bytes
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(gui::display_text(c.in), c.want) << c.in;
}

TEST(Symbols, ShapesCoverWhatTheyShould) {
    // At this size pixel i spans i / 20 to (i + 1) / 20 of the shape's unit coordinates.
    const int w = 20, h = 20;
    auto at = [&](const std::vector<std::uint8_t>& cov, int x, int y) { return cov[static_cast<std::size_t>(y) * w + x]; };
    const auto pause = gui::rasterize_symbol(gui::Symbol::pause, w, h);
    // x from 0.20 to 0.25 is well inside the bar from 0.08 to 0.38, so all 16 samples hit.
    EXPECT_EQ(at(pause, 4, 10), 255);   // left bar
    EXPECT_EQ(at(pause, 15, 10), 255);  // right bar
    EXPECT_EQ(at(pause, 10, 10), 0);    // the gap between them
    const auto down = gui::rasterize_symbol(gui::Symbol::down_button, w, h);
    // The stroke is 1.4 / 20 = 0.07, more than the 0.05 of one pixel, so the top row is fully
    // covered here.
    EXPECT_EQ(at(down, 10, 0), 255);   // frame, top edge
    EXPECT_EQ(at(down, 10, 8), 255);   // triangle, wide top
    EXPECT_EQ(at(down, 4, 12), 0);     // beside the triangle's tip
    // y from 0.85 to 0.90 lies between the triangle's tip at 0.74 and the frame's lower band,
    // which starts at 0.93.
    EXPECT_EQ(at(down, 10, 17), 0);    // below the tip, inside the frame
    const auto play = gui::rasterize_symbol(gui::Symbol::play, w, h);
    EXPECT_EQ(at(play, 4, 10), 255);
    EXPECT_EQ(at(play, 18, 2), 0);
    EXPECT_TRUE(gui::rasterize_symbol(gui::Symbol::pause, 0, 5).empty());
}

TEST(Fonts, EveryFaceHasTheGlyphsTheTextsUse) {
    gui::HeadlessGui gui;
    ASSERT_TRUE(gui.fonts().from_font_files()) << "fonts-dejavu-core is needed";
    const ImWchar needed[] = {u'—', u'–', u'×', u'…', u'→', u'≥', u'≤', u'■', u'▶', u'⏸', u'·', u'°', 0xE000, u'A', u'é'};
    for (gui::FontFamily family : {gui::FontFamily::proportional, gui::FontFamily::monospace}) {
        // Sizes that a family was not loaded at, such as monospace 10 and 20, test the closest
        // face instead.
        for (float size : {10.0f, 11.0f, 13.0f, 14.0f, 20.0f}) {
            ImFont* font = gui.fonts().get(family, size);
            ASSERT_NE(font, nullptr);
            // The plain lookup would return the fallback glyph for a missing one and hide the gap.
            for (ImWchar c : needed) EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c << " size " << size;
        }
    }
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], gui.fonts().body());  // the default font
}

TEST(Fonts, ClosestLoadedSize) {
    gui::HeadlessGui gui;
    struct Case {
        gui::FontFamily family;
        float asked, loaded;
    };
    const Case cases[] = {
        {gui::FontFamily::proportional, 13.0f, 13.0f},
        {gui::FontFamily::proportional, 15.0f, 16.0f},  // tie between 14 and 16: the larger
        {gui::FontFamily::proportional, 7.0f, 10.0f},
        {gui::FontFamily::proportional, 40.0f, 20.0f},
        {gui::FontFamily::monospace, 11.0f, 11.0f},
        {gui::FontFamily::monospace, 30.0f, 14.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(gui.fonts().get(c.family, c.asked)->FontSize, c.loaded) << c.asked;
}

}  // namespace
