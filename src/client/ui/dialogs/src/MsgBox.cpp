// The skinned message box.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>

namespace {

// Ties a button's command id to its built-in caption and its language key. The caption is what the
// button is created with, and it stays when the lookup for the key comes back empty.
struct BoxButton {
    int id;
    const wchar_t *text;
    const wchar_t *key;
};

// Template order: abort, retry, ignore, yes, no, ok, cancel.
const BoxButton kBoxButtons[7] = {
    {CMsgBoxDlg::kAbort, L"ABORT", L"IDC_BTN_ABORT"}, {CMsgBoxDlg::kRetry, L"RETRY", L"IDC_BTN_RETRY"},
    {CMsgBoxDlg::kIgnore, L"IGNORE", L"IDC_BTN_IGNORE"}, {CMsgBoxDlg::kYes, L"YES", L"IDC_BTN_YES"},
    {CMsgBoxDlg::kNo, L"NO", L"IDC_BTN_NO"},           {CMsgBoxDlg::kOk, L"OK", L"IDC_BTN_OK"},
    {CMsgBoxDlg::kCancel, L"CANCEL", L"IDC_BTN_CANCEL"},
};

// Takes the primary screen's whole geometry, whose origin need not be 0,0, so code that centres on
// it has to add x() and y(). With no screen, a 1024 by 768 area stands in.
QRect ScreenRect()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// Must run on the UI thread, which ShowBox sees to. Type, title, content and button texts are set
// before exec() because OnInitDialog builds the box from them.
int RunBox(const std::wstring &text, const std::wstring &caption, unsigned type, const std::wstring &yes,
           const std::wstring &no)
{
    CSUIAutoChangeInstance change;
    CMsgBoxDlg box;
    box.SetTheContent(text);
    // A box the caller gave no caption says what it is: a question
    // "Confirm", anything else "Information", in the chosen language (the
    // program's name would say only who asks).
    std::wstring title = caption;
    if (title.empty()) {
        // The low four bits of the type choose the button set and the next four the icon, so
        // either can mark the box as a question.
        const unsigned buttons = type & 0xFu;
        const bool question = buttons == ui::MB_OKCANCEL || buttons == ui::MB_YESNO ||
                              buttons == ui::MB_YESNOCANCEL || (type & 0xF0u) == ui::MB_ICONQUESTION;
        title = getLangDesc(ui::CurrentResourceModuleName(), question ? L"IDS_MSGBOX_CONFIRM" : L"IDS_MSGBOX_INFORMATION");
        // With no translation for the key either, the program's name fills the caption rather than
        // leaving it blank.
        if (title.empty())
            GetTVKExplorerName(title);
    }
    box.SetTheTitle(title);
    box.SetType(type);
    // An empty string means the caller has no wording of its own, and the button keeps its
    // language text.
    if (!yes.empty())
        box.SetButtonText(CMsgBoxDlg::kYes, yes);
    if (!no.empty())
        box.SetButtonText(CMsgBoxDlg::kNo, no);
    box.exec();
    // The result of exec() is not used: it tells only accepted from rejected, while the stored
    // return value tells which button answered.
    return static_cast<int>(box.GetReturnValue());
}

// Can be called from another thread and returns once the box is answered. Without an application
// object nothing can be shown and the result is 0, as distinct from a button's answer.
int ShowBox(const std::wstring &text, const std::wstring &caption, unsigned type, const std::wstring &yes = {},
            const std::wstring &no = {})
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return 0;
    // The direct call is needed here, since a blocking queued call to one's own thread would
    // deadlock.
    if (QThread::currentThread() == app->thread())
        return RunBox(text, caption, type, yes, no);
    // Widgets live on the UI thread only: run the box there and wait.
    int result = 0;
    // The caller sleeps until the lambda has run, so capturing by reference is sound and result is
    // written before it is read. The UI thread must be processing events and must not itself be
    // waiting for the caller, or neither goes on.
    QMetaObject::invokeMethod(
        app, [&] { result = RunBox(text, caption, type, yes, no); }, Qt::BlockingQueuedConnection);
    return result;
}

// Resolves the id on the calling thread, before ShowBox moves over to the UI thread with the
// finished text.
std::wstring TextOfId(unsigned id)
{
    CSUIAutoChangeInstance change;
    return getLangDescFromId(ui::CurrentResourceModuleName(), static_cast<int>(id));
}

} // namespace

