// The program's main-menu manager and the first stage of the main-menu events.
#include "app/MainMenu.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include <QFile>
#include <QStringDecoder>

#include <mutex>
#include <utility>

CMainMenuManager &CMainMenuManager::Instance()
{
    static CMainMenuManager manager;
    return manager;
}

namespace {
// Set before the menus are built and read while they are built: the UI
// thread, or a thread the host orders before it.
std::mutex g_rightLock;
CMainMenuManager::AdministratorRight g_administratorRight;
} // namespace

void CMainMenuManager::ReplaceAdministratorRight(AdministratorRight right)
{
    std::lock_guard lock(g_rightLock);
    g_administratorRight = std::move(right);
}

bool CMainMenuManager::IsAdministrator() const
{
    AdministratorRight right;
    {
        std::lock_guard lock(g_rightLock);
        right = g_administratorRight;
    }
    return right ? right() : CXmlMenuManger::IsAdministrator();
}

std::wstring CMainMenuManager::MenuFolder(const std::wstring &programDir)
{
    std::wstring folder = programDir;
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    return folder + L".tvkexplorer/";
}

int CMainMenuManager::LoadDefaultXml(std::wstring &out)
{
    QFile resource(QStringLiteral(":/PlexaExplorer/XML/357"));
    if (!resource.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = resource.readAll();
    if (bytes.isEmpty())
        return 0;
    // A text that is not UTF-8 leaves the main menu empty, but counts as given.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    out = decoder.hasError() ? std::wstring() : text.toStdWString();
    return 1;
}

namespace {

// The request of a main-menu event: a MENU_ITEMS_PARAM of its own size.
const MENU_ITEMS_PARAM *MenuRequest(const MONITOR_EVENT *record)
{
    if (!record || !record->in || record->inSize != static_cast<std::int32_t>(sizeof(MENU_ITEMS_PARAM)))
        return nullptr;
    return static_cast<const MENU_ITEMS_PARAM *>(record->in);
}

void OnMainMenuEvent(MONITOR_EVENT *record, void *)
{
    const MENU_ITEMS_PARAM *param = MenuRequest(record);
    if (!param || !record->event)
        return;
    const GUID sender = record->sender ? *record->sender : GUID{};
    CMainMenuManager &m = CMainMenuManager::Instance();
    if (IsEqualGUID(*record->event, EVENT_MAIN_MENU_ADD_ITEMS))
        m.AddItems(sender, param);
    else if (IsEqualGUID(*record->event, EVENT_MAIN_MENU_MODIFY_ITEMS))
        m.ModifyItems(sender, param);
    else if (IsEqualGUID(*record->event, EVENT_MAIN_MENU_REMOVE_ITEMS))
        m.RemoveItems(sender, param);
}

} // namespace

void CMainMenuManager::SubscribeEvents()
{
    for (const GUID *e : {&EVENT_MAIN_MENU_ADD_ITEMS, &EVENT_MAIN_MENU_MODIFY_ITEMS, &EVENT_MAIN_MENU_REMOVE_ITEMS})
        RegisterMonitorEvent(e, nullptr, &OnMainMenuEvent, nullptr);
}

void CMainMenuManager::WithdrawEvents()
{
    for (const GUID *e : {&EVENT_MAIN_MENU_ADD_ITEMS, &EVENT_MAIN_MENU_MODIFY_ITEMS, &EVENT_MAIN_MENU_REMOVE_ITEMS})
        RemoveMonitorEvent(e, &OnMainMenuEvent);
}
