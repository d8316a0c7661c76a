// Resource pictures, Base64 images, the clipboard and the clipboard formats.
#include <QCL_PlexaExplorerHelper/Pictures.h>

#include "Guid_p.h"

#include <QCL_CommonHelper/Process.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace {

// --- Clipboard formats ------------------------------------------------------------------
std::mutex g_formatLock;
std::map<std::wstring, std::uint32_t> g_formatIds;
std::map<std::uint32_t, std::wstring> g_formatNames;

std::shared_mutex g_dragLock;
std::map<std::wstring, std::uint32_t> g_dragFormats;

std::atomic<std::size_t> g_base64Limit{32u << 20};

// --- Pictures -------------------------------------------------------------------------------
std::mutex g_skinLock;
std::wstring g_skinOverride;

std::wstring SkinFolder()
{
    {
        std::lock_guard<std::mutex> g(g_skinLock);
        if (!g_skinOverride.empty())
            return g_skinOverride;
    }
    static const std::wstring folder = [] {
        // A function of this library: always in a file-backed page of it,
        // where a zeroed variable may lie past the last one.
        std::wstring dir = shared::win32::GetModuleDirectory(
            shared::win32::GetModuleHandleFromAddress(reinterpret_cast<const void *>(&SkinFolder)));
        if (!dir.empty() && dir.back() != L'/')
            dir += L'/';
        return dir + L"skin/";
    }();
    return folder;
}

QString PictureFile(const wchar_t *kind, const std::wstring &name)
{
    return QString::fromStdWString(SkinFolder() + kind + L"/" + name);
}

void Append(std::wstring &name, const wchar_t *part)
{
    if (part)
        name += std::wstring(L"_") + part;
}

} // namespace

// --- Clipboard formats ----------------------------------------------------------------------
std::uint32_t RegisterClipboardFormatW(const std::wstring &name)
{
    if (name.empty())
        return 0;
    std::lock_guard<std::mutex> g(g_formatLock);
    auto [it, added] = g_formatIds.try_emplace(name, std::uint32_t(0xC000 + g_formatIds.size()));
    if (added)
        g_formatNames[it->second] = name;
    return it->second;
}

std::wstring ClipboardFormatMimeType(std::uint32_t format)
{
    std::lock_guard<std::mutex> g(g_formatLock);
    const auto it = g_formatNames.find(format);
    // Qt's own form for a named clipboard format.
    return it == g_formatNames.end() ? std::wstring() : L"application/x-qt-windows-mime;value=\"" + it->second + L"\"";
}

std::uint32_t GetDragDropFormatFromHelper(const GUID &kind)
{
    const std::wstring text = core_guid::Text(kind);
    if (text.empty())
        return 0xFFFF;
    {
        std::shared_lock<std::shared_mutex> read(g_dragLock);
        if (auto it = g_dragFormats.find(text); it != g_dragFormats.end())
            return it->second;
    }
    const std::uint32_t format =
        RegisterClipboardFormatW(std::to_wstring(QCoreApplication::applicationPid()) + L"." + text);
    std::unique_lock<std::shared_mutex> write(g_dragLock);
    g_dragFormats[text] = format;
    return format;
}

// --- Pictures -------------------------------------------------------------------------------
void SetSkinFolderForTest(const std::wstring &folder)
{
    std::lock_guard<std::mutex> g(g_skinLock);
    g_skinOverride = folder.empty() || folder.back() == L'/' ? folder : folder + L'/';
}

QIcon LoadIconFromHelper(const wchar_t *name, const wchar_t *second)
{
    if (!name)
        return {};
    std::wstring file = name;
    Append(file, second);
    const QString path = PictureFile(L"icon", file + L".ico");
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

QIcon LoadVWAIconFromHelper(int type, int signalOutput, bool withOutput)
{
    return LoadIconFromHelper(ResourceType2Str(type), withOutput ? SignalOutput2Str(signalOutput) : nullptr);
}

QImage LoadBitmapFromHelperEx(const wchar_t *name, const wchar_t *second, const wchar_t *third, bool preview,
                              bool offline)
{
    if (!name)
        return {};
    std::wstring file = name;
    Append(file, second);
    Append(file, third);
    if (preview)
        file += L"_PRE";
    if (offline)
        file += L"_offline";
    return QImage(PictureFile(L"bmp", file + L".bmp"));
}

QImage LoadBitmapFromHelper(const wchar_t *name, const wchar_t *second, const wchar_t *third, bool preview)
{
    return LoadBitmapFromHelperEx(name, second, third, preview, false);
}

QImage LoadTVKBmpFromHelper(int type, int signalOutput, bool withOutput, bool withAudio, bool preview)
{
    return LoadTVKBmpFromHelper2(type, signalOutput, false, withOutput, withAudio, preview);
}

QImage LoadTVKBmpFromHelper2(int type, int signalOutput, bool offline, bool withOutput, bool withAudio, bool preview)
{
    return LoadBitmapFromHelperEx(ResourceType2Str(type), withOutput ? SignalOutput2Str(signalOutput) : nullptr,
                                  withAudio ? SignalOutput2Str(19) : nullptr, preview, offline);
}

// --- Base64 images --------------------------------------------------------------------------
void Save2JpegBase64(const QImage *image, std::wstring &out)
{
    if (!image || image->isNull())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image->save(&buffer, "JPEG"))
        return;
    base64_encode_w(bytes.constData(), int(bytes.size()), out);
}

void LoadImageFromBase64(const wchar_t *text, int length, QImage *image)
{
    if (!text || length <= 0 || !image)
        return;
    *image = QImage();
    std::wstring_view data(text, std::size_t(length));
    if (const auto comma = data.find(L','); comma != std::wstring_view::npos)
        data.remove_prefix(comma + 1);
    // Four characters carry three bytes: refuse what would decode too large
    // before decoding it.
    if (data.size() / 4 * 3 > g_base64Limit.load())
        return;
    std::string bytes;
    base64_decode_w(data.data(), int(data.size()), bytes);
    if (bytes.empty())
        return;
    QImage decoded;
    if (!decoded.loadFromData(reinterpret_cast<const uchar *>(bytes.data()), qsizetype(bytes.size())))
        return;
    if (decoded.depth() == 32 && decoded.hasAlphaChannel()) {
        decoded = decoded.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < decoded.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(decoded.scanLine(y));
            for (int x = 0; x < decoded.width(); ++x) {
                const QRgb p = line[x];
                const int a = qAlpha(p);
                line[x] = qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a);
            }
        }
        decoded.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    }
    *image = std::move(decoded);
}

void SetBase64ImageLimit(std::size_t bytes) { g_base64Limit = bytes; }

// --- Clipboard ------------------------------------------------------------------------------
int CopyToClipboard(QWidget *, const wchar_t *text, int length)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return 0;
    clipboard->clear();
    if (text && length > 0)
        clipboard->setText(QString::fromWCharArray(text, length));
    return 1;
}

int CopyStrToClipboard(QWidget *owner, const std::wstring &text)
{
    return CopyToClipboard(owner, text.c_str(), int(text.size()));
}

void CopyResToClipboard(QWidget *owner, const TVK_RESOURCE *resource, bool withName)
{
    std::wstring text;
    CopyResToString(resource, withName, text);
    CopyStrToClipboard(owner, text);
}

void CopyResToString(const TVK_RESOURCE *resource, bool withName, std::wstring &text)
{
    if (!resource)
        return;
    if (!text.empty())
        text += L"\r\n";
    text += resource->oid;
    if (withName)
        text += L"\t\t\t" + resource->name;
}
