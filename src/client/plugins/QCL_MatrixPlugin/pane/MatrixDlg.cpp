// The matrix pane (see MatrixDlg.h).
#include "pane/MatrixDlg.h"
#include "channel_view/MatrixPlugin.h"
#include "channel_view/ViewBILXChannelDlg.h"

#include <QCL_CommonTipPlugin/CommonTipPlugin.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/MenuByUserRole.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_PluginKit/ResourceRequests.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cwctype>

namespace matrixplugin {

namespace {

constexpr unsigned kOnlineTimeoutMs = 3000, kDeleteTimeoutMs = 3000, kChannelTimeoutMs = 12000;
constexpr unsigned kOptionTimeoutMs = 0; // the library's own bound

std::wstring Lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return s;
}

const TVK_DEVICE_RESOURCE *AsDevice(const std::shared_ptr<const TVK_RESOURCE> &r)
{
    return dynamic_cast<const TVK_DEVICE_RESOURCE *>(r.get());
}

// The offline picture, drawn here: the matrix picture greyed and crossed
// out in red (or a grey crossbar when the skin has no matrix picture).
QPixmap OfflinePicture(const QPixmap &online)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (!online.isNull()) {
        QImage grey = online.toImage().convertToFormat(QImage::Format_Grayscale8);
        p.setOpacity(0.6);
        p.drawImage(QRect(0, 0, 16, 16), grey);
        p.setOpacity(1.0);
    } else {
        p.setPen(QColor(150, 150, 150));
        for (int i = 3; i < 16; i += 4) {
            p.drawLine(2, i, 14, i);
            p.drawLine(i, 2, i, 14);
        }
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(217, 40, 40), 2));
    p.drawLine(QPointF(3, 3), QPointF(13, 13));
    p.drawLine(QPointF(13, 3), QPointF(3, 13));
    return QPixmap::fromImage(image);
}

struct OnlineAnswer {
    std::uint64_t code = 0;
    std::list<DEVICE_ONLINESTATUS> states;
};

std::shared_ptr<OnlineAnswer> AskOnline(std::list<TVK_RESOURCE> devices)
{
    auto a = std::make_shared<OnlineAnswer>();
    std::wstring end;
    a->code = GetDeviceOnlineStatus(&devices, &a->states, &end, kOnlineTimeoutMs);
    return a;
}

} // namespace

pluginkit::CVPluginResourceMgr &MatrixMgr()
{
    static pluginkit::CVPluginResourceMgr manager(std::make_unique<pluginkit::CMatrixFactory>(L"", false));
    return manager;
}

int RowOfDeviceName(const std::vector<std::wstring> &controlStrings, const std::wstring &device)
{
    if (device.empty())
        return -1;
    // An address equal to the name wins over one that merely contains it
    // ("10.0.0.1" is not "10.0.0.11").
    for (std::size_t i = 0; i < controlStrings.size(); ++i)
        if (controlStrings[i].substr(0, controlStrings[i].find(L':')) == device)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < controlStrings.size(); ++i)
        if (controlStrings[i].find(device) != std::wstring::npos)
            return static_cast<int>(i);
    return -1;
}

// ---- The list ---------------------------------------------------------------------------------------

