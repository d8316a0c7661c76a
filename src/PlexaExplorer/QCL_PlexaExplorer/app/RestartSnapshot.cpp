// The restart snapshot, its XML form and both ways of the hand-over.
#include "app/RestartSnapshot.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Secrets.h>
#include <plexa_os/SysCalls.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstring>
#include <cwctype>
#include <optional>
#include <sstream>

namespace explorer {

namespace {

// Carries a restarting instance's snapshot to its successor as XML, through shared memory or, when
// that cannot be had, a temporary file. CHandOverWriter::Write stores the text and leaves in
// Parameter the name that ReadHandOver needs; a trailing @ in it marks the file form. The reader
// checks name, ownership and size before it parses, then removes the object and, in the section
// form, posts the semaphore the old instance waits on. What cannot be read ends as a snapshot with
// default fields. Both sides need the same key file, or the password arrives empty.
std::string U8(const std::wstring &w) { return shared::UTF16ToUTF8(w); }
std::wstring W(const char *s) { return shared::UTF8ToUTF16(std::string(s ? s : "")); }

// wchar_t holds a whole code point here, so one above 0xFFFF becomes a surrogate pair. U+1F600
// gives 0xF600 after the subtraction: the upper bits 0x3D make 0xD83D, the lower ten bits 0x200
// make 0xDE00.
std::u16string ToU16(const std::wstring &w)
{
    std::u16string out;
    out.reserve(w.size());
    for (wchar_t c : w) {
        const auto cp = static_cast<std::uint32_t>(c);
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// A null pointer compares as empty text, so it is false. "TRUE" and "True" count, "1" and " true"
// do not, since nothing is trimmed.
bool EqualsTrueNoCase(const char *v)
{
    std::string s(v ? v : "");
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s == "true";
}

// A signed decimal attribute: its value, or 0 for text that is no number.
std::int32_t IntAttr(const pugi::xml_attribute &a, std::int32_t fallback)
{
    if (!a)
        return fallback;
    return a.as_int(0);
}

// The shared-memory or event object of a hand-over: "/<name><suffix>".
// Appended rather than written as "/" + U8(name) + suffix: GCC 12 warns
// falsely (-Wstringop-overflow) on a literal prepended to a temporary string.
std::string ObjectName(const std::wstring &name, const char *suffix)
{
    // Writer and reader both build their names here, so they agree: the name 1000ll0 with ".sm"
    // gives /1000ll0.sm.
    std::string text(1, '/');
    text.append(U8(name));
    text.append(suffix);
    return text;
}

// Opened anew for each snapshot that has a password. Without a box both callers go on and treat
// the password as empty, so the rest of the snapshot still gets across.
std::optional<plexa::os::SecretBox> Box(const std::filesystem::path &keyFile)
{
    return plexa::os::SecretBox::Open(keyFile);
}

} // namespace

// Touches the password only; the other fields stay usable. The fill has to come before clear,
// because afterwards the range is empty and nothing would be overwritten.
void RESTART_SNAPSHOT::Wipe()
{
    std::fill(password.begin(), password.end(), L'\0');
    password.clear();
}

std::u16string SnapshotToXml(const RESTART_SNAPSHOT &s, const std::filesystem::path &keyFile)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("VResource");
    root.append_attribute("version") = 1u;
    pugi::xml_node node = root.append_child("snapshot");
    node.append_attribute("tvk-ip") = U8(s.host).c_str();
    node.append_attribute("user") = U8(s.user).c_str();
    // Stays empty when there is no password or the key file gives no box; the attribute is written
    // all the same, and the reader takes an empty one as no password. The plain text never goes
    // into the XML.
    std::string protectedPassword;
    if (!s.password.empty()) {
        if (auto box = Box(keyFile)) {
            std::string plain = U8(s.password);
            protectedPassword = box->Protect(plain);
            std::fill(plain.begin(), plain.end(), '\0');
        }
    }
    node.append_attribute("passwd") = protectedPassword.c_str();
    node.append_attribute("scene") = U8(s.scene).c_str();
    node.append_attribute("Stelk") = s.stelk ? "true" : "false";
    node.append_attribute("left") = s.left;
    node.append_attribute("top") = s.top;
    node.append_attribute("right") = s.right;
    node.append_attribute("bottom") = s.bottom;
    pugi::xml_node info = node.append_child("plugin-snapshot-info");
    for (const auto &[key, value] : s.pluginSnapshots) {
        pugi::xml_node item = info.append_child("item");
        item.append_child("first").text().set(U8(key).c_str());
        item.append_child("second").text().set(U8(value).c_str());
    }
    std::ostringstream out;
    // format_raw adds no indentation or line breaks, which keeps the markup on one line.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return ToU16(shared::UTF8ToUTF16(out.str()));
}

RESTART_SNAPSHOT SnapshotFromXml(const std::u16string &text, const std::filesystem::path &keyFile)
{
    RESTART_SNAPSHOT s;
    pugi::xml_document doc;
    // pugixml wants the length in bytes, not in UTF-16 units: 500 units are 1000 bytes.
    const auto bytes = text.size() * sizeof(char16_t);
    // An empty text has no root element and fails here too. ReadHandOver relies on this: after a
    // failed read it passes empty text and gets the default snapshot back.
    if (!doc.load_buffer(text.data(), bytes, pugi::parse_default | pugi::parse_cdata | pugi::parse_wconv_attribute,
                         pugi::encoding_utf16_le))
        return s;
    // The root is taken by position, so neither its name nor its version is checked; only the
    // "snapshot" child has to exist.
    const pugi::xml_node node = doc.first_child().child("snapshot");
    if (!node)
        return s;
    s.host = W(node.attribute("tvk-ip").value());
    s.user = W(node.attribute("user").value());
    const std::string passwd = node.attribute("passwd").value();
    if (!passwd.empty()) {
        if (auto box = Box(keyFile)) {
            if (auto plain = box->Unprotect(passwd)) {
                s.password = W(plain->c_str());
                std::fill(plain->begin(), plain->end(), '\0');
            }
        }
    }
    s.scene = W(node.attribute("scene").value());
    // A missing attribute leaves the default false.
    if (node.attribute("Stelk"))
        s.stelk = EqualsTrueNoCase(node.attribute("Stelk").value());
    s.left = IntAttr(node.attribute("left"), 0);
    s.top = IntAttr(node.attribute("top"), 0);
    s.right = IntAttr(node.attribute("right"), 0);
    s.bottom = IntAttr(node.attribute("bottom"), 0);
    // pugixml answers calls on a null node with another null node, so a text without the plug-in
    // list simply skips the loop.
    for (pugi::xml_node item = node.child("plugin-snapshot-info").child("item"); item;
         item = item.next_sibling("item")) {
        // The first entry of a key wins.
        s.pluginSnapshots.emplace(W(item.child("first").child_value()), W(item.child("second").child_value()));
    }
    return s;
}

namespace {
// Bounds the search for a free name: from tick count 1000 the names 1000ll0 to 1049ll0 are tried.
constexpr std::uint64_t kSectionNameTries = 50;
} // namespace

// The low half prints unsigned, the high half signed. Tick count 5000000000 is 1 * 4294967296 +
// 705032704 and gives 705032704ll1.
std::wstring HandOverName(std::uint64_t tick)
{
    return std::to_wstring(static_cast<std::uint32_t>(tick & 0xFFFFFFFFu)) + L"ll" +
           std::to_wstring(static_cast<std::int32_t>(tick >> 32));
}

// Read from the steady clock, so setting the wall clock does not move it.
std::uint64_t SystemTickCount()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// ---- Writer -------------------------------------------------------------------------------

CHandOverWriter::~CHandOverWriter()
{
    // Does nothing if the owner has already called CloseEvent. The section is released only when
    // m_section was set; a file hand-over is left for the reader to delete.
    CloseEvent();
    if (m_section >= 0) {
        plexa::os::CloseDescriptor(m_section);
        // Not read in time: nobody else removes it.
        plexa::os::SharedMemoryUnlink(m_sectionName);
    }
}

// The pointer is reset so that a second call, such as the destructor's, neither closes nor unlinks
// again.
void CHandOverWriter::CloseEvent()
{
    if (m_event) {
        plexa::os::NamedSemaphoreClose(m_event);
        plexa::os::NamedSemaphoreUnlink(m_eventName);
        m_event = nullptr;
    }
}

void CHandOverWriter::Write(const RESTART_SNAPSHOT &snapshot, std::uint64_t tickCount,
                            const std::filesystem::path &keyFile, const std::filesystem::path &tempDir)
{
    const std::u16string text = SnapshotToXml(snapshot, keyFile);
    // Four bytes for the count, then two per UTF-16 unit: 300 units need 604 bytes.
    const std::size_t bytes = 4 + text.size() * 2;
    // Cleared first, so that a failure further down leaves Parameter empty instead of naming an
    // earlier hand-over.
    m_parameter.clear();
    // The name comes from the tick count: another program that wrote its
    // own hand-over in the same millisecond holds that name, so the next
    // counts are tried before the file form (which has no event to wait on).
    std::wstring name;
    int fd = -1;
    for (std::uint64_t attempt = 0; attempt < kSectionNameTries && fd < 0; ++attempt) {
        name = HandOverName(tickCount + attempt);
        m_sectionName = ObjectName(name, ".sm");
        bool created = false;
        fd = plexa::os::SharedMemoryCreate(m_sectionName, bytes, created);
        // A valid descriptor alone does not prove that the object is new; created does. A taken
        // name leads to the next tick count, while a failed call ends the search at once.
        if (fd >= 0 && !created) {
            plexa::os::CloseDescriptor(fd); // someone else's object: never written into
            fd = -1;
        } else if (fd < 0) {
            break; // not a name taken: shared memory cannot be had
        }
    }
    m_eventName = ObjectName(name, ".event");
    if (fd >= 0) {
        if (void *view = plexa::os::MapSharedView(fd, bytes)) {
            // The bytes are stored one by one, lowest first, so the layout does not depend on the
            // machine. A count of 300 is 0x12C and is stored as 2C 01 00 00.
            const std::uint32_t count = static_cast<std::uint32_t>(text.size());
            unsigned char *p = static_cast<unsigned char *>(view);
            p[0] = count & 0xFF;
            p[1] = (count >> 8) & 0xFF;
            p[2] = (count >> 16) & 0xFF;
            p[3] = (count >> 24) & 0xFF;
            for (std::size_t i = 0; i < text.size(); ++i) {
                p[4 + 2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
                p[5 + 2 * i] = static_cast<unsigned char>(text[i] >> 8);
            }
            plexa::os::UnmapSharedView(view, bytes);
            // From here the destructor owns the section. Unmapping the view did not end it: the
            // descriptor stays open, and WrittenToSection goes by it.
            m_section = fd;
            plexa::os::NamedSemaphoreUnlink(m_eventName); // a stale one of an earlier run
            m_event = plexa::os::NamedSemaphoreCreate(m_eventName);
            // Set last, once the text is in place and the semaphore has been tried. The semaphore
            // may still be null; the hand-over then counts as written, but Event has nothing to
            // wait on.
            m_parameter = name;
            return;
        }
        // The section was made but could not be mapped. It is removed before the file form is
        // tried, since m_section was not set and the destructor would not do it.
        plexa::os::CloseDescriptor(fd);
        plexa::os::SharedMemoryUnlink(m_sectionName);
    }
    // The file: "~vr" + unique part + ".tmp", the name "<unique>@".
    std::string path;
    const int file = plexa::os::CreatePrivateTempFile(tempDir.string(), "~vr", ".tmp", &path);
    if (file < 0) {
        LogHelper::GetInstance()->Warn(L"CMainFrame::RestartExplorer", __LINE__, L"no hand-over could be written");
        return;
    }
    // The file carries no count; the reader takes half the file size as the number of units.
    std::string raw(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        raw[2 * i] = static_cast<char>(text[i] & 0xFF);
        raw[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    const bool ok = plexa::os::WriteDescriptor(file, raw.data(), raw.size());
    plexa::os::CloseDescriptor(file);
    if (!ok)
        return;
    // Cuts the unique part out of the file name: "~vrAb12Cd.tmp" loses everything from the dot,
    // then the "~vr", and becomes the parameter "Ab12Cd@". ReadHandOver puts the same prefix and
    // suffix back.
    std::string base = std::filesystem::path(path).filename().string();
    if (const auto dot = base.find('.', 1); dot != std::string::npos)
        base.resize(dot);
    if (const auto vr = base.find("~vr"); vr != std::string::npos)
        base = base.substr(vr + 3);
    m_parameter = shared::UTF8ToUTF16(base) + L"@";
}

// Only builds the path. It has to stay the key file named in the profile's description, and the
// same for both instances.
std::filesystem::path ProfileKeyFile()
{
    return plexa::os::LocalAppDataDir() / "TVK_Plexa" / "TVK_PlexaClient" / "secret.key";
}

// ---- Reader -------------------------------------------------------------------------------

namespace {

// The caller must have made sure that 2 * units bytes can be read at p. Joining single bytes works
// at any alignment and byte order: 41 00 gives 0x0041.
std::u16string FromLittleEndian(const unsigned char *p, std::size_t units)
{
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return text;
}

// Only characters a name of ours holds: digits, letters, "l", and the
// unique part of a temporary file.
bool PlainName(const std::wstring &name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (wchar_t c : name)
        if (!std::iswalnum(c) && c != L'_' && c != L'-')
            return false;
    return true;
}

} // namespace

RESTART_SNAPSHOT ReadHandOver(const std::wstring &name, const std::filesystem::path &keyFile,
                              const std::filesystem::path &tempDir)
{
    auto warn = [](const std::wstring &what) {
        LogHelper::GetInstance()->Warn(L"CPlexaExplorerApp::InitInstance", __LINE__, L"restart hand-over: {0}", what);
    };
    // The @ is what tells the two forms apart; it is cut off before the check, which would refuse
    // it.
    if (!name.empty() && name.back() == L'@') {
        const std::wstring unique = name.substr(0, name.size() - 1);
        if (!PlainName(unique)) {
            warn(L"the name is not one of ours");
            return {};
        }
        const std::filesystem::path file = tempDir / ("~vr" + shared::UTF16ToUTF8(unique) + ".tmp");
        std::u16string text;
        const int fd = plexa::os::OpenFileNoFollow(file.string());
        std::uint64_t size = 0;
        if (fd < 0) {
            warn(L"the file is missing");
        } else if (!plexa::os::DescriptorIsPrivate(fd, &size)) {
            warn(L"the file is not the user's own with mode 0600");
        } else if (size > kHandOverLimitBytes || size % 2) {
            warn(L"the file is too large");
        } else {
            // Allocated only after the size has passed the limit and is known to be even, so no
            // half unit is left over.
            std::string raw(size, '\0');
            if (plexa::os::ReadDescriptor(fd, raw.data(), raw.size()))
                text = FromLittleEndian(reinterpret_cast<const unsigned char *>(raw.data()), raw.size() / 2);
        }
        if (fd >= 0)
            plexa::os::CloseDescriptor(fd);
        std::error_code ec;
        std::filesystem::remove(file, ec); // read or not
        return SnapshotFromXml(text, keyFile);
    }
    if (!PlainName(name)) {
        warn(L"the name is not one of ours");
        return {};
    }
    const std::string section = ObjectName(name, ".sm");
    const std::string event = ObjectName(name, ".event");
    std::u16string text;
    const int fd = plexa::os::SharedMemoryOpen(section);
    if (fd >= 0) {
        std::uint64_t size = 0;
        if (!plexa::os::DescriptorIsPrivate(fd, &size)) {
            warn(L"the section is not the user's own with mode 0600");
        } else if (size < 4 || size > kHandOverLimitBytes + 4) {
            warn(L"the section has no usable size");
        } else if (void *view = plexa::os::MapSharedView(fd, size)) {
            const auto *p = static_cast<const unsigned char *>(view);
            // The top byte is widened before the shift, because 0x80 or more shifted by 24 would
            // run into the sign bit of an int. In 64 bits the check below cannot overflow either,
            // even with the largest count.
            const std::uint64_t count = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint64_t(p[3]) << 24);
            if (4 + count * 2 > size)
                warn(L"the count is larger than the section");
            else
                text = FromLittleEndian(p + 4, static_cast<std::size_t>(count));
            plexa::os::UnmapSharedView(view, size);
        }
        plexa::os::CloseDescriptor(fd);
        plexa::os::SharedMemoryUnlink(section);
    }
    // The old instance stops waiting, also when the section was gone.
    if (void *sem = plexa::os::NamedSemaphoreOpen(event)) {
        // Posted after the text has been copied and the section unlinked, so a wake-up tells the
        // old instance that the section is no longer needed.
        plexa::os::NamedSemaphorePost(sem);
        plexa::os::NamedSemaphoreClose(sem);
        plexa::os::NamedSemaphoreUnlink(event);
    }
    return SnapshotFromXml(text, keyFile);
}

} // namespace explorer
