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
// hands each file's path (as text) and text to `parse` (which reports the
// JSON reader's error). Stops at the first failure, which carries the folder
// or file in its context.
platform::Status visit_definition_files(
    const std::filesystem::path& data_dir, std::string_view relative,
    const std::function<platform::Status(const std::string& path, std::string_view text)>& parse);

// Reads one record of type T from one file's text; specialised beside each
// record type.
template <class T>
platform::Result<T> parse_definition(std::string_view text);

// One record and the file it was read from (its path as text), so that
// checks made after reading can name the file.
template <class T>
struct DefinitionFile {
    std::string path;
    T record;
};

// The records of a definitions folder with their files, in sorted file
// order, read from the given data folder.
template <class T>
platform::Result<std::vector<DefinitionFile<T>>> read_definition_files_in(const std::filesystem::path& data_dir,
                                                                          std::string_view relative) {
    std::vector<DefinitionFile<T>> files;
    platform::Status status = visit_definition_files(
        data_dir, relative, [&](const std::string& path, std::string_view text) -> platform::Status {
            platform::Result<T> record = parse_definition<T>(text);
            if (!record) return platform::fail(std::move(record.error()));
            files.push_back(DefinitionFile<T>{path, std::move(*record)});
            return {};
        });
    if (!status) return platform::fail(std::move(status.error()));
    return files;
}

// The records alone.
template <class T>
platform::Result<std::vector<T>> read_definition_folder_in(const std::filesystem::path& data_dir,
                                                           std::string_view relative) {
    auto files = read_definition_files_in<T>(data_dir, relative);
    if (!files) return platform::fail(std::move(files.error()));
    std::vector<T> records;
    records.reserve(files->size());
    for (DefinitionFile<T>& file : *files) records.push_back(std::move(file.record));
    return records;
}

// A check made after reading that failed on the record of `path`: the
// error, with the file named above it. A record made in memory (no path)
// keeps the error as it is.
platform::Error in_definition_file(platform::Error error, std::string_view path);

// The same, from the data folder resolved now.
template <class T>
platform::Result<std::vector<T>> read_definition_folder(std::string_view relative) {
    return read_definition_folder_in<T>(resolve_data_dir(), relative);
}

}  // namespace pellmark
