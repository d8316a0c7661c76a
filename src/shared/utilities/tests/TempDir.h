// A per-test temporary folder, removed with everything in it at the end.
#pragma once

#include <devtest/temp_dirs.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir()
    {
        path_ = devtest::MakeOwnedTempDir("plexa_util").string();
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
