// The signal-path sheet's processor and matrix pages (see SPathSheet.h).
#include "signal_paths/SPathSheet.h"
#include "signal_paths/SPathSheet_p.h"

#include "core/ResourceSelectDlg.h"
#include "core/WallMgrModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QCursor>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>

namespace wallmgr::spath {

namespace {

// Fills the signal-path sheet's processor page and sets up a plain matrix page on the same base
// class. Rows in the list carry pointers to CHANNEL_DATA records held by m_model, so the handlers
// change record and list text together and set m_modified after row edits. Showing a processor
// turns its input ports into rows and holds some back in m_hidden, which AfterWriteBack returns to
// the device. Refreshing writes the rows back first, reloads the ports through the sheet, then
// selects the same device again.
constexpr int kQuarterPic = 22;

} // namespace

// ---- Processor page ------------------------------------------------------------------------------

CSPathProcessorPage::CSPathProcessorPage(CSPathConfigSheet *sheet, QWidget *parent)
    : CSPathPageBase(sheet, RT_PROCESSOR, L"IDD_SPATHPAGE_PROCESSOR", parent)
{
    setObjectName(QStringLiteral("SPathProcessorPage"));
    m_refresh = new CSUIButton(this);
    m_refresh->CreatePushButton(QRect(0, 0, 220, 28), this, 4091, TextOr(L"IDC_BUTTON_REFRESH", L"Refresh").c_str(),
                                ui::WS_CHILD | ui::WS_VISIBLE);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    // Without a sheet the button stays enabled; only a read-only sheet disables it. OnRefresh
    // tests ReadOnly again before it does anything.
    m_refresh->setEnabled(!(sheet && sheet->ReadOnly()));
    connect(m_refresh, &QAbstractButton::clicked, this, &CSPathProcessorPage::OnRefresh);
    // Both row buttons start hidden and disabled. ShowDevice sets their enabled state from the
    // ports of the processor shown, and mousePressEvent can enable them too.
    auto hidden = [this](int id, const wchar_t *key, const wchar_t *fallback) {
        auto *b = new CSUIButton(this);
        b->CreatePushButton(QRect(0, 0, 100, 28), this, static_cast<unsigned>(id), TextOr(key, fallback).c_str(),
                            ui::WS_CHILD);
        b->hide();
        b->setEnabled(false);
        return b;
    };
    m_addRows = hidden(4081, L"IDC_BUTTON_ADD", L"Add");
    m_delRows = hidden(4082, L"IDC_BUTTON_DEL", L"Delete");
    connect(m_addRows, &QAbstractButton::clicked, this, &CSPathProcessorPage::OnAddRows);
    connect(m_delRows, &QAbstractButton::clicked, this, &CSPathProcessorPage::OnDeleteRows);
}

// Tells whether a row can be doubled or removed: 0 means no, and callers store the result minus
// one in split. The listed formats win over the count, so formats {17, 1} give 1, {1, 2} give 2
// and {1} alone gives 0.
int CSPathProcessorPage::RowSplit(const CHANNEL_DATA &row)
{
    for (int kind : {int(kOutMix), int(kOutIpVideo4K), int(kOutIpVideo), 17, 18, 36})
        if (row.formats.count(kind))
            return 1;
    return row.formats.size() >= 2 ? 2 : 0;
}

void CSPathProcessorPage::mousePressEvent(QMouseEvent *event)
{
    CSPathPageBase::mousePressEvent(event);
    if (event->button() != Qt::RightButton || !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
        return;
    // The counter is never reset here, so clicks 16, 32 and so on enable the buttons. The next
    // processor shown sets them again from its own ports.
    if (++m_modifiedRightClicks % 16 == 0) {
        m_addRows->setEnabled(true);
        m_delRows->setEnabled(true);
    }
}

// Doubles the selected rows that RowSplit accepts. Each copy takes the channel, formats and
// description of its source but not its connection, and both end up with the same split value.
void CSPathProcessorPage::OnAddRows()
{
    if (m_shown.empty() || m_list->GetItemCount() == 0)
        return;
    std::set<int> rows;
    for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
        rows.insert(i.row());
    // With nothing selected the first row is taken; the check above has made sure that the list
    // has one.
    if (rows.empty())
        rows.insert(0);
    bool added = false;
    m_list->setUpdatesEnabled(false);
    // From the bottom up, so the rows above keep their positions.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        CHANNEL_DATA *rec = RowRecord(*it);
        const int split = rec ? RowSplit(*rec) : 0;
        if (!split)
            continue;
        CHANNEL_DATA *copy = m_model.AddRow(m_shown, rec->channel, std::max(1, rec->outputCount), true);
        copy->formats = rec->formats;
        copy->description = rec->description;
        copy->split = rec->split = split - 1;
        // Called once formats, description and split are set, so that they belong to the state the
        // copy starts from.
        copy->Baseline();
        const int row = m_list->InsertItem(*it, RowChannelText(rec->channel, rec->outputCount, rec->description,
                                                               false, false)
                                                     .c_str());
        // The record was added to the model before the list item, so a failed insert has to take
        // it out again, or the model would hold a row that the list doesn't show.
        if (row < 0) {
            m_model.RemoveRow(m_shown, rec->channel, copy);
            continue;
        }
        m_list->SetItemText(row, kColFormat, FormatChannelFormats(rec->formats).c_str());
        // Ties the new item to its record; the source row has moved down by one and keeps its own
        // pointer.
        m_list->SetItemData(row, reinterpret_cast<std::uintptr_t>(copy));
        added = true;
    }
    m_list->setUpdatesEnabled(true);
    if (added)
        m_modified = true;
}

// Disconnects the selected rows that RowSplit accepts and removes those whose channel has another
// row. Going from the bottom up keeps the smaller row numbers valid while items disappear.
void CSPathProcessorPage::OnDeleteRows()
{
    if (m_shown.empty())
        return;
    std::set<int> rows;
    for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
        rows.insert(i.row());
    bool any = false;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        CHANNEL_DATA *rec = RowRecord(*it);
        if (!rec || !RowSplit(*rec))
            continue;
        any = true;
        rec->connType = 0;
        rec->connDevice.clear();
        rec->connChannel = -1;
        // A channel keeps at least one row. With two rows of one channel selected, the lower is
        // deleted, then the upper is the last one left and only has its connection texts blanked.
        if (m_model.Rows(m_shown, rec->channel).size() >= 2) {
            // The item goes before its record, because it carries the record's pointer.
            m_list->DeleteItem(*it);
            m_model.RemoveRow(m_shown, rec->channel, rec);
        } else {
            for (int c : {kColType, kColDevice, kColConnChannel})
                m_list->SetItemText(*it, c, L"");
        }
    }
    if (any)
        m_modified = true;
}

