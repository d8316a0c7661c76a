// The signal pane's preview panel (see SignalPreview.h and SignalDlg.h).
//
// The pane never draws video itself: it asks the wall view over the event
// bus to fill its video box, with the signal's echo (by id) or, for an IP
// camera with the direct stream on, with the camera's stream played by a
// player the pane creates and hands over. Stopping that player is setting
// its stop flag and releasing the pane's pointer: the player ends its own
// thread; the GUI thread never waits for it.
#include "preview/SignalPreview.h"

#include "module/SignalModule.h"
#include "pane/SignalDlg.h"
#include "trees/SignalTreeCtrl.h"

#include <QCL_LiveVideo/LiveVideo.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SignalCommon/SignalWndAgent.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/WindowUtils.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

namespace signalplugin {

namespace {

// A signal whose output equals kCameraOutput is treated as a camera here: it gets the
// direct-stream box, the query to the master and the stream URL. The two widths matter for the
// narrow box only through their difference of 10.
constexpr int kCameraOutput = 3, kToggleWidth = 70, kNarrowToggleWidth = 60;
constexpr unsigned kDetailTimeoutMs = 3000;

QColor SkinColour(const wchar_t *key, QColor fallback)
{
    // A result of 0 counts as no colour and gives the fallback. The test comes before the mask, so
    // 0xFF000000 is still taken as black.
    const std::uint32_t c = ui::GlobalManager::GetTextColor(key);
    return c ? QColor::fromRgb(c & 0xFFFFFFu) : fallback;
}

} // namespace

// A caption 30 wide needs 30 + 24 + 6 = 60 and keeps the minimum of 70; one 50 wide gets 80.
int PreviewToggleWidth(const QFontMetrics &metrics, const QString &caption)
{
    // The tick box (as wide as the box is high), its gap and a margin
    // beside the caption.
    return std::max(kToggleWidth, metrics.horizontalAdvance(caption) + kPreviewTitleHeight + 6);
}

// Works on numbers alone, without touching a widget. A shown pane of 300 x 600 in small mode gives
// bottom = 180 + 24 + 20 = 224, with the title at y 376, the video at 400 and the status line at
// 580.
PreviewLayout ComputePreviewLayout(int w, int h, bool shown, bool large, int toggleWidth)
{
    PreviewLayout l;
    // The default layout has placed false and both bottom and left at 0, so PlacePreview reports
    // that the panel takes no room.
    if (w <= 0 || !shown)
        return l;
    l.placed = true;
    const int narrowToggleWidth = toggleWidth - (kToggleWidth - kNarrowToggleWidth);
    // The comparison is strict: 900 x 300 still puts the panel at the bottom, 901 x 300 puts it at
    // the left.
    if (w > 3 * h) {
        l.title = QRect(0, 0, h - toggleWidth, kPreviewTitleHeight);
        l.toggle = QRect(h - toggleWidth, 0, toggleWidth, kPreviewTitleHeight);
        // In a pane 40 high, 40 - 24 - 20 would be -4, so the height is held at 0.
        l.video = QRect(0, kPreviewTitleHeight, h, std::max(h - kPreviewTitleHeight - kPreviewStatusHeight, 0));
        l.status = QRect(0, h - kPreviewStatusHeight, h, kPreviewStatusHeight);
        l.left = h;
        return l;
    }
    // The cast drops the fraction: a width of 333 gives 186.48, so 186.
    const int picture = large ? static_cast<int>(w * 0.56) : kPreviewSmallHeight;
    l.bottom = picture + kPreviewTitleHeight + kPreviewStatusHeight;
    l.title = QRect(0, h - l.bottom, w - toggleWidth, kPreviewTitleHeight);
    // With a toggle width of 70, a pane 200 wide puts the box at x = 140, 60 wide; at 201 it
    // starts at 131 and has its full 70.
    const int x = w - (w <= 200 ? narrowToggleWidth : toggleWidth);
    l.toggle = QRect(x, h - l.bottom, w - x, kPreviewTitleHeight);
    l.video = QRect(0, h - kPreviewStatusHeight - picture, w, picture);
    l.status = QRect(0, h - kPreviewStatusHeight, w, kPreviewStatusHeight);
    return l;
}

// ---- Controls and layout ---------------------------------------------------------------------------

void CSignalDlg::CreatePreviewControls()
{
    // Every control below is a child of the client area, which deletes it; the members are plain
    // pointers that own nothing.
    QWidget *client = Client();
    auto *title = new QLabel(TextOr(L"IDS_STR_SIGNALPREVIEW", L"信号预览"), client);
    ui::SetCtrlId(title, kPreviewTitleId);
    title->setObjectName(QString::number(kPreviewTitleId));
    title->setAutoFillBackground(true);
    // The same palette goes to the filler and the status line further down, so the three strips
    // share their colours.
    QPalette p = title->palette();
    p.setColor(QPalette::Window, SkinColour(L"clr_bk_main", QColor(0x2B, 0x2B, 0x2D)));
    p.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(p);
    title->setIndent(6);
    // QLabel has no signal for a double click, so the title's events come through eventFilter.
    title->installEventFilter(this);
    m_previewTitle = title;
    m_videoBox = new livevideo::CVideoWnd(client);
    m_videoBox->SetKeepAspect(true); // a wide stream letterboxed, not stretched
    ui::SetCtrlId(m_videoBox, kPreviewVideoId);
    m_videoBox->setObjectName(QString::number(kPreviewVideoId));
    m_directBox = new CSUIButton(client);
    // The rectangle is only a starting size; PlacePreview sets the real one from the caption.
    m_directBox->CreateCheckBox(QRect(0, 0, kToggleWidth, kPreviewTitleHeight), client, kDirectStreamId,
                                TextOr(L"IDC_CHECK_LICE_PIC", L"原画").toStdWString().c_str(), ui::BS_AUTOCHECKBOX);
    m_directBox->setObjectName(QString::number(kDirectStreamId));
    connect(m_directBox, &QPushButton::clicked, this, [this] { OnDirectStreamClicked(); });
    m_filler = new QWidget(client);
    m_filler->setObjectName(QStringLiteral("filler"));
    m_filler->setAutoFillBackground(true);
    m_filler->setPalette(p);
    // The player's status line: a child of the client area, as the video
    // box is, so that nothing of the pane covers it.
    m_statusLine = new QLabel(client);
    m_statusLine->setObjectName(QStringLiteral("previewStatus"));
    m_statusLine->setAutoFillBackground(true);
    m_statusLine->setPalette(p);
    m_statusLine->setIndent(6);
    // All five start hidden. OnPreviewToggle shows the title, the video box and the switch,
    // PlacePreview decides on the status line and UpdatePreviewFiller on the filler.
    for (QWidget *w : std::initializer_list<QWidget *>{m_previewTitle, m_videoBox, m_directBox, m_filler, m_statusLine})
        w->hide();
}

// Both outputs are written on every path, even before the controls exist, so the caller can always
// subtract them from its own area.
void CSignalDlg::PlacePreview(int &bottom, int &left)
{
    // Measured anew at each placement, so a changed caption or font is picked up by the next
    // layout.
    const int toggleWidth =
        m_directBox ? PreviewToggleWidth(QFontMetrics(m_directBox->TextFont()), m_directBox->text()) : kToggleWidth;
    const PreviewLayout l = ComputePreviewLayout(width(), height(), m_previewShown, m_largePreview, toggleWidth);
    bottom = l.bottom;
    left = l.left;
    if (l.placed && m_previewTitle && m_videoBox && m_directBox) {
        m_previewTitle->setGeometry(l.title);
        m_directBox->setGeometry(l.toggle);
        m_videoBox->setGeometry(l.video);
        update(0, l.bottom, width(), height() - l.bottom);
    }
    if (m_statusLine) {
        // Visibility follows l.placed and not m_previewShown: a pane of zero width places nothing
        // and hides the line too.
        m_statusLine->setGeometry(l.status);
        m_statusLine->setVisible(l.placed);
    }
    // The switch shows only for a camera, since PreviewCurrentSignal looks at m_directStream for
    // no other output.
    if (m_directBox)
        m_directBox->setVisible(m_previewShown && m_current && m_current->output == kCameraOutput);
    // Must come after the box has its new geometry and visibility, because the filler copies the
    // one and reacts to the other.
    UpdatePreviewFiller();
}

// The filler covers the switch's place in the title row whenever the switch is hidden, so every
// change of the switch's visibility has to be followed by this call.
void CSignalDlg::UpdatePreviewFiller()
{
    if (!m_filler || !m_directBox)
        return;
    // isHidden() tells whether the box itself was hidden. isVisible() would also be false while
    // the whole pane is off screen and would bring up the filler wrongly.
    m_filler->setVisible(m_previewShown && m_directBox->isHidden());
    m_filler->setGeometry(m_directBox->geometry());
    m_filler->raise();
}

bool CSignalDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The type is checked before the cast, as only a mouse event may be read as QMouseEvent.
    // Returning true ends the event here.
    if (watched == m_previewTitle && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        ToggleLargePreview();
        return true;
    }
    return CSUIDialog::eventFilter(watched, event);
}

