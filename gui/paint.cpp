/*
 * Turns images, OpenGL paints, text, dashes and polygons into ImGui draw list commands. Geometry
 * is appended at once, while a GL paint is kept in a process-wide list and its draw command
 * carries only a raw pointer to the entry, which run_paint reads when a renderer reaches the
 * command. The entries must therefore stay until the frame's draw data is done with, and
 * release_paint_callbacks ends their life. Commands that change GL state are followed by ImGui's
 * reset command, so later geometry is drawn with the renderer's usual state.
 */
#include "gui/paint.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <epoxy/gl.h>
#include <imgui_internal.h>

#include "gui/fonts.hpp"
#include "gui/text_wrap.hpp"

namespace gui {

ImU32 from_premultiplied(Color32 c) {
    if (c.a == 0) return IM_COL32(0, 0, 0, 0);
    auto un = [&](std::uint8_t v) {
        // Half the divisor is added to round to nearest: 100 at alpha 128 gives (25500 + 64) / 128
        // = 199.
        const int x = (static_cast<int>(v) * 255 + c.a / 2) / c.a;
        // A channel above its alpha would pass 255: 200 at alpha 100 gives 510, which the cast
        // alone would wrap to 254.
        return static_cast<std::uint8_t>(std::min(x, 255));
    };
    return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
}

namespace {

void premultiplied_blend(const ImDrawList*, const ImDrawCmd*) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // The source factor is one because the colour already contains its alpha; multiplying by alpha
    // again would darken translucent texels.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

struct PaintEntry {
    std::function<void(const GlPaintInfo&)> paint;
    ImVec2 min;
    ImVec2 max;
    std::uint64_t content = 0;
};

// Entries are held by pointer so that their addresses stay put when the vector grows; draw
// commands of the current frame point at them.
std::vector<std::unique_ptr<PaintEntry>>& paint_entries() {
    static std::vector<std::unique_ptr<PaintEntry>> entries;
    return entries;
}

void run_paint(const ImDrawList*, const ImDrawCmd* cmd) {
    const auto* entry = static_cast<const PaintEntry*>(cmd->UserCallbackData);
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 scale = io.DisplayFramebufferScale;
    const int fb_w = static_cast<int>(io.DisplaySize.x * scale.x);
    const int fb_h = static_cast<int>(io.DisplaySize.y * scale.y);
    // Rounds outwards to whole pixels and flips y, as ImGui counts from the top and OpenGL from
    // the bottom. At scale 2 in a framebuffer 200 high, y from 10 to 20.25 becomes 20 to 41, so
    // the box starts at 159 and is 21 high.
    auto to_gl = [&](ImVec2 mn, ImVec2 mx, int out[4]) {
        const int x0 = static_cast<int>(std::floor(mn.x * scale.x));
        const int x1 = static_cast<int>(std::ceil(mx.x * scale.x));
        const int y0 = static_cast<int>(std::floor(mn.y * scale.y));
        const int y1 = static_cast<int>(std::ceil(mx.y * scale.y));
        out[0] = x0;
        out[1] = fb_h - y1;
        out[2] = std::max(x1 - x0, 0);
        out[3] = std::max(y1 - y0, 0);
    };
    GlPaintInfo info;
    info.rect_min = entry->min;
    info.rect_max = entry->max;
    info.pixels_per_point = scale.x;
    info.framebuffer_width = fb_w;
    info.framebuffer_height = fb_h;
    to_gl(entry->min, entry->max, info.viewport);
    const ImVec2 cmin(std::max(entry->min.x, cmd->ClipRect.x), std::max(entry->min.y, cmd->ClipRect.y));
    // The outer max keeps a rectangle that misses the clip from turning inside out: x from 0 to 10
    // against a clip starting at 20 gives 20 to 20, an empty width.
    const ImVec2 cmax(std::max(cmin.x, std::min(entry->max.x, cmd->ClipRect.z)), std::max(cmin.y, std::min(entry->max.y, cmd->ClipRect.w)));
    to_gl(cmin, cmax, info.clip);
    glViewport(info.viewport[0], info.viewport[1], info.viewport[2], info.viewport[3]);
    glEnable(GL_SCISSOR_TEST);
    glScissor(info.clip[0], info.clip[1], info.clip[2], info.clip[3]);
    // A fully clipped paint is skipped, though viewport and scissor have changed by then; the
    // reset command queued by add_gl_paint covers both cases.
    if (info.clip[2] > 0 && info.clip[3] > 0 && entry->paint) entry->paint(info);
}

}  // namespace

void draw_image(ImDrawList* list, void* texture_id, ImVec2 min, ImVec2 max, ImVec2 uv0, ImVec2 uv1, Color32 tint) {
    if (texture_id == nullptr) return;
    // A callback gets a draw command of its own, so the blend change, the image and the reset run
    // in exactly this order and the image is not merged with earlier geometry.
    list->AddCallback(premultiplied_blend, nullptr);
    // The tint goes to the vertices as it is: with premultiplied blending the
    // texel times a premultiplied tint is the premultiplied result.
    list->AddImage(texture_id, min, max, uv0, uv1, IM_COL32(tint.r, tint.g, tint.b, tint.a));
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void draw_image(ImDrawList* list, const Texture& texture, ImVec2 min, ImVec2 max, ImVec2 uv0, ImVec2 uv1, Color32 tint) {
    draw_image(list, texture.id(), min, max, uv0, uv1, tint);
}

void add_gl_paint(ImDrawList* list, ImVec2 min, ImVec2 max, std::function<void(const GlPaintInfo&)> paint,
                  std::uint64_t content) {
    auto entry = std::make_unique<PaintEntry>(PaintEntry{std::move(paint), min, max, content});
    // The pointer is taken before ownership moves into the list below; moving a unique_ptr does
    // not move the object, so it stays valid.
    list->AddCallback(run_paint, entry.get());
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    paint_entries().push_back(std::move(entry));
}

// Draw data that still holds run_paint commands must not be rendered or passed to gl_paint_content
// after this, as its entry pointers dangle.
void detail::release_paint_callbacks() { paint_entries().clear(); }

std::optional<std::uint64_t> detail::gl_paint_content(const ImDrawCmd& cmd) {
    // The function address tells GL paints from the blend and reset callbacks. A paint added
    // without a content key yields 0, not nullopt.
    if (cmd.UserCallback != run_paint || cmd.UserCallbackData == nullptr) return std::nullopt;
    return static_cast<const PaintEntry*>(cmd.UserCallbackData)->content;
}

ImVec2 text_size(ImFont* font, float size, std::string_view text) {
    if (font == nullptr) font = ImGui::GetFont();
    const std::string shown = display_text(text);
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, shown.data(), shown.data() + shown.size());
}

ImVec2 anchored_origin(ImVec2 pos, Align2 anchor, ImVec2 size) {
    auto shift = [](Align a, float extent) {
        switch (a) {
            case Align::min: return 0.0f;
            case Align::center: return extent * 0.5f;
            case Align::max: return extent;
        }
        return 0.0f;
    };
    return ImVec2(pos.x - shift(anchor.x, size.x), pos.y - shift(anchor.y, size.y));
}

ImVec4 draw_text(ImDrawList* list, ImFont* font, float size, ImVec2 pos, Align2 anchor, ImU32 color, std::string_view text) {
    if (font == nullptr) font = ImGui::GetFont();
    const std::string shown = display_text(text);
    const char* begin = shown.data();
    const char* end = begin + shown.size();
    const ImVec2 box = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end);
    const ImVec2 origin = anchored_origin(pos, anchor, box);
    float y = origin.y;
    const char* line = begin;
    // Runs at least once, and a trailing newline yields a final empty line. The exit test comes
    // before the step past the newline, so `line` never moves beyond `end`.
    while (true) {
        const char* stop = std::find(line, end, '\n');
        // The box is as wide as the widest line, so each line is measured again to align it. In a
        // box of 100 a line of 60 moves right by 20 when centred and by 40 when right-aligned.
        const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line, stop).x;
        float x = origin.x;
        if (anchor.x == Align::center) x += (box.x - w) * 0.5f;
        if (anchor.x == Align::max) x += box.x - w;
        if (stop != line) list->AddText(font, size, ImVec2(x, y), color, line, stop);
        // One line is `size` high, the same step CalcTextSizeA uses, so the lines fill the
        // measured box. Blank lines advance too.
        y += size;
        if (stop == end) break;
        line = stop + 1;
    }
    return ImVec4(origin.x, origin.y, origin.x + box.x, origin.y + box.y);
}

