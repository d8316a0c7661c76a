// The main frame's side of the plug-ins' tool-bar buttons: the command ids
// it hands out (kept for the whole run, so a plug-in that announces the
// same button again gets the same id), the last state the tool bar reported
// for each button (an operator's hide outlives the plug-in's next
// announcement), the plug-in list's default visibility, and the tool bar's
// own visibility. Also the system-options pages the plug-ins hand over.
#include "frame/MainFrame.h"

#include "app/Profile.h"
#include "chrome/ToolBar.h"
#include "options/SystemOptDlg.h"

#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <QString>

#include <algorithm>

namespace {
// The last id before the first one handed out; ids go up by two.
constexpr int kToolBarIdBase = 1022;
} // namespace

int CMainFrame::OnToolbarAddButton(const GUID &sender, void *in, std::int32_t inSize)
{
    const auto *request =
        in && inSize == static_cast<std::int32_t>(sizeof(TOOLBAR_BUTTON_ADD)) ? static_cast<TOOLBAR_BUTTON_ADD *>(in)
                                                                               : nullptr;
    if (!request || !request->desc || !m_toolBar)
        return -1;
    if (request->kind == kToolbarAcceptOnly)
        return 0;
    if (request->kind != kToolbarAddButton)
        return -1;
    const TOOLBAR_BUTTON_DESC &desc = *request->desc;
    std::wstring owner;
    ConvertUuidToTString(sender, owner);
    const std::wstring text = desc.text ? desc.text : L"";

    // The id: the one this plug-in's caption got before, else the next free.
    const auto known = std::find_if(m_knownButtons.begin(), m_knownButtons.end(), [&](const TOOLBAR_BUTTON_INFO &b) {
        return b.pluginId == owner && b.text == text;
    });
    int commandId = 0;
    if (known != m_knownButtons.end()) {
        commandId = known->commandId;
    } else {
        int top = kToolBarIdBase;
        for (const TOOLBAR_BUTTON_INFO &b : m_knownButtons)
            top = std::max(top, b.commandId);
        commandId = top + 2;
    }
    // Shown unless the plug-in list says otherwise for this library.
    bool shown = true;
    if (desc.module) {
        const QString module = QString::fromWCharArray(desc.module);
        for (const auto &[file, visible] : m_defaultVisible)
            if (QString::fromStdWString(file).compare(module, Qt::CaseInsensitive) == 0)
                shown = visible;
    }
    int group = desc.group;
    int position = request->position;
    // What the tool bar last reported of this button wins.
    if (const auto states = m_buttonStates.find(owner); states != m_buttonStates.end()) {
        for (const TOOLBAR_BUTTON_INFO &saved : states->second) {
            if (saved.text == text) {
                shown = saved.visible != 0;
                position = saved.position;
                group = saved.group;
                break;
            }
        }
    }
    if (known == m_knownButtons.end()) {
        TOOLBAR_BUTTON_INFO record;
        record.pluginId = owner;
        record.text = text;
        record.visible = shown ? 1 : 0;
        record.position = request->position;
        record.commandId = commandId;
        m_knownButtons.push_back(record);
    } else if (group != m_toolBarGroup) {
        return 0;
    }
    m_toolBar->AddPluginButton(new CTVKToolBarButton(desc, sender), position, shown, owner, commandId,
                               m_userShown != 0);
    return 0;
}

void CMainFrame::OnToolbarButtonState(const TOOLBAR_BUTTON_INFO *record, bool shown)
{
    if (!record)
        return;
    if (shown)
        m_userShown = 1;
    TOOLBAR_BUTTON_INFO copy = *record;
    copy.group = m_toolBarGroup;
    std::vector<TOOLBAR_BUTTON_INFO> &states = m_buttonStates[copy.pluginId];
    for (TOOLBAR_BUTTON_INFO &saved : states) {
        if (saved.text == copy.text) {
            saved.position = copy.position;
            saved.visible = copy.visible;
            return;
        }
    }
    states.push_back(std::move(copy));
}

int CMainFrame::OnOptionPage(bool add, void *in)
{
    auto *page = static_cast<ISysOptTabBasePage *>(in);
    if (!page)
        return -1;
    explorer::CSysOptPageManager &pages = explorer::CSysOptPageManager::GetInstance();
    if (add)
        pages.AddPage(page);
    else
        pages.RemovePage(page);
    return 0;
}

std::vector<ISysOptTabBasePage *> CMainFrame::OptionPages() const
{
    return explorer::CSysOptPageManager::GetInstance().Pages();
}
