// The desktop settings dialog and the desktop selection pane (see
// DesktopDialogs.h).
#include "DesktopDialogs.h"

#include "../ViewWallMgr.h"
#include "../WallMessages.h"
#include "../canvas/CanvasPrompts.h"
#include "../canvas/TVKWall.h"
#include "AwaitWorker.h"
#include "DlgReadingParam.h"
#include "OptionRequests.h"
#include "OptionTexts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace wallview {

using options::AwaitOnWorker;
using options::Format;
using options::QText;
using options::StatusOf;
using options::Text;

namespace {

// Load compares this key exactly with the ids in the cube's description, but without regard to
// case with the ids of the values read.
constexpr wchar_t kTypeKey[] = L"DeskTopType";
constexpr wchar_t kModeKey[] = L"DoubleDeskTop_SwitchMode";

DEVICE_OPTION_VALUE Option(const std::wstring &key, const std::wstring &value)
{
    DEVICE_OPTION_VALUE o;
    o.oid = key;
    o.value = value;
    return o;
}

} // namespace

// Packs the two keys into one option record, the type key as oid and the mode key as value, and
// posts it so that the pane takes it up in its own event handler. Nothing is sent when the
// plug-in's pane is absent, is of another class or shows a different wall.
void NotifyDesktopPane(const std::wstring &wallId, const std::wstring &cubeId, const std::wstring &type,
                       const std::wstring &mode)
{
    auto *pane = dynamic_cast<CDlgDesktopPorM *>(CViewWallMgr::GetInstance().Pane());
    if (!pane || pane->WallId() != wallId)
        return;
    auto change = std::make_unique<DesktopChange>();
    change->cubeId = cubeId;
    change->content.oid = type;
    change->content.value = mode;
    PostOwned(pane, WM_DESKTOP_CHANGED, std::move(change));
}

// ---- Desktop settings dialog ---------------------------------------------------------------------

