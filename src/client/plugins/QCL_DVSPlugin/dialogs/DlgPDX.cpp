// The box dialog (see DlgPDX.h).
#include "dialogs/DlgPDX.h"
#include "dialogs/DvsPlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_PluginKit/ResourceRequests.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QLabel>
#include <algorithm>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace dvsplugin {

namespace {

// The same limit goes to the add or modify call and to the posted request around it.
constexpr unsigned kTimeoutMs = 3000;
// Layout in client coordinates: a label column and a control column; rows
// of the outputs below the output count, one list height and 8 pixels apart.
constexpr int kLabelX = 16, kLabelW = 110, kControlX = 130, kControlRight = 430, kKindW = 100, kRowH = 28,
              kRowGap = 8, kCountY = 124, kClientW = 450, kButtonW = 110, kButtonH = 30;

// "a.b.c.d" into the address control; anything else leaves it empty.
void SetIpText(CSUIIpAddress *ip, const std::wstring &text)
{
    // Exactly four parts are needed: "1.2.3" gives three and leaves the control untouched.
    const QStringList parts = QString::fromStdWString(text).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return;
    std::uint8_t b[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = parts[i].toInt(&ok);
        // An empty or non-numeric part fails through ok, and a part such as 256 fails the range,
        // so the narrowing cast below cannot lose bits. The control is set only after all four
        // parts passed, never with half an address.
        if (!ok || v < 0 || v > 255)
            return;
        b[i] = static_cast<std::uint8_t>(v);
    }
    ip->SetAddress(b[0], b[1], b[2], b[3]);
}

} // namespace

namespace {

// Used both for the notice after a failed wall read and for the refusal in OnSave, so the user
// sees the same sentence twice for one cause.
std::wstring UnreadWallsText(std::uint64_t read)
{
    return ReadFailureText(Text(L"IDS_STR_UNREAD_WALL", L"The walls could not be read from the master: %s"), read);
}

} // namespace

// A non-null box is kept itself, not copied, so OnSave writes into the caller's record before the
// master answers; null gives a fresh record. An empty oid means adding, any other modifying.
// m_modify is initialised from m_box, so m_box must be declared before it in the class.
CDlgPDX::CDlgPDX(std::shared_ptr<DVS_RESOURCE> box, QWidget *parent)
    : CSUIDialog(parent), m_box(box ? std::move(box) : std::make_shared<DVS_RESOURCE>()), m_modify(m_box->oid.size() > 0),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"distribution box dialog"))
{
    // The key doubles as the fallback text, which lets callers pass a finished sentence such as
    // the one from UnreadWallsText instead of a key.
    warn = [this](const std::wstring &key) {
        const std::wstring text = Text(key.c_str(), key.c_str());
        const std::wstring caption = Text(L"IDS_STR_INFORMATION", L"Information");
        CSUIMsgBox(this, text.c_str(), caption.c_str(), 0);
    };
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowErrorResSUIWnd(code, &list, nullptr, false, &ResultLanguage());
    };

    setWindowTitle(QText(L"IDC_PLUGIN_NAME_PDX", L"Distribution box"));
    QWidget *client = Client();
    struct LabelRow {
        int id, y;
        const wchar_t *key, *fallback;
    };
    for (const LabelRow &l : {LabelRow{IDC_PDX_NAME_LABEL, 16, L"IDC_STATIC_NAME", L"Name:"},
                              LabelRow{IDC_PDX_IP_LABEL, 52, L"IDC_STATIC_IP", L"IP:"},
                              LabelRow{IDC_PDX_PORT_LABEL, 88, L"IDC_STATIC_PORT", L"Port:"},
                              LabelRow{IDC_PDX_COUNT_LABEL, kCountY, L"IDC_STATIC_PORT2", L"Outputs:"}}) {
        auto *label = Named(new QLabel(QText(l.key, l.fallback), client), l.id);
        label->setGeometry(kLabelX, l.y, kLabelW, kRowH);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    m_name = Named(new QLineEdit(client), IDC_PDX_NAME);
    m_name->setGeometry(kControlX, 16, kControlRight - kControlX, kRowH);
    m_ip = Named(new CSUIIpAddress(client), IDC_PDX_IP);
    m_ip->setGeometry(kControlX, 52, kControlRight - kControlX, kRowH);
    m_port = Named(new QLineEdit(client), IDC_PDX_PORT);
    m_port->setGeometry(kControlX, 88, kControlRight - kControlX, kRowH);
    m_port->setMaxLength(5);
    // Empty input is accepted here, and so is 99999; OnSave checks for both.
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_port));
    m_count = Named(new CSUIComboBox(client), IDC_PDX_COUNT);
    m_count->setGeometry(kControlX, kCountY, kControlRight - kControlX, kRowH);
    for (int i = 1; i <= kMaxOutputs; ++i)
        m_count->addItem(QString::number(i));
    // A combo box selects its first item when filled, so the choice is cleared to make the user
    // pick a count. This happens before the signal is connected and builds no rows.
    m_count->setCurrentIndex(-1);
    const std::wstring saveText = Text(L"ID_SAVE_EXIT", L"Save");
    m_save = new CSUIButton(client);
    m_save->CreateBtn(QRect(kControlRight - kButtonW, 0, kButtonW, kButtonH), client, IDC_PDX_SAVE, saveText.c_str(),
                      ui::BS_PUSHBUTTON);
    m_save->setObjectName(QString::number(IDC_PDX_SAVE));
    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    // Must be connected before LoadRecord, which relies on the index change to build the rows.
    connect(m_count, &QComboBox::currentIndexChanged, this, [this](int) { BuildRows(); });
    // Relayout moves the save button, so it can run only once that button exists; BuildRows calls
    // it too.
    Relayout();
    if (m_modify)
        LoadRecord();
}

