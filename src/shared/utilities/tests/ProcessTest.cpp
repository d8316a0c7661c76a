// Tests of program start (argument splitting, redirection, failures, no child
// left behind), module look-ups through the mapped files, system information.
#include <QCL_CommonHelper/Process.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace shared;
using namespace shared::win32;

namespace {
std::string readAll(int fd)
{
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        out.append(buffer, static_cast<size_t>(n));
    return out;
}

int localFunction() { return 42; }
} // namespace

TEST(RunAppTest, ArgumentsReachTheChildWithoutAShell)
{
    struct Case {
        const wchar_t *commandLine;
        const char *expected;
    } cases[] = {
        {L"printf %s| \"a b\" c", "a b|c|"},
        {L"printf %s| $HOME;ls", "$HOME;ls|"},
        {L"printf %s| \"say \\\"hi\\\"\"", "say \"hi\"|"},
        {L"printf %s| \u4E2D", "\xE4\xB8\xAD|"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ProcessId pid = 0;
        ASSERT_TRUE(RunAppWithRedirection(L"/usr/bin/printf", c.commandLine, kInvalidHandleValue, fds[1],
                                          kInvalidHandleValue, &pid));
        close(fds[1]);
        EXPECT_EQ(readAll(fds[0]), c.expected);
        close(fds[0]);
        int code = -1;
        // The child ran to its end: it was not left suspended.
        EXPECT_TRUE(WaitForProcess(pid, &code));
        EXPECT_EQ(code, 0);
    }
}

TEST(RunAppTest, ExitCodesPathSearchAndFailures)
{
    ProcessId pid = 0;
    ASSERT_TRUE(RunApp(L"/bin/false", &pid));
    int code = 0;
    EXPECT_TRUE(WaitForProcess(pid, &code));
    EXPECT_EQ(code, 1);

    ASSERT_TRUE(RunAppWithCommand(nullptr, L"true", &pid)); // searched in PATH
    EXPECT_TRUE(WaitForProcess(pid, &code));
    EXPECT_EQ(code, 0);

    EXPECT_FALSE(RunApp(L"/nonexistent/program", &pid));
    EXPECT_FALSE(RunAppWithCommand(nullptr, L"", &pid));
    EXPECT_FALSE(RunApp(nullptr, &pid));
    EXPECT_FALSE(WaitForProcess(getpid(), &code));
    EXPECT_TRUE(RunApp(L"/bin/true", nullptr)); // reaped in the background
}

TEST(RunAppTest, ChildrenInheritOnlyTheStandardStreams)
{
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0); // without close-on-exec: inherited unless closed
    const std::wstring probe = L"sh -c \"test -e /proc/self/fd/" + std::to_wstring(fds[1]) + L"\"";
    ProcessId pid = 0;
    ASSERT_TRUE(RunAppWithCommand(L"/bin/sh", probe.c_str(), &pid));
    int code = -1;
    EXPECT_TRUE(WaitForProcess(pid, &code));
    EXPECT_EQ(code, 1);
    ASSERT_TRUE(RunAppWithCommand(L"/bin/sh", L"sh -c \"test -e /proc/self/fd/2\"", &pid));
    EXPECT_TRUE(WaitForProcess(pid, &code));
    EXPECT_EQ(code, 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ModuleTest, LookUpsThroughMappedFiles)
{
    EXPECT_EQ(GetCurrentModuleName(), L"libQCL_CommonHelper.so");
    EXPECT_EQ(GetCurrentModuleDirectory() + GetCurrentModuleName(), GetCurrentModulePathName());
    EXPECT_TRUE(IsAddressInCurrentModule(reinterpret_cast<const void *>(&UTF8CreateLengthTable)));
    EXPECT_FALSE(IsAddressInCurrentModule(reinterpret_cast<const void *>(&localFunction)));

    const ModuleHandle program = GetModuleHandleFromAddress(reinterpret_cast<const void *>(&localFunction));
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(IsModuleHandleValid(program));
    EXPECT_EQ(GetModulePathName(program), GetModulePathName(nullptr));
    EXPECT_EQ(GetModuleName(nullptr), L"QCL_CommonHelper_tests");
    EXPECT_TRUE(IsModuleHandleValid(nullptr));
    void *heap = std::malloc(64);
    EXPECT_FALSE(IsModuleHandleValid(heap));
    EXPECT_EQ(GetModuleHandleFromAddress(heap), nullptr);
    std::free(heap);
}

// Zero-filled data of this program large enough that its end lies past the
// program's last file-backed page, where /proc/self/maps shows an anonymous
// mapping.
char g_zeroFilled[4 << 20];

TEST(ModuleTest, ZeroFilledDataBelongsToItsModule)
{
    const ModuleHandle program = GetModuleHandleFromAddress(reinterpret_cast<const void *>(&localFunction));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetModuleHandleFromAddress(&g_zeroFilled[0]), program);
    EXPECT_EQ(GetModuleHandleFromAddress(&g_zeroFilled[sizeof g_zeroFilled - 1]), program);
    EXPECT_EQ(GetModuleDirectory(GetModuleHandleFromAddress(&g_zeroFilled[sizeof g_zeroFilled - 1])),
              GetModuleDirectory(nullptr));
}

TEST(SystemInfoTest, IntegrityLevelHostAndVersion)
{
    int level = -1;
    EXPECT_EQ(GetProcessIntegrityLevel(0, &level), kResultOk);
    EXPECT_EQ(level, geteuid() == 0 ? kLevelHigh : kLevelMedium);
    EXPECT_EQ(GetProcessIntegrityLevel(0x7FFFFFF0ul, &level), kResultFail);
    EXPECT_FALSE(GetHostName().empty());
    EXPECT_GT(assist_tools::GetOSVersion(), 200);
    EXPECT_EQ(assist_tools::GetOSVersionString().rfind(L"Linux ", 0), 0u);
    EXPECT_EQ(IsUserAdmin(), geteuid() == 0);
}
