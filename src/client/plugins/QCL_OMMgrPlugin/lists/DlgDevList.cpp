// The device tab of the run-information window (see DlgDevList.h).
#include "lists/DlgDevList.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>

namespace ommgr {

namespace {
// Shows the site's devices in a six-column list, filled from requests that run on a worker.
// RefreshDeviceList posts two functions: the first enumerates the devices type by type, asks their
// states and writes these into the records; the second, on the GUI thread, fills the rows, shows
// the state request's result and emits Filled. The two share nothing but one Answer object, so no
// lock is needed. Layout and FitControlColumn adapt the list to the note line and to the width at
// hand.
constexpr unsigned kRequestTimeoutMs = 3000;
constexpr int kNoteHeight = 24;
// The master's refusal of a request its sender has no right to.
constexpr std::uint64_t kMasterNotAllowed = (std::uint64_t{0x10001} << 32) | 0x1012;
} // namespace

const std::vector<int> &DeviceListTypes()
{
    static const std::vector<int> types = {RT_MATRIX, RT_MDEVICE,  RT_DVS,    RT_PROCESSOR,
                                           RT_LEDCELL, RT_SENDBOX, RT_CREATOR};
    return types;
}

CDlgDevList::CDlgDevList(std::function<std::wstring(const wchar_t *, const wchar_t *)> texts, QWidget *parent)
    : QWidget(parent), m_texts(std::move(texts)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"run information devices"))
{
    // The default requests use no member of the tab, which lets them run on the worker;
    // RefreshDeviceList copies them when it posts, so a replacement takes effect from the next
    // refresh.
    enumerate = [](int type) {
        TVK_RESOURCE_LIST out;
        std::wstring end;
        const TVK_RES_TYPE t = static_cast<TVK_RES_TYPE>(type);
        EnumResourceByTypeSTL(&t, out, true, kRequestTimeoutMs, end); // a failure contributes no rows
        return std::list<std::shared_ptr<TVK_RESOURCE>>(out.begin(), out.end());
    };
    askStates = [](const std::list<BASE_DEVICE_RESOURCE> &devices, std::list<DEVICE_ONLINESTATUS> &out) {
        std::wstring end;
        return GetDeviceOnlineStatusEx(&devices, &out, &end, kRequestTimeoutMs);
    };
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(50, 50, 50));
    setPalette(p);
    setAutoFillBackground(true);
    m_stateTexts = {m_texts(L"IDS_STR_DEV_UNKNOWN", L"Unknown"), m_texts(L"IDS_STR_DEV_OFFLINE", L"Offline"),
                    m_texts(L"IDS_STR_DEV_ONLINE", L"Online")};
    m_list = new CSUIListCtrl(this);
    m_list->setObjectName(QString::number(kDevListId));
    // The widget may not have its final size yet, so at least 640 is assumed. At 640 the three w /
    // 8 columns take 80 each, the fixed ones 40 + 280 = 320, and the remark gets the remaining 80.
    const int w = std::max(width(), 640);
    struct Column {
        const wchar_t *key, *fallback;
        int width;
    };
    const Column columns[] = {{L"IDS_STR_DEV_NO", L"No.", 40},
                              {L"IDS_STR_DEV_TYPE", L"Type", w / 8},
                              {L"IDS_STR_DEV_MODEL", L"Model", w / 8},
                              {L"IDS_STR_DEV_CONT_METHOD", L"Control", 280},
                              {L"IDS_STR_DEV_CONT_STAT", L"State", w / 8},
                              {L"IDS_STR_REMARK", L"Remark", std::max(40, w - 3 * (w / 8) - 320)}};
    for (int c = 0; c < 6; ++c)
        m_list->InsertColumn(c, m_texts(columns[c].key, columns[c].fallback).c_str(), ui::LVCFMT_LEFT,
                             columns[c].width);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("device states note"));
    QPalette notePalette = m_note->palette();
    notePalette.setColor(QPalette::WindowText, QColor(255, 200, 90));
    m_note->setPalette(notePalette);
    m_note->setContentsMargins(6, 0, 6, 0);
    m_note->hide();
}

