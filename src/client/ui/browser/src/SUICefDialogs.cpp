// The browser dialogs (see SUICefDialogs.h).
#include <QCL_SoftwareUI/SUICefDialogs.h>

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUICefControl.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <json/json.h>

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

namespace {

// Dialog units of the 8-point dialog font in pixels.
constexpr int CefDluX(int x) { return x * 3 / 2; }
// Multiplying before dividing keeps the fraction until the end, where the division drops it: 366
// units give 4758 / 8 = 594 pixels.
constexpr int CefDluY(int y) { return y * 13 / 8; }
// Position and size are converted separately. The forward button at x 7, width 54, becomes x 10,
// width 81, and so ends where the back button's x 61 begins, at pixel 91.
constexpr QRect CefDluRect(int x, int y, int w, int h) { return QRect(CefDluX(x), CefDluY(y), CefDluX(w), CefDluY(h)); }

// Adding the screen's own origin keeps the result right when the primary screen does not start at
// 0,0. An 800 x 600 window on a 1280 x 800 screen at 0,0 lands at 240,100. The whole screen
// counts, including any part taken by a task bar.
QRect CentredOnPrimary(int width, int height)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no screen reported, the fixed rectangle still gives a usable position instead of a null
    // access.
    const QRect s = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    return QRect(s.x() + s.width() / 2 - width / 2, s.y() + s.height() / 2 - height / 2, width, height);
}

} // namespace

// ---- Page dialog --------------------------------------------------------------------

QSize CSUICefDialog::TemplateClientSize() { return QSize(CefDluX(569), CefDluY(366)); }

// Empty title and zero size have a meaning here: the caption follows the page's title, and the
// window keeps its template size.
CSUICefDialog::CSUICefDialog(QWidget *parent) : CSUICefDialog(L"", L"", parent, false, 0, 0) {}

// Address, title and size are just stored here; OnInitDialog applies them. The browser control
// already exists when the constructor returns, but its browser is not started yet.
CSUICefDialog::CSUICefDialog(const std::wstring &address, const std::wstring &title, QWidget *parent,
                             bool startWithStartPage, int width, int height)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MAXIMIZEBOX), m_width(width), m_height(height),
      m_title(title), m_address(address), m_startWithStartPage(startWithStartPage)
{
    // Stands until OnInitDialog sets the caller's title or a page reports its own.
    setWindowTitle(QStringLiteral("PlexaBrowser"));
    resize(TemplateClientSize());
    OnCreate();
}

CSUICefDialog::~CSUICefDialog() = default;

void CSUICefDialog::OnCreate()
{
    SetCaptionIcon(L"Skin/common/icon/ico_dlg.png");
    m_browser = new CSUICefControl(nullptr, Client());
    ui::SetCtrlId(m_browser, kBrowserId);
    // The control stays empty until OnInitDialog or a resize gives it the client area.
    m_browser->setGeometry(0, 0, 0, 0);
    m_browser->show();
}

// Places the window first, then fits the control to the client area that results, and starts the
// browser last, so that it starts in a control of the right size.
bool CSUICefDialog::OnInitDialog()
{
    const bool result = CSUIDialog::OnInitDialog();
    // Both values must be set: 800 x 0 leaves the template size and position alone.
    if (m_width != 0 && m_height != 0) {
        const QRect placed = CentredOnPrimary(m_width, m_height);
        // Qt holds a widget's geometry to its minimum size, so the minimum is cleared to let a
        // smaller requested size take effect.
        setMinimumSize(QSize(0, 0));
        setGeometry(placed);
    }
    m_browser->setGeometry(Client()->rect());
    // With the start page wanted, the requested address is held back in m_address;
    // OnBrowserSetTitle loads it once a title has arrived.
    m_browser->InitBrowser(m_startWithStartPage ? std::wstring() : m_address);
    // Makes this dialog the receiver of the browser's window messages, which event() handles.
    m_browser->SetNotifyHWnd(this);
    if (!m_title.empty())
        setWindowTitle(QString::fromStdWString(m_title));
    return result;
}

void CSUICefDialog::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    // Guards against a resize that arrives before OnCreate has made the control.
    if (m_browser)
        m_browser->setGeometry(QRect(QPoint(0, 0), Client()->size()));
}

// The address is remembered as well as loaded, because OnBrowserSetTitle compares the control's
// address with m_address and would otherwise go back to the older one. Going through QString gives
// UTF-16 whether wchar_t has 16 or 32 bits.
void CSUICefDialog::LoadURL(const std::wstring &address)
{
    m_address = address;
    m_browser->LoadURL(QString::fromStdWString(address).toStdU16String());
}

