// The signal-polling properties dialog (see SignalPollingProperty.h).
#include "dialogs/SignalPollingProperty.h"

#include "PollingPlugin.h"

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_PluginKit/ResourceRequests.h>
#include <QCL_SignalCommon/SignalDrag.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>

#include <set>

namespace pollplugin {

namespace {

// Milliseconds. Given to each group enumeration of a drop and to the add or modify request of a
// save.
constexpr unsigned kRequestTimeoutMs = 3000;
constexpr wchar_t kDigits[] = L"0123456789";

// A rectangle of the dialog template in pixels.
QRect Dlu(int x, int y, int w, int h)
{
    // Position and size are converted separately, each as a pair, because horizontal and vertical
    // dialog units have different pixel sizes.
    const QSize origin = ui::DialogUnitsToPixels(x, y), size = ui::DialogUnitsToPixels(w, h);
    return QRect(origin.width(), origin.height(), size.width(), size.height());
}

// The whole text must be a number: "12a" and an empty field give 0, " 15 " gives 15. 99999999999
// fits the 64-bit parse and is clamped to 2147483647, while a number too long even for 64 bits
// fails the parse and gives 0.
int ToInt(const QString &text)
{
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 0; // what the design's integer conversion makes of non-digits
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// The signal plug-in's drag of this process (its format and payload class).
const CResourceDragData *SignalDrag(const QMimeData *data)
{
    // The payload is borrowed from the mime data, not owned here; dropEvent copies its resource
    // list before any work is posted.
    const CResourceDragData *payload =
        CResourceDragData::FromMime(data, GetDragDropFormatFromHelper(signalcommon::kSignalDragKey));
    if (!payload || !payload->Resources())
        return nullptr;
    // Type 3 is a signal and type 1 a group, the two kinds DropResources can turn into rows. A
    // payload of another type counts as no signal drag at all.
    return payload->ResourceType() == 3 || payload->ResourceType() == 1 ? payload : nullptr;
}

// The signalList of a group and its sub-groups in the master's order, each
// group asked once (master data holding a group inside itself ends there).
void CollectGroupSignals(const std::wstring &groupId, std::set<std::wstring> &visited,
                         std::vector<std::shared_ptr<TVK_RESOURCE>> &out, int depth = 0)
{
    // The depth is tested first, so a group cut off at the limit is not marked as visited and can
    // still be collected over a shorter path. A group already in the set adds nothing the second
    // time.
    if (depth >= kMaxGroupDepth || !visited.insert(groupId).second)
        return;
    const TVK_RES_TYPE type = 3;
    std::wstring group = groupId, end;
    TVK_RESOURCE_LIST list;
    if (static_cast<std::uint32_t>(EnumResourceByGroupSTL(&type, group, list, false, kRequestTimeoutMs, end)) != 0)
        return;
    for (const auto &r : list) {
        if (!r)
            continue;
        // Depth first: the signals of a sub-group land where the sub-group stands in the list. A
        // group listing s1, then G holding s2 and s3, then s4 gives s1, s2, s3, s4. A signal that
        // sits in two groups is added twice, since only groups are remembered.
        if (r->type == 1)
            CollectGroupSignals(r->oid, visited, out, depth + 1);
        else if (r->type == 3)
            out.push_back(r);
    }
}

} // namespace

// A grid row that also carries the signal it stands for. The visible name is only text: a save
// goes by this reference, so two signals of the same name stay distinct.
class CSignalPollingProperty::Row : public CMFCPropertyGridPropertyEx {
public:
    Row(const std::wstring &name, const QString &value, RowSignalRef ref, bool digitsOnly)
        : CMFCPropertyGridPropertyEx(name, QVariant(value), L"", 0, nullptr, nullptr, digitsOnly ? kDigits : nullptr),
          signal(std::move(ref))
    {
    }
    // Holds a record (rows loaded or dropped), or only an id (rows chosen in the combo), or
    // neither (a row just added by hand). RowSignal turns the three cases into one id, empty for
    // the last.
    RowSignalRef signal;
};

// Null in gives null out, so callers can pass the grid's current line without testing it first.
CSignalPollingProperty::Row *CSignalPollingProperty::AsRow(const CMFCPropertyGridProperty *row)
{
    // Only rows this dialog made are Rows: anything else names no signal.
    return dynamic_cast<Row *>(const_cast<CMFCPropertyGridProperty *>(row));
}

// ---- Life -------------------------------------------------------------------------------------------

CSignalPollingProperty::CSignalPollingProperty(int *minimum, int *maximum, int mode, std::wstring pollingId,
                                               bool readOnly, QWidget *parent)
    : CSUIDialog(parent), m_min(minimum), m_max(maximum), m_mode(mode), m_pollingId(std::move(pollingId)),
      m_readOnly(readOnly), m_record(std::make_shared<SIGNALPOLL_RESOURCE>()),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"signal polling dialog"))
{
    // Set before anything is loaded, because LoadPolling, FillFromPolling and FillSignalCombo may
    // already have something to tell while the dialog is being constructed.
    tell = [this](const std::wstring &text, const std::wstring &caption) {
        AskOrTell(this, text, caption, ui::MB_ICONINFORMATION);
    };
    // The limits are the caller's integers, read through the pointers for as long as the dialog
    // lives, so they must outlive it. With limits of 10 and 60 a default of 5 becomes 10 and one
    // of 90 becomes 60.
    if (m_defaultInterval < *m_min)
        m_defaultInterval = *m_min;
    if (m_defaultInterval > *m_max)
        m_defaultInterval = *m_max;
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_POLLING_PROPERTY", L"信号轮询属性")));
    setAcceptDrops(true);
    // The order matters: the later steps write into the controls, LoadPolling provides the record
    // FillFromPolling shows, and both may disable the OK button, which must exist by then.
    BuildControls();
    LoadPolling();
    if (m_readOnly)
        SetReadOnly();
    UpdateRange();
    FillFromPolling();
    FillSignalCombo();
}

