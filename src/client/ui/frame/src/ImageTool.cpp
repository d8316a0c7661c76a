// The image tool: loaders, premultiplication, stretches and rectangle cuts.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Image.h>
#include <QCL_SoftwareUI/ImageTool.h>

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

#include <sys/stat.h>

namespace {

// Type "PNG" and name "7034" give ":/QCL_SoftwareUI/PNG/7034". There is no file extension, so the
// image reader has to tell the format from the content.
QString ResourcePath(const wchar_t *type, const QString &name)
{
    return QStringLiteral(":/QCL_SoftwareUI/%1/%2").arg(QString::fromWCharArray(type), name);
}

// The target is written only after a successful read; on failure it keeps what the caller put
// there, which in both loaders is a null image.
bool DecodeInto(QImage *image, QIODevice *device)
{
    QImageReader reader(device);
    QImage loaded;
    if (!reader.read(&loaded))
        return false;
    // NormalizeImage works on ARGB32 alone, so other formats with alpha are brought to it first.
    // Pictures without alpha keep their format and pass through it unchanged.
    if (loaded.hasAlphaChannel())
        loaded = loaded.convertToFormat(QImage::Format_ARGB32);
    CSUIImageTool::NormalizeImage(&loaded);
    *image = loaded;
    return true;
}

// Pictures decoded from skin files, by full path. Every skinned button of a
// view loads the same few strips when it is made; decoding them once and
// handing out shared copies (QImage copies on write) saves a file read and a
// decode per control. An entry is used only while the file keeps the size
// and modification time it had when decoded, so a replaced file is read
// again. Bounded: a picture larger than kMaxPictureBytes is not kept, and
// the oldest entry goes when kMaxEntries are held.
class DecodedFileCache
{
public:
    bool Find(const QString &path, QImage *image)
    {
        // The file is looked up before the lock is taken, so a slow disk doesn't hold up other
        // threads that need the cache.
        const Stamp stamp = StampOf(path);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(path);
        // A changed or vanished file is read again; its entry is replaced
        // when the new picture is kept.
        if (it == m_entries.end() || !stamp.valid || it->second.stamp != stamp)
            return false;
        *image = it->second.image;
        return true;
    }

    void Keep(const QString &path, const QImage &image)
    {
        // The limit counts decoded bytes, not the file size: a 512 by 512 picture at 32 bits is
        // exactly 1048576 bytes and is still kept.
        if (image.isNull() || image.sizeInBytes() > kMaxPictureBytes)
            return;
        const Stamp stamp = StampOf(path);
        if (!stamp.valid)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a new path may push out an old one. A path already held is overwritten in place and
        // keeps its position, so m_order holds each path once and stays in step with the map.
        if (m_entries.find(path) == m_entries.end()) {
            while (m_entries.size() >= kMaxEntries && !m_order.empty()) {
                // The age is that of the first insertion; Find doesn't refresh it, so a much used
                // picture can be dropped too and is then simply decoded again.
                m_entries.erase(m_order.front());
                m_order.pop_front();
            }
            m_order.push_back(path);
        }
        m_entries[path] = Entry{stamp, image};
    }

private:
    static constexpr qsizetype kMaxPictureBytes = 1 << 20;
    static constexpr std::size_t kMaxEntries = 256;

    // A default stamp is invalid and means that the path is no regular file. Such a stamp is
    // neither matched by Find nor stored by Keep.
    struct Stamp {
        bool valid = false;
        qint64 size = 0;
        std::int64_t modified = 0; // nanoseconds of the file clock
        bool operator!=(const Stamp &o) const
        {
            return valid != o.valid || size != o.size || modified != o.modified;
        }
    };
    struct Entry {
        Stamp stamp;
        QImage image;
    };

