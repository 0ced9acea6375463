/*
 * Turns a snapshot and a view into a list of draw commands and perhaps a tooltip. The steps of one
 * Painter append to a shared result, and their order is the stacking order: images and grids
 * lowest, then routes, movements and wars, then town plans, with markers on top. They share the
 * screen centre, chunk size and world bounds worked out at construction. Settlements are looked up
 * by id in the snapshot, and a link with an end that is not found is skipped. A parcel under the
 * anchor sets the tooltip while the plans are drawn; failing that, the tile there does.
 */
#include "halvane/src/bin/map/painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "halvane/src/bin/map/map_view.hpp"
#include "halvane/src/bin/map/marker_labels.hpp"
#include "halvane/src/bin/map/zones.hpp"
#include "halvane/src/bin/snapshot/lineage_color.hpp"

namespace halvane::viewer {
namespace {

// Expects t in 0 to 1, which the callers ensure by clamping. It keeps 0, 0.5 and 1 where they are
// and flattens the curve at both ends, so a fade starts and stops gently.
float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

// Rounds, then clamps, so that brightening saturates instead of wrapping: 200 * 1.35 = 270 becomes
// 255.
std::uint8_t scale_byte(std::uint8_t v, float f) {
    return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(v) * f), 0.0f, 255.0f));
}

// Alpha is scaled with the colour channels, as premultiplied colours need: the shape fades without
// changing its hue.
Color scaled(Color c, float f) { return Color{scale_byte(c.r, f), scale_byte(c.g, f), scale_byte(c.b, f), scale_byte(c.a, f)}; }

