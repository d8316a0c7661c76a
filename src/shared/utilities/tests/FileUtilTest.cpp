// Tests of path strings and file tools: Linux absolute paths, '\' read as the
// separator, recursive creation with missing parents, a directory over a file,
// reads of exact sizes, application directories.
#include <QCL_CommonHelper/FileUtil.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

using namespace shared;

// Each row holds a path and the two expected splits. The cut falls after the last separator of
// either kind, and the directory keeps that separator as written: "a\b/c" gives "a\b/" and "c". A
// path ending in a separator has no file name, and "/" alone yields neither part.
TEST(PathStringTest, ApartDirectoryAndFileName)
{
    struct Case {
        const wchar_t *path;
        bool dirOk;
        const wchar_t *dir;
        bool nameOk;
        const wchar_t *name;
    } cases[] = {
        {L"/a/b.txt", true, L"/a/", true, L"b.txt"},
        {L"/a/", true, L"/a/", false, L""},
        {L"/x", true, L"/", true, L"x"},
        {L"x", false, L"", true, L"x"},
        {L"/", false, L"", false, L""},
        {L"C:\\a\\b.txt", true, L"C:\\a\\", true, L"b.txt"},
        {L"a\\b/c", true, L"a\\b/", true, L"c"},
        {L"rel/dir/f", true, L"rel/dir/", true, L"f"},
    };
    for (const auto &c : cases) {
        // The rows share the same assertions, so the trace names the path that failed.
        SCOPED_TRACE(shared::UTF16ToUTF8(c.path));
        // The marker text shows that a call returning false leaves its output untouched.
        std::wstring dir = L"unchanged", name = L"unchanged";
        EXPECT_EQ(FilePathApartDirectory(c.path, dir), c.dirOk);
        EXPECT_EQ(dir, c.dirOk ? c.dir : L"unchanged");
        EXPECT_EQ(FilePathApartFileName(c.path, name), c.nameOk);
        EXPECT_EQ(name, c.nameOk ? c.name : L"unchanged");
    }
    std::wstring out;
    EXPECT_TRUE(FilePathExtension(L"/a/b.tar.gz", out));
    EXPECT_EQ(out, L".gz");
    // The only dot belongs to the directory name, so there is no extension.
    EXPECT_FALSE(FilePathExtension(L"/a.d/b", out));
    EXPECT_TRUE(FilePathCompose(L"/a/b.txt", L"c.txt", out));
    EXPECT_EQ(out, L"/a/c.txt");
    // Composing swaps the file name behind the directory part; "b.txt" has no directory, so it
    // fails.
    EXPECT_FALSE(FilePathCompose(L"b.txt", L"c.txt", out));
}

TEST(PathStringTest, ParsePathComponents)
{
    std::list<std::wstring> parts;
    EXPECT_TRUE(ParsePathComponents(L"/usr//lib\\x", parts));
    // Each directory component ends in one "/", whichever separator was written and however often
    // it was repeated; the root is a component of its own.
    EXPECT_EQ(parts, (std::list<std::wstring>{L"/", L"usr/", L"lib/", L"x"}));
    EXPECT_TRUE(ParsePathComponents(L"C:\\a//b\\", parts));
    EXPECT_EQ(parts, (std::list<std::wstring>{L"C:/", L"a/", L"b/"}));
    EXPECT_TRUE(ParsePathComponents(L"", parts));
    // The list still held three entries from the previous call, so this also proves that old
    // results are cleared.
    EXPECT_TRUE(parts.empty());
    EXPECT_FALSE(ParsePathComponents(nullptr, parts));
}

TEST(FileToolsTest, CreateDirectoryWithMissingParents)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::wstring deep = tmp / L"a/b\\c/\u4E2D\u6587";
    EXPECT_TRUE(CreateDirectoryW(deep));
    // The path is spelled with "/" only, so a single directory literally named "b\c" would fail
    // here.
    EXPECT_TRUE(FilePathIsExist(tmp / L"a/b/c/\u4E2D\u6587", true));
    EXPECT_TRUE(CreateDirectoryW(deep));        // already there
    EXPECT_TRUE(CreateDirectoryW(deep + L"/")); // trailing separator

    // A file where a directory is wanted fails cleanly and creates nothing more.
    ASSERT_EQ(WriteFile(tmp / L"file", std::string("x")), 1);
    EXPECT_FALSE(CreateDirectoryW(tmp / L"file"));
    EXPECT_FALSE(CreateDirectoryW(tmp / L"file/sub/deeper"));
    EXPECT_FALSE(FilePathIsExist(tmp / L"file/sub", false));
    EXPECT_TRUE(FilePathIsExist(tmp / L"file", false));
    // With true as the second argument only a directory counts, so the file found one line above
    // is now refused.
    EXPECT_FALSE(FilePathIsExist(tmp / L"file", true));
    EXPECT_FALSE(CreateDirectoryW(L""));
    EXPECT_FALSE(CreateDirectoryW(static_cast<const wchar_t *>(nullptr)));
}