// The answer callback captures this, so the worker is stopped while the members it would touch
// still exist.
CDlgPDX::~CDlgPDX() { m_worker->Stop(); }

CSUIComboBox *CDlgPDX::KindBox(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[static_cast<std::size_t>(row)].kind : nullptr;
}

CSUIComboBox *CDlgPDX::WallBox(int row) const
{
    // Null as well when the row currently shows the text field, since the cast then fails;
    // OtherEdit is the counterpart for that case.
    return row >= 0 && row < RowCount() ? qobject_cast<CSUIComboBox *>(m_rows[static_cast<std::size_t>(row)].value)
                                        : nullptr;
}

QLineEdit *CDlgPDX::OtherEdit(int row) const
{
    return row >= 0 && row < RowCount() ? qobject_cast<QLineEdit *>(m_rows[static_cast<std::size_t>(row)].value)
                                        : nullptr;
}

QLabel *CDlgPDX::RowLabel(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[static_cast<std::size_t>(row)].label : nullptr;
}

// ---- Loading ----------------------------------------------------------------------------------------

void CDlgPDX::LoadRecord()
{
    m_name->setText(QString::fromStdWString(m_box->name));
    const std::wstring &control = m_box->ctrlstring;
    // Only a colon with something before it counts: "a.b.c.d:80" fills both fields, while ":80" or
    // a text without a colon leaves both empty.
    if (const auto colon = control.find(L':'); colon != std::wstring::npos && colon > 0) {
        SetIpText(m_ip, control.substr(0, colon));
        m_port->setText(QString::fromStdWString(control.substr(colon + 1)));
    }
    // The model holds the output count as text: "4" selects index 3 and so builds four rows. A
    // text that is no number reads as 0 and leaves the dialog without rows. This has to come
    // before the loop below, which needs the rows.
    const int n = QString::fromStdWString(m_box->model).toInt();
    if (n > 0 && n <= kMaxOutputs)
        m_count->setCurrentIndex(n - 1); // builds the rows
    for (const auto &[key, value] : m_box->extra) {
        const int row = QString::fromStdWString(key).toInt() - IDC_PDX_VALUE0;
        CSUIComboBox *kind = KindBox(row);
        // Keys that belong to no shown row are skipped, and the kind list must hold both entries
        // before index 1 may be selected.
        if (!kind || kind->count() <= 1)
            continue;
        // The kind is taken from the value itself, not from its stored label, so it does not
        // depend on the language the label was saved in.
        const int want = value.find(L"RT_WALL.") != std::wstring::npos ? 0 : 1;
        // Setting the index a combo box already has emits no signal, so the value control is then
        // rebuilt by a direct call.
        if (kind->currentIndex() == want)
            OnKindChanged(row);
        else
            kind->setCurrentIndex(want); // rebuilds the value control
    }
}

// ---- Rows -------------------------------------------------------------------------------------------

