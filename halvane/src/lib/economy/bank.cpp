#include "halvane/src/lib/economy/bank.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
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

constexpr std::size_t kLoanIdSpace = std::size_t{std::numeric_limits<LoanId>::max()} + 1;

std::optional<LoanId> insert_loan(SettlementEconomy& economy, Loan loan) {
    if (economy.loans.size() >= kLoanIdSpace) return std::nullopt;
    LoanId id = economy.next_loan_id;
    while (economy.loans.contains(id)) ++id;  // wraps; a free id exists
    economy.next_loan_id = static_cast<LoanId>(id + 1);
    economy.loans.emplace(id, std::move(loan));
    return id;
}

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

}  // namespace

std::optional<LoanId> open_loan(SettlementEconomy& economy, const Owner& lender, const Owner& borrower,
                                std::int64_t amount, std::uint64_t day) {
    return insert_loan(economy, Loan{amount, day, kBankLoanRate, lender, borrower});
}

void run_bank(SettlementEconomy& economy, std::uint64_t day, const Population& population,
              const BusinessKindSet& kinds) {
    const std::optional<BusinessId> bank = choose_bank(economy, kinds);
    const std::optional<Owner> bank_owner = bank ? std::optional<Owner>(business_owner(*bank)) : std::nullopt;

    std::map<Owner, std::int64_t> debt;
    std::set<Owner> borrowers;
    std::set<Owner> lenders;
    std::map<std::pair<Owner, Owner>, LoanId> pairs;
    for (const auto& [id, loan] : economy.loans) {
        debt[loan.borrower] += loan.outstanding;
        borrowers.insert(loan.borrower);
        lenders.insert(loan.lender);
        pairs.emplace(std::pair{loan.lender, loan.borrower}, id);
    }
    auto debt_of = [&](const Owner& o) {
        auto it = debt.find(o);
        return it == debt.end() ? std::int64_t{0} : it->second;
    };

    std::set<std::pair<std::int64_t, HouseholdId>> lending_pool;
    std::vector<std::pair<HouseholdId, std::int64_t>> candidates;
    for (const auto& [id, household] : population.households) {
        const Owner owner = household_owner(id);
        const std::int64_t b = balance_of(economy.accounts, owner);
        if (b >= kLendingThreshold && !lenders.contains(owner)) lending_pool.emplace(b, id);
        if (b <= kBorrowingThreshold && debt_of(owner) <= kDebtCeiling - 1) candidates.emplace_back(id, b);
    }
    if (candidates.empty()) return;

    for (const auto& [h, b] : candidates) {
        if (economy.loans.size() >= kLoanIdSpace) return;
        const Owner borrower = household_owner(h);
        const std::int64_t room = std::max<std::int64_t>(kDebtCeiling - debt_of(borrower), 0);
        const std::int64_t want = std::min(std::max<std::int64_t>(kTargetBalance - b, 0), room);
        if (want < kSmallestLoan) continue;

        if (bank_owner) {
            const std::int64_t avail = balance_of(economy.accounts, *bank_owner) - kBankReserve;
            const std::int64_t x = std::min(want, avail);
            if (x >= kSmallestLoan) {
                const std::int64_t amount = std::min(x, kLargestBankLoan);
                auto pair = pairs.find({*bank_owner, borrower});
                if (transfer(economy.accounts, *bank_owner, borrower, amount)) {
                    auto existing = pair == pairs.end() ? economy.loans.end() : economy.loans.find(pair->second);
                    if (existing != economy.loans.end()) {
                        existing->second.outstanding += amount;
                    } else if (auto id = insert_loan(economy, Loan{amount, day, kBankLoanRate, *bank_owner, borrower})) {
                        pairs.insert_or_assign({*bank_owner, borrower}, *id);
                    }
                    debt[borrower] += amount;
                    borrowers.insert(borrower);
                    continue;
                }
            }
        }

        if (borrowers.contains(borrower)) continue;
        auto lender = lending_pool.rbegin();
        while (lender != lending_pool.rend() && lender->second == h) ++lender;
        if (lender == lending_pool.rend()) continue;
        const HouseholdId l = lender->second;
        const Owner lender_owner = household_owner(l);
        const std::int64_t c = balance_of(economy.accounts, lender_owner);
        const std::int64_t x = std::min(want, c - kLenderReserve);
        if (x < kSmallestLoan) continue;
        const std::int64_t amount = std::min(x, kLargestHouseholdLoan);
        if (!transfer(economy.accounts, lender_owner, borrower, amount)) continue;
        const auto id = insert_loan(economy, Loan{amount, day, kHouseholdLoanRate, lender_owner, borrower});
        lending_pool.erase({c, l});
        debt[borrower] += amount;
        borrowers.insert(borrower);
        lenders.insert(lender_owner);
        if (id) pairs.emplace(std::pair{lender_owner, borrower}, *id);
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
