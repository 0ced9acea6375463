#pragma once
// What the daily steps read of the definitions, with every good and kind id
// they name looked up once: each kind's inputs and output by good position,
// each good's spoilage, and the positions of the goods and kinds the steps
// name ("food", "tools", "bank", "builder_guild"). Every town asks the same
// questions of the same definitions every day; a lookup by id hashes a
// string.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "halvane/src/lib/economy/definition_sets.hpp"

namespace halvane {

struct KindInput {
    std::size_t good = 0;
    float quantity = 0.0f;  // per worker and day
    friend bool operator==(const KindInput&, const KindInput&) = default;
};

struct KindGoods {
    std::vector<KindInput> inputs;  // the entries naming a known good, in the kind's order
    std::vector<KindInput> firsts;  // of those, the first entry of each good
    bool inputs_known = true;       // every input names a known good
    bool names_output = false;      // the kind has an output good id, known or not
    std::optional<std::size_t> output;  // the position of a known output good
    bool makes_food = false;        // the output good id is "food"
    friend bool operator==(const KindGoods&, const KindGoods&) = default;
};

struct DefinitionTerms {
    std::vector<KindGoods> kinds;  // by kind position
    std::vector<float> spoilage;   // by good position
    std::optional<std::size_t> food;
    std::optional<std::size_t> tools;
    std::optional<std::size_t> bank;           // kind position
    std::optional<std::size_t> builder_guild;  // kind position
    friend bool operator==(const DefinitionTerms&, const DefinitionTerms&) = default;
};

DefinitionTerms definition_terms(const GoodSet& goods, const BusinessKindSet& kinds);

// A settlement's terms kept from day to day. It is a cache, not state: the
// terms depend on the definitions alone, which never change while they are
// in use; a copy starts empty and any two compare equal. Built on first use
// and again for other definitions; the definitions must outlive its use of
// them.
class DefinitionTermsCache {
public:
    DefinitionTermsCache() = default;
    DefinitionTermsCache(const DefinitionTermsCache&) {}
    DefinitionTermsCache(DefinitionTermsCache&&) noexcept = default;
    DefinitionTermsCache& operator=(const DefinitionTermsCache& other);
    DefinitionTermsCache& operator=(DefinitionTermsCache&&) noexcept = default;
    friend bool operator==(const DefinitionTermsCache&, const DefinitionTermsCache&) { return true; }

    const DefinitionTerms& terms_for(const GoodSet& goods, const BusinessKindSet& kinds);

private:
    const GoodSet* goods_ = nullptr;
    const BusinessKindSet* kinds_ = nullptr;
    std::unique_ptr<DefinitionTerms> terms_;
};

}  // namespace halvane