// The worker's completion handlers capture this dialog and use its controls, so the worker is
// stopped first, while members and child widgets still exist.
CSignalPollingProperty::~CSignalPollingProperty() { m_worker->Stop(); }

void CSignalPollingProperty::BuildControls()
{
    const QSize size = ui::DialogUnitsToPixels(307, 205);
    resize(size);
    QWidget *c = Client();
    auto label = [c](const wchar_t *key, const wchar_t *fallback, QRect r) {
        auto *l = new CSUIStatic(c);
        l->SetWindowText(key ? Text(key, fallback) : std::wstring(fallback));
        l->setGeometry(r);
        l->setAttribute(Qt::WA_TransparentForMouseEvents); // its double click is the dialog's
        return l;
    };
    auto edit = [c](int id, QRect r, bool digits) {
        auto *e = new CSUIEdit(c);
        ui::SetCtrlId(e, id);
        e->setObjectName(QString::number(id));
        e->setGeometry(r);
        // The pattern also matches an empty text, so a field can be cleared while typing; ToInt
        // then reads it as 0.
        if (digits)
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        return e;
    };
    auto button = [this, c](int id, const wchar_t *key, const wchar_t *fallback, QRect r) {
        auto *b = new CSUIButton(c);
        ui::SetCtrlId(b, id);
        b->setObjectName(QString::number(id));
        b->setText(QString::fromStdWString(key ? Text(key, fallback) : std::wstring(fallback)));
        b->setGeometry(r);
        // Later code reaches the buttons through this map by id, so each must be entered before
        // the connections at the end and before SetReadOnly: indexing a missing id would yield a
        // null pointer.
        m_buttons[id] = b;
        return b;
    };
    label(L"IDC_STATIC_POLLING_NAME", L"名称", Dlu(7, 9, 36, 10));
    m_name = edit(kIdName, Dlu(46, 7, 190, 13), false);
    // The grid lies over the template's hidden placeholder.
    m_grid = new CMFCPropertyGridCtrlEx(c);
    m_grid->setGeometry(Dlu(7, 26, 230, 148));
    m_grid->EnableHeaderCtrl(true, Text(L"IDS_STR_SIGNAL_NAME", L"Signal name").c_str(),
                             Text(L"IDS_STR_LASTTIME", L"Seconds").c_str());
    m_grid->EnableDescriptionArea(false);
    m_grid->MarkModifiedProperties(true);
    button(kIdAdd, L"IDC_BUTTON_ADD", L"添加", Dlu(245, 26, 55, 14));
    button(kIdUp, L"IDC_BUTTON_UP_MOVE", L"上移", Dlu(245, 44, 55, 14));
    button(kIdDown, L"IDC_BUTTON_DOWN_MOVE", L"下移", Dlu(245, 62, 55, 14));
    button(kIdRemove, L"IDC_BUTTON_REMOVE", L"移除", Dlu(245, 80, 55, 14));
    m_minLabel = label(L"IDC_STATIC_MIN", L"Min:", Dlu(245, 104, 20, 10));
    m_minEdit = edit(kIdMin, Dlu(267, 102, 33, 13), true);
    m_maxLabel = label(L"IDC_STATIC_MAX", L"Max:", Dlu(245, 122, 20, 10));
    m_maxEdit = edit(kIdMax, Dlu(267, 120, 33, 13), true);
    // Hidden until a double click with Ctrl held calls ShowLimits.
    for (QWidget *w : std::initializer_list<QWidget *>{m_minLabel, m_minEdit, m_maxLabel, m_maxEdit})
        w->hide();
    m_minEdit->setText(QString::number(*m_min));
    m_maxEdit->setText(QString::number(*m_max));
    label(L"IDC_STATIC_DELAY_TIME", L"间隔时间（秒）", Dlu(7, 184, 62, 10));
    m_default = edit(kIdDefault, Dlu(70, 182, 40, 13), true);
    m_range = label(nullptr, L"3~7200s", Dlu(114, 184, 70, 10));
    button(kIdOk, L"IDOK", L"确定", Dlu(190, 182, 52, 14));
    button(kIdCancel, L"IDCANCEL", L"取消", Dlu(248, 182, 52, 14));

    m_combo = m_grid->CreateLeftCombo(nullptr, kIdCombo);
    // After the grid's own handling (which names the row): the row takes
    // the chosen entry's id.
    connect(m_combo, qOverload<int>(&QComboBox::activated), this, [this](int index) { ChooseComboSignal(index); });
    // A row is brought into the limits once its edit is finished and announced by the grid.
    connect(m_grid, &CMFCPropertyGridCtrl::PropertyChanged, this,
            [this](CMFCPropertyGridProperty *row) { ClampRow(row); });
    // Clamped when editing ends, not at each key: with a minimum of 3, typing 15 passes through 1,
    // which would otherwise be replaced at once.
    connect(m_default, &QLineEdit::editingFinished, this, [this] { ClampDefault(); });
    // The signal textEdited comes from the operator's typing only, so the setText calls above do
    // not write back. Each key changes the caller's integer at once, whichever way the dialog is
    // closed later; a cleared field stores 0.
    connect(m_minEdit, &QLineEdit::textEdited, this, [this](const QString &t) {
        *m_min = ToInt(t);
        UpdateRange();
    });
    connect(m_maxEdit, &QLineEdit::textEdited, this, [this](const QString &t) {
        *m_max = ToInt(t);
        UpdateRange();
    });
    connect(m_buttons[kIdAdd], &QPushButton::clicked, this, &CSignalPollingProperty::OnAddRow);
    connect(m_buttons[kIdUp], &QPushButton::clicked, this, &CSignalPollingProperty::MoveUp);
    connect(m_buttons[kIdDown], &QPushButton::clicked, this, &CSignalPollingProperty::MoveDown);
    connect(m_buttons[kIdRemove], &QPushButton::clicked, this, &CSignalPollingProperty::RemoveRow);
    connect(m_buttons[kIdOk], &QPushButton::clicked, this, &CSignalPollingProperty::OnOK);
    connect(m_buttons[kIdCancel], &QPushButton::clicked, this, &QDialog::reject);
}

