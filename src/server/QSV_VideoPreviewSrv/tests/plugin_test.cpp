// The plug-in host with the test preview plug-ins loaded through the real
// loader from a folder of the test's own: which libraries are taken and
// under which names, module numbers, the plug-in choice, preview starts, the
// preview agent's receiver lists, pull requests served by a plug-in, and the
// end of the plug-ins.
#include "viewer_admission.h"
#include "VPS_CardWallEcho.h"
#include "VPS_Config.h"
#include "VPS_PreviewAgent.h"
#include "VPS_PreviewPlugin.h"
#include "VPS_TransmitMgr.h"
#include "VideoDecoder.h"
#include "test_support.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_Wire/StreamBuffer.h>
#include <plexa_os/Library.h>
#include <plexa_os/Log.h>

#include <QSV_Logger/TvkLoggerMgr.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/spi/loggingevent.h>

#include <dlfcn.h>

#include "loopback_peer.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A viewer as the agents see it: records what it is handed.
class FakeReceiver final : public vps::IVideoImageReceiver {
public:
    // A copy of one call's arguments. The picture belongs to the caller and may be reused after
    // the call, so nothing here points into it.
    struct Got {
        int kind = 0;
        bool hadImage = false;
        bool frameBacked = false;
        VideoImageDesc desc{};
        std::vector<std::uint8_t> data;
    };
    int OnVideoImage(int kind, IVideoImage *image) override
    {
        std::lock_guard g(lock);
        Got got;
        got.kind = kind;
        if (image) {
            got.hadImage = true;
            // Tells a picture in the host's own frame class from one passed on as the plug-in made
            // it.
            got.frameBacked = dynamic_cast<CTVKVideoImage *>(image) != nullptr;
            if (image->GetDescriptor())
                got.desc = *image->GetDescriptor();
            // Null data and a length of zero or less leave data empty, so such a picture is
            // recorded and no bad range is read.
            if (image->GetData() && image->GetDataLength() > 0)
                got.data.assign(image->GetData(), image->GetData() + image->GetDataLength());
        }
        received.push_back(std::move(got));
        // The test sets answer to -1 to play a viewer whose connection failed, which makes the
        // agent drop this receiver.
        return answer;
    }
    bool OnMessage(int kind, int a, int b, const void *, int) override
    {
        std::lock_guard g(lock);
        messages.push_back({kind, a, b});
        return messageAnswer;
    }
    void *GetOwner() override { return this; }
    std::size_t Count() const
    {
        std::lock_guard g(lock);
        return received.size();
    }

    // Mutable because Count is const and still has to lock.
    mutable std::mutex lock;
    std::vector<Got> received;
    std::vector<std::array<int, 3>> messages;
    int answer = 0;
    bool messageAnswer = true;
};

using SendFn = int (*)(const wchar_t *, int, int, int, const std::uint8_t *, int, int, int);
using MessageFn = bool (*)(const wchar_t *, int, int, int, void *, int);
using CallsFn = int (*)(const char *);
using ParamsFn = void (*)(const wchar_t *, PreviewParamTable *);
using ResetFn = void (*)();

// Gives each test a folder and a transmit manager of its own. A test installs plug-ins first and
// then calls InitModelDllName, which loads what it finds in the folder; Open reaches the test
// exports of a loaded copy.
class PluginHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before InitModelDllName, which finds the plug-ins folder and the
        // configuration below this path.
        vps::SetAppFolder(dir.wpath());
        fs::create_directories(dir.path() / "plugins");
        // The two module numbers are written in different ways on purpose: "0x1A" has to be read
        // as 26 and "16" as decimal 16. A plug-in not listed here gets 0.
        qsvtest::WriteFile(dir.path() / "PreviewConfig.xml",
                           "<?xml version=\"1.0\"?><preview><config><item oid=\"ServerPort\" frames=\"20\"/></config>"
                           "<moduleNo><item oid=\"TestProtocal_cam.so\" value=\"0x1A\"/>"
                           "<item oid=\"TestProtocal_Noxa.so\" value=\"16\"/></moduleNo></preview>");
    }
    // Ends the plug-ins also when an assertion left the test early. After a test that unloaded
    // them itself this is a second call, which has to do no harm.
    void TearDown() override { mgr.UnloadPlugins(); }

    // Copies a test plug-in into the folder (as `as`), mode 0755 unless told.
    fs::path Install(const std::string &name, std::string as = {},
                     fs::perms mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec)
    {
        if (as.empty())
            as = name + ".so";
        const fs::path to = dir.path() / "plugins" / as;
        fs::copy_file(fs::path(PREVIEW_PLUGIN_DIR) / (name + ".so"), to, fs::copy_options::overwrite_existing);
        // The mode is set explicitly and does not depend on the umask or the build folder, because
        // the loader refuses a library its group may write to.
        fs::permissions(to, mode);
        return to;
    }

    // The test exports of an installed copy (the same loaded library).
    struct Exports {
        // A handle of the test's own on the library. It keeps the code loaded after UnloadPlugins,
        // so the call counters can still be read when the host has let the plug-in go.
        plexa::os::SharedLibrary lib;
        SendFn send = nullptr;
        MessageFn message = nullptr;
        CallsFn calls = nullptr;
        ParamsFn params = nullptr;
    };
    // Called after InitModelDllName and with the path Install returned: the same file gives the
    // same loaded library, so the counters seen here are those the host's calls changed.
    std::unique_ptr<Exports> Open(const fs::path &file)
    {
        auto e = std::make_unique<Exports>();
        EXPECT_TRUE(e->lib.Open(file));
        e->send = e->lib.Function<SendFn>("PreviewTest_Send");
        e->message = e->lib.Function<MessageFn>("PreviewTest_Message");
        e->calls = e->lib.Function<CallsFn>("PreviewTest_Calls");
        e->params = e->lib.Function<ParamsFn>("PreviewTest_Params");
        return e;
    }

    static std::shared_ptr<PREVIEW_SIGNAL_RECORD> Record(const std::wstring &id, const std::wstring &model,
                                                        PreviewParamTable params = {})
    {
        auto r = std::make_shared<PREVIEW_SIGNAL_RECORD>();
        r->oid = id;
        r->type = RT_SIGNAL;
        // "RT_SIGNAL.S1" gives the name S1, under which the tests look up the agent. Without a
        // dot, npos + 1 wraps to 0 and the whole id is the name.
        r->name = id.substr(id.find(L'.') + 1);
        // Marks the model as the signal's own, so the plug-in is chosen by ownModel and not by the
        // model of a processor feeding the signal.
        r->ownModelFlag = 1;
        r->ownModel = model;
        r->ownParams = std::move(params);
        return r;
    }

    static bool Resident(const fs::path &file)
    {
        // RTLD_NOLOAD gives a handle only for a library that is already loaded. A handle found
        // this way adds a reference, so it is closed again; otherwise the check itself would keep
        // the library loaded.
        void *h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h)
            ::dlclose(h);
        return h != nullptr;
    }

    qsvtest::TempDir dir;
    // Declared after dir and so destroyed before it: the folder still exists while the manager
    // goes away.
    vps::CTransmitMgr mgr;
};

// Changes each character on its own, which is enough for the model names compared here.
std::wstring Lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return s;
}