CDlgDesktopSet::CDlgDesktopSet(std::shared_ptr<TVK_RESOURCE> wall, std::wstring cubeId, std::wstring desktopType,
                               bool ravond, CTVKWall *canvas, QWidget *parent)
    : CSUIDialog(parent), m_hold(std::move(wall)), m_wall(dynamic_cast<const WALL_RESOURCE *>(m_hold.get())),
      m_canvas(canvas), m_ravond(ravond), m_currentType(std::move(desktopType)), m_cubeId(std::move(cubeId)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"DlgDesktopSet"))
{
    // m_wall is only a typed view into the record that m_hold keeps alive. It is null when the
    // resource is not a WALL_RESOURCE, so each use below tests it first and falls back to an empty
    // wall id.
    setObjectName(QStringLiteral("DlgDesktopSet"));
    resize(300, 330);
    QWidget *c = Client();
    // Keyed from the start: a refused read leaves it without the unit's place.
    m_cubeLabel = new QLabel(QText(L"IDC_STATIC_CUBE", L"当前显示单元："), c);
    m_cubeLabel->setObjectName(QStringLiteral("cube"));
    m_cubeLabel->setGeometry(20, 12, 254, 18);
    m_typeLabel = new QLabel(QStringLiteral("桌面类型："), c);
    m_typeLabel->setGeometry(20, 38, 100, 20);
    m_typeBox = new QComboBox(c);
    m_typeBox->setObjectName(QStringLiteral("desktopType"));
    m_typeBox->setGeometry(126, 35, 120, 24);
    m_modeLabel = new QLabel(QStringLiteral("双桌面切换模式:"), c);
    m_modeLabel->setGeometry(20, 66, 100, 20);
    m_modeBox = new QComboBox(c);
    m_modeBox->setObjectName(QStringLiteral("switchMode"));
    m_modeBox->setGeometry(126, 62, 120, 24);
    m_all = new QCheckBox(QStringLiteral("应用于所有显示单元"), c);
    m_all->setObjectName(QStringLiteral("applyAll"));
    m_all->setGeometry(21, 95, 252, 20);
    m_close = new QPushButton(QStringLiteral("关闭"), c);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setGeometry(172, 120, 75, 24);
    m_drgbBox = new QGroupBox(QStringLiteral("信号桌面DRGB备份"), c);
    m_drgbBox->setGeometry(8, 150, 272, 56);
    m_drgbOn = new QRadioButton(QStringLiteral("打开"), m_drgbBox);
    m_drgbOn->setObjectName(QStringLiteral("drgbOn"));
    m_drgbOn->setGeometry(30, 22, 80, 24);
    m_drgbOff = new QRadioButton(QStringLiteral("关闭"), m_drgbBox);
    m_drgbOff->setObjectName(QStringLiteral("drgbOff"));
    m_drgbOff->setGeometry(150, 22, 80, 24);
    m_closeBox = new QGroupBox(c);
    m_closeBox->setGeometry(8, 212, 272, 100);
    m_closeWindows = new QCheckBox(QStringLiteral("切换桌面前关闭窗口"), m_closeBox);
    m_closeWindows->setObjectName(QStringLiteral("closeWindows"));
    m_closeWindows->setGeometry(6, 10, 252, 20);
    m_hint = new QLabel(QStringLiteral("如果有3D主控板信号窗口，必须勾选切换桌面前关闭窗口，其他情况无需勾选此项"),
                        m_closeBox);
    m_hint->setGeometry(6, 34, 258, 60);
    m_hint->setWordWrap(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // activated and clicked fire for the user's own choices only. Setting an index or a tick from
    // code, as Load, RefreshDrgb and the roll-back after a refused change do, therefore sends no
    // request.
    connect(m_typeBox, &QComboBox::activated, this, [this] { OnDesktopTypeChanged(); });
    connect(m_modeBox, &QComboBox::activated, this, [this] { OnSwitchModeChanged(); });
    connect(m_all, &QCheckBox::clicked, this, [this] { OnApplyAllClicked(); });
    connect(m_drgbOn, &QRadioButton::clicked, this, [this] { SetDrgbSwitch(true); });
    connect(m_drgbOff, &QRadioButton::clicked, this, [this] { SetDrgbSwitch(false); });
}

// Gives the worker up to 3000 ms to stop while the widgets and members still exist. An overrun is
// only logged and destruction goes on, which is why the work handed to the worker captures copies
// and no members.
CDlgDesktopSet::~CDlgDesktopSet()
{
    if (m_worker && !m_worker->Stop(std::chrono::milliseconds(3000)))
        LogHelper::GetInstance()->Warn(L"CDlgDesktopSet", __LINE__, L"a request overran the dialog's end");
}

bool CDlgDesktopSet::OnInitDialog()
{
    if (!CSUIDialog::OnInitDialog())
        return false;
    // A failed or cancelled read does not fail the initialisation: Load deals with both itself,
    // and the result here stays true.
    Load();
    return true;
}

// Reads the cube's values and description behind the modal progress dialog, then fills the
// controls from them. The order matters: the supported flags and m_backupOffered have to be set
// before RefreshDrgb runs near the end, because it decides from them.
void CDlgDesktopSet::Load()
{
    const std::wstring wallId = m_wall ? m_wall->oid : std::wstring();
    CDlgReadingParam read(this, RT_CUBE, m_cubeId, L"", m_ravond ? L"ravond-Basic" : L"Basic", L"", wallId);
    read.Keys().push_back(kTypeKey);
    read.exec();
    if (read.Cancelled()) {
        // Ended before it shows.
        QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
        return;
    }
    // The first matching value replaces the type given to the constructor. Without a match the
    // constructor's value stays and is the one selected in the list.
    for (const DEVICE_OPTION_VALUE &v : read.Values())
        if (IsSameTextNoCase(v.oid, kTypeKey)) {
            m_currentType = v.value;
            break;
        }
    // Kept as a lambda because every way out of Load except the cancelled one has to put the
    // language texts on the controls, also when the lists stay empty.
    const auto texts = [this] {
        setWindowTitle(QText(L"IDD_DIALOG_DESKTOPSET", L"设置桌面"));
        options::ApplyTexts({{m_typeLabel, L"IDC_STATIC_DESKTOP"}, {m_modeLabel, L"IDC_STATIC_DOUBLESWITCHMODE"},
                             {m_all, L"IDC_CHECK_SETALL"}, {m_close, L"IDCANCEL"}, {m_drgbBox, L"IDC_STATIC_SWITCHDRGB"},
                             {m_drgbOn, L"IDC_RADIO_DRGBSWTCH_OPEN"}, {m_drgbOff, L"IDC_RADIO_DRGBSWTCH_CLOSE"},
                             {m_closeWindows, L"IDC_CLOSEALL_ANDSWITCH"}, {m_hint, L"IDS_STR_INFO"}});
    };
    // Both lists are still empty here, so their index is -1 and the type and mode handlers return
    // before sending anything.
    if (StatusOf(read.Result()) != 0) {
        CanvasPrompts::Instance().ShowError(read.Result());
        texts();
        return;
    }
    // Off until RefreshDrgb finds that the selected type allows the switch. A description without
    // a type item returns early and leaves them off.
    m_drgbOn->setEnabled(false);
    m_drgbOff->setEnabled(false);
    if (m_ravond)
        m_closeWindows->setEnabled(false);
    if (m_wall)
        for (const WALL_CELL_ENTRY &e : m_wall->lsp)
            if (e.oid == m_cubeId) {
                // The row comes first, then the column, each with at least two digits: y = 1 and x
                // = 3 append " 01 - 03" to the caption.
                m_cubeLabel->setText(QString::fromStdWString(
                    Text(L"IDC_STATIC_CUBE") +
                    Format(L" %.2d - %.2d", static_cast<int>(e.index.y), static_cast<int>(e.index.x))));
                break;
            }
    m_drgbSupported = read.Supported().count(L"Drgb_Back_Switch") > 0;
    XMLUI_DESCRIPTION d;
    ReadXmlUI(read.Description(), d);
    const PROPERTY_ITEM *typeItem = nullptr;
    for (const PROPERTY_ITEM &p : d.params)
        if (p.oid == kTypeKey) {
            typeItem = &p;
            break;
        }
    // Without a type item nothing can be offered. m_modeSupported is still false at this point, so
    // ticking the box for all cubes sends no mode either.
    if (!typeItem) {
        texts();
        return;
    }
    const PROPERTY_RADIOGROUP *mode = nullptr;
    for (const PROPERTY_RADIOGROUP &g : d.radiogroups)
        if (g.oid == kModeKey) {
            mode = &g;
            break;
        }
    // Remembered for OnApplyAllClicked, which sends the mode again only when the cube has one.
    m_modeSupported = mode != nullptr;
    bool typeEnabled = true;
    if (m_modeSupported) {
        m_modeKeys = mode->list;
        int select = -1;
        // Modes without a language text are left out, so the index to select is the box's count
        // just before the entry is added, not the position in the list. With three keys of which
        // the first has no text, a current second key gives index 0.
        for (const std::wstring &key : m_modeKeys) {
            const std::wstring t = getLangDesc(L"DULUI", key);
            if (t.empty())
                continue;
            if (key == mode->value)
                select = m_modeBox->count();
            m_modeBox->addItem(QString::fromStdWString(t), QString::fromStdWString(key));
        }
        m_modeBox->setCurrentIndex(select);
        // The desktop type can be picked by hand only in manual mode; OnSwitchModeChanged keeps
        // the same rule after each accepted change.
        typeEnabled = mode->value == CDlgDesktopPorM::kManual;
    } else {
        // Closes the gap left by the hidden mode row: the button moves from y = 120 to 100 and the
        // check box from 95 to 75.
        m_modeBox->hide();
        m_modeLabel->hide();
        m_close->move(m_close->x(), m_close->y() - 20);
        m_all->move(m_all->x(), m_all->y() - 20);
    }
    // Kept beyond Load because OnDesktopTypeChanged looks up the name of the former type here when
    // the device refuses a change.
    m_typeOptions = typeItem->options;
    m_backupOffered = std::any_of(m_typeOptions.begin(), m_typeOptions.end(),
                                  [](const auto &o) { return o.first == CDlgDesktopPorM::kBackup; });
    int select = -1;
    // Unlike the modes, a type without a language text is still listed, under the name from the
    // description. The oid travels as item data, and the handlers send that and not the shown
    // text.
    for (const auto &[oid, name] : m_typeOptions) {
        const std::wstring t = getLangDesc(L"DULUI", oid);
        if (oid == m_currentType)
            select = m_typeBox->count();
        m_typeBox->addItem(QString::fromStdWString(t.empty() ? name : t), QString::fromStdWString(oid));
    }
    // Stays at -1, with nothing selected, when the cube reports a type that its description does
    // not offer; the DRGB state is then not queried.
    m_typeBox->setCurrentIndex(select);
    m_typeBox->setEnabled(typeEnabled);
    if (m_typeBox->currentIndex() >= 0)
        RefreshDrgb(m_typeBox->currentData().toString().toStdWString());
    texts();
}

// An empty id stands for every cube of the wall, both in the request and in the notification that
// follows it, so the two always name the same target as long as the box is unchanged.
std::wstring CDlgDesktopSet::Target() const { return m_all->isChecked() ? std::wstring() : m_cubeId; }

// Enables the two radio buttons only for the primary type, on a cube that supports the switch and
// whose type list has no backup entry, and then asks the device which one to tick. For any other
// type they are disabled and no query is made.
void CDlgDesktopSet::RefreshDrgb(const std::wstring &key)
{
    if (key != CDlgDesktopPorM::kPrimary || !m_drgbSupported || m_backupOffered) {
        m_drgbOn->setEnabled(false);
        m_drgbOff->setEnabled(false);
        return;
    }
    m_drgbOn->setEnabled(true);
    m_drgbOff->setEnabled(true);
    // Always the cube itself, also when every cube is the target.
    const std::wstring wall = m_wall ? m_wall->oid : std::wstring(), cube = m_cubeId;
    // The lambda takes copies of both ids because it runs on the worker's thread, where the
    // dialog's members must not be read.
    auto got = AwaitOnWorker<std::list<DEVICE_OPTION_ITEM>>(*m_worker, this, Client(), [wall, cube] {
        std::list<DEVICE_OPTION_ITEM> devices;
        std::wstring end;
        GetDeviceOption(wall, cube, RT_CUBE, L"", {L"Drgb_Get_Back_SwitchStatus"}, devices, end, 3000, nullptr);
        return devices;
    });
    std::wstring value;
    if (got && !got->empty() && !got->front().options.empty())
        value = got->front().options.front().value;
    // Both unticked first: a radio group keeps one ticked otherwise.
    m_drgbOn->setAutoExclusive(false);
    m_drgbOff->setAutoExclusive(false);
    // A missing answer or an unknown value leaves both unticked, so the dialog shows no state that
    // the device did not report.
    m_drgbOn->setChecked(value == L"Drgb_Back_Switch_Open");
    m_drgbOff->setChecked(value == L"Drgb_Back_Switch_Close");
    m_drgbOn->setAutoExclusive(true);
    m_drgbOff->setAutoExclusive(true);
}

// Builds the request for Target() and blocks in the progress dialog until it ends. A true result
// only means that it was not cancelled: the caller still has to test the status in result. On
// false, result and reply are left untouched.
bool CDlgDesktopSet::Send(const std::list<DEVICE_OPTION_VALUE> &options, bool closeWindows, std::uint64_t &result,
                          std::wstring &reply)
{
    CDlgReadingParam set(this, closeWindows, options, Target(), L"", m_wall ? m_wall->oid : std::wstring());
    set.exec();
    if (set.Cancelled())
        return false;
    result = set.Result();
    reply = set.ReplyText();
    return true;
}

void CDlgDesktopSet::ShowFailure(std::uint64_t result, const std::wstring &reply)
{
    options::ShowDeviceFailure(*m_worker, this, result, reply);
}

void CDlgDesktopSet::Notify(const std::wstring &type, const std::wstring &mode)
{
    if (m_canvas)
        m_canvas->NotifyDesktopDialog(Target(), type, mode);
}

// Sends the selected type together with the choice to close windows first. m_currentType moves
// only after the device accepted, so until then it holds the value to return to.
void CDlgDesktopSet::OnDesktopTypeChanged()
{
    if (m_typeBox->currentIndex() < 0)
        return;
    const std::wstring key = m_typeBox->currentData().toString().toStdWString();
    if (key.empty())
        return;
    RefreshDrgb(key);
    std::uint64_t result = 0;
    std::wstring reply;
    if (!Send({Option(kTypeKey, key)}, m_closeWindows->isChecked(), result, reply))
        return;
    if (StatusOf(result) != 0) {
        ShowFailure(result, reply);
        // Back to what the cube holds: the first entry that begins with its name.
        std::wstring name;
        for (const auto &[oid, n] : m_typeOptions)
            if (oid == m_currentType)
                name = n;
        for (int i = 0; i < m_typeBox->count(); ++i)
            if (m_typeBox->itemText(i).startsWith(QString::fromStdWString(name), Qt::CaseInsensitive)) {
                m_typeBox->setCurrentIndex(i);
                break;
            }
        return;
    }
    // Also right when every cube was the target, since this dialog's cube is one of them.
    m_currentType = key;
    Notify(key, L"");
}

// Changes the switch mode without asking for windows to be closed; that option goes only with a
// change of type. The type list is unlocked or locked only once the device has accepted the mode.
void CDlgDesktopSet::OnSwitchModeChanged()
{
    if (m_modeBox->currentIndex() < 0)
        return;
    const std::wstring key = m_modeBox->currentData().toString().toStdWString();
    if (key.empty())
        return;
    std::uint64_t result = 0;
    std::wstring reply;
    if (!Send({Option(kModeKey, key)}, false, result, reply))
        return;
    if (StatusOf(result) != 0) {
        ShowFailure(result, reply);
        return;
    }
    m_typeBox->setEnabled(key == CDlgDesktopPorM::kManual);
    Notify(L"", key);
}

// Runs on ticking and on unticking, so the selected values are sent again at once to the new
// target: every cube after a tick, this cube alone after it is removed. The mode goes before the
// type, each as a request of its own.
void CDlgDesktopSet::OnApplyAllClicked()
{
    if (m_modeSupported)
        OnSwitchModeChanged();
    OnDesktopTypeChanged();
}

// Writing uses another key and other values than reading: here Drgb_Back_Switch with true or
// false, in RefreshDrgb Drgb_Get_Back_SwitchStatus with an Open or Close value.
void CDlgDesktopSet::SetDrgbSwitch(bool on)
{
    std::uint64_t result = 0;
    std::wstring reply;
    if (Send({Option(L"Drgb_Back_Switch", on ? L"true" : L"false")}, false, result, reply) && StatusOf(result) != 0)
        ShowFailure(result, reply);
}

// ---- Desktop selection pane ---------------------------------------------------------------------

namespace {
constexpr QColor kRed(255, 0, 0);
constexpr QColor kPaleOrange(252, 232, 189);
constexpr QColor kGrey(128, 128, 128);
constexpr QColor kFrame(245, 245, 245);
const QRect kButtons[3] = {QRect(24, 21, 114, 21), QRect(181, 21, 114, 21), QRect(339, 22, 114, 21)};
} // namespace

// The two desktop texts are looked up once and later compared with the texts in the entries. They
// must come from the same language table that Reload and OnDesktopChanged use, or CellColour would
// no longer recognise the primary desktop.
CDlgDesktopPorM::CDlgDesktopPorM(QWidget *parent)
    : QWidget(parent), m_primaryText(getLangDesc(L"QCL_SoftwareUI", kPrimary)),
      m_backupText(getLangDesc(L"QCL_SoftwareUI", kBackup)),
      m_lookup([](const std::wstring &id) { return CViewWallMgr::GetInstance().Canvas(id); }),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"DlgDesktopPorM"))
{
    setObjectName(QStringLiteral("DlgDesktopPorM"));
    setWindowTitle(QText(L"IDD_DLG_DESKTOPPORS", L"Desktops"));
    resize(715, 460);
    const auto button = [this](const char *name, const wchar_t *key, const char *fallback, int i) {
        auto *b = new QPushButton(QText(key, QString::fromUtf8(fallback).toStdWString().c_str()), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(kButtons[i]);
        b->setEnabled(false);
        return b;
    };
    m_primary = button("primary", L"IDC_BTN_PRIMARY", "Button1", 0);
    m_slave = button("slave", L"IDC_BTN_SLAVE", "Button2", 1);
    m_auto = button("auto", L"IDC_BTN_AUTO", "Button2", 2);
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("area"));
    // This child only marks out the rectangle for the grid. The pane itself paints there in
    // paintEvent, and mouse events pass through to it.
    m_area->setAttribute(Qt::WA_TransparentForMouseEvents);
    LayoutControls();
    connect(m_primary, &QPushButton::clicked, this, &CDlgDesktopPorM::OnPrimary);
    connect(m_slave, &QPushButton::clicked, this, &CDlgDesktopPorM::OnSlave);
    connect(m_auto, &QPushButton::clicked, this, &CDlgDesktopPorM::OnAuto);
}

