// Starting a mode's local applications (see LocalApps.h).
#include <QCL_PluginKit/LocalApps.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace pluginkit {

namespace {

// Only an absolute path to an existing regular file with an execute bit.
int CheckProgram(const std::wstring &program)
{
    const std::filesystem::path path(program);
    if (!path.is_absolute())
        return ENOENT;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return ENOENT;
    if (!std::filesystem::is_regular_file(status))
        return EACCES;
    using std::filesystem::perms;
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) == perms::none)
        return EACCES;
    return 0;
}

int RealStarter(const std::wstring &program, const std::wstring &commandLine)
{
    if (const int refused = CheckProgram(program))
        return refused;
    errno = 0;
    if (shared::win32::RunAppWithCommand(program.c_str(), commandLine.c_str(), nullptr))
        return 0;
    return errno != 0 ? errno : ENOEXEC;
}

std::mutex g_lock;
ProcessStarter g_starter;

ProcessStarter Starter()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_starter ? g_starter : ProcessStarter(&RealStarter);
}

} // namespace

std::wstring QuotedArgument(const std::wstring &argument)
{
    std::wstring out = L"\"";
    for (wchar_t c : argument) {
        if (c == L'"')
            out += L'\\';
        out += c;
    }
    return out + L"\"";
}

void ReplaceProcessStarter(ProcessStarter starter)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_starter = std::move(starter);
}

void StartLocalAppsOf(const MODE_RESOURCE &mode, std::list<LOCAL_APP_RESULT> &out)
{
    const auto section = mode.extra.find(kLocalAppSection);
    if (section == mode.extra.end())
        return;
    const ProcessStarter start = Starter();
    for (const auto &[key, value] : section->second) {
        const auto plus = key.find(L'+');
        if (plus == std::wstring::npos)
            continue;
        LOCAL_APP_RESULT r;
        r.path = key.substr(plus + 1);
        std::wstring commandLine = QuotedArgument(r.path);
        if (!value.empty())
            commandLine += L" " + value;
        const int code = start(r.path, commandLine);
        r.started = code == 0 ? 1 : 0;
        if (code != 0) {
            const std::string message = std::system_category().message(code);
            r.error.assign(message.begin(), message.end());
        }
        LogHelper::GetInstance()->Info(L"StartModeLocalApps", __LINE__, L"mode '{}': start {} args '{}': {}", mode.oid,
                                       r.path, value, code == 0 ? std::wstring(L"started") : r.error);
        out.push_back(std::move(r));
    }
}

void StartModeLocalApps(const std::wstring &modeId, std::list<LOCAL_APP_RESULT> &out)
{
    std::shared_ptr<TVK_RESOURCE> found;
    if (!FindLocalResourceDetailByID(RT_MODE, modeId, found) || !found)
        return;
    if (const auto *mode = dynamic_cast<const MODE_RESOURCE *>(found.get()))
        StartLocalAppsOf(*mode, out);
}

std::list<LOCAL_APP_ERROR_INFO> ToErrorInfo(const std::list<LOCAL_APP_RESULT> &results)
{
    std::list<LOCAL_APP_ERROR_INFO> out;
    for (const auto &r : results)
        out.push_back(LOCAL_APP_ERROR_INFO{r.path, r.started != 0, r.error});
    return out;
}

} // namespace pluginkit
