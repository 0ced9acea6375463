#pragma once
// Small typed ids. Each wraps one u16 and never converts into another; the
// text form is the type name with the number in parentheses: CitizenId(7).

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

#include <fmt/format.h>

namespace halvane {

template <class Tag>
struct Id16 {
    std::uint16_t value = 0;

    constexpr Id16() = default;
    constexpr explicit Id16(std::uint16_t v) : value(v) {}
    friend constexpr auto operator<=>(Id16, Id16) = default;
};

struct CitizenIdTag { static constexpr const char* kName = "CitizenId"; };
struct HouseholdIdTag { static constexpr const char* kName = "HouseholdId"; };
struct SettlementIdTag { static constexpr const char* kName = "SettlementId"; };
struct BusinessIdTag { static constexpr const char* kName = "BusinessId"; };

using CitizenId = Id16<CitizenIdTag>;
using HouseholdId = Id16<HouseholdIdTag>;
using SettlementId = Id16<SettlementIdTag>;
using BusinessId = Id16<BusinessIdTag>;

// A civilisation's position in the engine's list; dense and stable.
using CivilisationId = std::uint16_t;

template <class Tag>
std::string to_string(Id16<Tag> id) {
    return fmt::format("{}({})", Tag::kName, id.value);
}

}  // namespace halvane

template <class Tag>
struct fmt::formatter<halvane::Id16<Tag>> : fmt::formatter<std::string> {
    template <class Ctx>
    auto format(halvane::Id16<Tag> id, Ctx& ctx) const {
        return fmt::formatter<std::string>::format(halvane::to_string(id), ctx);
    }
};

template <class Tag>
struct std::hash<halvane::Id16<Tag>> {
    std::size_t operator()(halvane::Id16<Tag> id) const noexcept { return id.value; }
};
