// The start the GB28181 benchmark programs share: a master with the GB28181
// platform service beside it on free ports, the client library logged in,
// and the service's command connection proving the services' secret; the
// platform record of a simulated lower platform; the orderly stop.
#pragma once

#include "BenchSupport.h"

#include "LowerPlatformSim.h"
#include "secret_proof.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace bench {

constexpr const char *kGbId = "34020000002000000001";
constexpr const char *kGbPassword = "12345678";

inline std::wstring GbWide(const std::string &ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The platform record of a lower platform `sub` on 127.0.0.1:subPort,
// registering with the service's SIP port; `oid` empty: named by `sub`.
inline std::shared_ptr<V3RD_RESOURCE_SERVER> GbPlatformRecord(const std::string &sub, int subPort, int sipPort,
                                                              const std::wstring &oid = {})
{
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->oid = oid.empty() ? L"RT_3RDRESOURCESERVER." + GbWide(sub) : oid;
    record->model = L"GB28181";
    record->extra[L"SubID"] = GbWide(sub);
    record->extra[L"SubIP"] = L"127.0.0.1";
    record->extra[L"SubPort"] = std::to_wstring(subPort);
    record->extra[L"InviteType"] = L"UDP";
    record->extra[L"GBID"] = GbWide(kGbId);
    record->extra[L"GBIP"] = L"127.0.0.1";
    record->extra[L"GBPort"] = std::to_wstring(sipPort);
    record->extra[L"Password"] = GbWide(kGbPassword);
    record->extra[L"bQueryCatalog"] = L"false";
    return record;
}

// A simulated lower platform `sub` registering with the service's SIP port,
// its catalogue in UTF-8 pieces of `itemsPerMessage`.
inline gbsim::SimConfig GbSimConfig(const std::string &sub, int sipPort, std::size_t itemsPerMessage)
{
    gbsim::SimConfig c;
    c.id = sub;
    c.password = kGbPassword;
    c.serverPort = sipPort;
    c.serverId = kGbId;
    c.catalogEncoding = "UTF-8";
    c.itemsPerMessage = itemsPerMessage;
    return c;
}

class GbServices {
public:
    // Starts both programs and connects; says on stderr what failed.
    // `serviceLogSettings`: the service logs as the shipped logger settings
    // say (else as it does without them).
    bool Start(const wchar_t *clientName, bool serviceLogSettings)
    {
        cmdPort = qsvtest::FreePort();
        sipPort = qsvtest::FreePort(); // a TCP port free a moment ago is as good a guess for UDP
        runtime.mgrItems = "<item oid=\"GB28181_SRV_INIT_STATUS\" value=\"x\"/>"
                           "<item oid=\"GB28181_SRV_PORT\" value=\"" + std::to_string(cmdPort) + "\"/>"
                           "<item oid=\"GB28181_SIP_PORT\" value=\"" + std::to_string(sipPort) + "\"/>"
                           "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                           "<item oid=\"MASTER_SRV_PASSWORD\" value=\"" + std::string(qsvtest::kAdminPassword) + "\"/>";
        if (!runtime.Prepare()) {
            std::fprintf(stderr, "no runtime copy\n");
            return false;
        }
        qsvtest::ServiceProcess::CopyExecutable(runtime.dir, "QSV_GB28181PlatformSrv");
        if (serviceLogSettings) {
            namespace fs = std::filesystem;
            std::error_code ec;
            fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "GB28181Logger.log4cplus.properties",
                          runtime.dir.path() / "GB28181Logger.log4cplus.properties",
                          fs::copy_options::overwrite_existing, ec);
        }
        master = std::make_unique<qsvtest::ServiceProcess>(runtime.dir, "master");
        if (!StartAndWait(*master)) {
            std::fprintf(stderr, "the master did not start:\n%s\n", master->Output().c_str());
            return false;
        }
        gb = std::make_unique<qsvtest::ServiceProcess>(runtime.dir, "gb", "QSV_GB28181PlatformSrv");
        if (!gb->StartWith({"-console"}) || !gb->WaitListening({cmdPort}, 60000)) {
            std::fprintf(stderr, "the GB28181 service did not start:\n%s\n", gb->Output().c_str());
            return false;
        }
        if ((DllInit() & 0xFFFFFFFFu) || (ConnectToTVK("127.0.0.1", runtime.port, 10000) & 0xFFFFFFFFu)) {
            std::fprintf(stderr, "the client did not connect\n");
            return false;
        }
        clientUp = true;
        MASTER_SYSTEM_INFO info;
        if (QSV_Login(L"admin", L"482957", clientName, info) & 0xFFFFFFFFu) {
            std::fprintf(stderr, "the client login failed\n");
            return false;
        }
        return PresentSecret();
    }

    // Logs the client out, closes the command connection, stops the service
    // and the master.
    void Stop()
    {
        if (clientUp) {
            DisConnect();
            DllUninit();
            clientUp = false;
        }
        command.Close();
        if (gb) {
            gb->Type("q");
            gb->WaitExit(30000);
        }
        if (master)
            bench::Stop(*master);
    }

    MasterRuntime runtime;
    int cmdPort = 0;
    int sipPort = 0;
    std::unique_ptr<qsvtest::ServiceProcess> master;
    std::unique_ptr<qsvtest::ServiceProcess> gb;
    // The service's command connection, the secret proven.
    qsvtest::WireClient command;

private:
    // The command connection proves the services' secret first, as the
    // system's own clients of the service do: the service made it at its
    // start in the settings file beside it.
    bool PresentSecret()
    {
        const std::string secret = serviceauth::ReadServiceSecret(runtime.dir.path().wstring() + L"/");
        if (!command.Connect(cmdPort)) {
            std::fprintf(stderr, "no command connection\n");
            return false;
        }
        std::string why;
        if (secret.empty() || !qsvtest::ProveServicesSecret(command, secret, 30000, nullptr, &why, 0)) {
            std::fprintf(stderr, "the services' secret could not be proven (%s):\n%s\n",
                         secret.empty() ? "none in the settings" : why.c_str(), gb->Output().c_str());
            return false;
        }
        return true;
    }

    bool clientUp = false;
};

} // namespace bench