// Null for an id without a button; looking up with find keeps the map unchanged, which indexing
// would not.
CSUIButton *CSignalPollingProperty::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

bool CSignalPollingProperty::Busy() const { return m_worker->Busy(); }

void CSignalPollingProperty::SetReadOnly()
{
    // Cancel stays enabled so the dialog can be closed. Drops are refused separately by the drag
    // handlers and AddSignalRows, which test m_readOnly themselves.
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_default, m_buttons[kIdOk], m_buttons[kIdAdd],
                                                       m_buttons[kIdUp], m_buttons[kIdDown], m_buttons[kIdRemove]})
        w->setEnabled(false);
}

// ---- Loading ----------------------------------------------------------------------------------------

void CSignalPollingProperty::LoadPolling()
{
    // Mode 1 makes a new list: nothing is looked up, and the interval field gets the default
    // already brought into the limits. If the factory yields no polling record, the blank one from
    // the constructor stays in use.
    if (m_mode == 1) {
        pluginkit::CSignalPoolFactory factory;
        auto fresh = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(factory.CreateResource(L"", L""));
        if (fresh)
            m_record = fresh;
        m_record->type = kPollingType;
        m_record->name.clear();
        m_default->setText(QString::number(m_defaultInterval));
        return;
    }
    std::shared_ptr<TVK_RESOURCE> detail;
    if (const LocalLookup found = LookUpLocalResourceDetailByID(kPollingType, m_pollingId, detail);
        found != LocalLookup::kFound || !detail) {
        // Remembered besides disabling the button: SendPolling tests it too, so a save started in
        // another way still sends nothing. The two causes get different texts, as a list that was
        // not read may still exist.
        m_missing = true;
        Inform(found == LocalLookup::kNotRead
                   ? Text(L"IDS_ERROR_POLLINGUNREAD",
                          L"The polling list could not be read from the master: close this window and open it again.")
                   : Text(L"IDS_ERROR_GETPLANDETAILINFO", L"The polling list could not be found."));
        // Nothing to save: an empty record must never reach the master.
        m_buttons[kIdOk]->setEnabled(false);
        return;
    }
    // The dialog edits a clone, so a cancelled edit does not change the record the look-up
    // returned.
    pluginkit::CSignalPoolFactory factory;
    if (auto copy = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(factory.CloneResource(detail.get())))
        m_record = copy;
}