std::list<std::shared_ptr<TVK_RESOURCE>> CSPathProcessorPage::ListedDevices() const
{
    auto out = CSPathPageBase::ListedDevices();
    // The cast also drops null entries and resources that are not devices, so the model tests
    // below always have a valid pointer.
    out.remove_if([](const std::shared_ptr<TVK_RESOURCE> &r) {
        auto *p = dynamic_cast<const BASE_DEVICE_RESOURCE *>(r.get());
        return !p || ContainsNoCase(p->model, MORAVIK_BARVO_MODEL) || isZyloVirtual(p);
    });
    return out;
}

void CSPathProcessorPage::ShowDevice(const std::shared_ptr<TVK_RESOURCE> &device)
{
    auto p = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(device);
    // Cleared before the type check, so ports held back for the previous device can't be appended
    // to another one.
    m_hidden.clear();
    m_status->clear();
    if (!p)
        return;
    const bool network = std::any_of(p->inport.begin(), p->inport.end(), [](const SPATH_INPUT_DYNAMIC &in) {
        return in.support.count(kOutMix) || in.support.count(kOutIpVideo4K) || in.support.count(kOutIpVideo);
    });
    m_addRows->setEnabled(network && !m_sheet->ReadOnly());
    m_delRows->setEnabled(network && !m_sheet->ReadOnly());
    // Sorts the device's own port list in place. This also brings ports appended by AfterWriteBack
    // back to their place: logic numbers 1, 3, 2 become 1, 2, 3.
    std::stable_sort(p->inport.begin(), p->inport.end(), [](const auto &a, const auto &b) { return a.logicno < b.logicno; });
    for (const auto &in : p->inport) {
        // These ports get no row, so they are kept aside whole for AfterWriteBack.
        if (in.support.count(kQuarterPic))
            m_hidden.push_back(in);
        else
            BuildRows(p->oid, in, false);
    }
    if (!p->commversion.empty())
        m_status->setText(Q((p->dispModel.empty() ? p->model : p->dispModel) + L" " +
                            TextOr(L"IDS_STR_VERSION", L"Version") + L": " + p->commversion));
}

// Appends the ports that have no rows, so that writing the rows back doesn't lose them. Their
// position at the end doesn't matter, since ShowDevice sorts by logicno.
void CSPathProcessorPage::AfterWriteBack(TVK_RESOURCE &device)
{
    auto &p = static_cast<PROCESSOR_RESOURCE &>(device);
    p.inport.insert(p.inport.end(), m_hidden.begin(), m_hidden.end());
}

void CSPathProcessorPage::LeftDevice(const std::wstring &id)
{
    // A processor carrying audio outputs is stored as soon as it is left.
    auto p = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(m_sheet->Catalog().Find(RT_PROCESSOR, id));
    // A processor that was only looked at is not in m_changed and is not stored.
    if (!p || m_sheet->ReadOnly() || !m_changed.count(id))
        return;
    if (std::any_of(p->outport.begin(), p->outport.end(), [](const auto &o) { return o.support.count(kOutAudio); }))
        m_sheet->SavePages({this}, nullptr);
}

