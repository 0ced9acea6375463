#pragma once
// Small typed ids. Each wraps one unsigned integer and never converts into
// another; the text form is the type name with the number in parentheses:
// CitizenId(7).

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

#include <fmt/format.h>

namespace halvane {

template <class Tag, class Rep>
struct TypedId {
    Rep value = 0;

    constexpr TypedId() = default;
    constexpr explicit TypedId(Rep v) : value(v) {}
    friend constexpr auto operator<=>(TypedId, TypedId) = default;
};

template <class Tag>
using Id16 = TypedId<Tag, std::uint16_t>;
template <class Tag>
using Id32 = TypedId<Tag, std::uint32_t>;

struct CitizenIdTag { static constexpr const char* kName = "CitizenId"; };
struct HouseholdIdTag { static constexpr const char* kName = "HouseholdId"; };
struct SettlementIdTag { static constexpr const char* kName = "SettlementId"; };
struct BusinessIdTag { static constexpr const char* kName = "BusinessId"; };
struct LoanIdTag { static constexpr const char* kName = "LoanId"; };

using CitizenId = Id16<CitizenIdTag>;
using HouseholdId = Id16<HouseholdIdTag>;
using SettlementId = Id16<SettlementIdTag>;
using BusinessId = Id16<BusinessIdTag>;
using LoanId = Id16<LoanIdTag>;

// A civilisation's position in the engine's list; dense and stable.
using CivilisationId = std::uint16_t;

template <class Tag, class Rep>
std::string to_string(TypedId<Tag, Rep> id) {
    return fmt::format("{}({})", Tag::kName, id.value);
}

}  // namespace halvane

template <class Tag, class Rep>
struct fmt::formatter<halvane::TypedId<Tag, Rep>> : fmt::formatter<std::string> {
    template <class Ctx>
    auto format(halvane::TypedId<Tag, Rep> id, Ctx& ctx) const {
        return fmt::formatter<std::string>::format(halvane::to_string(id), ctx);
    }
};

template <class Tag, class Rep>
struct std::hash<halvane::TypedId<Tag, Rep>> {
    std::size_t operator()(halvane::TypedId<Tag, Rep> id) const noexcept { return id.value; }
};
