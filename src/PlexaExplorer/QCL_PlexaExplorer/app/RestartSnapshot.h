// The restart snapshot: what a restarting instance hands to the next one so
// that it logs in by itself, enters the same scene, opens its window where
// the old one was and gives the plug-ins their state back.
//
// The hand-over text is one line of XML (root "VResource" version 1, element
// "snapshot" with "tvk-ip", "user", "passwd", "scene", "Stelk", "left",
// "top", "right", "bottom", and "plugin-snapshot-info" of "item"/"first"/
// "second"). The password travels only as the secret box's "enc1:" text
// under the profile's key file.
//
// Two ways across (the name N is "<low>ll<high>" of the tick count):
//   section  POSIX shared memory "/N.sm": a 32-bit little-endian count of
//            UTF-16 units, then the text; the semaphore "/N.event" is posted
//            by the reader once it has copied the text. Both are made with
//            O_EXCL and mode 0600 and unlinked by the reader.
//   file     when the section cannot be made: "~vr<unique>.tmp" in the
//            temporary folder (mode 0600), the text as UTF-16LE; the name is
//            "<unique>@". The reader deletes it whatever happens.
// The reader takes an object only when it belongs to the user and its mode
// is 0600 (anything else could be planted by another local user), and
// refuses a count beyond the object or a file over 1 MiB before parsing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace explorer {

struct RESTART_SNAPSHOT {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::wstring scene;
    std::wstring password;
    std::wstring user;
    std::wstring host;
    bool stelk = false;
    std::map<std::wstring, std::wstring> pluginSnapshots;

    void Wipe();
};

// The XML text; the password protected under keyFile (empty: written empty).
std::u16string SnapshotToXml(const RESTART_SNAPSHOT &snapshot, const std::filesystem::path &keyFile);
// Reads what it can: a field after an error keeps its default; a password
// that does not unprotect under keyFile reads empty.
RESTART_SNAPSHOT SnapshotFromXml(const std::u16string &text, const std::filesystem::path &keyFile);

// "%ull%d" of the low and high halves of a tick count.
std::wstring HandOverName(std::uint64_t tickCount);
// The milliseconds since the system started.
std::uint64_t SystemTickCount();

// The writer's side: what it made, kept until the old instance's window goes.
class CHandOverWriter {
public:
    CHandOverWriter() = default;
    ~CHandOverWriter();
    CHandOverWriter(const CHandOverWriter &) = delete;
    CHandOverWriter &operator=(const CHandOverWriter &) = delete;

    // Writes the snapshot: the section when it can be made, else the file.
    // The text after "/restart:" is Parameter() (empty when neither worked).
    void Write(const RESTART_SNAPSHOT &snapshot, std::uint64_t tickCount, const std::filesystem::path &keyFile,
               const std::filesystem::path &tempDir);
    const std::wstring &Parameter() const { return m_parameter; }
    bool WrittenToSection() const { return m_section >= 0; }
    // The semaphore to wait on (null without one); owned by the writer.
    void *Event() const { return m_event; }
    void CloseEvent();

private:
    std::wstring m_parameter;
    std::string m_sectionName, m_eventName;
    int m_section = -1;
    void *m_event = nullptr;
};

// The reader's side, with the name after "/restart:". Never fails visibly.
RESTART_SNAPSHOT ReadHandOver(const std::wstring &name, const std::filesystem::path &keyFile,
                              const std::filesystem::path &tempDir);

// The per-user key file the profile's secrets and the hand-over's password
// are protected under.
std::filesystem::path ProfileKeyFile();

// The largest hand-over accepted.
inline constexpr std::uint64_t kHandOverLimitBytes = 1024 * 1024;

} // namespace explorer