void CSignalPollingProperty::FillFromPolling()
{
    m_name->setText(QString::fromStdWString(m_record->name));
    // For a new list LoadPolling has already filled the field with the default interval.
    if (m_mode != 1)
        m_default->setText(QString::number(m_record->interval));
    // Each item ends in one of three ways: a row, a silent drop because the signal is gone, or a
    // count here because it could not be read. Five items with one gone and one unread give three
    // rows and a count of 1, and that count alone blocks saving.
    int unread = 0;
    for (const SIGNALPOLL_ITEM &item : m_record->items) {
        std::shared_ptr<TVK_RESOURCE> signal;
        const LocalLookup found = LookUpLocalResourceByID(3, item.signalId, signal);
        if (found == LocalLookup::kNotRead) {
            ++unread; // maybe there still: the list shown is not whole
            continue;
        }
        if (found != LocalLookup::kFound || !signal)
            continue; // the signal is gone: no row, and the save drops it
        CMFCPropertyGridProperty *row = AppendRow(signal->name, QString::number(item.interval), {signal, {}}, true);
        // In mode 0 the rows are for viewing only.
        row->Enable(m_mode != 0);
    }
    if (m_grid->GetPropertyCount() > 0)
        m_grid->SetCurSel(m_grid->GetProperty(0));
    if (unread == 0)
        return;
    // A save would store the list without the signals that could not be
    // read: refused until the list is read whole.
    m_unreadSignals = true;
    // The flag set above is tested again in OnOK, so the refusal does not depend on the button's
    // state alone.
    m_buttons[kIdOk]->setEnabled(false);
    Inform(ui::FormatLangText(Text(L"IDS_ERROR_POLLINGSIGNALSUNREAD",
                               L"%d signals of this polling list could not be read from the master: they are not "
                               L"shown, and the list cannot be saved until it is read whole. Close this window "
                               L"and open it again."),
                          {static_cast<long long>(unread)}));
}

