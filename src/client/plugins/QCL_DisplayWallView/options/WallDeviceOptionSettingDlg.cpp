// The device option settings dialog and the processor board list (see
// WallDeviceOptionSettingDlg.h).
#include "WallDeviceOptionSettingDlg.h"

#include "../canvas/CanvasPrompts.h"
#include "AwaitWorker.h"
#include "DlgReadingParam.h"
#include "OptionRequests.h"
#include "OptionTexts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/SUIAutoProgress.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <future>

namespace wallview {

using options::AwaitOnWorker;
using options::Format;
using options::QText;
using options::StatusOf;
using options::Text;

// ---- Board records -----------------------------------------------------------------------------

bool DeviceKeyLess::operator()(const std::shared_ptr<DEVICE_KEYINFO> &a, const std::shared_ptr<DEVICE_KEYINFO> &b) const
{
    // The id decides first, without regard to case, so the boards of one processor stand together
    // in the set. The address counts only between equal ids, and "A1" and "a1" are equal here.
    const int byId = QString::fromStdWString(a->deviceId).compare(QString::fromStdWString(b->deviceId),
                                                                  Qt::CaseInsensitive);
    if (byId != 0)
        return byId < 0;
    return __ctstricmp(a->address, b->address);
}

// Groups the boards by host, with host names that differ only in case in one group, and puts the
// board whose address is the host itself at the head of its group. The others keep the order of
// the set. Both dialog lists are filled in this order, so it also fixes the index of each board.
std::vector<std::shared_ptr<DEVICE_KEYINFO>> BoardsByHost(const DeviceKeySet &boards)
{
    std::map<QString, std::list<std::shared_ptr<DEVICE_KEYINFO>>> groups;
    for (const auto &r : boards) {
        auto &g = groups[QString::fromStdWString(r->host).toCaseFolded()];
        if (IsSameTextNoCase(r->address, r->host))
            g.push_front(r);
        else
            g.push_back(r);
    }
    std::vector<std::shared_ptr<DEVICE_KEYINFO>> out;
    for (const auto &[host, list] : groups)
        out.insert(out.end(), list.begin(), list.end());
    return out;
}

// Adds to what the set already holds and does not clear it. The include flag affects a single
// model test: with false, as the settings dialog passes, processors matching MORAVIK_DOVA_MODEL
// are left out too.
void EnumProcessorBoards(const WALL_RESOURCE &wall, DeviceKeySet &boards, bool include)
{
    const auto has = [](const std::wstring &model, const std::wstring &part) {
        return __StrIStrW(model.c_str(), part.c_str()) != nullptr;
    };
    for (const WALL_PROCESSOR &listed : wall.pro) {
        std::shared_ptr<TVK_RESOURCE> found;
        if (!FindLocalResourceByID(RT_PROCESSOR, listed.oid, found))
            continue;
        // The pointer is a view into found, which keeps the record alive for this pass of the
        // loop. A record of another type is skipped like one that is not found.
        const auto *p = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(found.get());
        if (!p)
            continue;
        const std::wstring &model = p->model;
        // The first tests look for a part of the model text, so a longer model name that contains
        // one of these names is left out as well.
        if (has(model, MORAVIK_BARVO_MODEL) || (!include && has(model, MORAVIK_DOVA_MODEL)) ||
            has(model, MORAVIK_TESSIK_MODEL) || isZyloVirtual(p) || has(model, MORAVIK_JALVO_MODEL) ||
            IsTirVo(model.c_str()))
            continue;
        std::wstring host;
        CCtrlString(p->ctrlstring).GetHostName(host);
        // The last number is the kind of the record: 0 for the host board, 1 for a collector
        // board, 2 for an output board, and 3 for the cubes in FillDeviceList. OnPropertyChanged
        // compares it to choose the boards that share a change. Without a host name only this
        // record is left out; the further boards are still added.
        if (!host.empty())
            boards.insert(std::make_shared<DEVICE_KEYINFO>(DEVICE_KEYINFO{p->oid, host, host, model, listed.oid, 0}));
        // For these models the host record is the only one listed.
        if (IsDYRK3000(model.c_str()) || IsNoxa5000(model.c_str()))
            continue;
        // The further boards: the collector boards, then the output boards.
        for (const std::wstring &address : p->collect)
            boards.insert(std::make_shared<DEVICE_KEYINFO>(DEVICE_KEYINFO{p->oid, address, host, model, L"", 1}));
        for (const DISPLAY_OUTPUT &o : p->display)
            if (!o.ip.empty())
                boards.insert(std::make_shared<DEVICE_KEYINFO>(DEVICE_KEYINFO{p->oid, o.ip, host, model, L"", 2}));
    }
}

// ---- Dialog -----------------------------------------------------------------------------------

namespace {
constexpr QRect kGridRect(10, 10, 440, 320);
} // namespace

// m_wall is a view into m_hold, so m_hold has to be initialised first and kept as long as the
// dialog. If the resource is not a wall, m_wall is null and the device list stays empty. Only the
// fixed controls are made here; the grid and the lists come in OnInitDialog.
CWallDeviceOptionSettingDlg::CWallDeviceOptionSettingDlg(std::shared_ptr<TVK_RESOURCE> wall, int row, int column,
                                                         bool ravond, QWidget *parent)
    : CSUIDialog(parent), m_hold(std::move(wall)), m_wall(dynamic_cast<const WALL_RESOURCE *>(m_hold.get())),
      m_row(row), m_column(column), m_ravond(ravond),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"DeviceOptionSetting"))
{
    setObjectName(QStringLiteral("WallDeviceOptionSettingDlg"));
    resize(705, 360);
    QWidget *c = Client();
    m_box = new QGroupBox(QText(L"IDC_SELDEVICE", L"选择设备"), c);
    m_box->setGeometry(460, 10, 235, 150);
    m_typeLabel = new QLabel(QText(L"IDC_STATIC_TYPE", L"设备类型:"), m_box);
    m_typeLabel->setGeometry(10, 24, 70, 22);
    m_type = new QComboBox(m_box);
    m_type->setObjectName(QStringLiteral("type"));
    m_type->setGeometry(80, 22, 145, 24);
    m_deviceLabel = new QLabel(QText(L"IDC_STATIC_DEVICE", L"设备列表:"), m_box);
    m_deviceLabel->setGeometry(10, 58, 70, 22);
    m_device = new QComboBox(m_box);
    m_device->setObjectName(QStringLiteral("device"));
    m_device->setGeometry(80, 56, 145, 24);
    m_all = new QCheckBox(QText(L"IDC_CHECK_ALL", L"应用于所有设备"), m_box);
    m_all->setObjectName(QStringLiteral("applyAll"));
    m_all->setGeometry(10, 94, 215, 22);
    m_status = new QLabel(QStringLiteral("Status"), c);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setGeometry(460, 170, 235, 120);
    m_status->setWordWrap(true);
    m_close = new QPushButton(QText(L"IDCANCEL", L"关闭"), c);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setGeometry(605, 320, 90, 28);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

CWallDeviceOptionSettingDlg::~CWallDeviceOptionSettingDlg()
{
    // The worker is stopped before the members go, with at most three seconds of waiting. A job
    // may still be running after that, which is why the jobs work on shared or copied data and not
    // on the dialog.
    if (m_worker && !m_worker->Stop(std::chrono::milliseconds(3000)))
        LogHelper::GetInstance()->Warn(L"CWallDeviceOptionSettingDlg", __LINE__, L"a set overran the dialog's end");
}

// Compares in exact case. ApplyOptions asks this to choose between the progress window and the
// plain wait.
bool CWallDeviceOptionSettingDlg::IsSlowOption(const std::wstring &key)
{
    return key == L"LampWorkMode" || key == L"OpticsModeSwitch" || key == L"LightMode";
}

bool CWallDeviceOptionSettingDlg::OnInitDialog()
{
    if (!CSUIDialog::OnInitDialog())
        return false;
    setWindowTitle(QText(L"IDD_CUBEOPTIONSETTING", L"设备参数调节"));
    // Needed before FillDeviceList, which builds the cube labels from it.
    m_cubeCaption = Text(L"IDC_CUBE");
    m_status->setText(QString());
    m_grid = new CXMLPropertyGridCtrl(nullptr, Client());
    m_grid->setObjectName(QStringLiteral("optionGrid"));
    m_grid->setGeometry(kGridRect);
    m_grid->EnableHeaderCtrl(false, L"Property", L"Value");
    m_grid->EnableDescriptionArea(true);
    m_grid->MarkModifiedProperties(true);
    // The grid gets a plain function and this pointer, so EnumOptionValues is static and finds its
    // way back to the dialog through its last argument.
    m_grid->SetEnumer(&CWallDeviceOptionSettingDlg::EnumOptionValues, this);
    m_grid->show();
    // The grid is a child of the client area and reports edits there as a window message, which
    // eventFilter turns into a call of OnPropertyChanged.
    Client()->installEventFilter(this);
    // Sorted by text, as the template's list is.
    std::vector<std::pair<QString, int>> types{{QString::fromStdWString(DeviceType2LocalStr(RT_CUBE)), RT_CUBE},
                                               {QString::fromStdWString(DeviceType2LocalStr(RT_PROCESSOR)),
                                                RT_PROCESSOR}};
    std::sort(types.begin(), types.end());
    // The type travels as the item's data, so the sorted order, which depends on the language,
    // never has to match a fixed index.
    for (const auto &[text, type] : types)
        m_type->addItem(text, type);
    // A wall with processors opens on them, and any other on its cubes. Should the type not be
    // found in the box, the first entry is taken.
    const int initial = m_wall && !m_wall->pro.empty() ? RT_PROCESSOR : RT_CUBE;
    m_type->setCurrentIndex(std::max(0, m_type->findData(initial)));
    FillDeviceList(initial, true);
    // The first read is called directly. The signals connected below come only from a choice by
    // the user, not from setCurrentIndex, so code that changes a selection must call
    // ReadSelectedDevice itself.
    ReadSelectedDevice();
    connect(m_type, &QComboBox::activated, this, [this] { OnTypeChanged(); });
    connect(m_device, &QComboBox::activated, this, [this] { ReadSelectedDevice(); });
    return true;
}

int CWallDeviceOptionSettingDlg::SelectedType() const
{
    // 0 stands for no selection; the callers then do nothing.
    return m_type->currentIndex() < 0 ? 0 : m_type->currentData().toInt();
}

std::shared_ptr<DEVICE_KEYINFO> CWallDeviceOptionSettingDlg::SelectedRecord() const
{
    // The index of the combo box is used directly in m_listed, so the two must be filled and
    // cleared together, entry by entry.
    const int i = m_device->currentIndex();
    return i < 0 || i >= static_cast<int>(m_listed.size()) ? nullptr : m_listed[static_cast<std::size_t>(i)];
}

void CWallDeviceOptionSettingDlg::OnTypeChanged()
{
    // Without preselection: after a change of type the first device is chosen, not the cube the
    // dialog was opened for. An empty list gets index -1, and the read below then only clears the
    // grid.
    FillDeviceList(SelectedType(), false);
    m_device->setCurrentIndex(m_device->count() > 0 ? 0 : -1);
    ReadSelectedDevice();
}

// Refills the combo box and m_listed side by side. The records come from m_cubes and m_boards,
// which are built at the first fill of their type and reused afterwards, so going back and forth
// between the types does not look the devices up again.
void CWallDeviceOptionSettingDlg::FillDeviceList(int type, bool preselect)
{
    m_device->clear();
    m_listed.clear();
    if (!m_wall)
        return;
    if (type == RT_CUBE) {
        std::shared_ptr<DEVICE_KEYINFO> current;
        // The label names the unit by row and column; no line feed after
        // it, which a one-line list would show as a second, empty line.
        if (m_cubes.empty())
            for (const WALL_CELL_ENTRY &e : m_wall->lsp) {
                // y is the row and x the column, so row 1 and column 3 end in " 01 - 03". A later
                // fill finds the opening cube by this same text, so both patterns must stay alike.
                const std::wstring label = m_cubeCaption + Format(L" %.2d - %.2d", static_cast<int>(e.index.y),
                                                                  static_cast<int>(e.index.x));
                auto rec = std::make_shared<DEVICE_KEYINFO>(DEVICE_KEYINFO{e.oid, label, L"", L"", L"", 3});
                // The iterator gives the record the set really holds, also when an equal one was
                // there before. The pointer comparison below relies on that.
                auto [it, inserted] = m_cubes.insert(rec);
                if (static_cast<int>(e.index.y) == m_row && static_cast<int>(e.index.x) == m_column)
                    current = *it;
            }
        else
            for (const auto &r : m_cubes)
                if (r->address == m_cubeCaption + Format(L" %.2d - %.2d", m_row, m_column))
                    current = r;
        int select = 0;
        for (const auto &r : m_cubes) {
            // Taken before the push, the size is the index this record is about to get. If no cube
            // matches the opening position, select stays 0.
            if (r == current)
                select = static_cast<int>(m_listed.size());
            m_listed.push_back(r);
            m_device->addItem(QString::fromStdWString(r->address));
        }
        if (preselect && !m_listed.empty())
            m_device->setCurrentIndex(select);
    } else if (type == RT_PROCESSOR) {
        // An enumeration that found nothing is tried again at the next fill.
        if (m_boards.empty())
            EnumProcessorBoards(*m_wall, m_boards, false);
        for (const auto &r : BoardsByHost(m_boards)) {
            std::wstring text;
            FormatProcSlotIp(r->model, r->host, r->address, text);
            m_listed.push_back(r);
            m_device->addItem(QString::fromStdWString(text));
        }
        if (preselect && !m_listed.empty())
            m_device->setCurrentIndex(0);
    }
}

// Loads the grid for the chosen device. Status and grid are emptied first, so a read that is
// cancelled or fails leaves an empty grid and not the values of the device chosen before.
void CWallDeviceOptionSettingDlg::ReadSelectedDevice()
{
    m_status->setText(QString());
    if (m_grid)
        m_grid->RemoveAllProperties();
    const int type = SelectedType();
    const std::shared_ptr<DEVICE_KEYINFO> rec = SelectedRecord();
    if (!type || !rec || !m_grid)
        return;
    CDlgReadingParam read(this, type, rec->deviceId, rec->address, m_ravond ? L"ravond-Basic" : L"Basic", rec->extra,
                          L"");
    read.exec();
    if (read.Cancelled())
        return;
    if (StatusOf(read.Result()) != 0) {
        CanvasPrompts::Instance().ShowError(read.Result());
        return;
    }
    std::wstring description = read.Description();
    m_grid->UpdateXML(description);
    // m_applied is the state ApplyOptions puts back after a refusal. It starts as what the grid
    // holds after the read and must not keep entries of the previous device.
    m_applied.clear();
    m_grid->GetData(m_applied);
}

// Called by the grid to get the current values of the keys. It returns -1 only without a dialog; a
// missing selection, an ended wait and a failed read all return 0, and the values are then just
// not filled in.
int CWallDeviceOptionSettingDlg::EnumOptionValues(const std::list<std::wstring> &keys,
                                                  std::map<std::wstring, std::wstring> &values, void *dialog)
{
    auto *d = static_cast<CWallDeviceOptionSettingDlg *>(dialog);
    if (!d)
        return -1;
    const std::shared_ptr<DEVICE_KEYINFO> rec = d->SelectedRecord();
    const int type = d->SelectedType();
    if (!d->m_wall || !type || !rec)
        return 0;
    struct Read {
        std::list<DEVICE_OPTION_ITEM> devices;
        std::wstring end;
    };
    // The answer lies in shared memory and the job captures copies, so a job that outlives the
    // wait still writes to valid storage.
    auto r = std::make_shared<Read>();
    const std::wstring wall = d->m_wall->oid, id = rec->deviceId, address = rec->address;
    const auto result = AwaitOnWorker<std::uint64_t>(*d->m_worker, d, d->Client(), [=] {
        return GetDeviceOption(wall, id, type, address, keys, r->devices, r->end, 3000, nullptr);
    });
    if (!result)
        return 0;
    if (StatusOf(*result) != 0)
        options::ShowDeviceFailure(*d->m_worker, d, *result, r->end);
    // A failed request may still have brought some options, and these are used after the window
    // was shown. One device was asked, so the first entry is the one that counts.
    if (!r->devices.empty())
        for (const DEVICE_OPTION_VALUE &v : r->devices.front().options)
            values[v.oid] = v.value;
    return 0;
}

bool CWallDeviceOptionSettingDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Client() && event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        if (m->message == AFX_WM_PROPERTY_CHANGED) {
            const auto *items = reinterpret_cast<const PROPERTY_ITEM_ARRAY *>(m->lParam);
            // The return value goes back to the sender in the event itself, and a message without
            // items is answered with -1. Returning true ends the handling here.
            m->result = items ? OnPropertyChanged(*items) : -1;
            return true;
        }
    }
    return CSUIDialog::eventFilter(watched, event);
}

