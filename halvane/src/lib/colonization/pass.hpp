#pragma once
// What the phases of the colonisation pass share: their inputs, the day's
// generator and the lookups and records they all use.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "halvane/src/lib/colonization/colonisation.hpp"
#include "halvane/src/lib/utils/sim_rng.hpp"

namespace halvane::colonisation_detail {

struct Pass {
    ColonisationState& state;
    std::uint64_t day;
    std::vector<Settlement>& settlements;
    std::vector<Civilisation>& civilisations;
    DiplomacyState& diplomacy;
    const corvale::GeneratedWorld& world;
    const pellmark::DefinitionSet<pellmark::GoodDef>& goods;
    const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds;
    SimRng rng;
    std::optional<std::size_t> food;  // the "food" good's index
};

// The list position of a settlement id, when it resolves.
std::optional<std::size_t> find_settlement(const std::vector<Settlement>& settlements, SettlementId id);
inline bool has_citizens(const Settlement& s) { return !s.population.citizens.empty(); }
const Civilisation* find_civilisation(const std::vector<Civilisation>& civilisations, CivilisationId id);
// The settlement of the civilisation with a citizen and the lowest id.
std::optional<std::size_t> capital_of(const std::vector<Settlement>& settlements, CivilisationId civilisation,
                                      std::optional<SettlementId> except = std::nullopt);

// Account moves that report how much the ledger really changed, for the
// settlement's money flows: a debit stops at zero.
std::int64_t debit(Settlement& s, const Owner& owner, std::int64_t amount);
std::int64_t credit(Settlement& s, const Owner& owner, std::int64_t amount);

float food_stock(const Pass& pass, const Settlement& s);
// Adds to the "food" stock, creating it at 0.
void add_food(const Pass& pass, Settlement& s, float amount);

void record(Pass& pass, DiplomaticEventKind kind, SettlementId actor, SettlementId target, CivilisationId actor_civ,
            CivilisationId target_civ);

// Adds to the stored figures of the pair (from, toward), creating it, and
// clamps what changed.
struct PairChange {
    float regard = 0.0f;       // the opinion adjustment
    float cooperation = 0.0f;  // trust
    float grievance = 0.0f;
    float obligation = 0.0f;   // dependency
};
void change_pair(DiplomacyState& diplomacy, SettlementId from, SettlementId toward, const PairChange& change);

// A double in [0, 1) from the top 52 bits of one 64-bit draw.
double uniform_unit(SimRng& rng);
// A 64-bit draw below p x 2^64.
bool bernoulli64(SimRng& rng, double p);

void upkeep_links(Pass& pass);
void travel(Pass& pass);
void abandon_small_parties(Pass& pass);
void arrivals(Pass& pass);
void levies_and_aid(Pass& pass);
void independence(Pass& pass);
void dispatch(Pass& pass);

// What a settler turn reads of its town: the summary's household tallies
// (household_tallies) without its other tallies (kinds by name, goods,
// military, land), which no turn reads: a big town's full summary walks its
// businesses several times over string keys.
struct TurnView {
    std::uint64_t population = 0;
    std::uint64_t households = 0;
    std::uint64_t people_unhoused = 0;
    std::uint64_t hungry_households = 0;
    std::uint64_t poor_households = 0;
    // The households' balances: the highest and the one at the middle of
    // their sorted list; none without households.
    std::optional<std::pair<std::int64_t, std::int64_t>> top_and_middle;
};
TurnView turn_view(const Settlement& settlement, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds);

// The name of a civilisation breaking away in `direction` from `parent`.
std::string breakaway_name(const std::vector<Civilisation>& civilisations, std::string_view direction,
                           const std::string& parent, bool peaceful);

// Hands survivors and money to the nearest settlement of the party's
// civilisation (else of any) and records the loss.
void lose_party(Pass& pass, const Expedition& expedition);

}  // namespace halvane::colonisation_detail