void CSignalPollingProperty::FillSignalCombo()
{
    // Runs at construction and again before each row added by hand, so the choice follows the
    // signals known at that moment. Old entries go first: after a failed read the combo is empty
    // rather than out of date.
    m_combo->clear();
    std::list<std::shared_ptr<TVK_RESOURCE>> signalList;
    // Signals that could not be read are said: an empty choice would read
    // as a system without signals.
    if (const std::uint64_t read = EnumLocalResourceByType(3, signalList); (read & 0xFFFFFFFFu) != 0) {
        tell(ReadFailureText(Text(L"IDS_STR_UNREAD_SIGNAL", L"The signals could not be read from the master: %s"), read),
             Text(L"IDS_STR_INFORMATION", L"Information"));
        return;
    }
    // A combo box has a standard item model unless another was set, and only that model can take
    // all rows in one call.
    auto *model = qobject_cast<QStandardItemModel *>(m_combo->model());
    if (!model) { // a model set from outside: filled as the combo fills it
        for (const auto &s : signalList)
            if (s)
                m_combo->addItem(QString::fromStdWString(s->name), QString::fromStdWString(s->oid));
        m_combo->setCurrentIndex(-1);
        return;
    }
    // The entries the combo's own insertion makes, in one insertion: one at
    // a time, each new row was announced to the combo and its list view (a
    // timer started and stopped per signal), and the heap left behind by a
    // dialog of thousands of signals slowed the first drop onto it.
    QList<QStandardItem *> entries;
    entries.reserve(static_cast<qsizetype>(signalList.size()));
    for (const auto &s : signalList)
        if (s) {
            auto *entry = new QStandardItem(QString::fromStdWString(s->name));
            // The id is kept under the user role, where itemData looks by default;
            // ChooseComboSignal reads it back from there.
            entry->setData(QString::fromStdWString(s->oid), Qt::UserRole);
            entries.append(entry);
        }
    // The model takes ownership of the entries.
    model->invisibleRootItem()->appendRows(entries);
    // A combo box makes its first entry current when an empty one is filled. Without this it would
    // show a signal nobody has chosen.
    m_combo->setCurrentIndex(-1);
}

// ---- Limits -----------------------------------------------------------------------------------------

std::wstring CSignalPollingProperty::RangeText() const { return m_range->GetWindowText(); }

void CSignalPollingProperty::UpdateRange()
{
    // Limits of 3 and 7200 show as "3 ~ 7200(s)", replacing the text the label was created with.
    m_range->SetWindowText(QString::asprintf("%d ~ %d(s)", *m_min, *m_max).toStdWString());
    m_range->update();
}

void CSignalPollingProperty::ClampDefault()
{
    // With limits of 3 and 7200 an empty field counts as 0 and becomes 3, and 9000 becomes 7200. A
    // value within the limits leaves the text as typed.
    const int value = ToInt(m_default->text());
    if (value < *m_min)
        m_default->setText(QString::number(*m_min));
    else if (value > *m_max)
        m_default->setText(QString::number(*m_max));
}

void CSignalPollingProperty::ClampRow(CMFCPropertyGridProperty *row)
{
    if (!row)
        return;
    const int value = ToInt(row->GetValue().toString());
    if (value < *m_min)
        row->SetValue(QString::number(*m_min));
    else if (value > *m_max)
        row->SetValue(QString::number(*m_max));
}

void CSignalPollingProperty::ShowLimits()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_minLabel, m_minEdit, m_maxLabel, m_maxEdit})
        w->show();
}

void CSignalPollingProperty::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on a label arrives here as well, since the labels let mouse events through.
    if (event->modifiers() & Qt::ControlModifier)
        ShowLimits();
    CSUIDialog::mouseDoubleClickEvent(event);
}