std::string wrap_to_width(ImFont* font, float size, std::string_view text, float width) {
    if (font == nullptr) font = ImGui::GetFont();
    // Zero and negative widths count as one point. Each piece is measured with the font and size
    // the caller will draw with.
    return wrap_at_spaces(text, std::max(width, 1.0f), [&](std::string_view piece) {
        return font->CalcTextSizeA(size, FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size()).x;
    });
}

std::vector<std::pair<ImVec2, ImVec2>> dash_segments(ImVec2 a, ImVec2 b, int parts) {
    std::vector<std::pair<ImVec2, ImVec2>> out;
    // Also keeps `at` from dividing by zero.
    if (parts <= 0) return out;
    auto at = [&](int i) {
        const float t = static_cast<float>(i) / static_cast<float>(parts);
        return ImVec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    };
    // Since i < parts, i + 1 never passes the end point. An odd count ends with a dash at b, an
    // even one with a gap: 3 parts draw the first and last third, 12 parts stop at 11/12.
    for (int i = 0; i < parts; i += 2) out.emplace_back(at(i), at(i + 1));
    return out;
}

void dashed_line(ImDrawList* list, ImVec2 a, ImVec2 b, int parts, ImU32 color, float width) {
    for (const auto& [p, q] : dash_segments(a, b, parts)) list->AddLine(p, q, color, width);
}

