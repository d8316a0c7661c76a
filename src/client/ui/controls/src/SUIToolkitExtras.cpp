// Tooltip, paste-at-end masked edit, loading strip, serial-port chooser
// (see SUIToolkitExtras.h).
#include <QCL_SoftwareUI/SUIToolkitExtras.h>

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <plexa_os/Library.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QToolTip>

#include <algorithm>
#include <mutex>

// ---- CSUIToolTipCtrl ----------------------------------------------------------------------

CSUIToolTipCtrl::CSUIToolTipCtrl(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    // A tip that took activation would pull the focus from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(QToolTip::font());
    m_delay.setSingleShot(true);
    m_delay.setInterval(500);
    // Fires once, 500 ms after the last start, and uses the last pointer position that eventFilter
    // recorded.
    connect(&m_delay, &QTimer::timeout, this, [this] { PopAt(m_hoverAt); });
}

CSUIToolTipCtrl::~CSUIToolTipCtrl()
{
    for (const Tool &t : m_tools)
        if (t.widget)
            t.widget->removeEventFilter(this);
}

// Replaces an entry with the same widget and id. One widget can carry several tools under
// different ids, each with its own area, and an empty rect stands for the whole widget.
void CSUIToolTipCtrl::AddTool(QWidget *widget, const std::wstring &text, const QRect &rect, unsigned id)
{
    if (!widget)
        return;
    DelTool(widget, id);
    m_tools.push_back(Tool{widget, id, rect, text});
    // Without tracking, a widget gets mouse moves only while a button is held down. Installing the
    // same filter again for a second tool is harmless, as Qt keeps it just once.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

// The event filter stays on the widget, because other ids may still use it. With no entry left,
// ToolAt simply finds nothing there.
void CSUIToolTipCtrl::DelTool(QWidget *widget, unsigned id)
{
    m_tools.erase(std::remove_if(m_tools.begin(), m_tools.end(),
                                 [&](const Tool &t) { return t.widget == widget && t.id == id; }),
                  m_tools.end());
}

void CSUIToolTipCtrl::UpdateTipText(const std::wstring &text, QWidget *widget, unsigned id)
{
    for (Tool &t : m_tools)
        if (t.widget == widget && t.id == id)
            t.text = text;
    if (isVisible())
        update();
}

void CSUIToolTipCtrl::SetDescription(const std::wstring &description)
{
    m_description = description;
    if (isVisible())
        update();
}

void CSUIToolTipCtrl::Activate(bool on)
{
    m_active = on;
    if (!on)
        Pop();
}

// The first match in the order of adding wins where areas overlap. The pointer leads into m_tools,
// so it must not be kept across AddTool or DelTool.
const CSUIToolTipCtrl::Tool *CSUIToolTipCtrl::ToolAt(const QPoint &global) const
{
    for (const Tool &t : m_tools) {
        if (!t.widget || !t.widget->isVisible())
            continue;
        const QPoint local = t.widget->mapFromGlobal(global);
        const QRect area = t.rect.isEmpty() ? t.widget->rect() : t.rect;
        if (area.contains(local))
            return &t;
    }
    return nullptr;
}

// Shows the tip for the tool under the point and returns true. When tips are switched off, no tool
// is there, or both the text and the description are empty, it hides the tip and returns false.
bool CSUIToolTipCtrl::PopAt(const QPoint &global)
{
    const Tool *tool = m_active ? ToolAt(global) : nullptr;
    if (!tool || (tool->text.empty() && m_description.empty())) {
        Pop();
        return false;
    }
    m_text = tool->text;
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(QString::fromStdWString(m_text));
    QSize descr;
    if (m_params.drawDescription && !m_description.empty()) {
        // Measuring needs a painter for its font, and the tip isn't being painted at this point,
        // so a one-pixel image stands in.
        QImage scratch(1, 1, QImage::Format_ARGB32);
        QPainter p(&scratch);
        p.setFont(font());
        descr = OnDrawDescription(&p, QRect(0, 0, 0, 0), true);
    }
    // The 12 is 6 pixels on each side and the 10 below is 5 above and 5 below, matching
    // paintEvent's offsets. A text of 80 and a description of 120 without an image give a width of
    // 132.
    const int width = std::max(textWidth, descr.width()) + 12 + m_params.imageWidth;
    const int height = fm.height() + descr.height() + 10;
    resize(width, height);
    // The offset keeps the tip from opening right under the pointer.
    move(global + QPoint(12, 18));
    show();
    update();
    return true;
}

void CSUIToolTipCtrl::Pop()
{
    m_delay.stop();
    hide();
}

// Measures and draws with the same loop, so both agree on the line positions. The returned height
// is the bottom of the last line in rect's coordinates, which equals the true height when rect
// starts at 0, as it does in PopAt.
QSize CSUIToolTipCtrl::OnDrawDescription(QPainter *dc, QRect rect, bool calcOnly)
{
    if (!m_params.drawDescription || !dc)
        return {0, 0};
    const QFont old = dc->font();
    dc->setFont(font());
    // The fixed width includes the image and its margin. With 200, an image of 16 and a margin of
    // 4, the text area is 180 wide.
    if (m_params.fixedWidthRegular > 0 && m_params.imageWidth <= 32) {
        rect.setRight(rect.left() + m_params.fixedWidthRegular - 1);
        if (m_params.imageWidth > 0)
            rect.setRight(rect.right() - m_params.imageWidth - m_params.imageMargin);
    } else if (calcOnly) {
        rect.setRight(rect.left() + m_params.maxDescrWidth - 1);
    }
    const QFontMetrics fm(dc->font());
    QRect lines;
    int top = rect.top();
    const QStringList parts = QString::fromStdWString(m_description).split(QLatin1Char('\n'));
    for (const QString &line : parts) {
        // Each line on its own (no wrapping), below the previous one.
        QRect r(rect.left(), top, fm.horizontalAdvance(line), fm.height());
        if (!calcOnly)
            dc->drawText(QRect(rect.left(), top, rect.width(), fm.height()), Qt::AlignLeft | Qt::AlignTop, line);
        lines = lines.isNull() ? r : lines.united(r);
        top += fm.height();
    }
    dc->setFont(old);
    return {lines.width(), top};
}

bool CSUIToolTipCtrl::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
        if (m_active) {
            m_hoverAt = QCursor::pos();
            // A mouse move carries its own position, which is more exact than the cursor's place
            // now; hover moves keep the cursor position.
            if (auto *me = dynamic_cast<QMouseEvent *>(event))
                m_hoverAt = me->globalPosition().toPoint();
            // Leaving a tool's area hides the tip at once. While the tip is hidden each move
            // restarts the delay, so it opens only after the pointer has rested for 500 ms.
            if (isVisible() && !ToolAt(m_hoverAt))
                Pop();
            else if (!isVisible())
                m_delay.start();
        }
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        Pop();
        break;
    default: break;
    }
    // The base class returns false here, so the watched widget still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void CSUIToolTipCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().toolTipBase());
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::ToolTipText));
    const QFontMetrics fm(font());
    const int left = 6 + m_params.imageWidth;
    QFont bold = font();
    // The title is bold only when a description follows it.
    bold.setBold(!m_description.empty());
    p.setFont(bold);
    p.drawText(QRect(left, 5, width() - left, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdWString(m_text));
    p.setFont(font());
    if (!m_description.empty())
        OnDrawDescription(&p, QRect(left, 5 + fm.height(), width() - left - 6, height()), false);
}