// A zero keeps the stored value: after 800 x 600, a call with 1024 and 0 gives 1024 x 600. Nothing
// moves until both values are known, and the window is then centred again.
void CSUICefDialog::RejustWndPos(int width, int height)
{
    if (width != 0)
        m_width = width;
    if (height != 0)
        m_height = height;
    if (m_width == 0 || m_height == 0)
        return;
    setMinimumSize(QSize(0, 0));
    setGeometry(CentredOnPrimary(m_width, m_height));
}

bool CSUICefDialog::event(QEvent *event)
{
    // The cast below is valid only for this event type, so the type is checked first.
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        switch (m->message) {
        case WM_CEF_BROWSER_CREATED:
        case WM_CEF_BROWSER_CLOSE_REQUESTED:
        // These need no action here; they are answered with 0 and kept from the base class.
        case WM_CEF_BROWSER_CLOSED: m->result = 0; return true;
        case WM_CEF_TITLE_CHANGED: m->result = OnBrowserSetTitle(m->lParam); return true;
        default: break;
        }
    }
    return CSUIDialog::event(event);
}

// lParam carries the address of a UTF-8 string owned by the sender. It is read during this call
// and not kept. The caption and the held-back address are handled independently, so a dialog with
// a fixed title still moves on from the start page.
std::intptr_t CSUICefDialog::OnBrowserSetTitle(std::intptr_t lParam)
{
    if (lParam == 0)
        return 0;
    const std::string &title = *reinterpret_cast<const std::string *>(lParam);
    if (m_title.empty()) {
        setWindowTitle(QString::fromStdWString(shared::UTF8ToUTF16(title)));
        update(); // the skinned caption shows the new text
    }
    // After the start page's first title, the requested page, once.
    if (m_browser && m_startWithStartPage && !m_address.empty() && m_browser->GetUrl() != m_address)
        LoadURL(m_address);
    return 0;
}

// A modal call returns the dialog's result after it closes; a non-modal call returns 1 at once,
// while the dialog is still open. The last two parameters are ignored.
int CSUIShowCefDlg(std::wstring address, std::wstring title, QWidget *parent, bool startWithStartPage, int width,
                   int height, int modal, std::uint32_t, std::uint32_t)
{
    if (modal != 0) {
        CSUICefDialog dialog(address, title, parent, startWithStartPage, width, height);
        return dialog.exec();
    }
    auto *dialog = new CSUICefDialog(address, title, parent, startWithStartPage, width, height);
    // The pointer is not handed to the caller, so the dialog has to delete itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
    return 1;
}

// ---- Test dialog --------------------------------------------------------------------

namespace {

struct CefTestItem {
    int id;
    QRect rect;
    const wchar_t *key; // in the UI library's language file
    // Shown when the language file yields an empty text for the key.
    const wchar_t *fallback;
};
// The order matters: entry i becomes m_buttons[i], and Button() relies on that shared index. The
// loops over the table use the same fixed count of 5.
const CefTestItem kCefTestButtons[5] = {
    {CSUICefTestDlg::kForward, CefDluRect(7, 7, 54, 18), L"IDS_CEF_FORWARD", L"前进"},
    {CSUICefTestDlg::kBack, CefDluRect(61, 7, 54, 18), L"IDS_CEF_BACK", L"后退"},
    {CSUICefTestDlg::kGo, CefDluRect(514, 7, 54, 18), L"IDS_CEF_GO", L"转到"},
    {CSUICefTestDlg::kRefresh, CefDluRect(568, 7, 54, 18), L"IDS_CEF_REFRESH", L"刷新"},
    {CSUICefTestDlg::kCallJs, CefDluRect(622, 7, 91, 18), L"IDS_CEF_CALLJS", L"调用JS测试方法"},
};

} // namespace

CSUICefTestDlg::CSUICefTestDlg(QWidget *parent) : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU)
{
    setWindowTitle(QStringLiteral("CEF_TEST_DLG"));
    resize(CefDluX(721), CefDluY(407));
    // No separator is added, so this relies on GetAppPath ending with one.
    m_address = L"file://" + QPath::GetAppPath() + L"cef/html/cef_test.html";
    for (int i = 0; i < 5; ++i) {
        const CefTestItem &item = kCefTestButtons[i];
        auto *button = new CSUIButton(Client());
        const std::wstring &text = getLangDesc(ui::LibraryModuleName(), item.key);
        button->CreatePushButton(item.rect, Client(), static_cast<unsigned>(item.id),
                                 text.empty() ? item.fallback : text.c_str(), ui::BS_PUSHBUTTON);
        m_buttons[i] = button;
        // Copied so that the handler holds its own value after the loop has moved on.
        const int id = item.id;
        // m_browser and m_edit are read through this at the time of the click, which is why the
        // buttons can be connected before both are created below.
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            switch (id) {
            case kForward: m_browser->GoForward(); break;
            case kBack: m_browser->GoBack(); break;
            case kRefresh: m_browser->Refresh(); break;
            case kGo: LoadURL(m_edit->text().toStdWString()); break;
            case kCallJs: OnBnClickedCallJSTest(); break;
            default: break;
            }
        });
    }
    m_edit = new CSUIEdit(Client());
    m_edit->CreateEdit(CefDluRect(122, 8, 387, 16), Client(), kAddress, L"", ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_TABSTOP);
    m_browser = new CSUICefControl(nullptr, Client());
    ui::SetCtrlId(m_browser, kBrowser);
    // Works out to 1060 x 611 pixels at 10,39, inside the 1081 x 661 client size set above.
    m_browser->setGeometry(CefDluRect(7, 24, 707, 376));
    m_browser->show();
}

