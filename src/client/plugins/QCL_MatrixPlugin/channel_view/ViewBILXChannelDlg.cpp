// The channel view of a BILX matrix (see ViewBILXChannelDlg.h).
#include "channel_view/ViewBILXChannelDlg.h"
#include "channel_view/MatrixPlugin.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>

namespace matrixplugin {

namespace {

// Limits how long the worker waits for the window list, so an unresponsive master cannot hold it
// indefinitely.
constexpr unsigned kEnumTimeoutMs = 3000;
constexpr std::int32_t kDesktopFlag = 2;
// Control ids of the template.
constexpr int kIdleLabel = 6047, kIdleLegend = 6025, kBusyLabel = 6048, kBusyLegend = 6024, kChannelLabel = 6049,
              kInLabel = 6050, kOutLabel = 6051, kFirstInput = 6026, kCancel = 2;
// Layout (pixels): the legends on top, the group with its three rows, Cancel.
constexpr int kWidth = 560, kHeight = 262, kRowLabelX = 24, kRowLabelW = 70, kColumnX = 100, kColumnPitch = 44;
constexpr int kNumbersY = 74, kInputsY = 110, kOutputsY = 150;

// Sets the control id and an object name with the same number. The constructor finds the legend
// labels again through that name.
template <class W> W *Named(W *control, int id)
{
    ui::SetCtrlId(control, id);
    control->setObjectName(QString::number(id));
    return control;
}

} // namespace

// Works out which channels the windows' routes occupy by turning each matrix hop's input port into
// a channel number. It touches no dialog state, which lets Start run it on the worker. A channel
// used by several windows appears once in the set.
std::set<int> BusyBilxChannels(const std::wstring &model, const std::list<TVK_WINDOW> &windows)
{
    std::set<int> busy;
    const int perGroup = GetBILXChannels(model);
    // No known channel grouping for the model means nothing can be marked, and it also keeps zero
    // out of the division below.
    if (perGroup <= 0)
        return busy;
    const bool bilx1000 = IsBILX1000(model.c_str());
    for (const TVK_WINDOW &window : windows)
        for (const WND_SPATH_NODE &road : window.spathroad)
            for (const WND_SPATH_ROUTE &hop : road.routing) {
                // Ports of other device types have their own numbering and say nothing about
                // matrix channels.
                if (hop.type != RT_MATRIX)
                    continue;
                // 0 and the unset port name no port: such a hop marks nothing
                // (the plain formula would give channel 1).
                if (hop.inport == 0 || hop.inport == 0xFFFFFFFFu)
                    continue;
                const std::uint64_t port = hop.inport;
                // On a BILX1000 the channel is the port without its low eight bits: port 773 gives
                // 3. Otherwise ports count from 1 in groups: with four per group, ports 1 to 4
                // give channel 1 and port 5 gives 2.
                const std::uint64_t channel = bilx1000 ? port >> 8 : (port - 1) / static_cast<unsigned>(perGroup) + 1;
                // The range is checked while the value is still 64 bits wide, so the conversion to
                // int cannot change it. A BILX1000 port below 256 gives channel 0 and is dropped
                // here.
                if (channel >= 1 && channel <= kChannelCount)
                    busy.insert(static_cast<int>(channel));
            }
    return busy;
}

CViewBILXChannelDlg::CViewBILXChannelDlg(std::shared_ptr<const TVK_RESOURCE> matrix, QWidget *parent)
    : CSUIDialog(parent),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"matrix channel view"))
{
    // A replaceable function, so another source of windows can be set before the dialog is shown.
    // It runs on the worker thread and therefore captures nothing of the dialog.
    enumWindows = [](const std::wstring &wallId) {
        std::list<TVK_WINDOW> windows;
        QuickEnumWallWndSTL(wallId, windows, kDesktopFlag, kEnumTimeoutMs); // a failure leaves the list empty
        return windows;
    };
    std::wstring name;
    if (matrix) {
        name = matrix->name;
        if (const auto *device = dynamic_cast<const TVK_DEVICE_RESOURCE *>(matrix.get())) {
            m_model = device->model;
            // Capped at the number of cells, as ShowChannels uses this count to index the picture
            // arrays. A matrix with fewer inputs leaves the remaining cells blank.
            m_channels = static_cast<int>(std::min<std::uint32_t>(device->inportcount, kChannelCount));
        }
    }
    setWindowTitle(QString::fromStdWString(name + Text(L"IDC_BILXCHANNEL", L" BILX channels")));
    // Both pictures are loaded before the first SetChannelImage call; an image that is still null
    // would leave the legends empty.
    CSUIImageTool::LoadImageFromFile(&m_idle, L"Skin/res/bilxidle.bmp");
    CSUIImageTool::LoadImageFromFile(&m_busyImage, L"Skin/res/bilxnoidle.bmp");

    QWidget *client = Client();
    client->setFixedSize(kWidth, kHeight);
    auto label = [client](int id, const wchar_t *key, const wchar_t *fallback, QRect at) {
        auto *l = Named(new QLabel(QText(key, fallback), client), id);
        l->setGeometry(at);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    label(kIdleLabel, L"IDC_IDLE", L"Idle", QRect(24, 14, 60, 20));
    SetChannelImage(Named(new QLabel(client), kIdleLegend), false);
    findChild<QLabel *>(QString::number(kIdleLegend))->move(86, 14);
    label(kBusyLabel, L"IDC_NOIDLE", L"Busy", QRect(130, 14, 60, 20));
    SetChannelImage(Named(new QLabel(client), kBusyLegend), true);
    findChild<QLabel *>(QString::number(kBusyLegend))->move(192, 14);

    auto *group = new QGroupBox(client);
    group->setGeometry(12, 48, kWidth - 24, 150);
    // The labels are children of the client area and not of the group box, so the box is put
    // behind them.
    group->lower();
    label(kChannelLabel, L"IDC_CHANNEL", L"Channel", QRect(kRowLabelX, kNumbersY, kRowLabelW, 20));
    label(kInLabel, L"IDC_IN", L"In", QRect(kRowLabelX, kInputsY, kRowLabelW, 20));
    label(kOutLabel, L"IDC_OUT", L"Out", QRect(kRowLabelX, kOutputsY, kRowLabelW, 20));
    for (int k = 0; k < kChannelCount; ++k) {
        const int x = kColumnX + k * kColumnPitch;
        auto *number = new QLabel(QString::number(k + 1), client);
        number->setGeometry(x, kNumbersY, kChannelPictureSide, 20);
        number->setAlignment(Qt::AlignCenter);
        // Input and output ids alternate. The third channel has k = 2, which gives 6030 for its
        // input, 6031 for its output and a column at x = 188.
        m_inputs[static_cast<std::size_t>(k)] = Named(new QLabel(client), kFirstInput + 2 * k);
        m_inputs[static_cast<std::size_t>(k)]->setGeometry(x, kInputsY, kChannelPictureSide, kChannelPictureSide);
        m_outputs[static_cast<std::size_t>(k)] = Named(new QLabel(client), kFirstInput + 2 * k + 1);
        m_outputs[static_cast<std::size_t>(k)]->setGeometry(x, kOutputsY, kChannelPictureSide, kChannelPictureSide);
    }
    auto *cancel = new CSUIButton(client);
    const std::wstring cancelText = Text(L"IDC_CANCEL", L"Cancel");
    cancel->CreateBtn(QRect(kWidth - 110, kHeight - 46, 90, 30), client, kCancel, cancelText.c_str(),
                      ui::BS_PUSHBUTTON);
    cancel->setObjectName(QString::number(kCancel));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The template's size: the client area and the caption above it.
    resize(kWidth, kHeight + GetCaptionSize().height());
    // Until the windows are read every channel the matrix has shows idle.
    ShowChannels();
}

// The worker is stopped before any member goes away, because its task's answer uses the dialog's
// members and labels.
CViewBILXChannelDlg::~CViewBILXChannelDlg() { m_worker->Stop(); }

// Reading starts with the first display, not in the constructor. A dialog can be shown more than
// once, and Start ignores the repeats.
void CViewBILXChannelDlg::showEvent(QShowEvent *event)
{
    CSUIDialog::showEvent(event);
    Start();
}

void CViewBILXChannelDlg::Start()
{
    if (m_started)
        return;
    m_started = true;
    // The wall view writes the wall it shows; without one the id stays empty.
    if (m_wallId.empty())
        InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &m_wallId);
    // Without a wall or channels there is nothing to ask for, so the view counts as loaded and
    // keeps what the constructor drew.
    if (m_wallId.empty() || m_channels <= 0) {
        m_loaded = true;
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The first function runs on the worker and works on copies of the wall id, model and
    // enumerator, so it shares no member with the window. The second takes the result into the
    // dialog and redraws, which has to happen on the GUI thread.
    const bool posted = m_worker->Post<std::shared_ptr<std::set<int>>>(
        [enumerate = enumWindows, wall = m_wallId, model = m_model] {
            return std::make_shared<std::set<int>>(
                BusyBilxChannels(model, enumerate ? enumerate(wall) : std::list<TVK_WINDOW>()));
        },
        [this](std::shared_ptr<std::set<int>> busy) {
            QGuiApplication::restoreOverrideCursor();
            m_busy = *busy;
            m_loaded = true;
            ShowChannels();
        });
    // Override cursors stack, so each set needs one restore. When the task is not accepted no
    // answer will come to do it, and it is done here.
    if (!posted)
        QGuiApplication::restoreOverrideCursor();
}

void CViewBILXChannelDlg::ShowChannels()
{
    // Channels count from 1 and the arrays from 0. Input and output of a channel always show the
    // same state, since the busy set does not tell them apart.
    for (int k = 1; k <= m_channels; ++k) {
        const bool busy = m_busy.count(k) > 0;
        SetChannelImage(m_inputs[static_cast<std::size_t>(k - 1)], busy);
        SetChannelImage(m_outputs[static_cast<std::size_t>(k - 1)], busy);
    }
}

void CViewBILXChannelDlg::SetChannelImage(QLabel *picture, bool busy)
{
    const QImage &image = busy ? m_busyImage : m_idle;
    if (!picture || image.isNull())
        return; // a missing picture file leaves the cell as it was
    picture->setPixmap(QPixmap::fromImage(image));
    // Keeps the state readable on the label itself, without comparing pixels.
    picture->setProperty("busy", busy);
    picture->resize(kChannelPictureSide, kChannelPictureSide);
}

QImage CViewBILXChannelDlg::ChannelPicture(int channel, bool output) const
{
    // Takes the channel number as shown, from 1. Anything outside gives a null image, as does a
    // cell that never received a picture.
    if (channel < 1 || channel > kChannelCount)
        return {};
    const QLabel *cell = (output ? m_outputs : m_inputs)[static_cast<std::size_t>(channel - 1)];
    return cell->pixmap().toImage();
}

} // namespace matrixplugin
