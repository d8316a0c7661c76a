// The frame's host services: the default window caption settings.
#include "frame/HostServices.h"
#include "frame/MainFrame.h"

#include "app/OffUi.h"
#include "app/Texts.h"
#include "dialogs/AdjustAudioPropDlg.h"
#include "dialogs/DlgPlayBackSet.h"
#include "dialogs/XmlConfigDlg.h"
#include "options/CaptionSettings.h"
#include "options/SystemOptDlg.h"

#include <QCL_SoftwareUI/ErrorDlg.h>

#include <QApplication>
#include <QScreen>
#include <QStyle>

namespace explorer {

// Gives 1 only once the record has been saved; a failed load, a cancelled dialog, an empty record
// or a failed save all give 0. A null target and an empty one both mean the global settings.
int RunDefaultCaptionSettings(const wchar_t *target, QWidget *parent)
{
    const std::wstring name = target ? target : L"";
    const bool global = name.empty();
    const std::wstring key = CaptionKey(name);
    const std::wstring language = L"CHS";
    // Fetched before the dialog exists, because its fields are built from the fetched values and
    // models. The lambda holds its own copy of the key.
    const CaptionFetch fetch = WaitOffUi([key] { return FetchCaption(key); });
    if (RequestFailed(fetch.loadResult)) {
        ShowErrorSUIWnd(&fetch.loadResult, false, &language);
        return 0;
    }
    std::wstring title = Text(L"ID_DEFAULT_OSD_CONFIG");
    if (title.empty())
        title = L"Default window caption settings";
    OptionValues values = fetch.values;
    CXmlConfigDlg dlg(title, CaptionDescription(CaptionSignalOutputs(), fetch.models), values, parent);
    // No model or signal type chosen filters nothing: said as the system
    // options' caption page says it ("Every model").
    COptXmlPage::ShowEmptyChoiceTexts(*dlg.Grid());
    if (dlg.exec() != QDialog::Accepted)
        return 0;
    // Set after the dialog closes, so the target decides this entry whatever the loaded values
    // held under it.
    values[L"Global"] = global ? L"true" : L"false";
    const std::wstring text = WriteCaptionRecord(values);
    // An empty record ends the call without a message and leaves the stored settings as they were.
    if (text.empty())
        return 0;
    const std::uint64_t result = WaitOffUi([key, text] { return SaveCaption(key, text); });
    if (RequestFailed(result)) {
        ShowErrorSUIWnd(&result, false, &language);
        return 0;
    }
    return 1;
}

} // namespace explorer

int CMainFrame::HostDefaultCaption(const wchar_t *target) { return explorer::RunDefaultCaptionSettings(target, this); }

// ---- The audio bar ------------------------------------------------------------------------

void CMainFrame::HostSetAudioValue(const std::wstring &wallId, unsigned windowId, const std::wstring &caption,
                                   bool show, int current, int minimum, int maximum, int defaultValue, int mute,
                                   bool playing)
{
    AudioValue_t value;
    value.reserved = defaultValue;
    value.minimum = minimum;
    value.maximum = maximum;
    value.value = current;
    // Made on the first call and then reused, so later calls leave the bar's position alone. It
    // has no parent, so Qt does not delete it with the frame; DestroyAudioPanel does.
    if (!m_audioPanel) {
        m_audioPanel = new CAdjustAudioPropDlg(static_cast<int>(windowId), value, nullptr);
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                              : QRect(0, 0, 1920, 1080);
        const int y = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // Half the screen's width, centred: a 1920 wide screen at x 0 gives x 480 and width 960.
        // The geometry leaves out the window's frame, so y leaves room for the title bar.
        m_audioPanel->setGeometry(screen.x() + screen.width() / 4, screen.y() + y, screen.width() / 2, 70);
    }
    m_audioPanel->Update(wallId, static_cast<int>(windowId), value, mute, playing);
    const QString title = QString::fromStdWString(caption);
    if (m_audioPanel->windowTitle().compare(title, Qt::CaseInsensitive) != 0)
        m_audioPanel->setWindowTitle(title);
    m_audioPanel->update();
    // Comes last, so the bar appears with its new values; a call that hides it still updates them.
    m_audioPanel->setVisible(show);
}

void CMainFrame::HostSetAudioMuteVisible(bool visible)
{
    // Before the first HostSetAudioValue there is no bar, and the request is dropped, not
    // remembered.
    if (m_audioPanel)
        m_audioPanel->SetMuteButtonVisible(visible);
}

bool CMainFrame::HostAudioBarVisible() const { return m_audioPanel && m_audioPanel->isVisible(); }

void CMainFrame::OnAudioWindowsEvent(bool closed, void *in)
{
    // The event's input must point to a TVKMSG_LIST; null is ignored.
    const auto *list = static_cast<const TVKMSG_LIST *>(in);
    if (!m_audioPanel || !list)
        return;
    if (closed)
        m_audioPanel->OnWndClosed(*list);
    else
        m_audioPanel->PostWndStyleChanged(*list);
}

// The member is null before the destructor runs, and a second call deletes nothing.
void CMainFrame::DestroyAudioPanel() { delete std::exchange(m_audioPanel, nullptr); }

// ---- The playback time --------------------------------------------------------------------

void CMainFrame::HostPlaybackTime(const std::wstring &resourceId, const std::wstring &stream, std::int64_t *begin,
                                  std::int64_t *end)
{
    // Without parent, as plug-ins ask it.
    CDlgPlayBackSet dlg(resourceId, stream, begin, end, nullptr);
    // Blocks until the dialog closes, so begin and end must stay valid that long.
    dlg.exec();
}
