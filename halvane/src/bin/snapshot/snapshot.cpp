/*
 * Copies one moment of the engine into a ViewSnapshot that the window can draw without asking the
 * engine again. build_view_snapshot runs the whole path: it collects names, builds each
 * settlement's view, then the links, capitals and lineage, and from those the territory raster,
 * and last the report lines and moving markers. The order matters, because the raster reads the
 * settlement views and the lineage, and nearly all texts read the names. The generated world and
 * the overview pixels are shared by pointer; the rest is copied or turned into text.
 */
#include "halvane/src/bin/snapshot/snapshot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <fmt/format.h>

#include "halvane/src/bin/snapshot/formatters.hpp"
#include "halvane/src/bin/snapshot/lineage_color.hpp"
#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/utils/position.hpp"
#include "platform/pool.hpp"

namespace halvane::viewer {

// The entries point into the given snapshot, so they are valid only while it lives and stays where
// it is. A new report list needs an entry here and a larger array size.
std::array<ReportList, 11> report_lists(const ViewSnapshot& s) {
    return {{
        {"civilization_attitudes", &s.civilization_attitudes},
        {"treaties_and_access", &s.treaties_and_access},
        {"active_wars", &s.active_wars},
        {"campaigns_in_transit", &s.campaigns_in_transit},
        {"settler_parties", &s.settler_parties},
        {"colonies", &s.colonies},
        {"pending_actions", &s.pending_actions},
        {"pending_proposals", &s.pending_proposals},
        {"occupations", &s.occupations},
        {"tributes", &s.tributes},
        {"recent_events", &s.recent_events},
    }};
}

namespace {

// Applies to imports and exports separately, so a settlement shows at most 8 lines of each.
constexpr std::size_t kDeliveryLines = 8;
constexpr std::size_t kEventLines = 40;

// Straight from the engine's records, with the fallbacks for ids that name
// nothing.
struct Names {
    std::map<SettlementId, std::string> settlements;
    std::map<CivilisationId, std::string> civilisations;