// ---- CSUIMaskEdit2 ------------------------------------------------------------------------

CSUIMaskEdit2::CSUIMaskEdit2(QWidget *parent) : CSUIMaskedEdit(parent) {}

// Rebuilds the whole text: the selection is cut out, the accepted characters go at the end
// wherever the cursor stands, and the result is set in one go. If only digits are valid, pasting
// "1a2" into "5" gives "512".
void CSUIMaskEdit2::Paste()
{
    if (isReadOnly())
        return;
    const QString clip = QApplication::clipboard()->text();
    if (clip.isEmpty())
        return;
    QString text = this->text();
    if (hasSelectedText())
        text.remove(selectionStart(), selectedText().size());
    // Only the characters the field takes go in (the paste skips the typing
    // checks otherwise, and a number field would take letters).
    const std::wstring &valid = GetValidChars();
    for (const QChar c : clip) {
        // The text is handed on as a C string, which would end at this character anyway.
        if (c == QLatin1Char('\0'))
            break;
        // Without a list of valid characters the printable ones are taken, which leaves out line
        // breaks and tabs.
        if (valid.empty() ? c.isPrint() : valid.find(static_cast<wchar_t>(c.unicode())) != std::wstring::npos)
            text += c;
    }
    SetWindowTextW(text.toStdWString().c_str());
    // The length is read back from the field, so the cursor follows what it really holds after the
    // set.
    setCursorPosition(static_cast<int>(this->text().size()));
}

