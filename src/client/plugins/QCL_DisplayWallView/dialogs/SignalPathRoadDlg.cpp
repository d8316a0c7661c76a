// The signal path road dialog (see SignalPathRoadDlg.h).
#include "SignalPathRoadDlg.h"

#include "../WallViewConstants.h"
#include "../canvas/CanvasPrompts.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QPainter>
#include <QPainterPath>

#include <opencv2/core.hpp>

#include <algorithm>
#include <set>
#include <tuple>

namespace wallview {

namespace {

// Turns a window record's road into lists of connections, then paints the first road as two or
// three boxes joined by arrows. SignalPathRoad::Build runs in the dialog's constructor, after the
// matrices and processors are read from the local store, and picks out the ids by which MatrixText
// and ProcessorText later find names. Draw reads these members and changes none of them, so the
// canvas can repaint at any time. The static box functions hold the layout, and Draw places fills,
// texts and arrow ends by them. Skin colours and language texts fall back to built-in values when
// the lookup finds nothing.
constexpr int kMargin = 12, kLegend = 47, kBoxHeight = 38, kIconSide = 16, kAudioOutput = 19;

// These hop types become stations of the road and can bring up the middle box. Build handles cube
// interfaces apart and skips a hop of any other type, so the next connection then starts at the
// last station before it.
bool IsRoadDevice(int type)
{
    return type == RT_MATRIX || type == RT_DVS || type == RT_NDECOLLATOR || type == RT_PROCESSOR ||
           type == RT_MARK_BOX;
}

// A port as the operator reads it: its number, or words for a port the
// road leaves unset (a camera's or a stream's source has none).
std::wstring Port(std::uint32_t port)
{
    // Without this test an unset port would read as 4294967295.
    if (port == 0xFFFFFFFFu) {
        std::wstring unset = getLangDesc(kModuleName, L"IDS_STR_PORT_UNSET");
        return unset.empty() ? L"not set" : unset;
    }
    return std::to_wstring(port);
}

// A skin colour, or this system's own when the skin has none.
QColor SkinColour(const wchar_t *key, QRgb fallback)
{
    if (!ui::GlobalManager::HasTextColor(key))
        return QColor::fromRgb(fallback);
    return QColor::fromRgba(ui::GlobalManager::GetTextColor(key));
}

QString Label(const wchar_t *key, const wchar_t *fallback)
{
    std::wstring t = getLangDesc(kModuleName, key);
    if (t.empty())
        t = fallback;
    return QString::fromStdWString(t + L": ");
}

} // namespace

// The threshold works per channel, so a pixel (200, 50, 50) becomes (255, 0, 0) and stays red:
// only a pixel with all three channels at 130 or less takes the colour. A null icon gives a null
// image, which Draw treats as no icon.
QImage RecolourRoadIcon(const QImage &icon, const QColor &colour)
{
    if (icon.isNull())
        return {};
    QImage rgb(icon.size(), QImage::Format_RGB888);
    rgb.fill(Qt::black);
    {
        // The painter lives in its own block so that it has finished with the image before OpenCV
        // works on the same bytes.
        QPainter p(&rgb);
        p.drawImage(0, 0, icon);
    }
    // The matrix wraps the image's own buffer without a copy. The row length must be passed
    // because QImage pads rows to four bytes: a 17 pixel row takes 52 bytes, not 51.
    cv::Mat pixels(rgb.height(), rgb.width(), CV_8UC3, rgb.bits(), static_cast<std::size_t>(rgb.bytesPerLine()));
    cv::Mat levels, dark;
    cv::compare(pixels, cv::Scalar::all(130), levels, cv::CMP_GT); // 255 above 130, else 0
    cv::inRange(levels, cv::Scalar::all(0), cv::Scalar::all(99), dark);
    // The order is red, green, blue, as in Format_RGB888, and not OpenCV's usual blue first.
    levels.setTo(cv::Scalar(colour.red(), colour.green(), colour.blue()), dark);
    // Size and type match, so copyTo writes into the wrapped buffer and not into a new one; this
    // is how the result reaches rgb.
    levels.copyTo(pixels);
    return rgb;
}

// ---- Model ---------------------------------------------------------------------------------------

void SignalPathRoad::Build(const TVK_WINDOW &window)
{
    // Everything is cleared first, so Build can be called again on the same object, and a window
    // without a road leaves all ids empty.
    roads.clear();
    deviceTypes.clear();
    signalId.clear();
    matrixId.clear();
    lastDeviceId.clear();
    for (const auto &item : window.spathroad) {
        std::map<int, std::list<Connection>> levels;
        std::wstring previous = item.src.oid;
        std::uint32_t previousPort = item.src.channel;
        int previousType = item.src.type;
        std::set<std::wstring> cubes, cubeFrom;
        // Adds the step from the last station to the given one. The lambda reads previous,
        // previousPort and previousType by reference, so it must run before they move on to the
        // new station. A step out of a cube interface has two parts and no ports; the others have
        // four: from, to, the port left and the port entered.
        auto link = [&](const std::wstring &to, int toType, std::uint32_t toPort) {
            if (previousType == RT_CUBEINTERFACE)
                levels[4].push_back({previous, to});
            else
                levels[previousType == toType ? 2 : 1].push_back({previous, to, Port(previousPort), Port(toPort)});
        };
        for (const auto &hop : item.routing) {
            // A camera into matrix port 3, out of port 5 and into processor port 2 gives two level
            // 1 connections: {camera, matrix, "not set", "3"} and {matrix, processor, "5", "2"}.
            if (IsRoadDevice(hop.type)) {
                if (std::find(deviceTypes.begin(), deviceTypes.end(), hop.type) == deviceTypes.end())
                    deviceTypes.push_back(hop.type);
                link(hop.oid, hop.type, hop.inport);
                previous = hop.oid;
                previousPort = hop.outport;
                previousType = hop.type;
            } else if (hop.type == RT_CUBEINTERFACE) {
                // The cube's id is the part before the bar; an id without a bar is taken whole,
                // since substr then gets npos as its length.
                const std::wstring cube = hop.oid.substr(0, hop.oid.find(L'|'));
                // Each cube is entered once per road item, and each device is linked to the first
                // cube reached from it only. The step on to previous = cube happens even for a
                // repeated cube, so that the chain continues from the right place.
                if (cubes.insert(cube).second) {
                    if (previousType == RT_CUBEINTERFACE)
                        levels[0].push_back({previous, cube});
                    else if (cubeFrom.insert(previous).second)
                        levels[3].push_back({previous, cube, Port(previousPort)});
                }
                previous = cube;
                previousType = RT_CUBEINTERFACE;
            }
        }
        // A cube window as destination adds no connection, nor does a destination without an id.
        if (item.dest.type != RT_CUBEWND && !item.dest.oid.empty())
            link(item.dest.oid, item.dest.type, item.dest.channel);
        roads.push_back(std::move(levels));
    }
    // One connection means the signal goes straight to the last device; with two or more, the
    // first ends at the matrix and the second at the last device. Later ones are not looked at.
    // Steps between devices of one type sit in level 2 and so do not count here.
    const auto &l1 = FirstLevelOne();
    if (l1.size() == 1 && l1.front().size() == 4) {
        signalId = l1.front()[0];
        lastDeviceId = l1.front()[1];
    } else if (l1.size() >= 2 && std::next(l1.begin())->size() == 4) {
        signalId = l1.front()[0];
        matrixId = l1.front()[1];
        lastDeviceId = (*std::next(l1.begin()))[1];
    }
}

// The result is a reference into roads, or to a shared empty list, so it holds only until the next
// Build. The lookup uses find because operator[] would insert a level and cannot be used on a
// const map.
const std::list<SignalPathRoad::Connection> &SignalPathRoad::FirstLevelOne() const
{
    static const std::list<Connection> none;
    if (roads.empty())
        return none;
    const auto it = roads.front().find(1);
    return it == roads.front().end() ? none : it->second;
}

// ---- Dialog ----------------------------------------------------------------------------------------

CSignalPathRoadDlg::CSignalPathRoadDlg(const TVK_WINDOW &window, std::shared_ptr<TVK_RESOURCE> wall,
                                       std::shared_ptr<TVK_RESOURCE> signal, QWidget *parent)
    : CSUIDialog(parent), m_window(window), m_wall(std::move(wall)), m_signal(std::move(signal))
{
    m_signalColour = SkinColour(L"clr_signalPath_signal", qRgb(0x3C, 0x8D, 0xBC));
    m_matrixColour = SkinColour(L"clr_signalPath_matrix", qRgb(0x00, 0xA6, 0x5A));
    m_processorColour = SkinColour(L"clr_signalPath_processor", qRgb(0xD9, 0x82, 0x2B));
    // Devices that could not be read leave their boxes unnamed, and the
    // dialog says why once it is up.
    std::wstring unread;
    // Both lists must be filled before the first paint, as the box texts search them. The low 32
    // bits of the result tell success (0) from failure, while the whole value goes into the
    // failure text. Two failures are joined by a line break into one message.
    for (const auto &[type, list, key, fallback] :
         {std::tuple{int(RT_MATRIX), &m_matrices, L"IDS_STR_UNREAD_MATRIX",
                     L"The matrices could not be read from the master: %s"},
          std::tuple{int(RT_PROCESSOR), &m_processors, L"IDS_STR_UNREAD_PROCESSOR",
                     L"The processors could not be read from the master: %s"}})
        if (const std::uint64_t read = EnumLocalResourceByType(type, *list); (read & 0xFFFFFFFFu) != 0) {
            std::wstring sentence = getLangDesc(kModuleName, key);
            unread += (unread.empty() ? L"" : L"\n") + ReadFailureText(sentence.empty() ? fallback : sentence, read);
        }
    if (!unread.empty()) {
        std::wstring caption = getLangDesc(kModuleName, L"IDS_STR_INFORMATION");
        if (caption.empty())
            caption = L"Information";
        // The message is queued because the dialog is still being constructed and not yet shown.
        // The lambda copies its texts, since the locals are gone by then, and with the dialog as
        // context the call is dropped if the dialog is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, unread, caption] {
                CanvasPrompts::Instance().MessageBox(this, unread, caption, ui::MB_OK | ui::MB_ICONWARNING);
            },
            Qt::QueuedConnection);
    }
    m_road.Build(m_window);
    m_processorLabel = Label(L"IDS_STR_PROCESSOR", L"Processor");
    m_matrixLabel = Label(L"IDS_STR_MATRIX", L"Matrix");
    m_signalLabel = Label(L"IDS_STR_SIGNAL", L"Signal");
    // The picture list starts with the resource strip, 16 x 16 pictures
    // side by side; the signal's own picture is added by its key.
    const QImage strip = LoadTVKBmpFromHelper(RT_GROUP, 0, false, false, false);
    // A strip 40 wide gives two pictures and the last 8 columns are ignored. The max lets a strip
    // narrower than 16 still give one picture, whose missing part QImage::copy leaves at zero.
    for (int x = 0; !strip.isNull() && x + kIconSide <= std::max(strip.width(), kIconSide); x += kIconSide)
        m_images.push_back(strip.copy(x, 0, kIconSide, kIconSide));
    pluginkit::CTVK_ResImagelstHelper pictures(&m_images);
    // For a group the index keeps its initial 0, the first picture of the strip. A signal that is
    // no BASE_SIGNAL_RESOURCE is looked up with output 0 and both flags false.
    if (m_signal && m_signal->type != RT_GROUP) {
        int output = 0;
        bool audio = false, state = false;
        if (const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(m_signal.get())) {
            output = s->output;
            audio = output != kAudioOutput && s->AttachAudo;
            state = s->bPreview;
        }
        m_imageIndex = pictures.GetImageIndex(m_signal->type, output, audio, state);
    }
    // The range is checked only now because the helper works on m_images itself. An index outside
    // the list leaves the icon null, and Draw then shows the name alone.
    if (m_signal && m_imageIndex >= 0 && m_imageIndex < static_cast<int>(m_images.size()))
        m_icon = RecolourRoadIcon(m_images[static_cast<std::size_t>(m_imageIndex)], m_signalColour);
    // The client paints the road.
    class Canvas : public QWidget {
    public:
        explicit Canvas(CSignalPathRoadDlg *d) : QWidget(d->Client()), dialog(d) {}
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            dialog->Draw(p, rect());
        }
        CSignalPathRoadDlg *dialog;
    };
    // The canvas is a child of the client area, so Qt deletes it with the dialog and its back
    // pointer needs no clearing.
    auto *canvas = new Canvas(this);
    canvas->setObjectName("roadCanvas");
    Client()->resize(kWidth, kHeight);
    canvas->setGeometry(0, 0, kWidth, kHeight);
    resize(kWidth, kHeight);
}

