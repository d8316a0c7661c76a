// The operation-result dialog base: form, countdown, summary, collapse and
// expand, and the lines of device and window results.
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <optional>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <vector>
#include <cwctype>

namespace {

// Template 7019 (320 x 244 dialog units of an 8-point dialog font) in
// pixels: x units * 3 / 2, y units * 13 / 8.
constexpr QRect kSummaryRect(9, 11, 462, 63);
constexpr QRect kTreeRect(9, 83, 462, 276);
constexpr QRect kCountdownRect(9, 370, 336, 13);
constexpr QRect kCloseRect(378, 366, 75, 23);
constexpr QRect kToggleRect(454, 366, 16, 23);
constexpr QSize kClientSize(480, 397);

constexpr QSize kMinCollapsed(460, 158);
constexpr QSize kMinExpanded(460, 439);
// What the expanded dialog leaves free on each side of its screen.
constexpr int kScreenMargin = 20;

const std::wstring kDown = L"\u25BC";
const std::wstring kUp = L"\u25B2";

bool ErrLowFails(std::uint64_t code) { return (code & 0xFFFFFFFFu) != 0; }

std::wstring ErrTrim(const std::wstring &s)
{
    const auto blank = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    auto b = std::find_if_not(s.begin(), s.end(), blank);
    auto e = std::find_if_not(s.rbegin(), s.rend(), blank).base();
    return b < e ? std::wstring(b, e) : std::wstring();
}

// A line's text as Qt holds it. QString::fromStdWString decodes UTF-32 one
// character at a time through a stateful decoder, which a tree of thousands
// of lines feels; a text in the basic plane maps one to one (the decoder
// keeps even lone surrogate halves) and is copied straight, unless it starts
// with a byte order mark, which the decoder drops. Characters beyond the
// basic plane go through the decoder.
QString ErrQString(const std::wstring &text)
{
    static_assert(sizeof(wchar_t) == 4, "wide texts are UTF-32 here");
    if (!text.empty() && text.front() == L'\uFEFF')
        return QString::fromStdWString(text);
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    for (const wchar_t c : text) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u > 0xFFFF)
            return QString::fromStdWString(text);
        *to++ = static_cast<char16_t>(u);
    }
    return out;
}

QRect ErrEdges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// The client area of a dialog of this size, in dialog coordinates. Worked
// out here because a hidden dialog's client widget learns its size only
// when the pending resize event arrives at the show.
QRect ErrClientRect(const QSize &dialog)
{
    const CSUIDialogDrawHelper &helper = CSUIDrawManager::Instance().Dialog();
    const ui::CRect b = helper.GetBorderRect();
    const int top = helper.GetCaptionSize().height() + b.top;
    return QRect(b.left, top, std::max(dialog.width() - b.left - b.right, 0),
                 std::max(dialog.height() - top - b.bottom, 0));
}

} // namespace

// ---- Construction -------------------------------------------------------------------------

