/*
 * Turns a list of plot items into an interactive ImGui widget. show_plot works from per-plot state
 * kept between frames: while that state is automatic the bounds are fitted to the visible items,
 * and a pan or zoom stores bounds of its own until a double-click. The frame rectangle depends on
 * the width of the y labels, so ticks come before mouse handling, and drawing, legend and hover
 * text follow with the updated bounds. Drawing and hit testing both go through to_screen, so what
 * is hovered matches what is drawn.
 */
#include "gui/plot.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "gui/fonts.hpp"
#include "gui/paint.hpp"

namespace gui {

// Reads the base of `below` as well as its value, so a stack has to be built from the bottom up.
// With a lower bar at base 1 and value 5, the upper one starts at 6. Bars past the end of `below`
// keep the base they had.
void stack_on(PlotBars& bars, const PlotBars& below) {
    for (std::size_t i = 0; i < bars.bars.size() && i < below.bars.size(); ++i) {
        bars.bars[i].base = below.bars[i].base + below.bars[i].value;
    }
}

const std::string& item_name(const PlotItem& item) {
    return std::visit([](const auto& v) -> const std::string& { return v.name; }, item);
}

namespace {

// Hiding goes by name, not by index, so items that share a name are hidden and shown together.
bool is_hidden(const std::vector<std::string>& hidden, const std::string& name) {
    return std::find(hidden.begin(), hidden.end(), name) != hidden.end();
}

// Starts inverted, with min above max, which marks an axis that has received no value. Each axis
// skips non-finite values by itself, so a point with an infinite y still counts towards x.
struct Extent {
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    void x(double v) {
        if (!std::isfinite(v)) return;
        min_x = std::min(min_x, v);
        max_x = std::max(max_x, v);
    }
    void y(double v) {
        if (!std::isfinite(v)) return;
        min_y = std::min(min_y, v);
        max_y = std::max(max_y, v);
    }
};

// Makes a range that can be divided by. The empty case must come first: an inverted infinite range
// would also pass the flat test and stay infinite. The negated comparison catches NaN too. An
// ordinary range of 0..10 becomes -0.5..10.5.
void widen(double& lo, double& hi) {
    if (!(lo <= hi)) {
        lo = 0;
        hi = 1;
        return;
    }
    if (hi - lo <= 0) {
        lo -= 0.5;
        hi += 0.5;
        return;
    }
    const double m = (hi - lo) * 0.05;
    lo -= m;
    hi += m;
}

// A divisor for the mappings: a zero, negative, NaN or infinite span becomes 1, so the division
// itself stays defined.
double safe_span(double lo, double hi) {
    const double s = hi - lo;
    return (s > 0 && std::isfinite(s)) ? s : 1.0;
}

}  // namespace

PlotBounds fit_bounds(const std::vector<PlotItem>& items, const std::vector<std::string>& hidden) {
    Extent e;
    for (const PlotItem& item : items) {
        if (is_hidden(hidden, item_name(item))) continue;
        if (const auto* im = std::get_if<PlotImage>(&item)) {
            // Images and bars are given by centre and extent, so both edges are fed in. The order
            // does not matter to Extent, which also lets a bar with a negative value reach below
            // its base.
            e.x(im->center.x - im->size.x / 2);
            e.x(im->center.x + im->size.x / 2);
            e.y(im->center.y - im->size.y / 2);
            e.y(im->center.y + im->size.y / 2);
        } else if (const auto* pts = std::get_if<PlotPoints>(&item)) {
            for (const PlotPoint& p : pts->points) {
                e.x(p.x);
                e.y(p.y);
            }
        } else if (const auto* bars = std::get_if<PlotBars>(&item)) {
            for (const PlotBar& b : bars->bars) {
                e.x(b.x - b.width / 2);
                e.x(b.x + b.width / 2);
                e.y(b.base);
                e.y(b.base + b.value);
            }
        } else if (const auto* line = std::get_if<PlotVLine>(&item)) {
            // A line has no y of its own. A plot holding nothing but lines therefore gets the 0..1
            // default on y.
            e.x(line->x);
        }
    }
    PlotBounds b{e.min_x, e.min_y, e.max_x, e.max_y};
    widen(b.min_x, b.max_x);
    widen(b.min_y, b.max_y);
    return b;
}

// Computes the smallest spacing that keeps ticks min_pixels apart, then rounds it up to a round
// number. A span of 1 over 400 pixels with 64 between ticks gives raw 0.16 and mag 0.1; 0.1 is too
// small, so the step is 0.2. Unusable input gives 1.
double tick_step(double span, double pixels, double min_pixels) {
    if (!(span > 0) || !std::isfinite(span) || !(pixels > 0)) return 1.0;
    const double raw = span * std::max(min_pixels, 1.0) / pixels;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * mag >= raw) return m * mag;
    return 10.0 * mag;
}