// Seven libraries go into the folder, and only the camera plug-in and the two Noxa ones may stay.
// The others each fail for a different reason, and Resident shows that a rejected library is not
// left loaded either.
TEST_F(PluginHost, LoadsOnlyPreviewPluginsUnderTheirNames)
{
    Install("TestProtocal_cam");
    const fs::path plain = Install("test_preview_plain");
    Install("TestProtocal_Noxa");
    Install("TestProtocal_NoxaEcho_Old");
    const fs::path noModel = Install("TestProtocal_nomodel");
    const fs::path initFails = Install("TestProtocal_initfail");
    const fs::path writable = Install("TestProtocal_query", {}, fs::perms::owner_all | fs::perms::group_all |
                                                                    fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> lines;
    std::mutex linesLock;
    // The sink refers to lines and linesLock on this stack frame, so it is removed right after the
    // load, before an assertion can leave the test.
    plexa::os::SetLogSink([&](plexa::os::LogLevel, std::string_view line) {
        std::lock_guard g(linesLock);
        lines.emplace_back(line);
    });
    mgr.InitModelDllName();
    plexa::os::SetLogSink({});

    // Six models of the camera plug-in, Noxa.so, NoxaEcho_Old.so.
    EXPECT_EQ(mgr.PluginNameCount(), 8u);
    auto cam = mgr.FindPlugin(L"testcam", false);
    ASSERT_TRUE(cam) << "a model is found in any case";
    // The same object is expected under each of its models. Two objects for one library would mean
    // two inits and two preview tables.
    EXPECT_EQ(mgr.FindPlugin(L"SECOND CAM", false), cam);
    EXPECT_EQ(mgr.FindPlugin(L"$$Third Cam", false), cam) << "leading dollar signs are no part of the model";
    EXPECT_EQ(cam->ModuleNumber(), 26u) << "\"0x1A\"";
    EXPECT_FALSE(mgr.FindPlugin(L"PlainCam", false)) << "a path without \"Protocal\" is not loaded";
    EXPECT_FALSE(Resident(plain));
    EXPECT_FALSE(mgr.FindPlugin(L"FailCam", false)) << "its init failed";
    EXPECT_FALSE(Resident(initFails));
    EXPECT_FALSE(Resident(noModel)) << "a plug-in serving nothing is freed";
    EXPECT_FALSE(mgr.FindPlugin(L"QueryCam", false)) << "a group-writable library is refused";
    EXPECT_FALSE(Resident(writable));
    // Only the refused library is logged; the other rejected ones are passed over without a line
    // in this log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("TestProtocal_query.so"), std::string::npos) << lines[0];

    // The Noxa echo plug-ins: kept under their file names although they name
    // nothing; the Noxa 3000 models pick one by the old-echo flag.
    auto noxa = mgr.FindPlugin(vps::kNoxaPlugin, false);
    auto oldEcho = mgr.FindPlugin(vps::kNoxaOldEchoPlugin, false);
    ASSERT_TRUE(noxa && oldEcho);
    EXPECT_NE(noxa, oldEcho);
    EXPECT_EQ(noxa->ModuleNumber(), 16u);
    EXPECT_EQ(oldEcho->ModuleNumber(), 0u);
    // Joins the leading dollar signs with lower case, so both rules of the name lookup have to
    // hold together with the choice by the flag.
    EXPECT_EQ(mgr.FindPlugin(L"$$" + Lower(MORAVIK_NOXA3000_MODEL), true), oldEcho);
    EXPECT_EQ(mgr.FindPlugin(L"$$" + Lower(MORAVIK_NOXA3000_MODEL), false), noxa);
    EXPECT_EQ(mgr.FindPlugin(MORAVIK_NOXA3400_MODEL, true), oldEcho);
}

// Follows one plug-in from its first preview to its unload and counts its entries from inside,
// through the test exports.
TEST_F(PluginHost, PreviewStartsAndTheEndOfThePlugins)
{
    const fs::path camFile = Install("TestProtocal_cam");
    Install("TestProtocal_nocreate");
    mgr.InitModelDllName();
    auto cam = mgr.FindPlugin(L"TestCam", false);
    auto noCreate = mgr.FindPlugin(L"NoCreateCam", false);
    ASSERT_TRUE(cam && noCreate);
    // Opened while the plug-in is loaded and kept to the end of the test, because counters are
    // read after UnloadPlugins too.
    auto e = Open(camFile);

    auto a = std::make_shared<FakeReceiver>(), b = std::make_shared<FakeReceiver>();
    EXPECT_EQ(cam->CreatePreview(*Record(L"RT_SIGNAL.S1", L"TestCam"), a), 0);
    EXPECT_EQ(cam->CreatePreview(*Record(L"RT_SIGNAL.S1", L"TestCam"), b), 0);
    EXPECT_EQ(e->calls("createPreview"), 1) << "a second preview of the signal joins the agent";
    ASSERT_TRUE(cam->PreviewAgent(L"S1"));
    EXPECT_EQ(cam->PreviewAgent(L"S1")->HeaderAware().ReceiverCount(), 2u);
    EXPECT_EQ(cam->PreviewAgent(L"S1")->moduleNumber.load(), 26u) << "the plug-in's module number";

    // A failing create: its result, no agent kept, the instance's destroy
    // runs once with the dropped agent, a later request tries again.
    const auto failing = Record(L"RT_SIGNAL.S2", L"TestCam", {{L"createResult", L"7"}});
    // The record's createResult parameter makes the plug-in's create answer 7, and CreatePreview
    // hands that number through unchanged.
    EXPECT_EQ(cam->CreatePreview(*failing, a), 7);
    EXPECT_EQ(cam->PreviewCount(), 1u);
    EXPECT_EQ(e->calls("destroyPreview"), 1);
    EXPECT_EQ(cam->CreatePreview(*failing, a), 7);
    // One create for S1 and one for each of the two attempts at S2. A failed agent left in the
    // table would have taken the second attempt without a call.
    EXPECT_EQ(e->calls("createPreview"), 3);

    // The plug-in loaded and is found under its model, but has no entry to create a preview: the
    // host answers with a status of its own.
    EXPECT_EQ(noCreate->CreatePreview(*Record(L"RT_SIGNAL.S3", L"NoCreateCam"), a),
              static_cast<int>(vps::kStatusNoPreviewEntry));
    EXPECT_FALSE(noCreate->HasEchoEntry());

    // Registered under three names: one uninit, the live preview ended.
    mgr.UnloadPlugins();
    EXPECT_EQ(e->calls("uninit"), 1);
    // Two of the three came from the failed creates of S2; the third ends the live preview of S1.
    // Both of its viewers shared one agent, so they add only one call.
    EXPECT_EQ(e->calls("destroyPreview"), 3);
    // The test's own shared pointer keeps the plug-in object alive after the manager has dropped
    // it, so its state can still be asked.
    EXPECT_EQ(cam->PreviewCount(), 0u);
    cam->Unload();
    EXPECT_EQ(e->calls("uninit"), 1) << "a later Unload does not call the plug-in again";
    EXPECT_EQ(mgr.PluginNameCount(), 0u);
}

// The first two receivers join before any picture, the next two while pictures are running. The
// counts after each send show who is on the list for header pictures and who has left it.
TEST_F(PluginHost, PreviewAgentHandsPicturesToItsReceivers)
{
    const fs::path camFile = Install("TestProtocal_cam");
    mgr.InitModelDllName();
    auto cam = mgr.FindPlugin(L"TestCam", false);
    ASSERT_TRUE(cam);
    auto e = Open(camFile);
    auto r1 = std::make_shared<FakeReceiver>(), r2 = std::make_shared<FakeReceiver>();
    ASSERT_EQ(cam->CreatePreview(*Record(L"RT_SIGNAL.S1", L"TestCam"), r1), 0);
    ASSERT_EQ(cam->CreatePreview(*Record(L"RT_SIGNAL.S1", L"TestCam"), r2), 0);
    const std::vector<std::uint8_t> jpeg(1000, 0x5A);
    // The bytes are no real JPEG. They have to come through unchanged, so the agent passes format
    // 1 on without decoding it.
    const auto sendJpeg = [&](int header) { return e->send(L"S1", 0, header, 1, jpeg.data(), 1000, 320, 180); };

    // A regular picture reaches both, as a frame copy of the plug-in's
    // picture (whose bytes the plug-in reuses after the call).
    EXPECT_EQ(sendJpeg(0), 0) << "host and plug-in hold the agent";
    ASSERT_EQ(r1->Count(), 1u);
    ASSERT_EQ(r2->Count(), 1u);
    EXPECT_TRUE(r1->received[0].frameBacked);
    EXPECT_EQ(r1->received[0].data, jpeg);
    EXPECT_EQ(r1->received[0].desc.imageWidth, 320);
    // A header picture right after it reaches nobody.
    sendJpeg(1);
    // Still one picture each from the regular send. A receiver that already got a regular picture
    // needs no header picture.
    EXPECT_EQ(r1->Count() + r2->Count(), 2u);

    // Two newcomers get the next header picture, the older two do not; the
    // next regular picture reaches all four.
    auto r3 = std::make_shared<FakeReceiver>(), r4 = std::make_shared<FakeReceiver>();
    cam->CreatePreview(*Record(L"RT_SIGNAL.S1", L"TestCam"), r3);
    cam->CreatePreview(*Record(L"RT_SIGNAL.S1", L"TestCam"), r4);
    sendJpeg(1);
    EXPECT_EQ(r3->Count(), 1u);
    EXPECT_EQ(r4->Count(), 1u);
    // r1 stays at 1 while the newcomers get their first. The regular picture that follows brings
    // r1 and r3 to 2 each.
    EXPECT_EQ(r1->Count(), 1u);
    sendJpeg(0);
    EXPECT_EQ(r1->Count(), 2u);
    EXPECT_EQ(r3->Count(), 2u);

    // A receiver whose connection failed is dropped at the next picture.
    r2->answer = -1;
    sendJpeg(0);
    sendJpeg(0);
    // r2 got the first regular picture, the second, and the one it answered with -1, which makes
    // 3. The last send no longer reaches it.
    EXPECT_EQ(r2->Count(), 3u);
    EXPECT_EQ(cam->PreviewAgent(L"S1")->HeaderAware().ReceiverCount(), 3u);

    // A kind without picture: every receiver gets the kind and no image.
    e->send(L"S1", 1, 0, 1, jpeg.data(), 1000, 320, 180);
    EXPECT_EQ(r1->received.back().kind, 1);
    EXPECT_FALSE(r1->received.back().hadImage);

    // H.264 packets: the key-frame mark from the fifth byte.
    const std::uint8_t sps[8] = {0, 0, 0, 1, 0x67, 1, 2, 3}, slice[8] = {0, 0, 0, 1, 0x41, 1, 2, 3};
    e->send(L"S1", 0, 0, 0, sps, 8, 0, 0);
    EXPECT_EQ(r1->received.back().desc.keyFrame, 1u);
    EXPECT_EQ(r1->received.back().data, std::vector<std::uint8_t>(sps, sps + 8));
    e->send(L"S1", 0, 0, 0, slice, 8, 0, 0);
    EXPECT_EQ(r1->received.back().desc.keyFrame, 0u);

    // Messages reach the header-aware receivers; one answering false goes.
    r3->messageAnswer = false;
    // All three receivers left on the list are asked, and the send still succeeds when one of them
    // answers false.
    EXPECT_TRUE(e->message(L"S1", 1, 0x6046, 0xc0000, nullptr, 0));
    EXPECT_EQ(r1->messages.size(), 1u);
    EXPECT_EQ(r1->messages[0], (std::array<int, 3>{1, 0x6046, 0xc0000}));
    // r1, r3 and r4 were left after r2 was dropped; r3 answered false, so two remain.
    EXPECT_EQ(cam->PreviewAgent(L"S1")->HeaderAware().ReceiverCount(), 2u);
}

// Screens of different sizes and pixel formats go through one agent. The encoder is opened by the
// first and kept for the others, so what viewers receive does not change size in the middle of the
// stream.
TEST_F(PluginHost, RawScreensAreEncodedToH264)
{
    const fs::path camFile = Install("TestProtocal_cam");
    mgr.InitModelDllName();
    auto cam = mgr.FindPlugin(L"TestCam", false);
    ASSERT_TRUE(cam);
    auto e = Open(camFile);
    auto r = std::make_shared<FakeReceiver>();
    ASSERT_EQ(cam->CreatePreview(*Record(L"RT_SIGNAL.RAW", L"TestCam"), r), 0);
    auto agent = cam->PreviewAgent(L"RAW");
    ASSERT_TRUE(agent);
    struct Case {
        const char *name;
        int format, width, height, bytesPerPixel;
        bool delivered;
    };
    const std::vector<Case> cases = {
        {"BGRA 2560 x 1440", 9, 2560, 1440, 4, true},
        {"BGRA 1280 x 720", 9, 1280, 720, 4, true},
        {"RGB565 640 x 360", 8, 640, 360, 2, true},
        {"width 0", 9, 0, 720, 4, false},
        {"height 0", 8, 640, 0, 2, false},
        {"another format", 10, 64, 64, 4, false},
    };
    // The number of pictures due so far: 1, 2 and 3 after the good cases, then unchanged, because
    // a refused screen must reach nobody.
    std::size_t count = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A width or height of 0 is raised to 1 for the buffer only, so the plug-in has real bytes
        // to send: 0 x 720 at 4 bytes gives 1 x 720 x 4 = 2880. The call below still passes the 0.
        std::vector<std::uint8_t> pixels(std::size_t(std::max(c.width, 1)) * std::max(c.height, 1) * c.bytesPerPixel,
                                         0x60);
        // The return value is not checked; whether the screen was taken shows in the receiver's
        // count.
        e->send(L"RAW", 0, 0, c.format, pixels.data(), static_cast<int>(pixels.size()), c.width, c.height);
        count += c.delivered ? 1 : 0;
        ASSERT_EQ(r->Count(), count);
        // Checked after the refused screens as well: a width of 0 must neither close the encoder
        // nor open it again at another size.
        EXPECT_EQ(agent->EncoderWidth(), 1920) << "opened once, capped at 1920 x 1080";
        EXPECT_EQ(agent->EncoderHeight(), 1080);
    }
    EXPECT_EQ(r->received[0].desc.keyFrame, 1u) << "the first raw picture is a forced key frame";
    EXPECT_EQ(r->received[0].desc.format, 0u);
    // Only the first picture is forced to be a key frame. The second, although of another source
    // size, continues the same stream.
    EXPECT_EQ(r->received[1].desc.keyFrame, 0u);
    EXPECT_TRUE(r->received[0].frameBacked);
    // What reaches the viewers decodes to the encoder's size.
    vcodec::CDecoder decoder;
    // The first picture has to decode alone, with no packet before it, as a viewer that starts
    // here would need.
    ASSERT_TRUE(decoder.Decode(r->received[0].data.data(), static_cast<int>(r->received[0].data.size()),
                               vcodec::kCodecH264));
    EXPECT_EQ(decoder.GetWidth(), 1920);
    EXPECT_EQ(decoder.GetHeight(), 1080);
}