// The worker is stopped while the tab is still whole, since the answer function captures this and
// uses the list and the note.
CDlgDevList::~CDlgDevList() { m_worker->Stop(); }

bool CDlgDevList::Busy() const { return m_worker->Busy(); }

void CDlgDevList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() > 0 && m_list) {
        // Layout comes first because FitControlColumn measures the list's new width.
        Layout();
        FitControlColumn();
    }
}

void CDlgDevList::Layout()
{
    // isHidden tells whether the note itself was hidden; isVisible would also be false while the
    // whole tab is not on screen. With the note shown, a tab 300 high gives the list 276 and the
    // note the last 24.
    const bool note = !m_note->isHidden();
    m_list->setGeometry(rect().adjusted(0, 0, 0, note ? -kNoteHeight : 0));
    m_note->setGeometry(QRect(0, height() - kNoteHeight, width(), kNoteHeight));
}

void CDlgDevList::ShowStatesResult(std::uint64_t result)
{
    if ((result & 0xFFFFFFFFu) == 0) { // success, in whichever module
        m_note->clear();
        m_note->hide();
    } else {
        QString text;
        // The whole 64-bit value is compared, so the same code from another module gets the
        // general text below.
        if (result == kMasterNotAllowed) {
            text = QString::fromStdWString(m_texts(L"IDS_STR_DEV_STATES_RIGHT",
                                                   L"The device states are shown to users with the device "
                                                   L"administration right only."));
        } else {
            std::wstring reason;
            // The low half is the status and the high half the module: 0x0001000100000005 is
            // passed as 5 and 0x10001.
            TVKStatus2StrEx(static_cast<unsigned>(result & 0xFFFFFFFFu), static_cast<unsigned>(result >> 32), reason);
            QString why = QString::fromStdWString(reason).trimmed();
            // A status without a text is shown as the whole number, so the example above would
            // read 0x1000100000005.
            if (why.isEmpty())
                why = QStringLiteral("0x%1").arg(result, 0, 16);
            // The reason is put in by plain replacement, so a translated text is never interpreted
            // as a printf format.
            text = QString::fromStdWString(
                       m_texts(L"IDS_STR_DEV_STATES_UNREAD", L"The device states could not be read: %s"))
                       .replace(QStringLiteral("%s"), why);
        }
        m_note->setText(text);
        m_note->setToolTip(text);
        m_note->show();
    }
    Layout();
}

void CDlgDevList::RefreshDeviceList()
{
    // The old rows go at once, before the answer is there; if posting fails the list stays empty.
    m_list->DeleteAllItems();
    using Devices = std::list<std::shared_ptr<TVK_RESOURCE>>;
    struct Answer {
        Devices devices;
        std::uint64_t statesResult = 0;
    };
    // Qt keeps override cursors on a stack, so this one needs its own restore: in the answer
    // function, or below when the worker does not take the request.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool posted = m_worker->Post<std::shared_ptr<Answer>>(
        [enumerate = enumerate, askStates = askStates] {
            auto answer = std::make_shared<Answer>();
            // Rows keep the order of DeviceListTypes; null records are skipped here, so the later
            // loops and Fill may dereference each one.
            Devices *all = &answer->devices;
            for (int type : DeviceListTypes())
                for (auto &r : enumerate ? enumerate(type) : Devices())
                    if (r)
                        all->push_back(r);
            std::list<BASE_DEVICE_RESOURCE> asked;
            for (const auto &r : *all) {
                // The request takes its devices by value. A record that is not a
                // BASE_DEVICE_RESOURCE is still asked about, with its common fields only.
                BASE_DEVICE_RESOURCE d;
                static_cast<TVK_RESOURCE &>(d) = *r;
                if (const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(r.get())) {
                    d.model = device->model;
                    d.dispModel = device->dispModel;
                    d.ctrlstring = device->ctrlstring;
                    d.state = device->state;
                }
                asked.push_back(d);
            }
            // States are matched by oid; a device that no entry names keeps the state its record
            // came with.
            std::list<DEVICE_ONLINESTATUS> states;
            // With no devices nothing is asked and the result stays 0, which counts as success and
            // hides the note.
            if (askStates && !asked.empty())
                answer->statesResult = askStates(asked, states);
            // The records are this request's own copies: their states are set here.
            for (const auto &r : *all)
                if (auto *device = dynamic_cast<BASE_DEVICE_RESOURCE *>(r.get()))
                    for (const DEVICE_ONLINESTATUS &s : states)
                        if (s.oid == r->oid)
                            device->state = s.status; // the last match wins
            return answer;
        },
        [this](std::shared_ptr<Answer> answer) {
            QGuiApplication::restoreOverrideCursor();
            Fill(answer->devices);
            ShowStatesResult(answer->statesResult);
            // Emitted last, so that a receiver finds both the rows and the note up to date.
            emit Filled();
        });
    if (!posted)
        QGuiApplication::restoreOverrideCursor();
}