CDlgDesktopPorM::~CDlgDesktopPorM()
{
    if (m_worker && !m_worker->Stop(std::chrono::milliseconds(3000)))
        LogHelper::GetInstance()->Warn(L"CDlgDesktopPorM", __LINE__, L"a request overran the pane's end");
}

void CDlgDesktopPorM::LayoutControls()
{
    // The buttons keep their places; the area stretches with the pane.
    constexpr int left = 10, gap = 28, right = 10, bottom = 10;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: 41 + 1 + 28 puts the
    // area at y = 70. In the initial 715 x 460 pane it is then 695 wide and 380 high.
    const int top = kButtons[0].bottom() + 1 + gap;
    m_area->setGeometry(left, top, std::max(0, width() - left - right), std::max(0, height() - top - bottom));
}

void CDlgDesktopPorM::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    LayoutControls();
    update();
}

bool CDlgDesktopPorM::event(QEvent *e)
{
    // Both messages count as handled even when the payload is missing or of another type; in that
    // case the pane simply stays as it was. The payload belongs to the event and is only read
    // here.
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        if (m->message == WM_CURRENT_WALL) {
            if (auto *owned = dynamic_cast<OwnedMessageEvent<std::wstring> *>(m); owned && owned->Payload())
                SetWall(*owned->Payload());
            return true;
        }
        if (m->message == WM_DESKTOP_CHANGED) {
            if (auto *owned = dynamic_cast<OwnedMessageEvent<DesktopChange> *>(m); owned && owned->Payload())
                OnDesktopChanged(owned->Payload()->cubeId, owned->Payload()->content.oid,
                                 owned->Payload()->content.value);
            return true;
        }
    }
    return QWidget::event(e);
}

