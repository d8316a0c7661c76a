// CViewBILXChannelDlg: the modal view of a matrix with BILX outputs that
// shows which of its channels 1 to 10 the windows of the current wall use
// ("busy") and which are free ("idle"), one 20 x 20 picture per channel for
// its input side and one for its output side, under the two legends.
//
// Everything is read once when the dialog opens: the current wall's id from
// the wall view (EVENT_GET_CURRENT_WALL; none loaded: the id stays empty and
// every channel is idle), then the wall's windows (0x3005) on the dialog's
// request worker; the pictures change when the answer is applied on the GUI
// thread. The view changes nothing. GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <QImage>

#include <array>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

class QLabel;
class TVK_WINDOW;
class TVK_RESOURCE;

namespace pluginkit {
class RequestWorker;
}

namespace matrixplugin {

inline constexpr int kChannelViewTemplate = 6008;
inline constexpr int kChannelCount = 10;
inline constexpr int kChannelPictureSide = 20;

// The channels 1 to 10 that the matrix hops of the windows' roads use, read
// with the model of the matrix the view is for: p = GetBILXChannels(model)
// channels per group (0: nothing is busy); a hop's input port gives channel
// port >> 8 for a BILX1000 model, else (port - 1) / p + 1. Port 0 (no
// port) and numbers outside 1 to 10 mark nothing.
std::set<int> BusyBilxChannels(const std::wstring &model, const std::list<TVK_WINDOW> &windows);

class CViewBILXChannelDlg : public CSUIDialog {
    Q_OBJECT
public:
    // `matrix` is the selected row's record (a device record): its name,
    // model and input-port count are read here.
    explicit CViewBILXChannelDlg(std::shared_ptr<const TVK_RESOURCE> matrix, QWidget *parent = nullptr);
    ~CViewBILXChannelDlg() override;

    const std::wstring &WallId() const { return m_wallId; }
    const std::set<int> &Busy() const { return m_busy; }
    // The picture of a channel's side (1 to 10): empty above the matrix's
    // input-port count.
    QImage ChannelPicture(int channel, bool output) const;
    // True once the windows' answer has been applied (tests wait for it).
    bool Loaded() const { return m_loaded; }

    // ---- Replaceable request (tests) -------------------------------------------------------------
    // Runs on the worker: the wall's windows.
    std::function<std::list<TVK_WINDOW>(const std::wstring &wallId)> enumWindows;

    // Reads the wall id and posts the windows' request; called once when
    // the dialog is shown (exec and show call it).
    void Start();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowChannels();
    void SetChannelImage(QLabel *picture, bool busy);

    std::wstring m_model;
    int m_channels = 0;
    std::wstring m_wallId;
    std::set<int> m_busy;
    bool m_started = false, m_loaded = false;
    QImage m_idle, m_busyImage;
    std::array<QLabel *, kChannelCount> m_inputs{}, m_outputs{};
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace matrixplugin