namespace {

// Positive when the path a, b, c turns the way a polygon of positive area does, zero when the
// points are collinear or b doubles a neighbour. Widening to double before subtracting limits
// rounding.
double cross(ImVec2 a, ImVec2 b, ImVec2 c) {
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - b.y) -
           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - b.x);
}

// Needs a, b, c in positive orientation, which the ear test ensures first. Points on an edge count
// as inside.
bool in_triangle(ImVec2 p, ImVec2 a, ImVec2 b, ImVec2 c) {
    const double d0 = cross(a, b, p);
    const double d1 = cross(b, c, p);
    const double d2 = cross(c, a, p);
    return d0 >= 0 && d1 >= 0 && d2 >= 0;
}

bool same(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// Clips one ear at a time from a ring of indices, so the triples refer to the caller's points even
// when the ring is reversed. A simple polygon without flat corners gives n - 2 triangles.
std::vector<std::uint32_t> triangulate_polygon(std::span<const ImVec2> p) {
    std::vector<std::uint32_t> out;
    const std::size_t n = p.size();
    if (n < 3) return out;
    // Twice the signed area; only its sign is used.
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ImVec2 a = p[i];
        const ImVec2 b = p[(i + 1) % n];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    std::vector<std::uint32_t> ring(n);
    for (std::size_t i = 0; i < n; ++i) ring[i] = static_cast<std::uint32_t>(i);
    // Clip ears in the orientation of positive area: convex corners turn
    // with a positive cross product.
    if (area < 0) std::reverse(ring.begin(), ring.end());
    while (ring.size() > 3) {
        const std::size_t m = ring.size();
        bool clipped = false;
        for (std::size_t i = 0; i < m && !clipped; ++i) {
            const std::uint32_t ia = ring[(i + m - 1) % m];
            const std::uint32_t ib = ring[i];
            const std::uint32_t ic = ring[(i + 1) % m];
            const ImVec2 a = p[ia], b = p[ib], c = p[ic];
            if (cross(a, b, c) <= 0) continue;
            bool blocked = false;
            for (std::uint32_t k : ring) {
                if (k == ia || k == ib || k == ic) continue;
                // A different index at the same position as a corner would count as inside and
                // block the ear, so doubled points are passed over.
                if (same(p[k], a) || same(p[k], b) || same(p[k], c)) continue;
                if (in_triangle(p[k], a, b, c)) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) continue;
            out.insert(out.end(), {ia, ib, ic});
            // `m` is out of date after this, so the scan stops and the outer loop starts again
            // with the shorter ring.
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        if (clipped) continue;
        // No ear: drop a corner without area (collinear or doubled point) if
        // there is one; otherwise the outline crosses itself, and a fan over
        // what is left keeps the fill bounded and the loop finite.
        bool dropped = false;
        for (std::size_t i = 0; i < m && !dropped; ++i) {
            if (cross(p[ring[(i + m - 1) % m]], p[ring[i]], p[ring[(i + 1) % m]]) == 0) {
                ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
                dropped = true;
            }
        }
        if (dropped) continue;
        for (std::size_t i = 1; i + 1 < ring.size(); ++i) out.insert(out.end(), {ring[0], ring[i], ring[i + 1]});
        return out;
    }
    // Three-point input comes straight here. A flat remainder adds nothing, so the result can be
    // empty.
    if (cross(p[ring[0]], p[ring[1]], p[ring[2]]) != 0) out.insert(out.end(), {ring[0], ring[1], ring[2]});
    return out;
}

void fill_polygon(ImDrawList* list, std::span<const ImVec2> points, ImU32 color) {
    const std::vector<std::uint32_t> tris = triangulate_polygon(points);
    if (tris.empty() || (color & IM_COL32_A_MASK) == 0) return;
    const ImVec2 uv = list->_Data->TexUvWhitePixel;
    list->PrimReserve(static_cast<int>(tris.size()), static_cast<int>(points.size()));
    // Read after PrimReserve, which may start a new vertex offset and reset the index, and before
    // PrimWriteVtx, which advances it. Exactly the reserved numbers of vertices and indices must
    // be written.
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (const ImVec2& q : points) list->PrimWriteVtx(q, uv, color);
    for (std::uint32_t i : tris) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
}

void stroke_polygon(ImDrawList* list, std::span<const ImVec2> points, ImU32 color, float width) {
    if (points.size() < 2) return;
    list->AddPolyline(points.data(), static_cast<int>(points.size()), color, ImDrawFlags_Closed, width);
}

void stroke_rect_inside(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, ImU32 color, float width) {
    // A stroke is centred on its path, so the path moves in by half the width: at width 2, 0 to 10
    // becomes 1 to 9. The radius shrinks equally, but not below zero.
    const float h = width * 0.5f;
    list->AddRect(ImVec2(min.x + h, min.y + h), ImVec2(max.x - h, max.y - h), color, std::max(rounding - h, 0.0f), 0, width);
}

}  // namespace gui