// Sends one edit to the selected device or, with the box ticked, to more of them. Failures are
// collected by ApplyOptions and shown together at the end, so one device that refuses does not
// keep the next from being asked. The return value is 0 even then; -1 means that no device was
// selected.
int CWallDeviceOptionSettingDlg::OnPropertyChanged(const PROPERTY_ITEM_ARRAY &items)
{
    unsigned timeoutMs = 0;
    const std::list<DEVICE_OPTION_VALUE> options = options::OptionsOf(items, timeoutMs);
    // One such item is enough to decide for the whole batch, since all items share one target.
    const bool lumConsistent = std::any_of(items.begin(), items.end(), [](const PROPERTY_ITEM_DATA &i) {
        return IsSameTextNoCase(i.oid, L"LumConsistentAdjustMode");
    });
    const int type = SelectedType();
    const std::shared_ptr<DEVICE_KEYINFO> rec = SelectedRecord();
    if (!type || !rec)
        return -1;
    const std::wstring label = m_device->currentText().toStdWString();
    const bool all = m_all->isChecked();
    m_failures.clear();
    if (type == RT_CUBE) {
        // An empty id addresses every cube of the wall. With the box ticked,
        // LumConsistentAdjustMode on a dialog opened with ravond still goes to the selected cube
        // alone, while without ravond it goes to all of them.
        const std::wstring target = (lumConsistent && m_ravond) || !all ? rec->deviceId : std::wstring();
        ApplyOptions(type, target, rec->address, label, options, timeoutMs);
    } else if (!all || rec->kind == 3) {
        ApplyOptions(type, rec->deviceId, rec->address, label, options, timeoutMs);
    } else {
        for (std::size_t i = 0; i < m_listed.size(); ++i) {
            const auto &other = m_listed[i];
            // Only boards of the same kind and model take the change. If an output board (kind 2)
            // is selected, the host and collector boards are passed over even when they belong to
            // the same processor. The selected board is reached by this loop too.
            if (other->kind == rec->kind && other->model == rec->model)
                ApplyOptions(type, other->deviceId, other->address,
                             m_device->itemText(static_cast<int>(i)).toStdWString(), options, timeoutMs);
        }
    }
    if (!m_failures.empty()) {
        CDlgOPTSetFail fail(this, m_failures);
        fail.exec();
    }
    return 0;
}

