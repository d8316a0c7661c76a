// The resource image cache (see ResImageCache.h): icons keyed by type,
// signal output and audio flag; status pictures keyed by type, output,
// online state and audio flag; both kept as 16 x 16 images in one list.
#include <QCL_PlexaExplorerHelper/ResImageCache.h>

#include "Text_p.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QIcon>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Draws the small picture of a resource and keeps what it has loaded, so a picture is read from
// the helper once per key. DrawResImage takes a reference to the global cache and calls Draw,
// which works out type, output and audio and goes on to DrawIcon or DrawStatus. Both look up a
// key, load on a miss, append a 16 x 16 image to the shared list and draw it by index. One lock
// guards the global pointer, another the contents of a cache.
constexpr int kImageSize = 16;
constexpr int kAudioOutput = 19; // AUDIO
constexpr int kBreloOutput = 17; // BRELO
constexpr int kIpVideoOutput = 3;
constexpr int kIpVideo4kOutput = 129;

// The key of a picture: the format's numbers joined by '-', with an infix
// ("ON", "OFF") after the first two when given.
std::wstring Key(int type, int output, const wchar_t *infix, bool audio)
{
    // Type 2, output 17, infix "ON" and no audio give "2-17-ON-0"; without an infix the same
    // numbers give "2-17-0".
    std::wstring key = std::to_wstring(type) + L"-" + std::to_wstring(output) + L"-";
    if (infix)
        key += std::wstring(infix) + L"-";
    return key + (audio ? L"1" : L"0");
}

// A 16 x 16 image for the list: larger pictures give their first 16 x 16
// cell, as an image list of that size takes them.
QImage ListImage(const QImage &picture)
{
    QImage cell(kImageSize, kImageSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this fill a picture smaller than the cell
    // would leave garbage around it.
    cell.fill(Qt::transparent);
    QPainter p(&cell);
    p.drawImage(0, 0, picture);
    return cell;
}

bool IsGbChannel(const TVK_RESOURCE &r) { return r.oid.find(L"GB28181") != std::wstring::npos; }

// Guards the pointer below, not the cache it points to; that has its own lock.
std::mutex g_cacheLock;
std::shared_ptr<RESOURCE_IMAGE_CACHE> g_cache;

} // namespace

struct RESOURCE_IMAGE_CACHE::Impl {
    struct IconEntry {
        // -1 means that no image was stored for this key.
        int index = -1;
        std::shared_ptr<QIcon> icon;
    };
    struct BitmapEntry {
        int index = -1;
        QImage bitmap;
    };
    std::map<std::wstring, IconEntry> iconCache;
    std::map<std::wstring, BitmapEntry> bitmapCache;
    const QRgb maskColour = qRgb(255, 255, 255); // transparent in status pictures
    std::vector<QImage> imageList;
    // Held by Draw and ImageCount for their whole run. The methods of Impl do not take it, and
    // must not, as it is not recursive.
    mutable std::mutex lock;

