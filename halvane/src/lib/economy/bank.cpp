#include "halvane/src/lib/economy/bank.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/numeric.hpp"

namespace halvane {
namespace {

constexpr std::int64_t kBorrowingThreshold = 30;
constexpr std::int64_t kDebtCeiling = 400;
constexpr std::int64_t kTargetBalance = 60;
constexpr std::int64_t kSmallestLoan = 10;
constexpr std::int64_t kBankReserve = 200;
constexpr std::int64_t kLargestBankLoan = 300;
constexpr std::int64_t kLendingThreshold = 150;
constexpr std::int64_t kLenderReserve = 150;
constexpr std::int64_t kLargestHouseholdLoan = 50;
constexpr std::int64_t kBorrowerKeeps = 20;
constexpr std::int64_t kLargestInstalment = 8;

using LoanIdRep = decltype(LoanId{}.value);
constexpr std::size_t kLoanIdSpace = std::size_t{std::numeric_limits<LoanIdRep>::max()} + 1;

std::optional<LoanId> insert_loan(SettlementEconomy& economy, Loan loan) {
    if (economy.loans.size() >= kLoanIdSpace) return std::nullopt;
    LoanId id = economy.next_loan_id;
    while (economy.loans.contains(id)) id = LoanId{static_cast<LoanIdRep>(id.value + 1)};  // wraps; a free id exists
    economy.next_loan_id = LoanId{static_cast<LoanIdRep>(id.value + 1)};
    economy.loans.emplace(id, std::move(loan));
    return id;
}

}  // namespace

std::optional<BusinessId> choose_bank(const SettlementEconomy& economy, const BusinessKindSet& kinds) {
    const auto bank_kind = kinds.position("bank");
    if (!bank_kind) return std::nullopt;
    std::optional<BusinessId> bank;
    std::int64_t best = 0;
    for (const auto& [id, b] : economy.businesses) {
        if (b.kind != *bank_kind || !is_operating(b)) continue;
        const std::int64_t balance = balance_of(economy.accounts, business_owner(id));
        // Ascending ids: an equal balance later in the map wins.
        if (!bank || balance >= best) {
            bank = id;
            best = balance;
        }
    }
    return bank;
}

std::optional<LoanId> open_loan(SettlementEconomy& economy, const Owner& lender, const Owner& borrower,
                                std::int64_t amount, std::uint64_t day) {
    return insert_loan(economy, Loan{amount, day, kBankLoanRate, lender, borrower});
}

void run_bank(SettlementEconomy& economy, std::uint64_t day, const Population& population,
              const BusinessKindSet& kinds) {
    const std::optional<BusinessId> bank = choose_bank(economy, kinds);
    const std::optional<Owner> bank_owner = bank ? std::optional<Owner>(business_owner(*bank)) : std::nullopt;

    // Only households ever borrow or lend here, so the scan of the loans is
    // kept per household id: debt, borrower, lender, and the lowest loan id
    // of the pair (bank, household).
    std::size_t size = population.households.empty() ? 0 : population.households.rbegin()->first.value + 1u;
    for (const auto& [id, loan] : economy.loans) {
        for (const Owner* o : {&loan.lender, &loan.borrower}) {
            if (o->index() == 0) size = std::max<std::size_t>(size, std::get<0>(*o).value + 1u);
        }
    }
    thread_local std::vector<std::int64_t> debt;
    thread_local std::vector<std::uint8_t> borrower;
    thread_local std::vector<std::uint8_t> lender;
    thread_local std::vector<std::optional<LoanId>> bank_loan;
    debt.assign(size, 0);
    borrower.assign(size, 0);
    lender.assign(size, 0);
    bank_loan.assign(size, std::nullopt);
    for (const auto& [id, loan] : economy.loans) {
        if (loan.borrower.index() == 0) {
            const std::uint16_t h = std::get<0>(loan.borrower).value;
            debt[h] += loan.outstanding;
            borrower[h] = 1;
            if (bank_owner && loan.lender == *bank_owner && !bank_loan[h]) bank_loan[h] = id;
        }
        if (loan.lender.index() == 0) lender[std::get<0>(loan.lender).value] = 1;
    }

    // Only the bank's own loans below change its balance, and the lenders
    // only leave: when neither the bank nor any household can lend at the
    // start, nobody borrows today. A household's account is a slot lookup.
    std::int64_t bank_balance = bank_owner ? balance_of(economy.accounts, *bank_owner) : 0;
    if (!bank_owner || bank_balance - kBankReserve < kSmallestLoan) {
        const bool any_lender = std::any_of(population.households.begin(), population.households.end(), [&](const auto& h) {
            return balance_of(economy.accounts, household_owner(h.first)) >= kLendingThreshold && !lender[h.first.value];
        });
        if (!any_lender) return;
    }

    // The households able to lend come from the same walk that finds those
    // asking: until the first household loan below, this run changes no
    // balance of theirs (bank loans leave a borrower far below the lending
    // threshold), so their balances then are the ones read here. One walk in
    // id order beside the ledger's households (first in it, in id order),
    // on the town's own thread: each step is a few loads, too little to
    // share out.
    struct Lender {
        std::int64_t balance;
        HouseholdId id;
        bool gone;
    };
    thread_local std::vector<std::pair<HouseholdId, std::int64_t>> candidates;
    thread_local std::vector<Lender> lending_pool;
    candidates.clear();
    lending_pool.clear();
    {
        for (const auto& [id, household] : population.households) {
            const std::int64_t b = balance_of(economy.accounts, household_owner(id));
            if (b <= kBorrowingThreshold && debt[id.value] <= kDebtCeiling - 1) candidates.emplace_back(id, b);
            if (b >= kLendingThreshold && !lender[id.value]) lending_pool.push_back(Lender{b, id, false});
        }
    }
    if (candidates.empty()) return;
    // The lenders ascending by (balance, id), sorted at the first ask that
    // reaches them. A lender that lends leaves the pool.
    bool pool_ready = false;
    auto gather_pool = [&] {
        std::sort(lending_pool.begin(), lending_pool.end(), [](const Lender& a, const Lender& b) {
            return a.balance != b.balance ? a.balance < b.balance : a.id < b.id;
        });
        pool_ready = true;
    };

    for (const auto& [h, b] : candidates) {
        if (economy.loans.size() >= kLoanIdSpace) return;
        const Owner borrower_owner = household_owner(h);
        const std::int64_t room = std::max<std::int64_t>(kDebtCeiling - debt[h.value], 0);
        const std::int64_t want = std::min(std::max<std::int64_t>(kTargetBalance - b, 0), room);
        if (want < kSmallestLoan) continue;

        if (bank_owner) {
            const std::int64_t avail = bank_balance - kBankReserve;
            const std::int64_t x = std::min(want, avail);
            if (x >= kSmallestLoan) {
                const std::int64_t amount = std::min(x, kLargestBankLoan);
                if (transfer(economy.accounts, *bank_owner, borrower_owner, amount)) {
                    bank_balance = balance_of(economy.accounts, *bank_owner);
                    const std::optional<LoanId> held = bank_loan[h.value];
                    auto existing = held ? economy.loans.find(*held) : economy.loans.end();
                    if (existing != economy.loans.end()) {
                        existing->second.outstanding += amount;
                    } else if (auto id =
                                   insert_loan(economy, Loan{amount, day, kBankLoanRate, *bank_owner, borrower_owner})) {
                        bank_loan[h.value] = id;
                    }
                    debt[h.value] += amount;
                    borrower[h.value] = 1;
                    continue;
                }
            }
        }

        if (borrower[h.value]) continue;
        if (!pool_ready) gather_pool();
        while (!lending_pool.empty() && lending_pool.back().gone) lending_pool.pop_back();
        auto pick = lending_pool.rbegin();
        while (pick != lending_pool.rend() && (pick->gone || pick->id == h)) ++pick;
        if (pick == lending_pool.rend()) continue;
        const HouseholdId l = pick->id;
        const Owner lender_owner = household_owner(l);
        const std::int64_t c = balance_of(economy.accounts, lender_owner);
        const std::int64_t x = std::min(want, c - kLenderReserve);
        if (x < kSmallestLoan) continue;
        const std::int64_t amount = std::min(x, kLargestHouseholdLoan);
        if (!transfer(economy.accounts, lender_owner, borrower_owner, amount)) continue;
        insert_loan(economy, Loan{amount, day, kHouseholdLoanRate, lender_owner, borrower_owner});
        const auto left = std::lower_bound(lending_pool.begin(), lending_pool.end(), std::pair{c, l},
                                           [](const Lender& a, const std::pair<std::int64_t, HouseholdId>& key) {
                                               return a.balance != key.first ? a.balance < key.first : a.id < key.second;
                                           });
        if (left != lending_pool.end() && left->balance == c && left->id == l) left->gone = true;
        debt[h.value] += amount;
        borrower[h.value] = 1;
        lender[l.value] = 1;
    }
}

void service_loans(SettlementEconomy& economy) {
    std::vector<LoanId> repaid;
    for (auto& [id, loan] : economy.loans) {
        loan.outstanding =
            platform::round_to<std::int64_t>((1.0f + loan.daily_rate) * static_cast<float>(loan.outstanding));
        const std::int64_t b = balance_of(economy.accounts, loan.borrower);
        const std::int64_t pay = std::min(loan.outstanding, std::max<std::int64_t>(b - kBorrowerKeeps, 0));
        if (pay > 0) {
            const std::int64_t instalment = std::min(pay, kLargestInstalment);
            if (transfer(economy.accounts, loan.borrower, loan.lender, instalment)) loan.outstanding -= instalment;
        }
        if (loan.outstanding <= 0) repaid.push_back(id);
    }
    for (LoanId id : repaid) economy.loans.erase(id);
}

}  // namespace halvane
