// The test fixture of the protocol, command and manager tests: a LAN of two
// namespaces made once per suite, a fresh simulator per test on the device
// side, and the library's protocol state reset around each test. Test
// bodies that open sockets run inside the lib namespace (InLib).
#pragma once

#include "LedProtocol.h"
#include "LedSimulator.h"
#include "NamespaceLan.h"
#include "SdkEnv.h"
#include "SdkFrame.h"
#include "WallRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ledtest {

inline std::wstring W(const std::string &s) { return std::wstring(s.begin(), s.end()); }

// An option item of a key and its value.
inline DEVICE_OPTION_VALUE Opt(const std::wstring &key, const std::wstring &value)
{
    DEVICE_OPTION_VALUE v;
    v.oid = key;
    v.value = value;
    return v;
}

// Waits until `done` holds (checked every few milliseconds); false after the
// time-out. For effects no event announces (a peer's view of a connection).
inline bool Eventually(const std::function<bool()> &done, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Bytes written by hand, as the command tables give them.
using ledsdk::Bytes;
// A 40-byte identity field.
inline Bytes Id(const std::string &text)
{
    Bytes b;
    ledsim::LedSimulator::PutText(b, text, 40);
    return b;
}
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes U32(std::uint32_t v)
{
    Bytes b;
    ledsim::LedSimulator::PutU32(b, v);
    return b;
}
inline Bytes U16(std::uint16_t v)
{
    Bytes b;
    ledsim::LedSimulator::PutU16(b, v);
    return b;
}
inline Bytes U64(std::uint64_t v)
{
    Bytes b;
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

class LanFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lan_ = std::make_unique<nettest::NamespaceLan>(1, 3); }
    static void TearDownTestSuite() { lan_.reset(); }

    void SetUp() override
    {
        if (!lan_->ok())
            GTEST_SKIP() << "network namespaces cannot be made here (needs root and the ip tool)";
        ledsdk::CLEDProtocol::GetInstance().ResetForTests();
        ledsdk::CLEDProtocol::GetInstance().ReleaseBroadcast();
        ledsdk::WallRegistry::Get().Clear();
        ledsdk::SdkFrame::Get().ResetForTests();
        sim_ = std::make_unique<ledsim::LedSimulator>();
    }
    void TearDown() override
    {
        ledsdk::CLEDProtocol::GetInstance().ResetForTests();
        ledsdk::CLEDProtocol::GetInstance().ReleaseBroadcast();
        if (sim_)
            sim_->Stop();
    }

    static std::string Dev(int host) { return nettest::NamespaceLan::DevIp(0, host); }
    static std::wstring WDev(int host) { return W(Dev(host)); }

    bool AddDevice(int host, const std::string &id, int kind = 1)
    {
        bool ok = false;
        ledsim::DeviceConfig c;
        c.kind = kind;
        c.ip = Dev(host);
        c.id = id;
        lan_->RunInDev([&] { ok = sim_->AddDevice(c); });
        return ok;
    }
    bool StartResponder()
    {
        bool ok = false;
        lan_->RunInDev([&] { ok = sim_->StartSearchResponder(); });
        return ok;
    }
    void InLib(const std::function<void()> &fn) { ASSERT_TRUE(lan_->RunInLib(fn)); }
    // Connects the library to a simulated sender (inside the lib namespace).
    void ConnectSender(int host)
    {
        InLib([&] { ASSERT_TRUE(ledsdk::CLEDProtocol::GetInstance().Connect(1, WDev(host), true)); });
    }

    // Two senders ("S-1" at host 0, "S-2" at host 1, the current one S-1)
    // and a multifunction card ("MF-1" at host 2), all connected.
    void ConnectTwoSendersAndACard()
    {
        ASSERT_TRUE(AddDevice(0, "S-1"));
        ASSERT_TRUE(AddDevice(1, "S-2"));
        ASSERT_TRUE(AddDevice(2, "MF-1", 3));
        ConnectSender(1);
        ConnectSender(0);
        InLib([&] { ASSERT_TRUE(ledsdk::CLEDProtocol::GetInstance().Connect(3, WDev(2), true)); });
    }
    // The payload of the last frame of that command the simulator received.
    Bytes LastPayload(std::uint16_t code) const
    {
        const auto frames = sim_->FramesWithCode(code);
        return frames.empty() ? Bytes{} : frames.back().payload;
    }

    static inline std::unique_ptr<nettest::NamespaceLan> lan_;
    std::unique_ptr<ledsim::LedSimulator> sim_;
};

// A temporary host folder with settings and a type list, for the frame.
class HostFolder {
public:
    explicit HostFolder(const std::string &settings)
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("led-host-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_ / "LEDSDK_XML");
        std::ofstream(dir_ / "TAMSISDK.ini") << settings;
        std::ofstream(dir_ / "LEDSDK_XML" / "LEDTypeList.xml")
            << "<LEDTypeList version=\"1\"><list><item name=\"A\" type=\"B\"/></list></LEDTypeList>";
        ledsdk::SetHostProgramFolderForTests(dir_);
    }
    ~HostFolder()
    {
        ledsdk::SetHostProgramFolderForTests({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path &Path() const { return dir_; }
    std::string Log() const
    {
        std::ifstream in(dir_ / "TAMSISDK.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static inline int counter_ = 0;
    std::filesystem::path dir_;
};

} // namespace ledtest