// The return value tells the plug-in whether the host still wants pictures. It is taken from the
// reference count: 2 while both sides hold the agent, 1 after the host's Release.
TEST(PreviewAgent, AnswersMinusOneOnceOnlyThePluginHoldsIt)
{
    auto *agent = new vps::CPluginPreviewAgent(); // the host's reference
    agent->AddRef();                              // the plug-in's
    CTVKVideoImage *image = new CTVKVideoImage();
    image->SetData("abc", 3);
    EXPECT_EQ(agent->OnVideoImage(0, image, 0), 0);
    agent->Release(); // the host lets it go
    EXPECT_EQ(agent->OnVideoImage(0, image, 0), -1);
    // Gives back the plug-in's reference, the last one. The agent must not be used after this
    // line.
    agent->Release();
    image->Release();
}

// A packet whose bytes lie in a larger buffer: the length is what counts.
class PacketImage final : public IIFrameVideoImage {
public:
    // No counting, because the tests keep these pictures on the stack. An agent that wants the
    // bytes longer has to copy them.
    long AddRef() override { return 1; }
    long Release() override { return 1; }
    VideoImageDesc *GetDescriptor() override { return &desc; }
    std::uint8_t *GetData() override { return buffer; }
    std::int32_t GetDataLength() override { return length; }
    std::uint8_t *GetFrame() override { return buffer; }
    VideoImageDesc desc{};
    // The byte at index 4 would mark a key frame, but the length of 4 ends the packet just before
    // it. Reading it anyway would give a keyFrame of 1 below.
    std::uint8_t buffer[8] = {0, 0, 0, 1, 0x67, 1, 2, 3};
    std::int32_t length = 4;
};

