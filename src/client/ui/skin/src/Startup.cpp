// Library start-up: the start count, the first-start steps (language table,
// shared editor captions, the steps upper layers add), the per-thread
// resource module switch, IsWndOf and the application base.
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <mutex>
#include <vector>

std::wstring g_strCaptionMin;
std::wstring g_strCaptionMax;
std::wstring g_strCaptionDefault;
std::wstring g_strCaptionRefresh;
std::wstring g_strCaptionChoose;
std::wstring g_strCaptionDesc;

namespace {

std::mutex &StartMutex()
{
    static std::mutex m;
    return m;
}

int g_startCount = 0;
int g_firstStartRuns = 0;
thread_local void *t_currentResourceModule = nullptr;

std::vector<std::function<void()>> &FirstStartSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

void RunFirstStart()
{
    std::wstring langFolder;
    GetLangFilePath(langFolder);
    const std::wstring module = ui::LibraryModuleName();
    LoadLangDesc(langFolder, module);
    // The property grids' editors read their texts from the module "Dului".
    LoadLangDesc(langFolder, L"Dului");

    struct Caption {
        std::wstring *target;
        const wchar_t *key;
        const wchar_t *def;
    };
    const Caption captions[] = {
        {&g_strCaptionMin, L"MINVALUE", L"Min"},         {&g_strCaptionMax, L"MAXVALUE", L"Max"},
        {&g_strCaptionDefault, L"DEFAULTVALUE", L"Default"}, {&g_strCaptionRefresh, L"REFRESHVALUE", L"Refresh"},
        {&g_strCaptionChoose, L"CHOOSEVALUE", L"Choose"}, {&g_strCaptionDesc, L"DESCVALUE", L"Description"},
    };
    for (const Caption &c : captions) {
        const std::wstring &text = getLangDesc(module, c.key);
        *c.target = text.empty() ? std::wstring(c.def) : text;
    }

    CSUIAutoChangeInstance change;
    for (const auto &step : FirstStartSteps())
        step();
    ++g_firstStartRuns;
}

} // namespace

void StartupQCLSoftwareUI(int *reserved)
{
    if (reserved)
        *reserved = 0;
    std::lock_guard<std::mutex> lock(StartMutex());
    if (g_startCount == 0)
        RunFirstStart();
    ++g_startCount;
}

void ShutdownQCLSoftwareUI()
{
    std::lock_guard<std::mutex> lock(StartMutex());
    // A stop without a matching start must not make the count negative: the
    // next start would then never reload the texts and skins.
    if (g_startCount <= 0) {
        LogHelper::GetInstance()->Error(L"ShutdownQCLSoftwareUI", __LINE__,
                                                L"stop without a matching start; ignored");
        return;
    }
    --g_startCount;
}

int IsWndOf(const wchar_t *className, QWidget *wnd)
{
    if (!className || !wnd)
        return 0;
    const QString mine = QString::fromStdWString(ui::GetWndClassName(wnd));
    return mine.compare(QString::fromWCharArray(className), Qt::CaseInsensitive) == 0 ? 1 : 0;
}

CSUIAutoChangeInstance::CSUIAutoChangeInstance()
{
    if (void *module = ui::LibraryModule()) {
        m_previous = t_currentResourceModule;
        t_currentResourceModule = module;
        m_switched = true;
    }
}

CSUIAutoChangeInstance::~CSUIAutoChangeInstance()
{
    if (m_switched)
        t_currentResourceModule = m_previous;
}

int CSUIWinApp::DoMessageBox(const std::wstring &prompt, unsigned type, unsigned /*promptId*/)
{
    std::wstring name;
    GetTVKExplorerName(name);
    QMessageBox box;
    if (!name.empty())
        box.setWindowTitle(QString::fromStdWString(name));
    box.setText(QString::fromStdWString(prompt));
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (type & 0xF) {
    case ui::MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case ui::MB_ABORTRETRYIGNORE: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case ui::MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case ui::MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case ui::MB_RETRYCANCEL: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    default: break;
    }
    box.setStandardButtons(buttons);
    switch (box.exec()) {
    case QMessageBox::Ok: return ui::IDOK;
    case QMessageBox::Cancel: return ui::IDCANCEL;
    case QMessageBox::Abort: return ui::IDABORT;
    case QMessageBox::Retry: return ui::IDRETRY;
    case QMessageBox::Ignore: return ui::IDIGNORE;
    case QMessageBox::Yes: return ui::IDYES;
    case QMessageBox::No: return ui::IDNO;
    default: return ui::IDCANCEL;
    }
}

namespace ui {

void *LibraryModule()
{
    static void *const module = shared::win32::GetModuleHandleFromAddress(reinterpret_cast<const void *>(&StartupQCLSoftwareUI));
    return module;
}

void *CurrentResourceModule() { return t_currentResourceModule; }

std::wstring CurrentResourceModuleName()
{
    // The library's own texts are the usual case (every look-up under
    // CSUIAutoChangeInstance): its name is known without reading the
    // process's mappings again.
    if (t_currentResourceModule && t_currentResourceModule == LibraryModule())
        return LibraryModuleName();
    std::wstring name;
    GetModuleName(t_currentResourceModule, name);
    return name;
}

std::wstring LibraryModuleName()
{
    // The library's module stays loaded while its code runs: its name is
    // found once.
    static const std::wstring name = [] {
        std::wstring n;
        GetModuleName(LibraryModule(), n);
        return n;
    }();
    return name;
}

std::wstring LibText(const std::wstring &key, const std::wstring &def)
{
    const std::wstring &text = getLangDesc(LibraryModuleName(), key);
    return text.empty() ? def : text;
}

void AddFirstStartStep(std::function<void()> step)
{
    std::lock_guard<std::mutex> lock(StartMutex());
    FirstStartSteps().push_back(std::move(step));
}

int StartCount()
{
    std::lock_guard<std::mutex> lock(StartMutex());
    return g_startCount;
}

int FirstStartRuns()
{
    std::lock_guard<std::mutex> lock(StartMutex());
    return g_firstStartRuns;
}

} // namespace ui
