// The restart snapshot: its XML form written and read back, and the hand-over
// through the section (shared memory and semaphore) and through the file,
// with objects another user could have planted and counts that lie.
#include "app/RestartSnapshot.h"

#include <plexa_os/SysCalls.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QTemporaryDir>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace explorer;

namespace {

// Good for ASCII texts only: each unit from 0x80 up becomes a question mark, so this can compare
// and search but not convert back.
std::string ToUtf8(const std::u16string &t)
{
    std::string out;
    for (char16_t c : t)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Widens byte by byte without decoding, so the input must be plain ASCII.
std::u16string FromAscii(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Each test gets its own folder, removed with the struct, so a Keys object must outlive each use
// of its paths. It only names the two key files and doesn't create them.
struct Keys {
    QTemporaryDir dir;
    fs::path key() const { return fs::path(dir.path().toStdString()) / "secret.key"; }
    fs::path other() const { return fs::path(dir.path().toStdString()) / "other.key"; }
    fs::path temp() const { return fs::path(dir.path().toStdString()); }
};

// A name of this test that no other run shares.
std::uint64_t UniqueTick()
{
    static std::atomic<std::uint32_t> n{0};
    // The process id fills the bits above the lowest twelve, so process 5000 starts at 20480001.
    // Successive calls give successive numbers, which the tests of taken names rely on.
    return (static_cast<std::uint64_t>(::getpid()) << 12) + (++n);
}

} // namespace

TEST(RestartSnapshot, AnEmptySnapshotsForm)
{
    Keys k;
    const std::string xml = ToUtf8(SnapshotToXml(RESTART_SNAPSHOT{}, k.key()));
    // Pins the exact text, attribute order included. An empty password is written as an empty
    // attribute, not as protected text.
    EXPECT_EQ(xml, "<VResource version=\"1\"><snapshot tvk-ip=\"\" user=\"\" passwd=\"\" scene=\"\" Stelk=\"false\" "
                   "left=\"0\" top=\"0\" right=\"0\" bottom=\"0\"><plugin-snapshot-info/></snapshot></VResource>");
}

TEST(RestartSnapshot, FieldsReadBackAsWritten)
{
    Keys k;
    RESTART_SNAPSHOT s;
    // A window can lie partly left of the origin, so a negative edge has to survive the round
    // trip.
    s.left = -5;
    s.top = 10;
    s.right = 1925;
    s.bottom = 1090;
    s.scene = L"scene & <1> \"q\" 'a'";
    s.user = L"op<&>\"";
    s.host = L"10.0.0.1";
    s.password = L"pa&ss<w>\"rd";
    // One value is XML itself and must come back as text, not as nodes; the other is empty and
    // must come back as an entry, not vanish.
    s.pluginSnapshots = {{L"aa-bb", L"<x a=\"1\">&amp;</x>"}, {L"cc", L""}};
    const std::u16string xml = SnapshotToXml(s, k.key());
    const std::string text = ToUtf8(xml);
    // The password travels only protected.
    EXPECT_EQ(text.find("pa&amp;ss"), std::string::npos);
    // The search above uses the escaped form, the only way the plain password could appear in XML.
    // This one shows that a protected text with its prefix stands in its place.
    EXPECT_NE(text.find("passwd=\"enc1:"), std::string::npos);
    const RESTART_SNAPSHOT r = SnapshotFromXml(xml, k.key());
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right, 1925);
    EXPECT_EQ(r.bottom, 1090);
    EXPECT_EQ(r.scene, s.scene);
    EXPECT_EQ(r.user, s.user);
    EXPECT_EQ(r.host, s.host);
    EXPECT_EQ(r.password, s.password);
    EXPECT_EQ(r.pluginSnapshots, s.pluginSnapshots);
    EXPECT_FALSE(r.stelk);
    // Under another key file the password reads empty, the rest stays.
    const RESTART_SNAPSHOT other = SnapshotFromXml(xml, k.other());
    // A key that doesn't fit is no error for the reader: it drops the password alone, and the user
    // name can still be offered.
    EXPECT_TRUE(other.password.empty());
    EXPECT_EQ(other.user, s.user);
}

TEST(RestartSnapshot, ReadingTable)
{
    Keys k;
    struct Case {
        const char *what;
        std::string xml;
        std::function<void(const RESTART_SNAPSHOT &)> check;
    };
    // Ends inside the open snapshot tag, so each case adds its own attributes and closes the
    // elements itself.
    const std::string head = "<VResource version=\"1\"><snapshot ";
    const std::vector<Case> cases = {
        {"Stelk TRUE", head + "Stelk=\"TRUE\"/></VResource>", [](auto &r) { EXPECT_TRUE(r.stelk); }},
        {"Stelk 1", head + "Stelk=\"1\"/></VResource>", [](auto &r) { EXPECT_FALSE(r.stelk); }},
        {"rectangle abc", head + "left=\"abc\" top=\"7\"/></VResource>",
         [](auto &r) {
             // Text that is no number reads as 0, the same as a missing edge, and doesn't disturb
             // the edges beside it.
             EXPECT_EQ(r.left, 0);
             EXPECT_EQ(r.top, 7);
             EXPECT_EQ(r.right, 0);
         }},
        {"a repeated key keeps its first entry",
         head + "><plugin-snapshot-info><item><first>k</first><second>one</second></item>"
                "<item><first>k</first><second>two</second></item></plugin-snapshot-info></snapshot></VResource>",
         [](auto &r) { EXPECT_EQ(r.pluginSnapshots, (std::map<std::wstring, std::wstring>{{L"k", L"one"}})); }},
        {"any root name", "<Other><snapshot user=\"u\"/></Other>", [](auto &r) { EXPECT_EQ(r.user, L"u"); }},
        {"a password that is no protected text", head + "user=\"u\" passwd=\"plain\"/></VResource>",
         [](auto &r) {
             // Text without the protected form is never taken over as a password; the rest of the
             // snapshot is still read.
             EXPECT_TRUE(r.password.empty());
             EXPECT_EQ(r.user, L"u");
         }},
        {"no snapshot", "<VResource/>", [](auto &r) { EXPECT_TRUE(r.user.empty() && r.host.empty()); }},
        {"not XML", "<VResource><snap", [](auto &r) { EXPECT_TRUE(r.user.empty()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Broken or foreign input gives an empty snapshot instead of an exception, so a start with
        // a bad hand-over can go on.
        c.check(SnapshotFromXml(FromAscii(c.xml), k.key()));
    }
}

TEST(RestartSnapshot, HandOverNames)
{
    // The name is the tick's low 32 bits, "ll", then its high 32 bits. 4294967297 is 2^32 + 1 and
    // gives "1ll1"; 0xFFFFFFFF is the largest tick whose high part is still 0.
    EXPECT_EQ(HandOverName(5000), L"5000ll0");
    EXPECT_EQ(HandOverName(4294967297ull), L"1ll1");
    EXPECT_EQ(HandOverName(0xFFFFFFFFull), L"4294967295ll0");
}

TEST(RestartSnapshot, TheSectionCarriesTheTextAndTheReaderSetsTheEvent)
{
    Keys k;
    RESTART_SNAPSHOT s;
    s.user = L"operator";
    s.host = L"127.0.0.1";
    s.password = L"pw";
    s.left = 1;
    CHandOverWriter writer;
    const std::uint64_t tick = UniqueTick();
    writer.Write(s, tick, k.key(), k.temp());
    ASSERT_TRUE(writer.WrittenToSection());
    ASSERT_NE(writer.Event(), nullptr);
    // With nobody holding the name, the writer uses the tick it was given and doesn't move on.
    EXPECT_EQ(writer.Parameter(), HandOverName(tick));
    // Both shared objects derive from the parameter: a leading slash as POSIX names need, then
    // ".sm" for the section and ".event" for the semaphore.
    const std::string name = "/" + std::string(QString::fromStdWString(writer.Parameter()).toStdString());
    // Mode 0600 and the layout: count, then UTF-16 units.
    const int fd = shm_open((name + ".sm").c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::u16string xml = SnapshotToXml(s, k.key());
    // Four bytes of count and two for each UTF-16 unit, with no terminator. Only the length of
    // this second rendering is used, not its bytes.
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), 4 + 2 * xml.size());
    ::close(fd);

    // The reader (another thread standing for the new process) sets the event after the copy.
    std::atomic<bool> posted{false};
    // A semaphore keeps its post, so it doesn't matter whether this thread waits before or after
    // the reader sets it. The 10 s bound keeps a missing post from hanging the test.
    std::thread waiter([&] { posted = plexa::os::NamedSemaphoreWait(writer.Event(), 10000); });
    const RESTART_SNAPSHOT r = ReadHandOver(writer.Parameter(), k.key(), k.temp());
    waiter.join();
    EXPECT_TRUE(posted.load());
    EXPECT_EQ(r.user, L"operator");
    EXPECT_EQ(r.password, L"pw");
    EXPECT_EQ(r.left, 1);
    // Both objects are gone afterwards.
    EXPECT_LT(shm_open((name + ".sm").c_str(), O_RDONLY, 0), 0);
    // Opened without O_CREAT, so only an existing event would be found. The writer is still in
    // scope here, so its destructor can't be what removed the names.
    EXPECT_EQ(sem_open((name + ".event").c_str(), 0), SEM_FAILED);
}

TEST(RestartSnapshot, TheEventIsSetEvenWhenTheSectionIsGone)
{
    Keys k;
    const std::wstring name = HandOverName(UniqueTick());
    const std::string event = "/" + QString::fromStdWString(name).toStdString() + ".event";
    // Only the event is created, no section, so the reader finds nothing to read.
    void *sem = plexa::os::NamedSemaphoreCreate(event);
    ASSERT_NE(sem, nullptr);
    const RESTART_SNAPSHOT r = ReadHandOver(name, k.key(), k.temp());
    EXPECT_TRUE(r.user.empty());
    // A timeout of 0 demands that the event is already set when ReadHandOver returns. Otherwise an
    // old instance would sit out its full wait although the reader had given up.
    EXPECT_TRUE(plexa::os::NamedSemaphoreWait(sem, 0));
    plexa::os::NamedSemaphoreClose(sem);
    plexa::os::NamedSemaphoreUnlink(event);
}

TEST(RestartSnapshot, APlantedOrLyingSectionIsRefused)
{
    Keys k;
    RESTART_SNAPSHOT s;
    s.user = L"victim";
    const std::u16string xml = SnapshotToXml(s, k.key());
    struct Case {
        const char *what;
        mode_t mode;
        bool lieAboutCount;
    };
    // The sound case is the control: it shows that the section built by hand has the right layout,
    // so the others are refused for their one difference.
    for (const Case &c : {Case{"mode 0644", 0644, false}, Case{"mode 0660", 0660, false},
                          Case{"a count beyond the object", 0600, true}, Case{"sound", 0600, false}}) {
        SCOPED_TRACE(c.what);
        const std::wstring name = HandOverName(UniqueTick());
        const std::string section = "/" + QString::fromStdWString(name).toStdString() + ".sm";
        const int fd = shm_open(section.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        // The mode given to shm_open is cut by the umask, so the wanted one is set explicitly.
        ASSERT_EQ(fchmod(fd, c.mode), 0);
        const std::size_t bytes = 4 + xml.size() * 2;
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
        std::string raw(bytes, '\0');
        // The false count claims a million units more than the object holds; a reader that trusted
        // it would run past the end of the mapping.
        const std::uint32_t count = static_cast<std::uint32_t>(xml.size()) + (c.lieAboutCount ? 1000000u : 0u);
        std::memcpy(raw.data(), &count, 4);
        std::memcpy(raw.data() + 4, xml.data(), xml.size() * 2);
        ASSERT_EQ(pwrite(fd, raw.data(), raw.size(), 0), static_cast<ssize_t>(raw.size()));
        ::close(fd);
        const RESTART_SNAPSHOT r = ReadHandOver(name, k.key(), k.temp());
        EXPECT_EQ(r.user, std::string(c.what) == "sound" ? L"victim" : L"");
        // The result is ignored on purpose: the name may already be gone if the reader removed it.
        shm_unlink(section.c_str());
    }
    // An object of another owner is refused too (root plants one for uid 65534).
    if (::geteuid() == 0) {
        // Giving an object to another user needs root, hence the condition around this part.
        const std::wstring name = HandOverName(UniqueTick());
        const std::string section = "/" + QString::fromStdWString(name).toStdString() + ".sm";
        const int fd = shm_open(section.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        std::string raw(4 + xml.size() * 2, '\0');
        const std::uint32_t count = static_cast<std::uint32_t>(xml.size());
        std::memcpy(raw.data(), &count, 4);
        std::memcpy(raw.data() + 4, xml.data(), xml.size() * 2);
        ASSERT_EQ(pwrite(fd, raw.data(), raw.size(), 0), static_cast<ssize_t>(raw.size()));
        // Done last, once the content is complete. Mode and count are sound, so the owner alone is
        // the reason for the refusal.
        ASSERT_EQ(fchown(fd, 65534, 65534), 0);
        ::close(fd);
        EXPECT_TRUE(ReadHandOver(name, k.key(), k.temp()).user.empty());
        shm_unlink(section.c_str());
    }
}

TEST(RestartSnapshot, TheFileVariantIsDeletedAfterReadingWhateverHappens)
{
    Keys k;
    RESTART_SNAPSHOT s;
    s.user = L"u";
    s.password = L"p";
    const std::u16string xml = SnapshotToXml(s, k.key());
    // Builds the name the reader derives from its parameter: "a1@" leads to "~vra1.tmp" in the
    // temporary folder.
    auto write = [&](const std::string &unique, const std::string &bytes, mode_t mode) {
        const fs::path file = k.temp() / ("~vr" + unique + ".tmp");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its mode is set.
        std::ofstream(file, std::ios::binary) << bytes;
        fs::permissions(file, static_cast<fs::perms>(mode));
        return file;
    };
    // The file holds the bare UTF-16 bytes; unlike the section it has no count in front, as its
    // size tells the length.
    const std::string good(reinterpret_cast<const char *>(xml.data()), xml.size() * 2);
    struct Case {
        const char *what;
        std::string unique, bytes;
        mode_t mode;
        const wchar_t *user;
    };
    for (const Case &c : {Case{"sound", "a1", good, 0600, L"u"}, Case{"does not parse", "a2", "\x3c\x00\x78", 0600, L""},
                          Case{"mode 0644", "a3", good, 0644, L""},
                          Case{"over the bound", "a4", std::string(kHandOverLimitBytes + 2, ' '), 0600, L""}}) {
        SCOPED_TRACE(c.what);
        const fs::path file = write(c.unique, c.bytes, c.mode);
        // The trailing "@" tells the reader to look for a file instead of a section.
        const RESTART_SNAPSHOT r = ReadHandOver(QString::fromStdString(c.unique + "@").toStdWString(), k.key(), k.temp());
        EXPECT_EQ(r.user, c.user);
        // Checked for the refused files too: a hand-over that can't be used must not stay on the
        // disk.
        EXPECT_FALSE(fs::exists(file));
    }
    // A name with a separator never leads outside the temporary folder.
    EXPECT_TRUE(ReadHandOver(L"../x@", k.key(), k.temp()).user.empty());
}

TEST(RestartSnapshot, ANameTakenBySomeoneElseMovesTheWriterToTheNextCount)
{
    Keys k;
    RESTART_SNAPSHOT s;
    s.user = L"next";
    // Another program's hand-over of the same millisecond holds the name.
    const std::uint64_t tick = UniqueTick();
    const std::uint64_t next = UniqueTick();
    // The test depends on the writer's next try being exactly this name, which UniqueTick gives as
    // long as nothing else calls it in between.
    ASSERT_EQ(next, tick + 1);
    const std::string section = "/" + QString::fromStdWString(HandOverName(tick)).toStdString() + ".sm";
    // Kept open until the end, so that the object itself can be examined later whatever happens to
    // its name.
    const int planted = shm_open(section.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(planted, 0);
    {
        CHandOverWriter writer;
        writer.Write(s, tick, k.key(), k.temp());
        ASSERT_TRUE(writer.WrittenToSection()) << "the writer waits on its event, so the new instance can answer";
        EXPECT_EQ(writer.Parameter(), HandOverName(next));
        EXPECT_EQ(ReadHandOver(writer.Parameter(), k.key(), k.temp()).user, L"next");
        struct stat st {};
        ASSERT_EQ(fstat(planted, &st), 0);
        // The planted section was never given a size, so any size but 0 would mean that the writer
        // had opened and used it.
        EXPECT_EQ(st.st_size, 0) << "someone else's object is never written into";
    }
    ::close(planted);
    shm_unlink(section.c_str());
}

TEST(RestartSnapshot, TheWriterFallsBackOnThePrivateFile)
{
    Keys k;
    RESTART_SNAPSHOT s;
    s.user = L"fallback";
    // Every name the writer tries is taken by someone else: it never writes
    // into one of them.
    const std::uint64_t tick = UniqueTick();
    std::vector<std::string> sections;
    // The fifty names follow each other from the writer's tick on. If the writer went beyond them,
    // it would find a free name and WrittenToSection() below would be true.
    for (int i = 0; i < 50; ++i) {
        const std::uint64_t t = i == 0 ? tick : UniqueTick();
        ASSERT_EQ(t, tick + static_cast<std::uint64_t>(i));
        sections.push_back("/" + QString::fromStdWString(HandOverName(t)).toStdString() + ".sm");
        // The name exists until shm_unlink, so the descriptor isn't needed to keep it taken.
        const int planted = shm_open(sections.back().c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(planted, 0);
        ::close(planted);
    }
    CHandOverWriter writer;
    writer.Write(s, tick, k.key(), k.temp());
    EXPECT_FALSE(writer.WrittenToSection());
    ASSERT_FALSE(writer.Parameter().empty());
    EXPECT_EQ(writer.Parameter().back(), L'@');
    // Without its final "@" the parameter is the middle part of the file's name.
    const fs::path file =
        k.temp() / ("~vr" + QString::fromStdWString(writer.Parameter()).chopped(1).toStdString() + ".tmp");
    ASSERT_TRUE(fs::exists(file));
    // Exactly 0600: the reader refuses a file with wider rights, as the 0644 case of the test
    // before shows.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadHandOver(writer.Parameter(), k.key(), k.temp()).user, L"fallback");
    // Reading takes the fallback file away as well, so a second start can't pick up the same
    // hand-over.
    EXPECT_FALSE(fs::exists(file));
    for (const auto &section : sections)
        shm_unlink(section.c_str());
}
