// The whole-wall echo launcher (see WallEchoMgr.h).
#include "WallEchoMgr.h"

#include "echo/WallEchoView.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <plexa_os/AtomicFile.h>
#include <plexa_os/Library.h>
#include <plexa_os/Paths.h>
#include <plexa_os/SysCalls.h>
#include <plexa_os/Uuid.h>

#include <pugixml.hpp>

#include <cerrno>
#include <sstream>
#include <system_error>

namespace wallview {

namespace {
std::string U8(const std::wstring &s) { return pugi::as_utf8(s); }
} // namespace

void SplitPlusText(const std::wstring &text, std::list<std::wstring> &out)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find(L'+', start);
        std::wstring part = text.substr(start, plus == std::wstring::npos ? std::wstring::npos : plus - start);
        if (!part.empty())
            out.push_back(std::move(part));
        if (plus == std::wstring::npos)
            return;
        start = plus + 1;
    }
}

CWallEchoMgr::CWallEchoMgr()
{
    showMessage = [](const std::wstring &text) { CSUIMsgBox(text.c_str(), 0); };
    showErrors = [](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &errors) {
        const std::wstring language = L"CHS";
        ShowErrorDeviceSUIWnd(code, &errors, nullptr, false, &language);
    };
}

CWallEchoMgr &CWallEchoMgr::GetInstance()
{
    static CWallEchoMgr instance;
    return instance;
}

std::filesystem::path CWallEchoMgr::ProgramFolder() const
{
    return m_programFolder.empty() ? plexa::os::ExecutableDir() : m_programFolder;
}

bool CWallEchoMgr::StartWallEcho(const TVK_RESOURCE &wall, bool echoFlag)
{
    return CompleteWallEcho(wall.name, RequestWallEcho(wall.type, wall.oid, echoFlag, static_cast<unsigned>(-1)));
}

WallEchoAnswer CWallEchoMgr::RequestWallEcho(int wallType, const std::wstring &wallId, bool echoFlag,
                                             unsigned timeoutMs)
{
    WallEchoAnswer a;
    std::wstring end;
    a.code = StartEchoEx(wallType, wallId, echoFlag, &end, timeoutMs, a.info.get());
    if ((a.code & 0xFFFFFFFFu) != 0 && !end.empty())
        GetErrorInfoSTL(end, a.errors, 3000, nullptr);
    return a;
}

bool CWallEchoMgr::CompleteWallEcho(const std::wstring &wallName, const WallEchoAnswer &answer)
{
    if ((answer.code & 0xFFFF) != 0) {
        if (showErrors)
            showErrors(answer.code, answer.errors);
        return false;
    }
    if (!answer.info || answer.info->list.empty())
        return false;
    VerifyLoginAddr(answer.info->list.front().rtspUrl);
    std::filesystem::path data;
    if (!WriteEchoDataFile(wallName, answer.info, data))
        return false;
    return Launch(data);
}

