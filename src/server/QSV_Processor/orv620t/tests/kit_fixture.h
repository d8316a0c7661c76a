// The Orv620T tests' fixture: a simulated kit processor 127.0.0.1:8000 with
// user "u", password "p" and two screens of 3 x 2 units of 1920 x 1080
// (kit ids 30001 and 30002).
#pragma once

#include <Connection/SimulatedKit.h>

#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_DriverFramework/ProcessorBase.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kittest {

// Gives the test programs one known kit processor, short names for the usual results, and lookups
// in the simulator's call record. The simulator is state of the whole process, so each KitModel
// test fills it in SetUp and resets it in TearDown. Tests then take an unconnected model from Make
// or a logged-in one from Connected.
inline const std::wstring kHost = L"127.0.0.1";
inline const std::string kHostA = "127.0.0.1";
inline constexpr uint16_t kPort = 8000;
inline constexpr PROC_RESULT kOk = MakeDriverResult(0);
inline constexpr PROC_RESULT kNothing = MakeDriverResult(0x80000000u);

// Resetting first drops what an earlier test left. The order of the AddScreen calls matters:
// "left" becomes 30001 and "right" 30002.
inline void Populate()
{
    TConnection::sim::Reset();
    TConnection::sim::AddProcessor(kHostA, kPort, "u", "p");
    TConnection::sim::AddScreen(kHostA, kPort, "left", 3, 2, 1920, 1080);
    TConnection::sim::AddScreen(kHostA, kPort, "right", 3, 2, 1920, 1080);
}

// Kit calls of one function since the last ClearCalls.
inline int Count(const std::string &function)
{
    int n = 0;
    for (const auto &line : TConnection::sim::Calls())
        if (line == function || line.rfind(function + " ", 0) == 0)
            ++n;
    return n;
}

// Matches like Count: the space after the name keeps out functions whose names only begin with it.
// Empty if there was no such call.
inline std::string Last(const std::string &function)
{
    std::string last;
    for (const auto &line : TConnection::sim::Calls())
        if (line == function || line.rfind(function + " ", 0) == 0)
            last = line;
    return last;
}

inline drvfw::ProcessorCommand Command(const wchar_t *name, PROC_PARAM_MAP params = {})
{
    drvfw::ProcessorCommand c;
    c.kind = 1;
    c.names.push_back(name);
    c.params = std::move(params);
    return c;
}

class KitModel : public ::testing::Test {
protected:
    void SetUp() override { Populate(); }
    void TearDown() override { TConnection::sim::Reset(); }
    std::unique_ptr<drvfw::CProcessorBase> Make()
    {
        auto model = drvfw::Factory::Create(L"ORV 620T");
        EXPECT_NE(model, nullptr);
        return model;
    }
    std::unique_ptr<drvfw::CProcessorBase> Connected()
    {
        auto model = Make();
        EXPECT_EQ(model->Connect(kHost, kPort, L"u", L"p", {}), kOk);
        return model;
    }
};

} // namespace kittest
