// The resource image cache: the 16 x 16 picture that resource trees and
// lists draw in front of each resource, either its type's icon or, for
// signals, a status picture that shows whether the signal is online.
//
// Each picture file (Pictures.h: "skin/icon", "skin/bmp") is read at most
// once per key and kept in one image list; a picture that failed to load is
// not tried again. InitTVKExplorerHelper creates the one cache of the
// process (replacing an earlier one), UninitTVKExplorerHelper destroys it.
//
// Any thread may draw; one lock makes loading and drawing one at a time. The
// painter must be usable on the calling thread. Pictures need the host's
// QGuiApplication.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <platform/export.h>

#include <memory>

class QPainter;

class PLEXA_API RESOURCE_IMAGE_CACHE {
public:
    RESOURCE_IMAGE_CACHE();
    ~RESOURCE_IMAGE_CACHE();
    RESOURCE_IMAGE_CACHE(const RESOURCE_IMAGE_CACHE &) = delete;
    RESOURCE_IMAGE_CACHE &operator=(const RESOURCE_IMAGE_CACHE &) = delete;

    // Draws the resource's picture at (x, y): the type's icon in icon mode,
    // else its status picture. 1 when drawn; 0 when nothing was drawn (no
    // painter, or a picture that did not load earlier); -1 when the icon of
    // a key met for the first time does not load.
    int Draw(QPainter *painter, const std::shared_ptr<TVK_RESOURCE> &resource, bool iconMode, int x, int y);
    // Pictures held in the image list (tests).
    int ImageCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The process's cache (InitTVKExplorerHelper / UninitTVKExplorerHelper).
PLEXA_API void CreateResourceImageCache();
PLEXA_API void DestroyResourceImageCache();

// Draws through the process's cache; 0 when there is none. A null icon-mode
// pointer means icon mode unless the option "Wnd-Signal-Status" is on.
PLEXA_EXTERN_C int DrawResImage(QPainter *painter, int x, int y, const std::shared_ptr<TVK_RESOURCE> &resource,
                                const bool *iconMode);