void CDlgPDX::BuildRows()
{
    // The widgets are children of the client area and would stay visible there if only the list
    // were cleared. All rows are rebuilt on each count change, with values read from the record
    // again, so unsaved entries are not carried over.
    for (Row &r : m_rows) {
        delete r.label;
        delete r.kind;
        delete r.value;
    }
    m_rows.clear();
    // With nothing selected the index is -1, which gives 0 rows.
    const int n = m_count->currentIndex() + 1;
    QWidget *client = Client();
    const QString out = QText(L"IDS_STR_OUT", L"Output "), dev = QText(L"IDS_STR_DEV", L" device");
    for (int i = 0; i < n; ++i) {
        // Each row lies 36 pixels below the one before: row 0 at 124 + 36 = 160, row 1 at 196.
        const int y = kCountY + (i + 1) * (kRowH + kRowGap);
        Row row;
        row.label = Named(new QLabel(out + QString::number(i + 1) + dev + QLatin1Char(':'), client), IDC_PDX_ROW_LABEL);
        row.label->setGeometry(kLabelX - 30, y, kLabelW + 30, kRowH);
        row.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.label->show();
        row.kind = Named(new CSUIComboBox(client), IDC_PDX_KIND0 + i);
        row.kind->setGeometry(kControlX, y, kKindW, kRowH);
        row.kind->addItem(QText(L"IDS_STR_WALL", L"Wall"));
        row.kind->addItem(QText(L"IDS_STR_OTHER", L"Other"));
        row.kind->setCurrentIndex(0);
        row.kind->show();
        // The row must be in the list before OnKindChanged runs, because that looks it up by index
        // and returns early for an unknown one.
        m_rows.push_back(row);
        connect(row.kind, &QComboBox::currentIndexChanged, this, [this, i](int) { OnKindChanged(i); });
        OnKindChanged(i); // every row starts as a wall choice
    }
    Relayout();
}

// Gives the part after the first colon: "Wall:RT_WALL.x" becomes "RT_WALL.x" and "Other:a:b"
// becomes "a:b"; without a colon the whole text is returned. The index operator adds an empty
// entry for a missing key. LoadRecord may call this while looping over the same map, as inserting
// does not invalidate map iterators.
std::wstring CDlgPDX::StoredValue(int row)
{
    const std::wstring &stored = m_box->extra[std::to_wstring(IDC_PDX_VALUE0 + row)];
    const auto colon = stored.find(L':');
    return colon == std::wstring::npos ? stored : stored.substr(colon + 1);
}

// Replaces the row's value control by the one its kind needs, a text field for index 1 or else a
// wall list, and fills it from the record. The kind box that sent the signal is kept; only the
// value control is deleted.
void CDlgPDX::OnKindChanged(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    Row &r = m_rows[static_cast<std::size_t>(row)];
    const QRect kind = r.kind->geometry();
    // QRect::right() is the last pixel inside, hence the + 1; 6 is the gap. With the kind box at
    // 130 and 100 wide, the value starts at 236 and is 194 wide.
    const QRect rect(kind.right() + 1 + 6, kind.top(), kControlRight - (kind.right() + 1 + 6), kind.height());
    delete r.value;
    r.value = nullptr;
    const std::wstring stored = StoredValue(row);
    const int id = IDC_PDX_VALUE0 + row;
    if (r.kind->currentIndex() == 1) {
        auto *edit = Named(new QLineEdit(Client()), id);
        // A row switched from a wall to the other kind starts empty rather than showing the wall's
        // id.
        if (stored.find(L"RT_WALL.") == std::wstring::npos)
            edit->setText(QString::fromStdWString(stored));
        r.value = edit;
    } else {
        auto *walls = Named(new CSUIComboBox(Client()), id);
        std::list<std::shared_ptr<TVK_RESOURCE>> list;
        // Only the low 32 bits decide whether the read failed. The walls are read anew for each
        // row that is built.
        if (const std::uint64_t read = EnumLocalResourceByType(RT_WALL, list); (read & 0xFFFFFFFFu) != 0) {
            // Said once the dialog is up (rows are built while it is made).
            if (m_wallsUnread == 0)
                QMetaObject::invokeMethod(
                    this,
                    [this, read] {
                        if (warn)
                            warn(UnreadWallsText(read));
                    },
                    Qt::QueuedConnection);
            // Set after the test above, and kept because OnSave refuses wall bindings while it is
            // not 0.
            m_wallsUnread = read;
        } else {
            m_wallsUnread = 0;
        }
        int select = 0;
        for (const auto &w : list) {
            if (!w)
                continue;
            // The count before adding is the index the wall is about to get; a position in the
            // source list would be off once a null entry was skipped. Without a match the first
            // wall is selected.
            if (w->oid == stored)
                select = walls->count();
            walls->addItem(QString::fromStdWString(w->name), QString::fromStdWString(w->oid));
        }
        if (walls->count() > 0)
            walls->setCurrentIndex(select);
        r.value = walls;
    }
    r.value->setGeometry(rect);
    r.value->show();
}

void CDlgPDX::Relayout()
{
    // Without rows the content ends at 152, giving a height of 224 and the button at 173; with two
    // rows it ends at 224, giving 296 and 245.
    const int lastBottom = m_rows.empty() ? kCountY + kRowH : m_rows.back().kind->geometry().bottom() + 1;
    const int height = lastBottom + 72;
    // An earlier minimum size would otherwise keep the dialog from shrinking when fewer outputs
    // are chosen.
    setMinimumSize(0, 0);
    resize(kClientW, height);
    m_save->setGeometry(m_save->x(), height - 21 - kButtonH, kButtonW, kButtonH);
    update();
}

