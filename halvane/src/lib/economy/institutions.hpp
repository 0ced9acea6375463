#pragma once
// A settlement's institutions, derived from its culture at founding: how
// free its market is, how much it redistributes, how it taxes, and who owns
// land, property and labour. The daily economy reads them.

#include <cstdint>

namespace halvane {

enum class TaxBase : std::uint8_t { Income, Production, Head };
enum class LandAccess : std::uint8_t { Private, Communal, LordGranted, StateAllocated };
enum class PropertyRegime : std::uint8_t { Private, Communal, StateOwned };
enum class LaborRegime : std::uint8_t { FreeWage, Corvee, Communal };

struct Institutions {
    float market_freedom = 0.0f;
    float redistribution = 0.0f;
    float tax_rate = 0.0f;
    TaxBase tax_base = TaxBase::Production;
    LandAccess land_access = LandAccess::Communal;
    PropertyRegime property = PropertyRegime::Communal;
    LaborRegime labor = LaborRegime::Communal;
    friend bool operator==(const Institutions&, const Institutions&) = default;
};

}  // namespace halvane