void CSUIMaskEdit2::keyPressEvent(QKeyEvent *event)
{
    // Both paste shortcuts go to Paste() and stop here, so the base class never handles them with
    // a paste at the cursor.
    if (event->matches(QKeySequence::Paste) ||
        (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier)) {
        Paste();
        return;
    }
    CSUIMaskedEdit::keyPressEvent(event);
}

void CSUIMaskEdit2::mouseReleaseEvent(QMouseEvent *event)
{
    // The selection paste of the middle button goes the same way.
    if (event->button() == Qt::MiddleButton)
        return;
    CSUIMaskedEdit::mouseReleaseEvent(event);
}

// Ignoring the event keeps the edit's standard menu, with its own paste entry, from opening, and
// lets Qt offer the event to the parent.
void CSUIMaskEdit2::contextMenuEvent(QContextMenuEvent *event) { event->ignore(); }

// ---- CSUIImage2 ---------------------------------------------------------------------------

CSUIImage2::CSUIImage2(QObject *parent) : QObject(parent)
{
    SetTextFont(L"Microsoft YaHei", 23);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CSUIImage2::Step);
    const QByteArray gif = CSUIImageTool::ResourceBytes(L"GIF", 7060);
    QBuffer buffer;
    buffer.setData(gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    std::vector<QImage> frames;
    std::vector<int> delays;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
        frames.push_back(frame);
        // Delays are stored in hundredths of a second, and DelayMs multiplies them back. 85 ms
        // becomes 8 and is played as 80 ms. A negative delay counts as 0.
        delays.push_back(std::max(reader.nextImageDelay(), 0) / 10);
    }
    SetFrames(std::move(frames), std::move(delays));
}

CSUIImage2::~CSUIImage2() { Stop(); }

// The delays are cut or filled up with zeros to match the frames, so m_active is a valid index
// into both lists. The drawing size comes from the first frame.
void CSUIImage2::SetFrames(std::vector<QImage> frames, std::vector<int> delays)
{
    m_frames = std::move(frames);
    delays.resize(m_frames.size(), 0);
    m_delays = std::move(delays);
    m_active = m_counter = 0;
    m_drawSize = m_frames.empty() ? QSize() : m_frames.front().size();
}

const QImage *CSUIImage2::Frame(int index) const
{
    return index >= 0 && index < FrameCount() ? &m_frames[static_cast<std::size_t>(index)] : nullptr;
}

// The family name is cut to 31 characters, and the size is kept at 1 or more because Qt refuses a
// pixel size of 0.
void CSUIImage2::SetTextFont(const wchar_t *family, int pixelSize)
{
    m_font = QFont(QString::fromWCharArray(family ? family : L"").left(31));
    m_font.setPixelSize(std::max(1, pixelSize));
}

// Returns 1 when a frame was drawn and 0 when there is no painter, frame or owner, or the
// animation is stopped. A paused one is still drawn.
int CSUIImage2::DrawAnimFrame(QPainter *dc)
{
    if (!dc || m_frames.empty() || m_stopped || !m_owner)
        return 0;
    dc->drawImage(QRect(m_pos, m_drawSize), m_frames[static_cast<std::size_t>(m_active)]);
    if (m_textRect.width() > 0 && !m_text.empty()) {
        dc->save();
        dc->setFont(m_font);
        dc->setPen(m_textColour);
        dc->drawText(m_textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdWString(m_text));
        dc->restore();
    }
    return 1;
}