CMatrixListCtrl::CMatrixListCtrl(QWidget *parent)
    : CPaneResourceList(RT_MATRIX, QColor(52, 52, 52), QColor(Qt::white), parent)
{
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void CMatrixListCtrl::InitImageList()
{
    CPaneResourceList::InitImageList();
    // Image 1 is the matrix picture when the skin has one.
    const QPixmap online = Images().size() > 1 ? Images()[1] : QPixmap();
    if (Images().size() < 2)
        Images().push_back(QPixmap());
    Images().push_back(OfflinePicture(online));
}

void CMatrixListCtrl::LoadResources(bool fullNames)
{
    CPaneResourceList::LoadResources(fullNames);
    for (int row = 0; row < GetItemCount(); ++row)
        SetRowImage(row, kImageOnline); // every row starts online
    if (afterLoad)
        afterLoad();
}

bool CMatrixListCtrl::viewportEvent(QEvent *event)
{
    int row = m_hovered;
    if (event->type() == QEvent::MouseMove)
        row = HitTest(static_cast<QMouseEvent *>(event)->position().toPoint());
    else if (event->type() == QEvent::Leave)
        row = -1;
    HoverRow(row);
    return CPaneResourceList::viewportEvent(event);
}

void CMatrixListCtrl::HoverRow(int row)
{
    if (row == m_hovered)
        return;
    m_hovered = row;
    if (rowEntered)
        rowEntered(row);
}

// ---- Life -------------------------------------------------------------------------------------------

CMatrixDlg::CMatrixDlg(QWidget *parent) : CDevicePane(RT_MATRIX, MatrixMgr(), L"matrix pane", parent)
{
    askDelete = [](QWidget *owner) {
        const std::wstring text = Text(L"IDS_STR_DELETESELECTED", L"Delete the selected matrices?");
        const std::wstring caption = Text(L"IDS_STR_ASK", L"Question");
        return CSUIMsgBox(owner, text.c_str(), caption.c_str(), 0x124) == ui::IDYES;
    };
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowErrorResSUIWnd(code, &list, nullptr, false, &ResultLanguage());
    };
    showDeviceFailure = [](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &list) {
        ShowErrorDeviceSUIWnd(code, &list, nullptr, false, &ResultLanguage());
    };
    askPower = [this](const std::wstring &text, const std::wstring &caption) {
        return CSUIMsgBox(this, text.c_str(), caption.c_str(), 0x21) == ui::IDOK; // OK/Cancel, question
    };
    viewResource = [](int type, const std::wstring &id) { ViewTVKResource(type, id); };
    modifyResource = [](int type, const std::wstring &id) { ModifyTVKResource(type, id); };
    addResource = [](int type) { AddTVKResource(type, 0); };
    runChannelView = [](const std::shared_ptr<const TVK_RESOURCE> &matrix) {
        CViewBILXChannelDlg dialog(matrix, nullptr);
        dialog.exec();
    };

    setWindowTitle(QText(L"IDS_STR_MATRIX", L"Matrix"));
    m_list = new CMatrixListCtrl(this);
    m_list->setWindowTitle(QStringLiteral("Matrix list"));
    m_list->afterLoad = [this] { RefreshOnline(); };
    m_list->rowEntered = [this](int row) { OnRowHovered(row); };
    InitList(m_list, kMatrixListId, 0, Text(L"IDS_STR_ITEMTIPS", L"Matrices"));
    SetEmptyText(Text(L"IDS_STR_NO_MATRIX", L"No matrix is configured."),
                 Text(L"IDS_STR_MATRIX_UNREAD", L"The matrices could not be read from the master: %s"));
}

CMatrixDlg::~CMatrixDlg()
{
    if (m_list) {
        m_list->afterLoad = nullptr;
        m_list->rowEntered = nullptr;
    }
    Shutdown();
}

std::shared_ptr<const TVK_RESOURCE> CMatrixDlg::SelectedDetail() const
{
    const auto selected = m_list ? m_list->GetSelectedResource() : nullptr;
    if (!selected)
        return nullptr;
    std::shared_ptr<TVK_RESOURCE> detail;
    if (FindLocalResourceDetailByID(selected->type, selected->oid, detail) && detail)
        return detail;
    return selected;
}

// ---- Menu -------------------------------------------------------------------------------------------

std::unique_ptr<CSUIMenu> CMatrixDlg::BuildContextMenu(std::optional<QPoint> viewportPoint)
{
    if (!viewportPoint)
        return nullptr; // the menu key shows nothing
    auto menu = std::make_unique<CSUIMenu>();
    auto item = [&menu](unsigned id, const wchar_t *key, const wchar_t *fallback) {
        menu->AppendMenuW(ui::MF_STRING, id, Text(key, fallback).c_str());
    };
    auto separator = [&menu] { menu->AppendMenuW(ui::MF_SEPARATOR); };
    const auto selected = SelectedDetail();
    if (selected) {
        item(kCmdView, L"IDS_MENU_VIEW", L"View");
        const auto *device = AsDevice(selected);
        if (device && device->output == kBilxOutput)
            item(kCmdChannelView, L"IDS_MENU_VIEWBILXCHANNEL", L"Channel view");
        item(kCmdControl, L"IDS_MENU_CONTROL", L"Control");
        separator();
        item(kCmdAdd, L"IDS_MENU_ADD", L"Add");
        item(kCmdModify, L"IDS_MENU_MODIFY", L"Modify");
        item(kCmdDelete, L"IDS_MENU_DELETE", L"Delete");
        separator();
        item(kCmdRefresh, L"IDS_MENU_FRESH", L"Refresh");
        // Only this model takes the power commands, named exactly so.
        if (selected->type == RT_MATRIX && device && device->model == kPowerModel) {
            separator();
            item(kCmdPowerOff, L"IDS_MENU_POWER_OFF", L"Power off");
            item(kCmdReboot, L"IDS_MENU_POWER_REBOOT", L"Reboot");
        }
    } else {
        item(kCmdAdd, L"IDS_MENU_ADD", L"Add");
        separator();
        item(kCmdRefresh, L"IDS_MENU_FRESH", L"Refresh");
    }
    m_list->setFocus();
    menu->RemoveMenu(kCmdControl, ui::MF_BYCOMMAND); // the control item never shows
    pluginkit::EditMenuByUserRole(menu.get());
    return menu;
}