TEST(PreviewAgent, PacketsAreReadWithinTheirLength)
{
    auto *agent = new vps::CPluginPreviewAgent();
    auto r = std::make_shared<FakeReceiver>();
    agent->AddReceiver(r);
    PacketImage four; // the fifth byte lies beyond the packet
    agent->OnVideoImage(0, &four, 0);
    ASSERT_EQ(r->Count(), 1u);
    EXPECT_EQ(r->received[0].desc.keyFrame, 0u);
    EXPECT_EQ(r->received[0].data.size(), 4u);
    PacketImage negative;
    // A negative length turned into an unsigned size would become a huge copy, so the agent has to
    // refuse the picture before it copies.
    negative.length = -1;
    agent->OnVideoImage(0, &negative, 0);
    EXPECT_EQ(r->Count(), 1u) << "a negative length is no picture";
    agent->Release();
}

// Pull requests of signals served by a plug-in.
std::wstring PullStatus(vps::CTransmitMgr &mgr, vps::CRemoteClient *c, const std::wstring &items)
{
    auto *reply = new wire::CTVKStreamBuffer();
    reply->AppendHeader(0x8877, 1, 0x90001);
    const std::u16string text =
        shared::WideToU16String(L"<request version=\"1\"><record>" + items + L"</record></request>");
    mgr.Dispatch(c, 0x90001, text.data(), static_cast<std::uint32_t>(text.size()), *reply);
    std::u16string out;
    // The text starts behind the 36 header bytes as UTF-16 with the low byte first. The condition
    // i + 1 < size keeps the pair inside the buffer and leaves out an odd last byte.
    for (std::size_t i = 36; i + 1 < reply->GetBufferSize(); i += 2)
        out.push_back(static_cast<char16_t>(reply->GetBuffer()[i] | (reply->GetBuffer()[i + 1] << 8)));
    reply->Release();
    const std::wstring w = shared::U16StringToWide(out);
    const auto a = w.find(L"<status>"), b = w.find(L"</status>");
    // The 8 is the length of "<status>", so the result starts at the first digit.
    return a == std::wstring::npos ? L"<none>" : w.substr(a + 8, b - a - 8);
}

std::wstring Status(std::uint32_t module, std::uint32_t status)
{
    // The module goes into the upper 32 bits, the status into the lower: module 0xc0000 with
    // status 7 gives 3377699720527879. The cast comes before the shift, because shifting a 32-bit
    // value by 32 is undefined.
    return std::to_wstring((std::uint64_t(module) << 32) | status);
}

// Pulls go through the whole path, from the request text over the signal table and the choice of
// the plug-in to its create entry, and the combined status of several ids is read back from the
// reply.
TEST_F(PluginHost, PullRequestsStartPluginPreviews)
{
    const fs::path camFile = Install("TestProtocal_cam");
    mgr.InitModelDllName();
    auto e = Open(camFile);
    // The test owns this reference and gives it back at the end. The client is not connected, as
    // nothing here reads what it is sent.
    auto *c = new vps::CRemoteClient(&mgr, "127.0.0.1", 1, nullptr);
    pvtest::AdmitViewer(mgr, c);
    mgr.AddConnection(c);
    // F7 and FN carry the result their create is to give; U names a model that none of the loaded
    // plug-ins serves.
    mgr.SetSignalRecords({Record(L"RT_SIGNAL.S1", L"TestCam"),
                          Record(L"RT_SIGNAL.F7", L"TestCam", {{L"createResult", L"7"}}),
                          Record(L"RT_SIGNAL.FN", L"TestCam", {{L"createResult", L"-3"}}),
                          Record(L"RT_SIGNAL.U", L"Unserved model")});
    const std::wstring ok = Status(0x10001, 0);
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_SIGNAL.S1</item>"), ok);
    EXPECT_EQ(e->calls("createPreview"), 1);
    EXPECT_EQ(c->PulledSignal(), L"RT_SIGNAL.S1");
    // A first id that succeeds and a second that fails answer success.
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_SIGNAL.S1</item><item>RT_WALL.W</item>"), ok);
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_SIGNAL.S1</item><item>RT_SIGNAL.F7</item>"), ok);
    // Failures alone: the plug-in's status with its module, no plug-in 0x2008.
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_SIGNAL.F7</item>"), Status(0xc0000, 7));
    // The negative result -3 keeps its bits as 0xFFFFFFFD in the lower half. Note the other module
    // number, 0xc0003, where the positive failure above has 0xc0000.
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_SIGNAL.FN</item>"), Status(0xc0003, 0xFFFFFFFDu));
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_SIGNAL.U</item>"), Status(0x10001, 0x2008));
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_SIGNAL.F7</item><item>RT_SIGNAL.U</item>"), Status(0x10001, 0x2008))
        << "the last failure counts";

    // A parked pull is served once its signal has a record.
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_SIGNAL.LATE</item>"), ok);
    EXPECT_EQ(mgr.PendingCount(), 1u);
    // Taken just before the new records arrive, because the failed pulls above have already added
    // create calls. Only the difference shows that the parked pull was served.
    const int before = e->calls("createPreview");
    // The new table still holds S1 and adds LATE. Setting it serves the parked pull within the
    // call, so both checks can follow at once.
    mgr.SetSignalRecords({Record(L"RT_SIGNAL.S1", L"TestCam"), Record(L"RT_SIGNAL.LATE", L"TestCam")});
    EXPECT_EQ(mgr.PendingCount(), 0u);
    EXPECT_EQ(e->calls("createPreview"), before + 1);
    mgr.UnloadPlugins();
    c->OnClose();
    c->Release();
}

// Builds the records the plug-in choice works on without loading a plug-in. One signal has no
// model and takes that of the processor it feeds; the other brings its own.
TEST(SignalTable, RecordsFromTheMastersLists)
{
    auto fed = std::make_shared<SIGNAL_RESOURCE>();
    fed->oid = L"RT_SIGNAL.A";
    fed->type = RT_SIGNAL;
    fed->name = L"A";
    fed->output = 7;
    fed->extra = {{L"Password", L"secret"}};
    auto own = std::make_shared<SIGNAL_RESOURCE>();
    own->oid = L"RT_SIGNAL.B";
    own->type = RT_SIGNAL;
    own->name = L"B";
    own->model = L"TestCam";
    auto processor = std::make_shared<PROCESSOR_RESOURCE>();
    processor->type = RT_PROCESSOR;
    processor->model = L"Moravik Noxa5400";
    SPATH_INPUT_DYNAMIC in;
    in.logicno = 3;
    // This link is what ties signal A to the processor: its input port names the signal's id.
    // Without it, processorModel would stay empty.
    in.headwater.push_back(SPATH_HEADWATER{L"RT_SIGNAL.A", RT_SIGNAL, -1});
    processor->inport.push_back(in);
    // The processor is in both lists on purpose. In the first it has to be passed over, as it is
    // no signal; in the second it is searched for inputs.
    const auto records = vps::CTransmitMgr::BuildSignalRecords({fed, own, processor}, {processor});
    ASSERT_EQ(records.size(), 2u) << "only signals make records";
    const auto &a = *records.front();
    EXPECT_EQ(a.oid, L"RT_SIGNAL.A");
    EXPECT_EQ(a.name, L"A");
    EXPECT_EQ(a.processorModel, L"Moravik Noxa5400");
    EXPECT_EQ(a.signalOutput, 7);
    EXPECT_EQ(a.ownModelFlag, 0);
    // A has no parameters of its own, so Params has to give those from the resource's extra list.
    EXPECT_EQ(a.Params().at(L"Password"), L"secret");
    EXPECT_EQ(vps::CTransmitMgr::PreviewModelOf(a), L"Moravik Noxa5400");
    const auto &b = *records.back();
    // A model in the signal's resource sets the flag, and PreviewModelOf then gives that model. No
    // input port names B, so its processor model stays empty.
    EXPECT_EQ(b.ownModelFlag, 1);
    EXPECT_EQ(vps::CTransmitMgr::PreviewModelOf(b), L"TestCam");
    EXPECT_EQ(b.processorModel, L"");
    PREVIEW_SIGNAL_RECORD web;
    // An output of 36 decides alone: the model is APPWEB although the processor model is set.
    web.signalOutput = 36;
    web.processorModel = L"X";
    EXPECT_EQ(vps::CTransmitMgr::PreviewModelOf(web), L"APPWEB");
}

