/*
 * Sends file operations through one replaceable object, so that callers of FileCalls can be given
 * another implementation in place of the system's. TSystemFileCalls passes each call straight on,
 * with the result and errno as the system left them. SetFileCalls swaps the object, and
 * SyncFolderOf is built on whichever one is current.
 */
#include "FileCalls.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta {

int TSystemFileCalls::Open(const char* APath, int AFlags, mode_t AMode) {
    return ::open(APath, AFlags, AMode);
}
ssize_t TSystemFileCalls::Write(int AHandle, const void* AData, size_t ALength) {
    return ::write(AHandle, AData, ALength);
}
ssize_t TSystemFileCalls::PWrite(int AHandle, const void* AData, size_t ALength, off_t AAt) {
    return ::pwrite(AHandle, AData, ALength, AAt);
}
int TSystemFileCalls::FTruncate(int AHandle, off_t ALength) {
    return ::ftruncate(AHandle, ALength);
}
int TSystemFileCalls::FSync(int AHandle) {
    return ::fsync(AHandle);
}
int TSystemFileCalls::FDataSync(int AHandle) {
    return ::fdatasync(AHandle);
}
int TSystemFileCalls::Rename(const char* AFrom, const char* ATo) {
    return ::rename(AFrom, ATo);
}
int TSystemFileCalls::RenameAt2(const char* AFrom, const char* ATo, unsigned AFlags) {
    // With AT_FDCWD relative paths start at the current folder, as for rename; AFlags adds what
    // rename lacks, such as RENAME_NOREPLACE.
    return ::renameat2(AT_FDCWD, AFrom, AT_FDCWD, ATo, AFlags);
}
int TSystemFileCalls::Unlink(const char* APath) {
    return ::unlink(APath);
}
int TSystemFileCalls::Link(const char* AFrom, const char* ATo) {
    return ::link(AFrom, ATo);
}
int TSystemFileCalls::FChmod(int AHandle, mode_t AMode) {
    return ::fchmod(AHandle, AMode);
}
int TSystemFileCalls::Flock(int AHandle, int AOperation) {
    return ::flock(AHandle, AOperation);
}
int TSystemFileCalls::FcntlLock(int AHandle, int ACommand, struct flock* ALock) {
    return ::fcntl(AHandle, ACommand, ALock);
}
int TSystemFileCalls::MkDir(const char* APath, mode_t AMode) {
    return ::mkdir(APath, AMode);
}

namespace {

TSystemFileCalls SystemCalls;
// A plain pointer without a lock or ownership: swap it while no other thread makes file calls, and
// keep the object alive while it is set.
IFileCalls* Current = &SystemCalls;

} // namespace

IFileCalls& FileCalls() {
    return *Current;
}

// Null brings back the system calls. Passing the returned pointer in again restores the earlier
// state.
IFileCalls* SetFileCalls(IFileCalls* ACalls) {
    IFileCalls* const Before = Current;
    Current = ACalls ? ACalls : &SystemCalls;
    return Before;
}

int SyncFolderOf(const char* APath) {
    std::string Folder(APath);
    const size_t Slash = Folder.rfind('/');
    // "x" gives ".", "/x" gives "/", and "/d/x" gives "/d".
    Folder = Slash == std::string::npos ? std::string(".")
             : Slash == 0               ? std::string("/")
                                        : Folder.substr(0, Slash);
    const int Handle = FileCalls().Open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (Handle < 0)
        return errno;
    // Saved before close, which may change errno.
    int Error = FileCalls().FSync(Handle) == 0 ? 0 : errno;
    ::close(Handle);
    return Error == EINVAL || Error == EROFS ? 0 : Error;
}

} // namespace orvanta
