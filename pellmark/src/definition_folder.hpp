#pragma once
// Reading one definitions folder: list it, keep the "*.json" entries in byte
// order of their names, and turn each file into exactly one record.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pellmark/src/data_dir.hpp"
#include "platform/error.hpp"

namespace pellmark {

// The definition folders under the data folder.
inline constexpr std::string_view kGoodsFolder = "halvane/goods";
inline constexpr std::string_view kBusinessKindsFolder = "halvane/business_kinds";
inline constexpr std::string_view kCivilisationsFolder = "halvane/civilizations";

// Whether an entry name counts as a definition file: its extension (the part
// after the last dot, when that dot is not the name's first character) is
// exactly "json".
bool is_definition_file_name(std::string_view name);

// Reads every definition file of data_dir / relative in sorted order and
// hands each file's text to `parse` (which reports the JSON reader's error).
// Stops at the first failure, which carries the folder or file in its
// context.
platform::Status visit_definition_files(const std::filesystem::path& data_dir, std::string_view relative,
                                        const std::function<platform::Status(std::string_view text)>& parse);

// Reads one record of type T from one file's text; specialised beside each
// record type.
template <class T>
platform::Result<T> parse_definition(std::string_view text);

// The records of a definitions folder, in sorted file order, read from the
// given data folder.
template <class T>
platform::Result<std::vector<T>> read_definition_folder_in(const std::filesystem::path& data_dir,
                                                           std::string_view relative) {
    std::vector<T> records;
    platform::Status status =
        visit_definition_files(data_dir, relative, [&](std::string_view text) -> platform::Status {
            platform::Result<T> record = parse_definition<T>(text);
            if (!record) return platform::fail(std::move(record.error()));
            records.push_back(std::move(*record));
            return {};
        });
    if (!status) return platform::fail(std::move(status.error()));
    return records;
}

// The same, from the data folder resolved now.
template <class T>
platform::Result<std::vector<T>> read_definition_folder(std::string_view relative) {
    return read_definition_folder_in<T>(resolve_data_dir(), relative);
}

}  // namespace pellmark
