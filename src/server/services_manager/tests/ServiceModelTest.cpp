// The manager's pure rules: systemd states to state codes, the init status
// test, and the questions of "Start all".
#include "control/ServiceModel.h"

#include <gtest/gtest.h>

using namespace svcmgr;

// The match is exact and respects case, so "Active" gives no code. A failed unit counts as stopped
// and a reloading one as running. State 8 does not come from systemd in this table.
TEST(ServiceModel, SystemdActiveStatesMapToStateCodes)
{
    const struct {
        const char *active;
        std::optional<int> code;
    } cases[] = {
        {"inactive", 1}, {"failed", 1}, {"activating", 2}, {"deactivating", 3}, {"active", 4},
        {"reloading", 4}, {"maintenance", std::nullopt}, {"", std::nullopt}, {"Active", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StateFromActiveState(c.active), c.code) << c.active;
}

// The text is read as a leading decimal number: blanks, a plus sign and zeros may come before it,
// and what follows the digits is ignored, so "1x" counts but "x1" does not. The last row does not
// fit 64 bits and must not pass as 1.
TEST(ServiceModel, InitStatusCountsOnlyADecimalOne)
{
    const struct {
        const wchar_t *text;
        bool one;
    } cases[] = {
        {L"1", true},   {L" 1", true},  {L"01", true},  {L"\t 001", true}, {L"1x", true}, {L"+1", true},
        {L"0", false},  {L"", false},   {L"true", false}, {L"10", false}, {L"11", false}, {L"-1", false},
        {L"x1", false}, {L"2", false}, {L"100000000000000000001", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InitStatusReadsOne(c.text), c.one) << std::wstring(c.text).size();
}

// A service that is not installed is asked about before one that is not stopped: {8, 8, 9} names
// GB28181 although the master is up. Within each question the first service in master, preview,
// GB28181 order is named, and okOnly is set only when the master is not installed.
TEST(ServiceModel, StartAllAsksAccordingToTheStates)
{
    using D = StartAllDecision;
    const struct {
        States states;
        D::Kind kind;
        Service service;
        bool okOnly;
    } cases[] = {
        {{1, 1, 1}, D::StartNow, Service::Master, false},
        {{9, 1, 1}, D::AskUninstalled, Service::Master, true},
        {{1, 9, 9}, D::AskUninstalled, Service::Preview, false},
        {{8, 8, 9}, D::AskUninstalled, Service::GB28181, false},
        {{8, 1, 1}, D::AskNotStopped, Service::Master, false},
        {{4, 8, 8}, D::AskNotStopped, Service::Master, false},
        {{1, 1, 8}, D::AskNotStopped, Service::GB28181, false},
        {{1, 8, 1}, D::AskNotStopped, Service::Preview, false},
        {{1, 3, 8}, D::AskNotStopped, Service::Preview, false},
    };
    for (const auto &c : cases) {
        const D d = DecideStartAll(c.states);
        EXPECT_EQ(d.kind, c.kind) << c.states[0] << c.states[1] << c.states[2];
        // With StartNow there is no question, so the service and okOnly in that row are fillers
        // and are not compared.
        if (d.kind != D::StartNow) {
            EXPECT_EQ(d.service, c.service) << c.states[0] << c.states[1] << c.states[2];
            EXPECT_EQ(d.okOnly, c.okOnly) << c.states[0] << c.states[1] << c.states[2];
        }
    }
}

// States are listed as master, preview, GB28181. Not installed (9) counts as down, but stop
// pending (3) does not.
TEST(ServiceModel, TheServiceNamedByATimeOutIsTheFirstThatMissedItsGoal)
{
    EXPECT_EQ(FirstNotInitialised({8, 8, 8}), std::nullopt);
    EXPECT_EQ(FirstNotInitialised({8, 4, 1}), Service::Preview);
    EXPECT_EQ(FirstNotInitialised({4, 8, 8}), Service::Master);
    EXPECT_EQ(FirstNotDown({1, 9, 1}), std::nullopt);
    EXPECT_EQ(FirstNotDown({1, 1, 3}), Service::GB28181);
    EXPECT_EQ(FirstNotDown({8, 1, 1}), Service::Master);
}