// Returns the multiples of step within lo..hi. Each is computed as k * step instead of by repeated
// addition, so rounding errors do not build up. The small slack at the end keeps a last tick that
// rounding pushed just past hi, and the cap of 1000 bounds the work when step is tiny against the
// range.
std::vector<double> ticks(double lo, double hi, double step) {
    std::vector<double> out;
    if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || hi < lo) return out;
    const double first = std::ceil(lo / step);
    for (double k = first; out.size() < 1000; k += 1) {
        const double v = k * step;
        if (v > hi + step * 1e-9) break;
        out.push_back(v);
    }
    return out;
}

std::string default_tick_label(double value, double step) {
    // A tick meant to be zero can come out as a tiny negative number, which would print as -0.0.
    if (std::fabs(value) < step * 1e-9) value = 0;
    // Uses as many decimals as the step's leading digit needs: a step of 0.05 has a log10 of about
    // -1.3, floored to -2, so 2 decimals; a step of 200 gives -2, clamped to 0. The 1e-9 keeps a
    // power of ten from being floored one too low.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 10);
    return fmt::format("{:.{}f}", value, decimals);
}

// Maps min_y to the bottom edge r.w and max_y to the top edge r.y. Points outside the bounds land
// outside the rectangle and are not clamped, so callers cull or clip them.
ImVec2 to_screen(const PlotBounds& b, ImVec4 r, PlotPoint p) {
    const double tx = (p.x - b.min_x) / safe_span(b.min_x, b.max_x);
    const double ty = (p.y - b.min_y) / safe_span(b.min_y, b.max_y);
    return ImVec2(static_cast<float>(r.x + tx * (r.z - r.x)), static_cast<float>(r.w - ty * (r.w - r.y)));
}

// The inverse of to_screen, using the same safe_span so the two agree on flat bounds. The lower
// limit on width and height avoids dividing by zero in a collapsed frame.
PlotPoint to_plot(const PlotBounds& b, ImVec4 r, ImVec2 s) {
    const double w = std::max(r.z - r.x, 1e-6f);
    const double h = std::max(r.w - r.y, 1e-6f);
    return {b.min_x + (s.x - r.x) / w * safe_span(b.min_x, b.max_x), b.min_y + (r.w - s.y) / h * safe_span(b.min_y, b.max_y)};
}

// Divides the distance from the anchor to each edge by the factor, which leaves the anchor at the
// same fraction of the range. With 0..10, anchor 2.5 and factor 2 the result is 1.25..6.25, the
// anchor still a quarter of the way along. A factor that is not positive and finite changes
// nothing.
PlotBounds zoom_about(const PlotBounds& b, PlotPoint a, double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return b;
    return {a.x - (a.x - b.min_x) / factor, a.y - (a.y - b.min_y) / factor, a.x + (b.max_x - a.x) / factor,
            a.y + (b.max_y - a.y) / factor};
}

std::optional<std::size_t> hovered_item(const std::vector<PlotItem>& items, const PlotBounds& b, ImVec4 rect, ImVec2 m,
                                        const std::vector<std::string>& hidden) {
    std::optional<std::size_t> best;
    float best_d = INFINITY;
    auto consider = [&](std::size_t i, float d) {
        // Accepting an equal distance lets the later item win, which is also the one drawn on top.
        if (d <= best_d) {
            best_d = d;
            best = i;
        }
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PlotItem& item = items[i];
        if (is_hidden(hidden, item_name(item))) continue;
        if (const auto* pts = std::get_if<PlotPoints>(&item)) {
            const float reach = pts->radius + 3.0f;
            float nearest = INFINITY;
            for (const PlotPoint& p : pts->points) {
                const ImVec2 s = to_screen(b, rect, p);
                const float d = std::hypot(s.x - m.x, s.y - m.y);
                nearest = std::min(nearest, d);
            }
            // The whole series competes with its nearest marker, so it is considered at most once.
            if (nearest <= reach) consider(i, nearest);
        } else if (const auto* bars = std::get_if<PlotBars>(&item)) {
            for (const PlotBar& bar : bars->bars) {
                const ImVec2 a = to_screen(b, rect, {bar.x - bar.width / 2, bar.base});
                const ImVec2 c = to_screen(b, rect, {bar.x + bar.width / 2, bar.base + bar.value});
                // The corners are sorted because y is flipped on screen and a negative value turns
                // the bar over.
                if (m.x >= std::min(a.x, c.x) && m.x <= std::max(a.x, c.x) && m.y >= std::min(a.y, c.y) && m.y <= std::max(a.y, c.y)) {
                    // Being inside a bar counts as distance 0, so it beats a marker or line that
                    // is merely near the pointer.
                    consider(i, 0.0f);
                    break;
                }
            }
        } else if (const auto* line = std::get_if<PlotVLine>(&item)) {
            const float d = std::fabs(to_screen(b, rect, {line->x, 0}).x - m.x);
            if (d <= 4.0f) consider(i, d);
        }
    }
    return best;
}

