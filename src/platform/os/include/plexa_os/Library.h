// Loading shared objects by name: the stand-in for LoadLibrary/GetProcAddress.
//
// `SharedLibrary` owns one dlopen handle. `LoadCheckedLibrary` is what plug-in
// hosts use: it refuses a file that another user could have replaced (group- or
// world-writable, or owned by neither the service's user nor root), opens it,
// looks up every required export and refuses the library when one is missing.
// Each refusal writes exactly one log line (see Log.h) naming the file and why.
//
// Functions that a host offers to the libraries it loads are found with
// `FindHostSymbol` (the host is linked with -rdynamic).
#pragma once

#include <platform/export.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plexa::os {

class PLEXA_API SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary &&other) noexcept;
    SharedLibrary &operator=(SharedLibrary &&other) noexcept;
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    // Opens `file` with immediate binding and local symbols. A name without a
    // '/' is searched like dlopen does. On failure `error` gets dlerror().
    bool Open(const std::filesystem::path &file, std::string *error = nullptr);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    const std::filesystem::path &Path() const { return path_; }

    // Address of an export, or null.
    void *Symbol(const char *name) const;

    template <class F> F Function(const char *name) const { return reinterpret_cast<F>(Symbol(name)); }

private:
    void *handle_ = nullptr;
    std::filesystem::path path_;
};

// Why a library was refused; None when it was loaded.
enum class LoadRefusal {
    None = 0,
    NotFound, // missing, or not a regular file
    GroupWritable,
    WorldWritable,
    WrongOwner,    // owned by neither the allowed user nor root
    OpenFailed,    // dlopen failed (bad ELF, missing dependency ...)
    MissingSymbol, // a required export is absent
};

PLEXA_API const char *LoadRefusalText(LoadRefusal refusal);

struct LoadOptions {
    // The user the service runs as; besides root only it may own a library.
    // Negative means the process's effective user.
    long long ownerUid = -1;
};

struct LoadResult {
    std::unique_ptr<SharedLibrary> library; // null when refused
    LoadRefusal refusal = LoadRefusal::None;
    std::string detail; // the missing export, dlerror() ...
};

// The file checks alone: None when `file` may be loaded.
PLEXA_API LoadRefusal CheckLibraryFile(const std::filesystem::path &file, const LoadOptions &options = {},
                                       std::string *detail = nullptr);

// Checks, opens and binds: see the file comment. `requiredSymbols` are looked
// up in order; the first missing one is named in the refusal.
PLEXA_API LoadResult LoadCheckedLibrary(const std::filesystem::path &file,
                                        const std::vector<std::string> &requiredSymbols,
                                        const LoadOptions &options = {});

// A function the host executable exports (dlsym over the global scope), or null.
PLEXA_API void *FindHostSymbol(const char *name);

// The file name of a library loaded by base name: "QSV_Database" -> "QSV_Database.so".
PLEXA_API std::string LibraryFileName(std::string_view baseName);

} // namespace plexa::os