// ---- Rows -------------------------------------------------------------------------------------------

std::vector<CMFCPropertyGridProperty *> CSignalPollingProperty::Rows() const
{
    // In grid order, top to bottom. OnOK stores the items in this order, so moving a row changes
    // the saved sequence.
    std::vector<CMFCPropertyGridProperty *> rows;
    for (int i = 0; i < m_grid->GetPropertyCount(); ++i)
        rows.push_back(m_grid->GetProperty(i));
    return rows;
}

std::wstring CSignalPollingProperty::RowSignal(const CMFCPropertyGridProperty *row) const
{
    const Row *r = AsRow(row);
    if (!r)
        return {};
    // The record wins over the id, so whoever gives a row a new id must also clear its record.
    return r->signal.record ? r->signal.record->oid : r->signal.id;
}

CMFCPropertyGridProperty *CSignalPollingProperty::AppendRow(const std::wstring &name, const QString &value,
                                                            RowSignalRef signal, bool digitsOnly, bool layOut)
{
    // The row passes to the grid, and RemoveRow deletes it there; the returned pointer is only
    // borrowed. A caller that turns layOut off must call AdjustLayout after its last row.
    auto *row = new Row(name, value, std::move(signal), digitsOnly);
    m_grid->AddProperty(row, layOut, layOut);
    return row;
}

void CSignalPollingProperty::AddSignalRows(const std::vector<std::shared_ptr<TVK_RESOURCE>> &signalList)
{
    if (signalList.empty() || m_readOnly)
        return;
    // Read once, so every row of the batch gets the same interval. After a drop of groups this is
    // the field's content when the worker has answered, not at the moment of the drop.
    const QString value = m_default->text();
    // One layout for the whole batch: laying the rows out after each one
    // made a drop of a large group quadratic. Rows added without a layout
    // paint nothing, so updates need not be switched off meanwhile (doing so
    // and on again walked every child of the grid).
    CMFCPropertyGridProperty *first = nullptr;
    // Signals already in the grid are not filtered out: dropping one again gives it a further row
    // with its own interval.
    for (const auto &s : signalList) {
        if (!s)
            continue;
        CMFCPropertyGridProperty *row = AppendRow(s->name, value, {s, {}}, true, false);
        if (!first)
            first = row;
    }
    m_grid->AdjustLayout();
    // The first new row is selected, not the last, so the operator starts at the top of what was
    // added. A batch of null entries leaves the selection alone.
    if (first) {
        m_grid->VScrollEnd();
        m_grid->SetCurSel(first);
    }
    m_grid->viewport()->update();
}

void CSignalPollingProperty::OnAddRow()
{
    FillSignalCombo();
    // The row names no signal until one is chosen in the combo shown over it; OnOK refuses the
    // list while such a row remains.
    CMFCPropertyGridProperty *row = AppendRow(L"", QString::number(kDefaultInterval), {}, false);
    m_grid->VScrollEnd();
    m_grid->SetCurSel(row);
    m_grid->ShowComboAtLeft(row, m_grid->LeftCombo());
}

void CSignalPollingProperty::ChooseComboSignal(int index)
{
    CMFCPropertyGridProperty *row = m_grid->GetCurEditLine();
    Row *chosen = AsRow(row);
    if (!chosen || index < 0 || index >= m_combo->count())
        return;
    // The whole reference is replaced, record included. If a row dropped as signal A kept its
    // record, RowSignal would go on returning A after B was chosen, and the save would store A
    // under the name of B.
    chosen->signal = {nullptr, m_combo->itemData(index).toString().toStdWString()};
    row->SetName(m_combo->itemText(index).toStdWString(), true);
}

void CSignalPollingProperty::MoveUp()
{
    if (CMFCPropertyGridProperty *row = m_grid->GetCurSel())
        m_grid->MoveUp(row);
}

void CSignalPollingProperty::MoveDown()
{
    if (CMFCPropertyGridProperty *row = m_grid->GetCurSel())
        m_grid->MoveDown(row);
}

