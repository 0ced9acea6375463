/*
 * Checks the painter helpers, the geometric ones with plain numbers and those that need fonts or a
 * draw list inside a headless GUI frame. Triangulations are judged by covered area, triangle count
 * and index range rather than by the exact triples, so a different but valid choice of ears still
 * passes. The area helpers work out the expected values from the outline alone. The last test
 * inspects the recorded draw commands and renders nothing.
 */
#include "gui/paint.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "gui/headless.hpp"

namespace {

// Shoelace formula; the absolute value makes the result the same for either winding.
double area(const std::vector<ImVec2>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const ImVec2 u = p[i], v = p[(i + 1) % p.size()];
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return std::fabs(a) / 2;
}

// Each triangle counts with its unsigned area, so overlapping or spilling triangles raise the sum
// above the polygon's own area.
double triangles_area(const std::vector<ImVec2>& p, const std::vector<std::uint32_t>& t) {
    double a = 0;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) a += area({p[t[i]], p[t[i + 1]], p[t[i + 2]]});
    return a;
}

// The expected counts are corners minus two: 10 corners of the star give 8 triangles, 12 of the
// comb give 10.
TEST(Triangulate, CoversSimplePolygonsExactly) {
    struct Case {
        const char* what;
        std::vector<ImVec2> points;
        std::size_t triangles;
    };
    // Area 6: a 4 by 1 foot and a 1 by 2 stem. The corner at (1, 1) is the reflex one and can
    // never be an ear.
    const std::vector<ImVec2> l_shape = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {0, 3}};
    std::vector<ImVec2> l_reversed(l_shape.rbegin(), l_shape.rend());
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, 1},
        {"square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 2},
        {"L shape (concave)", l_shape, 4},
        {"L shape, other winding", l_reversed, 4},
        {"star (five reflex corners)",
         {{480, 140}, {500, 180}, {540, 180}, {505, 200}, {520, 240}, {480, 215}, {440, 240}, {455, 200}, {420, 180}, {460, 180}},
         8},
        {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 10},
    };
    for (const Case& c : cases) {
        const auto t = gui::triangulate_polygon(c.points);
        EXPECT_EQ(t.size(), c.triangles * 3) << c.what;
        EXPECT_NEAR(triangles_area(c.points, t), area(c.points), 1e-6) << c.what;
        for (std::uint32_t i : t) EXPECT_LT(i, c.points.size());
    }
}

