#pragma once

#include <sys/types.h>

struct flock;

namespace orvanta {

// The file-system calls the walk's writer, its journal and a walk's finish make,
// in one place: the crash simulator puts a recorder here, which sees every call
// (replacing the C library's own functions would clash with the address
// sanitizer's). Each call is the POSIX one of the same name: it returns what
// that one returns and sets errno as it does. Reads (pread, fstat) do not
// change the disk and are made directly.
class IFileCalls {
public:
    virtual ~IFileCalls() = default;

    virtual int Open(const char* APath, int AFlags, mode_t AMode) = 0;
    virtual ssize_t Write(int AHandle, const void* AData, size_t ALength) = 0;
    virtual ssize_t PWrite(int AHandle, const void* AData, size_t ALength, off_t AAt) = 0;
    virtual int FTruncate(int AHandle, off_t ALength) = 0;
    virtual int FSync(int AHandle) = 0;
    virtual int FDataSync(int AHandle) = 0;
    virtual int Rename(const char* AFrom, const char* ATo) = 0;
    // renameat2 with both folders AT_FDCWD.
    virtual int RenameAt2(const char* AFrom, const char* ATo, unsigned AFlags) = 0;
    virtual int Unlink(const char* APath) = 0;
    virtual int Link(const char* AFrom, const char* ATo) = 0;
    virtual int FChmod(int AHandle, mode_t AMode) = 0;
    virtual int Flock(int AHandle, int AOperation) = 0;
    // fcntl with a record-lock command (F_OFD_SETLK and the like).
    virtual int FcntlLock(int AHandle, int ACommand, struct flock* ALock) = 0;
    virtual int MkDir(const char* APath, mode_t AMode) = 0;
};

// The calls themselves.
class TSystemFileCalls : public IFileCalls {
public:
    int Open(const char* APath, int AFlags, mode_t AMode) override;
    ssize_t Write(int AHandle, const void* AData, size_t ALength) override;
    ssize_t PWrite(int AHandle, const void* AData, size_t ALength, off_t AAt) override;
    int FTruncate(int AHandle, off_t ALength) override;
    int FSync(int AHandle) override;
    int FDataSync(int AHandle) override;
    int Rename(const char* AFrom, const char* ATo) override;
    int RenameAt2(const char* AFrom, const char* ATo, unsigned AFlags) override;
    int Unlink(const char* APath) override;
    int Link(const char* AFrom, const char* ATo) override;
    int FChmod(int AHandle, mode_t AMode) override;
    int Flock(int AHandle, int AOperation) override;
    int FcntlLock(int AHandle, int ACommand, struct flock* ALock) override;
    int MkDir(const char* APath, mode_t AMode) override;
};

// The calls in use: the system's unless a test put others in their place.
IFileCalls& FileCalls();
// Puts ACalls in place (nullptr: the system's again) and returns the ones before.
IFileCalls* SetFileCalls(IFileCalls* ACalls);

// fsync of the folder APath is in (a path of a file in it): a name created,
// renamed or removed there stays only once its folder has been synced. 0 or
// the error; file systems that cannot sync a folder (EINVAL, EROFS) count as
// synced.
int SyncFolderOf(const char* APath);

} // namespace orvanta