// A stored 10 gives 100 ms, while a stored 1 would give 10 ms and is raised to 20.
int CSUIImage2::DelayMs() const
{
    // A frame without a delay waits 20 ms, so the timer never spins.
    return m_delays.empty() ? 0 : std::max(m_delays[static_cast<std::size_t>(m_active)] * 10, 20);
}

void CSUIImage2::SetActiveFrame(int index)
{
    if (index < 0 || index >= FrameCount())
        return;
    m_active = index;
    // m_counter is the frame Step shows next, so it has to move along. With 6 frames, choosing 5
    // makes the next one 0.
    m_counter = (index + 1) % FrameCount();
    if (m_owner)
        m_owner->update(QRect(m_pos, m_drawSize));
}

// Continues after Pause but does nothing once m_stopped is set. A running timer is left alone, so
// calling this twice doesn't stretch the current frame.
void CSUIImage2::Resume()
{
    if (m_stopped || m_frames.empty())
        return;
    m_hold = false;
    if (!m_timer.isActive())
        m_timer.start(DelayMs());
}

void CSUIImage2::Pause()
{
    m_hold = true;
    m_timer.stop();
}

void CSUIImage2::Stop()
{
    m_stopped = true;
    m_timer.stop();
}

void CSUIImage2::Step()
{
    if (m_hold || m_stopped || m_frames.empty())
        return;
    m_active = m_counter;
    m_counter = (m_counter + 1) % FrameCount();
    if (m_owner)
        m_owner->update(QRect(m_pos, m_drawSize));
    // The timer is single-shot and is armed anew after each step, which gives each frame its own
    // delay.
    m_timer.start(DelayMs());
}

// ---- CPropComListCtrl ---------------------------------------------------------------------

namespace {

// Guards g_portSource, which AskPorts copies under the lock.
std::mutex g_portSourceLock;
CPropComListCtrl::PortSource g_portSource;

// The host's GetSeriPort, when the program exports one.
std::list<std::wstring> HostPorts(const std::wstring &address)
{
    // The cast can't check the exported function, so its signature has to match GetSeriPortFn
    // exactly.
    auto fn = reinterpret_cast<GetSeriPortFn>(plexa::os::FindHostSymbol("GetSeriPort"));
    if (!fn)
        return {};
    std::shared_ptr<std::list<std::wstring>> list;
    fn(&list, address);
    // A list the host left null reads as no ports.
    return list ? *list : std::list<std::wstring>{};
}

} // namespace

CPropComListCtrl::CPropComListCtrl(QWidget *parent) : QWidget(parent) {}

CPropComListCtrl::~CPropComListCtrl() = default;

// An empty source brings back the host's own function, because AskPorts falls back to HostPorts.
void CPropComListCtrl::SetPortSource(PortSource source)
{
    std::lock_guard lock(g_portSourceLock);
    g_portSource = std::move(source);
}

bool CPropComListCtrl::Create(const QRect &rect, QWidget *parent, unsigned id)
{
    if (parent)
        setParent(parent);
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    setAutoFillBackground(true);
    m_combo = new CSUIComboBox(this);
    // The width of 10 is only a start value; Layout gives the combo its real width once the button
    // exists.
    m_combo->CreateComboBox(QRect(0, 0, 10, rect.height()), this, kComboId, ui::CBS_DROPDOWN | ui::WS_VISIBLE);
    m_button = new CSUIButton(this);
    m_button->setText(QString::fromStdWString(g_strCaptionRefresh.empty() ? L"Refresh" : g_strCaptionRefresh));
    ui::SetCtrlId(m_button, kButtonId);
    m_button->show();
    connect(m_button, &QAbstractButton::clicked, this, [this] { Refresh(); });
    // Set before the ports are asked for, since the answer keeps whatever text the combo holds
    // when it arrives.
    m_combo->setEditText(QString::fromStdWString(initialValue));
    setFocusProxy(m_combo);
    Layout();
    // This first fill passes false, so it doesn't call ownerUpdate; only Refresh does.
    AskPorts(false);
    return true;
}