// ---- wall echoes through the host --------------------------------------------------

// The service's "VPSRV" lines while it lives.
class VpsrvLines {
public:
    VpsrvLines() : m_appender(new Appender())
    {
        auto log = tvk_logger::CTvkLoggerMgr::GetLog("VPSRV");
        // Lowers the logger's threshold to take every level, so a line is not missing just because
        // the logger was configured to be quiet.
        log.setLogLevel(log4cplus::ALL_LOG_LEVEL);
        log.addAppender(m_appender);
    }
    // The appender is taken off again, so lines of later tests do not go into this object.
    ~VpsrvLines() { tvk_logger::CTvkLoggerMgr::GetLog("VPSRV").removeAppender(m_appender); }
    // Counts the lines that contain the text, not its occurrences. The lock is needed because the
    // watcher thread may log at the same moment.
    std::size_t Count(const std::string &text) const
    {
        auto *a = static_cast<Appender *>(m_appender.get());
        std::lock_guard g(a->lock);
        return static_cast<std::size_t>(std::count_if(a->lines.begin(), a->lines.end(), [&](const std::string &l) {
            return l.find(text) != std::string::npos;
        }));
    }

private:
    class Appender : public log4cplus::Appender {
    public:
        // log4cplus asks each appender class to call destructorImpl in its own destructor: it
        // calls the virtual close, which has to happen while this class still exists.
        ~Appender() override { destructorImpl(); }
        void close() override {}
        std::mutex lock;
        std::vector<std::string> lines;

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent &event) override
        {
            std::lock_guard g(lock);
            lines.push_back(event.getMessage());
        }
    };
    log4cplus::SharedAppenderPtr m_appender;
};

// The master double of the wall table: walls and processors as the master
// lists them, changed by the test.
class WallsServer : public echo::CEchoServer {
public:
    // Guards the two lists. The test holds it while it replaces them, because a query may come
    // from another thread.
    std::mutex lock;
    TVK_RESOURCE_LIST walls, processors;
    int wallQueries = 0;
    // Answers with a copy of the current list. For a type other than walls and processors it
    // leaves out as it is and still reports success.
    std::uint64_t EnumResources(int type, TVK_RESOURCE_LIST &out, bool) override
    {
        std::lock_guard g(lock);
        if (type == RT_WALL) {
            ++wallQueries;
            out = walls;
        } else if (type == RT_PROCESSOR) {
            out = processors;
        }
        return 0;
    }
};

// A wall of 2 rows and 3 columns shown by one processor. The index pairs are column first and
// inclusive: {0, 0} to {2, 1} covers columns 0 to 2 and rows 0 to 1, which comes out as right 2
// and bottom 1.
std::shared_ptr<WALL_RESOURCE> WallResource(const std::wstring &oid, const std::wstring &processor)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->type = RT_WALL;
    w->oid = oid;
    w->name = oid.substr(oid.find(L'.') + 1);
    w->row = 2;
    w->column = 3;
    w->wallwidth = 5760;
    w->wallheight = 2160;
    WALL_PROCESSOR p;
    p.oid = processor;
    p.beginindex = {0, 0};
    p.endindex = {2, 1};
    w->pro.push_back(p);
    return w;
}

// The wall table is the master's walls: filled when the command server
// starts, and again at each refresh a pushed wall change asks for; a wall
// the master no longer lists leaves it.
TEST(WallTable, FollowsTheMastersWalls)
{
    auto processor = std::make_shared<PROCESSOR_RESOURCE>();
    processor->type = RT_PROCESSOR;
    processor->oid = L"RT_PROCESSOR.p";
    processor->name = L"p";
    processor->model = L"ORV 600T";
    processor->ctrlstring = L"ORV 600T://127.0.0.1:1/SysId=1";
    // The first list mixes a wall with a processor, and only the wall makes a record. The second
    // is where the wall's processor id is looked up to get the model.
    const auto records = vps::CTransmitMgr::BuildWallEchoes({WallResource(L"RT_WALL.a", processor->oid), processor},
                                                            {processor});
    ASSERT_EQ(records.size(), 1u) << "only walls make records";
    const VPWallEcho &a = records.front();
    EXPECT_EQ(a.wallId, L"RT_WALL.a");
    EXPECT_EQ(a.rows, 2);
    EXPECT_EQ(a.columns, 3);
    ASSERT_EQ(a.sources.size(), 1u);
    EXPECT_EQ(a.sources.front().oid, L"RT_PROCESSOR.p");
    EXPECT_EQ(a.sources.front().model, L"ORV 600T");
    EXPECT_EQ(a.sources.front().right, 2);
    EXPECT_EQ(a.sources.front().bottom, 1);

    auto server = std::make_shared<WallsServer>();
    server->processors = {processor};
    server->walls = {WallResource(L"RT_WALL.a", processor->oid)};
    // The server has to be in place before Init, which fills the table from it.
    echo::CEchoServerHelper::GetInstance().SetEchoServer(0, server);
    vps::CTransmitMgr mgr;
    mgr.Init();
    EXPECT_EQ(mgr.WallEchoCount(), 1u) << "filled at the start";
    {
        std::lock_guard g(server->lock);
        // Changing the double alone does nothing to the table. The new wall is seen only when
        // UpdateWallRes really asks again.
        server->walls = {WallResource(L"RT_WALL.a", processor->oid), WallResource(L"RT_WALL.b", processor->oid)};
    }
    server->UpdateWallRes();
    EXPECT_EQ(mgr.WallEchoCount(), 1u) << "a young list is not asked for again";
    server->MarkResourcesStale(); // what a pushed wall change does
    server->UpdateWallRes();
    EXPECT_EQ(mgr.WallEchoCount(), 2u);
    {
        std::lock_guard g(server->lock);
        server->walls = {WallResource(L"RT_WALL.b", processor->oid)};
    }
    server->MarkResourcesStale();
    server->UpdateWallRes();
    EXPECT_EQ(mgr.WallEchoCount(), 1u) << "a deleted wall leaves";
    mgr.Uninit();
    // Asks for one more refresh while the manager object still exists but has been stopped.
    server->MarkResourcesStale();
    server->UpdateWallRes();
    // The helper is one instance for the whole process, so the server is taken out again for the
    // tests that follow.
    echo::CEchoServerHelper::GetInstance().SetEchoServer(0, nullptr);
}

using SetResultsFn = void (*)(const int *, int);
using IndexesFn = int (*)(int *, int);
using SetQueryFn = void (*)(int);
using EchoSendFn = int (*)(const wchar_t *, unsigned, const VideoImageDesc *, const std::uint8_t *, int);

// Plain function pointers into the plug-in, valid only while the Exports object they were taken
// from keeps the library open.
struct EchoExports {
    SetResultsFn setResults = nullptr;
    IndexesFn indexes = nullptr;
    SetQueryFn setQuery = nullptr;
    EchoSendFn send = nullptr;
    CallsFn calls = nullptr;
    ResetFn reset = nullptr;
    std::vector<int> Indexes() const
    {
        // The export writes the instance indexes of the creates into the buffer and returns their
        // number, to which the vector is then cut. 64 places are enough, as the host starts at
        // most 64 instances.
        std::vector<int> out(64);
        out.resize(static_cast<std::size_t>(indexes(out.data(), 64)));
        return out;
    }
};

// Lays the sources out in one row, one column each: three models give columns 0, 1 and 2. The
// source ids stay empty; a test that needs them sets them afterwards.
VPWallEcho WallOf(const std::wstring &wallId, std::list<std::wstring> models)
{
    VPWallEcho w;
    w.wallId = wallId;
    w.rows = 1;
    w.columns = static_cast<std::int32_t>(models.size());
    int column = 0;
    for (const std::wstring &m : models) {
        WALL_ECHO_SRC_RESOURCE s;
        s.model = m;
        s.left = s.right = column++;
        w.sources.push_back(s);
    }
    return w;
}

