#pragma once
// The economy part of a settlement: ledger, businesses, jobs, stocks and
// prices, food records, loans and the site queue; and end_employment.

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/economy/business.hpp"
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

struct SettlementEconomy {
    Accounts accounts;
    std::map<BusinessId, Business> businesses;
    std::map<CitizenId, BusinessId> jobs;
    std::map<std::uint64_t, float> stocks;  // good index -> quantity
    std::map<std::uint64_t, float> prices;
    std::map<HouseholdId, float> food_shortfall;
    std::map<HouseholdId, float> hunger;
    std::int64_t public_spending = 0;
    std::map<std::uint16_t, Loan> loans;
    std::int64_t land_sales = 0;
    float food_reserve = 0.0f;
    std::uint16_t next_business_id = 0;
    std::uint16_t next_loan_id = 0;
    std::deque<BusinessId> site_queue;  // new businesses waiting for a site
    std::uint64_t buildings_revision = 0;
    std::map<std::uint32_t, Owner> parcel_owners;     // ParcelId -> owner of the land
    std::map<std::uint32_t, Owner> footprint_owners;  // cleared footprint id -> owner
    std::map<std::uint64_t, float> shortages;         // good index -> smoothed unmet share
    friend bool operator==(const SettlementEconomy&, const SettlementEconomy&) = default;
};

// Takes the citizen off its job: drops its `jobs` entry and every occurrence
// in that business's workers. A citizen without a job is ignored.
void end_employment(SettlementEconomy& economy, CitizenId citizen);

// A new business of a kind, still to be built: no workers, no stock, no site
// and no resident; the construction owes the materials and the labour. Its id
// is the next business id (ids still in use after the counter wrapped are
// skipped); it joins the site queue and the buildings revision rises.
BusinessId create_business(SettlementEconomy& economy, std::uint64_t kind, const Owner& owner,
                           std::vector<std::pair<std::uint64_t, float>> materials, float labor_required);

}  // namespace halvane
