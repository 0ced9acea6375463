/*
 * Writes engine state as name=value; text and hashes it with FNV-1a. write_engine is the single
 * walk over the state, used both for the full text and for the streamed hash, so the two can't
 * drift apart. It appends to an Out, whose flush either does nothing or folds the text into a
 * running hash and drops it. Settlements are dumped one by one through dump_settlement, which can
 * also be called alone. The order of the writes is part of the result: moving or adding a field
 * changes every hash.
 */
#include "halvane/src/lib/testing/state_dump.hpp"

#include "halvane/src/lib/diplomacy/diplomacy.hpp"

#include <bit>

#include <fmt/format.h>

#include "halvane/src/lib/testing/layout_dump.hpp"

namespace halvane::testing {
namespace {

// The starting value for both hash functions, and so the hash of an empty text. They must begin
// from the same value to agree.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;

// Takes the running hash as an argument so that text can be hashed in pieces: folding "ab" and
// then "c" gives the same as "abc" at once. The multiplication wraps modulo 2^64, as the hash
// requires. Reading bytes as unsigned char keeps those above 127 from being sign-extended before
// the xor.
std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// With `fold` set, flush() hashes what was written and drops it, so a
// grown world's hash never holds its whole dump in memory.
struct Out {
    std::string s;
    // Null keeps the text in s. Otherwise it points to the running hash, which the Out doesn't own
    // and which must outlive it.
    std::uint64_t* fold = nullptr;
    // Appends without escaping: put("day", "3") adds "day=3;" and no line break, so several fields
    // can share a line until line() ends it.
    void put(std::string_view name, const std::string& v) { fmt::format_to(std::back_inserter(s), "{}={};", name, v); }
    void line() { s += '\n'; }
    // Where the flushes fall doesn't affect the hash, only how much text is held at a time. Text
    // written after the last flush would be missing from the hash.
    void flush() {
        if (fold == nullptr) return;
        *fold = fnv1a(*fold, s);
        s.clear();
    }
};

// Prints the bits as eight hex digits, so 1.0f is 3f800000. Two values that would round to the
// same decimal text still differ here, and so do 0.0 and -0.0.
std::string f32(float v) { return fmt::format("{:08x}", std::bit_cast<std::uint32_t>(v)); }
// The same for doubles, in sixteen digits: 1.0 is 3ff0000000000000.
std::string f64(double v) { return fmt::format("{:016x}", std::bit_cast<std::uint64_t>(v)); }
template <class T>
std::string opt(const std::optional<T>& v) {
    // The dash keeps an absent value apart from a present zero and holds its place, since the
    // fields in a record are told apart by position alone.
    return v ? fmt::format("{}", *v) : std::string("-");
}
std::string pos(const Position& p) { return to_string(p); }

// Enums are written as their numbers, so reordering the enumerators changes the dump even where
// the meaning stays the same.
std::string culture(const pellmark::Culture& c) {
    const auto& v = c.values;
    const auto& g = c.government;
    return fmt::format("{} {} {} {} {} {} {} {} {} {} | {} {} {} {} {}", f32(v.hierarchy), f32(v.collectivism),
                       f32(v.militarism), f32(v.tradition), f32(v.openness), f32(v.spirituality), f32(v.expansionism),
                       f32(v.nature_affinity), f32(v.private_property), f32(v.monumentalism),
                       static_cast<int>(g.authority), static_cast<int>(g.succession), f32(g.centralization),
                       static_cast<int>(g.legitimacy), static_cast<int>(g.administration));
}

std::string cadence(const SystemCadence& c) { return opt(c.period); }

// Citizens and households get a line each, so that a text diff of two dumps points to the one that
// changed. Dissolved households share the line of the counters that follow.
void dump_population(Out& o, const Population& p) {
    for (const auto& [id, c] : p.citizens) {
        o.put("citizen", fmt::format("{} {} {} {} {} {} {}", id, opt(c.spouse), opt(c.parent_a), opt(c.parent_b),
                                     c.age_days, c.household, c.female));
        o.line();
    }
    for (const auto& [id, h] : p.households) {
        o.put("household", fmt::format("{} [{}]", id, fmt::join(h.members, ",")));
        o.line();
    }
    for (const auto& d : p.dissolved_households) o.put("dissolved", fmt::format("{} {}", d.household, opt(d.heir)));
    o.put("counters", fmt::format("{} {} {}", p.next_citizen_id, p.next_household_id, p.changed));
    o.line();
}

// Floats go through f32 while money amounts, days and ids are printed as they are. Businesses get
// a line each; the maps after them run on in one long line up to the closing economy record.
void dump_economy(Out& o, const SettlementEconomy& e) {
    for (const auto& [owner, v] : e.accounts.balances) o.put("balance", fmt::format("{} {}", owner, v));
    for (const auto& [owner, v] : e.accounts.income) o.put("income", fmt::format("{} {}", owner, v));
    o.line();
    for (const auto& [id, b] : e.businesses) {
        std::string construction = "-";
        if (b.construction) {
            construction = fmt::format("{} {}", f32(b.construction->labor_done), f32(b.construction->labor_required));
            // Materials follow the two labour figures. One unit of labour done out of two, with
            // 1.0 of good 7 still due, reads "3f800000 40000000 7:3f800000".
            for (const auto& [g, q] : b.construction->materials_due) construction += fmt::format(" {}:{}", g, f32(q));
        }
        std::string stock;
        for (const auto& [g, q] : b.stock) stock += fmt::format("{}:{} ", g, f32(q));
        // The brackets keep lists of varying length apart from their neighbours, so a business
        // without workers shows [] and the later fields stay recognisable.
        o.put("business", fmt::format("{} {} {} [{}] ({}) [{}] {} {} {} {} {}", id, b.kind, b.owner,
                                      fmt::join(b.workers, ","), construction, stock, opt(b.parcel),
                                      b.natural_site ? fmt::format("{},{}", b.natural_site->first, b.natural_site->second)
                                                     : std::string("-"),
                                      opt(b.resident_household), f32(b.land), b.ruined));
        o.line();
    }
    for (const auto& [c, b] : e.jobs) o.put("job", fmt::format("{} {}", c, b));
    for (const auto& [g, v] : e.stocks) o.put("stock", fmt::format("{} {}", g, f32(v)));
    for (const auto& [g, v] : e.prices) o.put("price", fmt::format("{} {}", g, f32(v)));
    for (const auto& [g, v] : e.shortages) o.put("shortage", fmt::format("{} {}", g, f32(v)));
    for (const auto& [h, v] : e.food_shortfall) o.put("shortfall", fmt::format("{} {}", h, f32(v)));
    for (const auto& [h, v] : e.hunger) o.put("hunger", fmt::format("{} {}", h, f32(v)));
    for (const auto& [k, l] : e.loans) {
        o.put("loan", fmt::format("{} {} {} {} {} {}", k.value, l.outstanding, l.issued_day, f32(l.daily_rate), l.lender,
                                  l.borrower));
    }
    for (const auto& [b, w] : e.site_waits) o.put("site_wait", fmt::format("{} {} {}", b, w.failures, w.next_try_day));
    for (const auto& [p, owner] : e.parcel_owners) o.put("parcel_owner", fmt::format("{} {}", p, owner));
    for (const auto& [p, owner] : e.footprint_owners) o.put("footprint_owner", fmt::format("{} {}", p, owner));
    const MoneyFlows& m = e.money_flows;
    o.put("money_flows", fmt::format("{} {} {} {} {} {} {} {} {} {} {} {}", m.producer_sales, m.surplus_sales,
                                     m.trade_received, m.tribute_received, m.input_purchases, m.food_purchases,
                                     m.food_aid, m.reserve_purchases, m.trade_paid, m.trade_spent, m.tribute_paid,
                                     m.occupation_costs));
    // The next ids are included because two states may hold the same records and still hand out
    // different ids from here on.
    o.put("economy", fmt::format("{} {} {} {} {} [{}] {}", e.public_spending, e.land_sales, f32(e.food_reserve),
                                 e.next_business_id, e.next_loan_id.value, fmt::join(e.site_queue, ","), e.buildings_revision));
    o.line();
}

void dump_layout(Out& o, const city_layout::CityLayout& l) {
    // Appended directly and not through put, as the layout dump comes as finished text with no
    // field name of its own.
    o.s += dump_city_layout(l);
    o.line();
}

}  // namespace

// Uses an Out of its own without a hash, so the text comes back whole. write_engine appends it to
// its own buffer and flushes there.
std::string dump_settlement(const Settlement& st) {
    Out o;
    o.put("settlement", fmt::format("{} {} {} {}", st.id, st.civilisation, to_string(st.chunk), culture(st.culture)));
    o.line();
    dump_population(o, st.population);
    const auto& d = st.demography;
    std::string table;
    // The rows are joined into one run of numbers, so the dump doesn't show where one row ends and
    // the next begins.
    for (const auto& row : d.daily_death_probability) {
        for (double v : row) table += f64(v) + " ";
    }
    o.put("demography", fmt::format("{} [{}] {}", cadence(d.cadence), table, opt(d.housing_capacity_revision)));
    for (const auto& [h, c] : d.housing_capacity) o.put("housing", fmt::format("{} {}", h, c));
    for (const auto& c : d.household_conditions) {
        // An empty slot still writes a dash, so the slots after it keep their position in the
        // sequence.
        o.put("condition", c ? fmt::format("{} {} {} {}", c->balance, f32(c->hunger), c->poor, c->housed) : "-");
    }
    o.line();
    const auto& e = st.employment;
    std::string fingerprint = "-";
    // Binds the optional itself by reference. Without a fingerprint the text stays a dash.
    if (const auto& f = e.employment_fingerprint) {
        fingerprint = fmt::format("{},{},{},{},{},{}", f->citizens, f->adults, f->adult_id_sum, f->businesses,
                                  f->operating_businesses, f->job_entries);
    }
    o.put("employment", fmt::format("{} {} {} [{}]", cadence(e.cadence), fingerprint,
                                    e.hiring_order_key ? fmt::format("{},{}", e.hiring_order_key->first,
                                                                     e.hiring_order_key->second)
                                                       : std::string("-"),
                                    fmt::join(e.hiring_order, ",")));
    o.line();
    dump_economy(o, st.economy);
    o.put("construction", fmt::format("{} [{}]", cadence(st.construction.cadence), fmt::join(st.construction.financing_order, ",")));
    o.put("cadences", fmt::format("{} {} {} {} {} {}", cadence(st.production_cadence), cadence(st.consumption_cadence),
                                  cadence(st.layout_cadence), cadence(st.taxation_cadence), cadence(st.bank_cadence),
                                  cadence(st.market_cadence)));
    o.line();
    dump_layout(o, st.layout);
    const auto& r = st.founding_road_request;
    o.put("founding_road", fmt::format("{} {} {} {}", pos(r.start), pos(r.end), r.width, r.day));
    for (const auto& [kind, cells] : st.natural_sites) {
        std::string list;
        for (const auto& [x, y] : cells) list += fmt::format("{},{} ", x, y);
        o.put("survey", fmt::format("{} [{}]", kind, list));
    }
    const auto& c = st.colonisation;
    const auto& i = st.institutions;
    o.put("policies", fmt::format("{} {} {} {} {} {} | {} {} {} {} {} {} {}", c.venture_interval_days,
                                  f32(c.colony_spacing_km), f32(c.colonizing_range_km), f32(c.claimed_ground_km),
                                  f32(c.governed_range_km), f32(c.party_share), f32(i.market_freedom),
                                  f32(i.redistribution), f32(i.tax_rate), static_cast<int>(i.tax_base),
                                  static_cast<int>(i.land_access), static_cast<int>(i.property),
                                  static_cast<int>(i.labor)));
    o.put("misc", fmt::format("{} {} {} {} {}", st.next_survey_day, st.food_reserve_days, st.food_reserve_started,
                              st.displaced, st.starting_stock_applied));
    o.line();
    return o.s;
}

namespace {

// Writes the whole engine in a fixed order: engine and random state, civilisations, settlements,
// diplomacy, trade, warfare. Both callers depend on it flushing everything before it returns.
void write_engine(Out& o, const HalvaneEngine& engine) {
    o.put("engine", fmt::format("{} {} {}", engine.seed, engine.day, engine.settlements.size()));
    const auto& rng = engine.rng.stream;
    // State, buffer and position are all needed: two runs that reach the same day after a
    // different number of draws would otherwise look alike until their next draw. The hex format
    // applies to each element of the joined lists.
    o.put("rng", fmt::format("[{:08x}] [{:08x}] {}", fmt::join(rng.state, ","), fmt::join(rng.buffer, ","), rng.position));
    o.line();
    for (const auto& civ : engine.civilisations) {
        std::string rel;
        for (const auto& [k, v] : civ.natural_relations) rel += fmt::format("{}:{} ", k, f32(v));
        o.put("civilisation", fmt::format("{} {} {} {} {} [{}] [{}] {}", civ.civilisation_id, civ.id, civ.name,
                                          civ.species, culture(civ.culture), fmt::join(civ.preferred_resources, ","),
                                          rel, opt(civ.parent_civilisation)));
        o.line();
    }
    for (const auto& st : engine.settlements) {
        o.s += dump_settlement(st);
        // Flushing after each settlement means a streamed hash holds about one settlement's text
        // at a time. The first flush also takes the engine and civilisation lines written above.
        o.flush();
    }
    const auto& d = engine.diplomacy;
    for (const auto& p : d.pending_actions) {
        // The pair is added with its own leading space only when it is present, so here an absent
        // value leaves nothing behind instead of a dash.
        o.put("pending", fmt::format("{} {} {} {}{}", static_cast<int>(p.action.tag), f32(p.action.magnitude), p.actor,
                                     p.target, p.between ? fmt::format(" {},{}", p.between->first, p.between->second) : ""));
    }
    for (const auto& e : d.recent_events) {
        o.put("event", fmt::format("{} {} {} {} {} {}", diplomatic_event_text(e.kind), e.day, e.actor_settlement, e.target_settlement,
                                   e.actor_civilisation, e.target_civilisation));
    }
    for (const auto& [k, r] : d.relations) {
        o.put("relation", fmt::format("{},{} {} {} {}", k.first, k.second, f32(r.natural), f32(r.historical), f32(r.strategic)));
    }
    for (const auto& [k, r] : d.settlement_relations) {
        o.put("settlement_relation", fmt::format("{},{} {} {} {} {} {} {} {}", k.first, k.second, opt(r.last_contact),
                                                 f32(r.regard), f32(r.proximity), f32(r.cooperation), f32(r.threat),
                                                 f32(r.grievance), f32(r.obligation)));
    }
    for (const auto& [k, t] : d.treaties) {
        o.put("treaty", fmt::format("{},{} {} {} {} {} {}", k.first, k.second, t.at_war, t.trade_access, t.open_borders,
                                    t.defensive_pact, t.non_aggression_pact));
    }
    for (const auto& [k, a] : d.proposals) {
        o.put("proposal", fmt::format("{},{} {} {}", k.first, k.second, static_cast<int>(a.tag), f32(a.magnitude)));
    }
    for (const auto& [k, day] : d.peace_made) o.put("peace", fmt::format("{},{} {}", k.first, k.second, day));
    // Shared by deliveries and shipments so that both write goods alike. Empty freight gives an
    // empty string, which the callers' brackets keep visible.
    const auto freight = [](const Freight& f) {
        std::string out;
        for (const auto& [good, quantity] : f) out += fmt::format("{}:{} ", good, f32(quantity));
        return out;
    };
    const auto& t = engine.trade;
    for (const auto& r : t.deliveries) {
        o.put("delivery", fmt::format("[{}] {} {} {} {} {} {}", freight(r.freight), r.delivered_day, r.price,
                                      r.transport_cost, f32(r.provisions), r.seller, r.buyer));
    }
    for (const auto& [k, r] : t.routes) {
        o.put("route", fmt::format("{} {} {} {} {} {} {} {}", k, r.travel_days, r.value, r.from, r.to, f32(r.distance),
                                   f32(r.volume), r.open));
    }
    for (const auto& [k, s] : t.shipments) {
        o.put("shipment", fmt::format("{} [{}] {} {} {} {} {} {} {} {}", k, freight(s.freight), s.dispatched_day,
                                      s.arrival_day, s.price, s.transport_cost, s.route, f32(s.provisions), s.seller,
                                      s.buyer));
    }
    o.put("next_shipment", fmt::format("{}", t.next_shipment_id));
    o.line();
    const auto& w = engine.warfare;
    for (const auto& a : w.attack_orders) o.put("attack_order", fmt::format("{} {} {}", a.origin, a.target, a.force));
    for (const auto& c : w.campaigns) {
        std::string allies;
        for (const auto& a : c.allies) allies += fmt::format("{}:{} ", a.settlement, a.troops);
        o.put("campaign", fmt::format("{} {} {} {} {} {} {} {} {} [{}]", c.id, c.origin, c.target, c.force,
                                      c.departure_day, c.arrival_day, c.last_supplied_day, f32(c.supply),
                                      f32(c.equipment), allies));
    }
    // Within this loop t is a tribute and hides the trade reference of the same name above.
    for (const auto& t : w.tributes) {
        o.put("tribute", fmt::format("{} {} {} {} {} {} {}", t.payer, t.receiver, t.amount, opt(t.goods),
                                     f32(t.goods_quantity), t.next_due_day, t.missed));
    }
    for (const auto& oc : w.occupations) {
        o.put("occupation", fmt::format("{} {} {} {}", oc.settlement, oc.occupier, oc.former_owner, f32(oc.assimilation)));
    }
    for (const auto& [k, v] : w.war_exhaustion) o.put("war_exhaustion", fmt::format("{},{} {}", k.first, k.second, f32(v)));
    o.put("next_campaign", fmt::format("{}", w.next_campaign_id));
    o.line();
    // Folds in all that follows the last settlement. Without it the streamed hash would miss
    // diplomacy, trade and warfare, and with no settlements it would miss everything.
    o.flush();
}

}  // namespace

std::string dump_engine(const HalvaneEngine& engine) {
    // With no hash attached each flush does nothing, so the full text is still in s at the end.
    Out o;
    write_engine(o, engine);
    return o.s;
}

std::uint64_t state_hash(const std::string& dump) { return fnv1a(kFnvOffset, dump); }

std::uint64_t engine_state_hash(const HalvaneEngine& engine) {
    std::uint64_t h = kFnvOffset;
    // h must already hold the starting value here, since the Out folds into it through the
    // pointer. The result is read from h and not from the Out, whose text is empty by then.
    Out o{.s = {}, .fold = &h};
    write_engine(o, engine);
    return h;
}

}  // namespace halvane::testing