// A null text or caption becomes an empty string, and an empty caption lets RunBox choose the
// title. The widget argument is not used: the box is created without a parent.
int CSUIMsgBox(QWidget *, const wchar_t *text, const wchar_t *caption, unsigned type)
{
    return ShowBox(text ? text : L"", caption ? caption : L"", type);
}

int CSUIMsgBox(const wchar_t *text, const wchar_t *caption, unsigned type) { return CSUIMsgBox(nullptr, text, caption, type); }
// The two custom texts belong to the Yes and No buttons, so they show only in types that have
// those buttons. Null keeps the language text.
int CSUIMsgBox(QWidget *, const wchar_t *text, const wchar_t *caption, unsigned type, const wchar_t *yesText,
               const wchar_t *noText)
{
    return ShowBox(text ? text : L"", caption ? caption : L"", type, yesText ? yesText : L"", noText ? noText : L"");
}
int CSUIMsgBox(const wchar_t *text, unsigned type) { return CSUIMsgBox(nullptr, text, L"", type); }
int CSUIMsgBox(const wchar_t *text) { return CSUIMsgBox(nullptr, text, L"", ui::MB_OK); }
int CSUIMsgBox(unsigned textId, unsigned type) { return ShowBox(TextOfId(textId), L"", type); }
int CSUIMsgBox(unsigned textId) { return CSUIMsgBox(textId, ui::MB_OK); }

// ---- The dialog ---------------------------------------------------------------------------