void CSignalPollingProperty::RemoveRow()
{
    if (CMFCPropertyGridProperty *row = m_grid->GetCurSel()) {
        m_grid->DeleteProperty(row);
        // The deleted row must not be used any more; the selection goes to the first row, if there
        // is one.
        if (m_grid->GetPropertyCount() > 0)
            m_grid->SetCurSel(m_grid->GetProperty(0));
    }
    // The combo may still lie over the place of the row just removed.
    m_combo->hide();
}

// ---- Drops of signalList -------------------------------------------------------------------------------

void CSignalPollingProperty::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_readOnly && SignalDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore(); // another format, or data of another process
}

void CSignalPollingProperty::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_readOnly && SignalDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CSignalPollingProperty::dropEvent(QDropEvent *event)
{
    // A read-only dialog treats every drop like foreign data: no payload, event ignored.
    const CResourceDragData *payload = m_readOnly ? nullptr : SignalDrag(event->mimeData());
    if (!payload) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    DropResources(std::vector<std::shared_ptr<TVK_RESOURCE>>(payload->Resources()->begin(), payload->Resources()->end()));
}

void CSignalPollingProperty::DropResources(const std::vector<std::shared_ptr<TVK_RESOURCE>> &dropped)
{
    // One group among the dropped resources sends the whole drop to the worker, so that signals
    // and group contents keep their common order. Signals alone need no request and become rows
    // before this call returns.
    const bool groups = std::any_of(dropped.begin(), dropped.end(), [](const auto &r) { return r && r->type == 1; });
    if (!groups) {
        std::vector<std::shared_ptr<TVK_RESOURCE>> signalList;
        for (const auto &r : dropped)
            if (r && r->type == 3)
                signalList.push_back(r);
        AddSignalRows(signalList);
        m_grid->setFocus();
        m_name->setFocus();
        emit DropDone();
        return;
    }
    // Groups are asked of the master: on the worker, in the dropped order.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The work captures the dropped list by value, because it may run after this call has
    // returned, and it touches no control. Rows are added only in the completion handler.
    const bool posted = m_worker->Post<std::shared_ptr<std::vector<std::shared_ptr<TVK_RESOURCE>>>>(
        [dropped] {
            auto out = std::make_shared<std::vector<std::shared_ptr<TVK_RESOURCE>>>();
            // One set for the whole drop: if group A holds B and both are dropped, B's signals are
            // added once, at whichever place B is reached first.
            std::set<std::wstring> visited;
            for (const auto &r : dropped) {
                if (!r)
                    continue;
                if (r->type == 1)
                    CollectGroupSignals(r->oid, visited, *out);
                else if (r->type == 3)
                    out->push_back(r);
            }
            return out;
        },
        [this](std::shared_ptr<std::vector<std::shared_ptr<TVK_RESOURCE>>> signalList) {
            // Undoes the one wait cursor set before posting. Override cursors stack, so each needs
            // exactly one restore.
            QGuiApplication::restoreOverrideCursor();
            AddSignalRows(*signalList);
            m_grid->setFocus();
            m_name->setFocus();
            emit DropDone();
        });
    // Nothing was queued, so the completion handler will not restore the cursor.
    if (!posted)
        QGuiApplication::restoreOverrideCursor();
}

void CSignalPollingProperty::Inform(const std::wstring &text)
{
    // The callback can be replaced from outside, and calling an empty one would throw.
    if (tell)
        tell(text, Text(L"IDS_STR_INFORMATION", L"Information"));
}

// ---- Saving -----------------------------------------------------------------------------------------

