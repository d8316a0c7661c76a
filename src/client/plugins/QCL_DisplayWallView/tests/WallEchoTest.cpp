// The whole-wall echo launcher: the data file (with the operator's password)
// only for the user, in a folder of the user's own, the previous file gone,
// and the program beside the client started with the file as one argument.
// A stand-in program records what it got.
#include "WallTestSupport.h"

#include "../WallEchoMgr.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace wallview;

// The client program's export the launcher asks for the password.
PLEXA_EXTERN_C void GetUserPassword(std::wstring *out)
{
    // The fixed text is what the data file test looks for in the passwd attribute, so the two must
    // change together.
    if (out)
        *out = L"s3cret pass";
}

namespace {

// The launcher is a singleton, so each case points it at a fresh folder under /tmp and collects
// its messages in a list instead of showing them. A case can then count the messages or read the
// last one.
class WallEcho : public walltest::WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        char pattern[] = "/tmp/wallview-echo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The spaces in the name are deliberate: a launcher that split its command line at blanks
        // would fail here.
        program = root / "client with space";
        fs::create_directories(program);
        mgr().SetProgramFolderForTest(program);
        // The data folder is named but not created, so that a case can first put a folder with
        // loose rights, a link or a folder of another owner in its place.
        mgr().SetDataFolderForTest(root / "tvk_echo");
        mgr().showMessage = [this](const std::wstring &t) { messages.push_back(t); };
    }
    void TearDown() override
    {
        // The singleton outlives the fixture, so its folders are reset and the hook that captures
        // this is replaced before the members go.
        mgr().SetProgramFolderForTest({});
        mgr().SetDataFolderForTest({});
        mgr().showMessage = [](const std::wstring &) {}; // the fixture goes
        fs::remove_all(root);
        WallFixture::TearDown();
    }
    static CWallEchoMgr &mgr() { return CWallEchoMgr::GetInstance(); }
    // The smallest echo that fills every checked element: a wall of one row and two columns with a
    // single stream. The end index of 1 is the value the data file test reads back.
    static std::shared_ptr<ECHO_INFO> Info()
    {
        auto info = std::make_shared<ECHO_INFO>();
        info->wallid = L"RT_WALL.e";
        info->row = 1;
        info->column = 2;
        info->unitwidth = 1920;
        info->unitheight = 1080;
        info->echoserver = L"127.0.0.1:9000";
        ECHO_STREAM s;
        s.endindex.x = 1;
        s.rtspUrl = L"rtsp://127.0.0.1/wall";
        info->list.push_back(s);
        return info;
    }
    // The mask keeps the nine permission bits and drops set-id and sticky bits. status follows a
    // link, so the answer is about the target.
    static unsigned Mode(const fs::path &p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777; }
    fs::path root, program;
    std::vector<std::wstring> messages;
};

TEST_F(WallEcho, TheDataFileIsTheUsersOnlyWithTheLoginAndTheEcho)
{
    fs::create_directories(root / "tvk_echo");
    // The rights are set explicitly because the mode of a newly made folder depends on the umask.
    // Starting from 0755 shows that an existing folder is tightened to 0700 and not just created
    // that way.
    fs::permissions(root / "tvk_echo", fs::perms(0755));
    fs::path file;
    ASSERT_TRUE(mgr().WriteEchoDataFile(L"Wall A", Info(), file)) << (messages.empty() ? "" : pugi::as_utf8(messages.back()));
    EXPECT_EQ(Mode(root / "tvk_echo"), 0700u);
    EXPECT_EQ(Mode(file), 0600u);
    // A second file, in the program folder, has to be just as private as the data file.
    EXPECT_EQ(Mode(program / "wallecho.xml"), 0600u);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    pugi::xml_node data = doc.child("result").child("WallEchoData");
    EXPECT_STREQ(doc.child("result").attribute("version").value(), "1");
    EXPECT_STREQ(data.attribute("passwd").value(), "s3cret pass");
    // The order of the attributes is checked too: user comes first, and passwd stands directly
    // before tvkip.
    EXPECT_STREQ(data.first_attribute().name(), "user");
    EXPECT_STREQ(data.attribute("tvkip").previous_attribute().name(), "passwd");
    EXPECT_STREQ(data.child("wall").text().get(), "Wall A");
    pugi::xml_node echo = data.child("echoinfo");
    std::vector<std::string> names;
    for (pugi::xml_node c : echo.children())
        names.emplace_back(c.name());
    // Comparing the whole vector fixes the order of the elements and also catches an extra or a
    // missing one.
    EXPECT_EQ(names, (std::vector<std::string>{"wallid", "row", "column", "unitwidth", "unitheight", "echoserver", "list"}));
    EXPECT_STREQ(echo.child("list").child("item").child("endindex").attribute("x").value(), "1");
    // A second launch removes the first file.
    fs::path second;
    ASSERT_TRUE(mgr().WriteEchoDataFile(L"Wall A", Info(), second));
    EXPECT_NE(second, file);
    EXPECT_FALSE(fs::exists(file));
}