CErrorDlg::CErrorDlg(const std::wstring *text, const std::wstring *language, std::uint64_t overall, QWidget *parent)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_THICKFRAME | ui::WS_MINIMIZEBOX |
                             ui::WS_MAXIMIZEBOX),
      m_language(language), m_overall(overall)
{
    if (text)
        m_text = *text;
    QWidget *client = Client();
    m_summaryBox = new CSUIMultiLineEdit(client);
    m_summaryBox->setReadOnly(true);
    m_summaryBox->setGeometry(kSummaryRect);
    ui::SetCtrlId(m_summaryBox, kSummaryId);
    m_tree = new CSUITreeCtrl(client);
    m_tree->setGeometry(kTreeRect);
    // The template's tree has a border: one plain pixel in the edits' frame
    // colour, so the tree reads as a box beside the summary edit.
    m_tree->setFrameShape(QFrame::Box);
    m_tree->setFrameShadow(QFrame::Plain);
    m_tree->setLineWidth(1);
    {
        QPalette pal = m_tree->palette();
        pal.setColor(QPalette::WindowText, ui::SkinColor(L"clr_border_1"));
        m_tree->setPalette(pal);
    }
    ui::SetCtrlId(m_tree, kTreeId);
    // The text extent is measured when the tree is shown (expanded form),
    // not for every line while the tree fills.
    m_tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_countdownLine = new CSUIStatic(client);
    m_countdownLine->setGeometry(kCountdownRect);
    m_countdownLine->SetWindowText(L"Static");
    ui::SetCtrlId(m_countdownLine, kCountdownId);
    m_close = new CSUIButton(client);
    m_close->setGeometry(kCloseRect);
    m_close->setText(QStringLiteral("Close"));
    ui::SetCtrlId(m_close, kCloseId);
    m_toggle = new CSUIButton(client);
    m_toggle->setGeometry(kToggleRect);
    m_toggle->setText(QString::fromStdWString(kDown));
    ui::SetCtrlId(m_toggle, kToggleId);
    resize(kClientSize);

    m_countdown = new QTimer(this);
    m_countdown->setInterval(1000);
    connect(m_countdown, &QTimer::timeout, this, [this] { FireTimer(kTimerCountdown); });
    m_pause = new QTimer(this);
    m_pause->setInterval(10000);
    m_pause->setSingleShot(true);
    connect(m_pause, &QTimer::timeout, this, [this] { FireTimer(kTimerPause); });

    connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        PauseCountdown();
        SetCollapsed(m_toggle->text().toStdWString() == kUp);
    });
    client->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
}

CErrorDlg::~CErrorDlg() = default;

std::wstring CErrorDlg::LangText(const std::wstring &key, const std::wstring &def)
{
    // Naming the current module reads the process's module list: once is enough.
    if (m_langModule.empty())
        m_langModule = ui::CurrentResourceModuleName();
    const std::wstring &text = getLangDesc(m_langModule, key);
    if (!text.empty())
        return text;
    // Read first outside the library's scope (a dialog's opening shows the
    // window while the program's or a plug-in's module is current), the
    // current module has none of the window's own texts: they are the
    // library's, not an empty title and an empty Close.
    return ui::LibText(key, def);
}

std::wstring CErrorDlg::Fill(const std::wstring &format, const std::wstring &a)
{
    return ui::FormatLangText(format, {a});
}

std::wstring CErrorDlg::Fill(const std::wstring &format, const std::wstring &a, const std::wstring &b)
{
    return ui::FormatLangText(format, {a, b});
}

std::wstring CErrorDlg::Fill(const std::wstring &format, const std::wstring &a, const std::wstring &b,
                             const std::wstring &c)
{
    return ui::FormatLangText(format, {a, b, c});
}

// ---- Initialisation -----------------------------------------------------------------------

bool CErrorDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    LoadTexts();
    setWindowTitle(QString::fromStdWString(LangText(L"IDD_PRINTERRORDLG")));
    m_close->setText(QString::fromStdWString(LangText(L"Close")));
    LoadFormats();
    FillErrorTree();
    SetCollapsed(true);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    // With the client's user-log window open the dialog stays until closed.
    const std::wstring userLog = LangText(L"IDS_STR_USERLOG");
    bool userLogOpen = false;
    if (!userLog.empty()) {
        const QString title = QString::fromStdWString(userLog);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != this && w->windowTitle() == title)
                userLogOpen = true;
    }
    if (userLogOpen) {
        m_countdownLine->hide();
    } else {
        m_fmtCountdown = LangText(L"IDS_DELAY_CLOSE_WND", L"This window closes in %d s.");
        StartCloseCountdown();
    }
    if (m_summary.empty() && m_hasFirstFailure) {
        std::wstring text;
        TVKStatus2Str(text, static_cast<unsigned>(m_firstFailure & 0xFFFFFFFFu),
                      static_cast<unsigned>(m_firstFailure >> 32));
        m_summary = AfterArrow(text);
    }
    m_summaryBox->setPlainText(QString::fromStdWString(m_summary));
    return true;
}

