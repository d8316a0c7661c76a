// Helpers of the master service tests (see test_support.h).
#include "test_support.h"

#include <devtest/temp_dirs.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace qsvtest {

TempDir::TempDir()
{
    // Owned: an interrupted run's runtime copies go at the next run's start.
    // No folder is no test: never the temporary folder itself, which the
    // destructor would empty.
    m_path = devtest::MakeOwnedTempDir("qsv_test");
    if (m_path.empty())
        throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::filesystem::path &p, const std::string &text)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}

AccountTool::AccountTool(const std::filesystem::path &dir, bool present)
    : tool(dir / "account-tool"), log(dir / "account.log"), mark(dir / "account.made")
{
    std::ofstream(tool) << "#!/bin/sh\necho \"$*\" >> '" << log.string() << "'\n"
                        << "case \"$1\" in\n"
                        << "getent) [ -f '" << mark.string() << "' ] || exit 2; echo 'plexa:x:" << kToolUid << ":"
                        << kToolGid << "::/var/lib/plexa:/usr/sbin/nologin';;\n"
                        << "useradd) touch '" << mark.string() << "';;\nesac\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    if (present)
        std::ofstream(mark) << "";
}

const char *AccountTool::CreateCalls()
{
    return "getent passwd plexa\n"
           "useradd --system --home-dir /var/lib/plexa --create-home --shell /usr/sbin/nologin --user-group plexa\n"
           "getent passwd plexa\n";
}

std::string ReadFile(const std::filesystem::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream os;
    os << f.rdbuf();
    return os.str();
}

} // namespace qsvtest

#include <pugixml.hpp>

namespace qsvtest {
std::string ConfigValueForTest(const std::filesystem::path &file, const std::string &key)
{
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
        return "<unreadable>";
    for (pugi::xml_node item : doc.child("result").child("config").children("item"))
        if (key == item.attribute("oid").value())
            return item.attribute("value").value();
    return "<missing>";
}
} // namespace qsvtest

namespace qsvtest {
bool WaitUntil(const std::function<bool()> &cond, int timeoutMs)
{
    for (int i = 0; i < timeoutMs / 10; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}
} // namespace qsvtest

namespace qsvtest {
namespace {
// An option a service program takes for one that acts on the system: the
// programs take any leading part of an option, letter case ignored.
bool ActsOnTheSystem(const std::string &arg)
{
    if (arg == "--install")
        return true;
    std::string lower;
    for (char c : arg)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "-i" || lower == "-u")
        return true;
    if (lower.size() < 2 || lower[0] != '-')
        return false;
    for (const std::string option : {"-install", "-delete", "-start", "-stop"})
        if (option.compare(0, lower.size(), lower) == 0)
            return true;
    return false;
}

// Only the programs built with the test-only library come to this check.
[[maybe_unused]] bool AbsoluteEntry(const std::vector<std::string> &env, const std::string &name)
{
    for (const std::string &e : env)
        if (e.rfind(name + "=/", 0) == 0)
            return true;
    return false;
}
} // namespace

std::string TestSystemRefusal(const std::vector<std::string> &args, const std::vector<std::string> &env)
{
    bool acts = false;
    for (const std::string &a : args)
        acts = acts || ActsOnTheSystem(a);
    if (!acts)
        return {};
#ifdef PLEXA_SERVICE_TEST_SETTINGS
    const std::string library = std::string("LD_PRELOAD=") + PLEXA_SERVICE_TEST_SETTINGS;
    if (std::find(env.begin(), env.end(), library) == env.end())
        return "refused: the command acts on the system, and the test-only library is not preloaded";
    if (!AbsoluteEntry(env, "PLEXA_TEST_UNIT_DIR") || !AbsoluteEntry(env, "PLEXA_TEST_SYSTEMCTL"))
        return "refused: the command acts on the system, and the test names no unit folder or systemctl of its own";
    return {};
#else
    static_cast<void>(env); // nothing here is allowed to act, whatever env holds
    return "refused: the command acts on the system, and this test program has no test-only library "
           "(plexa_use_service_test_settings)";
#endif
}
} // namespace qsvtest
