// The plain OS calls of the shared utility library (file status, directories,
// POSIX shared memory, processes, the kernel's name), so that the library
// above makes none itself. Paths and names are UTF-8.
#pragma once

#include <platform/export.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plexa::os {

struct PathStatus {
    bool exists = false;
    bool directory = false;
    std::int64_t size = 0; // bytes of a file
};
PLEXA_API PathStatus StatPath(const std::string &path);
// A folder for files with secrets: made with mode 0700 when missing; true
// only when it is a real directory (not a symbolic link) owned by this
// process's user, and then its mode is 0700. The reason in *error otherwise.
PLEXA_API bool EnsurePrivateDirectory(const std::string &path, std::string *error = nullptr);

enum class MakeDirResult { Made, AlreadyThere, Failed };
// One directory (not its parents), mode 0777 less the umask.
PLEXA_API MakeDirResult MakeDirectory(const std::string &path);
PLEXA_API bool UnlinkFile(const std::string &path);
// The home folder the user database gives the current user; empty if none.
PLEXA_API std::string AccountHomeDir();

// POSIX shared memory (names start with '/'). Create makes a new object of
// `size` bytes, mode 0600 (`created` true), or opens the existing one
// (`created` false). Both answer a descriptor, or -1.
PLEXA_API int SharedMemoryCreate(const std::string &name, std::size_t size, bool &created);
PLEXA_API int SharedMemoryOpen(const std::string &name);
PLEXA_API void SharedMemoryUnlink(const std::string &name);
// A shared read-write view of the object, or null.
PLEXA_API void *MapSharedView(int descriptor, std::size_t size);
PLEXA_API void UnmapSharedView(void *view, std::size_t size);
PLEXA_API void CloseDescriptor(int descriptor);
// True when the object behind the descriptor (a file or shared memory)
// belongs to this process's user and its permission bits are exactly 0600;
// its size goes to *size. Objects another user could have planted fail.
PLEXA_API bool DescriptorIsPrivate(int descriptor, std::uint64_t *size);
// Whole reads and writes (retried on interruption); false on a short transfer.
PLEXA_API bool ReadDescriptor(int descriptor, void *buffer, std::size_t bytes);
PLEXA_API bool WriteDescriptor(int descriptor, const void *data, std::size_t bytes);
// A new file "<dir>/<prefix>XXXXXX<suffix>" made with O_EXCL and mode 0600
// whatever the umask; its path in *path; -1 on failure.
PLEXA_API int CreatePrivateTempFile(const std::string &dir, const std::string &prefix, const std::string &suffix,
                                    std::string *path);
// Opens a file for reading without following a symbolic link; -1 on failure.
PLEXA_API int OpenFileNoFollow(const std::string &path);
// Reads a whole regular file of at most `maxBytes` into *text without
// following a symbolic link. False (and *text empty) when the path is a link,
// no regular file (a pipe or a device is refused without blocking on it),
// larger than `maxBytes`, or cannot be read.
PLEXA_API bool ReadFileNoFollow(const std::string &path, std::size_t maxBytes, std::string *text);

// Folders reached without following any link: OpenFolderNoFollow opens the
// absolute path one component at a time and fails (-1, errno set) when any
// component is a link, no folder, empty, "." or "..". The descriptor serves
// as the folder of the calls below and is closed with CloseDescriptor.
PLEXA_API int OpenFolderNoFollow(const std::string &path);
enum class EntryType { Missing, Folder, Link, Other, Unknown };
// What `name` (one component) in the open folder is, the name itself never
// followed; Unknown with the system's error in *error when it cannot be told.
PLEXA_API EntryType LookAt(int folder, const std::string &name, int *error = nullptr);
// The entries of the open folder ("." and ".." left out) with their types,
// none followed: one pass over the folder instead of a look per entry. An
// entry the file system gives no type is looked at on its own. False when
// the folder cannot be read.
PLEXA_API bool ListFolder(int folder, std::vector<std::pair<std::string, EntryType>> *entries);
// Removes the file or link `name` in the open folder, never following it:
// 0, or the system's error (EISDIR for a folder, ENOENT when nothing is there).
PLEXA_API int RemoveFileAt(int folder, const std::string &name);
// Removes `name` of the open folder with everything below it: a file or a
// link is unlinked (never followed), a folder is opened without following a
// link, emptied through its own descriptor and then removed, so nothing
// outside the folder is reached even when a folder below is swapped for a
// link meanwhile. 0 (and *removed, when given, the number of entries
// removed), or the system's error (ENOENT when nothing is there, ELOOP past
// `maxDepth` folders).
PLEXA_API int RemoveTreeAt(int folder, const std::string &name, std::uintmax_t *removed = nullptr, int maxDepth = 256);