// Returns true once the options count as applied and are noted in m_applied. False covers a job
// that could not be posted, a wait without an answer, and a refusal; only the refusal is entered
// in m_failures and sets the grid back.
bool CWallDeviceOptionSettingDlg::ApplyOptions(int type, const std::wstring &deviceId, const std::wstring &address,
                                               const std::wstring &label, const std::list<DEVICE_OPTION_VALUE> &options,
                                               unsigned timeoutMs)
{
    // Shared with the worker: it outlives an early end of the wait box.
    struct OptionData {
        std::wstring wallId, deviceId, address, reply;
        TVK_RES_TYPE type = 0;
        std::list<DEVICE_OPTION_VALUE> options;
        unsigned timeoutMs = 0;
        std::uint64_t result = 0;
    };
    auto data = std::make_shared<OptionData>();
    data->wallId = m_wall ? m_wall->oid : std::wstring();
    data->deviceId = deviceId;
    data->address = address;
    data->type = type;
    data->options = options;
    data->timeoutMs = timeoutMs;
    // Captures only the shared data, never the dialog, so it can finish after the dialog has
    // stopped waiting.
    const auto set = [data] {
        data->result = SetDeviceOption(data->wallId, data->deviceId, data->type, data->address, data->options,
                                       data->reply, data->timeoutMs, nullptr);
        return data->result;
    };
    std::optional<std::uint64_t> result;
    // The first option alone decides, so a slow one further back in the list goes the plain way.
    if (!options.empty() && IsSlowOption(options.front().oid)) {
        // The promise carries 1 for success and 2 for a refusal. Any other answer from the
        // progress window therefore means that the wait ended before the job did.
        auto done = std::make_shared<std::promise<int>>();
        std::shared_future<int> future = done->get_future().share();
        if (!m_worker->Post([set, done] { done->set_value(options::StatusOf(set()) == 0 ? 1 : 2); }))
            return false;
        const int answer = TrackSUIProgressWnd(future, Format(L"%s", Text(L"IDS_STR_OPERATIONDOING")).c_str(), this);
        if (answer != 1 && answer != 2) {
            // Ended early: the device's answer is not known yet.
            LogHelper::GetInstance()->Info(L"CWallDeviceOptionSettingDlg", __LINE__,
                                           L"the wait for {} ended before the device answered", label);
            return false;
        }
        // Safe to read now: the job wrote the result before it fulfilled the promise, and the
        // answer 1 or 2 shows that this has happened.
        result = data->result;
    } else {
        result = AwaitOnWorker<std::uint64_t>(*m_worker, this, Client(), set);
    }
    if (!result)
        return false;
    // One device asked: its "some failed" (1) is the write refused. Every
    // cube of the wall (no id): 1 is some of them refused and the rest took
    // it, so it is applied, and the result window says which refused.
    const unsigned answered = StatusOf(*result);
    if (answered == 0 || (answered == 1 && deviceId.empty())) {
        // From here on the new values are what a later refusal goes back to.
        for (const DEVICE_OPTION_VALUE &o : options)
            m_applied[o.oid] = o.value;
        if (answered != 0)
            options::ShowDeviceFailure(*m_worker, this, *result, data->reply);
        return true;
    }
    std::wstring status;
    // The upper 32 bits are handed over separately from the status: a result of 0x0000000700000001
    // passes 7 there.
    TVKStatus2Str(status, StatusOf(*result), static_cast<unsigned>(*result >> 32));
    // Keyed by the label shown in the device list, so the failure window names the devices as the
    // user sees them.
    m_failures[label] = status;
    m_status->setText(QString::fromStdWString(
        Format(Text(L"IDS_ERROR_DEVICEOPTIONSETTINGS", L"%s: %s"), label, status)));
    // The grid already shows what was entered, so the last values read or accepted are written
    // back over it.
    if (m_grid)
        m_grid->SetValue(m_applied);
    return false;
}

} // namespace wallview
