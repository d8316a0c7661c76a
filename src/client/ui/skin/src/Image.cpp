// Loaded skin images with their frames, image description strings, the
// animation state of one image and the per-state image and colour maps.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Image.h>

#include <QBuffer>
#include <QImageReader>

#include <cwchar>

namespace ui {

namespace {

// Shared by both LoadImageW overloads. Frames are appended until the reader fails or the announced
// count is reached. A failure after the first frame keeps what was decoded so far; a failure
// before it gives null.
std::unique_ptr<ImageInfo> LoadFromReader(QImageReader &reader, const std::wstring &fullPath)
{
    if (!reader.canRead())
        return nullptr;
    auto info = std::make_unique<ImageInfo>();
    std::vector<int> delays;
    // A count of 0 or less sets no limit; the loop then ends at the first read that fails.
    const int count = reader.imageCount();
    bool anyAlpha = false;
    for (;;) {
        QImage frame;
        if (!reader.read(&frame))
            break;
        // An alpha channel alone does not make the image transparent; some pixel must have an
        // alpha other than 255. The scan is skipped once one such pixel has been found in an
        // earlier frame.
        if (frame.hasAlphaChannel() && !anyAlpha) {
            const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < argb.height() && !anyAlpha; ++y) {
                const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
                for (int x = 0; x < argb.width(); ++x) {
                    if (qAlpha(line[x]) != 255) {
                        anyAlpha = true;
                        break;
                    }
                }
            }
        }
        // Qt reports delays in milliseconds; the records keep hundredths.
        delays.push_back(std::max(reader.nextImageDelay(), 0) / 10);
        info->PushBackHBitmap(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        if (count > 0 && info->GetFrameCount() >= count)
            break;
    }
    if (info->GetFrameCount() == 0)
        return nullptr;
    // A still image gets no delay table, which makes GetInterval() answer 0 for it.
    if (info->GetFrameCount() > 1)
        info->SetDelays(std::move(delays));
    info->nX = info->GetHBitmap(0)->width();
    info->nY = info->GetHBitmap(0)->height();
    info->sImageFullPath = fullPath;
    info->SetAlpha(anyAlpha);
    return info;
}

// Reads up to four decimal integers separated by one character each; missing
// numbers stay 0 and nothing past the value is read.
CRect ReadFourInts(const std::wstring &value)
{
    // "10, 20" gives 10, 20, 0, 0: the comma is stepped over and wcstol skips the blank by itself.
    int v[4] = {0, 0, 0, 0};
    const wchar_t *p = value.c_str();
    const wchar_t *end = p + value.size();
    for (int i = 0; i < 4 && p < end; ++i) {
        wchar_t *stop = nullptr;
        v[i] = static_cast<int>(std::wcstol(p, &stop, 10));
        // Without digits wcstol does not advance, so reading ends here. "5,,7" gives 5, 0, 0, 0,
        // because the second comma stands where a number should start.
        if (stop == p)
            break;
        p = stop;
        if (p < end)
            ++p; // the one character that ended the number
    }
    return CRect(v[0], v[1], v[2], v[3]);
}

} // namespace

// ---- ImageInfo ------------------------------------------------------------------

std::unique_ptr<ImageInfo> ImageInfo::LoadImageW(const std::wstring &fullPath)
{
    QImageReader reader(QString::fromStdWString(fullPath));
    return LoadFromReader(reader, fullPath);
}

// Decodes from memory; fullPath is not opened here, it is just recorded in the result.
std::unique_ptr<ImageInfo> ImageInfo::LoadImageW(const QByteArray &memory, const std::wstring &fullPath)
{
    if (memory.isEmpty())
        return nullptr;
    // Declared before the reader, which keeps a pointer to it, so the buffer is destroyed after
    // the reader.
    QBuffer buffer;
    buffer.setData(memory);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return LoadFromReader(reader, fullPath);
}

void ImageInfo::PushBackHBitmap(QImage frame) { m_frames.push_back(std::move(frame)); }

// The pointer leads into this object's own frame list, so it must not be used after the ImageInfo
// is gone. An index out of range gives null.
const QImage *ImageInfo::GetHBitmap(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_frames.size()))
        return nullptr;
    return &m_frames[static_cast<std::size_t>(index)];
}