    std::string settlement(SettlementId id) const {
        const auto it = settlements.find(id);
        return it == settlements.end() ? std::string("Unknown settlement") : it->second;
    }
    // The caller can choose the fallback, because the relation views use a longer wording than the
    // report lines.
    std::string civ(CivilisationId id, const char* fallback = "Unknown civ") const {
        const auto it = civilisations.find(id);
        return it == civilisations.end() ? std::string(fallback) : it->second;
    }
};

MapPoint point_of(const Position& p) {
    const WorldTile t = position_to_world_tile(p);
    return MapPoint{static_cast<float>(t.x), static_cast<float>(t.y)};
}

std::vector<MapPoint> points_of(const std::vector<Position>& ps) {
    std::vector<MapPoint> out;
    out.reserve(ps.size());
    for (const auto& p : ps) out.push_back(point_of(p));
    return out;
}

// Returns a pointer into the engine's own list, good only while that list is unchanged, or null
// when no settlement has the id. Route ends are looked up this way, so callers must test for null.
const Settlement* find_settlement(const HalvaneEngine& engine, SettlementId id) {
    for (const auto& s : engine.settlements) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

// Takes a share and not a percentage: 0.5 gives "50". The sign "%" is left to the caller's
// pattern, and values outside 0 to 1 are not clamped.
std::string percent(float share) { return fixed_text(share * 100.0f, 0); }

// (Peace, trade yes, borders yes, no pacts): a pair without a record, and
// two settlements of one civilisation.
constexpr TreatyFlags kOpenTreaty{};

std::string owner_text(const Owner& owner) {
    // The cases follow the order of the alternatives in Owner, so reordering them there changes
    // the texts here.
    switch (owner.index()) {
        case 0: return "Household #" + household_number_text(std::get<0>(owner));
        case 1: return fmt::format("Business #{}", std::get<1>(owner).value);
        default: return fmt::format("Government of settlement #{}", std::get<2>(owner).value);
    }
}

// The first texts describe a parcel with no business on it, and an occupant overwrites them.
// Outline, ids, founding day and land use come from the parcel in both cases.
ParcelView parcel_view(const city_layout::Parcel& parcel, const Business* occupant, const BusinessKindSet& kinds) {
    ParcelView v;
    v.kind_name = "Unassigned parcel";
    v.owner_text = "unclaimed";
    v.resident_text = "none (non-residential)";
    if (occupant != nullptr) {
        const auto& kind = kinds.items.at(occupant->kind);
        v.kind_name = kind.name;
        // Set only while building goes on, so its presence tells the reader that the site is
        // unfinished. The last number counts the kinds of entry still due, not their quantities.
        if (occupant->construction) {
            v.construction = ParcelConstruction{occupant->construction->labor_done, occupant->construction->labor_required,
                                                occupant->construction->materials_due.size()};
        }
        v.owner_text = owner_text(occupant->owner);
        // Three outcomes: a resident household is named, an empty home reads "vacant", and a kind
        // without residential capacity keeps the non-residential text from above.
        if (occupant->resident_household) {
            v.resident_text = "Household #" + household_number_text(*occupant->resident_household);
        } else if (kind.residential_capacity > 0) {
            v.resident_text = "vacant";
        }
        v.workers = occupant->workers.size();
        v.land_tiles = occupant->land;
        v.max_workers = kind.max_workers;
        v.operational = !occupant->construction && !occupant->ruined;
    }
    v.polygon = points_of(parcel.outline);
    v.founded_day = parcel.created_day;
    v.parcel_id = parcel.id.value;
    v.block_id = parcel.block.value;
    v.district_id = parcel.district.value;
    v.land_use = static_cast<std::uint8_t>(parcel.land_use);
    return v;
}

void fill_layout(SettlementView& view, const Settlement& s, const BusinessKindSet& kinds) {
    // Maps parcel id to its business once, so that the parcel loop need not search all businesses
    // for each parcel.
    std::map<std::uint32_t, const Business*> occupants;
    for (const auto& [id, business] : s.economy.businesses) {
        // emplace keeps the first entry, so if two businesses name the same parcel, the earlier
        // one in the map's order is shown.
        if (business.parcel) occupants.emplace(*business.parcel, &business);
    }
    const auto& layout = s.layout;
    for (const auto& [id, parcel] : layout.parcels) {
        const auto it = occupants.find(id.value);
        view.parcels.push_back(parcel_view(parcel, it == occupants.end() ? nullptr : it->second, kinds));
    }
    const auto& nodes = layout.road_network.nodes;
    for (const auto& [id, road] : layout.road_network.roads) {
        RoadView r;
        r.width = road.width;
        // A road runs from its start node through the polyline to its end node. A node id that is
        // not in the network only shortens the line; the rest of the road is still drawn.
        if (const auto n = nodes.find(road.start); n != nodes.end()) r.points.push_back(point_of(n->second.position));
        for (const auto& p : road.polyline) r.points.push_back(point_of(p));
        if (const auto n = nodes.find(road.end); n != nodes.end()) r.points.push_back(point_of(n->second.position));
        view.roads.push_back(std::move(r));
    }
    // The front edge is the outline's first side.
    for (const auto& [id, parcel] : layout.parcels) {
        RoadView line;
        line.width = 1;
        // An outline with fewer than two points gives a shorter or empty line. The line is still
        // added, so frontage_lines keeps one entry per parcel, in the order of view.parcels.
        for (std::size_t i = 0; i < std::min<std::size_t>(2, parcel.outline.size()); ++i) {
            line.points.push_back(point_of(parcel.outline[i]));
        }
        view.frontage_lines.push_back(std::move(line));
    }
    for (const auto& ring : layout.enclosed_loops) view.outlines.push_back(points_of(ring));
}

// Reads the log from its end, so the latest recorded deliveries come first. view.id must already
// be set, since it decides which side of a delivery the settlement is on.
void fill_trade_lines(SettlementView& view, const HalvaneEngine& engine) {
    const auto& log = engine.trade.deliveries;
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (view.import_lines.size() >= kDeliveryLines && view.export_lines.size() >= kDeliveryLines) break;
        // A full list stops asking for lines, and text is formatted only when at least one side
        // still wants it. With 8 imports and 2 exports, for example, further imports are skipped
        // and the walk goes on for exports.
        const bool imports = it->buyer == view.id && view.import_lines.size() < kDeliveryLines;
        const bool exports = it->seller == view.id && view.export_lines.size() < kDeliveryLines;
        if (!imports && !exports) continue;
        const std::string line = fmt::format("day {}: {}", it->delivered_day, goods_list_text(*engine.goods, *it));
        if (imports) view.import_lines.push_back(line);
        if (exports) view.export_lines.push_back(line);
    }
}

// Joins two levels: the values between the two settlements, and the attitude and treaty between
// their civilisations. There is one entry for every other settlement, whether or not any record of
// the pair exists.
void fill_relations(SettlementView& view, const Settlement& s, const HalvaneEngine& engine, const Names& names) {
    const auto& diplomacy = engine.diplomacy;
    for (const auto& other : engine.settlements) {
        if (other.id == s.id) continue;
        SettlementRelationView r;
        r.name = names.settlement(other.id);
        r.civilisation_name = names.civ(other.civilisation, "Unknown civilization");
        const SettlementRelation pair = settlement_relation_view(diplomacy, s, other);
        r.opinion = pair.regard;
        r.distance_pressure = pair.proximity;
        r.trust = pair.cooperation;
        r.fear = pair.threat;
        r.grievance = pair.grievance;
        r.dependency = pair.obligation;
        TreatyFlags flags = kOpenTreaty;
        if (s.civilisation == other.civilisation) {
            // Two settlements of one civilisation have no attitude or treaty looked up: they get
            // this fixed value and the open treaty.
            r.natural = 0.6f;
        } else {
            // Attitudes are stored under the ordered pair (own, other), while treaties are found
            // through treaty_key. Either can be missing on its own: the attitude then keeps the
            // view's defaults and the treaty stays open.
            if (const auto it = diplomacy.relations.find({s.civilisation, other.civilisation});
                it != diplomacy.relations.end()) {
                r.natural = it->second.natural;
                r.historical = it->second.historical;
                r.strategic = it->second.strategic;
            }
            if (const auto t = diplomacy.treaties.find(treaty_key(s.civilisation, other.civilisation));
                t != diplomacy.treaties.end()) {
                flags = t->second;
            }
        }
        r.treaty_line = treaty_text(flags);
        view.relations.push_back(std::move(r));
    }
}

// Only the link in which the settlement is the colony counts, and the first match wins. A
// settlement that is merely a metropole gets no line.
std::optional<std::string> colony_line(SettlementId id, const ColonisationState& colonisation) {
    for (const auto& link : colonisation.colonies) {
        if (link.colony != id) continue;
        // Left out entirely at zero, so a colony that has paid everything does not read "0 levies
        // missed".
        const std::string missed = link.missed_levies != 0 ? fmt::format(" · {} levies missed", link.missed_levies) : "";
        return fmt::format("{} of Settlement #{} · loyalty {}% · unrest {}% · {} sent home{}", charter_text(link.charter),
                           link.metropole.value, percent(link.loyalty), percent(link.unrest), link.levies_sent_home,
                           missed);
    }
    return std::nullopt;
}

// Writes one line per engine record, in the order of its container; only the events are cut to a
// limit. Ids go through Names, so a record that names a settlement or civilisation no longer
// present still gives a readable line.
void fill_report_lists(ViewSnapshot& snap, const HalvaneEngine& engine, const Names& names) {
    const auto& d = engine.diplomacy;
    for (const auto& [key, rel] : d.relations) {
        // Only the total is clamped; the three parts print as they are. Parts of 0.6, 0.5 and 0.2
        // add up to 1.3, and the line shows a total of "+1.00".
        const float total = std::clamp(rel.natural + rel.historical + rel.strategic, -1.0f, 1.0f);
        snap.civilization_attitudes.push_back(fmt::format(
            "{} -> {}  natural {}  historical {}  strategic {}  total {}", names.civ(key.first), names.civ(key.second),
            signed_fixed_text(rel.natural, 2), signed_fixed_text(rel.historical, 2),
            signed_fixed_text(rel.strategic, 2), signed_fixed_text(total, 2)));
    }
    for (const auto& [key, flags] : d.treaties) {
        snap.treaties_and_access.push_back(
            fmt::format("{} <-> {}  {}", names.civ(key.first), names.civ(key.second), treaty_text(flags)));
    }
    const auto& w = engine.warfare;
    // The key is an ordered pair, so each war asks twice, once in each direction, and the two
    // answers stand on either side of the slash. A missing entry reads 0.00.
    auto exhaustion = [&](CivilisationId a, CivilisationId b) {
        const auto it = w.war_exhaustion.find({a, b});
        return it == w.war_exhaustion.end() ? 0.0f : it->second;
    };
    // A second pass over the same treaties. A pair at war appears in both lists: here with its
    // exhaustion, and above with its treaty text.
    for (const auto& [key, flags] : d.treaties) {
        if (flags.at_war == 0) continue;
        snap.active_wars.push_back(fmt::format("{} vs {}  war exhaustion {:.2f} / {:.2f}", names.civ(key.first),
                                               names.civ(key.second), exhaustion(key.first, key.second),
                                               exhaustion(key.second, key.first)));
    }
    for (const auto& c : w.campaigns) {
        snap.campaigns_in_transit.push_back(fmt::format(
            "#{}  {} -> {}  force {}  arrival day {}  supply {}%  equipment {}%  allies {}", c.id,
            names.settlement(c.origin), names.settlement(c.target), c.force, c.arrival_day, percent(c.supply),
            percent(c.equipment), c.allies.size()));
    }
    const auto& col = engine.colonisation;
    for (const auto& e : col.expeditions) {
        snap.settler_parties.push_back(fmt::format(
            "#{}  from {}  {} settlers  -> chunk ({}, {})  {} · {}  arrival day {}  morale {}%", e.id,
            names.settlement(e.origin), settler_count(e), e.target_chunk_x, e.target_chunk_y,
            motive_traits(e.motive).text, charter_text(e.charter), e.arrival_day, percent(e.morale)));
    }
    for (const auto& l : col.colonies) {
        snap.colonies.push_back(fmt::format("{} under {} ({})  {}  loyalty {}%  unrest {}%  levied {}  missed {}",
                                            names.settlement(l.colony), names.settlement(l.metropole),
                                            names.civ(l.civilisation), charter_text(l.charter), percent(l.loyalty),
                                            percent(l.unrest), l.levies_sent_home, l.missed_levies));
    }
    for (const auto& a : d.pending_actions) {
        snap.pending_actions.push_back(fmt::format("{} -> {}  {}", names.settlement(a.actor),
                                                   names.settlement(a.target), action_text(a.action)));
    }
    for (const auto& [key, action] : d.proposals) {
        snap.pending_proposals.push_back(fmt::format("{} -> {}  {}", names.settlement(key.first),
                                                     names.settlement(key.second), action_text(action)));
    }
    for (const auto& o : w.occupations) {
        snap.occupations.push_back(fmt::format("{} occupied by {}  assimilation {}%  former owner {}",
                                               names.settlement(o.settlement), names.civ(o.occupier),
                                               percent(o.assimilation), names.civ(o.former_owner)));
    }
    for (const auto& t : w.tributes) {
        // The goods part appears only when the tribute names a good; a tribute of money alone has
        // no gap or zero in its line.
        const std::string goods = t.goods ? fmt::format(" + {:.1f} goods", t.goods_quantity) : "";
        snap.tributes.push_back(fmt::format("{} -> {}  {} money{}  next due day {}  missed {}",
                                            names.settlement(t.payer), names.settlement(t.receiver), t.amount, goods,
                                            t.next_due_day, t.missed));
    }
    std::size_t taken = 0;
    // Takes at most the last 40 recorded events, starting from the latest, and leaves the engine's
    // own log untouched.
    for (auto it = d.recent_events.rbegin(); it != d.recent_events.rend() && taken < kEventLines; ++it, ++taken) {
        snap.recent_events.push_back(fmt::format("day {}  {} -> {}  {}", it->day, names.settlement(it->actor_settlement),
                                                 names.settlement(it->target_settlement), event_text(it->kind)));
    }
}

// Share of the way from departure to arrival, for armies and settler parties.
float journey_progress(std::uint64_t today, std::uint64_t departure, std::uint64_t arrival) {
    // The days are unsigned, so a departure still ahead must be caught here: the subtraction would
    // otherwise wrap to a huge number and show the journey as finished.
    const std::uint64_t elapsed = today > departure ? today - departure : 0;
    // At least 1, so that an arrival on or before the departure day does not divide by zero.
    // Leaving on day 10 and arriving on day 20 gives 0.5 on day 15, and 1 from day 20 on.
    const std::uint64_t duration = std::max<std::uint64_t>(arrival > departure ? arrival - departure : 0, 1);
    return std::min(static_cast<float>(elapsed) / static_cast<float>(duration), 1.0f);
}

}  // namespace

// Shrinks a raster until its longer side fits max_side and keeps its proportions: 400 × 100 with a
// limit of 200 gives 200 × 50. It never enlarges, because the scale is capped at 1.
Size2 scaled_raster_size(Size2 cells, std::uint32_t max_side) {
    // The extra 1 keeps the division defined when both sides are 0.
    const double longer = std::max({cells.width, cells.height, 1u});
    const double scale = std::min(static_cast<double>(max_side) / longer, 1.0);
    auto side = [&](std::uint32_t n) {
        const double v = std::round(scale * n);
        // A very narrow raster must keep at least one texel: 1000 × 1 with a limit of 100 scales
        // the short side to 0.1, which rounds to 0 and is raised to 1.
        return static_cast<std::uint32_t>(std::clamp(v, 1.0, 4294967295.0));
    };
    return Size2{side(cells.width), side(cells.height)};
}

// Finds the owner of one texel: the nearest claim whose circle reaches it, or nothing. On equal
// distance the earlier claim stays, so the result depends on the order of the claims.
std::optional<CivilisationId> territory_owner_at(std::uint32_t index, Size2 raster, Size2 cells,
                                                 std::span<const TerritoryClaim> claims) {
    if (raster.width == 0 || raster.height == 0) return std::nullopt;
    // Held in 64 bits, so that multiplying by the cell count below cannot overflow 32 bits.
    const std::uint64_t x = index % raster.width;
    const std::uint64_t y = index / raster.width;
    // Turns the texel into a chunk coordinate with the origin in the middle of the world, as the
    // claims have it. With 2 texels across 8 cells, texel 1 gives 1 × 8 / 2 - 4 = 0, and texel 0
    // gives -4.
    const std::int64_t cx = static_cast<std::int64_t>(x * cells.width / raster.width) - cells.width / 2;
    const std::int64_t cy = static_cast<std::int64_t>(y * cells.height / raster.height) - cells.height / 2;
    std::optional<CivilisationId> owner;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& c : claims) {
        const std::int64_t dx = cx - c.chunk_x;
        const std::int64_t dy = cy - c.chunk_y;
        const double d2 = static_cast<double>(dx * dx + dy * dy);
        const double r = c.radius;
        // Compares squares, which avoids a root. The rim belongs to the claim, and a radius of 0
        // still covers the settlement's own chunk.
        if (r * r >= d2 && d2 < best) {
            best = d2;
            owner = c.owner;
        }
    }
    return owner;
}

