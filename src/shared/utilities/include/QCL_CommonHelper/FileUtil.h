// File and path tools. Paths are wide strings; both '/' and '\' count as
// separators (a '\' in the system's literal paths means "the separator"), and
// every function that touches the file system reads a '\' as '/'. Directory
// strings this library makes end with '/'.
//
// Failures are reported only by results (false, -1, null, empty); nothing
// throws for file-system errors.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

namespace shared {

// ---- Path strings (no file-system access) --------------------------------------

PLEXA_API bool IsFilePathSeparator(wchar_t c);
// Not empty and starts with a separator.
PLEXA_API bool IsFilePathSeparator(const std::wstring &text);
// Not empty and ends with a separator.
PLEXA_API bool IsDirectoryComponent(const std::wstring &text);
// The directory part with its separator: "/a/b.txt" gives "/a/", "/x" gives "/".
// False (directory unchanged) for fewer than two characters or no separator.
PLEXA_API bool FilePathApartDirectory(const std::wstring &path, std::wstring &directory);
// The part after the last separator; the whole path when it has none; false
// when the path is empty or ends with a separator.
PLEXA_API bool FilePathApartFileName(const std::wstring &path, std::wstring &name);
// The file name's extension with its dot ("b.tar.gz" gives ".gz").
PLEXA_API bool FilePathExtension(const std::wstring &path, std::wstring &extension);
// The directory part of path followed by name (a sibling of path).
PLEXA_API bool FilePathCompose(const std::wstring &path, const std::wstring &name, std::wstring &out);
// Cuts a path at separators. A component followed by a separator gets '/'
// appended; a run of separators counts as one; a path starting with a
// separator yields "/" first. "/a//b\" gives "/", "a/", "b/".
PLEXA_API bool ParsePathComponents(const wchar_t *path, std::list<std::wstring> &components);
// The path with every '\' replaced by '/'.
PLEXA_API std::wstring NormalizePathSeparators(const std::wstring &path);

// ---- Files and directories -------------------------------------------------------

PLEXA_API bool FilePathIsExist(const std::wstring &path, bool is_directory);
PLEXA_API bool FilePathIsExist(const wchar_t *path, bool is_directory);
// Creates the directory and every missing parent; true when it exists
// afterwards. A prefix that is a file makes it fail, with nothing else changed.
PLEXA_API bool CreateDirectoryW(const std::wstring &path);
PLEXA_API bool CreateDirectoryW(const wchar_t *path);
// The current directory followed by '/' (not doubled at the root).
PLEXA_API bool FilePathCurrentDirectory(std::wstring &out);
// fopen with the mode in wide text (a ", ccs=..." suffix is ignored); null on failure.
PLEXA_API FILE *OpenFile(const std::wstring &path, const wchar_t *mode);
PLEXA_API FILE *OpenFile(const wchar_t *path, const wchar_t *mode);
// True for null, otherwise whether closing succeeded.
PLEXA_API bool CloseFile(FILE *file);
// Reads exactly size bytes from the start; size, or -1 when the file cannot be
// opened or is shorter.
PLEXA_API int ReadFile(const std::wstring &path, void *buffer, size_t size);
PLEXA_API int ReadFile(const wchar_t *path, void *buffer, size_t size);
// Creates or truncates the file and writes the bytes; size, or -1.
PLEXA_API int WriteFile(const std::wstring &path, const void *data, size_t size);
PLEXA_API int WriteFile(const wchar_t *path, const void *data, size_t size);
PLEXA_API int WriteFile(const std::wstring &path, const std::string &data);
// The whole file into out.
PLEXA_API bool ReadFileToString(const std::wstring &path, std::string &out);
// Size in bytes, or -1 when there is no such file.
PLEXA_API int64_t GetFileSize(const std::wstring &path);
// Copies, replacing an existing target.
PLEXA_API bool CopyFileW(const std::wstring &from, const std::wstring &to);
// Deletes a file (not a directory).
PLEXA_API bool DeleteFileW(const std::wstring &path);

namespace win32 {
PLEXA_API bool CreateDirectoryRecursively(const wchar_t *path);
// True when nothing is there or the tree was deleted; false for a file.
PLEXA_API bool DeleteDirectoryRecursively(const wchar_t *path);
// The user's data directory ($XDG_DATA_HOME, default ~/.local/share), created
// when missing, ending with '/'; empty on failure.
PLEXA_API std::wstring GetLocalAppDataDir();
// $TMPDIR (default /tmp) ending with '/'.
PLEXA_API std::wstring GetTempDir();
} // namespace win32

} // namespace shared

// Where the program is installed and where its per-user data goes.
class PLEXA_API QPath {
public:
    // The directory of the file that holds QCL_CommonHelper, ending with '/'.
    static std::wstring GetAppPath();
    // The user's data directory + "TVK_Plexa/" + sub + '/' (separators in sub
    // become '/'). Not created here.
    static std::wstring GetAppDataDir(const std::wstring &sub);
    // Puts directory in front of PATH (joined with ':'). Affects only programs
    // this process starts; libraries are loaded by absolute path, not through it.
    static void AddNewEnvironment(const std::wstring &directory);
};
