// Three small services of the UI library.
//
// SUICenterWnd: centres a window over another one (a child over its parent's
// client area, a top-level window over its owner or on the work area of its
// screen) and keeps it inside those bounds.
//
// TipCtrlIsSelected: before a device's control address is saved, asks the
// operator whether to go on when other devices of the local store already
// use the same system id, serial port or host and port, listing them
// (CBaseDeviceInfoDlg). True means "stop": other devices use the address and
// the operator answered no. Devices whose ids are in skip are left out.
// When the devices could not all be read and none found clashes, the same
// dialog says so with the reason and asks, listing nothing.
//
// TransformExtraData: indexes a resource's extra key/value data by the
// localised names of its keys (the library's language table).
//
// UI thread only.
#pragma once

#include <platform/export.h>

#include <map>
#include <set>
#include <string>

class QWidget;

PLEXA_API bool SUICenterWnd(QWidget *wnd, QWidget *center = nullptr);

PLEXA_API bool TipCtrlIsSelected(const std::wstring &controlString, QWidget *parent,
                                 const std::set<std::wstring> &skip = {});

// Points into the map given to TransformExtraData: valid as long as that
// map is unchanged.
struct ExtraDataRef {
    const std::wstring *key = nullptr;
    const std::wstring *value = nullptr;
};

PLEXA_API void TransformExtraData(const std::map<std::wstring, std::wstring> &extra,
                                  std::map<std::wstring, ExtraDataRef> &byName);