void CErrorDlg::LoadFormats()
{
    m_fmtSignal = LangText(L"IDS_STR_SIGNALNAME", L"Signal source name: %s");
    m_fmtStatus = LangText(L"IDS_STR_SIGNALSTATUS", L"Status: %s");
    m_fmtDevice = LangText(L"IDS_STR_DEVICEOPERSTATUS", L"Device: %s %s Operation status: %s");
    m_fmtOper = LangText(L"IDS_STR_OPERSTATUS", L"%s operation status: %s");
}

void CErrorDlg::FillErrorTree()
{
    QTreeWidgetItem *root = m_tree->topLevelItemCount() ? m_tree->topLevelItem(0) : nullptr;
    if (ErrLowFails(m_overall))
        InsertLine(Fill(m_fmtStatus, FormatStatus(m_overall)), root);
    // A detail the master had to cut ends in <cut kept="..." .../>, the
    // root's last child: the lines above are what it kept, and one says so.
    const std::size_t tail = m_text.size() > 256 ? m_text.size() - 256 : 0;
    if (m_text.find(L"<cut kept=\"", tail) != std::wstring::npos)
        InsertLine(LangText(L"IDS_STR_RESULT_CUT", L"The master kept only a part of this result: the lines above are what "
                                                   L"it kept."),
                   root);
    m_tree->expandAll();
}

// ---- Status texts and lines -----------------------------------------------------------

std::wstring CErrorDlg::AfterArrow(const std::wstring &text)
{
    const auto at = text.find(L"-->");
    return ErrTrim(at == std::wstring::npos ? text : text.substr(at + 3));
}

std::wstring CErrorDlg::FormatStatus(std::uint64_t code)
{
    // A code met before has already given what it can to the first failure
    // and the summary; its text does not change while the dialog lives.
    if (const auto known = m_statusTexts.find(code); known != m_statusTexts.end())
        return known->second;
    std::wstring text;
    TVKStatus2Str(text, static_cast<unsigned>(code & 0xFFFFFFFFu), static_cast<unsigned>(code >> 32));
    const unsigned low = static_cast<unsigned>(code & 0xFFFFFFFFu);
    if (!m_hasFirstFailure && low != 0) {
        m_firstFailure = code;
        m_hasFirstFailure = true;
    }
    if (m_summary.empty() && low != 0 && low != 1 && !text.empty())
        m_summary = AfterArrow(text);
    m_statusTexts.emplace(code, text);
    return text;
}

QTreeWidgetItem *CErrorDlg::InsertLine(const std::wstring &text, QTreeWidgetItem *parent)
{
    // The text is set before the item joins the tree: set afterwards, every
    // line would also tell the tree's model (and its view) of a change.
    auto *item = new QTreeWidgetItem(QStringList{ErrQString(text)});
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    return item;
}

void CErrorDlg::AppendResourceNames(int type, const std::list<std::wstring> &ids, std::wstring &text)
{
    auto append = [&text](const std::wstring &name) {
        if (!text.empty())
            text += L"/";
        text += name;
    };
    std::list<const std::wstring *> missing;
    for (const std::wstring &id : ids) {
        if (id.empty())
            continue;
        auto it = m_cache.find(id);
        if (it != m_cache.end())
            append(it->second->name);
        else
            missing.push_back(&id);
    }
    if (missing.empty())
        return;
    // One batch per type; what the store knows is not asked for again.
    std::list<std::shared_ptr<TVK_RESOURCE>> found;
    FindLocalMultiResourceByID(type, missing, found);
    for (const auto &r : found) {
        if (!r)
            continue;
        m_cache[r->oid] = r;
        append(r->name);
    }
}