// Paints owned texels in the colour of their civilisation, faint inside and strong along the
// border. owners must hold width × height entries, row by row. Unowned texels keep the initial
// zeros and stay fully transparent.
Bytes territory_pixels(Size2 raster, std::span<const std::optional<CivilisationId>> owners,
                       const std::map<CivilisationId, CivilisationId>& lineage_parents) {
    const std::size_t w = raster.width;
    const std::size_t h = raster.height;
    Bytes px(w * h * 4, 0);
    // Each range writes only the four bytes of its own texels and merely reads the owners,
    // neighbours across a range edge included, so the ranges need no lock.
    platform::parallel_chunks(0, w * h, 4096, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) {
            const auto owner = owners[i];
            if (!owner) continue;
            const std::size_t x = i % w;
            const std::size_t y = i / w;
            // The position tests come first and cut the expression short, so no neighbour outside
            // the raster is read. Texels on the raster's edge therefore count as border.
            const bool interior = x > 0 && x + 1 < w && y > 0 && y + 1 < h && owners[i - 1] == owner &&
                                  owners[i + 1] == owner && owners[i - w] == owner && owners[i + w] == owner;
            const Rgba8 c = lineage_color(*owner, lineage_parents);
            px[i * 4 + 0] = c.r;
            px[i * 4 + 1] = c.g;
            px[i * 4 + 2] = c.b;
            px[i * 4 + 3] = interior ? 45 : 210;
        }
    });
    return px;
}