// Both halves expect a refusal before anything is written, so the folder must still be empty
// afterwards and not merely the result false.
TEST_F(WallEcho, AFolderThatIsALinkOrAnotherUsersIsRefused)
{
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", root / "tvk_echo");
    fs::path file;
    EXPECT_FALSE(mgr().WriteEchoDataFile(L"W", Info(), file));
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    // remove deletes the link itself and leaves its target, which frees the name for a real
    // folder.
    fs::remove(root / "tvk_echo");
    fs::create_directories(root / "tvk_echo");
    ASSERT_EQ(::chown((root / "tvk_echo").c_str(), 65534, 65534), 0); // tests run as root
    EXPECT_FALSE(mgr().WriteEchoDataFile(L"W", Info(), file));
    EXPECT_TRUE(fs::is_empty(root / "tvk_echo"));
    // One message for each refusal: the link and the foreign owner.
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(WallEcho, TheProgramBesideTheClientGetsThePathAsOneArgument)
{
    const fs::path out = root / "got";
    {
        // The block closes the script before it is launched. Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream script(program / "TVKWallEcho");
        // The script strips the option's prefix from its first argument to find the data file,
        // then records the argument count, the argument and the file's mode on three lines. It
        // writes to a .tmp name and renames it at the end, so once the final name exists its
        // content is complete.
        script << "#!/bin/sh\n"
               << "f=\"${1#-echodatafile=}\"\n"
               << "printf '%s\\n' \"$#\" \"$1\" > '" << out.string() << ".tmp'\n"
               << "stat -c %a \"$f\" >> '" << out.string() << ".tmp'\n"
               << "mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(program / "TVKWallEcho", fs::perms(0755));
    mgr().SetDataFolderForTest(program / "tvk echo"); // a path with spaces
    fs::path file;
    ASSERT_TRUE(mgr().WriteEchoDataFile(L"W", Info(), file));
    ASSERT_TRUE(mgr().Launch(file));
    // Launch does not hand back the program's output, so the test waits for the renamed result
    // file.
    ASSERT_TRUE(walltest::SpinUntil([&] { return fs::exists(out); }));
    std::ifstream in(out);
    std::string count, argument, mode;
    std::getline(in, count);
    std::getline(in, argument);
    std::getline(in, mode);
    // The path holds three blanks, two in the program folder and one in the data folder, so
    // splitting at blanks would give at least four arguments instead of one.
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, "-echodatafile=" + file.string());
    EXPECT_EQ(mode, "600");
}

// The program folder is empty here: the data file can still be written, and only the start fails.
TEST_F(WallEcho, WithoutTheProgramTheFailureIsShown)
{
    fs::path file;
    ASSERT_TRUE(mgr().WriteEchoDataFile(L"W", Info(), file));
    EXPECT_FALSE(mgr().Launch(file));
    ASSERT_FALSE(messages.empty());
    // rfind with position 0 tests for a prefix, so the error code that follows can be any value.
    EXPECT_EQ(messages.back().rfind(L"TVKWallEcho Startup Failed! error code: ", 0), 0u);
}

// Empty parts are dropped: "A++B" gives two parts, and a lone "+" gives none. The menu library's
// SplitConditions, tested with the menu manager, keeps them, so the two are not interchangeable.
TEST(SplitPlusText, NonEmptyPartsOnly)
{
    struct {
        const wchar_t *text;
        std::list<std::wstring> parts;
    } cases[] = {{L"VK_CONTROL+VK_SHIFT", {L"VK_CONTROL", L"VK_SHIFT"}},
                 {L"A++B", {L"A", L"B"}},
                 {L"+", {}},
                 {L"", {}}};
    for (const auto &c : cases) {
        std::list<std::wstring> out;
        SplitPlusText(c.text, out);
        EXPECT_EQ(out, c.parts);
    }
}

} // namespace