// Adds to the plug-in host what wall echoes need: the echo exports of a library, the camera
// plug-in ready for use, and viewer connections that are released when the test ends.
class EchoHost : public PluginHost {
protected:
    EchoExports Echo(const plexa::os::SharedLibrary &lib)
    {
        EchoExports e;
        e.setResults = lib.Function<SetResultsFn>("PreviewTest_SetEchoResults");
        e.indexes = lib.Function<IndexesFn>("PreviewTest_EchoIndexes");
        e.setQuery = lib.Function<SetQueryFn>("PreviewTest_SetQueryCount");
        e.send = lib.Function<EchoSendFn>("PreviewTest_EchoSend");
        e.calls = lib.Function<CallsFn>("PreviewTest_Calls");
        e.reset = lib.Function<ResetFn>("PreviewTest_Reset");
        return e;
    }
    // The camera plug-in alone, loaded, with its test exports reset.
    struct CamPlugin {
        // The three belong together: plugin is the host's view, exports keeps the library open,
        // and echo points into that library. Keep the struct alive while echo is used.
        std::shared_ptr<vps::CPreviewPlugin> plugin;
        std::unique_ptr<Exports> exports;
        EchoExports echo;
    };
    CamPlugin LoadCam()
    {
        CamPlugin c;
        const fs::path file = Install("TestProtocal_cam");
        mgr.InitModelDllName();
        c.plugin = mgr.FindPlugin(L"TestCam", false);
        c.exports = Open(file);
        c.echo = Echo(c.exports->lib);
        // The counters live in the library, so they are set back before the test starts to count.
        c.echo.reset();
        return c;
    }
    // Makes a client without a connection, enough where only the start result or the agents
    // matter. The fixture keeps the reference, so tests do not release it.
    vps::CRemoteClient *Connection()
    {
        auto *c = new vps::CRemoteClient(&mgr, "127.0.0.1", 1, nullptr);
        connections.push_back(c);
        return c;
    }
    void TearDown() override
    {
        // The plug-ins end first, while the clients their echoes may still refer to exist. Only
        // then does the fixture give up its references.
        PluginHost::TearDown();
        for (auto *c : connections)
            c->Release();
    }
    std::vector<vps::CRemoteClient *> connections;
};

// Checks how many instances a wall starts and how their separate results become one answer.
// Normally there is one instance per source; some models start a single one, and merge models ask
// the plug-in for the number.
TEST_F(EchoHost, InstanceCountsAndResults)
{
    const fs::path camFile = Install("TestProtocal_cam");
    const fs::path queryFile = Install("TestProtocal_query");
    Install("TestProtocal_nocreate");
    mgr.InitModelDllName();
    auto cam = mgr.FindPlugin(L"TestCam", false);
    auto query = mgr.FindPlugin(L"QueryCam", false);
    auto noCreate = mgr.FindPlugin(L"NoCreateCam", false);
    ASSERT_TRUE(cam && query && noCreate);
    auto e = Open(camFile);
    auto q = Open(queryFile);
    EchoExports ce = Echo(e->lib), qe = Echo(q->lib);
    ce.reset();
    qe.reset();

    struct Case {
        const char *name;
        std::list<std::wstring> models;
        std::vector<int> results;
        int want;
        std::vector<int> indexes;
    };
    // A single 0 makes the whole start a success, even beside 0x6046 and 7. Without a 0, an
    // instance answering 0x6046 decides over a plain failure, and among failures the last counts:
    // 5 and 7 give 7. The last two walls start one instance however many sources they have.
    const std::vector<Case> cases = {
        {"three sources", {L"TestCam", L"TestCam", L"TestCam"}, {0x6046, 7, 0}, 0, {0, 1, 2}},
        {"one of them started", {L"TestCam", L"TestCam"}, {5, 0x6046}, 0x6046, {0, 1}},
        {"none started", {L"TestCam", L"TestCam"}, {5, 7}, 7, {0, 1}},
        {"a ZYlo 2.0 source", {L"Moravik ZYlo2.0", L"TestCam", L"TestCam"}, {}, 0, {0}},
        {"a Noxa 3000 source without old echo", {L"TestCam", MORAVIK_NOXA3000_MODEL}, {}, 0, {0}},
    };
    int wall = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ce.reset();
        ce.setResults(c.results.data(), static_cast<int>(c.results.size()));
        // A new wall id for each case. With the same id the second start would join the first
        // group and call no create.
        const VPWallEcho w = WallOf(L"RT_WALL.W" + std::to_wstring(wall++), c.models);
        EXPECT_EQ(cam->StartEcho(w, true, Connection(), nullptr), c.want);
        EXPECT_EQ(ce.Indexes(), c.indexes);
        auto group = cam->EchoGroup(w.wallId);
        ASSERT_TRUE(group);
        // Instances whose create failed are counted too: the case with results 5 and 7 still has a
        // group of two agents.
        EXPECT_EQ(group->AgentCount(), c.indexes.size());
    }

    // A merge model: the plug-in's query gives the count (bounded).
    qe.setQuery(2);
    // The wall has one source and yet two instances start, so the number comes from the query and
    // not from the sources.
    EXPECT_EQ(query->StartEcho(WallOf(L"RT_WALL.M", {L"Moravik Noxa5000"}), true, Connection(), nullptr), 0);
    EXPECT_EQ(qe.Indexes(), (std::vector<int>{0, 1}));
    ASSERT_TRUE(query->EchoGroup(L"RT_WALL.M"));
    EXPECT_FALSE(query->EchoGroup(L"RT_WALL.M")->Agents()[0]->Merger()) << "merge mode 0: no merger";
    qe.reset();
    // The two values just outside the accepted range of 1 to 64. Each gets its own wall id, so the
    // second start cannot meet anything left by the first.
    for (int count : {0, 65}) {
        qe.setQuery(count);
        EXPECT_EQ(query->StartEcho(WallOf(L"RT_WALL.Q" + std::to_wstring(count), {L"Moravik Noxa5000"}), true,
                                   Connection(), nullptr),
                  0x6054)
            << count;
    }
    EXPECT_EQ(qe.calls("createEcho"), 0) << "a count of 0 or above 64 starts nothing";
    // A merge model whose plug-in has no query fails to start.
    EXPECT_EQ(cam->StartEcho(WallOf(L"RT_WALL.NQ", {L"Moravik Noxa5000 NoQuery"}), true, Connection(), nullptr),
              0x6054);
    EXPECT_FALSE(cam->EchoGroup(L"RT_WALL.NQ")) << "no empty group is left";

    // No create entries: 0x6054, and the watcher runs anyway.
    EXPECT_FALSE(noCreate->WatcherRunning());
    // Starting the watcher does not depend on the result of the start, so the plug-in without
    // create entries has a thread to end as well.
    EXPECT_EQ(noCreate->StartEcho(WallOf(L"RT_WALL.N", {L"NoCreateCam"}), true, Connection(), nullptr), 0x6054);
    EXPECT_TRUE(noCreate->WatcherRunning());

    // The service stops: every watcher thread has ended.
    EXPECT_TRUE(cam->WatcherRunning());
    // Has to stop the watcher threads before the libraries go, since a pass may call into a
    // plug-in to destroy an echo.
    mgr.UnloadPlugins();
    EXPECT_FALSE(cam->WatcherRunning());
    EXPECT_FALSE(noCreate->WatcherRunning());
    EXPECT_EQ(cam->EchoCount(), 0u);
    EXPECT_EQ(ce.calls("uninit"), 1);
}