void CMatrixDlg::OnCommand(unsigned command)
{
    switch (command) {
    case kCmdView: OnMenuView(); break;
    case kCmdRefresh: OnMenuRefresh(); break;
    case kCmdModify: OnMenuModify(); break;
    case kCmdDelete: OnMenuDelete(); break;
    case kCmdAdd: OnMenuAdd(); break;
    case kCmdChannelView: OnMenuChannelView(); break;
    case kCmdPowerOff: OnMenuPower(false); break;
    case kCmdReboot: OnMenuPower(true); break;
    default: break; // the control item and Enter/Esc do nothing
    }
}

// ---- Commands ---------------------------------------------------------------------------------------

void CMatrixDlg::OnMenuView()
{
    if (const auto r = m_list->GetSelectedResource(); r && viewResource)
        viewResource(r->type, r->oid);
}

void CMatrixDlg::OnMenuModify()
{
    if (const auto r = m_list->GetSelectedResource(); r && modifyResource)
        modifyResource(r->type, r->oid);
}

void CMatrixDlg::OnMenuAdd()
{
    if (addResource)
        addResource(RT_MATRIX);
}

void CMatrixDlg::OnMenuDelete() { DeleteSelected(!IsKeyDown(VK_CONTROL)); }

void CMatrixDlg::OnMenuRefresh()
{
    const auto selected = SelectedDetail();
    const auto *device = AsDevice(selected);
    if (!device || Lower(device->model) != Lower(DIGIBIRDMATRIXMODEL)) {
        m_list->LoadResources(false);
        return;
    }
    // A Digibird matrix: the master re-reads its channels; the list stays.
    std::list<TVK_RESOURCE_PTR> devices{std::const_pointer_cast<TVK_RESOURCE>(selected)};
    pluginkit::PostDeviceRequest(
        *Worker(),
        [devices](std::wstring &end) { return UpdateThirdPartyDeviceChannel(devices, &end, kChannelTimeoutMs); },
        [this](const pluginkit::DeviceOutcome &) { emit RequestDone(); });
}

void CMatrixDlg::OnMenuChannelView()
{
    if (const auto selected = SelectedDetail(); selected && runChannelView)
        runChannelView(selected);
}

void CMatrixDlg::OnMenuPower(bool reboot)
{
    const auto selected = SelectedDetail();
    const auto *device = AsDevice(selected);
    if (!device)
        return;
    std::list<DEVICE_OPTION_VALUE> options(2);
    options.front().oid = L"power";
    options.front().value = reboot ? L"reboot" : L"off";
    options.back().oid = L"strModel";
    options.back().value = device->model;
    const std::wstring text =
        ui::FormatLangText(Text(reboot ? L"IDS_STR_REBOOT_ASK" : L"IDS_STR_POWEROFF_ASK",
                                reboot ? L"Reboot the device \"%s\"?" : L"Power off the device \"%s\"?"),
                           {device->name});
    const std::wstring caption = ui::FormatLangText(
        Text(reboot ? L"IDS_STR_REBOOT_CAPTION" : L"IDS_STR_POWEROFF_CAPTION",
             reboot ? L"Reboot matrix type [%s]" : L"Power off matrix type [%s]"),
        {device->model});
    if (!askPower || !askPower(text, caption))
        return;
    const std::wstring id = device->oid;
    pluginkit::PostDeviceRequest(
        *Worker(),
        [id, options](std::wstring &end) {
            return SetDeviceOption(L"", id, RT_MATRIX, L"", options, end, kOptionTimeoutMs, nullptr);
        },
        [this](const pluginkit::DeviceOutcome &o) {
            // A refused command must not look done.
            if (!o.Ok() && showDeviceFailure)
                showDeviceFailure(o.code, o.errors);
            emit RequestDone();
        });
}