void CDlgDesktopPorM::SetWall(const std::wstring &wallId)
{
    m_wallId = wallId;
    Reload();
}

// Empties the entries and asks for all cubes of the wall at once. Each call raises m_serial, and
// an answer counts only if it carries the latest number: after two quick calls with numbers 1 and
// 2, the answer to 1 is dropped. The number is raised for an empty wall too, so that a late answer
// cannot refill a cleared pane.
void CDlgDesktopPorM::Reload()
{
    m_desktops.clear();
    const unsigned serial = ++m_serial;
    const bool wall = !m_wallId.empty();
    for (QPushButton *b : {m_primary, m_slave, m_auto})
        b->setEnabled(wall);
    update();
    if (!wall)
        return;
    const std::wstring id = m_wallId;
    ++m_pending;
    struct Answer {
        std::uint64_t result = 0;
        std::list<DEVICE_OPTION_ITEM> devices;
    };
    m_worker->Post<Answer>(
        [id] {
            Answer a;
            std::wstring end;
            a.result = GetDeviceOption(id, L"", RT_CUBE, L"", {L"DeskTopType", L"DoubleDeskTop_SwitchMode"},
                                       a.devices, end, 3000, nullptr);
            return a;
        },
        [this, serial](Answer a) {
            // Lowered before the checks, so dropped and failed answers are counted out as well and
            // Pending() returns to 0.
            --m_pending;
            // A newer wall (or the same one again) was asked for since.
            if (serial != m_serial || StatusOf(a.result) != 0)
                return;
            for (const DEVICE_OPTION_ITEM &d : a.devices) {
                // The desktop is stored as its language text, ready to draw and compare, while the
                // mode stays the raw key. A cube that reports neither still gets an entry, with
                // both fields empty.
                Entry &e = m_desktops[d.oid];
                for (const DEVICE_OPTION_VALUE &v : d.options)
                    if (IsSameTextNoCase(v.oid, L"DeskTopType"))
                        e.desktop = getLangDesc(L"QCL_SoftwareUI", v.value);
                    else if (IsSameTextNoCase(v.oid, L"DoubleDeskTop_SwitchMode"))
                        e.mode = v.value;
            }
            update();
        });
}

