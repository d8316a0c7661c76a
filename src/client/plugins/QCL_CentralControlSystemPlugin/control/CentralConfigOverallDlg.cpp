// The switching view of one central-control host (see CentralConfigOverallDlg.h).
#include "control/CentralConfigOverallDlg.h"
#include "config/CentralPlugin.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <set>

namespace centralctl {

namespace {

// Builds the view that switches one host's devices and carries its commands to the master. The
// pages collect commands in pendingCommands; SendPendingCommands gathers them into one request,
// Queue appends it or folds a set-value into the last entry, and Pump hands one entry at a time to
// the worker. The completion handler in Pump restores tiles after a failure and pumps again. The
// queue and the in-flight flag have no lock, because the part that runs on the worker never
// touches them. Pushed states take a separate path, from event to the pages.
constexpr int kBarFont = 101410, kKindFont = 101611;

// The set-value action of each list of a request (screen, light, volume, AC, curtain).
bool IsSetValue(int list, int action)
{
    // The list numbers follow the order of Lists. Curtains have no set-value action, so a curtain
    // command is never merged in the queue.
    switch (list) {
    case 0:
    case 1:
    case 3: return action == 4;
    case 2: return action == 7;
    default: return false;
    }
}

std::array<std::vector<CENTRAL_CONTROL_CMD> *, 5> Lists(CENTRAL_CONTROL_STATE &s)
{
    // The order matches the kind numbers 0 to 4 and the cases of IsSetValue, so the three must
    // change together. The pointers go into s and are good only while it stays in place.
    return {&s.screen, &s.light, &s.volume, &s.AC, &s.curtain};
}

// The one set-value command of a request that holds nothing else: its list, else -1.
int SingleSetValue(CENTRAL_CONTROL_STATE &s)
{
    // The count runs over all five lists, so any second command rules the request out. One volume
    // command with action 7 gives 2; the same command beside a light's on/off makes the count 2
    // and gives -1, as does a single on/off.
    int found = -1, count = 0;
    auto lists = Lists(s);
    for (int n = 0; n < 5; ++n) {
        count += static_cast<int>(lists[static_cast<std::size_t>(n)]->size());
        if (lists[static_cast<std::size_t>(n)]->size() == 1 &&
            IsSetValue(n, lists[static_cast<std::size_t>(n)]->front().action))
            found = n;
    }
    return count == 1 ? found : -1;
}

} // namespace

// ---- Life -------------------------------------------------------------------------------------------

CCentralConfigOverallDlg::CCentralConfigOverallDlg(QWidget *pane, std::shared_ptr<const CENTRAL_RESOURCE> host)
    : CSUIDialog(pane), m_host(host ? std::move(host) : std::make_shared<const CENTRAL_RESOURCE>()),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"central switching view"))
{
    // Runs on the worker and captures nothing of the dialog. It may block for up to 5 seconds for
    // the request and, after a failure, 3 more for the error details.
    sendState = [](const CENTRAL_CONTROL_STATE &state, std::list<RESOURCE_ERROR_INFO> &errors) {
        std::wstring response;
        const std::uint64_t result = SetCentralControlState(&state, kSendTimeoutMs, &response);
        // Only the low 32 bits decide whether the error details are fetched; the caller still gets
        // the whole 64-bit result.
        if ((result & 0xFFFFFFFFu) != 0)
            GetResourceErrorInfoSTL(response, errors, kErrorTimeoutMs, nullptr);
        return result;
    };
    showResourceFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        // Static, so the address passed on stays good after the call.
        static const std::wstring language = L"CHS";
        ShowErrorResSUIWnd(code, &list, nullptr, false, &language);
    };

    // A first title only; OnInitDialog replaces it with the language file's text.
    setWindowTitle(QStringLiteral("中控控制"));
    resize(kClientWidth, kClientHeight);
    // m_host is never null here, as a null argument became an empty record. The item pointers
    // given to the pages go into this record, so the dialog shares its ownership.
    const CENTRAL_RESOURCE &h = *m_host;
    m_screen = new CCentralDeviceScreenPage(10000, CentralKindItems(h, CENTRAL_KIND_SCREEN));
    m_volume = new CCentralDeviceVolumePage(10000, CentralKindItems(h, CENTRAL_KIND_VOLUME));
    m_lights = new CCentralDeviceLightsPage(10000, CentralKindItems(h, CENTRAL_KIND_LIGHT));
    m_ac = new CCentralDeviceAirCondPage(10000, CentralKindItems(h, CENTRAL_KIND_AC));
    m_curtain = new CCentralDeviceCurtainPage(10000, CentralKindItems(h, CENTRAL_KIND_CURTAIN));
    // The pictures are loaded before any button is made, because MakeButton passes their addresses
    // on.
    CSUIImageTool::LoadImageFromFile(&m_onImage, L"Skin/common/Button/icon_on1.png");
    CSUIImageTool::LoadImageFromFile(&m_offImage, L"Skin/common/Button/icon_off1.png");

    QWidget *client = Client();
    // The filter goes in only after the five pages exist: a resize of the client area runs
    // LayoutControls, which uses every page pointer unchecked. Controls not yet built are skipped
    // there.
    client->installEventFilter(this);
    for (CCentralDeviceBasePage *page : Pages())
        page->CreateFromTemplate(client);

    auto *label = new CSUIStatic(client);
    // The controls start with an empty rectangle; LayoutControls gives them their places.
    label->CreateStatic(QRect(), client, IDC_DEVICE_ALL, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    label->SetFont(kBarFont);
    label->SetTextAlign(ui::DT_RIGHT | ui::DT_VCENTER);
    Named(label, IDC_DEVICE_ALL);
    MakeButton(IDC_OPEN_ALL, L"ID_BTN_CCOD_OPEN_ALL", L"Open all", &m_onImage);
    MakeButton(IDC_CLOSE_ALL, L"ID_BTN_CCOD_CLOSE_ALL", L"Close all", &m_offImage);
    auto *kinds = new CSUIBox(client);
    kinds->CreateBox(QRect(), client, IDC_KIND_PANEL, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    kinds->SetColorBorder(L"clr_line_1", 0);
    kinds->SetSizeBorder(1, 0);
    kinds->SetBkColor(L"clr_lbl_bk_noraml", 0);
    kinds->SetIsDrawBkColor(true);
    Named(kinds, IDC_KIND_PANEL);
    // Made first among the kind buttons because it carries WS_GROUP, which marks the start of a
    // radio group. Hiding it takes away only the way to the page: the screen page still takes part
    // in open all and close all.
    MakeKindButton(IDC_KIND_SCREEN, L"ID_BTN_CCOD_WALL", L"Screens", L"Skin/common/bk/central_wall_ico.png")->hide();
    MakeKindButton(IDC_KIND_VOLUME, L"ID_BTN_CCOD_VOLUME", L"Volume", L"Skin/common/bk/central_volume_ico.png");
    MakeKindButton(IDC_KIND_LIGHT, L"ID_BTN_CCOD_LIGHT", L"Lights", L"Skin/common/bk/central_light_ico.png");
    MakeKindButton(IDC_KIND_AC, L"ID_BTN_CCOD_AIR_CONDITIONER", L"Air conditioners",
                   L"Skin/common/bk/air_conditioner_ico.png");
    MakeKindButton(IDC_KIND_CURTAIN, L"ID_BTN_CCOD_CURTAIN", L"Curtains", L"Skin/common/bk/central_window_ico.png");
    auto *pages = new CSUIBox(client);
    pages->CreateBox(QRect(), client, IDC_PAGE_PANEL, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    pages->SetColorBorder(L"clr_line_1", 0);
    pages->SetSizeBorder(1, 0);
    Named(pages, IDC_PAGE_PANEL);
    MakeButton(IDC_PAGE_OPEN_ALL, L"ID_BTN_CCOD_OPEN_ALL", L"Open all", &m_onImage);
    MakeButton(IDC_PAGE_CLOSE_ALL, L"ID_BTN_CCOD_CLOSE_ALL", L"Close all", &m_offImage);
    // The panels lie below the pages and buttons they frame.
    kinds->lower();
    pages->lower();
}

// The zero wait lets the view close at once even when a send could last seconds longer. Requests
// still waiting in m_queue go with the dialog and are not sent.
CCentralConfigOverallDlg::~CCentralConfigOverallDlg()
{
    // A request still in flight is left to end on its own; its answer is dropped.
    m_worker->Stop(std::chrono::milliseconds(0));
}

CSUIButton *CCentralConfigOverallDlg::MakeButton(int id, const wchar_t *key, const wchar_t *fallback,
                                                 const QImage *image)
{
    auto *b = new CSUIButton(Client());
    b->CreateBtn(QRect(), Client(), static_cast<unsigned>(id), L"", 0);
    b->SetiFont(kBarFont);
    b->SetAttachIMG(image, 16);
    b->setText(QString::fromStdWString(Text(key, fallback)));
    Named(b, id);
    // One handler serves all four buttons and picks the action by id; a new button made here does
    // nothing until its id has a case.
    connect(b, &QPushButton::clicked, this, [this, id] {
        switch (id) {
        case IDC_OPEN_ALL: OnBnClickedOpenAll(); break;
        case IDC_CLOSE_ALL: OnBnClickedCloseAll(); break;
        case IDC_PAGE_OPEN_ALL: OnBnClickedPageOpenAll(); break;
        case IDC_PAGE_CLOSE_ALL: OnBnClickedPageCloseAll(); break;
        default: break;
        }
    });
    return b;
}

CSUIButton *CCentralConfigOverallDlg::MakeKindButton(int id, const wchar_t *key, const wchar_t *fallback,
                                                     const wchar_t *icon)
{
    auto *b = new CSUIButton(Client());
    // Only the screen button opens a group, so the kind buttons made after it belong to the same
    // one.
    const std::uint32_t group = id == IDC_KIND_SCREEN ? ui::WS_GROUP : 0;
    b->CreateBtn(QRect(), Client(), static_cast<unsigned>(id), L"", group | ui::BS_AUTORADIOBUTTON);
    b->SetRadioBtnStyle(1, icon, 1, 101210, false);
    b->SetTxtPadding(ui::CRect(-2, 0, 0, 0));
    b->SetImgPadding(ui::CRect(8, 0, 0, 0));
    b->SetDrawTextFlag(ui::DT_VCENTER | ui::DT_SINGLELINE);
    b->SetiFont(kKindFont);
    b->SetNormalRcSplit(ui::CRect(0, 0, 0, 1));
    b->SetSplitLineClr(L"clr_border_2");
    b->setText(QString::fromStdWString(Text(key, fallback)));
    Named(b, id);
    connect(b, &QPushButton::clicked, this, [this, id] { SelectDevicePage(id); });
    return b;
}

bool CCentralConfigOverallDlg::OnInitDialog()
{
    // No page is current until the queued selection below runs, and until then the two page-wide
    // buttons do nothing.
    m_current = nullptr;
    CSUIDialog::OnInitDialog();
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DLG_CENTRAL_CONTROL_OVERALL", L"中控控制")));
    if (auto *label = qobject_cast<CSUIStatic *>(ui::GetDlgItem(Client(), IDC_DEVICE_ALL)))
        label->SetText(Text(L"ID_STATIC_CCOD_DEVICE_ALL", L"All devices:"));
    LayoutControls();
    if (auto *volume = qobject_cast<CSUIButton *>(ui::GetDlgItem(Client(), IDC_KIND_VOLUME)))
        volume->SetCheck(true);
    // Once the dialog runs, the volume page is the first one shown; the
    // others are hidden before the first show, so their tiles are neither
    // shown nor hidden again on the way.
    for (CCentralDeviceBasePage *page : Pages())
        if (page != m_volume)
            page->HidePage();
    // Queued, so it runs from the event loop after this function has returned; with the dialog as
    // its context it is dropped if the dialog is destroyed first.
    QMetaObject::invokeMethod(this, [this] { SelectDevicePage(IDC_KIND_VOLUME); }, Qt::QueuedConnection);
    return true;
}

void CCentralConfigOverallDlg::LayoutControls()
{
    // Positions on the right and at the bottom are counted from the client's edges. At 886 by 559
    // the close-all button starts at x 774, and the pages end at y 473, 10 above their buttons at
    // 483.
    const int W = Client()->width(), H = Client()->height();
    auto place = [this](int id, int x, int y, int w, int h) {
        // A missing control is passed over, which lets this run while the constructor is still
        // building.
        if (QWidget *c = ui::GetDlgItem(Client(), id))
            c->setGeometry(x, y, w, h);
    };
    place(IDC_CLOSE_ALL, W - 112, 15, 92, 36);
    place(IDC_OPEN_ALL, W - 216, 15, 92, 36);
    place(IDC_DEVICE_ALL, W - 378, 15, 150, 36);
    // The kinds' column is as wide as its longest caption in the interface's
    // language needs (its icon and paddings beside it), at least 124.
    int kindWidth = 124;
    // The hidden screen button is left out, so its caption cannot widen the column.
    for (int id : {IDC_KIND_VOLUME, IDC_KIND_LIGHT, IDC_KIND_AC, IDC_KIND_CURTAIN})
        if (auto *b = qobject_cast<QPushButton *>(ui::GetDlgItem(Client(), id)))
            kindWidth = std::max(kindWidth, b->fontMetrics().horizontalAdvance(b->text()) + 64);
    // What the column gains, the page area loses. A caption 100 wide needs 164, so extra is 40: at
    // a width of 886 the page panel moves from x 146 to 186 and shrinks from 720 to 680, keeping
    // its right edge at 866.
    const int extra = kindWidth - 124;
    place(IDC_KIND_PANEL, 20, 65, kindWidth + 2, H - 85);
    place(IDC_KIND_VOLUME, 21, 66, kindWidth, 46);
    place(IDC_KIND_LIGHT, 21, 112, kindWidth, 46);
    place(IDC_KIND_AC, 21, 158, kindWidth, 46);
    place(IDC_KIND_CURTAIN, 21, 204, kindWidth, 46);
    place(IDC_PAGE_PANEL, 146 + extra, 65, W - 166 - extra, H - 85);
    place(IDC_PAGE_CLOSE_ALL, W - 132, H - 76, 92, 36);
    place(IDC_PAGE_OPEN_ALL, W - 236, H - 76, 92, 36);
    for (CCentralDeviceBasePage *page : Pages())
        page->setGeometry(166 + extra, 85, W - 188 - extra, H - 171);
}

// ---- Pages ------------------------------------------------------------------------------------------

std::array<CCentralDeviceBasePage *, 5> CCentralConfigOverallDlg::Pages() const
{
    // This is the order of building, not of the kind numbers: index 1 is the volume page while
    // kind 1 is light. Look a page up by kind with Page.
    return {m_screen, m_volume, m_lights, m_ac, m_curtain};
}

CCentralDeviceBasePage *CCentralConfigOverallDlg::Page(int kind) const
{
    for (CCentralDeviceBasePage *page : Pages())
        if (page->Kind() == kind)
            return page;
    return nullptr;
}

void CCentralConfigOverallDlg::SelectDevicePage(int id)
{
    CCentralDeviceBasePage *chosen = nullptr;
    switch (id) {
    case IDC_KIND_SCREEN: chosen = m_screen; break;
    case IDC_KIND_VOLUME: chosen = m_volume; break;
    case IDC_KIND_LIGHT: chosen = m_lights; break;
    case IDC_KIND_AC: chosen = m_ac; break;
    case IDC_KIND_CURTAIN: chosen = m_curtain; break;
    // An unknown id leaves the current page and what is shown untouched.
    default: return;
    }
    m_current = chosen;
    // All pages share one rectangle, so the others are hidden before the chosen one is shown.
    for (CCentralDeviceBasePage *page : Pages())
        if (page != chosen)
            page->HidePage();
    chosen->ShowPage();
}

// ---- Commands ---------------------------------------------------------------------------------------

void CCentralConfigOverallDlg::OnBnClickedOpenAll()
{
    // Goes over every page, shown or not, before sending once, so the whole host is switched by a
    // single request.
    for (CCentralDeviceBasePage *page : Pages())
        page->SwitchAllOn(true);
    SendPendingCommands();
}

void CCentralConfigOverallDlg::OnBnClickedCloseAll()
{
    for (CCentralDeviceBasePage *page : Pages())
        page->SwitchAllOff(true);
    SendPendingCommands();
}

void CCentralConfigOverallDlg::OnBnClickedPageOpenAll()
{
    // Null until the first page has been selected.
    if (!m_current)
        return;
    m_current->SwitchAllOn(true);
    SendPendingCommands();
}

void CCentralConfigOverallDlg::OnBnClickedPageCloseAll()
{
    if (!m_current)
        return;
    m_current->SwitchAllOff(true);
    SendPendingCommands();
}

bool CCentralConfigOverallDlg::SendPendingCommands()
{
    CENTRAL_CONTROL_STATE state;
    // The oid tells the master which host the commands are for; the commands themselves name only
    // items.
    state.oid = m_host->oid;
    state.screen = m_screen->pendingCommands;
    state.light = m_lights->pendingCommands;
    state.volume = m_volume->pendingCommands;
    state.AC = m_ac->pendingCommands;
    state.curtain = m_curtain->pendingCommands;
    // Emptied as soon as they are copied, so the next call cannot send the same commands again.
    for (CCentralDeviceBasePage *page : Pages())
        page->pendingCommands.clear();
    if (state.screen.empty() && state.light.empty() && state.volume.empty() && state.AC.empty() &&
        state.curtain.empty())
        return true;
    Queue(std::move(state));
    return true;
}

void CCentralConfigOverallDlg::Queue(CENTRAL_CONTROL_STATE state)
{
    // A newer value of an item replaces its value waiting last in the queue
    // (only the last: a value never overtakes an on/off queued after it).
    if (const int list = SingleSetValue(state); list >= 0 && !m_queue.empty() &&
                                                SingleSetValue(m_queue.back()) == list) {
        // SingleSetValue has proved that each of these lists holds exactly one command, so front()
        // is valid on both sides.
        const CENTRAL_CONTROL_CMD &cmd = Lists(state)[static_cast<std::size_t>(list)]->front();
        CENTRAL_CONTROL_CMD &old = Lists(m_queue.back())[static_cast<std::size_t>(list)]->front();
        // Only the same item is merged. With volume 30 waiting last, a new 35 for that item
        // overwrites it and the queue keeps its length; for another item the request is appended.
        // The request in flight has already left m_queue, so it is never altered.
        if (old.oid == cmd.oid) {
            old.value = cmd.value;
            return;
        }
    }
    m_queue.push_back(std::move(state));
    Pump();
}

void CCentralConfigOverallDlg::Pump()
{
    // Called after each append and after each answer; this test is what keeps requests in order,
    // one at a time.
    if (m_inFlight || m_queue.empty())
        return;
    // Shared, because the worker reads the request and the completion handler needs it again to
    // know which tiles to restore.
    auto state = std::make_shared<CENTRAL_CONTROL_STATE>(std::move(m_queue.front()));
    m_queue.pop_front();
    m_inFlight = true;
    // Copied, so the worker's part uses no member of the dialog and can outlast it.
    auto send = sendState;
    const bool posted = m_worker->Post<pluginkit::ResourceOutcome>(
        [send, state] {
            pluginkit::ResourceOutcome out;
            // With no sendState set, the request counts as done with code 0.
            out.code = send ? send(*state, out.errors) : 0;
            return out;
        },
        [this, state](pluginkit::ResourceOutcome out) {
            // Cleared before the failure is shown, so a command queued meanwhile can already be
            // posted.
            m_inFlight = false;
            if (!out.Ok()) {
                if (showResourceFailure)
                    showResourceFailure(out.code, out.errors);
                RestoreFailedItems(*state);
            }
            // The next request follows after a failure too; one refused request does not hold up
            // the others.
            Pump();
        });
    if (!posted)
        m_inFlight = false;
}

void CCentralConfigOverallDlg::RestoreFailedItems(const CENTRAL_CONTROL_STATE &state)
{
    // The ids come from the request, not from the error list: when an open all fails for one lamp,
    // the tiles of all its lamps are restored. The set keeps an item with several commands to one
    // entry.
    auto oids = [](const std::vector<CENTRAL_CONTROL_CMD> &list) {
        std::set<std::wstring> out;
        for (const auto &cmd : list)
            out.insert(cmd.oid);
        return out;
    };
    m_screen->RestoreItems(oids(state.screen));
    m_lights->RestoreItems(oids(state.light));
    m_volume->RestoreItems(oids(state.volume));
    m_ac->RestoreItems(oids(state.AC));
}

void CCentralConfigOverallDlg::OnCentralControlState(const CENTRAL_RESOURCE &pushed)
{
    // The pointers go into the pushed record and hold only as long as the caller keeps it. m_host
    // is not updated.
    m_screen->RefreshItems(CentralKindItems(pushed, CENTRAL_KIND_SCREEN));
    m_lights->RefreshItems(CentralKindItems(pushed, CENTRAL_KIND_LIGHT));
    m_volume->RefreshItems(CentralKindItems(pushed, CENTRAL_KIND_VOLUME));
    m_ac->RefreshItems(CentralKindItems(pushed, CENTRAL_KIND_AC));
}

// ---- Messages -----------------------------------------------------------------------------------------

bool CCentralConfigOverallDlg::event(QEvent *event)
{
    // Many window messages share this event type, so the cast picks out the pushed state; the rest
    // go to the base class.
    if (event->type() == ui::WindowMessageEvent::EventType())
        if (auto *state = dynamic_cast<CCentralStateEvent *>(event)) {
            // An event without a host changes nothing but is still answered with 0.
            if (state->host)
                OnCentralControlState(*state->host);
            state->result = 0;
            return true;
        }
    return CSUIDialog::event(event);
}

bool CCentralConfigOverallDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The client area gets its size from the dialog's frame: the controls
    // follow it (once its size is known, and again if it changes).
    if (watched == Client() && event->type() == QEvent::Resize)
        LayoutControls();
    // This message, sent to the client area, is how queued page commands get sent. It is consumed
    // here, while a resize goes on to the base class.
    if (watched == Client() && event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        if (m->message == WM_CENTRAL_SEND_PENDING) {
            m->result = SendPendingCommands() ? 0 : 1;
            return true;
        }
    }
    return CSUIDialog::eventFilter(watched, event);
}

} // namespace centralctl