// Follows one echo through two viewers, an idle time that a new viewer cancels, and its end. The
// passes are called with made-up times, so none of the idle time is really waited for.
TEST_F(EchoHost, SecondViewerAndTheIdleWatcher)
{
    CamPlugin loaded = LoadCam();
    ASSERT_TRUE(loaded.plugin);
    auto &cam = loaded.plugin;
    EchoExports &ce = loaded.echo;
    // The first value is the pause between the thread's own passes, one hour here, so it does not
    // interfere. The second is the idle time of 3000 ms that the passes below are measured
    // against.
    cam->SetWatchTimes(3600000, 3000); // the test runs the passes itself
    VpsrvLines log;

    // Two viewers on real connections: the second joins every agent
    // without another create call.
    pvtest::LoopbackPeer first(new vps::CRemoteClient(&mgr, "127.0.0.1", 1, nullptr));
    pvtest::LoopbackPeer second(new vps::CRemoteClient(&mgr, "127.0.0.1", 1, nullptr));
    auto *c1 = static_cast<vps::CRemoteClient *>(first.socket);
    auto *c2 = static_cast<vps::CRemoteClient *>(second.socket);
    const VPWallEcho wall = WallOf(L"RT_WALL.I", {L"TestCam", L"TestCam"});
    ASSERT_EQ(cam->StartEcho(wall, true, c1, nullptr), 0);
    EXPECT_EQ(cam->StartEcho(wall, true, c2, nullptr), 0);
    // One create for each of the two sources. If the second viewer had started its own, there
    // would be four.
    EXPECT_EQ(ce.calls("createEcho"), 2);
    auto group = cam->EchoGroup(L"RT_WALL.I");
    ASSERT_TRUE(group);
    for (const auto &agent : group->Agents())
        EXPECT_EQ(agent->ViewerCount(), 2);
    EXPECT_EQ(log.Count("[EchoDestroy] thread started"), 1u);

    // Pictures reach both viewers, as frame copies.
    VideoImageDesc desc{};
    desc.format = 1;
    desc.frameNumber = 4;
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(ce.send(L"RT_WALL.I", 0, &desc, bytes, 4), 0);
    // 36 header bytes, 84 bytes of descriptor and the 4 data bytes make 124, so the picture itself
    // starts at 120.
    ASSERT_TRUE(first.Read(124));
    ASSERT_TRUE(second.Read(124));
    EXPECT_EQ(first.received.substr(120, 4), std::string("\x01\x02\x03\x04", 4));

    // Both leave (their connections close and the next picture drops them).
    const auto leave = [&](pvtest::LoopbackPeer &p) {
        // The socket closes in its own time, so the test waits until it is no longer open. A
        // picture sent earlier could still be accepted and would not drop the viewer.
        p.socket->Close();
        ASSERT_TRUE(qsvtest::WaitUntil([&] { return !p.socket->IsOpen(); }, 5000));
    };
    leave(first);
    leave(second);
    // Each agent has its own viewer list and notices a closed connection only when it hands on a
    // picture, so both instances have to send one.
    for (unsigned i = 0; i < 2; ++i)
        ce.send(L"RT_WALL.I", i, &desc, bytes, 4);
    for (const auto &agent : group->Agents())
        EXPECT_EQ(agent->ViewerCount(), 0);

    // Pass 1 notes the idle time; a viewer returning cancels it.
    group.reset();
    // Returns true while the table still has an echo. This pass only stores 10000 as the start of
    // the idle time and calls no destroy.
    EXPECT_TRUE(cam->WatchPass(10000));
    EXPECT_EQ(log.Count("] the picture pull is to stop"), 1u);
    auto *c3 = new vps::CRemoteClient(&mgr, "127.0.0.1", 1, nullptr);
    EXPECT_EQ(cam->StartEcho(wall, true, c3, nullptr), 0);
    // 10000 ms have passed since the idle time was noted, well over the limit of 3000, but the
    // returned viewer clears the note.
    EXPECT_TRUE(cam->WatchPass(20000));
    EXPECT_EQ(log.Count("[EchoDestroy:RT_WALL.I] requested again: the pull goes on"), 1u);
    EXPECT_EQ(ce.calls("destroyEcho"), 0);

    // The viewer leaves for good: noted at the next pass, ended at the one
    // after, one destroy call per agent.
    c3->OnClose();
    for (unsigned i = 0; i < 2; ++i)
        ce.send(L"RT_WALL.I", i, &desc, bytes, 4);
    EXPECT_TRUE(cam->WatchPass(30000));
    EXPECT_EQ(log.Count("] the picture pull is to stop"), 2u);
    EXPECT_EQ(ce.calls("destroyEcho"), 0);
    // The idle time counts from the new note at 30000: 32000 is 2000 ms later and keeps the echo,
    // 33001 is 3001 ms later and ends it. The old note at 10000 must not count any more.
    EXPECT_TRUE(cam->WatchPass(32000)) << "not yet 3000 ms idle";
    EXPECT_FALSE(cam->WatchPass(33001)) << "the table is empty now";
    EXPECT_EQ(ce.calls("destroyEcho"), 2);
    EXPECT_EQ(log.Count("[EchoDestroy:RT_WALL.I] the picture pull stopped"), 1u);
    EXPECT_EQ(cam->EchoCount(), 0u);
    c3->Release();
}

// The same end of an idle echo, now by the real thread with real times, and with the thread
// stopping once no echo is left.
TEST_F(EchoHost, TheWatcherThreadEndsIdleEchoesAndItself)
{
    CamPlugin loaded = LoadCam();
    ASSERT_TRUE(loaded.plugin);
    auto &cam = loaded.plugin;
    EchoExports &ce = loaded.echo;
    // A pass every 20 ms and an idle time of 10 ms, so the end comes soon while the wait below
    // allows 20 seconds for a slow machine.
    cam->SetWatchTimes(20, 10);
    VpsrvLines log;
    auto *c = new vps::CRemoteClient(&mgr, "127.0.0.1", 1, nullptr);
    // Closed before the start, so the echo is started with a viewer on its list that the first
    // picture then removes.
    c->OnClose(); // a viewer that is gone at once
    ASSERT_EQ(cam->StartEcho(WallOf(L"RT_WALL.T", {L"TestCam"}), true, c, nullptr), 0);
    VideoImageDesc desc{};
    desc.format = 1;
    const std::uint8_t bytes[2] = {1, 2};
    ce.send(L"RT_WALL.T", 0, &desc, bytes, 2);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !cam->WatcherRunning(); }, 20000));
    EXPECT_EQ(cam->EchoCount(), 0u);
    EXPECT_EQ(ce.calls("destroyEcho"), 1);
    EXPECT_EQ(log.Count("[EchoDestroy] thread ended"), 1u);
    // A later echo starts a new watcher.
    ASSERT_EQ(cam->StartEcho(WallOf(L"RT_WALL.T2", {L"TestCam"}), true, c, nullptr), 0);
    EXPECT_TRUE(cam->WatcherRunning());
    mgr.UnloadPlugins();
    EXPECT_FALSE(cam->WatcherRunning());
    c->Release();
}