// Changes only what is given: an empty type or mode, or a type without a language text, leaves the
// field as it was. A named cube gets an entry if it had none, while an empty id touches just the
// cubes already in the map.
void CDlgDesktopPorM::OnDesktopChanged(const std::wstring &cubeId, const std::wstring &type, const std::wstring &mode)
{
    const std::wstring text = type.empty() ? std::wstring() : getLangDesc(L"QCL_SoftwareUI", type);
    const auto change = [&](Entry &e) {
        if (!text.empty())
            e.desktop = text;
        if (!mode.empty())
            e.mode = mode;
    };
    if (!cubeId.empty())
        change(m_desktops[cubeId]);
    else
        for (auto &[id, e] : m_desktops)
            change(e);
    update();
}

// Sends the options to every cube of the wall (the cube id is empty) on the worker and returns at
// once. onSuccess runs later on the GUI thread, and only if the device accepted and no reload has
// begun since; otherwise it would write the old wall's state over the new one's. A failure is
// reported even if the wall has changed meanwhile.
void CDlgDesktopPorM::SendAll(std::list<DEVICE_OPTION_VALUE> options, std::function<void()> onSuccess)
{
    if (m_wallId.empty())
        return;
    struct Answer {
        std::uint64_t result = 0;
        std::wstring end;
    };
    const std::wstring id = m_wallId;
    const unsigned serial = m_serial;
    m_worker->Post<Answer>(
        [id, options] {
            Answer a;
            a.result = SetDeviceOption(id, L"", RT_CUBE, L"", options, a.end, 0, nullptr);
            return a;
        },
        [this, serial, onSuccess](Answer a) {
            if (StatusOf(a.result) != 0) {
                const std::wstring end = a.end;
                // The details are fetched off the GUI thread too.
                m_worker->Post<std::list<OPERATION_ERROR_INFO>>(
                    [end] {
                        std::list<OPERATION_ERROR_INFO> list;
                        if (!end.empty())
                            GetErrorInfoSTL(end, list, 3000, nullptr);
                        return list;
                    },
                    [code = a.result](std::list<OPERATION_ERROR_INFO> list) {
                        CanvasPrompts::Instance().ShowDeviceErrors(code, list);
                    });
                return;
            }
            if (serial == m_serial)
                onSuccess();
            update();
        });
}