// For these outlines only whole triples and valid indices are required, as a covered area is not
// well defined for all of them. The bow tie's signed sum is 0, so its ring keeps its order; corner
// 0 is clipped as an ear and the other three points form the second triangle.
TEST(Triangulate, DegenerateInputsEndWithoutCrashing) {
    struct Case {
        const char* what;
        std::vector<ImVec2> points;
    };
    const Case cases[] = {
        {"empty", {}},
        {"two points", {{0, 0}, {1, 1}}},
        {"all collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"repeated point", {{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {"bow tie (self-crossing)", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}},
    };
    for (const Case& c : cases) {
        const auto t = gui::triangulate_polygon(c.points);
        EXPECT_EQ(t.size() % 3, 0u) << c.what;
        for (std::uint32_t i : t) EXPECT_LT(i, c.points.size()) << c.what;
    }
    // Skips the clipping loop, and the final cross product is 0, so nothing is emitted.
    EXPECT_TRUE(gui::triangulate_polygon(std::vector<ImVec2>{{0, 0}, {1, 0}, {2, 0}}).empty());
    // The repeated corner does not lose the square's area.
    const std::vector<ImVec2> rep = {{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}};
    // The first ear is 4, 0, 1 with area 2, which is possible only because point 2, equal to point
    // 1, does not block it. Then 2, 3, 4 adds another 2, and the flat rest 1, 2, 4 is left out.
    EXPECT_NEAR(triangles_area(rep, gui::triangulate_polygon(rep)), 4.0, 1e-9);
}

TEST(Dashes, EvenPartsOfTheLine) {
    struct Case {
        int parts;
        std::size_t segments;
    };
    // The count is half the parts rounded up, so 3 parts give 2 dashes and 1 part gives the whole
    // line.
    for (const Case c : {Case{12, 6}, Case{18, 9}, Case{1, 1}, Case{3, 2}, Case{0, 0}}) {
        const auto s = gui::dash_segments(ImVec2(0, 0), ImVec2(12, 24), c.parts);
        EXPECT_EQ(s.size(), c.segments) << c.parts;
    }
    const auto s = gui::dash_segments(ImVec2(0, 0), ImVec2(12, 0), 12);
    EXPECT_FLOAT_EQ(s[0].first.x, 0);
    EXPECT_FLOAT_EQ(s[0].second.x, 1);
    EXPECT_FLOAT_EQ(s[1].first.x, 2);
    // The last dash covers part 10, from 10 to 11; part 11 is a gap.
    EXPECT_FLOAT_EQ(s.back().second.x, 11);
}

TEST(Text, AnchorPlacesTheBox) {
    struct Case {
        gui::Align2 anchor;
        float x, y;
    };
    // With the anchor at (100, 50) and a box of 40 by 20, right alignment gives x = 100 - 40 = 60
    // and bottom alignment y = 50 - 20 = 30.
    const Case cases[] = {
        {gui::kLeftTop, 100, 50},     {gui::kLeftBottom, 100, 30}, {gui::kCenterCenter, 80, 40},
        {gui::kCenterBottom, 80, 30}, {gui::kRightTop, 60, 50},
    };
    for (const Case& c : cases) {
        const ImVec2 o = gui::anchored_origin(ImVec2(100, 50), c.anchor, ImVec2(40, 20));
        EXPECT_FLOAT_EQ(o.x, c.x);
        EXPECT_FLOAT_EQ(o.y, c.y);
    }
}

TEST(Text, DrawnBoxMatchesTheMeasuredSize) {
    gui::HeadlessGui gui;
    gui.frame([&](gui::Frame& f) {
        ImGui::Begin("t");
        ImFont* font = f.fonts().proportional(11);
        const ImVec2 size = gui::text_size(font, 11, "3D view unavailable on this device\nshader failed");
        EXPECT_FLOAT_EQ(size.y, 22.0f);  // two lines of 11 points
        const ImVec4 box = gui::draw_text(ImGui::GetWindowDrawList(), font, 11, ImVec2(200, 100), gui::kCenterCenter,
                                          IM_COL32_WHITE, "3D view unavailable on this device\nshader failed");
        EXPECT_FLOAT_EQ(box.x, 200 - size.x / 2);
        // The bottom edge: the top is 100 - 22 / 2 = 89, and two lines of 11 bring it to 111.
        EXPECT_FLOAT_EQ(box.w, 111.0f);
        ImGui::End();
    });
}

TEST(Text, WrapsAtWordsToTheWidthAndKeepsEveryCharacter) {
    gui::HeadlessGui gui;
    gui.frame([&](gui::Frame& f) {
        ImFont* font = f.fonts().proportional(18);
        const std::string error =
            "Generation failed: loading business definitions: /data/halvane/businesses/bakery.json: business `bakery` "
            "references unknown world resource `clay`";
        struct Case {
            std::string text;
            float width;
        };
        const Case cases[] = {
            {error, 400.0f},
            {error, 120.0f},
            {"Supercalifragilisticexpialidocious", 60.0f},  // one word wider than the line
            {"two lines\nalready", 2000.0f},
            {"", 100.0f},
        };
        for (const Case& c : cases) {
            const std::string wrapped = gui::wrap_to_width(font, 18, c.text, c.width);
            std::size_t start = 0;
            std::string joined;
            // `<=` lets an empty text or an empty last line pass through once. When no newline is
            // left, `stop` is the size, so `start` moves past it and the loop ends.
            while (start <= wrapped.size()) {
                const std::size_t stop = std::min(wrapped.find('\n', start), wrapped.size());
                const std::string line = wrapped.substr(start, stop - start);
                // A one-character line may be wider than a very narrow width.
                if (line.size() > 1) {
                    // Half a point over the width is accepted.
                    EXPECT_LE(gui::text_size(font, 18, line).x, c.width + 0.5f) << line;
                }
                joined += line;
                start = stop + 1;
            }
            std::string expected = c.text;
            // Wrapping may trade a space for a line break, so both are removed from the two sides;
            // all other characters must survive in order.
            std::erase_if(expected, [](char ch) { return ch == ' ' || ch == '\n'; });
            std::erase_if(joined, [](char ch) { return ch == ' ' || ch == '\n'; });
            EXPECT_EQ(joined, expected) << c.width;
        }
        EXPECT_EQ(gui::wrap_to_width(font, 18, "short", 400.0f), "short");
        const std::string three_lines = gui::wrap_to_width(font, 18, error, 400.0f);
        // Two breaks make three lines.
        EXPECT_GE(std::count(three_lines.begin(), three_lines.end(), '\n'), 2);
    });
}

TEST(Colors, PremultipliedBackToStraight) {
    // The blue channel shows the rounding: (255 + 64) / 128 gives 2.
    EXPECT_EQ(gui::from_premultiplied({100, 50, 1, 128}), IM_COL32(199, 100, 2, 128));
    EXPECT_EQ(gui::from_premultiplied({65, 65, 65, 65}), IM_COL32(255, 255, 255, 65));  // white at opacity 65
    EXPECT_EQ(gui::from_premultiplied({9, 9, 9, 0}), IM_COL32(0, 0, 0, 0));
    EXPECT_EQ(gui::from_premultiplied({10, 20, 30, 255}), IM_COL32(10, 20, 30, 255));
}

TEST(Paint, CallbacksGoIntoTheDrawListAroundImagesAndGlPaint) {
    gui::HeadlessGui gui;
    // Declared after `gui`, so the texture is destroyed before the GUI it was loaded through.
    const gui::Texture tex = gui.textures().load("t", gui::ColorImage{1, 1, {{1, 1, 1, 255}}});
    bool painted = false;
    ImDrawData* data = gui.frame([&](gui::Frame&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(100, 100));
        ImGui::Begin("p");
        ImDrawList* list = ImGui::GetWindowDrawList();
        gui::draw_image(list, tex, ImVec2(0, 0), ImVec2(10, 10));
        gui::add_gl_paint(list, ImVec2(0, 0), ImVec2(10, 10), [&](const gui::GlPaintInfo&) { painted = true; });
        ImGui::End();
    });
    int callbacks = 0, images = 0;
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
            // The reset command is a special non-null marker, so it counts as a callback here. The
            // image is recognised by its texture, and commands without indices are ignored.
            if (cmd.UserCallback != nullptr) ++callbacks;
            else if (cmd.TextureId == tex.id() && cmd.ElemCount > 0) ++images;
        }
    EXPECT_EQ(callbacks, 4);  // blend mode + reset, paint + reset
    EXPECT_EQ(images, 1);
    EXPECT_FALSE(painted);  // only a renderer runs them
}

}  // namespace
