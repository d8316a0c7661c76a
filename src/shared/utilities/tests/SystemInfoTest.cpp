// Tests of processor identification (decoded from given CPUID registers and on
// this machine) and of the firewall calls, which only log here.
#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/SystemInfo.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace shared;

namespace {
// Feeds a CPU object hand-made CPUID registers, then lets one describe the real processor, and
// checks the decoded fields. The helper packs four characters into a register in memory order, so
// vendor text can be passed as numbers. The firewall test sends its log to a temporary folder,
// makes the calls, shuts the log down and only then searches the written text for the refused
// rules.
unsigned reg(const char *four)
{
    unsigned v = 0;
    std::memcpy(&v, four, 4);
    return v;
}
} // namespace

TEST(CpuTest, DecodesRegisters)
{
    CPU cpu;
    // An AMD processor of base family 15, extended model 2, model 0xB, stepping 1.
    cpu.Decode(1, reg("Auth"), reg("cAMD"), reg("enti"), 0x00020FB1, (1u << 0) | (1u << 19), (1u << 23) | (1u << 26));
    // The name joins the first, third and second register arguments: "Auth", "enti", "cAMD".
    EXPECT_EQ(cpu.vendor_name(), "AuthenticAMD");
    EXPECT_EQ(cpu.family(), 15);
    // Extended model 2 goes above base model 0xB: (2 << 4) + 0xB = 0x2B.
    EXPECT_EQ(cpu.model(), 0x2B);
    EXPECT_EQ(cpu.extended_model(), 2);
    EXPECT_EQ(cpu.stepping(), 1);
    // Bits 23 and 26 of the last argument give MMX and SSE2, bits 0 and 19 of the one before it
    // SSE3 and SSE4.1.
    EXPECT_EQ(cpu.has_mmx(), 1);
    EXPECT_EQ(cpu.has_sse(), 0);
    EXPECT_EQ(cpu.has_sse2(), 1);
    EXPECT_EQ(cpu.has_sse3(), 1);
    EXPECT_EQ(cpu.has_ssse3(), 0);
    EXPECT_EQ(cpu.has_sse41(), 1);
    EXPECT_EQ(cpu.has_sse42(), 0);
}

TEST(CpuTest, ThisMachine)
{
    const CPU cpu;
#if defined(__x86_64__)
    EXPECT_EQ(cpu.vendor_name().size(), 12u);
    EXPECT_EQ(cpu.has_sse2(), 1); // every x86-64 processor has it
#else
    EXPECT_EQ(cpu.vendor_name(), "unknown");
    EXPECT_EQ(cpu.family(), 0);
#endif
    const CPU copy = cpu;
    EXPECT_EQ(copy.vendor_name(), cpu.vendor_name());
}

TEST(FirewallTest, LogsAndAnswersNotSupportedWithoutChangingAnything)
{
    TempDir tmp;
    LogHelper::GetInstance()->Initialize(tmp.wpath(), false);
    CFireWallRule rule;
    rule.name = L"QSV_Service";
    rule.application_name = L"/opt/plexa/bin/QSV_Service";
    rule.protocol = 6;
    rule.local_ports = L"8989,8990";
    EXPECT_EQ(AddWinFirewallRule(rule), kFirewallNotSupported);
    // A rule for a program, any protocol and port (as the services ask).
    CFireWallRule program;
    // Protocol and ports keep their defaults, logged as "any protocol, any port".
    program.name = L"QSV_GB28181PlatformSrv";
    program.application_name = L"/opt/plexa/bin/QSV_GB28181PlatformSrv";
    EXPECT_EQ(AddWinFirewallRule(program), kFirewallNotSupported);
    EXPECT_EQ(WinFirewallEnable(1), kFirewallNotSupported);
    EXPECT_TRUE(FirewallAnswerExpected(kFirewallNotSupported));
    EXPECT_TRUE(FirewallAnswerExpected(kFirewallOk));
    // The 32-bit step makes 0x80070005 negative (-2147024891); a direct cast to a 64-bit long
    // would stay positive.
    EXPECT_FALSE(FirewallAnswerExpected(static_cast<long>(static_cast<std::int32_t>(0x80070005u)))); // access denied
    // Three entries to begin with, so the empty result proves that the call clears the vector.
    std::vector<CFireWallRule> rules(3);
    EXPECT_EQ(WinFirewallEnumRules(rules), kFirewallNoMoreItems);
    EXPECT_TRUE(rules.empty());
    LogHelper::GetInstance()->UnInitialize();

    std::string text;
    ASSERT_TRUE(ReadFileToString(tmp / L"plexa_log.log", text));
    EXPECT_NE(text.find("Firewall rule \"QSV_Service\" for /opt/plexa/bin/QSV_Service (TCP, ports 8989,8990) not added"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("for /opt/plexa/bin/QSV_GB28181PlatformSrv (any protocol, any port) not added"), std::string::npos)
        << text;

    // Names differing only in case still make the same rule; another protocol does not.
    CFireWallRule same = rule;
    same.name = L"qsv_SERVICE";
    EXPECT_TRUE(rule.IsSameRule(same));
    same.protocol = 17;
    EXPECT_FALSE(rule.IsSameRule(same));
}
