// Private helpers of the wall configuration dialog, shared by its sources
// (WallConfigDlg.cpp and the WallConfig*.cpp beside it).
#pragma once

#include "WallConfigDlg.h"

#include "core/WallMgrModule.h"
#include "device_dialogs/ProDisplayDevDlg.h"

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cstdint>
#include <string>

namespace wallmgr::wallcfg {

inline constexpr unsigned kTimeoutMs = 3000;

inline bool SameNoCase(const std::wstring &a, const std::wstring &b) { return IsSameTextNoCase(a, b); }
inline bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    return !part.empty() && __StrIStrW(text.c_str(), part.c_str()) != nullptr;
}
inline bool RequestFailed(std::uint64_t code)
{
    const auto low = static_cast<std::uint32_t>(code);
    return low != 0 && low != 1;
}
// The key of a processor system in the dialog's configurations: its type
// and host, and its port, so that two processors on one host are two rows.
inline std::wstring ProEntryKey(const PRO_CONFIG &c)
{
    std::wstring key;
    c.MakeProKey(key);
    return key + L"@" + std::to_wstring(c.port);
}

// A change (add, modify, delete) that was not carried out whole: the master
// answers 1 when a record of it failed, which the reads take as a partial
// answer but a save must not take as stored.
inline bool ChangeFailed(std::uint64_t code) { return static_cast<std::uint32_t>(code) != 0; }

// The canvas under every control: it paints the walls pane, the grid frame
// and the cells, and hands mouse and drag events to the dialog.
class WallCanvas : public QWidget {
public:
    WallCanvas(CWallConfigDlg *dlg, QWidget *parent) : QWidget(parent), m_dlg(dlg)
    {
        setAcceptDrops(true);
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_dlg->PaintCanvas(painter);
    }
    void mousePressEvent(QMouseEvent *e) override { m_dlg->CanvasMousePress(e); }
    void mouseMoveEvent(QMouseEvent *e) override { m_dlg->CanvasMouseMove(e); }
    void mouseReleaseEvent(QMouseEvent *e) override { m_dlg->CanvasMouseRelease(e); }
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (CResourceDragData::FromMime(e->mimeData(), DragFormat1()) || ProOutputDragData::From(e->mimeData()))
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    CWallConfigDlg *m_dlg;
};

} // namespace wallmgr::wallcfg
