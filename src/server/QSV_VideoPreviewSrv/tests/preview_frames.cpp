// preview_frames: asks a running preview service for the echo of a signal, as
// a wall view does, and saves the preview frames it receives as JPEG files.
//   preview_frames <preview port> <signal id> [frames (default 10)] [folder (default .)]
//                  [master port (default 8989)]
// Like a wall view it first logs in to the master on 127.0.0.1 (the account
// in PREVIEW_USER, default "admin", its password in PREVIEW_PASSWORD) and
// presents that login's session ticket to the service.
// Files are named <folder>/preview_<n>.jpg; the program ends after that many
// frames, or after 30 seconds without one.
#include "wall_view_client.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <preview port> <signal id> [frames] [folder]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::wstring id = shared::UTF8ToUTF16(std::string(argv[2]));
    const int wanted = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    const std::filesystem::path folder = argc > 4 ? argv[4] : ".";
    const int masterPort = argc > 5 ? std::atoi(argv[5]) : 8989;
    const char *user = std::getenv("PREVIEW_USER");
    const char *password = std::getenv("PREVIEW_PASSWORD");
    pvtest::WallViewClient login;
    const std::wstring ticket = login.LoginToMaster(masterPort, shared::UTF8ToUTF16(user ? user : "admin"),
                                                    shared::UTF8ToUTF16(password ? password : ""));
    if (ticket.empty()) {
        std::fprintf(stderr, "no login at the master on 127.0.0.1:%d (PREVIEW_USER, PREVIEW_PASSWORD)\n", masterPort);
        return 1;
    }
    pvtest::WallViewClient client;
    if (!client.Connect(port) || !client.PresentTicket(ticket)) {
        std::fprintf(stderr, "cannot connect to 127.0.0.1:%d, or the service refused the ticket\n", port);
        return 1;
    }
    client.StartEcho(id);
    int saved = 0;
    while (saved < wanted) {
        pvtest::EchoFrame frame;
        if (!client.WaitEcho([&](const pvtest::EchoFrame &e) { return e.id == id; }, frame, 30000)) {
            std::fprintf(stderr, "no frame of %s for 30 s\n", argv[2]);
            break;
        }
        client.ClearEchoes();
        const auto file = folder / ("preview_" + std::to_string(++saved) + ".jpg");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(frame.jpeg.data()),
                                                    static_cast<std::streamsize>(frame.jpeg.size()));
        std::printf("%s (%zu bytes)\n", file.c_str(), frame.jpeg.size());
    }
    client.StartEcho(id, L"stop");
    return saved == wanted ? 0 : 1;
}