CMsgBoxDlg::CMsgBoxDlg(QWidget *parent) : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU)
{
    setModal(true);
    const CSUIDialogDrawHelper &helper = CSUIDrawManager::Instance().Dialog();
    const int h = helper.GetCaptionSize().height();
    const ui::CRect b = helper.GetBorderRect();
    const int body = m_height - h;
    // The rectangles are laid out in client coordinates below the caption: a 54 pixel icon column,
    // the text area to its right and a 50 pixel button strip beneath both. With a body of 150, the
    // strip starts at 100 and the 34 pixel icon spans 33 to 67.
    m_iconColumn = ui::CRect(0, 0, 54, body - 50);
    m_iconRect = ui::CRect(20, (body - 50) / 2 - 17, 54, (body - 50) / 2 - 17 + 34);
    m_textArea = ui::CRect(54, 0, m_width, body - 50);
    m_textRect = ui::CRect(m_textArea.left + m_textMargins.left, m_textArea.top + m_textMargins.top,
                           m_textArea.right - m_textMargins.right, m_textArea.bottom - m_textMargins.bottom);
    m_buttonStrip = ui::CRect(0, body - 50, m_width, body);
    const QRect screen = ScreenRect();
    m_dialogRect = QRect(screen.x() + (screen.width() - m_width) / 2, screen.y() + (screen.height() - m_height) / 2,
                         m_width, m_height);
    // The client size of the template: the box's outer size less the frame.
    resize(m_width - b.left - b.right, m_height - h - b.top - b.bottom);

    // All seven buttons are made once, and OnInitDialog shows those the type needs. The index in
    // m_buttons must match the index in kBoxButtons, because Button() finds a button through that
    // table.
    for (int i = 0; i < 7; ++i) {
        auto *button = new CSUIButton(Client());
        button->CreatePushButton(QRect(0, 0, m_buttonWidth, m_buttonHeight), Client(),
                                 static_cast<unsigned>(kBoxButtons[i].id), kBoxButtons[i].text, ui::BS_PUSHBUTTON);
        const int id = kBoxButtons[i].id;
        // The id is captured by value because it is a local of the loop body and is gone by the
        // time of the click.
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        m_buttons[i] = button;
    }
    // The label and icon get placeholder positions here; CalcControlsPos gives them their real
    // ones.
    m_label = new CSUIStatic(Client());
    m_label->CreateStatic(QRect(0, 0, 1, 1), Client(), kText, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    // CalcContextPos measures with the label's own font and alignment, so a change here also
    // changes where lines break and how large the box grows.
    m_label->SetFont(101410);
    m_icon = new CSUIImage(Client());
    m_icon->CreateImgCtrl(QRect(0, 0, 34, 34), Client(), kIcon, L"", ui::WS_CHILD | ui::WS_VISIBLE);
}

CMsgBoxDlg::~CMsgBoxDlg() = default;

// Gives null for an id outside the table. Callers that pass ids from the table or from
// ButtonsOfType use the result unchecked, so a new id has to be added to kBoxButtons as well.
CSUIButton *CMsgBoxDlg::Button(int id) const
{
    for (int i = 0; i < 7; ++i) {
        if (kBoxButtons[i].id == id)
            return m_buttons[i];
    }
    return nullptr;
}

std::wstring CMsgBoxDlg::ShownText() const { return m_label->ShownText(); }

// The order is the order on screen from left to right, which CalcControlsPos relies on. An unknown
// type yields no buttons.
std::vector<int> CMsgBoxDlg::ButtonsOfType() const
{
    switch (m_type & 0xF) {
    case ui::MB_OK: return {kOk};
    case ui::MB_OKCANCEL: return {kOk, kCancel};
    case ui::MB_ABORTRETRYIGNORE: return {kAbort, kRetry, kIgnore};
    case ui::MB_YESNOCANCEL: return {kYes, kNo, kCancel};
    case ui::MB_YESNO: return {kYes, kNo};
    case ui::MB_RETRYCANCEL: return {kRetry, kCancel};
    default: return {};
    }
}

bool CMsgBoxDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    QImage appIcon;
    if (CSUIImageTool::LoadImageFromResource(&appIcon, L"ICON", 6997))
        setWindowIcon(QIcon(QPixmap::fromImage(appIcon)));

    // Start with everything hidden and disabled, so that buttons outside the type can take neither
    // clicks nor focus.
    for (CSUIButton *b : m_buttons) {
        b->hide();
        b->setEnabled(false);
    }
    const std::wstring module = ui::CurrentResourceModuleName();
    for (const BoxButton &bb : kBoxButtons) {
        const std::wstring &text = getLangDesc(module, bb.key);
        if (!text.empty())
            Button(bb.id)->setText(QString::fromStdWString(text));
    }
    // Applied after the language texts so that the caller's own wording wins.
    for (const auto &[id, text] : m_buttonTexts)
        if (CSUIButton *b = Button(id))
            b->setText(QString::fromStdWString(text));

    // Icon bits given by the caller are kept; zero takes a default from the button set. The focus
    // goes to the last button of the set, so Enter pressed straight away answers No in a Yes/No
    // box and Cancel in an OK/Cancel box.
    unsigned icon = m_type & 0xF0;
    int focus = 0;
    switch (m_type & 0xF) {
    case ui::MB_OK: focus = kOk; icon = icon ? icon : 0x10; break;
    case ui::MB_OKCANCEL: focus = kCancel; icon = icon ? icon : 0x20; break;
    case ui::MB_ABORTRETRYIGNORE: focus = kIgnore; icon = icon ? icon : 0x30; break;
    case ui::MB_YESNOCANCEL: focus = kCancel; icon = icon ? icon : 0x20; break;
    case ui::MB_YESNO: focus = kNo; icon = icon ? icon : 0x20; break;
    case ui::MB_RETRYCANCEL: focus = kCancel; icon = icon ? icon : 0x30; break;
    default: break;
    }
    // This has to come before setFocus, since Qt does not give focus to a disabled widget.
    for (int id : ButtonsOfType()) {
        Button(id)->show();
        Button(id)->setEnabled(true);
    }
    if (focus)
        Button(focus)->setFocus(Qt::OtherFocusReason);

    // The reminder picture serves icon values that have no case below.
    const wchar_t *picture = L"file = 'Skin\\common\\icon\\ico_remind.png'";
    switch (icon) {
    case ui::MB_ICONQUESTION: picture = L"file = 'Skin\\common\\icon\\ico_question.png'"; break;
    // A notice is no question: it gets the information picture.
    case ui::MB_ICONINFORMATION: picture = L"file = 'Skin\\common\\icon\\ico_info.png'"; break;
    case ui::MB_ICONWARNING: picture = L"file = 'Skin\\common\\icon\\ico_warn.png'"; break;
    default: break;
    }
    m_hasSystemIcon = true;
    QApplication::beep();
    // The description's blanks around "=" are accepted by the image string reader.
    m_icon->SetBkImage(picture);

    setWindowTitle(QString::fromStdWString(m_title));
    CalcControlsPos(m_content, true);
    return false;
}

