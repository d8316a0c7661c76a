// dlopen/dlsym wrapper and the checked plug-in loader (see Library.h).
#include <plexa_os/Library.h>
#include <plexa_os/Log.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace fs = std::filesystem;

namespace plexa::os {

// Opens shared libraries at run time and looks up functions in them, with a checked path for
// plug-ins. SharedLibrary owns one dlopen handle, which a move transfers and Close gives back.
// LoadCheckedLibrary runs CheckLibraryFile first, because dlopen can already run code from the
// file, then opens it and looks up the required symbols; a failure goes through one lambda that
// fills the result and logs it.
SharedLibrary::~SharedLibrary() { Close(); }

SharedLibrary::SharedLibrary(SharedLibrary &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_))
{}

SharedLibrary &SharedLibrary::operator=(SharedLibrary &&other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool SharedLibrary::Open(const fs::path &file, std::string *error)
{
    // The old library goes before the new one is tried, so after a failure the object is empty.
    // Pointers obtained earlier from Symbol must no longer be used.
    Close();
    dlerror();
    // RTLD_NOW resolves undefined functions here, so a missing one fails the open rather than a
    // later call. RTLD_LOCAL keeps the library's names from serving libraries loaded afterwards.
    void *h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) {
            const char *text = dlerror();
            *error = text ? text : "dlopen failed";
        }
        return false;
    }
    handle_ = h;
    path_ = file;
    return true;
}

void SharedLibrary::Close()
{
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
    path_.clear();
}

void *SharedLibrary::Symbol(const char *name) const
{
    if (!handle_ || !name)
        return nullptr;
    return dlsym(handle_, name);
}

const char *LoadRefusalText(LoadRefusal refusal)
{
    switch (refusal) {
    case LoadRefusal::None: return "loaded";
    case LoadRefusal::NotFound: return "not a regular file";
    case LoadRefusal::GroupWritable: return "group-writable";
    case LoadRefusal::WorldWritable: return "world-writable";
    case LoadRefusal::WrongOwner: return "owned by neither the service user nor root";
    case LoadRefusal::OpenFailed: return "cannot be opened";
    case LoadRefusal::MissingSymbol: return "lacks a required function";
    }
    return "refused";
}

LoadRefusal CheckLibraryFile(const fs::path &file, const LoadOptions &options, std::string *detail)
{
    struct stat st {};
    // stat follows a symbolic link: what matters is the file dlopen maps.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (detail)
            *detail = file.string();
        return LoadRefusal::NotFound;
    }
    // The two write-bit refusals leave detail untouched, so the log line then shows the reason
    // alone.
    if (st.st_mode & S_IWOTH)
        return LoadRefusal::WorldWritable;
    if (st.st_mode & S_IWGRP)
        return LoadRefusal::GroupWritable;
    // A negative ownerUid stands for the effective user of this process; a file owned by root
    // passes either way.
    const uid_t allowed = options.ownerUid < 0 ? ::geteuid() : static_cast<uid_t>(options.ownerUid);
    if (st.st_uid != 0 && st.st_uid != allowed) {
        if (detail)
            *detail = "owner uid " + std::to_string(st.st_uid);
        return LoadRefusal::WrongOwner;
    }
    return LoadRefusal::None;
}

LoadResult LoadCheckedLibrary(const fs::path &file, const std::vector<std::string> &requiredSymbols,
                              const LoadOptions &options)
{
    LoadResult result;
    auto refuse = [&](LoadRefusal why, std::string detail) {
        result.library.reset();
        result.refusal = why;
        result.detail = std::move(detail);
        std::string line = "library " + file.string() + " refused: " + LoadRefusalText(why);
        if (!result.detail.empty())
            line += " (" + result.detail + ")";
        Log(LogLevel::Error, line);
        return std::move(result);
    };

    std::string detail;
    if (LoadRefusal why = CheckLibraryFile(file, options, &detail); why != LoadRefusal::None)
        return refuse(why, detail);

    // A relative path would make dlopen search the library path instead.
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    auto lib = std::make_unique<SharedLibrary>();
    if (ec || !lib->Open(absolute, &detail))
        return refuse(LoadRefusal::OpenFailed, detail);
    // An early return destroys lib and so closes the library again; the result takes ownership
    // only once every name is found.
    for (const std::string &name : requiredSymbols) {
        if (!lib->Symbol(name.c_str()))
            return refuse(LoadRefusal::MissingSymbol, name);
    }
    result.library = std::move(lib);
    return result;
}

void *FindHostSymbol(const char *name)
{
    if (!name)
        return nullptr;
    // Searches the program and the libraries in global scope. SharedLibrary opens with RTLD_LOCAL,
    // which does not add a plug-in to that scope.
    return dlsym(RTLD_DEFAULT, name);
}

// The name "codec" gives "codec.so"; no "lib" prefix or directory is added.
std::string LibraryFileName(std::string_view baseName)
{
    std::string name(baseName);
    name += ".so";
    return name;
}

} // namespace plexa::os