bool CSignalPathRoadDlg::OnInitDialog()
{
    if (!CSUIDialog::OnInitDialog())
        return false;
    resize(kWidth, kHeight);
    if (parentWidget())
        move(parentWidget()->geometry().center() - QPoint(kWidth / 2, kHeight / 2));
    return true;
}

// Modal, this blocks and returns the dialog's result; otherwise it returns 1 at once, while the
// dialog is still open.
int CSignalPathRoadDlg::ShowFromTemplate(const std::wstring &title, bool modal)
{
    setWindowTitle(QString::fromStdWString(title));
    if (modal)
        return exec();
    show();
    return 1;
}

// Centres the box in the space above the legend; the other two boxes hang on this one. For the 452
// x 305 client, cy is (304 - 47) / 2 = 128, so the box starts at y 109, the processor's at 39 and
// the signal's at 179, with 32 free rows between boxes for the arrows.
QRect CSignalPathRoadDlg::MiddleBox(const QRect &c)
{
    const int cy = (c.top() + c.bottom() - kLegend) / 2;
    return QRect(c.center().x() - 100, cy - kBoxHeight / 2, 200, kBoxHeight);
}

QRect CSignalPathRoadDlg::ProcessorBox(const QRect &c)
{
    const QRect m = MiddleBox(c);
    return QRect(c.center().x() - 120, m.top() - 70, 240, kBoxHeight);
}

