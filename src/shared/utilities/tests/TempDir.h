// A per-test temporary folder, removed with everything in it at the end.
#pragma once

#include <QCL_CommonHelper/StringUtil.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa_util_XXXXXX").string();
        if (char *made = mkdtemp(pattern.data()))
            path_ = made;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::wstring wpath() const { return shared::UTF8ToUTF16(path_); }
    // The folder with '/' and the given relative part appended.
    std::wstring operator/(const std::wstring &relative) const { return wpath() + L"/" + relative; }

private:
    std::string path_;
};
