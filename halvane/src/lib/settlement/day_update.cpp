/*
 * Takes one settlement through a day by calling the economy, building and population steps in a
 * fixed order on the same Settlement, so each step reads what the earlier ones left. Wages depend
 * on the labour regime, the survey on its next day and loan service on there being loans; the
 * closing purge has no condition. Only demography gets the random generator, so the other steps
 * cannot shift its draws.
 */
#include "halvane/src/lib/settlement/day_update.hpp"

#include "halvane/src/lib/city_layout/system.hpp"
#include "halvane/src/lib/economy/bank.hpp"
#include "halvane/src/lib/economy/market.hpp"
#include "halvane/src/lib/economy/production.hpp"
#include "halvane/src/lib/economy/public_food.hpp"
#include "halvane/src/lib/settlement/construction.hpp"
#include "halvane/src/lib/settlement/demography.hpp"
#include "halvane/src/lib/settlement/departures.hpp"
#include "halvane/src/lib/settlement/financing.hpp"
#include "halvane/src/lib/settlement/natural_sites.hpp"
#include "halvane/src/lib/settlement/taxation.hpp"
#include "halvane/src/lib/systems/employment.hpp"
#include "halvane/src/lib/systems/wages.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::settlement";

// Tests the level first, so a disabled message costs no formatting. `what` becomes the prefix of
// the error's full text.
void log_step_error(platform::log::Level level, const char* what, const platform::Error& error, SettlementId id) {
    if (!platform::log::enabled(level, kTarget)) return;
    platform::log::emit(level, kTarget, fmt::format("{}: {}", what, error.full()), {{"settlement_id", id.value}});
}

}  // namespace

void give_starting_stock(Settlement& settlement, const GoodSet& goods) {
    if (settlement.starting_stock_applied) return;
    for (std::size_t g = 0; g < goods.size(); ++g) {
        const float stock = goods[g].starting_stock_per_settlement;
        // NaN fails this comparison just as 0 and negatives do, and such goods keep the entry they
        // had. A positive stock overwrites: 5 in store with a starting stock of 20 becomes 20, not
        // 25.
        if (stock > 0.0f) settlement.economy.stocks[g] = stock;
    }
    // Set even when no good had a stock to give; stock used up later is not refilled.
    settlement.starting_stock_applied = true;
}

void settlement_day_update(Settlement& settlement, std::uint64_t day, SimRng& rng, const GoodSet& goods,
                           const BusinessKindSet& kinds, const corvale::GeneratedWorld& world,
                           const StreamAhead* ahead) {
    Settlement& s = settlement;
    SettlementEconomy& economy = s.economy;
    // Cleared before the first step, so after the call the flows cover this day alone.
    economy.money_flows = {};

    give_starting_stock(s, goods);
    // Hiring comes before production, so workers hired today already produce today.
    if (is_due(s.employment.cadence, day)) run_employment(s.employment, economy, s.population, kinds);
    if (is_due(s.production_cadence, day)) run_production(economy, goods, kinds);
    if (is_due(s.consumption_cadence, day)) {
        run_market(economy, s.population.citizens.size(), s.institutions, s.id, goods, kinds);
    }
    // No cadence here: under free wage labour this runs on each updated day.
    if (s.institutions.labor == LaborRegime::FreeWage) pay_wages(economy, s.population, s.institutions, goods, kinds);
    if (is_due(s.bank_cadence, day)) run_bank(economy, day, s.population, kinds);
    if (is_due(s.market_cadence, day)) {
        supply_household_food(economy, FoodReserveClock{s.food_reserve_days, s.food_reserve_started}, s.population,
                              s.institutions, s.id, goods);
    }
    // A threshold, not a cadence: if the exact day is skipped, the next update still surveys.
    if (day >= s.next_survey_day) run_natural_site_survey(s, day, kinds, world);
    // Financing and the layout both see the survey as it stood after the
    // survey step: nothing after it changes the survey, so they read it in place.
    const NaturalSiteSurvey& survey = s.natural_sites;
    // A town with nobody left builds, finances and places nothing: its
    // buildings stand as they were until people come back.
    const bool peopled = !s.population.citizens.empty();
    if (peopled && is_due(s.construction.cadence, day)) {
        // Progress goes first, so a business financed today gets no labour before the next due
        // day.
        run_construction_progress(s, kinds, goods);
        run_business_financing(s, day, kinds, goods, survey);
    }
    if (peopled && is_due(s.layout_cadence, day)) {
        const city_layout::PlacementContext context{s.culture, s.institutions, kinds, goods, s.economy, s.id, s.layout};
        for (const city_layout::PlacementFailure& failed :
             city_layout::place_settlement_buildings(day, context, s.ground.constraint_for(world), survey)) {
            // A town without room is a normal state of a small world: a
            // business's first failure is an error, its later tries are not.
            log_step_error(failed.first ? platform::log::Level::Error : platform::log::Level::Debug,
                           "Error updating city layout", failed.error, s.id);
        }
    }
    if (is_due(s.taxation_cadence, day)) collect_taxes(s);
    if (!economy.loans.empty()) service_loans(economy);
    if (is_due(s.demography.cadence, day)) {
        // A failure keeps what demography had already changed, such as ages, and the purge below
        // still runs.
        if (auto people = run_demography(s, rng, kinds, ahead); !people) {
            log_step_error(platform::log::Level::Error, "Error updating population", people.error(), s.id);
        }
    }
    purge_departed_citizens(s, kinds);
}

}  // namespace halvane
