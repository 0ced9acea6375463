#pragma once
// The economy part of a settlement: ledger, businesses, jobs, stocks and
// prices, food records, loans and the site queue; and end_employment.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/economy/business.hpp"
#include "halvane/src/lib/economy/definition_terms.hpp"
#include "halvane/src/lib/utils/id_map.hpp"
#include "halvane/src/lib/utils/ids.hpp"

namespace halvane {

struct Loan {
    std::int64_t outstanding = 0;
    std::uint64_t issued_day = 0;
    float daily_rate = 0.0f;
    Owner lender;
    Owner borrower;
    friend bool operator==(const Loan&, const Loan&) = default;
};

// Money that entered or left the ledger during the current day update, by
// cause. Everything else that moves money is a transfer between accounts.
struct MoneyFlows {
    // Created.
    std::int64_t producer_sales = 0;  // goods bought into the common store
    std::int64_t surplus_sales = 0;   // the government's sale of surplus stock
    std::int64_t trade_received = 0;  // paid in by other settlements for shipments
    std::int64_t tribute_received = 0;  // from a defeated settlement
    std::int64_t bank_endowments = 0;  // a new bank's starting funds
    std::int64_t labour_levy = 0;      // one unit per citizen outside wage labour
    std::int64_t settlers_arrived = 0;   // a colony's founding money, a lost party's money handed over
    std::int64_t colony_levies_received = 0;
    // Destroyed.
    std::int64_t input_purchases = 0;    // inputs taken from the common store
    std::int64_t food_purchases = 0;     // household food paid under private property
    std::int64_t food_aid = 0;           // the government's food aid
    std::int64_t reserve_purchases = 0;  // food bought for the public reserve
    std::int64_t trade_paid = 0;         // paid out to other settlements for shipments
    std::int64_t trade_spent = 0;        // trading halls founded, shipment transport
    std::int64_t tribute_paid = 0;       // to the settlement that defeated this one
    std::int64_t occupation_costs = 0;   // an occupied settlement's upkeep of its occupation
    std::int64_t public_works = 0;       // the government's spending above its reserve
    std::int64_t construction_costs = 0; // money paid for new businesses
    std::int64_t settlers_departed = 0;      // settlers' balances and the expedition's treasury
    std::int64_t expedition_provisions = 0;  // food bought for a settler party
    std::int64_t colony_levies_paid = 0;

    std::int64_t created() const {
        return producer_sales + surplus_sales + trade_received + tribute_received + bank_endowments + labour_levy +
               settlers_arrived + colony_levies_received;
    }
    std::int64_t destroyed() const {
        return input_purchases + food_purchases + food_aid + reserve_purchases + trade_paid + trade_spent + tribute_paid +
               occupation_costs + public_works + construction_costs + settlers_departed + expedition_provisions +
               colony_levies_paid;
    }
    friend bool operator==(const MoneyFlows&, const MoneyFlows&) = default;
};

// A queued business whose placement failed: tried again from
// `next_try_day`, the wait doubling with each failure.
struct SiteWait {
    std::uint32_t failures = 0;
    std::uint64_t next_try_day = 0;
    friend bool operator==(const SiteWait&, const SiteWait&) = default;
};

struct SettlementEconomy {
    Accounts accounts;
    IdMap<BusinessId, Business> businesses;
    IdMap<CitizenId, BusinessId> jobs;
    IdMap<std::uint64_t, float> stocks;  // good index -> quantity
    IdMap<std::uint64_t, float> prices;
    IdMap<HouseholdId, float> food_shortfall;
    IdMap<HouseholdId, float> hunger;
    std::int64_t public_spending = 0;
    IdMap<LoanId, Loan> loans;
    std::int64_t land_sales = 0;
    float food_reserve = 0.0f;
    std::uint16_t next_business_id = 0;
    LoanId next_loan_id;
    std::deque<BusinessId> site_queue;  // new businesses waiting for a site
    IdMap<BusinessId, SiteWait> site_waits;  // queued businesses whose placement failed
    std::uint64_t buildings_revision = 0;
    IdMap<std::uint32_t, Owner> parcel_owners;     // ParcelId -> owner of the land
    IdMap<std::uint32_t, Owner> footprint_owners;  // cleared footprint id -> owner
    IdMap<std::uint64_t, float> shortages;            // good index -> smoothed unmet share
    MoneyFlows money_flows;                           // of the current day update
    DefinitionTermsCache definition_terms;             // a cache of definition lookups, not state

    // A deque's move may allocate, so without these a growing list of
    // settlements would copy every town instead of moving it.
    SettlementEconomy() = default;
    SettlementEconomy(const SettlementEconomy&) = default;
    SettlementEconomy(SettlementEconomy&&) noexcept = default;
    SettlementEconomy& operator=(const SettlementEconomy&) = default;
    SettlementEconomy& operator=(SettlementEconomy&&) noexcept = default;
    friend bool operator==(const SettlementEconomy&, const SettlementEconomy&) = default;
};

// A new business of the kind under construction: no workers, an empty
// stock, no site, `labor_done` 0. It takes the next business id not in use
// (the counter then moves past it), waits at the back of the site queue and
// raises the buildings revision. Nothing, and nullopt, when every id is
// taken: an existing business is never replaced.
std::optional<BusinessId> create_business(SettlementEconomy& economy, std::uint64_t kind, const Owner& owner,
                                          std::vector<std::pair<std::uint64_t, float>> materials_due,
                                          float labor_required);

// Whether create_business would find an id: callers check it before they
// spend or lend for a business.
bool business_id_left(const SettlementEconomy& economy);

// Takes the citizen off its job: drops its `jobs` entry and every occurrence
// in that business's workers. A citizen without a job is ignored.
void end_employment(SettlementEconomy& economy, CitizenId citizen);

}  // namespace halvane