    // One stat call for both: a view of a few hundred skinned controls looks
    // up a picture for each of them.
    static Stamp StampOf(const QString &path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return {};
        // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns become
        // 2000000005. The nanoseconds tell apart two writes within the same second.
        return {true, static_cast<qint64>(st.st_size),
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
    }

    // Guards the map and the order list together; they must change under one lock, or an eviction
    // could work on a list that doesn't match the map.
    std::mutex m_mutex;
    std::unordered_map<QString, Entry> m_entries;
    std::deque<QString> m_order; // oldest first
};

DecodedFileCache &DecodedFiles()
{
    static DecodedFileCache cache;
    return cache;
}

// The source is scaled to the destination when their sizes differ; the stretch functions below
// rely on this for their middle pieces.
void DrawPart(QPainter *dc, const ui::CRect &dst, const QImage &image, const ui::CRect &src)
{
    dc->drawImage(dst.toQRect(), image, src.toQRect());
}

// The bold font of the tool's text helpers: family and pixel size.
QFont ToolBoldFont(const wchar_t *family, int size)
{
    // A null family becomes an empty name, which leaves the choice of font to Qt. Qt accepts only
    // pixel sizes above zero, hence the lower bound of 1.
    QFont font(QString::fromWCharArray(family ? family : L""));
    font.setPixelSize(std::max(size, 1));
    font.setBold(true);
    return font;
}

// Turns an empty or inverted rectangle into the default one, so callers of the cuts don't get
// leftover coordinates.
ui::CRect NonEmptyOr(const ui::CRect &r) { return r.IsRectEmpty() ? ui::CRect() : r; }

} // namespace

namespace ui {
// Red is in the lowest byte and blue in the third: 0x0099734D gives (77, 115, 153). The top byte
// is ignored and the colour is opaque.
QColor ColorRefToQColor(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
QColor SkinColor(const wchar_t *key) { return ColorRefToQColor(GlobalManager::GetTextColorRef(key)); }
} // namespace ui

// ---- Loading ------------------------------------------------------------------------

long CSUIImageTool::LoadImageFromFile(QImage *image, const wchar_t *name)
{
    // Success is 0 and everything else is a failure: 1 for a missing argument, the E_FAIL value
    // for a file that can't be opened or decoded. Compare with 0, not for a negative value, since
    // this constant is positive where long has 64 bits.
    if (!image || !name)
        return 1;
    *image = QImage();
    const QString path = QString::fromStdWString(ui::GlobalManager::GetImageFullPath(name));
    if (DecodedFiles().Find(path, image))
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return static_cast<long>(0x80004005); // E_FAIL
    if (!DecodeInto(image, &file))
        return static_cast<long>(0x80004005);
    // Keep may decline the picture, for instance for its size; the load has succeeded all the
    // same. The pixels are shared with the cache until one side writes to its copy.
    DecodedFiles().Keep(path, *image);
    return 0;
}

// Reads the file anew on each call, past the cache and without NormalizeImage. A null image is the
// only sign of failure.
QImage CSUIImageTool::LoadBitmapFile(const wchar_t *name)
{
    if (!name)
        return {};
    return QImage(QString::fromStdWString(ui::GlobalManager::GetImageFullPath(name)));
}

QImage CSUIImageTool::LoadBitmapById(unsigned id)
{
    return QImage(ResourcePath(L"BMP", QString::number(id)));
}

// A resource that can't be opened and one that is empty both give an empty array.
QByteArray CSUIImageTool::ResourceBytes(const wchar_t *type, unsigned id)
{
    QFile file(ResourcePath(type, QString::number(id)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool CSUIImageTool::LoadImageFromResource(QImage *image, const wchar_t *type, unsigned id)
{
    // Id 0 is turned down before the image is touched, so its old content stays; the overload by
    // name clears it as soon as its arguments are valid.
    if (id == 0)
        return false;
    return LoadImageFromResource(image, type, QString::number(id).toStdWString().c_str());
}

bool CSUIImageTool::LoadImageFromResource(QImage *image, const wchar_t *type, const wchar_t *name)
{
    if (!image || !name || !type)
        return false;
    *image = QImage();
    QFile file(ResourcePath(type, QString::fromWCharArray(name)));
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    // A picture that does not decode is a failure, not a loaded picture.
    return DecodeInto(image, &file);
}

void CSUIImageTool::NormalizeImage(QImage *image)
{
    // The format test also makes a second call harmless: after the first one the image is marked
    // as premultiplied and is left alone, so the colours aren't darkened twice.
    if (!image || image->isNull() || image->depth() != 32 || image->width() <= 0 ||
        image->format() != QImage::Format_ARGB32)
        return;
    for (int y = 0; y < image->height(); ++y) {
        // Taking a writable line first detaches the image from any shared copy, so other holders
        // keep their pixels.
        std::uint8_t *p = image->scanLine(y);
        for (int x = 0; x < image->width(); ++x, p += 4) {
            const unsigned a = p[3];
            // Colour times alpha, rounded down: 200 at alpha 128 becomes 25600 / 255 = 100. Alpha
            // itself stays.
            p[0] = static_cast<std::uint8_t>(p[0] * a / 255);
            p[1] = static_cast<std::uint8_t>(p[1] * a / 255);
            p[2] = static_cast<std::uint8_t>(p[2] * a / 255);
        }
    }
    // Changes only the format mark. A normal conversion would multiply the colours by alpha a
    // second time.
    image->reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}

bool CSUIImageTool::IsImageValid(const QImage *image)
{
    return image && !image->isNull() && image->width() > 0 && image->height() > 0;
}

// ---- Stretches ----------------------------------------------------------------------

int CSUIImageTool::StretchImage(QPainter *dc, const ui::CRect &dest, const QImage &image, const ui::CRect &src,
                                unsigned cwu, unsigned chu)
{
    // Nine-part stretch: the corners keep their size, the edges grow in one direction and the
    // centre in both. The result is the number of pieces drawn, 0 when there is nothing to draw
    // with.
    if (!dc || image.isNull())
        return 0;
    if (cwu == 0 && chu == 0) {
        DrawPart(dc, dest, image, src);
        return 1;
    }
    // Signed values are needed because the cuts subtract them from coordinates; unsigned
    // arithmetic would wrap around for small or negative results.
    const int cw = static_cast<int>(cwu), ch = static_cast<int>(chu);
    // The same cut is applied to destination and source, so a piece number names matching parts.
    // For a 100 by 30 rectangle at the origin and corners of 2, the centre runs from (2, 2) to
    // (98, 28).
    auto cut = [cw, ch](const ui::CRect &r, int piece) -> ui::CRect {
        const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
        switch (piece) {
        case 0: return {l, t, l + cw, t + ch};                 // left-top
        case 1: return {l, t + ch, l + cw, b - ch};            // left
        case 2: return {l, b - ch, l + cw, b};                 // left-bottom
        case 3: return {l + cw, t, rr - cw, t + ch};           // top
        case 4: return {l + cw, t + ch, rr - cw, b - ch};      // centre
        case 5: return {l + cw, b - ch, rr - cw, b};           // bottom
        case 6: return {rr - cw, t, rr, t + ch};               // right-top
        case 7: return {rr - cw, t + ch, rr, b - ch};          // right
        default: return {rr - cw, b - ch, rr, b};              // right-bottom
        }
    };
    int drawn = 0;
    for (int piece = 0; piece < 9; ++piece) {
        const ui::CRect d = cut(dest, piece), s = cut(src, piece);
        // Pieces without area on either side are left out. A destination 4 wide and 30 high with
        // corners of 2 has no middle column, so six pieces are drawn.
        if (d.IsRectEmpty() || s.IsRectEmpty())
            continue;
        DrawPart(dc, d, image, s);
        ++drawn;
    }
    return drawn;
}

int CSUIImageTool::StretchImage(QPainter *dc, const ui::CRect &dest, const QImage &image, unsigned cw, unsigned ch)
{
    return StretchImage(dc, dest, image, ui::CRect(0, 0, image.width(), image.height()), cw, ch);
}

// The three-part stretch: k columns (across) or rows (down) kept at both ends.
static void StretchThreeParts(QPainter *dc, const ui::CRect &dest, const QImage &image, const ui::CRect &src, int k,
                              bool across)
{
    if (!dc || image.isNull())
        return;
    // For a width of 800 and k = 1 the columns are 0 to 1, 1 to 799 and 799 to 800; the other axis
    // is always taken whole.
    auto cut = [k, across](const ui::CRect &r, int piece) -> ui::CRect {
        if (across) {
            const int l[3] = {r.left, r.left + k, r.right - k}, rr[3] = {r.left + k, r.right - k, r.right};
            return {l[piece], r.top, rr[piece], r.bottom};
        }
        const int t[3] = {r.top, r.top + k, r.bottom - k}, b[3] = {r.top + k, r.bottom - k, r.bottom};
        return {r.left, t[piece], r.right, b[piece]};
    };
    for (int i = 0; i < 3; ++i) {
        const ui::CRect d = cut(dest, i), s = cut(src, i);
        const bool present = across ? d.Width() > 0 && s.Width() > 0 : d.Height() > 0 && s.Height() > 0;
        if (present)
            DrawPart(dc, d, image, s);
    }
}

void CSUIImageTool::StretchImage_V(QPainter *dc, const ui::CRect &dest, const QImage &image, const ui::CRect &src,
                                   int k)
{
    // The suffix doesn't name the cut axis: this one keeps columns at the left and right ends, and
    // StretchImage_H keeps rows at the top and bottom.
    StretchThreeParts(dc, dest, image, src, k, true);
}

void CSUIImageTool::StretchImage_H(QPainter *dc, const ui::CRect &dest, const QImage &image, const ui::CRect &src,
                                   int k)
{
    StretchThreeParts(dc, dest, image, src, k, false);
}

void CSUIImageTool::DrawAutoImage(QPainter *dc, const ui::CRect &rect, const QImage &image, unsigned)
{
    if (!dc || image.isNull())
        return;
    // Centres the picture at its own size. One larger than the rectangle sticks out on both sides,
    // as no clip is set here.
    const int left = (rect.left + rect.right) / 2 - image.width() / 2;
    const int top = (rect.top + rect.bottom) / 2 - image.height() / 2;
    dc->drawImage(QPoint(left, top), image);
}

void CSUIImageTool::DrawGradient(QPainter *dc, const ui::CRect &rect, bool horizontal, std::uint32_t fromRef,
                                 std::uint32_t toRef)
{
    if (!dc)
        return;
    const QRectF r = rect.toQRect();
    // The two colours sit at opposite edges of the rectangle, so the blend spans its full width or
    // height.
    QLinearGradient g(r.topLeft(), horizontal ? r.topRight() : r.bottomLeft());
    g.setColorAt(0, ui::ColorRefToQColor(fromRef));
    g.setColorAt(1, ui::ColorRefToQColor(toRef));
    dc->fillRect(r, g);
}

void CSUIImageTool::DrawTextW(QPainter *dc, const ui::CRect &rect, const wchar_t *text, const wchar_t *family, int size)
{
    if (!dc || !text)
        return;
    const QFont font = ToolBoldFont(family, size);
    const QString s = QString::fromWCharArray(text);
    const QSizeF m = QFontMetricsF(font).size(Qt::TextSingleLine, s);
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform);
    dc->setFont(font);
    dc->setPen(QColor(77, 115, 153));
    // The text box is centred by its measured size. Text 100 wide in a rectangle 60 wide starts 20
    // pixels left of it and isn't cut off.
    const QPointF topLeft((rect.Width() - m.width()) * 0.5 + rect.left, (rect.Height() - m.height()) * 0.5 + rect.top);
    dc->drawText(QRectF(topLeft, m), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
    dc->restore();
}

void CSUIImageTool::DrawTextCaption(QPainter *dc, const ui::CRect &rect, const wchar_t *text, const wchar_t *family,
                                    int size, std::uint32_t argb)
{
    if (!dc || !text)
        return;
    const QFont font = ToolBoldFont(family, size);
    const QString s = QString::fromWCharArray(text);
    const QSizeF m = QFontMetricsF(font).size(Qt::TextSingleLine, s);
    dc->save();
    dc->setFont(font);
    // Here the colour is ARGB with alpha in the top byte, unlike the colour references used
    // elsewhere in the tool: 0x80FF0000 is half transparent red.
    dc->setPen(QColor::fromRgba(argb));
    // Only the rectangle's top left corner counts; the text box takes its size from the measured
    // text.
    dc->drawText(QRectF(rect.left, rect.top, m.width(), m.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
    dc->restore();
}

int CSUIImageTool::DrawComboDropBtn(QPainter *dc, const ui::CRect &rect, bool hot, bool pressed,
                                    const std::wstring &image)
{
    // From the skin manager's cache: the same picture without a reload per call.
    const auto info = ui::GlobalManager::GetImage(image.empty() ? L"Skin\\common\\Button\\drop_btn_1.png" : image);
    if (!dc || !info || !info->GetHBitmap(0))
        return -1;
    // A reference and not a copy, got through info, which stays in scope until the strip has been
    // drawn.
    const QImage &strip = *info->GetHBitmap(0);
    // Pressed wins over hot. The strip holds three equal cells from top to bottom: at a height of
    // 60, the pressed cell is rows 40 to 60.
    const int cell = pressed ? 2 : hot ? 1 : 0;
    const int h = strip.height() / 3;
    StretchImage(dc, rect, strip, ui::CRect(0, cell * h, strip.width(), (cell + 1) * h), 2, 2);
    return cell;
}

// ---- Rectangle cuts -----------------------------------------------------------------

void CSUIImageTool::GetLeftTop(ui::CRect &out, const ui::CRect &r, int cx, int cy) { out = NonEmptyOr({r.left, r.top, r.left + cx, r.top + cy}); }
// In the nine cuts cx is the width of the outer columns and cy the height of the outer rows. From
// (0, 0, 100, 30) with cx 10 and cy 5 this gives (0, 5, 10, 25). The result is built before out is
// written, so out and r may be the same object.
void CSUIImageTool::GetLeftMid(ui::CRect &out, const ui::CRect &r, int cx, int cy) { out = NonEmptyOr({r.left, r.top + cy, r.left + cx, r.bottom - cy}); }
void CSUIImageTool::GetLeftBom(ui::CRect &out, const ui::CRect &r, int cx, int cy) { out = NonEmptyOr({r.left, r.bottom - cy, r.left + cx, r.bottom}); }
void CSUIImageTool::GetMidTop(ui::CRect &out, const ui::CRect &r, int cx, int cy) { out = NonEmptyOr({r.left + cx, r.top, r.right - cx, r.top + cy}); }
// When the outer parts use up the space nothing is left: a width of 15 with cx 10 puts left at 10
// and right at 5, and the default rectangle comes back.
void CSUIImageTool::GetMidMid(ui::CRect &out, const ui::CRect &r, int cx, int cy) { out = NonEmptyOr({r.left + cx, r.top + cy, r.right - cx, r.bottom - cy}); }
void CSUIImageTool::GetMidBom(ui::CRect &out, const ui::CRect &r, int cx, int cy) { out = NonEmptyOr({r.left + cx, r.bottom - cy, r.right - cx, r.bottom}); }
void CSUIImageTool::GetRightTop(ui::CRect &out, const ui::CRect &r, int cx, int cy) { out = NonEmptyOr({r.right - cx, r.top, r.right, r.top + cy}); }
// The computed edges are returned as they are, so with cy above half the height the bottom lies
// above the top.
void CSUIImageTool::GetRightMid(ui::CRect &out, const ui::CRect &r, int cx, int cy) { out = ui::CRect(r.right - cx, r.top + cy, r.right, r.bottom - cy); }
void CSUIImageTool::GetRightBom(ui::CRect &out, const ui::CRect &r, int cx, int cy) { out = NonEmptyOr({r.right - cx, r.bottom - cy, r.right, r.bottom}); }
// This and the next two cut three bands: a height of 30 with w = 10 gives rows 0 to 10, 10 to 20
// and 20 to 30. The outer bands aren't limited to r, so a w above its height reaches past it.
void CSUIImageTool::GetTop(ui::CRect &out, const ui::CRect &r, int w) { out = NonEmptyOr({r.left, r.top, r.right, r.top + w}); }
void CSUIImageTool::GetMiddleTB(ui::CRect &out, const ui::CRect &r, int w) { out = NonEmptyOr({r.left, r.top + w, r.right, r.bottom - w}); }
void CSUIImageTool::GetBottom(ui::CRect &out, const ui::CRect &r, int w) { out = NonEmptyOr({r.left, r.bottom - w, r.right, r.bottom}); }
// The same three-way cut across the width, with w as the width of the left and right bands.
void CSUIImageTool::GetLeft(ui::CRect &out, const ui::CRect &r, int w) { out = NonEmptyOr({r.left, r.top, r.left + w, r.bottom}); }
void CSUIImageTool::GetMiddleLR(ui::CRect &out, const ui::CRect &r, int w) { out = NonEmptyOr({r.left + w, r.top, r.right - w, r.bottom}); }
void CSUIImageTool::GetRight(ui::CRect &out, const ui::CRect &r, int w) { out = NonEmptyOr({r.right - w, r.top, r.right, r.bottom}); }