// Turns the stored hundredths back into milliseconds and raises short delays. A stored 2 (20 ms)
// becomes 100, a 4 (40 ms) becomes 50, and a 12 stays 120. The 0 stored for a missing delay also
// becomes 100.
int ImageInfo::GetInterval(int index) const
{
    if (m_delays.empty() || index < 0 || index >= static_cast<int>(m_delays.size()))
        return 0;
    const int d = m_delays[static_cast<std::size_t>(index)] * 10;
    if (d < 30)
        return 100;
    if (d < 50)
        return 50;
    return d;
}

// ---- ImageAttribute -----------------------------------------------------------------

void ImageAttribute::Init()
{
    simageString.clear();
    sImageName.clear();
    // Four times -1 sets a rectangle that was not given apart from one given as '0,0,0,0'.
    rcDest = CRect(-1, -1, -1, -1);
    rcSource = CRect(-1, -1, -1, -1);
    rcCorner = CRect(0, 0, 0, 0);
    bFade = 255;
    bTiledX = false;
    bTiledY = false;
    // A negative count makes ContinuePlay() true without end.
    nPlayCount = -1;
}

// Init() runs first so nothing of the former string survives. The name starts as the whole string,
// which lets a plain "logo.png" work: the parser finds no '=' and leaves it. "file='a.png'
// fade='128'" replaces the name with a.png.
void ImageAttribute::SetImageString(const std::wstring &s)
{
    Init();
    simageString = s;
    sImageName = s;
    ModifyAttribute(*this, s);
}

// Reads pairs of the form key='value'. Keys that do not occur leave their attribute as it was,
// since Init() is not called here. At the first malformed pair parsing stops, and the pairs before
// it stay applied.
void ImageAttribute::ModifyAttribute(ImageAttribute &attribute, const std::wstring &s)
{
    // Affects just the dest keys that come after it, so destscale='false' has to stand before dest
    // to keep that rectangle unscaled.
    bool destScale = true;
    std::size_t i = 0;
    const std::size_t n = s.size();
    for (;;) {
        while (i < n && s[i] <= 32)
            ++i;
        std::wstring key;
        while (i < n && s[i] >= 33 && s[i] != L'=' && s[i] != L' ')
            key += s[i++];
        while (i < n && s[i] == L' ')
            ++i;
        if (i >= n || s[i] != L'=')
            return;
        ++i;
        while (i < n && s[i] == L' ')
            ++i;
        if (i >= n || s[i] != L'\'')
            return;
        ++i;
        // There is no escape for the quote: the value ends at the next one. If none follows, this
        // pair is dropped.
        const std::size_t close = s.find(L'\'', i);
        if (close == std::wstring::npos)
            return;
        const std::wstring value = s.substr(i, close - i);
        i = close + 1;

        // An empty value counts as not given, so file='' leaves the name unchanged. Unknown keys
        // are passed over without ending the parse.
        if (!value.empty()) {
            if (key == L"file" || key == L"res") {
                attribute.sImageName = value;
            } else if (key == L"destscale") {
                destScale = value == L"true";
            } else if (key == L"dest") {
                attribute.rcDest = ReadFourInts(value);
                const DpiManager *dpi = DpiManager::GetInstance();
                if (destScale && dpi->IsAdaptDPI() && dpi->GetScale() != 100)
                    dpi->ScaleRect(attribute.rcDest);
            } else if (key == L"source") {
                attribute.rcSource = ReadFourInts(value);
            } else if (key == L"corner") {
                attribute.rcCorner = ReadFourInts(value);
            } else if (key == L"fade") {
                attribute.bFade = static_cast<std::uint8_t>(std::wcstoul(value.c_str(), nullptr, 10));
            } else if (key == L"xtiled") {
                attribute.bTiledX = value == L"true";
            } else if (key == L"ytiled") {
                attribute.bTiledY = value == L"true";
            } else if (key == L"playcount") {
                attribute.nPlayCount = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
            }
        }
        // The next pair follows only after a blank.
        if (i + 1 < n && s[i] == L' ')
            continue;
        return;
    }
}

