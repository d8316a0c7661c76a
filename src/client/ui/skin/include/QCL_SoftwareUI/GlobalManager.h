// ui::GlobalManager: the process-wide skin manager. It keeps the folders the
// skin is read from, the skin's colours by key ("clr_..."), its fonts by id,
// the image cache by full path and the render factory, and answers every
// skinned control. Static members only; UI thread only (no locks).
//
// ui::DpiManager: the DPI scale used to enlarge font sizes and "dest"
// rectangles when the host asks for DPI adaptation.
#pragma once

#include <QCL_SoftwareUI/Render.h>

#include <QFont>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QScreen;

namespace ui {

class ImageInfo;

struct PLEXA_API tagTFontInfo {
    QFont font;
    int id = 0;
    std::wstring name;
    int size = 0; // pixel size after DPI scaling
    bool bold = false, underline = false, italic = false, strikeout = false;
};

// Cache order: shorter keys first; keys of equal length compared from the
// last character towards the first.
struct PLEXA_API ImageCacheKeyCompare {
    bool operator()(const std::wstring &a, const std::wstring &b) const;
};

class PLEXA_API GlobalManager {
public:
    // Start and stop. folder ends in a separator; language is accepted and
    // not used.
    static void Startup(const std::wstring &folder, bool adaptDpi, const std::wstring &theme,
                        const std::wstring &language);
    static void Shutdown();

    // Paths.
    static std::wstring GetResourcePath();
    static void SetResourcePath(const std::wstring &path);
    static std::wstring GetSkinPath();
    // Hosts and tests whose skin lies elsewhere than beside the program.
    static void SetSkinPath(const std::wstring &path);
    // Skin folder + relative; a backslash of the relative name is the separator.
    static std::wstring GetImageFullPath(const std::wstring &relative);
    static std::wstring GetCurrentAppPath();
    static std::wstring GetCurrentPath();
    static void SetCurrentPath(const std::wstring &path);

    // Colours, 0xAARRGGBB.
    static void AddTextColor(const std::wstring &key, const std::wstring &value);
    static std::uint32_t GetTextColor(const std::wstring &key);
    static std::uint32_t GetTextColorRef(const std::wstring &key);
    static bool HasTextColor(const std::wstring &key);
    static std::wstring GetDefaultTextColor() { return m_strDefaultFontColor; }
    static void SetDefaultTextColor(const std::wstring &key) { m_strDefaultFontColor = key; }
    static std::wstring GetDefaultDisabledTextColor() { return m_strDefaultDisabledColor; }
    static void SetDefaultDisabledTextColor(const std::wstring &key) { m_strDefaultDisabledColor = key; }
    static std::uint32_t GetDefaultLinkFontColor() { return m_dwDefaultLinkFontColor; }
    static void SetDefaultLinkFontColor(std::uint32_t c) { m_dwDefaultLinkFontColor = c; }
    static std::uint32_t GetDefaultLinkHoverFontColor() { return m_dwDefaultLinkHoverFontColor; }
    static void SetDefaultLinkHoverFontColor(std::uint32_t c) { m_dwDefaultLinkHoverFontColor = c; }
    static std::uint32_t GetDefaultSelectedBkColor() { return m_dwDefaultSelectedBkColor; }
    static void SetDefaultSelectedBkColor(std::uint32_t c) { m_dwDefaultSelectedBkColor = c; }

    // Fonts. AddFont registers the font under id unless id is taken (the
    // first registration stays; the new font is returned and not kept).
    static QFont AddFont(int id, const std::wstring &name, int size, bool bold, bool underline, bool italic,
                         bool strikeout);
    static const QFont *GetFont(int id);
    static const QFont *GetFont(const std::wstring &name, int size, bool bold, bool underline, bool italic,
                                bool strikeout);
    static bool FindFont(const std::wstring &name, int size, bool bold, bool underline, bool italic, bool strikeout);
    static tagTFontInfo *GetTFontInfo(int id);
    static tagTFontInfo *GetFontInfo(int id);
    static const QFont *GetDefaultFont();
    static int GetDefaultiFont() { return m_iDefaultFontId; }
    static bool RemoveFontAt(int id);
    static void RemoveAllFonts();
    static void InstallFonts();
    static void UnstallFonts() {}
    static bool IsCustomFontInstalled() { return m_customFontInstalled; }
    static std::size_t FontCount();

    // Images.
    static std::shared_ptr<ImageInfo> GetImage(const std::wstring &relative);
    static std::shared_ptr<ImageInfo> IsImageCached(const std::wstring &relative);
    static std::shared_ptr<ImageInfo> AddImageCached(const std::shared_ptr<ImageInfo> &image);
    static void RemoveFromImageCache(const std::wstring &fullPath);
    static void OnImageInfoDestroy(ImageInfo *image);
    static void RemoveAllImages();

    // Render factory and its shortcuts (no factory before Startup).
    static IRenderFactory *GetRenderFactory();
    static std::unique_ptr<IRenderContext> CreateRenderContext();
    static std::unique_ptr<IRenderContext> CreateRenderContext(QPainter *dc);
    static std::unique_ptr<IPen> CreatePen(std::uint32_t colour, int width = 1);
    static std::unique_ptr<IBrush> CreateBrush(std::uint32_t colour);
    static std::unique_ptr<IMatrix> CreateMatrix();
    static std::unique_ptr<IPath> CreatePath();

    static int m_iDefaultFontId;
    static std::wstring m_strDefaultFontColor;
    static std::wstring m_strDefaultDisabledColor;
    static std::uint32_t m_dwDefaultLinkFontColor;
    static std::uint32_t m_dwDefaultLinkHoverFontColor;
    static std::uint32_t m_dwDefaultSelectedBkColor;
    static const std::wstring m_strFontNameSongTi;
    static const std::wstring m_strFontNameSiYuan;

private:
    static bool m_customFontInstalled;
};

// a * b / c rounded half away from zero (-1 when c is 0).
PLEXA_API int MulDiv(int a, int b, int c);

class PLEXA_API DpiManager {
public:
    static DpiManager *GetInstance();

    static unsigned GetSystemDPI();
    static unsigned GetMonitorDPI(QScreen *screen);
    static unsigned GetMainMonitorDPI();
    static unsigned GetDPIFromRegistry();
    // Tests and hosts may answer the main monitor's DPI themselves; an empty
    // function goes back to the screens.
    static void SetMainMonitorDpiProvider(std::function<unsigned()> provider);

    bool IsAdaptDPI() const { return m_adapt; }
    bool SetAdaptDPI();
    // For tests: adaptation off and scale 100 again.
    void ResetForTest();
    unsigned GetScale() const { return m_adapt ? m_scale : 100; }
    void SetScale(unsigned dpi);
    int ScaleInt(int &value) const;
    void ScaleSize(QSize &size) const;
    void ScalePoint(QPoint &point) const;
    void ScaleRect(CRect &rect) const;

private:
    unsigned m_scale = 100;
    bool m_adapt = false;
};

} // namespace ui