    // The picture with its mask colour made transparent.
    QImage Masked(const QImage &picture) const
    {
        // This format gives one QRgb per pixel with plain alpha, which the loop below relies on;
        // the caller's picture stays as it is.
        QImage out = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < out.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                if ((line[x] & 0xFFFFFFu) == (maskColour & 0xFFFFFFu))
                    line[x] = qRgba(0, 0, 0, 0);
        }
        return out;
    }

    // The index stays valid for the life of the cache, because images are appended and not removed
    // or reordered.
    int Add(QImage image)
    {
        imageList.push_back(std::move(image));
        return int(imageList.size()) - 1;
    }

    static int DrawImage(QPainter *painter, const QImage &image, int x, int y)
    {
        if (!painter || !painter->isActive())
            return 0;
        painter->drawImage(x, y, image);
        return 1;
    }

    int DrawIcon(QPainter *painter, int type, int output, bool audio, int x, int y)
    {
        const std::wstring key = Key(type, output, nullptr, audio);
        // The entry is made before the load. If the load fails, the empty entry stays: that call
        // returns -1, later ones find index -1 and return 0 without loading again.
        auto [it, added] = iconCache.try_emplace(key);
        IconEntry &entry = it->second;
        if (added) {
            QIcon icon =
                LoadIconFromHelper(ResourceType2Str(type), type == RT_SIGNAL ? SignalOutput2Str(output) : nullptr);
            if (icon.isNull())
                return -1;
            entry.icon = std::make_shared<QIcon>(std::move(icon));
            entry.index = Add(ListImage(entry.icon->pixmap(kImageSize, kImageSize).toImage()));
        }
        if (entry.index < 0)
            return 0;
        return DrawImage(painter, imageList[std::size_t(entry.index)], x, y);
    }

    int DrawStatus(QPainter *painter, const std::shared_ptr<TVK_RESOURCE> &resource, int type, int output, bool audio,
                   int x, int y)
    {
        auto *signal = dynamic_cast<BASE_SIGNAL_RESOURCE *>(resource.get());
        const bool gb = resource && IsGbChannel(*resource);
        bool online = true;
        if (gb) {
            // A platform's channel: its online state travels as the extra
            // value "status" of the full signal record.
            std::shared_ptr<TVK_RESOURCE> full = resource;
            if (!dynamic_cast<SIGNAL_RESOURCE *>(full.get())) {
                // Emptied first, so a failed lookup leaves null and not the short record; the
                // channel then counts as online and keeps the output passed in.
                full.reset();
                FindLocalResourceDetailByID(type, resource->oid, full);
            }
            if (auto *s = dynamic_cast<SIGNAL_RESOURCE *>(full.get())) {
                // The full record's output replaces the caller's from here on, for the name, the
                // suffix and the key alike.
                output = s->output;
                const auto status = s->extra.find(L"status");
                online = status == s->extra.end() || core_text::SameNoCase(status->second, L"ON");
            }
        } else if (signal) {
            // Read atomically, so a change from another thread is no data race as long as that
            // thread uses an atomic access too.
            online = std::atomic_ref<bool>(signal->online).load();
        }

        std::wstring name = std::wstring(ResourceType2Str(type) ? ResourceType2Str(type) : L"") + L"_" +
                            (SignalOutput2Str(output) ? SignalOutput2Str(output) : L"");
        if (audio)
            name += L"_AUDIO";
        const wchar_t *suffix = nullptr;
        const wchar_t *infix = nullptr;
        // Just these signals have pictures that depend on the state. Output 17 online gives "ON"
        // unless it is a GB28181 channel, output 3 online gives no suffix, and either one offline
        // gives "OFF".
        if (type == RT_SIGNAL &&
            (output == kBreloOutput || output == kIpVideoOutput || output == kIpVideo4kOutput || gb)) {
            if (online) {
                if (output == kBreloOutput && !gb)
                    suffix = infix = L"ON";
            } else {
                suffix = infix = L"OFF";
            }
        }
        // The infix has to be in the key, or the picture loaded first would be drawn for both
        // states. The name needs no place there, as it follows from type, output and audio.
        const std::wstring key = Key(type, output, infix, audio);
        auto [it, added] = bitmapCache.try_emplace(key);
        BitmapEntry &entry = it->second;
        if (added) {
            // A picture that cannot be loaded is remembered as a null bitmap with index -1, so it
            // is not asked for again.
            entry.bitmap = LoadBitmapFromHelperEx(name.c_str(), suffix, nullptr, false, false);
            if (!entry.bitmap.isNull()) {
                entry.index = Add(ListImage(Masked(entry.bitmap)));
            }
        }
        if (entry.index < 0)
            return 0;
        return DrawImage(painter, imageList[std::size_t(entry.index)], x, y);
    }
};

RESOURCE_IMAGE_CACHE::RESOURCE_IMAGE_CACHE() : d(std::make_unique<Impl>()) {}

// Defined here because the unique_ptr can destroy Impl only where that type is complete.
RESOURCE_IMAGE_CACHE::~RESOURCE_IMAGE_CACHE() = default;

int RESOURCE_IMAGE_CACHE::Draw(QPainter *painter, const std::shared_ptr<TVK_RESOURCE> &resource, bool iconMode, int x,
                               int y)
{
    std::lock_guard<std::mutex> g(d->lock);
    // A null resource is drawn as type 0, with output 0 and no audio.
    const int type = resource ? resource->type : 0;
    int output = 0;
    bool audio = false;
    if (type == RT_SIGNAL)
        if (auto *s = dynamic_cast<BASE_SIGNAL_RESOURCE *>(resource.get())) {
            output = s->output;
            // A signal that is itself audio gets no extra audio mark.
            audio = s->AttachAudo && output != kAudioOutput;
        }
    if (iconMode)
        return d->DrawIcon(painter, type, output, audio, x, y);
    return d->DrawStatus(painter, resource, type, output, audio, x, y);
}

int RESOURCE_IMAGE_CACHE::ImageCount() const
{
    std::lock_guard<std::mutex> g(d->lock);
    return int(d->imageList.size());
}

void CreateResourceImageCache()
{
    // Built before the lock is taken, which keeps the locked part short. A second call replaces
    // the cache with an empty one.
    auto cache = std::make_shared<RESOURCE_IMAGE_CACHE>();
    std::lock_guard<std::mutex> g(g_cacheLock);
    g_cache = std::move(cache);
}

void DestroyResourceImageCache()
{
    // Declared before the guard, so it is destroyed after it: the old cache is released once the
    // lock is free again.
    std::shared_ptr<RESOURCE_IMAGE_CACHE> old;
    std::lock_guard<std::mutex> g(g_cacheLock);
    old.swap(g_cache);
}

int DrawResImage(QPainter *painter, int x, int y, const std::shared_ptr<TVK_RESOURCE> &resource, const bool *iconMode)
{
    std::shared_ptr<RESOURCE_IMAGE_CACHE> cache;
    {
        std::lock_guard<std::mutex> g(g_cacheLock);
        // The copy keeps the cache alive while it draws, even if DestroyResourceImageCache runs
        // meanwhile, and drawing does not hold the global lock.
        cache = g_cache;
    }
    if (!cache)
        return 0;
    try {
        // Without an explicit mode the option decides: icons when signal status is switched off,
        // status pictures when it is on.
        return cache->Draw(painter, resource, iconMode ? *iconMode : !IsEnableWndSignalStatus(), x, y);
    } catch (...) {
        return 0;
    }
}
