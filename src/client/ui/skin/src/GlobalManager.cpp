// The skin manager: global.xml's fonts and colours, skin folders, the image
// cache and the render factory; the DPI manager.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Image.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <pugixml.hpp>

#include <cwctype>
#include <filesystem>

namespace ui {

namespace {

// Holds the process-wide skin state and scales sizes for the monitor's DPI. Startup sets the
// paths, the render factory and the DPI scale, then reads global.xml into the font and colour maps
// that the lookups use. Images load on first request and are shared through weak references, so
// the callers' shared pointers decide how long they live. Pens, brushes, paths and contexts come
// from the render factory, which exists between Startup and Shutdown. No lock guards this state,
// so calls that change it must not overlap with others.
std::wstring g_resourcePath;
std::wstring g_skinPath;
std::unique_ptr<IRenderFactory> g_renderFactory;
std::map<std::wstring, std::uint32_t> g_textColours;
std::map<int, std::unique_ptr<tagTFontInfo>> g_fonts;
// Weak references: the cache finds an image that is in use but does not keep it alive.
std::map<std::wstring, std::weak_ptr<ImageInfo>, ImageCacheKeyCompare> g_imageCache;
// When set, it replaces the screen query in GetMainMonitorDPI.
std::function<unsigned()> g_mainDpiProvider;

// Both separators count, since paths may arrive in either style. An empty string has none, which
// lets the setters keep an empty path empty.
bool GmEndsWithSeparator(const std::wstring &s) { return !s.empty() && (s.back() == L'\\' || s.back() == L'/'); }

std::wstring GmLower(std::wstring s)
{
    for (auto &c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// Reads the attributes of one <item>: "true" in any case is true.
bool GmAttrTrue(const pugi::xml_node &item, const char *name)
{
    return GmLower(QString::fromUtf8(item.attribute(name).as_string()).toStdWString()) == L"true";
}

// A missing attribute reads as an empty string.
std::wstring GmAttrText(const pugi::xml_node &item, const char *name)
{
    return QString::fromUtf8(item.attribute(name).as_string()).toStdWString();
}

} // namespace

// The id GetDefaultFont looks up; the skin's font list has to define it, or there is no default
// font.
int GlobalManager::m_iDefaultFontId = 101210;
std::wstring GlobalManager::m_strDefaultFontColor = L"clr_txt_noraml";
std::wstring GlobalManager::m_strDefaultDisabledColor = L"clr_txt_disable";
std::uint32_t GlobalManager::m_dwDefaultLinkFontColor = 0xFF0000FF;
std::uint32_t GlobalManager::m_dwDefaultLinkHoverFontColor = 0xFFD3215F;
std::uint32_t GlobalManager::m_dwDefaultSelectedBkColor = 0xFFBAE4FF;
const std::wstring GlobalManager::m_strFontNameSongTi = L"新宋体";
const std::wstring GlobalManager::m_strFontNameSiYuan = L"思源黑体 CN Normal";
// Decides which face AddFont puts in place of the name "system".
bool GlobalManager::m_customFontInstalled = false;

// Orders by length first, then by characters from the end backwards. Full image paths tend to
// share a long leading folder, so the difference is usually found sooner at the end. The order is
// not alphabetical: "b/a" sorts before "a/b" because their last characters are compared first.
// Only identical strings are equal, so case matters.
bool ImageCacheKeyCompare::operator()(const std::wstring &a, const std::wstring &b) const
{
    if (a.size() != b.size())
        return a.size() < b.size();
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return false;
}

// ---- Start and stop ------------------------------------------------------------

void GlobalManager::Startup(const std::wstring &folder, bool adaptDpi, const std::wstring &theme,
                            const std::wstring & /*language*/)
{
    // Called for its side effect: it fixes the skin folder to the program's folder unless
    // SetSkinPath has already chosen one.
    GetSkinPath();
    g_renderFactory = std::make_unique<RenderFactory_Qt>();
    // The two parts are joined as they are, so folder must end with a separator if theme is a
    // subfolder of it.
    SetResourcePath(folder + theme);
    // The scale has to be settled before the fonts are added, because AddFont applies it once and
    // stores the scaled size.
    if (adaptDpi) {
        DpiManager *dpi = DpiManager::GetInstance();
        dpi->SetAdaptDPI();
        const unsigned mainDpi = DpiManager::GetMainMonitorDPI();
        if (dpi->IsAdaptDPI())
            dpi->SetScale(mainDpi);
    }

    struct FontEntry {
        int id;
        std::wstring name;
        int size;
        bool bold, underline, italic, strikeout;
    };
    // Entries are collected first and added after the parse. If global.xml cannot be loaded, both
    // lists stay empty and Startup still completes, without skin fonts or colours.
    std::vector<FontEntry> fonts;
    std::vector<std::pair<std::wstring, std::wstring>> colours;

    pugi::xml_document doc;
    const std::filesystem::path file = std::filesystem::path(g_resourcePath) / "global.xml";
    if (doc.load_file(file.c_str())) {
        const pugi::xml_node global = doc.document_element().child("Global");
        // Entries are read from the first element named "item" on; other
        // elements after it are read as items too, as the skin format has it.
        auto items = [](const pugi::xml_node &list) {
            std::vector<pugi::xml_node> out;
            bool started = false;
            for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling()) {
                if (n.type() != pugi::node_element)
                    continue;
                // Elements before the first "item" are skipped; once started, the name is no
                // longer checked.
                if (!started && std::string_view(n.name()) != "item")
                    continue;
                started = true;
                out.push_back(n);
            }
            return out;
        };
        for (const pugi::xml_node &item : items(global.child("Font"))) {
            fonts.push_back({item.attribute("id").as_int(), GmAttrText(item, "name"), item.attribute("size").as_int(),
                             GmAttrTrue(item, "bold"), GmAttrTrue(item, "underline"), GmAttrTrue(item, "italic"),
                             GmAttrTrue(item, "strikeout")});
        }
        for (const pugi::xml_node &item : items(global.child("Color")))
            colours.emplace_back(GmAttrText(item, "name"), GmAttrText(item, "value"));
    }
    for (const FontEntry &f : fonts)
        AddFont(f.id, f.name, f.size, f.bold, f.underline, f.italic, f.strikeout);
    for (const auto &[key, value] : colours)
        AddTextColor(key, value);
}

// Frees the factory and the fonts, so font pointers handed out earlier become invalid. Colours,
// paths, cache entries and the DPI scale stay as they are.
void GlobalManager::Shutdown()
{
    g_renderFactory.reset();
    RemoveAllFonts();
}

// ---- Paths -----------------------------------------------------------------------

std::wstring GlobalManager::GetResourcePath() { return g_resourcePath; }

// Keeps the rule that a non-empty path ends with a separator, so file names can be appended
// directly. "skins/blue" is stored as "skins/blue/".
void GlobalManager::SetResourcePath(const std::wstring &path)
{
    g_resourcePath = path;
    if (!g_resourcePath.empty() && !GmEndsWithSeparator(g_resourcePath))
        g_resourcePath += L'/';
}

// Resolved on first use and then kept; setting an empty path makes the next call fall back to the
// program's folder.
std::wstring GlobalManager::GetSkinPath()
{
    if (g_skinPath.empty())
        g_skinPath = GetCurrentAppPath();
    return g_skinPath;
}

void GlobalManager::SetSkinPath(const std::wstring &path)
{
    g_skinPath = path;
    if (!g_skinPath.empty() && !GmEndsWithSeparator(g_skinPath))
        g_skinPath += L'/';
}

// The result is also the image cache key. Turning every backslash into a slash makes "btn\\ok.png"
// and "btn/ok.png" share one entry.
std::wstring GlobalManager::GetImageFullPath(const std::wstring &relative)
{
    std::wstring full = GetSkinPath() + relative;
    for (auto &c : full) {
        if (c == L'\\')
            c = L'/';
    }
    return full;
}

std::wstring GlobalManager::GetCurrentAppPath()
{
    std::wstring dir = shared::win32::GetModuleDirectory(nullptr);
    if (!GmEndsWithSeparator(dir))
        dir += L'/';
    return dir;
}

// Gives an empty string when the directory cannot be read; the error code overload keeps that from
// throwing.
std::wstring GlobalManager::GetCurrentPath()
{
    std::error_code ec;
    return std::filesystem::current_path(ec).wstring();
}

// A failure is ignored and leaves the working directory unchanged.
void GlobalManager::SetCurrentPath(const std::wstring &path)
{
    std::error_code ec;
    std::filesystem::current_path(path, ec);
}

// ---- Colours ---------------------------------------------------------------------

void GlobalManager::AddTextColor(const std::wstring &key, const std::wstring &value)
{
    // The value's first character is a marker; an empty value reads as 0
    // without reading past its end.
    std::uint32_t colour = 0;
    // "#FFD3215F" is parsed from its second character and gives 0xFFD3215F. Parsing stops at the
    // first character that is not a hex digit.
    if (value.size() > 1)
        colour = static_cast<std::uint32_t>(std::wcstoul(value.c_str() + 1, nullptr, 16));
    // A repeated key takes the later value, whereas AddFont keeps the first entry for an id.
    g_textColours[key] = colour;
}

// An unknown key reads as 0, and operator[] enters it in the map. Ask HasTextColor beforehand to
// tell an undefined colour from one defined as 0.
std::uint32_t GlobalManager::GetTextColor(const std::wstring &key) { return g_textColours[key]; }

// Swaps the red and blue bytes and drops the alpha: 0xFFD3215F becomes 0x005F21D3.
std::uint32_t GlobalManager::GetTextColorRef(const std::wstring &key)
{
    const std::uint32_t c = GetTextColor(key);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

bool GlobalManager::HasTextColor(const std::wstring &key) { return g_textColours.count(key) != 0; }

// ---- Fonts -----------------------------------------------------------------------

QFont GlobalManager::AddFont(int id, const std::wstring &name, int size, bool bold, bool underline, bool italic,
                             bool strikeout)
{
    std::wstring face = name;
    if (face == L"system") {
        // The platform's default sans family; the custom font when installed.
        face = m_customFontInstalled ? m_strFontNameSiYuan
                                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdWString();
    }
    const DpiManager *dpi = DpiManager::GetInstance();
    // At scale 125 a size of 12 becomes 15. The unscaled value is not kept, so a later scale
    // change does not reach fonts already added.
    if (dpi->IsAdaptDPI() && dpi->GetScale() != 100)
        size = MulDiv(size, static_cast<int>(dpi->GetScale()), 100);

    QFont font(QString::fromStdWString(face));
    // setPixelSize needs a positive value; otherwise the font keeps Qt's default size.
    if (size > 0)
        font.setPixelSize(size);
    if (bold)
        font.setWeight(QFont::Bold);
    font.setUnderline(underline);
    font.setItalic(italic);
    font.setStrikeOut(strikeout);

    // The first font under an id stays, which keeps pointers from GetFont valid. The caller still
    // receives the font just built, even when it was not stored.
    if (g_fonts.count(id) == 0) {
        auto info = std::make_unique<tagTFontInfo>();
        info->font = font;
        info->id = id;
        info->name = face;
        info->size = size;
        info->bold = bold;
        info->underline = underline;
        info->italic = italic;
        info->strikeout = strikeout;
        g_fonts.emplace(id, std::move(info));
    }
    return font;
}

// The pointer belongs to the font map. Adding other fonts does not move it; removing this font or
// calling Shutdown ends its life.
const QFont *GlobalManager::GetFont(int id)
{
    auto it = g_fonts.find(id);
    return it == g_fonts.end() ? nullptr : &it->second->font;
}

// Compares with the stored values: name must be the resolved face, not "system", and size must
// already be scaled. Walks the map in id order, so the lowest matching id wins.
const QFont *GlobalManager::GetFont(const std::wstring &name, int size, bool bold, bool underline, bool italic,
                                    bool strikeout)
{
    for (const auto &[id, info] : g_fonts) {
        if (info->name == name && info->size == size && info->bold == bold && info->underline == underline &&
            info->italic == italic && info->strikeout == strikeout)
            return &info->font;
    }
    return nullptr;
}

bool GlobalManager::FindFont(const std::wstring &name, int size, bool bold, bool underline, bool italic,
                             bool strikeout)
{
    return GetFont(name, size, bold, underline, italic, strikeout) != nullptr;
}

tagTFontInfo *GlobalManager::GetTFontInfo(int id)
{
    auto it = g_fonts.find(id);
    return it == g_fonts.end() ? nullptr : it->second.get();
}

tagTFontInfo *GlobalManager::GetFontInfo(int id) { return GetTFontInfo(id); }

const QFont *GlobalManager::GetDefaultFont() { return GetFont(m_iDefaultFontId); }

bool GlobalManager::RemoveFontAt(int id) { return g_fonts.erase(id) != 0; }

void GlobalManager::RemoveAllFonts() { g_fonts.clear(); }

std::size_t GlobalManager::FontCount() { return g_fonts.size(); }

void GlobalManager::InstallFonts()
{
    // The library carries no font of its own: this always takes the logged
    // "not present" path.
    LogHelper::GetInstance()->Error(L"ui::GlobalManager::InstallFonts", __LINE__, L"Install font failed");
}

// ---- Images ----------------------------------------------------------------------

std::shared_ptr<ImageInfo> GlobalManager::GetImage(const std::wstring &relative)
{
    const std::wstring full = GetImageFullPath(relative);
    auto it = g_imageCache.find(full);
    if (it != g_imageCache.end()) {
        // An entry may outlive its image; lock() then gives null and the file is loaded again.
        if (auto alive = it->second.lock())
            return alive;
    }
    std::unique_ptr<ImageInfo> loaded = ImageInfo::LoadImageW(full);
    // A failed load is not remembered, so the next request tries the file again.
    if (!loaded)
        return {};
    // The deleter makes the release of the last reference clean up the cache entry as well as the
    // image.
    std::shared_ptr<ImageInfo> image(loaded.release(), &GlobalManager::OnImageInfoDestroy);
    g_imageCache[full] = image;
    image->SetCached(true);
    return image;
}

std::shared_ptr<ImageInfo> GlobalManager::IsImageCached(const std::wstring &relative)
{
    auto it = g_imageCache.find(GetImageFullPath(relative));
    return it == g_imageCache.end() ? nullptr : it->second.lock();
}

// Replaces any entry under the image's own full path. The cache takes no ownership, so the caller
// must keep the returned pointer for the image to stay alive.
std::shared_ptr<ImageInfo> GlobalManager::AddImageCached(const std::shared_ptr<ImageInfo> &image)
{
    if (image) {
        g_imageCache[image->sImageFullPath] = image;
        image->SetCached(true);
    }
    return image;
}

// Takes the full path exactly as GetImageFullPath builds it, with forward slashes. The image
// itself lives on with its holders.
void GlobalManager::RemoveFromImageCache(const std::wstring &fullPath) { g_imageCache.erase(fullPath); }

void GlobalManager::OnImageInfoDestroy(ImageInfo *image)
{
    if (image && image->IsCached() && !image->sImageFullPath.empty()) {
        // Only the entry that still refers to this image: another image may
        // have been cached under the same path since.
        auto it = g_imageCache.find(image->sImageFullPath);
        // When this runs as the shared pointer's deleter, the image's own weak reference has
        // already expired, so expired() is the usual match. An entry holding a different live
        // image fails both tests and stays.
        if (it != g_imageCache.end() && (it->second.expired() || it->second.lock().get() == image))
            g_imageCache.erase(it);
    }
    delete image;
}

// Forgets the entries only. Images in use stay valid, but the next GetImage for the same path
// loads a second copy.
void GlobalManager::RemoveAllImages() { g_imageCache.clear(); }

// ---- Render factory --------------------------------------------------------------

IRenderFactory *GlobalManager::GetRenderFactory() { return g_renderFactory.get(); }

// Like the other Create functions below, wraps the factory's raw pointer so that the caller owns
// it, and returns null while there is no factory.
std::unique_ptr<IRenderContext> GlobalManager::CreateRenderContext()
{
    return std::unique_ptr<IRenderContext>(g_renderFactory ? g_renderFactory->CreateRenderContext() : nullptr);
}

std::unique_ptr<IRenderContext> GlobalManager::CreateRenderContext(QPainter *dc)
{
    return std::unique_ptr<IRenderContext>(g_renderFactory ? g_renderFactory->CreateRenderContext(dc) : nullptr);
}

std::unique_ptr<IPen> GlobalManager::CreatePen(std::uint32_t colour, int width)
{
    return std::unique_ptr<IPen>(g_renderFactory ? g_renderFactory->CreatePen(colour, width) : nullptr);
}

std::unique_ptr<IBrush> GlobalManager::CreateBrush(std::uint32_t colour)
{
    return std::unique_ptr<IBrush>(g_renderFactory ? g_renderFactory->CreateBrush(colour) : nullptr);
}

std::unique_ptr<IMatrix> GlobalManager::CreateMatrix()
{
    return std::unique_ptr<IMatrix>(g_renderFactory ? g_renderFactory->CreateMatrix() : nullptr);
}

std::unique_ptr<IPath> GlobalManager::CreatePath()
{
    return std::unique_ptr<IPath>(g_renderFactory ? g_renderFactory->CreatePath() : nullptr);
}

// Computes a * b / c with a 64-bit product, so the multiplication cannot overflow. A zero divisor
// gives -1.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // Adding half the divisor to the magnitudes before dividing does the rounding, and the sign is
    // put back afterwards: 10 * 125 / 100 is 12.5 and gives 13, while -3 * 1 / 2 gives -2.
    const long long p = static_cast<long long>(a) * b;
    // Rounded as the platform's MulDiv rounds: half away from zero.
    const long long q = (p >= 0) == (c > 0) ? (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c)
                                            : -((std::llabs(p) + std::llabs(c) / 2) / std::llabs(c));
    return static_cast<int>(q);
}


// ---- DPI -------------------------------------------------------------------------

DpiManager *DpiManager::GetInstance()
{
    static DpiManager instance;
    return &instance;
}

unsigned DpiManager::GetSystemDPI()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? GetMonitorDPI(screen) : 96;
}

// Rounds to the nearest whole number and falls back to 96, the value that means 100 percent, when
// there is no screen or no usable reading.
unsigned DpiManager::GetMonitorDPI(QScreen *screen)
{
    if (!screen)
        return 96;
    const double dpi = screen->logicalDotsPerInchX();
    return dpi > 0 ? static_cast<unsigned>(dpi + 0.5) : 96;
}

unsigned DpiManager::GetMainMonitorDPI()
{
    if (g_mainDpiProvider)
        return g_mainDpiProvider();
    // The screen holding the point (1, 1) is taken as the main one. If no screen covers that point
    // the primary screen is used, and GetMonitorDPI copes with there being none at all.
    QScreen *screen = QGuiApplication::screenAt(QPoint(1, 1));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return GetMonitorDPI(screen);
}

unsigned DpiManager::GetDPIFromRegistry() { return 96; }

void DpiManager::SetMainMonitorDpiProvider(std::function<unsigned()> provider)
{
    g_mainDpiProvider = std::move(provider);
}

// Must come before SetScale, which does nothing while adaptation is off.
bool DpiManager::SetAdaptDPI()
{
    m_adapt = true;
    return true;
}

void DpiManager::ResetForTest()
{
    m_adapt = false;
    m_scale = 100;
}

// Takes a DPI but stores a percentage: 96 gives 100, 120 gives 125 and 144 gives 150.
void DpiManager::SetScale(unsigned dpi)
{
    if (m_adapt)
        m_scale = static_cast<unsigned>(MulDiv(static_cast<int>(dpi), 100, 96));
}

// Changes the value in place and also returns it. At 100 percent, or without adaptation, the value
// is untouched.
int DpiManager::ScaleInt(int &value) const
{
    if (m_adapt && m_scale != 100)
        value = MulDiv(value, static_cast<int>(m_scale), 100);
    return value;
}

void DpiManager::ScaleSize(QSize &size) const
{
    int w = size.width(), h = size.height();
    ScaleInt(w);
    ScaleInt(h);
    size = QSize(w, h);
}

void DpiManager::ScalePoint(QPoint &point) const
{
    int x = point.x(), y = point.y();
    ScaleInt(x);
    ScaleInt(y);
    point = QPoint(x, y);
}

// Scales the width and height rather than the right and bottom edges, so rounding cannot make
// equal-sized rectangles differ by position. At 125 percent, edges 2 to 4 become 3 to 6, width 3;
// scaling the right edge itself would give 5 and a width of 2.
void DpiManager::ScaleRect(CRect &rect) const
{
    // Both sizes must be taken before left and top change, as they are computed from the edges.
    int w = rect.Width(), h = rect.Height();
    ScaleInt(w);
    ScaleInt(h);
    ScaleInt(rect.left);
    ScaleInt(rect.top);
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
}

} // namespace ui