void CDlgDesktopPorM::OnPrimary()
{
    // The mode stands before the type in the list. After success the entries are set by hand to
    // what was sent, so the grid follows without a new query.
    SendAll({Option(kModeKey, kManual), Option(kTypeKey, kPrimary)}, [this] {
        for (auto &[id, e] : m_desktops) {
            e.desktop = m_primaryText;
            e.mode = kManual;
        }
    });
}

void CDlgDesktopPorM::OnSlave()
{
    SendAll({Option(kModeKey, kManual), Option(kTypeKey, kBackup)}, [this] {
        for (auto &[id, e] : m_desktops) {
            e.desktop = m_backupText;
            e.mode = kManual;
        }
    });
}

void CDlgDesktopPorM::OnAuto()
{
    // Only the mode is sent and changed. The desktop texts stay, and with the manual mode gone
    // they decide the colour again.
    SendAll({Option(kModeKey, kAuto)}, [this] {
        for (auto &[id, e] : m_desktops)
            e.mode = kAuto;
    });
}

// Manual mode is red whichever desktop is active. In any other mode the primary desktop is pale
// orange and everything else, including a cube with no reported desktop, is red. The test for an
// empty text keeps such a cube from matching when m_primaryText itself is empty.
QColor CDlgDesktopPorM::CellColour(const Entry &e) const
{
    if (IsSameTextNoCase(e.mode, kManual))
        return kRed;
    if (!e.desktop.empty() && IsSameTextNoCase(e.desktop, m_primaryText))
        return kPaleOrange;
    return kRed;
}