// POSIX named semaphores (names start with '/'), the one wrapper every
// process-shared semaphore of the tree goes through. Create makes a new one
// with O_EXCL and mode 0600 holding initialValue (null when the name exists,
// the value is over NamedSemaphoreMaxValue() or the system refuses); Open
// finds an existing one. The handle is opaque.
PLEXA_API void *NamedSemaphoreCreate(const std::string &name, unsigned initialValue = 0);
PLEXA_API void *NamedSemaphoreOpen(const std::string &name);
PLEXA_API bool NamedSemaphorePost(void *semaphore);
// The current value; -1 when it cannot be read.
PLEXA_API long NamedSemaphoreValue(void *semaphore);
// The largest value a named semaphore may hold.
PLEXA_API unsigned NamedSemaphoreMaxValue();
// Waits at most timeoutMs on the monotonic clock (0 or less: takes only a
// unit already there); true when a unit was taken.
PLEXA_API bool NamedSemaphoreWait(void *semaphore, long long timeoutMs);
// Waits until a unit is there; false only when the system fails the wait.
PLEXA_API bool NamedSemaphoreWaitForever(void *semaphore);
PLEXA_API void NamedSemaphoreClose(void *semaphore);
PLEXA_API void NamedSemaphoreUnlink(const std::string &name);

// Page-granular private memory (the stand-in for reserve-and-commit
// allocations of frame buffers): zero-filled, read-write, and costing nothing
// for pages never written. PageSize is read once from the system (4096 when
// it reports none). AllocPages rounds bytes up to whole pages and answers the
// block, or null (also for 0 bytes); the rounded size is written to *rounded
// when given. FreePages takes the block and the size AllocPages answered.
PLEXA_API std::size_t PageSize();
PLEXA_API void *AllocPages(std::size_t bytes, std::size_t *rounded = nullptr);
PLEXA_API void FreePages(void *block, std::size_t bytes);

// The running program's path, empty if unknown.
PLEXA_API std::string SelfExecutablePath();
// Starts a program with the argument list and the current environment; each
// of stdio[0..2] other than -1 becomes that standard stream of the child (a
// null `stdio` passes all three on). The child inherits no other descriptor.
// `searchPath`: look the program (args[0]) up on PATH. A non-empty
// `workingDir` is the child's current folder. The child's id, or -1 with the
// system's error in *error when given (a folder that cannot be entered and a
// program that cannot be executed included: no child is left then).
PLEXA_API long SpawnProcess(const std::string &program, bool searchPath, const std::vector<std::string> &args,
                            const int stdio[3], const std::string &workingDir = {}, int *error = nullptr);
// As SpawnProcess (no PATH search, the current folder), the child leading a
// new process group whose id is the child's: what it starts later (a program
// that starts itself again, then ends) stays in that group, so the group
// calls below reach every process of it.
PLEXA_API long SpawnProcessGroupLeader(const std::string &program, const std::vector<std::string> &args,
                                       const int stdio[3], int *error = nullptr);
