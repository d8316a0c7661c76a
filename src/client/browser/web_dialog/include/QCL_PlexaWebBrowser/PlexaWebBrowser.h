// QCL_PlexaWebBrowser: a web page in a skinned dialog whose page may call the
// library's five functions (accounts, user logs read and deleted, requests to
// the master, the three exports, the result tree of a logged operation).
//
// CShowPlexaWebBrowserDlg(url, title, rect, modal, deferLoad, parent, style,
// exStyle): url is a page address or a local file; an empty title lets the
// caption follow the page's; a non-empty rect gives the size and centres the
// window on the primary screen (an empty one keeps the template's size);
// deferLoad shows the start page first and loads url after its first title.
// Modal: runs the dialog and returns its result. Modeless: shows it and
// returns 1 (-1 when the window could not be made); the dialog deletes itself
// when it closes. For a modeless dialog a non-zero style replaces its window
// flags and a non-zero exStyle is added to them. UI thread only.
#pragma once

#include <platform/export.h>

#include <QRect>

#include <string>

class QWidget;

PLEXA_API int CShowPlexaWebBrowserDlg(const std::wstring &url, const std::wstring &title, QRect rect, int modal,
                                      bool deferLoad, QWidget *parent, unsigned long style, unsigned long exStyle);