void CSignalPollingProperty::OnOK()
{
    const std::wstring name = m_name->text().trimmed().toStdWString();
    // Blanks at both ends do not count, so a name of blanks only is refused. The length is in
    // UTF-16 units: a character outside the basic plane counts as two.
    if (name.empty() || QString::fromStdWString(name).size() > kMaxNameChars) {
        Inform(Text(L"IDS_ERROR_POLLINGNAMEEMPTY", L"The name must have 1 to 128 characters."));
        m_name->setFocus();
        return;
    }
    if (m_unreadSignals) {
        Inform(Text(L"IDS_ERROR_POLLINGNOTWHOLE",
                    L"The polling list is not saved: some of its signals could not be read from the master, and "
                    L"it would be stored without them."));
        return;
    }
    // Collected apart from the record, which changes only after every row has passed. A refusal
    // halfway leaves the record as it was.
    std::list<SIGNALPOLL_ITEM> items;
    for (CMFCPropertyGridProperty *row : Rows()) {
        SIGNALPOLL_ITEM item;
        item.signalId = RowSignal(row);
        std::shared_ptr<TVK_RESOURCE> signal;
        // A row without an id is not looked up; it takes the not-found path below. The record
        // found is needed only to prove that the signal exists, the id being what is stored.
        const LocalLookup found =
            item.signalId.empty() ? LocalLookup::kNotFound : LookUpLocalResourceByID(3, item.signalId, signal);
        // Tested before the not-found case, so a failed read is not reported as a row without a
        // signal. The row is selected first to show the operator which one is meant.
        if (found == LocalLookup::kNotRead) {
            m_grid->SetCurSel(row);
            Inform(Text(L"IDS_ERROR_POLLINGROWUNREAD",
                        L"The signal of the selected row could not be read from the master: the list is not "
                        L"saved. Try again."));
            return;
        }
        if (found != LocalLookup::kFound || !signal) {
            // A row naming no signal would poll nothing.
            m_grid->SetCurSel(row);
            Inform(Text(L"IDS_ERROR_POLLINGITEMNOSIGNAL", L"A row names no signal."));
            return;
        }
        // The stored interval is unsigned: without the lower bound of 0 a value of -5 would become
        // 4294967291.
        item.interval = static_cast<std::uint32_t>(std::max(ToInt(row->GetValue().toString()), 0));
        items.push_back(std::move(item));
    }
    m_record->name = name;
    m_record->interval = static_cast<std::uint32_t>(std::max(ToInt(m_default->text()), 0));
    m_record->items = std::move(items);
    SendPolling();
}

void CSignalPollingProperty::SendPolling()
{
    // Only modes 1 (add) and 2 (modify) send anything; in any other mode OK just closes the
    // dialog.
    if (m_mode != 1 && m_mode != 2) {
        accept();
        return;
    }
    if (m_missing)
        return;
    // The worker gets its own copy, so the dialog can go on using its record while the request
    // runs.
    auto copy = std::make_shared<SIGNALPOLL_RESOURCE>(*m_record);
    const int mode = m_mode;
    m_buttons[kIdOk]->setEnabled(false); // one request at a time
    const bool posted = pluginkit::PostResourceRequest(
        *m_worker,
        [copy, mode](std::wstring &end) {
            const TVK_RES_TYPE type = kPollingType;
            const TVK_RESOURCE_LIST list{copy};
            // Mode 1 adds the list, with an empty group id; mode 2 modifies the existing one.
            return mode == 1 ? AddResourceSTL_s(&type, L"", list, end, kRequestTimeoutMs)
                             : ModifyResourceSTLEx(&type, list, end, kRequestTimeoutMs);
        },
        [this](const pluginkit::ResourceOutcome &o) {
            // Enabled again whatever the outcome, so after a failure the dialog stays open with
            // its rows and the operator can try once more.
            m_buttons[kIdOk]->setEnabled(!m_readOnly);
            if (!o.Ok())
                ShowResourceErrors(o.code, o.errors);
            // Sent before the dialog closes, so listeners learn the result while it is still open.
            // A failure is announced too, but does not close it.
            emit SaveDone(o.Ok());
            if (o.Ok())
                accept();
        },
        kRequestTimeoutMs);
    // No request was queued and so no outcome will arrive: the button is given back here, or it
    // would stay disabled.
    if (!posted)
        m_buttons[kIdOk]->setEnabled(!m_readOnly);
}

} // namespace pollplugin