namespace {

// What a plot remembers between frames. While `automatic` is set the bounds are recomputed each
// frame; once it is cleared they are the user's view and stay put.
struct PlotState {
    PlotBounds bounds;
    bool automatic = true;
    std::vector<std::string> hidden;
};

// Returns the state for an id, creating the default on first use. The map is emptied when the
// current ImGui context differs from the last one seen, so state is not carried between contexts.
// Adding other ids leaves the returned reference valid; clearing the map does not.
PlotState& plot_state(ImGuiID id) {
    static ImGuiContext* context = nullptr;
    static std::unordered_map<ImGuiID, PlotState> states;
    if (context != ImGui::GetCurrentContext()) {
        states.clear();
        context = ImGui::GetCurrentContext();
    }
    return states[id];
}

// The legend colour. Bars use their stroke, and images, which have no colour of their own, fall
// back to the text colour.
ImU32 item_color(const PlotItem& item) {
    if (const auto* p = std::get_if<PlotPoints>(&item)) return p->color;
    if (const auto* b = std::get_if<PlotBars>(&item)) return b->stroke;
    if (const auto* l = std::get_if<PlotVLine>(&item)) return l->color;
    return ImGui::GetColorU32(ImGuiCol_Text);
}

void draw_item(ImDrawList* list, const PlotItem& item, const PlotBounds& b, ImVec4 r) {
    if (const auto* im = std::get_if<PlotImage>(&item)) {
        // The top left corner on screen takes the larger y, because plot y grows upwards.
        const ImVec2 a = to_screen(b, r, {im->center.x - im->size.x / 2, im->center.y + im->size.y / 2});
        const ImVec2 c = to_screen(b, r, {im->center.x + im->size.x / 2, im->center.y - im->size.y / 2});
        draw_image(list, im->texture, a, c);
    } else if (const auto* pts = std::get_if<PlotPoints>(&item)) {
        const float rad = pts->radius;
        for (const PlotPoint& p : pts->points) {
            const ImVec2 s = to_screen(b, r, p);
            // Skips markers fully outside the frame; the radius margin keeps those that still
            // overlap its edge.
            if (s.x < r.x - rad || s.x > r.z + rad || s.y < r.y - rad || s.y > r.w + rad) continue;
            if (pts->shape == MarkerShape::square) {
                if (pts->filled) list->AddRectFilled(ImVec2(s.x - rad, s.y - rad), ImVec2(s.x + rad, s.y + rad), pts->color);
                else list->AddRect(ImVec2(s.x - rad, s.y - rad), ImVec2(s.x + rad, s.y + rad), pts->color);
            } else {
                if (pts->filled) list->AddCircleFilled(s, rad, pts->color, 10);
                else list->AddCircle(s, rad, pts->color, 10);
            }
        }
    } else if (const auto* bars = std::get_if<PlotBars>(&item)) {
        for (const PlotBar& bar : bars->bars) {
            const ImVec2 a = to_screen(b, r, {bar.x - bar.width / 2, bar.base + bar.value});
            const ImVec2 c = to_screen(b, r, {bar.x + bar.width / 2, bar.base});
            const ImVec2 mn(std::min(a.x, c.x), std::min(a.y, c.y));
            const ImVec2 mx(std::max(a.x, c.x), std::max(a.y, c.y));
            if (mx.x < r.x || mn.x > r.z || mx.y < r.y || mn.y > r.w) continue;
            list->AddRectFilled(mn, mx, bars->fill);
            list->AddRect(mn, mx, bars->stroke);
        }
    } else if (const auto* line = std::get_if<PlotVLine>(&item)) {
        const float x = to_screen(b, r, {line->x, 0}).x;
        list->AddLine(ImVec2(x, r.y), ImVec2(x, r.w), line->color, line->width);
    }
}

}  // namespace