// Wraps the text to the widest line allowed and measures the outcome. True means that the text
// rectangle was enlarged and the label holds the wrapped text, so the caller must move the rest of
// the layout.
bool CMsgBoxDlg::CalcContextPos(const std::wstring &text, bool icon)
{
    auto render = ui::GlobalManager::CreateRenderContext();
    if (!render)
        return false;
    // The limit is for the text alone: a maximum of 400 with side margins of 10 and the 54 pixel
    // icon column leaves 326.
    const int maxWidth = m_maxTextWidth - m_textMargins.left - m_textMargins.right - (icon ? m_iconColumn.Width() : 0);
    const int fontId = m_label->GetFont();
    const unsigned format = m_label->GetAlignText();

    std::vector<std::wstring> lines;
    // The last piece is stored before the loop ends. A text that ends in a line break sets start
    // to its length, which substr accepts and answers with an empty string.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(L"\r\n", start);
        const std::wstring piece = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!piece.empty())
            lines.push_back(piece);
        if (end == std::wstring::npos)
            break;
        start = end + 2;
    }
    std::vector<std::wstring> broken;
    for (const std::wstring &line : lines) {
        // Lines under ten characters are taken as they are, without measuring.
        if (line.size() < 10) {
            broken.push_back(line);
            continue;
        }
        std::wstring out, rest = line;
        // The prefix grows one character at a time until it is too wide. A line of 30 characters
        // that needs no break takes 21 measurements, for prefixes of 10 to 30; the cap keeps the
        // loop finite.
        std::size_t prefix = 10;
        const std::size_t maxMeasures = line.size() - 9;
        for (std::size_t measured = 0; measured < maxMeasures && prefix <= rest.size(); ++measured) {
            const std::wstring head = rest.substr(0, prefix);
            if (render->MeasureText(head, fontId, format, -1).Width() > maxWidth) {
                // Text with blanks (English) breaks between words; text
                // without (Chinese) where the width is reached.
                const std::size_t blank = head.find_last_of(L' ');
                // Cuts at the last blank and drops it: if "alpha beta g" is the first prefix too
                // wide, the line becomes "alpha beta" and "gamma" carries on. A blank at position
                // 0 is not used, as it would produce an empty line.
                if (blank != std::wstring::npos && blank > 0) {
                    out += head.substr(0, blank) + L"\r\n";
                    rest = rest.substr(blank + 1);
                } else {
                    out += head + L"\r\n";
                    rest = rest.substr(prefix);
                }
                prefix = 11;
            } else {
                ++prefix;
            }
        }
        // Adds the remainder, which may be shorter than the next prefix and so was not measured.
        out += rest;
        // A break that ended the line leaves no empty last line.
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, L"\r\n") == 0)
            out.resize(out.size() - 2);
        broken.push_back(out);
    }
    std::wstring joined;
    for (std::size_t i = 0; i < broken.size(); ++i)
        joined += (i ? L"\r\n" : L"") + broken[i];

    const ui::CRect m = render->MeasureText(joined, fontId, format, -1);
    if (m.Width() <= m_textRect.Width() && m.Height() <= m_textRect.Height()) {
        m_label->SetText(text, 0, 1, 0);
        return false;
    }
    // Each side grows only if the text exceeds it, and neither shrinks: a 300 by 80 rectangle with
    // text of 350 by 60 becomes 350 by 80.
    if (m.Width() > m_textRect.Width())
        m_textRect.right = m_textRect.left + m.Width();
    if (m.Height() > m_textRect.Height())
        m_textRect.bottom = m_textRect.top + m.Height();
    m_label->SetText(joined, 0, 1, 0);
    return true;
}