// Finds the size of the 4:3 cells and centres the grid in the area; without rows or columns all
// fields stay 0, which also avoids dividing by zero.
CDlgDesktopPorM::GridGeometry CDlgDesktopPorM::Layout(unsigned areaWidth, unsigned areaHeight, unsigned rows,
                                                      unsigned columns)
{
    GridGeometry g;
    if (rows == 0 || columns == 0)
        return g;
    // The comparison tells whether the width or the height limits the cell. For 600 x 400 with 2
    // rows and 4 columns, 450 < 800 takes the width: cells of 150 x 112, a grid of 600 x 224 and
    // offsets 0 and 88. For 600 x 200 with 2 rows and 2 columns, 900 is not below 400, so the
    // height gives cells of 100 x 75.
    const unsigned w = 3 * areaWidth / columns < 4 * areaHeight / rows ? areaWidth / columns : areaHeight / rows;
    const unsigned h = 3 * w / 4;
    g.cellWidth = static_cast<int>(w);
    g.cellHeight = static_cast<int>(h);
    g.width = static_cast<int>(columns * w);
    g.height = static_cast<int>(rows * h);
    g.offsetX = (static_cast<int>(areaWidth) - g.width) / 2;
    g.offsetY = (static_cast<int>(areaHeight) - g.height) / 2;
    return g;
}

