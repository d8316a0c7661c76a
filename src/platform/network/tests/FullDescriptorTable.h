// Test support: fills the process's descriptor table (a lowered open-file
// limit and copies of one descriptor) so that the next accept fails with
// EMFILE, and frees it again. Shared by the network layer's tests and those
// of programs built on it (header only, through plexa_netns_lan); a test
// that uses it runs in a process of its own or restores the limit before
// anything else needs descriptors.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace nettest {

class FullDescriptorTable {
public:
    FullDescriptorTable() = default;
    ~FullDescriptorTable() { Release(); }
    FullDescriptorTable(const FullDescriptorTable &) = delete;
    FullDescriptorTable &operator=(const FullDescriptorTable &) = delete;

    // Lowers the limit a little above the highest open descriptor and fills
    // it with copies of `anyOpen`, leaving `spare` free. False when the
    // table could not be filled (the limit is then restored).
    bool Fill(int anyOpen, int spare = 0)
    {
        Release(); // a second fill starts from the real limit
        if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0)
            return false;
        int highest = 0;
        for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::atoi(e.path().filename().c_str()));
        rlimit low = saved_;
        low.rlim_cur = static_cast<rlim_t>(highest + 16);
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
            return false;
        lowered_ = true;
        errno = 0;
        for (int fd; fillers_.size() < 4096 && (fd = ::dup(anyOpen)) >= 0;)
            fillers_.push_back(fd);
        if (errno != EMFILE || fillers_.empty()) {
            Release();
            return false;
        }
        for (int i = 0; i < spare && !fillers_.empty(); ++i) {
            ::close(fillers_.back());
            fillers_.pop_back();
        }
        return true;
    }
    // Takes again every descriptor freed since the fill (by a close another
    // thread of the program finished later), so the table stays full.
    void TopUp(int anyOpen)
    {
        if (!lowered_)
            return;
        for (int fd; fillers_.size() < 8192 && (fd = ::dup(anyOpen)) >= 0;)
            fillers_.push_back(fd);
    }
    // Closes the copies and restores the limit.
    void Release()
    {
        for (int fd : fillers_)
            ::close(fd);
        fillers_.clear();
        if (lowered_)
            ::setrlimit(RLIMIT_NOFILE, &saved_);
        lowered_ = false;
    }

private:
    rlimit saved_{};
    bool lowered_ = false;
    std::vector<int> fillers_;
};

} // namespace nettest