// ---- States -----------------------------------------------------------------------------------------

void CMatrixDlg::RowsAddedOrChanged() { RefreshOnline(); }

void CMatrixDlg::RefreshOnline()
{
    if (!m_list || m_list->GetItemCount() == 0)
        return;
    std::list<TVK_RESOURCE> devices;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (const auto r = m_list->GetItemResource(row))
            devices.push_back(*r);
    Worker()->Post<std::shared_ptr<OnlineAnswer>>([devices] { return AskOnline(devices); },
                                                  [this](std::shared_ptr<OnlineAnswer> a) {
                                                      if (static_cast<std::uint32_t>(a->code) == 0)
                                                          for (int row = 0; row < m_list->GetItemCount(); ++row) {
                                                              const auto r = m_list->GetItemResource(row);
                                                              if (!r)
                                                                  continue;
                                                              const auto it = std::find_if(
                                                                  a->states.begin(), a->states.end(),
                                                                  [&](const DEVICE_ONLINESTATUS &s) {
                                                                      return s.oid == r->oid;
                                                                  });
                                                              if (it != a->states.end())
                                                                  m_list->SetRowImage(row, it->status == 1
                                                                                               ? kImageOnline
                                                                                               : kImageOffline);
                                                          }
                                                      emit RequestDone();
                                                  });
}

void CMatrixDlg::OnDeviceEvent(const std::shared_ptr<STU_EVENT_INFO> &event)
{
    if (!event || !m_list || (event->type != RT_MATRIX && event->type != RT_NDECOLLATOR))
        return;
    std::vector<std::wstring> controls;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(m_list->GetItemResource(row).get());
        controls.push_back(device ? device->ctrlstring : std::wstring());
    }
    const int row = RowOfDeviceName(controls, event->device);
    if (row >= 0)
        m_list->SetRowImage(row, event->code == 1 ? kImageOnline : kImageOffline);
}

void CMatrixDlg::OnRowHovered(int row)
{
    const auto r = row < 0 ? nullptr : m_list->GetItemResource(row);
    if (!r)
        return;
    const auto known = m_tipLines.find(r->oid);
    m_list->SetExtraTipLine(known == m_tipLines.end() ? std::wstring() : known->second);
    if (m_tipRunning) {
        m_tipNext = r->oid; // the newest hovered row replaces a waiting one
        return;
    }
    PostTipRequest(r->oid);
}

void CMatrixDlg::PostTipRequest(const std::wstring &id)
{
    const int row = m_list->FindResourceItem(id);
    const auto r = row < 0 ? nullptr : m_list->GetItemResource(row);
    if (!r)
        return;
    m_tipRunning = true;
    std::list<TVK_RESOURCE> one{*r};
    const bool posted = Worker()->Post<std::shared_ptr<OnlineAnswer>>(
        [one] { return AskOnline(one); },
        [this, id](std::shared_ptr<OnlineAnswer> a) {
            m_tipRunning = false;
            if (!a->states.empty()) {
                const DEVICE_ONLINESTATUS &s = a->states.back();
                std::wstring line = ui::FormatLangText(L"%s: %s", {Text(L"IDS_STR_DEVICE_IP", L"IP"), s.ip});
                line += ui::FormatLangText(L"\n%s: ", {Text(L"IDS_STR_DEVICE_ONLINESTATUS", L"Online status")});
                line += s.status == 0 ? Text(L"IDS_STR_STATUS_OFFLINE", L"Offline")
                                      : Text(L"IDS_STR_STATUS_ONLINE", L"Online");
                m_tipLines[id] = line;
                // The tip shows the line while the mouse is still on that row.
                const int row = m_list->FindResourceItem(id);
                if (row >= 0 && row == m_list->HoveredRow()) {
                    m_list->SetExtraTipLine(line);
                    m_list->OnHotTrack(row, QPoint());
                }
            }
            emit RequestDone();
            if (m_tipNext) {
                const std::wstring next = *m_tipNext;
                m_tipNext.reset();
                PostTipRequest(next);
            }
        });
    if (!posted)
        m_tipRunning = false;
}

} // namespace matrixplugin