// Asks every process of the group to end (SIGTERM) / ends them (SIGKILL).
// False for an id of 0 or below, or when no process of the group is left.
PLEXA_API bool StopProcessGroup(long group);
PLEXA_API bool KillProcessGroup(long group);
// Makes this process the parent of its descendants whose own parent ends
// (instead of the system's first process), so it can wait for them; false
// turns that off again.
PLEXA_API bool AdoptOrphanedDescendants(bool adopt = true);
// Waits at most timeoutMs until no process of the group is left, reaping
// those that are this process's children; true when none is left.
PLEXA_API bool WaitProcessGroupGone(long group, long long timeoutMs);
// Waits for the child; its exit code, or 128 + the signal that ended it.
PLEXA_API bool WaitProcess(long pid, int *exitCode);
// Asks a child to end (SIGTERM, the stop signal of the service programs).
// False for an id of 0 or below, which would name a process group.
PLEXA_API bool StopProcess(long pid);
// Waits for the child on a thread of its own so it never lingers as a zombie.
PLEXA_API void ReapProcessLater(long pid);
// The same for a process group this process started (SpawnProcessGroupLeader):
// each of the group's processes that is this process's child, or becomes it
// by adoption (AdoptOrphanedDescendants) when the one that started it ends,
// is waited for as it ends, on a thread of its own, until no process of the
// group is its child. So a program that starts itself again and ends (the
// client at a log-out) leaves no zombie behind each time. False for an id of
// 0 or below.
PLEXA_API bool ReapProcessGroupLater(long group);
// The running processes of this process's user whose program is the file at
// `executable`: each process's program (/proc/<pid>/exe) is compared with the
// canonical form of `executable`, so a program of the same file name in
// another folder does not match, nor does another user's copy. Sorted ids;
// empty when the file does not exist. This process is never listed.
PLEXA_API std::vector<long> FindUserProcessesByExecutable(const std::string &executable);
// Asks a process found above to end (SIGTERM) after checking again that it
// still belongs to this user and runs that program (its id may have been
// reused meanwhile); false when it does not or the signal fails.
PLEXA_API bool EndUserProcess(long pid, const std::string &executable);
// The same check, then SIGKILL: for a process that did not end when asked.
PLEXA_API bool KillUserProcess(long pid, const std::string &executable);
// The kernel's name and release ("Linux", "6.1.0-...").
PLEXA_API bool KernelNameAndRelease(std::string &name, std::string &release);
// Hands freed heap memory back to the system.
PLEXA_API void TrimHeap();
// Asks that the whole 2 MiB pages inside [address, address + bytes), not yet
// written, be backed by huge pages: a large block then takes one page fault
// per 2 MiB instead of one per 4 KiB. A hint only; nothing changes where the
// system does not take it.
PLEXA_API void AdviseHugePages(void *address, std::size_t bytes);
// Heap tuning for a busy server: blocks below `mapAbove` bytes come from the
// heap rather than a mapping of their own, and the heap keeps up to `keep`
// freed bytes instead of handing each freed stretch straight back (which
// costs an unmapping, with its cross-processor flush, and fresh page faults
// at the next request). A heap that grows takes `growBy` bytes more than it
// needs at once: a thread's new heap is then made usable in one call rather
// than one page at a time as a large answer fills it (address space only;
// pages are not touched until used).
PLEXA_API void KeepFreedHeap(std::size_t mapAbove, std::size_t keep, std::size_t growBy);
// Small freed blocks are merged with their free neighbours as they are
// freed, instead of being parked in the allocator's per-size lists for a
// later sweep (the next large request sweeps them all, each block's
// neighbours read from wherever they lie). For a process that builds and
// frees many thousands of small blocks at a time, the sweep costs more than
// the merges, and it lands on whatever asks for a large block next.
PLEXA_API void MergeSmallFreedBlocks();
// At most `most` heaps shared by all threads (the allocator's default is one
// per thread up to eight per processor). Each heap keeps what it freed, so a
// process whose many threads take turns at large work holds about the
// largest work once per heap.
PLEXA_API void LimitHeaps(int most);
// The most heaps LimitHeaps set, or 0 when the process never limited them.
// Threads beyond it that allocate at once queue on the heaps' locks.
PLEXA_API int HeapLimit();

// The processors the calling thread (and the threads it starts) may run on:
// the count of its affinity mask when it can be read, otherwise the
// machine's count (at least 1). A process confined to two cores (taskset, a
// container's cpuset) sizes its thread pools by two, as on a two-core machine.
PLEXA_API int UsableCpuCount();
// The bytes usable of a heap block (at least what was asked for when it
// was allocated; 0 for null).
PLEXA_API std::size_t HeapBlockBytes(void *block);

} // namespace plexa::os