// ---- Image --------------------------------------------------------------------------

void Image::SetImageString(const std::wstring &s)
{
    // The cached image and the play position belong to the old string, so they go before the new
    // one is parsed.
    ClearCache();
    imageAttribute.SetImageString(s);
}

void Image::ClearCache()
{
    imageCache.reset();
    m_currentFrame = 0;
    m_playing = false;
    m_cycledCount = 0;
}

// Moves one frame on and counts a cycle at each wrap. With three frames the index runs 0, 1, 2, 0,
// and the last step raises m_cycledCount to 1. False means there is no cached image to step
// through.
bool Image::IncrementCurrentFrame()
{
    if (!imageCache)
        return false;
    ++m_currentFrame;
    if (m_currentFrame >= imageCache->GetFrameCount()) {
        ++m_cycledCount;
        m_currentFrame = 0;
    }
    return true;
}

const QImage *Image::GetCurrentHBitmap() const { return imageCache ? imageCache->GetHBitmap(m_currentFrame) : nullptr; }

int Image::GetCurrentInterval() const { return imageCache ? imageCache->GetInterval(m_currentFrame) : 0; }

// A negative play count runs endlessly, and a positive one until that many wraps are counted: with
// 2 it turns false at the second wrap. For 0 the m_playing flag decides.
bool Image::ContinuePlay() const
{
    const int count = imageAttribute.nPlayCount;
    if (count < 0)
        return true;
    if (count > 0)
        return m_cycledCount < count;
    return m_playing;
}

// ---- State maps ---------------------------------------------------------------------

bool StateImage::HasHotImage() { return !m_images[kControlStateHot].imageAttribute.simageString.empty(); }

// The controls paint their own skin strips, none through the state maps, so
// this entry of the library's interface has nothing to draw.
bool StateImage::PaintStatusImage(IRenderContext *, ControlStateType, const std::wstring &) { return true; }

// Takes the first state with an image name, in the order normal, hot, pushed, disabled. The
// pointer leads into m_images and is not the caller's to delete.
Image *StateImage::GetEstimateImage()
{
    for (ControlStateType s : {kControlStateNormal, kControlStateHot, kControlStatePushed, kControlStateDisabled}) {
        Image &image = m_images[s];
        if (!image.imageAttribute.sImageName.empty())
            return &image;
    }
    return nullptr;
}

void StateImage::ClearCache()
{
    for (auto &[state, image] : m_images)
        image.ClearCache();
}

void StateImageMap::SetControl(QWidget *control)
{
    for (StateImageType t : {kStateImageBk, kStateImageFore, kStateImageSelectedBk, kStateImageSelectedFore})
        m_map[t].SetControl(control);
}

void StateImageMap::SetImage(StateImageType type, ControlStateType state, const std::wstring &imageString)
{
    m_map[type][state].SetImageString(imageString);
}

// Gives back the whole description string as set, with its attributes, not just the file name in
// it.
std::wstring StateImageMap::GetImagePath(StateImageType type, ControlStateType state)
{
    return m_map[type][state].imageAttribute.simageString;
}

bool StateImageMap::HasHotImage()
{
    for (auto &[type, image] : m_map) {
        if (image.HasHotImage())
            return true;
    }
    return false;
}

// Tells whether the type has an entry, without drawing. SetControl() and ClearCache() create
// entries for the four types they list, so for those the answer is true after either call.
bool StateImageMap::PaintStatusImage(IRenderContext *, StateImageType type, ControlStateType, const std::wstring &)
{
    return m_map.count(type) != 0;
}

// Uses find() rather than [], so asking for an unknown type adds no entry.
Image *StateImageMap::GetEstimateImage(StateImageType type)
{
    auto it = m_map.find(type);
    return it == m_map.end() ? nullptr : it->second.GetEstimateImage();
}

void StateImageMap::ClearCache()
{
    for (StateImageType t : {kStateImageBk, kStateImageFore, kStateImageSelectedBk, kStateImageSelectedFore})
        m_map[t].ClearCache();
}

bool StateColorMap::HasHotColor() { return !m_colours[kControlStateHot].empty(); }

} // namespace ui