bool CWallEchoMgr::WriteEchoDataFile(const std::wstring &wallName, const std::shared_ptr<ECHO_INFO> &info,
                                     std::filesystem::path &outPath)
{
    if (!info)
        return false;
    LOGIN_INFO login;
    GetLoginInfo(&login);
    std::wstring password;
    if (auto get = reinterpret_cast<GetUserPasswordFn>(plexa::os::FindHostSymbol("GetUserPassword")))
        get(&password);
    const std::filesystem::path folder =
        m_dataFolder.empty() ? plexa::os::RuntimeDir() / "tvk_echo" : m_dataFolder;
    std::string why;
    if (!plexa::os::EnsurePrivateDirectory(folder.string(), &why)) {
        showMessage(L"The wall echo folder " + folder.wstring() + L" " + std::wstring(why.begin(), why.end()));
        return false;
    }
    // The previous launch's file goes first: a password is left in one file at most.
    if (!m_lastDataFile.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_lastDataFile, ec);
        m_lastDataFile.clear();
    }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("result");
    root.append_attribute("version") = "1";
    pugi::xml_node data = root.append_child("WallEchoData");
    data.append_attribute("user") = U8(login.userName).c_str();
    data.append_attribute("passwd") = U8(password).c_str();
    data.append_attribute("tvkip") = (U8(login.host) + ":" + std::to_string(login.port)).c_str();
    data.append_child("wall").text() = U8(wallName).c_str();
    pugi::xml_node echo = data.append_child("echoinfo");
    echo.append_child("wallid").text() = U8(info->wallid).c_str();
    echo.append_child("row").text() = info->row;
    echo.append_child("column").text() = info->column;
    echo.append_child("unitwidth").text() = info->unitwidth;
    echo.append_child("unitheight").text() = info->unitheight;
    echo.append_child("echoserver").text() = U8(info->echoserver).c_str();
    pugi::xml_node list = echo.append_child("list");
    for (const auto &s : info->list) {
        pugi::xml_node item = list.append_child("item");
        pugi::xml_node b = item.append_child("beginindex");
        b.append_attribute("x") = s.beginindex.x;
        b.append_attribute("y") = s.beginindex.y;
        pugi::xml_node e = item.append_child("endindex");
        e.append_attribute("x") = s.endindex.x;
        e.append_attribute("y") = s.endindex.y;
        item.append_child("rtsp-url").text() = U8(s.rtspUrl).c_str();
    }
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw, pugi::encoding_utf8);
    const std::filesystem::path file = folder / ("echo_" + plexa::os::GuidToString(plexa::os::GenerateGuid()) + ".xml");
    std::string error;
    if (!plexa::os::WriteFileAtomic(file, text.str(), &error, 0600)) {
        showMessage(L"The wall echo data file cannot be written: " + std::wstring(error.begin(), error.end()));
        return false;
    }
    m_lastDataFile = file;
    plexa::os::WriteFileAtomic(ProgramFolder() / "wallecho.xml", text.str(), &error, 0600);
    outPath = file;
    return true;
}

bool CWallEchoMgr::ProgramPresent()
{
    if (m_program.empty())
        m_program = ProgramFolder() / "TVKWallEcho";
    std::error_code ec;
    return std::filesystem::is_regular_file(m_program, ec);
}

QWidget *CWallEchoMgr::ShowWholeWallEcho(const std::wstring &wallId, const std::wstring &wallName, QWidget *parent)
{
    std::string host;
    int port = 0;
    std::wstring ticket;
    if (!m_endpoint || !m_endpoint(host, port, ticket)) {
        showMessage(L"The preview service is not configured (PREVIEW_SRV_PORT): the wall echo cannot be shown.");
        return nullptr;
    }
    auto *view = new CWallEchoView(wallId, wallName, parent);
    view->Start(host, port, ticket);
    view->show();
    return view;
}

bool CWallEchoMgr::Launch(const std::filesystem::path &dataFile)
{
    if (m_program.empty())
        m_program = ProgramFolder() / "TVKWallEcho";
    // One argument, quoted for the splitter, so a path with spaces stays whole;
    // no shell is involved.
    std::wstring argument = L"-echodatafile=" + dataFile.wstring();
    std::wstring quoted;
    for (wchar_t c : argument) {
        if (c == L'"' || c == L'\\')
            quoted += L'\\';
        quoted += c;
    }
    const std::wstring commandLine = L"\"" + m_program.wstring() + L"\" \"" + quoted + L"\"";
    std::error_code ec;
    int code = ENOENT;
    if (std::filesystem::is_regular_file(m_program, ec)) {
        if (shared::win32::RunAppWithCommand(m_program.wstring().c_str(), commandLine.c_str(), nullptr))
            return true;
        code = errno;
    }
    const std::string reason = std::system_category().message(code);
    showMessage(L"TVKWallEcho Startup Failed! error code: " + std::to_wstring(code) +
                (reason.empty() ? L"" : L"\r\n" + std::wstring(reason.begin(), reason.end())));
    return false;
}

} // namespace wallview
