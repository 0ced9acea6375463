/*
 * Advances settler parties and colonies by one day. One Pass carries the caller's state, the day's
 * random generator and the position of food through a fixed series of steps, so later steps work
 * on what earlier ones changed. The helpers here look up towns, move money and food, record events
 * and adjust relations, and the two trait tables turn a motive or a charter into its numbers.
 */
#include "halvane/src/lib/colonization/colonisation.hpp"

#include <cmath>

#include "halvane/src/lib/colonization/pass.hpp"
#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/utils/clamp.hpp"

namespace halvane {
namespace {

// motive_traits indexes this table by the enumerator's value, so the rows must keep the order of
// ExpeditionMotive.
constexpr std::array<MotiveTraits, 6> kMotives = {{
    {"overcrowding", 0.7f, false},
    {"resources", 0.7f, true},
    {"claim", 0.8f, true},
    {"mission", 0.75f, true},
    {"dissent", 0.35f, false},
    {"ambition", 0.75f, true},
}};

// Rows are indexed by the value of ColonyCharter and must follow its order. The kin rate of 0
// means such a colony owes no levy.
constexpr std::array<CharterTraits, 6> kCharters = {{
    {"crown colony", 1.0f, 0.005f, 0.0005f, true},
    {"province", 0.55f, 0.03f, 0.003f, false},
    {"vassal holding", 0.4f, 0.055f, 0.0055f, true},
    {"chartered company", 0.75f, 0.045f, 0.0045f, false},
    {"kin settlement", 0.0f, 0.08f, 0.008f, false},
    {"free colony", 0.1f, 0.095f, 0.0095f, false},
}};

constexpr std::size_t kMaxSettlementsForDispatch = 119;

}  // namespace

const MotiveTraits& motive_traits(ExpeditionMotive motive) { return kMotives.at(static_cast<std::size_t>(motive)); }
const CharterTraits& charter_traits(ColonyCharter charter) { return kCharters.at(static_cast<std::size_t>(charter)); }

std::uint32_t settler_count(const Expedition& expedition) {
    std::uint32_t n = 0;
    for (const SettlerHousehold& h : expedition.households) {
        n += static_cast<std::uint32_t>(h.adults.size() + h.dependants.size());
    }
    return n;
}

namespace colonisation_detail {

std::optional<std::size_t> find_settlement(const std::vector<Settlement>& settlements, SettlementId id) {
    return settlement_position(settlements, id);
}

const Civilisation* find_civilisation(const std::vector<Civilisation>& civilisations, CivilisationId id) {
    return id < civilisations.size() ? &civilisations[id] : nullptr;
}

// Gives a position in the vector, not an id: the town with the lowest id that still has citizens,
// or nullopt when none qualifies.
std::optional<std::size_t> capital_of(const std::vector<Settlement>& settlements, CivilisationId civilisation,
                                      std::optional<SettlementId> except) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < settlements.size(); ++i) {
        const Settlement& s = settlements[i];
        if (s.civilisation != civilisation || !has_citizens(s) || (except && s.id == *except)) continue;
        if (!best || s.id < settlements[*best].id) best = i;
    }
    return best;
}

// Returns what really left the account, measured from the balance, which may differ from the
// amount asked for.
std::int64_t debit(Settlement& s, const Owner& owner, std::int64_t amount) {
    const std::int64_t before = balance_of(s.economy.accounts, owner);
    credit_account(s.economy.accounts, owner, -amount, false);
    return before - balance_of(s.economy.accounts, owner);
}

std::int64_t credit(Settlement& s, const Owner& owner, std::int64_t amount) {
    const std::int64_t before = balance_of(s.economy.accounts, owner);
    credit_account(s.economy.accounts, owner, amount, false);
    return balance_of(s.economy.accounts, owner) - before;
}

float food_stock(const Pass& pass, const Settlement& s) {
    if (!pass.food) return 0.0f;
    const auto it = s.economy.stocks.find(*pass.food);
    return it == s.economy.stocks.end() ? 0.0f : it->second;
}

// A missing stock entry starts at zero. A negative amount takes food away, with no floor here.
void add_food(const Pass& pass, Settlement& s, float amount) {
    if (pass.food) s.economy.stocks[*pass.food] += amount;
}

void record(Pass& pass, DiplomaticEventKind kind, SettlementId actor, SettlementId target, CivilisationId actor_civ,
            CivilisationId target_civ) {
    append_event(pass.diplomacy, DiplomaticEvent{kind, pass.day, actor, target, actor_civ, target_civ});
}

// The relation is directed, so the reverse pair stays as it was. Regard 0.99 raised by 0.02 ends
// at 1, not 1.01.
void change_pair(DiplomacyState& diplomacy, SettlementId from, SettlementId toward, const PairChange& change) {
    SettlementRelation& r = diplomacy.settlement_relations[{from, toward}];
    if (change.regard != 0.0f) r.regard = clamp_min_max(r.regard + change.regard, -1.0f, 1.0f);
    if (change.cooperation != 0.0f) r.cooperation = clamp_min_max(r.cooperation + change.cooperation, -1.0f, 1.0f);
    if (change.grievance != 0.0f) r.grievance = clamp_min_max(r.grievance + change.grievance, 0.0f, 1.0f);
    if (change.obligation != 0.0f) r.obligation = clamp_min_max(r.obligation + change.obligation, 0.0f, 1.0f);
}

// Dropping 12 of 64 bits leaves 52, which a double holds exactly, so the result lies in [0, 1).
double uniform_unit(SimRng& rng) { return static_cast<double>(rng.stream.next_u64() >> 12) * 0x1p-52; }

// True for draws below p x 2^64: p = 0.25 gives 2^62, a quarter of the range. p must stay below 1,
// since 2^64 does not fit the threshold.
bool bernoulli64(SimRng& rng, double p) {
    const auto threshold = static_cast<std::uint64_t>(p * 0x1p64);
    return rng.stream.next_u64() < threshold;
}

}  // namespace colonisation_detail

void run_colonization(ColonisationState& colonisation, std::uint64_t day, std::vector<Settlement>& settlements,
                      std::vector<Civilisation>& civilisations, DiplomacyState& diplomacy,
                      const corvale::GeneratedWorld& world, const pellmark::DefinitionSet<pellmark::GoodDef>& goods,
                      const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds, std::uint64_t seed) {
    using namespace colonisation_detail;
    Pass pass{colonisation, day,  settlements, civilisations, diplomacy, world, goods, kinds,
              sim_rng(colonisation_day_seed(seed, day)), goods.position("food")};
    upkeep_links(pass);
    travel(pass);
    // Must follow travel and precede arrivals, so a party that shrinks too far today cannot still
    // found a colony today.
    abandon_small_parties(pass);
    arrivals(pass);
    // Without this return day 0 would count as a thirtieth day, since 0 % 30 is 0.
    if (day == 0) return;
    levies_and_aid(pass);
    if (day % 30 == 0) independence(pass);
    // The count includes colonies founded by today's arrivals; 119 towns still dispatch, 120 do
    // not.
    if (settlements.size() <= kMaxSettlementsForDispatch) dispatch(pass);
}

}  // namespace halvane