QRect CSignalPathRoadDlg::SignalBox(const QRect &c)
{
    const QRect m = MiddleBox(c);
    return QRect(c.center().x() - 100, m.top() + 70, 200, kBoxHeight);
}

QString CSignalPathRoadDlg::MatrixText() const
{
    if (m_matrices.empty())
        return {};
    for (const auto &m : m_matrices)
        if (m->oid == m_road.matrixId)
            return QString::fromStdWString(m->name);
    return QString::fromStdWString(m_matrices.front()->name);
}

// The text is "model: name". The loop runs to the end, so with equal ids the last one wins, and a
// record that is no device gives an empty text.
QString CSignalPathRoadDlg::ProcessorText() const
{
    if (m_processors.empty())
        return {};
    std::shared_ptr<TVK_RESOURCE> found = m_processors.front();
    for (const auto &p : m_processors)
        if (p->oid == m_road.lastDeviceId)
            found = p;
    const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(found.get());
    if (!device)
        return {};
    return QString::fromStdWString(device->model + L": " + found->name);
}

void CSignalPathRoadDlg::Draw(QPainter &p, const QRect &client) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(client, QColor::fromRgba(ui::GlobalManager::HasTextColor(L"clr_bk_body")
                                            ? ui::GlobalManager::GetTextColor(L"clr_bk_body")
                                            : qRgb(0xF4, 0xF4, 0xF4)));
    const QColor text = ui::GlobalManager::HasTextColor(L"clr_txt_noraml")
                            ? QColor::fromRgba(ui::GlobalManager::GetTextColor(L"clr_txt_noraml"))
                            : QColor(Qt::black);
    auto box = [&](const QRect &r, const QColor &fill) {
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        p.fillPath(path, fill);
    };
    // Two lines meet at the middle of the box, the upper one resting on it and the lower one
    // hanging from it; without a lower text the upper one is centred.
    auto twoLines = [&](const QRect &r, const QString &upper, const QString &lower) {
        p.setPen(text);
        if (lower.isEmpty()) {
            p.drawText(r, Qt::AlignCenter, upper);
            return;
        }
        p.drawText(QRect(r.left(), r.top(), r.width(), r.height() / 2 - 1), Qt::AlignHCenter | Qt::AlignBottom, upper);
        p.drawText(QRect(r.left(), r.center().y() + 1, r.width(), r.height() / 2), Qt::AlignHCenter | Qt::AlignTop,
                   lower);
    };
    // Legend and separator.
    const QRect legend(client.left() + kMargin, client.bottom() - kLegend, client.width() - 2 * kMargin, kLegend);
    int x = legend.left();
    const int mid = legend.center().y();
    for (const auto &[label, colour] : {std::pair{m_processorLabel, m_processorColour},
                                        std::pair{m_matrixLabel, m_matrixColour},
                                        std::pair{m_signalLabel, m_signalColour}}) {
        const int w = p.fontMetrics().horizontalAdvance(label);
        // The pen is set anew in each pass because drawing the circle turns it off.
        p.setPen(text);
        p.drawText(QRect(x, legend.top(), w, legend.height()), Qt::AlignCenter, label);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRect(x + w + 2, mid - 8, 16, 16));
        x += w + 2 + 16 + 42;
    }
    p.setPen(QColor(0xB4, 0xB4, 0xB4));
    p.drawLine(legend.left(), legend.top(), legend.right(), legend.top());

    // Signal box: icon and name centred together.
    const QRect sb = SignalBox(client);
    box(sb, m_signalColour);
    const QString name = m_signal ? QString::fromStdWString(m_signal->name) : QString();
    const int nameWidth = p.fontMetrics().horizontalAdvance(name);
    // The 26 is a 16 pixel icon plus the gap of 10 before the name. For a name 80 wide the pair
    // takes 106, so it starts 53 left of the centre. The min stops a long name from pushing the
    // start out beyond the box.
    const int x0 = sb.center().x() - std::min(sb.width(), nameWidth + 26) / 2;
    int s = 0;
    if (!m_icon.isNull()) {
        s = std::min(m_icon.width(), m_icon.height());
        p.drawImage(QPoint(x0, sb.center().y() - s / 2), m_icon, QRect(0, 0, s, s));
    }
    p.setPen(text);
    p.drawText(QRect(x0 + s + 10, sb.top(), nameWidth, sb.height()), Qt::AlignCenter, name);

    const auto &l1 = m_road.FirstLevelOne();
    // The device types come from all road items, while the ports shown come from the first item
    // only.
    const bool middle = !m_road.deviceTypes.empty();
    const QRect mb = MiddleBox(client), pb = ProcessorBox(client);
    // Reads "5->2": out of port 5 of the one device, into port 2 of the next.
    auto ports = [](const SignalPathRoad::Connection &c) {
        return c.size() == 4 ? QString::fromStdWString(c[2] + L"->" + c[3]) : QString();
    };
    if (middle) {
        box(mb, m_matrixColour);
        twoLines(mb, MatrixText(), !l1.empty() ? ports(l1.front()) : QString());
    }
    box(pb, m_processorColour);
    // The processor's ports are in the second connection; a road with just one shows no port line
    // in this box.
    const SignalPathRoad::Connection *toProcessor = l1.size() >= 2 ? &*std::next(l1.begin()) : nullptr;
    twoLines(pb, ProcessorText(), toProcessor ? ports(*toProcessor) : QString());

    // Arrows from a lower box's top to the upper box's bottom.
    const QColor arrow = ui::GlobalManager::HasTextColor(L"clr_signalPath_lineArrow")
                             ? QColor::fromRgba(ui::GlobalManager::GetTextColor(L"clr_signalPath_lineArrow"))
                             : QColor(0x55, 0x55, 0x55);
    auto drawArrow = [&](const QRect &lower, const QRect &upper) {
        const QPoint from(lower.center().x(), lower.top() - 4), to(upper.center().x(), upper.bottom() + 4);
        p.setPen(QPen(arrow, 1));
        p.drawLine(from, to);
        p.setPen(Qt::NoPen);
        p.setBrush(arrow);
        // The tip lies at the upper end and the base 3 pixels below it, so the head points up, the
        // way the signal flows.
        const QPoint cap[3] = {to, to + QPoint(-3, 3), to + QPoint(3, 3)};
        p.drawPolygon(cap, 3);
    };
    if (middle) {
        drawArrow(sb, mb);
        drawArrow(mb, pb);
    } else {
        drawArrow(sb, pb);
    }
}

} // namespace wallview