void CSignalDlg::ToggleLargePreview()
{
    // Only the geometry changes; the running preview is neither stopped nor asked for again.
    m_largePreview = !m_largePreview;
    Layout();
}

// ---- Showing, hiding, announcing -------------------------------------------------------------------------

void CSignalDlg::OnPreviewToggle(bool show)
{
    // Before CreatePreviewControls has run nothing changes, m_previewShown included, but the
    // unchanged state is still announced.
    if (m_videoBox && m_previewTitle) {
        m_previewTitle->setVisible(show);
        m_videoBox->setVisible(show);
        m_directBox->setVisible(show);
        // Set before Layout(), since PlacePreview works from this flag.
        m_previewShown = show;
        Layout();
        UpdatePreviewFiller();
    }
    AnnouncePreviewVisible();
}

void CSignalDlg::AnnouncePreviewVisible()
{
    int shown = m_previewShown ? 1 : 0;
    // The event carries the address of a local variable, so a receiver can read it only during the
    // call.
    signalcommon::RaisePluginEvent(EVENT_SIGNAL_PREVIEW_VISIBLE, &shown, static_cast<std::int32_t>(sizeof shown));
    // Hiding the panel also ends a direct stream; showing it again starts none here.
    if (!m_previewShown)
        StopPlayer();
}

