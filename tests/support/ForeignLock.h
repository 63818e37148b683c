#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvanta::test {

// Holds an exclusive lock on a whole file, as another program would.
// - Flock: through a descriptor of its own (flock locks belong to the open file
//   description, so the writer's own open of the same file does not share it).
// - RecordLock: a classic fcntl write lock (what lockf takes), held by a child
//   process. Such locks belong to a process and go when that process closes any
//   descriptor of the file, so this process could not hold one against its own
//   writer.
class TForeignLock final {
public:
    enum class TKind { Flock, RecordLock };

    explicit TForeignLock(const QString& APath, TKind AKind = TKind::Flock)
    {
        const QByteArray Path = QFile::encodeName(APath);
        if (AKind == TKind::Flock) {
            FHandle = ::open(Path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            FHeld = FHandle >= 0 && ::flock(FHandle, LOCK_EX | LOCK_NB) == 0;
            return;
        }
        int Ready[2];
        int Release[2];
        if (::pipe2(Ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2(Release, O_CLOEXEC) != 0) {
            ::close(Ready[0]);
            ::close(Ready[1]);
            return;
        }
        FChild = ::fork();
        if (FChild == 0) {
            // Only async-signal-safe calls from here on.
            ::close(Ready[0]);
            ::close(Release[1]);
            const int Handle = ::open(Path.constData(), O_RDWR | O_CREAT, 0666);
            struct flock Range {};
            Range.l_type = F_WRLCK;
            Range.l_whence = SEEK_SET;
            const char Held = Handle >= 0 && ::fcntl(Handle, F_SETLK, &Range) == 0 ? 1 : 0;
            (void)!::write(Ready[1], &Held, 1);
            char Byte;
            while (::read(Release[0], &Byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(Ready[1]);
        ::close(Release[0]);
        FRelease = Release[1];
        char Held = 0;
        // The child answers once it holds the lock or has failed to take it.
        FHeld = FChild > 0 && ::read(Ready[0], &Held, 1) == 1 && Held == 1;
        ::close(Ready[0]);
    }
    ~TForeignLock()
    {
        if (FHandle >= 0)
            ::close(FHandle);
        if (FRelease >= 0)
            ::close(FRelease);
        if (FChild > 0)
            ::waitpid(FChild, nullptr, 0);
    }
    TForeignLock(const TForeignLock&) = delete;
    TForeignLock& operator=(const TForeignLock&) = delete;

    bool IsHeld() const { return FHeld; }

private:
    bool FHeld = false;
    int FHandle = -1; // the flock descriptor
    pid_t FChild = -1;
    int FRelease = -1; // closing it tells the child to let go
};

} // namespace orvanta::test
