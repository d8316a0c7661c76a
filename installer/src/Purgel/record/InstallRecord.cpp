/*
 * Turns the installer's JSON into an InstallRecord and keeps one such record for the whole
 * process. The file is read whole and parsed, then four sections fill the files, shortcuts,
 * registry entries and uninstall name independently of each other. The state tells
 * CheckInstalledTree whether the lists may be used: it refuses every state but Read. A section
 * that fails halfway leaves the state at Read, so a shortened list is not marked as such.
 */
#include "record/InstallRecord.h"

#include "Text.h"
#include "Trace.h"

#include <plexa_os/Paths.h>

#include <json/json.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace purgel {

namespace {

bool ParseJson(std::string_view text, Json::Value &root, std::string &errors)
{
    // The builder hands over a reader that the caller must delete, hence the unique_ptr. The
    // reader takes both ends of the text, so the view needs no terminating zero.
    Json::CharReaderBuilder builder; // the reader's default settings
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

// A missing key arrives as a null value and gives an empty text; a number gives its digits. An
// array or object cannot be converted and throws, which ends the section around the call.
std::wstring Text(const Json::Value &value) { return WideFromUtf8(value.asString()); }

// One guarded section: a value the library cannot convert ends the section,
// what it appended before stays, and reading goes on with the next one.
template <typename Read> void Section(Read read)
{
    try {
        read();
    } catch (const Json::Exception &error) {
        DebugTrace("install_record.dat parse exception: %s\n", error.what());
    }
}

} // namespace

InstallRecord ParseInstallRecord(std::string_view json)
{
    InstallRecord record;
    Json::Value root;
    std::string errors;
    if (!ParseJson(json, root, errors)) {
        DebugTrace("install_record.dat parse failed: %s\n", errors);
        record.state = InstallRecord::State::ParseFailed;
        return record;
    }
    // Valid JSON may also be an array or a bare value, on which the look-ups by name below would
    // throw in every section and leave an empty record marked Read.
    if (!root.isObject()) {
        // The installer writes one object; anything else describes nothing.
        DebugTrace("install_record.dat parse failed: %s\n", "the document is not an object");
        record.state = InstallRecord::State::ParseFailed;
        return record;
    }
    record.state = InstallRecord::State::Read;
    // With ["/a", {}, "/b"] the second element throws, so only "/a" is kept.
    Section([&] {
        const Json::Value &files = root["file"];
        if (files.isArray())
            for (const Json::Value &f : files)
                record.files.push_back(Text(f));
    });
    Section([&] {
        const Json::Value &shortcuts = root["shortcut"];
        if (shortcuts.isArray())
            for (const Json::Value &s : shortcuts)
                record.shortcuts.push_back(Text(s));
    });
    Section([&] {
        const Json::Value &entries = root["register"];
        if (!entries.isArray())
            return;
        for (const Json::Value &e : entries) {
            RegistryEntry entry;
            entry.rootKey = Text(e["root_key"]);
            entry.subKey = Text(e["sub_key"]);
            entry.item = Text(e["item"]);
            entry.wow6432Node = e["WOW6432Node"].asBool();
            // Added only after all four values are converted, so no half-filled entry gets into
            // the list. A failing entry also ends the loop, and the ones after it are lost.
            record.registry.push_back(std::move(entry));
        }
    });
    // When this fails or the member is absent the name stays empty, and CheckInstalledTree then
    // skips its check of the uninstall desktop entry.
    Section([&] {
        if (root.isMember("uninstall"))
            record.uninstallName = Text(root["uninstall"]["reg_key_name"]);
    });
    return record;
}

InstallRecord ReadInstallRecord(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        InstallRecord record;
        // The look does not follow links, so a dangling link counts as present and gives
        // Unreadable. If the look itself fails, the state stays Missing.
        std::error_code ec;
        // A file that is there but cannot be opened is no missing record.
        if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found && !ec)
            record.state = InstallRecord::State::Unreadable;
        return record;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        InstallRecord record;
        record.state = InstallRecord::State::Unreadable;
        return record;
    }
    return ParseInstallRecord(text);
}

const InstallRecord &TheInstallRecord()
{
    // Later changes to the file, its removal included, do not reach this copy, and the reference
    // stays valid until the process ends.
    static const InstallRecord record = ReadInstallRecord(plexa::os::ExecutableDir() / kInstallRecordName);
    return record;
}

} // namespace purgel