void CPropComListCtrl::resizeEvent(QResizeEvent *)
{
    Layout();
}

void CPropComListCtrl::Layout()
{
    // Resize events can arrive before Create has made the two children.
    if (!m_combo || !m_button)
        return;
    const QFontMetrics fm(m_button->font());
    // The button takes its caption's width plus 12 and the combo gets the rest. In a row of 200 a
    // caption of 48 gives a button of 60 and a combo of 140.
    const int buttonWidth = fm.horizontalAdvance(m_button->text()) + 12;
    m_button->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
    // The combo's face is as high as the row; its drop-down opens below.
    m_combo->setGeometry(0, 0, std::max(0, width() - buttonWidth), height());
}

// Uses the M.IPAddr value when the owner supplies one that isn't empty, and this machine's
// loopback address otherwise.
std::wstring CPropComListCtrl::DeviceAddress() const
{
    if (collectValues) {
        const auto values = collectValues();
        if (auto it = values.find(L"M.IPAddr"); it != values.end() && !it->second.empty())
            return it->second;
    }
    return L"127.0.0.1";
}

std::wstring CPropComListCtrl::CurrentText() const
{
    return m_combo ? m_combo->currentText().toStdWString() : std::wstring();
}

void CPropComListCtrl::Refresh() { AskPorts(true); }

void CPropComListCtrl::AskPorts(bool takeChoice)
{
    // One question at a time: a second call is dropped until the answer has come back and cleared
    // the flag.
    if (m_waiting)
        return;
    m_waiting = true;
    m_button->setEnabled(false);
    const unsigned question = ++m_question;
    // Read here on the UI thread, because collectValues must not be called from the worker.
    const std::wstring address = DeviceAddress();
    PortSource source;
    {
        // The lock covers only the copy. The worker calls the copy without it, so a slow source
        // doesn't hold up SetPortSource.
        std::lock_guard lock(g_portSourceLock);
        source = g_portSource ? g_portSource : PortSource(HostPorts);
    }
    // The host may wait seconds on the master: the question runs on a
    // worker, the answer comes back to the UI thread and is dropped when
    // this editor is gone.
    QPointer<CPropComListCtrl> self(this);
    // The worker carries the QPointer along but doesn't look through it. The editor is destroyed
    // on the UI thread, so testing and using the pointer is only reliable there.
    QThreadPool::globalInstance()->start([self, source, address, question, takeChoice] {
        std::list<std::wstring> ports = source(address);
        // The application object is the context, so the answer is delivered on the UI thread even
        // when the editor is already gone, and the test inside then drops it.
        QMetaObject::invokeMethod(
            qApp,
            [self, ports = std::move(ports), question, takeChoice] {
                if (!self || question != self->m_question)
                    return;
                CPropComListCtrl *me = self.data();
                me->m_waiting = false;
                me->m_button->setEnabled(true);
                // Saved first because clear() also empties the edit text.
                const QString kept = me->m_combo->currentText();
                me->m_combo->clear();
                for (const std::wstring &p : ports)
                    me->m_combo->addItem(QString::fromStdWString(p));
                // The entry that starts with the value, else the text as it was.
                const int at = me->m_combo->findText(kept, Qt::MatchStartsWith);
                // A kept "COM3" selects the first entry beginning with it, such as "COM3 (name)".
                // Without a match the user's text is put back, even though the list doesn't
                // contain it.
                if (at >= 0)
                    me->m_combo->setCurrentIndex(at);
                else
                    me->m_combo->setEditText(kept);
                // Runs after the choice is settled, so an owner that reads CurrentText() gets the
                // new entry.
                if (takeChoice && me->ownerUpdate)
                    me->ownerUpdate();
                emit me->PortsArrived();
            },
            Qt::QueuedConnection);
    });
}
