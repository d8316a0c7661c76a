// The wall view of a screenshot test: the real manager started in the test
// host, its data in a fresh folder, every wall of the store open; the canvas
// of one wall once its windows are there and it is shown and laid out.
#pragma once

#include "WallTestSupport.h"
#include "host/WallViewTestHost.h"

#include "../ViewWallMgr.h"

#include <QSize>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace walltest {

class ShotView {
public:
    // `host` resized to `size`; null when the wall's canvas with `count`
    // windows did not come.
    wallview::CTVKWall *Start(WallViewTestHost &host, QSize size, const std::wstring &wallId, std::size_t count)
    {
        char pattern[] = "/tmp/wallview-shot-XXXXXX";
        if (!mkdtemp(pattern))
            return nullptr;
        m_folder = pattern;
        wallview::CViewWallMgr &mgr = wallview::CViewWallMgr::GetInstance();
        mgr.SetDataFolderForTest(m_folder);
        host.resize(size);
        host.show();
        m_info.mainWnd = &host;
        mgr.Start(&m_info);
        mgr.OnMainWndCreate();
        if (!SpinUntil([&] { return host.TabCount() == 1; }))
            return nullptr;
        wallview::CTVKWall *canvas = mgr.Canvas(wallId);
        if (!canvas || !SpinUntil([&] {
                return canvas->Windows().size() == count && canvas->isVisible() && canvas->CellWidth() > 0;
            }))
            return nullptr;
        return canvas;
    }
    void Stop()
    {
        wallview::CViewWallMgr::GetInstance().Stop();
        std::filesystem::remove_all(m_folder);
    }

private:
    std::filesystem::path m_folder;
    EXPLORER_HOST_INFO m_info;
};

} // namespace walltest
