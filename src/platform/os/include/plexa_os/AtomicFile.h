// Whole-file writes that a reader never sees torn.
//
// The new content goes to a temporary file in the same folder, is flushed to
// disk and renamed over the old file, under an exclusive lock on
// "<file>.lock" so that two writers (or two read-modify-write updates) take
// turns. Readers need no lock: rename replaces the file in one step.
#pragma once

#include <platform/export.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plexa::os {

// Writes `data` as the whole new content of `file`. A new file gets `mode`
// (its owner's alone unless the caller names a file meant for others); an
// existing file keeps its mode. False (with `error`) on failure; the old
// file is then untouched.
PLEXA_API bool WriteFileAtomic(const std::filesystem::path &file, std::string_view data, std::string *error = nullptr,
                               unsigned mode = 0600);

// The same for a file with secrets: a new file gets mode 0600, an existing
// one keeps its owner and group but never a right of the group or others.
PLEXA_API bool WriteSecretFileAtomic(const std::filesystem::path &file, std::string_view data,
                                     std::string *error = nullptr);

// Under the same lock: reads the current content (empty when missing), calls
// `update` and writes what it returns; std::nullopt writes nothing.
PLEXA_API bool UpdateFileAtomic(const std::filesystem::path &file,
                                const std::function<std::optional<std::string>(const std::string &old)> &update,
                                std::string *error = nullptr, unsigned mode = 0600);

// The whole content of a file, or std::nullopt when it cannot be read.
PLEXA_API std::optional<std::string> ReadWholeFile(const std::filesystem::path &file);

} // namespace plexa::os
