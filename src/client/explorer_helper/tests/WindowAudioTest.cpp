// Window audio parameters through the window API against the fake master,
// and the sibling client: its address rules, the checked address and what
// the started program gets.
#include "CoreOnFakeMaster.h"
#include "StoreTestSupport.h"

#include <QCL_PlexaExplorerHelper/WindowAudio.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <plexa_os/AtomicFile.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Window audio calls run against a fake master with scripted replies, and a signal's address is
// picked, checked and handed to a sibling program. The first fixture's handler answers the window
// query with one known window, so a read has fixed results to compare. The second fixture points
// the sibling client's folder at a fresh temporary directory, where a shell script can take the
// program's place. That script records its arguments and open descriptors in files, which the
// tests read back once it has finished.
class WindowAudio : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        CoreOnFakeMaster::SetUp();
        // Requests other than 0x3005 get a bare 0 answer, which is enough for the set call to
        // succeed.
        master->SetHandler([](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x3005)
                return fake::Reply(0, L"<record><item oid=\"W1\"><window><item handle=\"7\"><style>1024</style>"
                                      L"</item></window></item></record>");
            return fake::Reply(0);
        });
    }
};

TEST_F(WindowAudio, ReadAndSetThroughTheWindowApi)
{
    // Each start value differs from the expected result, so an output the call leaves alone fails
    // the test: mute, for example, must go from 0 to 3.
    bool hasAudio = false, playKnown = true, muteKnown = true, play = true;
    int mute = 0;
    AudioValue_t volume;
    ASSERT_TRUE(getAudioParam(L"W1", 7, hasAudio, playKnown, muteKnown, play, mute, volume));
    EXPECT_TRUE(hasAudio);
    EXPECT_FALSE(playKnown); // the window lists no play state
    EXPECT_FALSE(muteKnown);
    EXPECT_EQ(mute, 3);

    DEVICE_OPTION_VALUE p;
    p.oid = L"AudioPlay";
    p.value = L"1";
    EXPECT_TRUE(setAudioParam(L"W1", 7, p));

    Answer(fake::Reply(0x77));
    EXPECT_FALSE(setAudioParam(L"W1", 7, p));
    // Set to true again so that the failed read has to clear it; mute still holds 3 afterwards.
    hasAudio = true;
    EXPECT_FALSE(getAudioParam(L"W1", 7, hasAudio, playKnown, muteKnown, play, mute, volume));
    EXPECT_FALSE(hasAudio);
    EXPECT_EQ(mute, 3);
}

std::shared_ptr<SIGNAL_RESOURCE> Signal(int output, StringMap extra)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = L"S1";
    s->type = RT_SIGNAL;
    s->output = output;
    s->extra = std::move(extra);
    return s;
}

class SiblingClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qcl-korb-XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        SetSiblingClientFolderForTest(dir.wstring());
    }
    void TearDown() override
    {
        // The folder setting and the registered agents live outside the fixture and would reach
        // the next test if they stayed.
        SetSiblingClientFolderForTest(L"");
        store::ClearResourceStorages();
        fs::remove_all(dir);
    }
    // A stand-in program that writes its arguments and its open descriptors.
    void Install()
    {
        // The rename to "args" comes last, so once that file exists it is complete and the
        // descriptor listing is finished too.
        const std::string script = "#!/bin/sh\necho \"$#:$1\" > '" + (dir / "args.tmp").string() +
                                   "'\nls /proc/$$/fd > '" + (dir / "fds.tmp").string() + "'\nmv '" +
                                   (dir / "args.tmp").string() + "' '" + (dir / "args").string() + "'\n";
        ASSERT_TRUE(plexa::os::WriteFileAtomic(dir / "KorbClient", script, nullptr, 0755));
    }
    // Polls because the program runs on its own: 200 tries of 25 ms give it about 5 seconds, after
    // which the result is empty.
    std::string WaitForArgs()
    {
        for (int i = 0; i < 200; ++i) {
            if (auto text = plexa::os::ReadWholeFile(dir / "args"))
                return *text;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return "";
    }
    fs::path dir;
};

TEST_F(SiblingClient, AddressesByOutput)
{
    std::wstring out = L"kept";
    // The output decides which entry counts: 17 reads "command", 2 reads "M.IPAddr", and 18 gives
    // no address even with one present.
    EXPECT_FALSE(GetSignalIpAddr(Signal(18, {{L"M.IPAddr", L"1.2.3.4"}}), &out));
    EXPECT_TRUE(GetSignalIpAddr(Signal(17, {{L"command", L"10.0.0.1:554"}, {L"M.IPAddr", L"x"}}), &out));
    EXPECT_EQ(out, L"10.0.0.1:554");
    EXPECT_TRUE(GetSignalIpAddr(Signal(2, {{L"M.IPAddr", L"10.0.0.2"}}), nullptr));
    EXPECT_FALSE(GetSignalIpAddr(Signal(2, {{L"command", L"10.0.0.2"}}), &out));
    EXPECT_FALSE(GetSignalIpAddr(nullptr, &out));
    // A header-only record takes the detailed one from the store.
    auto agent = new store_test::CountingAgent(RT_SIGNAL);
    agent->typeAnswer = {Signal(2, {{L"M.IPAddr", L"10.0.0.3"}})};
    RegisterLocalResourceAgent(agent);
    auto header = std::make_shared<BASE_SIGNAL_RESOURCE>();
    header->oid = L"S1";
    header->type = RT_SIGNAL;
    EXPECT_TRUE(GetSignalIpAddr(header, &out));
    EXPECT_EQ(out, L"10.0.0.3");
}

TEST_F(SiblingClient, NotPresentAnswersFalse)
{
    EXPECT_EQ(GetKorbClientFile(), L"");
    EXPECT_FALSE(StartKorbClient(Signal(2, {{L"M.IPAddr", L"10.0.0.2"}})));
}

TEST_F(SiblingClient, StartedWithTheCheckedAddressAlone)
{
    Install();
    EXPECT_EQ(GetKorbClientFile(), (dir / "KorbClient").wstring());
    // In turn: an added option, a leading dash, a port above 65535, a missing port, a shell
    // separator and no address.
    for (const wchar_t *bad : {L"10.0.0.2 --config=/etc/x", L"-x", L"10.0.0.2:99999", L"10.0.0.2:", L"a;b", L""})
        EXPECT_FALSE(StartKorbClient(Signal(2, {{L"M.IPAddr", bad}}))) << pugi::as_utf8(bad);
    EXPECT_FALSE(fs::exists(dir / "args"));
    // A descriptor of ours without close-on-exec must not reach the program.
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0);
    // dup2 leaves close-on-exec off on the copy, so 200 would be inherited unless the start closes
    // it.
    ASSERT_EQ(::dup2(fds[1], 200), 200);
    ASSERT_TRUE(StartKorbClient(Signal(2, {{L"M.IPAddr", L"cam-7.example:8000"}})));
    EXPECT_EQ(WaitForArgs(), "1:cam-7.example:8000\n");
    // The added leading newline lets the first entry match as a whole line too, so a search for 2
    // cannot hit 200.
    const std::string open = "\n" + plexa::os::ReadWholeFile(dir / "fds.tmp").value_or("");
    EXPECT_EQ(open.find("\n200\n"), std::string::npos) << open;
    // Standard error must stay open; finding it also shows that the listing was not empty.
    EXPECT_NE(open.find("\n2\n"), std::string::npos) << open;
    ::close(200);
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