void CSignalDlg::StopPlayer()
{
    if (!m_player)
        return;
    // The flag goes first, because after reset() the pane has no pointer left to set it through. A
    // second call finds a null pointer and does nothing.
    m_player->RequestStop();
    m_player.reset();
}

// ---- Selection to preview -----------------------------------------------------------------------------

void CSignalDlg::OnSignalItemSelected(CSignalTreeCtrlVer *tree, QTreeWidgetItem *item)
{
    if (!tree || !item)
        return;
    std::wstring path, info;
    tree->GetToolTipText(item, path, info);
    ShowStatusText(path, info);
    const auto *data = CSignalTreeCtrlVer::ItemData(item);
    if (!data || !data->resource)
        return;
    // A copy, because the worker uses the id after this method has returned, when the tree item
    // may be gone.
    const std::wstring id = data->resource->oid;
    m_lastSelectedId = id;
    // Numbers the selection so that a late answer can be recognised: if A is number 5 and B number
    // 6, A's answer no longer matches. It is raised before the root check, so choosing a root also
    // discards a pending answer.
    const std::uint64_t selection = ++m_selection;
    if (id.find(L"ROOT.ID") != std::wstring::npos)
        return;
    ui::PostMessage(this, WM_SIGNAL_STATUS, 0, 0);
    ui::PostMessage(this, WM_SIGNAL_STATUS, 0, 0);
    // The record: the local store's, and for a camera the master's answer
    // to this one signal, which alone carries the stream's credentials.
    m_worker->Post<std::shared_ptr<SIGNAL_RESOURCE>>(
        [id] {
            // Runs on the worker and uses only the captured id, no member of the pane.
            std::shared_ptr<TVK_RESOURCE> local;
            FindLocalResourceDetailByID(3, id, local);
            auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(local);
            // A signal missing from the local store is asked for as well, since its kind is not
            // known yet.
            if (!signal || signal->output == kCameraOutput) {
                const TVK_RES_TYPE type = 3;
                TVK_RESOURCE_PTR answer;
                std::wstring end;
                GetResourceDetailByIDSTL(&type, id, answer, kDetailTimeoutMs, end);
                // Without a usable answer the cast gives null and the local record, if there is
                // one, is kept.
                if (auto fresh = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(answer))
                    signal = std::move(fresh);
            }
            return signal;
        },
        [this, selection](std::shared_ptr<SIGNAL_RESOURCE> signal) {
            if (selection != m_selection || !signal)
                return; // another item was selected meanwhile, or nothing was found
            m_current = std::move(signal);
            m_directBox->setVisible(m_previewShown && m_current->output == kCameraOutput);
            UpdatePreviewFiller();
            // The old player has to be stopped before the next preview: RequestSignalPreview
            // overwrites m_player, and the old player would lose its pointer without its stop flag
            // being set.
            StopPlayer();
            PreviewCurrentSignal();
            ++m_previews;
        });
}