// Counts the bytes that do not continue a UTF-8 sequence, so a three-byte dash counts as one
// character.
std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(std::ranges::count_if(s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Vec2 add(Vec2 a, Vec2 b) { return {a[0] + b[0], a[1] + b[1]}; }
Vec2 lerp(Vec2 a, Vec2 b, float t) { return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t}; }

const Color kBlack = opaque(0, 0, 0);
const Color kWhite = opaque(255, 255, 255);

// Made for a single run. It holds references to the input and its snapshot, so both must outlive
// it, and the snapshot must not be null; paint_map checks that.
class Painter {
public:
    explicit Painter(const PaintInput& in)
        : in_(in), s_(*in.snapshot), c_(in.region.centre()), cs_(static_cast<float>(s_.chunk_size)),
          pc_(cs_ * in.zoom), bounds_(map_world_bounds(s_)) {}

    PaintResult run() {
        world_images();
        chunk_grid();
        tile_grid();
        const SettlementView* selected = in_.selection ? find(*in_.selection) : nullptr;
        // Routes and shipments need only the selected id. The capital and war lines start at the
        // town itself, so they also need its view to be found.
        if (in_.selection) {
            routes();
            shipments();
        }
        armies();
        settler_parties();
        if (selected != nullptr) capital_and_wars(*selected);
        layouts();
        markers();
        // Comes after layouts(), which may already have set a parcel's tooltip; the tile is only
        // the fallback.
        if (!out_.tooltip && in_.tooltip_anchor) {
            out_.tooltip = tile_tooltip(s_, screen_to_map(*in_.tooltip_anchor, c_, in_.pan, in_.zoom));
        }
        // A member is not moved from implicitly on return, so the move is spelled out. It empties
        // the result, which is why run() is good for one call.
        return std::move(out_);
    }

private:
    Vec2 screen(Vec2 map) const { return map_to_screen(map, c_, in_.pan, in_.zoom); }
    Vec2 screen(double x, double y) const { return screen(Vec2{static_cast<float>(x), static_cast<float>(y)}); }
    void put(DrawCommand c) { out_.commands.push_back(std::move(c)); }
    void line(Vec2 a, Vec2 b, Color c, float w) { put(DrawLine{a, b, c, w}); }
    void text(Vec2 at, TextAnchor anchor, float size, Color c, std::string t) {
        put(DrawText{at, anchor, size, c, std::move(t)});
    }
    // Without a measuring callback each character is taken as 0.6 of the font size, so ten
    // characters at size 11 count as 66 points.
    float text_width(float size, std::string_view t) const {
        if (in_.text_width) return in_.text_width(size, t);
        return 0.6f * size * static_cast<float>(code_points(t));
    }
    void dashed(Vec2 a, Vec2 b, int parts, Color c, float w) {
        // Draws every other part, so 12 parts give six dashes with gaps as long as the dashes. The
        // parts are fractions of the line, so the dashes lengthen with it.
        for (int i = 0; i < parts; i += 2) {
            line(lerp(a, b, static_cast<float>(i) / parts), lerp(a, b, static_cast<float>(i + 1) / parts), c, w);
        }
    }

    // A linear search that returns the first match or null. The pointer leads into the snapshot.
    const SettlementView* find(SettlementId id) const {
        for (const auto& v : s_.settlements) {
            if (v.id == id) return &v;
        }
        return nullptr;
    }
    Vec2 link(const SettlementView& v) const { return screen(link_centre(v.chunk_x, v.chunk_y, s_.chunk_size)); }

    void world_images() {
        const Vec2 a = screen(bounds_.min_x, bounds_.min_y);
        const Vec2 b = screen(bounds_.max_x, bounds_.max_y);
        if (in_.overview) put(DrawImage{in_.overview, a, b});
        if (in_.detail && in_.detail->texture) {
            const auto& d = *in_.detail;
            // The size the whole texture covers in tiles, at d.step tiles a texel.
            const double full_x = static_cast<double>(d.width) * d.step;
            const double full_y = static_cast<double>(d.height) * d.step;
            // The lattice can reach past the world's far edge. The quad is cut there and the
            // texture coordinate shortened in proportion: origin 1700 with 400 tiles in a world of
            // 2048 ends at 2048, and uv1 becomes 348 / 400 = 0.87.
            const double end_x = std::min<double>(d.origin_x + full_x, s_.world_tiles.width);
            const double end_y = std::min<double>(d.origin_y + full_y, s_.world_tiles.height);
            // The lattice counts tiles from the world's corner, so the lower bound is added to get
            // map coordinates.
            const Vec2 p0 = screen(d.origin_x + bounds_.min_x, d.origin_y + bounds_.min_y);
            const Vec2 p1 = screen(end_x + bounds_.min_x, end_y + bounds_.min_y);
            const Vec2 uv1{static_cast<float>(std::clamp((end_x - d.origin_x) / full_x, 0.0, 1.0)),
                           static_cast<float>(std::clamp((end_y - d.origin_y) / full_y, 0.0, 1.0))};
            // The blend sets how strongly the detail covers the overview beneath it; 0.5 gives
            // 128.
            const auto alpha = static_cast<std::uint8_t>(std::clamp(std::round(255.0f * d.blend), 0.0f, 255.0f));
            put(DrawImage{d.texture, p0, p1, {0, 0}, uv1, grey(alpha)});
        }
        if (in_.territory) put(DrawImage{in_.territory, a, b});
    }

    void chunk_grid() {
        const std::uint8_t alpha = chunk_grid_alpha(pc_);
        if (alpha == 0) return;
        const Color colour = grey(alpha);
        // Returns the first and last grid line to draw along one axis. The cells are clamped to
        // the world, and the last line is one beyond the last cell because n cells have n + 1
        // edges.
        auto span = [&](float lo, float hi, float centre, float pan, std::int64_t cells) {
            auto index = [&](float edge) {
                // Undoes the pan and zoom, finds the signed chunk, then shifts it to count from 0.
                // With 64 cells of size 32, map coordinate -1024 gives -32 + 32 = 0.
                return static_cast<std::int64_t>(std::floor(((edge - centre) / in_.zoom + pan) / cs_)) + cells / 2;
            };
            const std::int64_t first = std::clamp<std::int64_t>(index(lo), 0, cells - 1);
            const std::int64_t last = std::clamp<std::int64_t>(index(hi), 0, cells - 1);
            return std::array<std::int64_t, 2>{first, last + 1};
        };
        const auto& r = in_.region;
        const std::int64_t W = s_.world_cells.width;
        const std::int64_t H = s_.world_cells.height;
        const auto xs = span(r.min[0], r.max[0], c_[0], in_.pan[0], W);
        for (std::int64_t i = xs[0]; i <= xs[1]; ++i) {
            const float x = (static_cast<float>(i - W / 2) * cs_ - in_.pan[0]) * in_.zoom + c_[0];
            line({x, r.min[1]}, {x, r.max[1]}, colour, 1.0f);
        }
        const auto ys = span(r.min[1], r.max[1], c_[1], in_.pan[1], H);
        for (std::int64_t i = ys[0]; i <= ys[1]; ++i) {
            const float y = (static_cast<float>(i - H / 2) * cs_ - in_.pan[1]) * in_.zoom + c_[1];
            line({r.min[0], y}, {r.max[0], y}, colour, 1.0f);
        }
    }

    void tile_grid() {
        const std::uint8_t alpha = tile_grid_alpha(in_.zoom);
        // Leaving early also spares the loops: zoomed out, the region would span a great many
        // tiles, with a line for each.
        if (alpha == 0) return;
        const Color colour = grey(alpha);
        const auto& r = in_.region;
        const Vec2 lo = screen_to_map(r.min, c_, in_.pan, in_.zoom);
        const Vec2 hi = screen_to_map(r.max, c_, in_.pan, in_.zoom);
        // The visible range is cut to the world's bounds. When the two do not meet, the first
        // index exceeds the last and nothing is drawn.
        const auto x0 = static_cast<std::int64_t>(std::max<double>(std::floor(lo[0]), bounds_.min_x));
        const auto x1 = static_cast<std::int64_t>(std::min<double>(std::ceil(hi[0]), bounds_.max_x));
        for (std::int64_t i = x0; i <= x1; ++i) {
            const float x = screen(static_cast<double>(i), 0.0)[0];
            line({x, r.min[1]}, {x, r.max[1]}, colour, 0.5f);
        }
        const auto y0 = static_cast<std::int64_t>(std::max<double>(std::floor(lo[1]), bounds_.min_y));
        const auto y1 = static_cast<std::int64_t>(std::min<double>(std::ceil(hi[1]), bounds_.max_y));
        for (std::int64_t i = y0; i <= y1; ++i) {
            const float y = screen(0.0, static_cast<double>(i))[1];
            line({r.min[0], y}, {r.max[0], y}, colour, 0.5f);
        }
    }

    void routes() {
        const SettlementId sel = *in_.selection;
        for (const auto& route : s_.route_links) {
            if (route.a != sel && route.b != sel) continue;
            // A route at war is shown even without traffic. Written as a negated comparison so
            // that a NaN intensity is skipped as well.
            if (!route.at_war && !(route.intensity > 0.0f)) continue;
            const auto* a = find(route.a);
            const auto* b = find(route.b);
            if (a == nullptr || b == nullptr) continue;
            const Color colour = route.open ? unmultiplied(80, 190, 225, 105) : unmultiplied(160, 80, 80, 65);
            const Vec2 pa = link(*a);
            const Vec2 pb = link(*b);
            // The width grows with the root of the intensity: 100 gives 1.8 points, and the cap of
            // 4 is reached at about 1406.
            line(pa, pb, colour, std::min(1.0f + 0.08f * std::sqrt(std::max(route.intensity, 0.0f)), 4.0f));
            if (pc_ > 2.5f) text(lerp(pa, pb, 0.5f), TextAnchor::center_bottom, 10.0f, colour, fmt::format("{}d", route.travel_days));
        }
    }

    void shipments() {
        const SettlementId sel = *in_.selection;
        for (const auto& t : s_.trade_links) {
            if (t.from != sel && t.to != sel) continue;
            const auto* a = find(t.from);
            const auto* b = find(t.to);
            if (a == nullptr || b == nullptr) continue;
            // The days are compared before subtracting because the difference is unsigned: a
            // shipment yet to depart stays at its start instead of wrapping to a huge number.
            const std::uint64_t elapsed = s_.day > t.depart_day ? s_.day - t.depart_day : 0;
            const std::uint64_t duration = t.arrive_day > t.depart_day ? t.arrive_day - t.depart_day : 0;
            // A duration of at least 1 avoids dividing by zero, and the cap holds an overdue
            // shipment at its destination. Leaving on day 10 to arrive on day 20, it is 0.4 of the
            // way on day 14.
            const float p = std::min(static_cast<float>(elapsed) / static_cast<float>(std::max<std::uint64_t>(duration, 1)), 1.0f);
            const Vec2 at = lerp(link(*a), link(*b), p);
            put(DrawCircle{at, 4.0f, opaque(255, 180, 65), 0.0f});
            if (pc_ > 4.0f) text(add(at, {6, -5}), TextAnchor::left_bottom, 10.0f, kWhite, t.label);
        }
    }

    void armies() {
        const Color red = opaque(220, 65, 75);
        // Armies, like the settler parties below, are drawn whatever is selected.
        for (const auto& a : s_.armies) {
            const auto* o = find(a.origin);
            const auto* t = find(a.target);
            if (o == nullptr || t == nullptr) continue;
            const Vec2 po = link(*o);
            const Vec2 pt = link(*t);
            line(po, pt, red, 2.5f);
            // Progress outside 0 to 1 would put the army beyond one end of its line.
            const Vec2 p = lerp(po, pt, std::clamp(a.progress, 0.0f, 1.0f));
            put(DrawCircle{p, 6.0f, red, 0.0f});
            put(DrawCircle{p, 8.0f, kBlack, 1.0f});
            if (pc_ >= 1.5f) {
                text(add(p, {9, -7}), TextAnchor::left_bottom, 11.0f, red,
                     fmt::format("ARMY {} · {:.0f}% supply", a.force, 100.0f * a.supply));
            }
        }
    }

    void settler_parties() {
        const Color gold = opaque(235, 205, 120);
        for (const auto& m : s_.settler_party_markers) {
            const auto* o = find(m.origin);
            if (o == nullptr) continue;
            const Vec2 a = link(*o);
            // The target is a chunk and not a settlement, so only the origin has to be found.
            const Vec2 t = screen(link_centre(m.target_chunk_x, m.target_chunk_y, s_.chunk_size));
            dashed(a, t, 12, gold, 1.5f);
            // Two crossing strokes mark the target, which has no marker of its own to show the
            // place.
            line(add(t, {-5, -5}), add(t, {5, 5}), gold, 1.5f);
            line(add(t, {5, -5}), add(t, {-5, 5}), gold, 1.5f);
            const Vec2 p = lerp(a, t, std::clamp(m.progress, 0.0f, 1.0f));
            put(DrawCircle{p, 5.0f, gold, 0.0f});
            put(DrawCircle{p, 7.0f, kBlack, 1.0f});
            if (pc_ >= 1.5f) {
                text(add(p, {9, -7}), TextAnchor::left_bottom, 11.0f, gold, fmt::format("SETTLERS {} · {}", m.settlers, m.label));
            }
        }
    }

    void capital_and_wars(const SettlementView& sel) {
        const Vec2 s = link(sel);
        const CivilisationId k = sel.civilisation;
        // Nothing is drawn when the selected town is itself the capital, since the line would have
        // no length.
        if (const auto it = s_.capitals.find(k); it != s_.capitals.end() && it->second != sel.id) {
            if (const auto* cap = find(it->second)) {
                const Color gold = opaque(235, 195, 90);
                const Vec2 c = link(*cap);
                dashed(s, c, 18, gold, 1.5f);
                put(DrawCircle{c, 9.0f, gold, 2.0f});
                text({c[0], c[1] - 14.0f}, TextAnchor::center_bottom, 11.0f, gold, "CAPITAL");
            }
        }
        if (s_.war_pairs.empty() || s_.capitals.empty()) return;
        const Color red = opaque(225, 70, 60);
        // Enemies close together put their labels on one spot: a label that
        // would cover one already drawn is left out (its line stays).
        std::vector<std::array<float, 4>> labels;
        for (const auto& [a, b] : s_.war_pairs) {
            if (a != k && b != k) continue;
            // The pair has no fixed order, so the enemy is whichever side is not the selected
            // town's civilisation.
            const CivilisationId j = a == k ? b : a;
            const auto it = s_.capitals.find(j);
            if (it == s_.capitals.end()) continue;
            const auto* enemy = find(it->second);
            if (enemy == nullptr) continue;
            const Vec2 e = link(*enemy);
            dashed(s, e, 24, red, 2.0f);
            std::string name = "Unknown civilization";
            // The name comes from the first settlement of the enemy civilisation, in snapshot
            // order; the text above stays if there is none.
            for (const auto& v : s_.settlements) {
                if (v.civilisation == j) {
                    name = v.name;
                    break;
                }
            }
            std::string label = "AT WAR · " + name;
            const Vec2 at = lerp(s, e, 0.5f);
            constexpr float size = 11.0f;
            const float half = text_width(size, label) / 2.0f;
            // The text hangs from its bottom centre, so its box reaches half the width to each
            // side and one font size upwards.
            const std::array<float, 4> box{at[0] - half, at[1] - size, at[0] + half, at[1]};
            const bool covers = std::ranges::any_of(labels, [&](const std::array<float, 4>& o) {
                // The comparisons are strict, so boxes that only touch do not count as covering.
                return box[0] < o[2] && o[0] < box[2] && box[1] < o[3] && o[1] < box[3];
            });
            if (covers) continue;
            // Only labels that are drawn are remembered, so one left out cannot push out a later
            // one. Earlier war pairs thus take precedence.
            labels.push_back(box);
            text(at, TextAnchor::center_bottom, size, red, std::move(label));
        }
    }

    std::vector<Point> screen_points(const std::vector<MapPoint>& ps) const {
        std::vector<Point> out;
        out.reserve(ps.size());
        for (const auto& p : ps) out.push_back(screen(Vec2{p.x, p.y}));
        return out;
    }

    // The map rectangle the region shows, grown by `margin` points.
    struct MapBox {
        float x0, y0, x1, y1;
    };
    MapBox visible_map(float margin) const {
        const auto& r = in_.region;
        const Vec2 lo = screen_to_map({r.min[0] - margin, r.min[1] - margin}, c_, in_.pan, in_.zoom);
        const Vec2 hi = screen_to_map({r.max[0] + margin, r.max[1] + margin}, c_, in_.pan, in_.zoom);
        return {lo[0], lo[1], hi[0], hi[1]};
    }
    // The list must not be empty, as the first point seeds the box; callers check this. A NaN in a
    // later point is ignored by the comparisons, while one in the first point stays.
    static MapBox box_of(const std::vector<MapPoint>& ps) {
        MapBox b{ps[0].x, ps[0].y, ps[0].x, ps[0].y};
        for (const auto& p : ps) {
            b.x0 = std::min(b.x0, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.x1 = std::max(b.x1, p.x);
            b.y1 = std::max(b.y1, p.y);
        }
        return b;
    }
    // NaN coordinates never compare as outside, so such a shape is drawn as before.
    static bool outside(const MapBox& b, const MapBox& view, float grow) {
        // The box and the growth are both in map units, so callers convert stroke widths from
        // screen points first.
        return b.x1 + grow < view.x0 || b.x0 - grow > view.x1 || b.y1 + grow < view.y0 || b.y0 - grow > view.y1;
    }

    void layouts() {
        const Color road = opaque(220, 211, 190);
        const Color frontage = opaque(196, 168, 112);
        const auto& r = in_.region;
        // Shapes wholly outside the region cost nothing: their points are
        // read, never turned into draw commands.
        const MapBox view = visible_map(0.0f);
        // Map units per screen point: at zoom 4, a stroke of 2 points covers 0.5 units. A zoom of
        // zero gives 0 instead of a division by it.
        const float per_point = in_.zoom > 0.0f ? 1.0f / in_.zoom : 0.0f;
        const std::uint64_t max_population = this->max_population();
        for (const auto& v : s_.settlements) {
            const bool selected = in_.selection && v.id == *in_.selection;
            // Plans appear from zoom 0.12 on, but the selected town shows its plan at any zoom.
            if (!(in_.zoom >= 0.12f || selected)) continue;
            // Zoomed far out a whole town plan fits under its marker: what
            // lies there is never seen, so it is never drawn.
            const Disc marker{screen(marker_centre(v, s_.chunk_size)), marker_radius(v, max_population, selected)};
            for (const auto& o : v.outlines) {
                if (o.empty()) continue;
                const MapBox b = box_of(o);
                if (outside(b, view, 1.0f * per_point) || hidden_under(b, 1.5f, marker)) continue;
                put(DrawPath{screen_points(o), unmultiplied(67, 128, 74, 100), opaque(105, 170, 110), 1.0f});
            }
            for (const auto& rd : v.roads) {
                // Roads scale with the map inside fixed limits: a width of 4 gives 4 points at
                // zoom 1, but 1.2 instead of 0.4 at zoom 0.1.
                const float w = std::clamp(static_cast<float>(rd.width) * in_.zoom, 1.2f, 9.0f);
                if (rd.points.empty()) continue;
                const MapBox b = box_of(rd.points);
                // Growing by the full width, more than the half that reaches past the centre line,
                // keeps a road whose edge still shows.
                if (outside(b, view, w * per_point) || hidden_under(b, w / 2.0f + 1.0f, marker)) continue;
                const auto pts = screen_points(rd.points);
                for (std::size_t i = 1; i < pts.size(); ++i) line(pts[i - 1], pts[i], road, w);
                if (!pts.empty()) {
                    // Discs round off the two ends. A road of a single point has no segments and
                    // appears as these discs alone.
                    put(DrawCircle{pts.front(), w / 2.0f, road, 0.0f});
                    put(DrawCircle{pts.back(), w / 2.0f, road, 0.0f});
                }
            }
            for (const auto& f : v.frontage_lines) {
                if (f.points.size() < 2) continue;
                const float w = std::clamp(static_cast<float>(f.width) * in_.zoom, 1.0f, 6.0f);
                const MapBox b = box_of(f.points);
                if (outside(b, view, w * per_point) || hidden_under(b, w / 2.0f + 1.0f, marker)) continue;
                const auto pts = screen_points(f.points);
                for (std::size_t i = 1; i < pts.size(); ++i) line(pts[i - 1], pts[i], frontage, w);
            }
            for (const auto& p : v.parcels) {
                if (p.polygon.empty()) continue;
                const MapBox b = box_of(p.polygon);
                if (outside(b, view, 0.0f)) continue;
                // A parcel under kMinParcelPoints across is a speck inside its
                // town's roads: it is neither drawn nor picked for a tooltip.
                const float across = std::max(b.x1 - b.x0, b.y1 - b.y0) * in_.zoom;
                if (across < kMinParcelPoints) continue;
                auto pts = screen_points(p.polygon);
                // The parcel's box in screen points. It serves the second visibility test, the
                // choice of label and the tooltip test below.
                Vec2 lo = pts[0], hi = pts[0];
                for (const auto& q : pts) {
                    lo = {std::min(lo[0], q[0]), std::min(lo[1], q[1])};
                    hi = {std::max(hi[0], q[0]), std::max(hi[1], q[1])};
                }
                if (hi[0] < r.min[0] || lo[0] > r.max[0] || hi[1] < r.min[1] || lo[1] > r.max[1]) continue;
                const Zone& z = zone_of(p.land_use);
                const Color zone = opaque(z.r, z.g, z.b);
                const Color stroke = opaque(scale_byte(z.r, 1.35f), scale_byte(z.g, 1.35f), scale_byte(z.b, 1.35f));
                // A parcel that is not operational gets a fainter fill, 0.52 against 0.84, under
                // an equally strong outline. The points are moved into the command, so the box
                // must be taken before this.
                put(DrawPath{std::move(pts), scaled(zone, p.operational ? 0.84f : 0.52f), stroke, 1.2f});
                const Vec2 box{hi[0] - lo[0], hi[1] - lo[1]};
                const Vec2 mid{(lo[0] + hi[0]) / 2.0f, (lo[1] + hi[1]) / 2.0f};
                // The full name needs about 6.5 points a character, so eight characters need a box
                // 52 points wide and 14 high. Smaller boxes get the zone's letter, and the
                // smallest no text.
                if (box[1] >= 14.0f && box[0] >= 6.5f * static_cast<float>(code_points(p.kind_name))) {
                    text(mid, TextAnchor::center_center, 11.0f, kWhite, p.kind_name);
                } else if (box[0] >= 15.0f && box[1] >= 12.0f) {
                    text(mid, TextAnchor::center_center, 10.0f, kWhite, std::string(1, z.letter));
                }
                if (in_.tooltip_anchor) {
                    const Vec2 a = *in_.tooltip_anchor;
                    // Tests the box and not the polygon itself. Each hit replaces the last, so
                    // where boxes overlap the parcel drawn last, on top, gives the tooltip.
                    if (a[0] >= lo[0] && a[0] <= hi[0] && a[1] >= lo[1] && a[1] <= hi[1]) out_.tooltip = parcel_tooltip(p);
                }
            }
        }
    }

    std::uint64_t max_population() const {
        // Starts at 1 so that marker_radius does not divide by zero when every town is dead or
        // there are none.
        std::uint64_t m = 1;
        for (const auto& v : s_.settlements) m = std::max(m, v.summary.population);
        return m;
    }
    static float marker_radius(const SettlementView& v, std::uint64_t max_population, bool selected) {
        // The root makes the disc's area, rather than its radius, follow the population. The
        // largest town gets 10 points, one with a quarter of its people 6, a dead one 2, and
        // selection adds 2.5.
        return 2.0f +
               8.0f * std::sqrt(static_cast<float>(v.summary.population) / static_cast<float>(max_population)) +
               (selected ? 2.5f : 0.0f);
    }

    // The opaque disc of a town's marker, drawn over its plan.
    struct Disc {
        Vec2 centre;
        float radius;
    };
    // True when a shape over `b`, drawn `margin` points beyond it, lies
    // inside the disc clear of its soft edge: the marker hides it whole.
    bool hidden_under(const MapBox& b, float margin, const Disc& d) const {
        // The radius left after taking off the soft edge and the stroke. With none left, nothing
        // counts as hidden.
        const float inner = d.radius - 1.5f - margin;
        if (!(inner > 0.0f)) return false;
        const Vec2 lo = screen(Vec2{b.x0, b.y0});
        const Vec2 hi = screen(Vec2{b.x1, b.y1});
        // The larger distance on each axis belongs to the farthest corner, so one comparison
        // covers all four. With a radius of 10 and a margin of 1.5 the limit is 7; a box reaching
        // 4 and 5 points away is hidden, as 41 is below 49.
        const float dx = std::max(std::abs(lo[0] - d.centre[0]), std::abs(hi[0] - d.centre[0]));
        const float dy = std::max(std::abs(lo[1] - d.centre[1]), std::abs(hi[1] - d.centre[1]));
        return dx * dx + dy * dy <= inner * inner;
    }

    void markers() {
        const std::uint64_t max_population = this->max_population();
        const auto& r = in_.region;
        // Built for all settlements, before those off screen are skipped, so labels[i] belongs to
        // settlement i and an id does not come and go as a namesake scrolls out of view.
        const std::vector<std::string> labels = marker_labels(s_);
        for (std::size_t i = 0; i < s_.settlements.size(); ++i) {
            const auto& v = s_.settlements[i];
            const Vec2 p = screen(marker_centre(v, s_.chunk_size));
            // The slack keeps a marker whose centre has just left the region. The widest, a
            // selected one, reaches under 16 points with its ring.
            if (p[0] < r.min[0] - 20.0f || p[0] > r.max[0] + 20.0f || p[1] < r.min[1] - 20.0f || p[1] > r.max[1] + 20.0f) {
                continue;
            }
            const bool selected = in_.selection && v.id == *in_.selection;
            const std::uint64_t population = v.summary.population;
            const float radius = marker_radius(v, max_population, selected);
            // The colour of a dead town; one with people takes its civilisation's lineage colour
            // instead.
            Color fill = opaque(150, 45, 45);
            if (population > 0) {
                const Rgba8 c = lineage_color(v.civilisation, s_.lineage_parents);
                fill = opaque(c.r, c.g, c.b);
            }
            put(DrawCircle{p, radius, fill, 0.0f});
            put(DrawCircle{p, radius + 2.0f, selected ? opaque(255, 224, 110) : kBlack, selected ? 2.5f : 1.5f});
            // Names wait until a chunk is 2 points across, except for the selected town, which
            // keeps its name at any zoom.
            if (pc_ >= 2.0f || selected) {
                text(add(p, {10, -8}), TextAnchor::left_bottom, 12.0f, kWhite, labels[i]);
            }
        }
    }

    // The order of these members matters: pc_ is computed from cs_, and cs_ and bounds_ from s_,
    // and members are initialised in the order they are declared.
    const PaintInput& in_;
    const ViewSnapshot& s_;
    Vec2 c_;
    float cs_;
    // The width of a chunk in screen points. It decides when the chunk grid and most labels
    // appear.
    float pc_;
    WorldBounds bounds_;
    PaintResult out_;
};

}  // namespace

// Fades the chunk grid in as a chunk grows from 10 to 24 points: 10 gives 0, 17 gives 32 (32.5 cut
// down) and 24 or more gives 65. At 0 the caller skips the grid altogether.
std::uint8_t chunk_grid_alpha(float pc) {
    const float t = smoothstep(std::clamp((pc - 10.0f) / 14.0f, 0.0f, 1.0f));
    if (!(t > 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::clamp(65.0f * t, 0.0f, 255.0f));
}

// The same fade for single tiles, over zooms 2.5 to 6: 4.25 gives 12 and 6 or more gives 25.
std::uint8_t tile_grid_alpha(float zoom) {
    const float t = smoothstep(std::clamp((zoom - 2.5f) / 3.5f, 0.0f, 1.0f));
    if (!(t > 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::clamp(25.0f * t, 0.0f, 255.0f));
}

PaintResult paint_map(const PaintInput& input) {
    // The Painter's constructor dereferences the snapshot, so a null one must stop here, with no
    // commands and no tooltip.
    if (input.snapshot == nullptr) return {};
    return Painter(input).run();
}

}  // namespace halvane::viewer
