// Helpers of the master service tests (see test_support.h).
#include "test_support.h"

#include <chrono>
#include <thread>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qsvtest {

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "qsv_test_XXXXXX").string();
    char *made = ::mkdtemp(tmpl.data());
    m_path = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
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