void show_plot(const Plot& plot, ImVec2 size) {
    ImGui::PushID(plot.id.c_str());
    // Taken inside the pushed plot id, so plots with different ids in one window keep separate
    // state.
    const ImGuiID id = ImGui::GetID("##plot");
    PlotState& state = plot_state(id);
    ImGuiIO& io = ImGui::GetIO();

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    if (size.x <= 0) size.x = std::max(avail.x, 64.0f);
    if (size.y <= 0) size.y = std::max(avail.y, 64.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The button reserves the layout space and captures the left mouse button, so a drag that
    // starts on the plot pans it and does not move the window.
    ImGui::InvisibleButton("##plot-area", size, ImGuiButtonFlags_MouseButtonLeft);
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    // Claims the wheel, so that zooming does not also scroll the surrounding window.
    if (hovered) ImGui::SetItemUsingMouseWheel();

    ImFont* font = ImGui::GetFont();
    const float fs = ImGui::GetFontSize();
    // A y label gets a row above the frame. Below it one row is always kept for tick labels, and a
    // second if there is an x label.
    const float top = origin.y + (plot.y_label.empty() ? 4.0f : fs + 6.0f);
    const float bottom = origin.y + size.y - fs - 6.0f - (plot.x_label.empty() ? 0.0f : fs + 4.0f);
    if (state.automatic) state.bounds = fit_bounds(plot.items, state.hidden);
    // A reference into the stored state, so the pan and zoom assignments below persist to the next
    // frame.
    PlotBounds& b = state.bounds;

    // The y labels set the left margin; they depend only on the height.
    const double y_step = tick_step(b.max_y - b.min_y, std::max(bottom - top, 1.0f), 28.0);
    const std::vector<double> y_ticks = ticks(b.min_y, b.max_y, y_step);
    std::vector<std::string> y_text;
    float label_w = 0;
    for (double v : y_ticks) {
        y_text.push_back(plot.y_ticks ? plot.y_ticks(v, y_step) : default_tick_label(v, y_step));
        label_w = std::max(label_w, text_size(font, fs, y_text.back()).x);
    }
    const ImVec4 r(origin.x + label_w + 8.0f, top, origin.x + size.x - 4.0f, std::max(bottom, top + 1.0f));

    // Interaction: drag pans, scroll zooms about the pointer, a double-click
    // fits everything again.
    const ImVec2 mouse = io.MousePos;
    const bool in_frame = hovered && mouse.x >= r.x && mouse.x <= r.z && mouse.y >= r.y && mouse.y <= r.w;
    if (active && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) {
        // Converts the mouse movement to plot units so the content follows the pointer. In a frame
        // 200 wide showing 0..10, dragging 20 right gives dx = 1 and the view -1..9. The y sign is
        // opposite because screen y grows downwards.
        const double dx = io.MouseDelta.x / std::max(r.z - r.x, 1.0f) * (b.max_x - b.min_x);
        const double dy = io.MouseDelta.y / std::max(r.w - r.y, 1.0f) * (b.max_y - b.min_y);
        b = {b.min_x - dx, b.min_y + dy, b.max_x - dx, b.max_y + dy};
        // Without this the next frame would fit the bounds again and undo the pan.
        state.automatic = false;
    }
    if (in_frame && io.MouseWheel != 0) {
        // The exponential makes steps symmetric: one notch in scales by about 1.105, and one notch
        // out undoes it.
        b = zoom_about(b, to_plot(b, r, mouse), std::exp(io.MouseWheel * 0.1));
        state.automatic = false;
    }
    // Comes after pan and zoom, so it wins if they occur in the same frame. Fitting right here
    // lets this frame already draw the full view.
    if (in_frame && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        state.automatic = true;
        b = fit_bounds(plot.items, state.hidden);
    }

    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 grid = ImGui::GetColorU32(ImGuiCol_Border, 0.6f);
    const ImU32 text_col = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 weak = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    list->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.z, r.w), ImGui::GetColorU32(ImGuiCol_FrameBg));

    const double x_step = tick_step(b.max_x - b.min_x, std::max(r.z - r.x, 1.0f), 64.0);
    for (double v : ticks(b.min_x, b.max_x, x_step)) {
        const float x = to_screen(b, r, {v, 0}).x;
        list->AddLine(ImVec2(x, r.y), ImVec2(x, r.w), grid);
        draw_text(list, font, fs, ImVec2(x, r.w + 3.0f), kCenterTop, weak, plot.x_ticks ? plot.x_ticks(v, x_step) : default_tick_label(v, x_step));
    }
    for (std::size_t i = 0; i < y_ticks.size(); ++i) {
        const float y = to_screen(b, r, {0, y_ticks[i]}).y;
        list->AddLine(ImVec2(r.x, y), ImVec2(r.z, y), grid);
        draw_text(list, font, fs, ImVec2(r.x - 4.0f, y), kRightCenter, weak, y_text[i]);
    }
    if (!plot.x_label.empty()) draw_text(list, font, fs, ImVec2((r.x + r.z) / 2, origin.y + size.y - 2.0f), kCenterBottom, text_col, plot.x_label);
    if (!plot.y_label.empty()) draw_text(list, font, fs, ImVec2(r.x, origin.y + 2.0f), kLeftTop, text_col, plot.y_label);

    // Confines items and legend to the frame; vertical lines rely on it because draw_item does not
    // cull them. The tick and axis labels lie outside the frame and are drawn before it.
    list->PushClipRect(ImVec2(r.x, r.y), ImVec2(r.z, r.w), true);
    for (const PlotItem& item : plot.items) {
        if (!is_hidden(state.hidden, item_name(item))) draw_item(list, item, b, r);
    }

    // Legend: one entry a name, top right; a click shows or hides the items.
    bool over_legend = false;
    if (plot.legend) {
        // Built without looking at the hidden list, so a hidden item keeps its entry and can be
        // shown again. The first item with a name sets the colour, and unnamed items get no entry.
        std::vector<std::pair<std::string, ImU32>> entries;
        for (const PlotItem& item : plot.items) {
            const std::string& name = item_name(item);
            if (name.empty()) continue;
            if (std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == name; }))
                entries.emplace_back(name, item_color(item));
        }
        if (!entries.empty()) {
            float w = 0;
            for (const auto& e : entries) w = std::max(w, text_size(font, fs, e.first).x);
            const float row = fs + 2.0f;
            // The box is w + 24 wide: text starts 20 in, after the marker, and 4 remain on the
            // right.
            const ImVec2 lmin(r.z - w - 30.0f, r.y + 6.0f);
            const ImVec2 lmax(r.z - 6.0f, lmin.y + row * static_cast<float>(entries.size()) + 8.0f);
            list->AddRectFilled(lmin, lmax, ImGui::GetColorU32(ImGuiCol_PopupBg, 0.85f), 3.0f);
            over_legend = in_frame && mouse.x >= lmin.x && mouse.x <= lmax.x && mouse.y >= lmin.y && mouse.y <= lmax.y;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const auto& [name, color] = entries[i];
                const float y = lmin.y + 4.0f + row * static_cast<float>(i);
                const bool shown = !is_hidden(state.hidden, name);
                const ImVec2 c(lmin.x + 10.0f, y + row / 2);
                if (shown) list->AddCircleFilled(c, 4.0f, color, 10);
                else list->AddCircle(c, 4.0f, color, 10);
                draw_text(list, font, fs, ImVec2(lmin.x + 20.0f, y + row / 2), kLeftCenter, shown ? text_col : weak, name);
                // Acts on release, and only if the pointer stayed within 3 points of the press, so
                // a pan that ends over the legend toggles nothing. The half-open row test gives a
                // click on a boundary to one entry. Items are already drawn by now, so the change
                // shows in the next frame.
                if (over_legend && mouse.y >= y && mouse.y < y + row && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                    io.MouseDragMaxDistanceSqr[0] < 9.0f) {
                    if (shown) state.hidden.push_back(name);
                    else std::erase(state.hidden, name);
                }
            }
        }
    }
    list->PopClipRect();

    // No tooltip while dragging or over the legend, which would otherwise report the items behind
    // it.
    if (in_frame && !over_legend && !active) {
        const PlotPoint pointer = to_plot(b, r, mouse);
        const auto hit = hovered_item(plot.items, b, r, mouse, state.hidden);
        const std::string* name = hit ? &item_name(plot.items[*hit]) : nullptr;
        // A custom formatter is called even when nothing is hit, with a null name, so it can still
        // describe the position.
        const std::string label = plot.hover ? plot.hover(name, pointer) : (name ? *name : std::string());
        if (!label.empty()) {
            ImGui::BeginTooltip();
            text(label);
            ImGui::EndTooltip();
        }
    }
    ImGui::PopID();
}

}  // namespace gui