void CSignalDlg::PreviewCurrentSignal()
{
    if (!m_current)
        return;
    if (m_current->output == kCameraOutput && m_directStream) {
        // A direct stream takes two events in this order: one with the id "NULL", then one with
        // the URL.
        RequestSignalPreview(L"NULL", false);
        RequestSignalPreview(livevideo::BuildStreamUrl(*m_current), true);
    } else {
        RequestSignalPreview(m_current->oid, false);
    }
}

void CSignalDlg::RequestSignalPreview(const std::wstring &value, bool url)
{
    if (m_videoBox)
        m_videoBox->update();
    // Only the URL path stops here, so no player is created for a hidden panel. A request by id
    // goes out either way.
    if (url && !m_previewShown)
        return;
    SIGNAL_PREVIEW_INFO info;
    info.widget = m_videoBox;
    void *out = nullptr;
    if (url) {
        info.params[L"url"] = value;
        m_player = std::make_shared<livevideo::CSdlPlayer>();
        // Its loading notices reach the status strip as 1151.
        QPointer<CSignalDlg> pane = this;
        // The player may outlive the pane, so the handler holds a QPointer, which becomes null
        // with the pane. Casting through intptr_t extends the sign, so a kind of -1 can be cast
        // back to -1.
        m_player->SetNoticeHandler([pane](int kind, int count) {
            if (pane)
                ui::PostMessage(pane, WM_SIGNAL_STATUS, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(kind)),
                                count);
        });
        // This is the address of the shared pointer, not of the player: a receiver that keeps the
        // player needs its own copy of the pointer.
        out = &m_player;
    } else {
        info.params[L"oid"] = value;
    }
    signalcommon::RaisePluginEvent(EVENT_SIGNAL_PREVIEW, &info, static_cast<std::int32_t>(sizeof info), out);
}

void CSignalDlg::OnDirectStreamClicked()
{
    // Stored even with no signal selected, so the next selection already follows it.
    m_directStream = m_directBox->GetCheck();
    if (m_current) {
        StopPlayer();
        PreviewCurrentSignal();
    }
    std::wstring enabled;
    GetOidValueFromXML(L"enalbeOneKeyVideoToWall", enabled, L"Signal");
    // Only the exact text "true" lets the event out; "True" or "1" ends here.
    if (enabled != L"true")
        return;
    SIGNAL_PREVIEW_INFO info;
    info.params[L"m_bUsePlayer"] = m_directStream ? L"true" : L"false";
    signalcommon::RaisePluginEvent(EVENT_USE_PLAYER, &info, static_cast<std::int32_t>(sizeof info));
}

} // namespace signalplugin