// The world is centred by whole cells, with the same halving as in territory_owner_at; the two
// must agree, or the colours would shift against the map. With an odd width the right side is
// longer: 5 cells of 32 tiles run from -64 to 96.
WorldBounds world_bounds(Size2 cells, std::uint32_t chunk_size) {
    const double cs = chunk_size;
    const double left = static_cast<double>(cells.width / 2);
    const double top = static_cast<double>(cells.height / 2);
    return WorldBounds{-left * cs, -top * cs, (static_cast<double>(cells.width) - left) * cs,
                       (static_cast<double>(cells.height) - top) * cs};
}

// Neither world nor the engine's goods and business kinds may be null, as all three are
// dereferenced without a test. The overview size and pixels are only passed through. The engine is
// read and never changed.
ViewSnapshot build_view_snapshot(const HalvaneEngine& engine, std::uint64_t world_id, std::uint64_t seed,
                                 std::shared_ptr<const corvale::GeneratedWorld> world, std::uint32_t overview_width,
                                 std::uint32_t overview_height, std::shared_ptr<const Bytes> overview_pixels) {
    ViewSnapshot snap;
    Names names;
    // Both name maps must be complete before the first settlement view is built, because its
    // relations name all the other settlements.
    for (const auto& s : engine.settlements) names.settlements.emplace(s.id, fmt::format("Settlement #{}", s.id.value));
    for (const auto& c : engine.civilisations) names.civilisations.emplace(c.civilisation_id, c.name);

    const auto& goods = *engine.goods;
    const auto& kinds = *engine.business_kinds;
    snap.settlements.reserve(engine.settlements.size());
    for (std::size_t i = 0; i < engine.settlements.size(); ++i) {
        const Settlement& s = engine.settlements[i];
        SettlementView v;
        const auto civ = std::ranges::find_if(engine.civilisations,
                                              [&](const Civilisation& c) { return c.civilisation_id == s.civilisation; });
        // The view is named after its civilisation, so settlements of one civilisation share a
        // name. The fallback shows the position in the list, not the settlement's id.
        v.name = civ != engine.civilisations.end() ? civ->name : fmt::format("settlement {}", i);
        v.summary = summarize_settlement(s, engine.day, goods, kinds);
        v.id = s.id;
        v.civilisation = s.civilisation;
        v.chunk_x = s.chunk.x;
        v.chunk_y = s.chunk.y;
        fill_layout(v, s, kinds);
        // Compares deliveries with v.id, so it has to come after the id is set; before that it
        // would collect another settlement's trade or none.
        fill_trade_lines(v, engine);
        fill_relations(v, s, engine, names);
        v.colony_line = colony_line(s.id, engine.colonisation);
        snap.settlements.push_back(std::move(v));
    }

    const auto& d = engine.diplomacy;
    for (const auto& [key, route] : engine.trade.routes) {
        RouteLink link{route.travel_days, route.from, route.to, route.volume, route.open, false};
        const Settlement* a = find_settlement(engine, route.from);
        const Settlement* b = find_settlement(engine, route.to);
        // War is looked up only between two known settlements of different civilisations. In any
        // other case the link keeps the false it was built with.
        if (a != nullptr && b != nullptr && a->civilisation != b->civilisation) {
            const auto t = d.treaties.find(treaty_key(a->civilisation, b->civilisation));
            link.at_war = t != d.treaties.end() && t->second.at_war != 0;
        }
        snap.route_links.push_back(link);
    }
    for (const auto& [id, shipment] : engine.trade.shipments) {
        snap.trade_links.push_back(TradeLink{
            fmt::format("{} · {:.1f} food", freight_text(goods, shipment.freight), shipment.provisions),
            shipment.dispatched_day, shipment.arrival_day, shipment.seller, shipment.buyer});
    }
    for (const auto& s : engine.settlements) {
        // A settlement without citizens cannot be a capital, so a civilisation whose settlements
        // are all empty has no entry at all.
        if (s.population.citizens.empty()) continue;
        // The capital is the lowest id among the living settlements, whatever their order: with
        // ids 7 and then 3, the 7 is stored first and replaced by 3.
        auto [it, fresh] = snap.capitals.try_emplace(s.civilisation, s.id);
        if (!fresh) it->second = std::min(it->second, s.id);
    }
    for (const auto& [key, flags] : d.treaties) {
        if (flags.at_war != 0) snap.war_pairs.push_back(key);
    }
    for (const auto& c : engine.civilisations) {
        if (c.parent_civilisation) snap.lineage_parents.emplace(c.civilisation_id, *c.parent_civilisation);
    }

    snap.world_cells = Size2{world->width, world->height};
    snap.territory_size = territory_size(snap.world_cells);
    std::vector<TerritoryClaim> claims;
    for (const auto& v : snap.settlements) {
        // A settlement that has died out claims no land, so its ground goes to a neighbour in
        // reach or stays unowned.
        if (v.summary.population == 0) continue;
        // The radius is converted from kilometres to chunks, the unit of the coordinates beside it
        // and of the distances in territory_owner_at.
        claims.push_back(TerritoryClaim{v.chunk_x, v.chunk_y,
                                        static_cast<float>(v.summary.colonisation.claimed_ground_km * kChunksPerKm),
                                        v.civilisation});
    }
    const std::size_t texels = std::size_t{snap.territory_size.width} * snap.territory_size.height;
    std::vector<std::optional<CivilisationId>> owners(texels);
    // The owners start out empty, so without claims the search is skipped and the raster comes out
    // transparent.
    if (!claims.empty()) {
        platform::parallel_chunks(0, texels, 1024, [&](std::size_t lo, std::size_t hi) {
            for (std::size_t i = lo; i < hi; ++i) {
                // Each index fills only its own slot and the claims are not changed meanwhile, so
                // the ranges can run in any order.
                owners[i] = territory_owner_at(static_cast<std::uint32_t>(i), snap.territory_size, snap.world_cells, claims);
            }
        });
    }
    // Needs the lineage collected above: without it a break-away would be coloured as a root, far
    // from its parent's hue.
    snap.territory_pixels =
        std::make_shared<const Bytes>(territory_pixels(snap.territory_size, owners, snap.lineage_parents));

    fill_report_lists(snap, engine, names);

    for (const auto& c : engine.warfare.campaigns) {
        // From the campaign's own departure and arrival days, as settler
        // parties: a distance estimate would disagree with the march time.
        snap.armies.push_back(ArmyMarker{c.supply, journey_progress(engine.day, c.departure_day, c.arrival_day),
                                         c.origin, c.target, c.force});
    }
    for (const auto& e : engine.colonisation.expeditions) {
        snap.settler_party_markers.push_back(SettlerPartyMarker{
            fmt::format("{} · {} · {}% morale", motive_traits(e.motive).text, charter_text(e.charter), percent(e.morale)),
            e.target_chunk_x, e.target_chunk_y, settler_count(e),
            journey_progress(engine.day, e.departure_day, e.arrival_day), e.origin});
    }

    snap.world_id = world_id;
    snap.seed = seed;
    snap.chunk_size = world->chunk_size;
    snap.world_tiles = Size2{static_cast<std::uint32_t>(std::uint64_t{world->width} * world->chunk_size),
                             static_cast<std::uint32_t>(std::uint64_t{world->height} * world->chunk_size)};
    snap.overview_size = Size2{overview_width, overview_height};
    snap.overview_pixels = std::move(overview_pixels);
    // Moved only after the last read of width, height and chunk size, since the parameter is empty
    // from here on.
    snap.world = std::move(world);
    snap.day = engine.day;
    return snap;
}

}  // namespace halvane::viewer