TEST(FileToolsTest, ReadWriteSizesCopyDelete)
{
    TempDir tmp;
    const std::wstring file = tmp / L"data.bin";
    const std::string ten = "0123456789";
    EXPECT_EQ(WriteFile(file, ten), 10);
    char buffer[20] = {};
    // Asking for more bytes than the file holds is a failure, not a short read of 10.
    EXPECT_EQ(ReadFile(file, buffer, 20), -1);
    EXPECT_EQ(ReadFile(file, buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), ten);
    EXPECT_EQ(ReadFile(tmp / L"missing", buffer, 1), -1);
    EXPECT_EQ(GetFileSize(file), 10);
    EXPECT_EQ(GetFileSize(tmp / L"missing"), -1);

    std::string all;
    EXPECT_TRUE(ReadFileToString(file, all));
    EXPECT_EQ(all, ten);
    EXPECT_EQ(WriteFile(tmp / L"empty", std::string()), 0);
    // The string still holds the ten digits, so reading an empty file must succeed and also clear
    // it.
    EXPECT_TRUE(ReadFileToString(tmp / L"empty", all));
    EXPECT_TRUE(all.empty());
    EXPECT_FALSE(ReadFileToString(tmp / L"missing", all));
    EXPECT_EQ(WriteFile(tmp / L"no/such/dir/f", std::string("x")), -1);

    EXPECT_TRUE(CopyFileW(file, tmp / L"copy.bin"));
    // The old content is longer than the 10-byte source: a copy that overwrote without truncating
    // would leave 18 bytes.
    EXPECT_EQ(WriteFile(tmp / L"copy2.bin", std::string("old content longer")), 18);
    EXPECT_TRUE(CopyFileW(file, tmp / L"copy2.bin")); // replaces
    EXPECT_EQ(GetFileSize(tmp / L"copy2.bin"), 10);
    EXPECT_FALSE(CopyFileW(tmp / L"missing", tmp / L"x"));

    EXPECT_TRUE(DeleteFileW(tmp / L"copy.bin"));
    EXPECT_FALSE(DeleteFileW(tmp / L"copy.bin"));
    EXPECT_FALSE(DeleteFileW(tmp.wpath()));

    FILE *f = OpenFile(file, L"rb, ccs=UTF-8");
    // CloseFile answers true for null as well, so only this check reveals a failed open.
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(CloseFile(f));
    EXPECT_TRUE(CloseFile(nullptr));
    EXPECT_EQ(OpenFile(tmp / L"missing", L"rb"), nullptr);
}

TEST(FileToolsTest, DeleteDirectoryRecursively)
{
    TempDir tmp;
    ASSERT_TRUE(CreateDirectoryW(tmp / L"tree/a/b"));
    ASSERT_EQ(WriteFile(tmp / L"tree/a/b/f", std::string("x")), 1);
    EXPECT_FALSE(win32::DeleteDirectoryRecursively((tmp / L"tree/a/b/f").c_str()));
    EXPECT_TRUE(win32::DeleteDirectoryRecursively((tmp / L"tree").c_str()));
    EXPECT_FALSE(FilePathIsExist(tmp / L"tree", false));
    // A directory that is already gone counts as deleted, unlike DeleteFileW on a missing file.
    EXPECT_TRUE(win32::DeleteDirectoryRecursively((tmp / L"tree").c_str()));
}

TEST(AppDirectoryTest, DataDirFollowsXdgAndNormalisesSeparators)
{
    TempDir tmp;
    const char *old = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards the
    // pointer only tells whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", (tmp.path() + "/data").c_str(), 1);
    const std::wstring base = tmp / L"data/";
    EXPECT_EQ(win32::GetLocalAppDataDir(), base);
    EXPECT_TRUE(FilePathIsExist(tmp / L"data", true)); // created on demand
    EXPECT_EQ(QPath::GetAppDataDir(L"TVK_PlexaClient\\logs"), base + L"TVK_Plexa/TVK_PlexaClient/logs/");
    EXPECT_EQ(QPath::GetAppDataDir(L""), base + L"TVK_Plexa/");
    // An unset variable is removed again rather than left empty. The checks above are EXPECT,
    // which do not return, so a failure still reaches this restore.
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    EXPECT_TRUE(QPath::GetAppPath().ends_with(L"/"));
    // This holds only when the shared library lies in the directory GetAppPath reports.
    EXPECT_TRUE(FilePathIsExist(QPath::GetAppPath() + L"libQCL_CommonHelper.so", false));
    std::wstring cwd;
    EXPECT_TRUE(FilePathCurrentDirectory(cwd));
    EXPECT_TRUE(cwd.starts_with(L"/") && cwd.ends_with(L"/"));
}

TEST(AppDirectoryTest, AddNewEnvironmentPrependsWithColon)
{
    const char *old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    QPath::AddNewEnvironment(L"/opt/plexa\\bin");
    // With PATH "/usr/bin" the result is "/opt/plexa/bin:/usr/bin". An empty PATH gets no colon,
    // since an empty entry would mean the current directory.
    EXPECT_EQ(std::string(std::getenv("PATH")), saved.empty() ? "/opt/plexa/bin" : "/opt/plexa/bin:" + saved);
    setenv("PATH", saved.c_str(), 1);
}