std::wstring CErrorDlg::CollectSourceNames(const std::list<WND_SPATH_NODE> &road)
{
    // A hop that names its signal by the device input it enters by (a
    // matrix input in a mode's window): the signal found there, so a signal
    // the user may see is named; one the store cannot find is one he may not.
    std::list<WND_SPATH_NODE> named = road;
    bool unfound = false;
    for (WND_SPATH_NODE &hop : named)
        if (const auto entry = RoadSignalEntry(hop)) {
            FindLocalSignalAtEntry(*entry, hop.src.oid);
            unfound = unfound || hop.src.oid.empty();
        }
    std::wstring names;
    for (const auto &[type, ids] : RoadResourcesByType(named)) {
        AppendResourceNames(type, ids, names);
        // A signal the user may not see (an operator's hidden camera) is not
        // in his store: the line says so, never leaving the name out
        // silently and never naming it.
        if (type == RT_SIGNAL && (unfound || std::any_of(ids.begin(), ids.end(), [this](const std::wstring &id) {
                                      return !id.empty() && m_cache.find(id) == m_cache.end();
                                  }))) {
            if (!names.empty())
                names += L"/";
            names += LangText(L"IDS_STR_HIDDENSIGNAL", L"a signal you may not see");
        }
    }
    return names;
}

void CErrorDlg::AddDeviceResult(QTreeWidgetItem *parent, const OPERATION_ERROR_INFO &result)
{
    std::wstring name;
    AppendResourceNames(result.type, {result.oid}, name);
    const std::wstring status = FormatStatus(result.status);
    std::wstring line;
    if (!name.empty()) {
        line = Fill(m_fmtDevice, name, result.action, status);
    } else {
        // A step that names no device (the master's own refusal, type 0) is
        // shown without a device part: it is no device called "Unknown".
        // One that names no operation either is its status alone, never an
        // operation part with nothing in it.
        const std::wstring typeText = result.type == 0 ? std::wstring() : DeviceType2LocalStr(result.type);
        if (!typeText.empty())
            line = Fill(m_fmtDevice, typeText, result.action, status);
        else if (!ErrTrim(result.action).empty())
            line = Fill(m_fmtOper, result.action, status);
        else
            line = Fill(m_fmtStatus, status);
    }
    QTreeWidgetItem *item = InsertLine(line, parent);
    // The refusing device's or service's own words, under its step.
    if (!result.reason.empty() && ErrLowFails(result.status))
        InsertLine(result.reason, item);
    for (const OPERATION_ERROR_INFO &child : result.subroutine)
        AddDeviceResult(item, child);
    // Successes stay only as the path to a failure below them.
    if (!ErrLowFails(result.status) && item->childCount() == 0)
        delete item;
}

void CErrorDlg::AddWindowResults(QTreeWidgetItem *parent, const std::list<WndOpResultTree> &windows)
{
    // The windows of one list mostly share their status: its line part is
    // filled once per run of the same code.
    std::optional<std::uint64_t> lastCode;
    std::wstring statusPart;
    for (const WndOpResultTree &w : windows) {
        if (lastCode != w.status) {
            statusPart = Fill(m_fmtStatus, FormatStatus(w.status));
            lastCode = w.status;
        }
        std::wstring line;
        // A result may come without its window record: its line has no names.
        if (w.window && !w.window->spathroad.empty())
            line = CollectSourceNames(w.window->spathroad) + L"  ";
        line += statusPart;
        QTreeWidgetItem *item = InsertLine(line, parent);
        for (const OPERATION_ERROR_INFO &d : w.statustree)
            AddDeviceResult(item, d);
        if (!ErrLowFails(w.status) && item->childCount() == 0)
            delete item;
    }
}

// ---- Countdown ----------------------------------------------------------------------------

bool CErrorDlg::TimerActive(int id) const
{
    return id == kTimerCountdown ? m_countdown->isActive() : id == kTimerPause ? m_pause->isActive() : false;
}

void CErrorDlg::SetCountdownText(const std::wstring &text)
{
    m_countdownLine->SetText(text);
    m_countdownLine->update();
}