void CSPathProcessorPage::AfterDeviceChosen()
{
    // On noxa processors an S-video signal takes the composite input after
    // its own, and a video signal the input before it: the pair follows.
    auto p = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(m_sheet->Catalog().Find(RT_PROCESSOR, m_shown));
    if (!p || p->ctrlstring.find(L"noxa") == std::wstring::npos)
        return;
    // These values are compared both with a signal's output and with the formats a row accepts.
    constexpr int kVideo = 1, kSVideo = 2;
    // Gives -1 for a missing record, a row not fed by a signal or a signal not found. A null
    // record therefore enters neither branch of the loop below.
    auto signalOutput = [this](const CHANNEL_DATA *r) {
        if (!r || r->connType != RT_SIGNAL)
            return -1;
        auto *sig = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(m_sheet->Catalog().Find(RT_SIGNAL, r->connDevice).get());
        return sig ? sig->output : -1;
    };
    // Doesn't check the record, so callers must have found the row's record first.
    auto clear = [this](int r) {
        CHANNEL_DATA *x = RowRecord(r);
        x->connType = 0;
        x->connDevice.clear();
        x->connChannel = -1;
        for (int c = kColType; c <= kColConnChannel; ++c)
            m_list->SetItemText(r, c, L"");
    };
    for (int r : m_selection) {
        CHANNEL_DATA *rec = RowRecord(r);
        const int out = signalOutput(rec);
        if (out == kSVideo) {
            CHANNEL_DATA *next = RowRecord(r + 1);
            // For example, S-video chosen on row 4 clears row 5 if that row takes video or mixed
            // input.
            if (next && (next->formats.count(kOutMix) || next->formats.count(kVideo)))
                clear(r + 1);
        } else if (out == kVideo) {
            CHANNEL_DATA *prev = RowRecord(r - 1);
            // A first row has no partner above it, and a partner already carrying a video signal
            // keeps it.
            if (!prev || !(prev->formats.count(kOutMix) || prev->formats.count(kSVideo)) || signalOutput(prev) == kVideo)
                continue;
            // A partner outside the selection is just cleared. If it was selected too, it takes
            // over this row's source, so both rows of the pair show the same device.
            if (!m_selection.count(r - 1)) {
                clear(r - 1);
            } else {
                prev->connType = rec->connType;
                prev->connDevice = rec->connDevice;
                prev->connChannel = -1;
                m_list->SetItemText(r - 1, kColType, m_list->GetItemText(r, kColType).c_str());
                m_list->SetItemText(r - 1, kColDevice, m_list->GetItemText(r, kColDevice).c_str());
                m_list->SetItemText(r - 1, kColConnChannel, L"");
            }
        }
    }
}

void CSPathProcessorPage::mouseDoubleClickEvent(QMouseEvent *event)
{
    CSPathPageBase::mouseDoubleClickEvent(event);
    if (!(event->modifiers() & Qt::ControlModifier) || m_showCounts)
        return;
    // The second double click with Ctrl switches the counts on, and the list is loaded again to
    // show them. The check above then ignores further ones, as nothing here switches them off.
    if (++m_ctrlDoubleClicks % 2 == 0) {
        m_showCounts = true;
        LoadDevices();
    }
}

void CSPathProcessorPage::OnRefresh()
{
    if (m_sheet->ReadOnly() || m_shown.empty())
        return;
    // Puts the edits made in the rows into the device before its ports are reloaded.
    WriteBack();
    const std::wstring id = m_shown;
    // Shared by both lambdas, because the first fills it and the second reads it, independently of
    // this call's locals.
    auto result = std::make_shared<std::pair<bool, Outcome>>();
    m_sheet->Run(
        [mgr = &m_sheet->GetSPathMgr(), id, result] { result->first = mgr->ReloadProcessorPorts(id, &result->second); },
        [this, id, result] {
            if (!result->second.ok && m_sheet->showResult)
                m_sheet->showResult(result->second);
            m_forced.insert(id);
            m_changed.insert(id);
            m_model.MarkChanged(id);
            // The index is saved before the page forgets its device, so that SelectDevice can
            // choose the same entry afresh and build rows from the reloaded ports.
            const int index = m_current;
            m_shown.clear();
            m_current = -1;
            SelectDevice(index);
            m_modified = true;
        });
}

void CSPathProcessorPage::resizeEvent(QResizeEvent *event)
{
    CSPathPageBase::resizeEvent(event);
    // Keeps the button at the list's right edge, 10 pixels above the bottom: at a height of 600 it
    // runs from 562 to 590.
    m_refresh->setGeometry(m_list->geometry().right() - 220, height() - 38, 220, 28);
}

// ---- Matrix page ---------------------------------------------------------------------------------

CSPathMatrixPage::CSPathMatrixPage(CSPathConfigSheet *sheet, QWidget *parent)
    : CSPathPageBase(sheet, RT_MATRIX, L"IDD_SPATHPAGE_MATRIX", parent)
{
    // Beyond this name the constructor only hands the matrix type and dialog id to the base page.
    setObjectName(QStringLiteral("SPathMatrixPage"));
}

} // namespace wallmgr::spath