void CDlgDevList::Fill(const std::list<std::shared_ptr<TVK_RESOURCE>> &devices)
{
    // Cleared again because two refreshes may have been posted; the later answer then replaces the
    // earlier rows instead of adding to them.
    m_list->DeleteAllItems();
    // A device reached through its plug-in or a service stores no control
    // string: the row says so rather than stay blank.
    const std::wstring noControl = m_texts(L"IDS_STR_DEV_NO_CTRLSTRING", L"None (through its plug-in)");
    int row = 0;
    for (const auto &r : devices) {
        m_list->InsertItem(row, std::to_wstring(row + 1).c_str());
        m_list->SetItemText(row, 1, DeviceType2LocalStr(r->type).c_str());
        const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(r.get());
        // Stands in for a record without device fields: it takes the common part and leaves the
        // rest at its defaults, so such a record still gets a row.
        BASE_DEVICE_RESOURCE plain;
        static_cast<TVK_RESOURCE &>(plain) = *r;
        const BASE_DEVICE_RESOURCE &d = device ? *device : plain;
        m_list->SetItemText(row, 2, DeviceModelText(d).c_str());
        m_list->SetItemText(row, 3, (d.ctrlstring.empty() ? noControl : d.ctrlstring).c_str());
        m_list->SetItemText(row, 4, DeviceStateText(d.state, m_stateTexts).c_str());
        ++row;
    }
    // The type, model and state columns are as wide as their longest text in
    // the interface's language (the remark column gives the room).
    for (int column : {1, 2, 4})
        m_list->WidenColumnToTexts(column);
    // The state stays in sight: a long control string gives way (its cell
    // keeps the whole text).
    FitControlColumn();
}

// Has to run after the other columns have their widths, since the room for the control column is
// what they leave.
void CDlgDevList::FitControlColumn()
{
    // Without rows there is no text to measure, and the column keeps its present width.
    if (m_list->GetItemCount() == 0)
        return;
    int control = 0;
    const QFontMetrics metrics(m_list->font());
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        control = std::max(control, metrics.horizontalAdvance(QString::fromStdWString(m_list->GetItemText(r, 3))) + 16);
    m_list->SetColumnWidth(3, control);
    // The remark column is not subtracted, so it is the one pushed out of sight. With a list 800
    // wide and the other four columns taking 320, the room is 476: a 600 wide text is cut to 476,
    // a 300 wide one keeps 300. A room of 116 is raised to 160, to keep part of the string
    // readable.
    const int room = std::max(m_list->width(), 640) - 4 - m_list->GetColumnWidth(0) - m_list->GetColumnWidth(1) -
                     m_list->GetColumnWidth(2) - m_list->GetColumnWidth(4);
    if (room > 0 && room < m_list->GetColumnWidth(3))
        m_list->SetColumnWidth(3, std::max(room, 160));
}

} // namespace ommgr