void CErrorDlg::StartCloseCountdown()
{
    if (m_fmtCountdown.empty())
        m_fmtCountdown = LangText(L"IDS_DELAY_CLOSE_WND", L"This window closes in %d s.");
    m_seconds = 15;
    SetCountdownText(ui::FormatLangText(m_fmtCountdown, {static_cast<long long>(m_seconds)}));
    m_countdown->start();
}

void CErrorDlg::OnCountdownTick()
{
    --m_seconds;
    if (m_seconds > 0) {
        SetCountdownText(ui::FormatLangText(m_fmtCountdown, {static_cast<long long>(m_seconds)}));
        return;
    }
    m_countdown->stop();
    m_closePosted = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CErrorDlg::FireTimer(int id)
{
    if (id == kTimerCountdown) {
        OnCountdownTick();
    } else if (id == kTimerPause) {
        m_pause->stop();
        m_paused = false;
        StartCloseCountdown();
    }
}

void CErrorDlg::PauseCountdown()
{
    m_countdown->stop();
    SetCountdownText(L"");
    m_paused = true;
    m_pause->start();
}

void CErrorDlg::StopTimers()
{
    m_countdown->stop();
    m_pause->stop();
    SetCountdownText(L"");
}

void CErrorDlg::done(int result)
{
    StopTimers();
    CSUIDialog::done(result);
}

// ---- Input --------------------------------------------------------------------------------

bool CErrorDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The base filters the whole application: controls may not exist yet.
    if (!m_tree) {
    } else if (watched == Client()) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            PauseCountdown();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() == Qt::LeftButton && (m->modifiers() & Qt::ControlModifier)) {
                CopyStrToClipboard(this, m_text);
                return true;
            }
        }
    } else if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        PauseCountdown();
    }
    return CSUIDialog::eventFilter(watched, event);
}

void CErrorDlg::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int hit = OnNcHitTest(event->globalPosition().toPoint());
        if (hit != ui::HTCLIENT && hit != 0)
            PauseCountdown();
    }
    CSUIDialog::mousePressEvent(event);
}

// ---- Collapse, expand and layout ----------------------------------------------------------

void CErrorDlg::SetCollapsed(bool collapsed)
{
    m_esOn = false;
    m_collapsed = collapsed;
    QRect reference;
    if (collapsed) {
        m_tree->hide();
        reference = m_summaryBox->geometry();
    } else {
        m_tree->show();
        const QRect tree = m_tree->geometry();
        QRect summary = m_summaryBox->geometry();
        summary.moveBottom(tree.top() - 5 - 1);
        m_summaryBox->setGeometry(summary);
        m_tree->setGeometry(ErrEdges(tree.left(), tree.top(), summary.right() + 1, tree.bottom() + 1));
        reference = m_tree->geometry();
    }
    const int refBottom = reference.bottom() + 1, refRight = reference.right() + 1;
    QRect line = m_countdownLine->geometry();
    line.moveTop(refBottom + 8);
    m_countdownLine->setGeometry(line);
    const QRect toggle(refRight - 14, refBottom + 8, 14, m_toggle->height());
    m_toggle->setGeometry(toggle);
    m_toggle->setText(QString::fromStdWString(collapsed ? kDown : kUp));
    const int closeWidth = m_close->width();
    m_close->setGeometry(ErrEdges(toggle.left() - closeWidth, toggle.top(), toggle.left(), toggle.bottom() + 1));

    // The dialog ends 16 pixels below the buttons.
    const int clientTop = ErrClientRect(size()).top();
    const QSize minimum = collapsed ? kMinCollapsed : kMinExpanded;
    SetMinWndSize(minimum.width(), minimum.height());
    const int wanted = std::max(clientTop + toggle.bottom() + 1 + 16, minimum.height());
    const int previousWidth = width();
    resize(std::max(previousWidth, minimum.width()), wanted);

    m_esOn = true;
    __ES__RepositionControls(true);
    __ES__RepositionControls(false);
    if (!collapsed) {
        // Texts wider than the tree widen the dialog by their overflow (the
        // horizontal range's maximum is the text extent).
        m_tree->resizeColumnToContents(0);
        const int extent = m_tree->header()->sectionSize(0);
        if (extent > m_tree->viewport()->width()) {
            int widened = width() + std::max(extent + 16 - m_tree->width(), 0);
            // Never past the screen's edge: beyond it the tree scrolls sideways.
            const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
            const QRect room = s ? s->availableGeometry() : QRect();
            if (!room.isEmpty())
                widened = std::min(widened, std::max(room.width() - 2 * kScreenMargin, minimum.width()));
            resize(widened, height());
            if (!room.isEmpty()) {
                const QRect frame = frameGeometry();
                if (frame.right() > room.right() || frame.left() < room.left())
                    move(std::max(room.left(), std::min(frame.left(), room.right() - frame.width() + 1)) +
                             (x() - frame.left()),
                         y());
            }
        }
        PostWheelNudges();
    }
}

