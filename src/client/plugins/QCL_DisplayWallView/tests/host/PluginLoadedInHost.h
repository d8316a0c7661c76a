// A built plug-in library loaded the way the client loads it: copied into a
// runtime copy's "plugins/" with a plugin_load.xml naming it, loaded by the
// plug-in manager into the wall-view test host, its pane docked and its
// toolbar button found. Base is the plug-in's own fixture (the master, the
// store's records); the derived fixture sets its records up, then calls
// LoadIntoHost (a plug-in with a pane) or LoadTileIntoHost (one with only a
// toolbar tile) under ASSERT_NO_FATAL_FAILURE. The program includes the UI
// library's test support (src/client/ui/testsupport).
#pragma once

#include "UiTestSupport.h"
#include "WallViewTestHost.h"

#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <plexa_os/AtomicFile.h>

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

template <class Base>
class PluginLoadedInHost : public Base {
protected:
    // builtFile: the library as built; module: its file name under
    // "plugins/" (the name the host's toolbar records carry). showFirst
    // shows the host before the load, as a client window already on screen.
    void LoadIntoHost(const std::filesystem::path &builtFile, const std::string &module, bool showFirst = false)
    {
        ASSERT_NO_FATAL_FAILURE(CopyAndLoad(builtFile, module, showFirst));
        ASSERT_TRUE(uitest::SpinUntil([&] { return host->Docks().size() == 1; }));
        pane = host->Docks().front();
        ASSERT_NO_FATAL_FAILURE(FindButton(module));
    }

    // A plug-in without a pane: the load docks nothing, only its button.
    // `prepare` writes what the plug-in reads at its start into the runtime
    // copy's folder before the load.
    void LoadTileIntoHost(const std::filesystem::path &builtFile, const std::string &module,
                          const std::function<void(const std::filesystem::path &dir)> &prepare = {})
    {
        ASSERT_NO_FATAL_FAILURE(CopyAndLoad(builtFile, module, false, prepare));
        ASSERT_NO_FATAL_FAILURE(FindButton(module));
    }

    void TearDown() override
    {
        host.reset();
        ResetPluginManagerForTest();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
        Base::TearDown();
    }

private:
    void CopyAndLoad(const std::filesystem::path &builtFile, const std::string &module, bool showFirst,
                     const std::function<void(const std::filesystem::path &dir)> &prepare = {})
    {
        namespace fs = std::filesystem;
        std::string pattern = "/tmp/" + fs::path(module).stem().string() + "-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir / "plugins");
        fs::copy_file(builtFile, dir / "plugins" / module);
        fs::permissions(dir / "plugins" / module, fs::perms(0755));
        ASSERT_TRUE(plexa::os::WriteFileAtomic(dir / "plugin_load.xml",
                                               "<root><Plugin><item dll=\"" + module +
                                                   "\" rights=\"user\" enable=\"true\" value=\"true\"/></Plugin></root>"));
        if (prepare) {
            ASSERT_NO_FATAL_FAILURE(prepare(dir));
        }
        host = std::make_unique<WallViewTestHost>();
        if (showFirst) {
            host->resize(800, 600);
            host->show();
        }
        ASSERT_EQ(host->LoadPlugins(dir.wstring() + L"/"), 1);
    }

    // The button's index among the host's toolbar records (the last one the
    // module added).
    void FindButton(const std::string &module)
    {
        const std::wstring wide(module.begin(), module.end());
        ASSERT_TRUE(uitest::SpinUntil([&] {
            for (std::size_t i = 0; i < host->ToolbarButtons().size(); ++i)
                if (host->ToolbarButtons()[i].module == wide)
                    button = static_cast<int>(i);
            return button >= 0;
        }));
    }

protected:
    std::filesystem::path dir;
    std::unique_ptr<WallViewTestHost> host;
    QPointer<QWidget> pane;
    int button = -1;
};
