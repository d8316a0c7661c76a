// The remover's file removal against its floor. A tree of FOLDERS folders
// with FILES_PER_FOLDER files each (default 200 x 100) is made anew for each
// round; the remover checks the record and removes every file and folder,
// posting a note per entry to a counting receiver; the floor removes the
// same files with std::filesystem::remove and the folders with remove_all.
// The two run in turn for BENCH_REPEATS rounds (5, at least 5); the
// rounds' ratios' median is held to at most 1.5 and printed with the lowest
// and highest round, beside the median times of each. Exit status 1 only
// when a removal failed.
#include "BenchTargets.h"
#include "record/InstallRecord.h"
#include "steps/UninstallLogic.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int Setting(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

struct Counter : purgel::RemovalWindow {
    std::uint64_t notes = 0;
    void PostProgress(std::unique_ptr<purgel::ProgressReport> note) override { notes += note ? 1 : 0; }
    void ShowBox(const std::wstring &, const std::wstring &) override {}
    void Close(int) override {}
};

// Makes the tree; the record's file list in *record (files, then folders).
void MakeTree(const fs::path &install, int folders, int files, purgel::InstallRecord *record)
{
    record->state = purgel::InstallRecord::State::Read;
    record->files.clear();
    std::vector<std::wstring> dirs;
    for (int d = 0; d < folders; ++d) {
        const fs::path dir = install / ("folder" + std::to_string(d));
        fs::create_directories(dir);
        for (int f = 0; f < files; ++f) {
            const fs::path file = dir / ("file" + std::to_string(f) + ".dat");
            std::ofstream(file) << "x";
            record->files.push_back(file.wstring());
        }
        dirs.push_back(dir.wstring());
    }
    record->files.insert(record->files.end(), dirs.begin(), dirs.end());
}

} // namespace

int main()
{
    const int folders = Setting("BENCH_PURGEL_FOLDERS", 200);
    const int files = Setting("BENCH_PURGEL_FILES", 100);
    const int repeats = std::max(5, Setting("BENCH_REPEATS", 5));
    std::string pattern = (fs::temp_directory_path() / "purgel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 2;
    const fs::path root = fs::canonical(pattern);
    const fs::path install = root / "inst";
    std::vector<double> removers, floors, ratios;
    bool ok = true;
    for (int round = 0; round < repeats; ++round) {
        purgel::InstallRecord record;
        MakeTree(install, folders, files, &record);
        purgel::RemovalSetup setup;
        setup.installDir = install;
        setup.record = &record;
        setup.folders.home = root / "home";
        purgel::UninstallLogic logic(setup);
        Counter counter;
        const auto t0 = Clock::now();
        ok = ok && logic.Check().accepted() && logic.RemoveFile(&counter);
        const double remover = std::chrono::duration<double>(Clock::now() - t0).count();
        ok = ok && counter.notes == record.files.size() && fs::is_empty(install);
        removers.push_back(remover);

        MakeTree(install, folders, files, &record);
        const auto t1 = Clock::now();
        const std::size_t fileCount = record.files.size() - static_cast<std::size_t>(folders);
        for (std::size_t i = 0; i < fileCount; ++i)
            fs::remove(fs::path(record.files[i]));
        for (std::size_t i = fileCount; i < record.files.size(); ++i)
            fs::remove_all(fs::path(record.files[i]));
        const double floor = std::chrono::duration<double>(Clock::now() - t1).count();
        floors.push_back(floor);
        ratios.push_back(floor > 0 ? remover / floor : 0);
    }
    fs::remove_all(root);
    const bench::Spread ratio = bench::SpreadOf(ratios);
    std::printf("purgel RemoveFile, %d files in %d folders (%d rounds in turn, medians)\n", folders * files, folders,
                repeats);
    std::printf("  remover (check, removal, notes)  %8.1f ms\n", bench::SpreadOf(removers).median * 1000);
    std::printf("  std::filesystem floor            %8.1f ms\n", bench::SpreadOf(floors).median * 1000);
    std::printf("  remover / floor per round: %s\n", bench::SpreadText(ratio).c_str());
    if (!ok)
        std::printf("  REMOVAL FAILED\n");
    bench::CheckAtMost("ratio remover / floor (median of " + std::to_string(repeats) + " rounds)", ok ? ratio.median : 0,
                       1.5);
    // Non-zero only when a removal failed: a missed target is a result.
    return bench::Summary(ok ? 0 : 1);
}