CSUICefTestDlg::~CSUICefTestDlg() = default;

// Returns null for an id that is not in the button table.
CSUIButton *CSUICefTestDlg::Button(int id) const
{
    for (int i = 0; i < 5; ++i) {
        if (kCefTestButtons[i].id == id)
            return m_buttons[i];
    }
    return nullptr;
}

bool CSUICefTestDlg::OnInitDialog()
{
    const bool result = CSUIDialog::OnInitDialog();
    m_browser->InitBrowser(m_address);
    m_browser->SetNotifyHWnd(this);
    // Puts the test page in the edit field, so the go button reloads it until another address is
    // typed.
    m_edit->setText(QString::fromStdWString(m_address));
    return result;
}

void CSUICefTestDlg::LoadURL(const std::wstring &address)
{
    m_address = address;
    m_browser->LoadURL(QString::fromStdWString(address).toStdU16String());
}

const char *CSUICefTestDlg::SuccessAnswer()
{
    return R"({"message": "The native function was called successfully."})";
}

void CSUICefTestDlg::ShowMessage(const std::string &parameters, std::function<void(bool, const std::string &)> reply)
{
    Json::Value root;
    Json::Reader reader;
    // The order of the checks matters: isMember may only be asked of an object, so isObject comes
    // first.
    if (!reader.parse(parameters, root, true) || !root.isObject() || !root.isMember("message"))
        return; // not for us: the page's callback stays waiting
    const Json::Value &message = root["message"];
    // A message that is not a string is shown as its JSON text, so the number 5 appears as 5.
    const std::string text = message.isString() ? message.asString() : message.toStyledString();
    CSUIMsgBox(shared::UTF8ToUTF16(text).c_str());
    // The false marks the answer as a success rather than an error.
    if (reply)
        reply(false, SuccessAnswer());
}

void CSUICefTestDlg::OnBnClickedCallJSTest()
{
    Json::Value root;
    root["message"] = "Hello JS";
    // The bridge call never blocks, so it is made here; the page's answer
    // arrives on a pool thread and is shown through CSUIMsgBox.
    m_browser->CallJSFunction(
        L"showJsMessage", shared::UTF8ToUTF16(root.toStyledString()),
        [](const std::string &result) {
            Json::Value answer;
            Json::Reader reader;
            if (!reader.parse(result, answer, true))
                return;
            // A missing or non-string message gives an empty box. isObject is tested first because
            // looking up a name is not valid on an array or a plain value.
            const std::string text = answer.isObject() && answer["message"].isString() ? answer["message"].asString()
                                                                                        : std::string();
            CSUIMsgBox(shared::UTF8ToUTF16(text).c_str());
        },
        L"");
}

bool CSUICefTestDlg::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        switch (m->message) {
        case WM_CEF_BROWSER_CREATED:
            // Registration waits for this message because the function is registered for a
            // browser, which has to exist first.
            m_browser->RegisterCppFunc(L"showCppMessage", &CSUICefTestDlg::ShowMessage, false);
            m->result = 0;
            return true;
        case WM_CEF_BROWSER_CLOSE_REQUESTED:
        case WM_CEF_BROWSER_CLOSED: m->result = 0; return true;
        case WM_CEF_TITLE_CHANGED:
            if (m->lParam != 0 && m_title.empty()) {
                setWindowTitle(QString::fromStdWString(
                    shared::UTF8ToUTF16(*reinterpret_cast<const std::string *>(m->lParam))));
                update();
            }
            m->result = 0;
            return true;
        default: break;
        }
    }
    return CSUIDialog::event(event);
}

// Returns the dialog's result when modal and -1 at once when not, where CSUIShowCefDlg returns 1.
int CSUIShowCefTestDlg(QWidget *parent, int modal)
{
    if (modal != 0) {
        CSUICefTestDlg dialog(parent);
        return dialog.exec();
    }
    auto *dialog = new CSUICefTestDlg(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
    return -1;
}
