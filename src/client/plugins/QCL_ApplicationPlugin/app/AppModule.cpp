// The application plug-in's life (see AppModule.h).
#include "app/AppModule.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PluginKit/PaneRequests.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <plexa_os/Paths.h>

#include <QImage>
#include <QString>

namespace appplugin {

// Reads the configured programs, puts a tool-bar tile up for each valid one and launches a clicked
// tile's program with a description of the current wall. Start fills m_programs and registers
// OnEvent for two events, and OnEvent calls AddButtons. AddButtons hands out the command ids and
// records them in m_commands, with the whole items in m_byPath. A click reaches Launch through the
// singleton, and Launch finds an id only once AddButtons has recorded it. Stop removes the
// registrations and empties all three containers.
CAppModule::CAppModule()
{
    localAppData = plexa::os::LocalAppDataDir();
    runtimeDir = plexa::os::RuntimeDir();
    programDir = shared::win32::GetModuleDirectory(nullptr);
    warn = [](const std::wstring &text) { CSUIMsgBox(nullptr, text.c_str(), L"", 0); };
}

CAppModule &CAppModule::Instance()
{
    static CAppModule module;
    return module;
}

std::int32_t CAppModule::Start(const EXPLORER_HOST_INFO *)
{
    EnsureTexts();
    m_programs = ReadApplicationList(localAppData);
    // The flag keeps a repeated Start from registering the handlers twice; the program list is
    // read again either way.
    if (!m_started) {
        m_started = true;
        RegisterMonitorEvent(&EVENT_MAIN_WND_CREATED, &kAppPluginGuid, &CAppModule::OnEvent, this);
        RegisterMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &kAppPluginGuid, &CAppModule::OnEvent, this);
    }
    return 1;
}

void CAppModule::Stop()
{
    if (m_started) {
        m_started = false;
        RemoveMonitorEvent(&EVENT_MAIN_WND_CREATED, &CAppModule::OnEvent);
        RemoveMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &CAppModule::OnEvent);
    }
    m_programs.clear();
    m_commands.clear();
    m_byPath.clear();
}

void CAppModule::OnEvent(MONITOR_EVENT *event, void *context)
{
    auto *self = static_cast<CAppModule *>(context);
    if (!event || !event->event || !self)
        return;
    if (IsEqualGUID(*event->event, EVENT_TOOLBAR_BUTTON_DOWN)) {
        // Button presses that are not this plug-in's own add nothing.
        if (pluginkit::OwnToolbarButtonEvent(event, kAppPluginGuid) == 1)
            self->AddButtons();
        return;
    }
    self->AddButtons();
}

void CAppModule::AddButtons()
{
    // Numbering restarts at 5024 on each call, so an unchanged list gets the same ids again.
    std::int32_t command = kFirstCommand;
    const std::filesystem::path skin = skinFolder.empty() ? programDir : skinFolder;
    for (const APPLICATION_ITEM &a : m_programs) {
        if (!a.Valid())
            continue; // no tile and no command id
        TOOLBAR_BUTTON_DESC desc;
        desc.commandId = command;
        desc.text = a.name.c_str();
        desc.click = &CAppModule::OnClick;
        desc.module = kPluginFile;
        // An icon that Qt cannot decode counts as missing, and the common picture is used.
        const bool ownIcon = !a.icon.empty() && !QImage(QString::fromStdWString(a.icon)).isNull();
        const std::wstring picture = ownIcon ? a.icon : (skin / "Skin/toolbar/Application.png").wstring();
        pluginkit::AddPluginToolbarButton(kAppPluginGuid, desc, 0, picture);
        // emplace leaves an existing entry alone, so a second event does not alter the maps.
        m_commands.emplace(command, a.path);
        m_byPath.emplace(a.path, a);
        ++command;
    }
}

std::int32_t CAppModule::OnClick(std::int32_t commandId, std::int32_t *, std::int32_t)
{
    Instance().Launch(commandId);
    return 1;
}

void CAppModule::Launch(std::int32_t commandId)
{
    const auto command = m_commands.find(commandId);
    if (command == m_commands.end())
        return;
    std::wstring extra;
    for (const auto &[path, item] : m_byPath)
        if (QString::fromStdWString(path).compare(QString::fromStdWString(command->second), Qt::CaseInsensitive) ==
            0) {
            extra = item.extra;
            break;
        }
    const WALL2APP_INFO info = CurrentWallInfo(extra);
    std::filesystem::path file;
    std::string error;
    // The path of the file written here becomes the program's argument, so this must come before
    // the start.
    if (!WriteWall2AppFiles(info, runtimeDir, programDir, file, error)) {
        LogHelper::GetInstance()->Error(L"AppPlugin", __LINE__, L"{}", QString::fromStdString(error).toStdWString());
        return; // nothing starts without its description
    }
    const std::wstring failure = StartProgram(command->second, LaunchArguments(file, extra));
    if (failure.empty())
        return;
    if (warn)
        warn(Text(L"IDS_STR_WARN_INFO", L"The program could not be started.") + L"\r\n" + failure);
}

} // namespace appplugin