// Passes the growth of the text rectangle on to the whole box, then places the controls. Growing
// the text from 200 by 60 to 260 by 100 makes the box 60 wider and 40 higher and moves the button
// strip down by 40. The members keep the new sizes, so a further call starts from them.
void CMsgBoxDlg::CalcControlsPos(const std::wstring &text, bool icon)
{
    const ui::CRect before = m_textRect;
    if (CalcContextPos(text, icon)) {
        const int dw = m_textRect.Width() - before.Width(), dh = m_textRect.Height() - before.Height();
        m_textArea.right += dw;
        m_textArea.bottom += dh;
        m_iconColumn.bottom = m_textArea.bottom;
        // Centres the 34 pixel icon again in the column, which has just taken the text area's new
        // bottom.
        const int top = m_iconColumn.Height() / 2 - 17;
        m_iconRect = ui::CRect(20, top, 54, top + 34);
        m_buttonStrip.right += dw;
        m_buttonStrip.OffsetRect(0, dh);
        m_width += dw;
        m_height += dh;
        const QRect screen = ScreenRect();
        m_dialogRect = QRect(screen.x() + (screen.width() - m_width) / 2,
                             screen.y() + (screen.height() - m_height) / 2, m_width, m_height);
    }
    // Qt holds setGeometry to the minimum size, so the old minimum is lifted first; the new one
    // then keeps the box from being made smaller than its layout.
    setMinimumSize(QSize(0, 0));
    setGeometry(m_dialogRect);
    setMinimumSize(m_dialogRect.size());
    m_icon->setGeometry(m_iconRect.toQRect());
    m_label->setGeometry(m_textRect.toQRect());

    const std::vector<int> ids = ButtonsOfType();
    int right = m_buttonStrip.right - m_buttonMargins.width();
    const int bottom = m_buttonStrip.bottom - m_buttonMargins.height();
    // Works from the right edge in reverse order, so the first id ends up leftmost. Left edges are
    // 100 pixels apart whatever the button width: from a right edge of 400 with width 80, they
    // fall at 320 and 220.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        Button(*it)->setGeometry(right - m_buttonWidth, bottom - m_buttonHeight, m_buttonWidth, m_buttonHeight);
        right -= 100;
    }
}

// Clicks and WM_COMMAND both end here. The answer is stored before the dialog ends, because RunBox
// reads it as soon as exec() returns. Ids that are not buttons leave the box open.
void CMsgBoxDlg::OnCommand(int id)
{
    switch (id) {
    case kOk: m_returnValue = ui::IDOK; accept(); break;
    case kAbort: m_returnValue = ui::IDABORT; accept(); break;
    case kRetry: m_returnValue = ui::IDRETRY; accept(); break;
    case kIgnore: m_returnValue = ui::IDIGNORE; accept(); break;
    case kYes: m_returnValue = ui::IDYES; accept(); break;
    case kNo: m_returnValue = ui::IDNO; accept(); break;
    case kCancel: m_returnValue = ui::IDCANCEL; reject(); break;
    default: break;
    }
}

bool CMsgBoxDlg::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        if (m->message == ui::WM_COMMAND) {
            // The control id is in the low 16 bits, as PreTranslateMessage packs it.
            OnCommand(static_cast<int>(m->wParam & 0xFFFF));
            return true;
        }
    }
    return CSUIDialog::event(e);
}

void CMsgBoxDlg::closeEvent(QCloseEvent *event)
{
    // Closing the window counts as Cancel in every type, including those without a Cancel button.
    m_returnValue = ui::IDCANCEL;
    CSUIDialog::closeEvent(event);
}

// Handles Enter and Escape itself and returns true for both; other events return false.
bool CMsgBoxDlg::PreTranslateMessage(QObject *target, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter answers as the focused button does.
        QWidget *focus = QApplication::focusWidget();
        // With no focused widget, the event's target names the control instead.
        if (!focus)
            focus = qobject_cast<QWidget *>(target);
        ui::SendMessage(this, ui::WM_COMMAND, static_cast<std::uintptr_t>(ui::GetCtrlId(focus)) & 0xFFFF,
                        reinterpret_cast<std::intptr_t>(focus));
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Escape answers as the platform's box does: Cancel where there is
        // one, OK in an OK box, nothing in Yes/No and Abort/Retry/Ignore.
        switch (m_type & 0xF) {
        // The box closes through reject() but still answers OK, since callers see the stored
        // value.
        case ui::MB_OK: m_returnValue = ui::IDOK; reject(); break;
        case ui::MB_OKCANCEL:
        case ui::MB_YESNOCANCEL:
        case ui::MB_RETRYCANCEL: m_returnValue = ui::IDCANCEL; reject(); break;
        case ui::MB_YESNO:
        case ui::MB_ABORTRETRYIGNORE: break;
        default: m_returnValue = ui::IDCANCEL; reject(); break;
        }
        // Escape counts as handled even where it does nothing, as QDialog's own response to the
        // key would be to reject the box.
        return true;
    }
    return false;
}
