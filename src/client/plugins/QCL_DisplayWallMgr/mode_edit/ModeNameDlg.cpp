// The mode pre-edit dialog's name dialog (see ModePreEditDlg.h).
#include "ModePreEditDlg.h"

#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResImageCache.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIRectTracker.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <set>

namespace wallmgr {

// ---------------------------------------------------------------------------
// CModeNameDlg

std::wstring CModeNameDlg::Trim(const std::wstring &text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && std::iswspace(text[b]))
        ++b;
    while (e > b && std::iswspace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::wstring CModeNameDlg::CheckName(const std::wstring &name, bool listed, bool onMaster)
{
    if (name.empty() || name.size() > std::size_t(kMaxNameLength))
        return L"IDS_ERROR_MODENAMEEMPTY";
    if (!listed && onMaster)
        return L"IDS_ERROR_MODENAMEEXISTED";
    return {};
}

CModeNameDlg::CModeNameDlg(CModePreEditDlg *owner, const std::vector<std::wstring> &listedNames)
    : CSUIDialog(owner), m_owner(owner)
{
    auto text = [](const wchar_t *key, const wchar_t *fallback) {
        return QString::fromStdWString(TextOr(key, fallback));
    };
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_MODE_NAME")));
    setModal(true);
    QWidget *client = Client() ? Client() : this;
    const QSize size = ui::DialogUnitsToPixels(235, 75);
    client->setMinimumSize(size);
    auto place = [](QWidget *w, int x, int y, int cx, int cy) {
        const QSize p = ui::DialogUnitsToPixels(x, y), s = ui::DialogUnitsToPixels(cx, cy);
        w->setGeometry(QRect(QPoint(p.width(), p.height()), s));
    };
    auto *label = new QLabel(text(L"IDC_STATIC_MODENAME", L"模式名称"), client);
    place(label, 15, 18, 49, 11);
    m_combo = new CSUIComboBox(client);
    m_combo->setEditable(true);
    std::vector<std::wstring> names = listedNames;
    std::sort(names.begin(), names.end());
    for (const std::wstring &n : names)
        m_combo->addItem(QString::fromStdWString(n));
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText(QString());
    place(m_combo, 71, 17, 141, 12);
    auto *ok = new CSUIButton(client);
    ok->setText(text(L"IDOK", L"确定"));
    ok->setDefault(true);
    place(ok, 95, 54, 50, 14);
    auto *cancel = new CSUIButton(client);
    cancel->setText(text(L"IDCANCEL", L"取消"));
    place(cancel, 149, 54, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CModeNameDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(size + QSize(0, GetCaptionSize().height()));
}

void CModeNameDlg::OnOk()
{
    const std::wstring name = Trim(m_combo->currentText().toStdWString());
    std::shared_ptr<TVK_RESOURCE> stored;
    const bool listed = m_owner && m_owner->FindModeByName(name);
    const bool onMaster = !name.empty() && FindLocalResourceByName(RT_MODE, name, stored);
    const std::wstring refusal = CheckName(name, listed, onMaster);
    if (!refusal.empty()) {
        if (message)
            message(refusal);
        else
            CSUIMsgBox(this, Text(refusal.c_str()).c_str(), Text(L"IDS_INFORMATION").c_str(), ui::MB_OK);
        m_combo->setFocus();
        return;
    }
    m_name = name;
    accept();
}

} // namespace wallmgr
