// preview_frames: asks a running preview service for the echo of a signal, as
// a wall view does, and saves the preview frames it receives as JPEG files.
//   preview_frames <preview port> <signal id> [frames (default 10)] [folder (default .)]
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
    pvtest::WallViewClient client;
    if (!client.Connect(port)) {
        std::fprintf(stderr, "cannot connect to 127.0.0.1:%d\n", port);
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