// Covers the whole merge path: two instances send parts to one merger, and its output is read from
// the viewer's socket byte by byte.
TEST_F(EchoHost, MergedEchoFromThePluginsParts)
{
    const fs::path queryFile = Install("TestProtocal_query");
    mgr.InitModelDllName();
    auto query = mgr.FindPlugin(L"Moravik Noxa5000", false);
    ASSERT_TRUE(query);
    auto q = Open(queryFile);
    EchoExports qe = Echo(q->lib);
    qe.reset();
    qe.setQuery(2);
    pvtest::LoopbackPeer viewer(new vps::CRemoteClient(&mgr, "127.0.0.1", 1, nullptr));
    VPWallEcho wall = WallOf(L"RT_WALL.MERGED", {L"Moravik Noxa5000", L"Moravik Noxa5000"});
    // Mode 1 gives the group a merger; with mode 0 the same model starts its instances without
    // one.
    wall.mergeMode = 1;
    ASSERT_EQ(query->StartEcho(wall, true, static_cast<vps::CRemoteClient *>(viewer.socket), nullptr), 0);
    auto group = query->EchoGroup(L"RT_WALL.MERGED");
    ASSERT_TRUE(group);
    ASSERT_TRUE(group->Agents()[0]->Merger());
    EXPECT_EQ(group->Agents()[0]->Merger(), group->Agents()[1]->Merger()) << "one merger for the echo";
    EXPECT_EQ(group->Agents()[0]->ViewerCount(), 1) << "the viewer is the merger's";

    // Each instance sends its half of pictures 1 and 2 (JPEG made here).
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(360, 640, CV_8UC3, cv::Scalar(20, 200, 40)), jpeg);
    for (std::uint32_t frame = 1; frame <= 2; ++frame)
        for (unsigned index = 0; index < 2; ++index) {
            VideoImageDesc part{};
            part.format = 1;
            part.frameNumber = frame;
            part.positioned = 1;
            // The instance index is the column of the part, so instance 0 sends the left half and
            // instance 1 the right half of the same frame number.
            part.originX = static_cast<std::uint16_t>(index);
            part.totalWidth = 2;
            part.totalHeight = 1;
            part.imageWidth = part.pixelWidth = 640;
            part.imageHeight = part.pixelHeight = 360;
            part.partCount = 2;
            EXPECT_EQ(qe.send(L"RT_WALL.MERGED", index, &part, jpeg.data(), static_cast<int>(jpeg.size())), 0);
        }
    // Two merged pictures reach the viewer as H.264 key frames: the 1280 x 360
    // canvas scaled to the output width, 1920 x 540.
    std::size_t at = 0;
    for (std::uint32_t n = 1; n <= 2; ++n) {
        // First wait for the 36 header bytes, then take the body length from offset 32 and wait
        // for the rest. Read counts from the start of the connection, so each target includes at.
        ASSERT_TRUE(viewer.Read(at + 36)) << n;
        std::uint32_t body = 0;
        // Copied out with memcpy because the offset in the second round depends on the first
        // picture's size and need not be aligned.
        std::memcpy(&body, viewer.received.data() + at + 32, 4);
        ASSERT_TRUE(viewer.Read(at + 36 + body));
        VideoImageDesc d{};
        std::memcpy(&d, viewer.received.data() + at + 36, sizeof d);
        EXPECT_EQ(d.frameNumber, n);
        EXPECT_EQ(d.keyFrame, 1u);
        EXPECT_EQ(d.format, 0u);
        vcodec::CDecoder decoder;
        // The body holds 84 bytes of descriptor before the packet, so the packet starts at 36 + 84
        // = 120 and is body - 84 bytes long.
        ASSERT_TRUE(decoder.Decode(reinterpret_cast<const std::uint8_t *>(viewer.received.data()) + at + 120,
                                   static_cast<int>(body - 84), vcodec::kCodecH264));
        EXPECT_EQ(decoder.GetWidth(), 1920);
        EXPECT_EQ(decoder.GetHeight(), 540);
        at += 36 + body;
    }
    // The test's reference goes before the unload, so the group and its merger do not outlive the
    // plug-in's code.
    group.reset();
    mgr.UnloadPlugins();
    EXPECT_EQ(qe.calls("destroyEcho"), 2);
}

// Pulls of walls through the same Dispatch path as signals, with each way to fail: a wall not in
// the table, a plug-in without an echo entry, and a model without a plug-in.
TEST_F(EchoHost, WallPullsThroughTheCommandPort)
{
    const fs::path camFile = Install("TestProtocal_cam");
    Install("TestProtocal_nocreate");
    mgr.InitModelDllName();
    auto e = Open(camFile);
    EchoExports ce = Echo(e->lib);
    ce.reset();
    auto *c = Connection();
    pvtest::AdmitViewer(mgr, c);
    mgr.AddConnection(c);
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_WALL.UNKNOWN</item>"), Status(0xc0000, 0x6053));
    mgr.AddWallEcho(WallOf(L"RT_WALL.P", {L"TestCam", L"TestCam"}));
    mgr.AddWallEcho(WallOf(L"RT_WALL.NC", {L"NoCreateCam"}));
    mgr.AddWallEcho(WallOf(L"RT_WALL.U", {L"Unserved"}));
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_WALL.P</item>"), Status(0x10001, 0));
    EXPECT_EQ(ce.calls("createEcho"), 2);
    EXPECT_EQ(c->PulledSignal(), L"RT_WALL.P");
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_WALL.NC</item>"), Status(0xc0000, 0x6054));
    // U has a table entry, but no plug-in serves its model, and the module differs from that of a
    // start that failed inside a plug-in.
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_WALL.U</item>"), Status(0x10001, 0x2008));
    const int results[2] = {0x6046, 0x6046};
    // Both instances answer 0x6046, so StartEcho gives that number too, and the pull has to turn
    // it into status 0 for the viewer.
    ce.setResults(results, 2);
    mgr.AddWallEcho(WallOf(L"RT_WALL.S", {L"TestCam", L"TestCam"}));
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_WALL.S</item>"), Status(0x10001, 0)) << "0x6046 counts as success";
    mgr.RemoveWallEcho(L"RT_WALL.P");
    // The echo of P was started above, but the table entry decides: once it is gone, a new pull
    // gets the same answer as an unknown wall.
    EXPECT_EQ(PullStatus(mgr, c, L"<item>RT_WALL.P</item>"), Status(0xc0000, 0x6053));
    mgr.UnloadPlugins();
    c->OnClose();
}

// The service's own card echo: a source on the processor whose echo card
// the echo server reads gets every card picture; a source on another
// processor is refused and gets nothing.
TEST_F(EchoHost, CardEchoServesOnlyTheProcessorTheCardShows)
{
    auto server = std::make_shared<WallsServer>();
    auto shown = std::make_shared<PROCESSOR_RESOURCE>();
    shown->oid = L"RT_PROCESSOR.card";
    shown->model = L"ORV 600T";
    // Names the processor whose card the server reads; the card echo compares the source ids of a
    // wall with it.
    server->SetEchoProcessor(shown);
    echo::CEchoServerHelper::GetInstance().SetEchoServer(0, server);
    vps::CPreviewPlugin card;
    // The entries come from a table in the service itself instead of a library file. Start, groups
    // and unload then run through the same plug-in class as for a loaded one.
    ASSERT_TRUE(card.UseBuiltIn(vps::CardWallEchoApi()));
    EXPECT_TRUE(vps::CardWallEchoServes(L"ORV 600T"));
    EXPECT_FALSE(vps::CardWallEchoServes(L"TestCam"));
    auto *c = Connection();

    VPWallEcho other = WallOf(L"RT_WALL.other", {L"ORV 600T"});
    // The model is the right one and only the processor id differs, which shows that the id
    // decides.
    other.sources.front().oid = L"RT_PROCESSOR.elsewhere";
    EXPECT_EQ(card.StartEcho(other, true, c, nullptr), static_cast<int>(vps::kStatusSourceNotShown));
    // A refused start must leave no instance behind, or pictures would later be offered to it.
    EXPECT_EQ(vps::CardEchoInstanceCount(), 0u);

    VPWallEcho wall = WallOf(L"RT_WALL.card", {L"ORV 600T"});
    wall.sources.front().oid = shown->oid;
    EXPECT_EQ(card.StartEcho(wall, true, c, nullptr), 0);
    EXPECT_EQ(vps::CardEchoInstanceCount(), 1u);
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(54, 96, CV_8UC3, cv::Scalar(1, 2, 3)), jpeg);
    // The result is the number of instances that took the picture: 1 for the shown processor, 0
    // for another id and for empty bytes.
    EXPECT_EQ(vps::DeliverCardPicture(shown->oid, jpeg, 96, 54, 1), 1);
    EXPECT_EQ(vps::DeliverCardPicture(L"RT_PROCESSOR.elsewhere", jpeg, 96, 54, 2), 0);
    EXPECT_EQ(vps::DeliverCardPicture(shown->oid, {}, 96, 54, 3), 0) << "no picture, nothing delivered";
    // Unloaded while the server is still registered, as the end of the echo runs the card echo's
    // own destroy.
    card.Unload();
    EXPECT_EQ(vps::CardEchoInstanceCount(), 0u) << "the echo's end frees its instances";
    echo::CEchoServerHelper::GetInstance().SetEchoServer(0, nullptr);
}

} // namespace
