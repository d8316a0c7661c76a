// Centring, the address-conflict question and the localised extra-data index
// (see WindowUtils.h).
#include <QCL_SoftwareUI/BaseDeviceInfoDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QCL_SoftwareUI/WindowUtils.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

bool SUICenterWnd(QWidget *wnd, QWidget *center)
{
    if (!wnd)
        return false;
    const QSize size = wnd->isWindow() ? wnd->frameGeometry().size() : wnd->size();
    const int w = size.width(), h = size.height();
    QRect bounds, reference;
    if (!wnd->isWindow() && wnd->parentWidget()) {
        QWidget *parent = wnd->parentWidget();
        bounds = parent->rect();
        QWidget *ref = center ? center : parent;
        reference = QRect(parent->mapFromGlobal(ref->mapToGlobal(QPoint(0, 0))), ref->size());
    } else {
        QWidget *candidate = center ? center : wnd->parentWidget();
        if (candidate && (!candidate->isVisible() || candidate->isMinimized()))
            candidate = nullptr;
        QScreen *screen = nullptr;
        if (candidate)
            screen = QGuiApplication::screenAt(candidate->frameGeometry().center());
        if (!screen)
            screen = candidate ? candidate->screen() : wnd->screen();
        if (!screen)
            return false;
        bounds = screen->availableGeometry();
        reference = candidate ? candidate->window()->frameGeometry() : bounds;
        if (candidate && !candidate->isWindow())
            reference = QRect(candidate->mapToGlobal(QPoint(0, 0)), candidate->size());
    }
    // Edges as the design computes them: right and bottom exclusive.
    const int refRight = reference.left() + reference.width(), refBottom = reference.top() + reference.height();
    const int boundRight = bounds.left() + bounds.width(), boundBottom = bounds.top() + bounds.height();
    int x = (reference.left() + refRight) / 2 - w / 2;
    int y = (reference.top() + refBottom) / 2 - h / 2;
    if (x + w > boundRight)
        x = boundRight - w;
    if (x < bounds.left())
        x = bounds.left();
    if (y + h > boundBottom)
        y = boundBottom - h;
    if (y < bounds.top())
        y = bounds.top();
    wnd->move(x, y);
    // Platforms disagree on whether a window's position is its frame's: the
    // frame (the design's window rectangle) is what lands at (x, y).
    if (wnd->isWindow()) {
        const QPoint off = wnd->frameGeometry().topLeft() - QPoint(x, y);
        if (!off.isNull())
            wnd->move(wnd->pos() - off);
    }
    return true;
}

bool TipCtrlIsSelected(const std::wstring &controlString, QWidget *parent, const std::set<std::wstring> &skip)
{
    CSUIAutoChangeInstance library;
    const std::wstring module = ui::CurrentResourceModuleName();
    std::wstring host;
    int value = -1;
    std::list<std::shared_ptr<TVK_RESOURCE>> found;
    std::uint64_t unread = 0;
    const int kind = CheckCtrlString(controlString, host, value, found, skip, &unread);
    std::wstring message;
    switch (kind) {
    case 1:
    case 2:
        message = ui::FormatLangText(getLangDesc(module, kind == 1 ? L"IDS_STR_GLOBAL_SYSTEMID" : L"IDS_STR_GLOBAL_COMPORT"),
                                     {static_cast<long long>(value)});
        if (host.find(L"0.0.0.0") == std::wstring::npos && host.find(L"127.0.0.") == std::wstring::npos)
            message += ui::FormatLangText(L"@%s", {host});
        break;
    case 3:
        message = ui::FormatLangText(getLangDesc(module, L"IDS_STR_GLOBAL_IPADDRESS"),
                                     {host, static_cast<long long>(value)});
        break;
    default: break;
    }
    // Devices that could not be read leave the question open: the same
    // dialog asks, with no device listed, whether to go on without knowing.
    if (kind == -1) {
        CBaseDeviceInfoDlg dialog(parent);
        dialog.m_message = ReadFailureText(getLangDesc(module, L"IDS_STR_GLOBAL_CONFLICT_UNREAD"), unread);
        dialog.m_resources = &found;
        return dialog.exec() == ui::IDCANCEL;
    }
    if (found.empty())
        return false;
    message += ui::FormatLangText(L" %s", {getLangDesc(module, L"IDS_STR_GLOBAL_RESOURCECONFLICT")});
    CBaseDeviceInfoDlg dialog(parent);
    dialog.m_message = message;
    dialog.m_resources = &found;
    return dialog.exec() == ui::IDCANCEL;
}

void TransformExtraData(const std::map<std::wstring, std::wstring> &extra, std::map<std::wstring, ExtraDataRef> &byName)
{
    if (extra.empty())
        return;
    CSUIAutoChangeInstance library;
    const std::wstring module = ui::CurrentResourceModuleName();
    for (const auto &[key, value] : extra) {
        if (key.empty())
            continue;
        byName[getLangDesc(module, key)] = ExtraDataRef{&key, &value};
    }
}