// Draws the grid from the canvas's wall record, for the layout, and from m_desktops, for colour
// and text. Until the wall, its canvas and its record are all there, nothing is painted.
void CDlgDesktopPorM::paintEvent(QPaintEvent *)
{
    // SetCanvasLookup may have stored an empty function, and calling one would throw.
    if (m_wallId.empty() || !m_lookup)
        return;
    CTVKWall *canvas = m_lookup(m_wallId);
    if (!canvas)
        return;
    // Holds the record for the whole of the painting, as wall is only a plain pointer.
    std::shared_ptr<TVK_RESOURCE> hold;
    const BASE_WALL_RESOURCE *wall = canvas->GetWall(hold);
    if (!wall)
        return;
    QPainter p(this);
    const QRect area = m_area->geometry();
    p.fillRect(area, kGrey);
    // The area is already grey at this point, so a wall without usable dimensions shows as an
    // empty grey field.
    if (wall->row == 0 || wall->column == 0 || wall->unitwidth == 0 || wall->unitheight == 0)
        return;
    const GridGeometry g = Layout(static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()), wall->row,
                                  wall->column);
    const int left = area.left() + g.offsetX, top = area.top() + g.offsetY;
    p.setPen(kFrame);
    for (unsigned r = 0; r < wall->row; ++r)
        for (unsigned c = 0; c < wall->column; ++c) {
            QRect cell(left + static_cast<int>(c) * g.cellWidth + 1, top + static_cast<int>(r) * g.cellHeight + 1,
                       g.cellWidth, g.cellHeight);
            // The lookup adds an empty entry for a unit that has not reported yet. It is drawn red
            // without a text until an answer or a change fills it.
            const Entry &e = m_desktops[canvas->GetUnitIdAt(static_cast<int>(r), static_cast<int>(c))];
            p.fillRect(cell, CellColour(e));
            // Every cell but those in the first column or row starts its frame one pixel earlier,
            // on the neighbour's last line, so shared borders stay one pixel wide. The - 1 at the
            // far sides is needed because drawRect with a one-pixel pen covers one pixel more than
            // the rectangle's size.
            QRect frame = cell;
            if (c > 0)
                frame.setLeft(frame.left() - 1);
            if (r > 0)
                frame.setTop(frame.top() - 1);
            p.drawRect(frame.adjusted(0, 0, -1, -1));
            p.setPen(Qt::black);
            const QString label = QString::fromStdWString(Format(L"%d-%d", static_cast<int>(r), static_cast<int>(c)));
            p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(label, Qt::ElideRight, cell.width()));
            p.drawText(cell.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       QString::fromStdWString(e.desktop));
            // The texts were drawn in black; the next cell's frame needs the frame colour again.
            p.setPen(kFrame);
        }
}

} // namespace wallview