void CErrorDlg::PostWheelNudges()
{
    // One notch down and one back up, queued at the tree's centre: the tree
    // settles its scroll state for the new size (and repaints) before the
    // user touches it, ending where it started.
    QWidget *target = m_tree->viewport();
    const QPointF centre = target->mapFrom(m_tree, m_tree->rect().center());
    const QPointF global = target->mapToGlobal(centre);
    for (const int delta : {-120, 120})
        QCoreApplication::postEvent(target, new QWheelEvent(centre, global, QPoint(), QPoint(0, delta), Qt::NoButton,
                                                            Qt::NoModifier, Qt::NoScrollPhase, false));
}

void CErrorDlg::__ES__RepositionControls(bool init)
{
    if (!m_esOn || !m_summaryBox) {
        CSUIDialog::__ES__RepositionControls(init);
        return;
    }
    const QRect client = ErrClientRect(size());
    const int w = client.width(), h = client.height();
    QWidget *main = m_collapsed ? static_cast<QWidget *>(m_summaryBox) : static_cast<QWidget *>(m_tree);
    if (init) {
        const QRect m = main->geometry();
        m_es.mainRight = w - (m.right() + 1);
        m_es.mainBottom = h - (m.bottom() + 1);
        m_es.summaryRight = w - (m_summaryBox->geometry().right() + 1);
        m_es.closeRight = w - (m_close->geometry().right() + 1);
        m_es.toggleRight = w - (m_toggle->geometry().right() + 1);
        m_es.buttonBottom = h - (m_toggle->geometry().bottom() + 1);
        m_es.countdownBottom = h - (m_countdownLine->geometry().bottom() + 1);
        m_es.countdownGap = m_close->geometry().left() - (m_countdownLine->geometry().right() + 1);
    } else {
        const QRect m = main->geometry();
        main->setGeometry(ErrEdges(m.left(), m.top(), w - m_es.mainRight, h - m_es.mainBottom));
        if (!m_collapsed) {
            const QRect s = m_summaryBox->geometry();
            m_summaryBox->setGeometry(ErrEdges(s.left(), s.top(), w - m_es.summaryRight, s.bottom() + 1));
        }
        auto place = [&](QWidget *button, int rightMargin) {
            const QRect r = button->geometry();
            button->setGeometry(ErrEdges(w - rightMargin - r.width(), h - m_es.buttonBottom - r.height(),
                                         w - rightMargin, h - m_es.buttonBottom));
        };
        place(m_toggle, m_es.toggleRight);
        place(m_close, m_es.closeRight);
        const QRect l = m_countdownLine->geometry();
        m_countdownLine->setGeometry(ErrEdges(l.left(), h - m_es.countdownBottom - l.height(),
                                              std::max(l.left(), m_close->geometry().left() - m_es.countdownGap),
                                              h - m_es.countdownBottom));
    }
    update();
}
