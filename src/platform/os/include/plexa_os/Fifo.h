// A named FIFO that another program writes to as a signal: the stand-in for a
// named pipe whose only use is "something was written". Created with mode
// 0600 (only the service's user may write), removed when the object goes.
#pragma once

#include <platform/export.h>

#include <filesystem>
#include <string>

namespace plexa::os {

class PLEXA_API FifoSignal {
public:
    FifoSignal() = default;
    ~FifoSignal();
    FifoSignal(const FifoSignal &) = delete;
    FifoSignal &operator=(const FifoSignal &) = delete;

    // Makes the FIFO at `path` (an existing FIFO there is replaced; any other
    // file there makes it fail) and opens it for reading.
    bool Create(const std::filesystem::path &path, std::string *error = nullptr);
    // Waits until a writer has written at least one byte (true; what was
    // written, up to `maxBytes`, goes to `data` when given) or Cancel is
    // called (false). A writer that opens and closes without writing is not
    // a signal.
    bool Wait(std::string *data = nullptr, std::size_t maxBytes = 128);
    // Ends a Wait on another thread; later Waits return false at once.
    void Cancel();
    // Closes and removes the FIFO (also done by the destructor).
    void Remove();

    const std::filesystem::path &Path() const { return path_; }

private:
    std::filesystem::path path_;
    int readFd_ = -1;
    int keepFd_ = -1; // our own writer end: no end-of-file when writers leave
    int cancelFds_[2] = {-1, -1};
};

} // namespace plexa::os