// ---- Saving -----------------------------------------------------------------------------------------

bool CDlgPDX::OnSave()
{
    // One save at a time: a second click while a request is running changes nothing in the record.
    if (m_worker->Busy())
        return false;
    const std::wstring name = m_name->text().toStdWString();
    // Blank fields read as 0, as the address control reports them: a blank
    // control is "0.0.0.0".
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    m_ip->GetAddress(a, b, c, d);
    const std::wstring ip = std::to_wstring(a) + L"." + std::to_wstring(b) + L"." + std::to_wstring(c) + L"." +
                            std::to_wstring(d);
    const std::wstring port = m_port->text().toStdWString();
    const int portValue = m_port->text().toInt();
    const std::wstring count = m_count->currentText().toStdWString();
    // The checks follow the order of the fields, and only the first failure is told. The record is
    // not touched until all of them passed.
    const wchar_t *failure = nullptr;
    if (name.empty())
        failure = L"IDS_STR_NAME_EMPTY";
    else if (ip.empty() || ip == L"0.0.0.0")
        failure = L"IDS_STR_IP_EMPTY";
    else if (port.empty())
        failure = L"IDS_STR_PORT_EMPTY";
    else if (portValue < 1 || portValue > 65535)
        failure = L"IDS_STR_PORT_ERROR";
    else if (count.empty())
        failure = L"IDS_STR_OUTPUT_COUNT_EMPTY";
    if (failure) {
        if (warn)
            warn(failure);
        return false;
    }
    // A row bound to a wall whose choice could not be offered keeps the
    // stored binding only if nothing is saved.
    const bool bindsWall = std::any_of(m_rows.begin(), m_rows.begin() + RowCount(),
                                       [](const Row &r) { return qobject_cast<CSUIComboBox *>(r.value) != nullptr; });
    // Rows of the other kind do not depend on the wall list, so a box with only such rows can
    // still be saved.
    if (m_wallsUnread != 0 && bindsWall) {
        if (warn)
            warn(UnreadWallsText(m_wallsUnread));
        return false;
    }
    m_box->type = RT_DVS;
    // A failed add leaves m_modify false, so the next try is again an add, with a new id.
    if (!m_modify)
        m_box->oid = std::wstring(ResourceType2Str(RT_DVS)) + L"." + pluginkit::NewUuidText();
    m_box->name = name;
    m_box->ctrlstring = ip + L":" + port;
    // The count goes into the model as text, where LoadRecord reads it back.
    m_box->model = count;
    // The bindings anew from the rows shown: outputs past the count go.
    std::map<std::wstring, std::wstring> outputs;
    for (int i = 0; i < RowCount(); ++i) {
        const Row &r = m_rows[static_cast<std::size_t>(i)];
        std::wstring text;
        if (auto *edit = qobject_cast<QLineEdit *>(r.value))
            text = edit->text().toStdWString();
        else if (auto *walls = qobject_cast<CSUIComboBox *>(r.value); walls && walls->currentIndex() >= 0)
            text = walls->currentData().toString().toStdWString();
        // Written as label, colon, value, the form StoredValue splits, under the key LoadRecord
        // turns back into a row. A wall row with nothing to choose from stores just the label and
        // the colon.
        outputs[std::to_wstring(IDC_PDX_VALUE0 + i)] = r.kind->currentText().toStdWString() + L":" + text;
    }
    m_box->extra = outputs;
    // The master gets its own copy: the dialog's record stays editable.
    auto sent = std::make_shared<DVS_RESOURCE>(*m_box);
    const bool add = !m_modify;
    return pluginkit::PostResourceRequest(
        *m_worker,
        [sent, add](std::wstring &stamp) {
            const TVK_RES_TYPE type = RT_DVS;
            // The list holds a bare pointer; the lambda's own share in sent keeps the record alive
            // during the call.
            const std::list<TVK_RESOURCE *> list{sent.get()};
            return add ? AddResourceSTL(&type, L"", list, stamp, kTimeoutMs)
                       : ModifyResourceSTL(&type, list, stamp, kTimeoutMs);
        },
        [this](const pluginkit::ResourceOutcome &o) {
            // Emitted for success and failure alike, before the dialog closes. After a failure the
            // dialog stays open with its entries for another try.
            emit RequestDone();
            if (o.Ok()) {
                accept();
                return;
            }
            if (showResourceFailure)
                showResourceFailure(o.code, o.errors);
        },
        kTimeoutMs);
}

} // namespace dvsplugin
