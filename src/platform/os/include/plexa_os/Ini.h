// A small INI reader/writer in place of the private-profile functions.
//
// Sections and keys are found without regard to ASCII case, as the programs
// expect; their spelling, order, comments and blank lines are kept when a file
// is rewritten. Files are UTF-8; a UTF-8 byte-order mark is skipped. Saving
// goes through WriteFileAtomic, so a reader never sees half a file.
#pragma once

#include <platform/export.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plexa::os {

class PLEXA_API IniFile {
public:
    IniFile();
    ~IniFile();
    IniFile(IniFile &&) noexcept;
    IniFile &operator=(IniFile &&) noexcept;

    // Replaces the content with the file's; a missing file gives an empty one
    // and true, an unreadable one false.
    bool Load(const std::filesystem::path &file);
    void Parse(std::string_view text);
    std::string Text() const;
    bool Save(const std::filesystem::path &file, std::string *error = nullptr) const;

    std::string GetString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // The value read as a decimal number; `def` when missing or not a number.
    long long GetInt(std::string_view section, std::string_view key, long long def = 0) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    // Line breaks in `value` are refused (they would start a new key).
    bool SetString(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

private:
    struct Data;
    std::unique_ptr<Data> d_;
};

// One-call forms: read one value; change one value of a file in place (read,
// change and save under the file's lock).
PLEXA_API std::string IniReadString(const std::filesystem::path &file, std::string_view section, std::string_view key,
                                    std::string_view def = {});
PLEXA_API bool IniWriteString(const std::filesystem::path &file, std::string_view section, std::string_view key,
                              std::string_view value, std::string *error = nullptr);

} // namespace plexa::os
