#pragma once
// For benchmarks, whose set-up has no test to fail: a step that does not
// succeed stops the program with what failed.

#include <string>
#include <string_view>
#include <utility>

#include "platform/error.hpp"

namespace corvale::testing {

template <class T>
T must(platform::Result<T> result, std::string_view what) {
    if (!result) platform::fatal(std::string(what) + ": " + result.error().full());
    return std::move(*result);
}

}  // namespace corvale::testing
