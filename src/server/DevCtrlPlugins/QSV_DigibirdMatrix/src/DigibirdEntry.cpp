// The plug-in's exports: they bind the process's Plugin and controllers.
#include "DigibirdMatrix_p.h"

#include <plexa_os/Paths.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_HttpClientSDK/HttpClientSDK.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/Library.h>

#include <log4cplus/loggingmacros.h>

using namespace digibird;

Plugin &digibird::ThePlugin()
{
    static Plugin plugin;
    return plugin;
}

PLEXA_EXTERN_C bool InitDevCtrlDll(int)
{
    try {
        Plugin::Options o;
        // The host's config.ini, which its network service also writes: in
        // the state folder.
        const std::filesystem::path dir = plexa::os::StateDir();
        o.configFile = (dir.empty() ? std::filesystem::path(".") : dir) / "config.ini";
        o.hooks.updateParams = reinterpret_cast<decltype(o.hooks.updateParams)>(
            plexa::os::FindHostSymbol("UpdateResourceParamContent"));
        o.hooks.getResLst = &::GetVideoAudioResLst;
        return ThePlugin().Init(std::move(o));
    } catch (...) {
        return false;
    }
}

PLEXA_EXTERN_C void UninitDevCtrlDll()
{
    try {
        ThePlugin().Uninit();
    } catch (...) {
    }
}

// The master hands every plug-in the serial relay's address; this matrix is
// reached over its own TCP port, never through a serial port, so nothing is
// kept.
PLEXA_EXTERN_C void DllSetHAlvo(const std::wstring &, int) {}

PLEXA_EXTERN_C const wchar_t *DllGetDeviceModel() { return L"DIGIBIRD(ipvideo)*"; }

PLEXA_EXTERN_C devctl::CDeviceController *DllCreateController(const devctl::ResourceRef &device)
{
    try {
        if (!device || device->type != RT_MATRIX)
            return nullptr;
        auto *controller = new CDigibirdController(ThePlugin());
        controller->Update(device);
        return controller;
    } catch (...) {
        return nullptr;
    }
}
