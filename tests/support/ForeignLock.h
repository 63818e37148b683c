#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvanta::test {

// Holds an exclusive lock on a file through a descriptor of its own, as another
// program would (flock locks belong to the open file description, so the
// writer's own open of the same file does not share it).
class TForeignLock final {
public:
    explicit TForeignLock(const QString& APath)
        : FHandle(::open(QFile::encodeName(APath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (FHandle >= 0 && ::flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
            ::close(FHandle);
            FHandle = -1;
        }
    }
    ~TForeignLock()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TForeignLock(const TForeignLock&) = delete;
    TForeignLock& operator=(const TForeignLock&) = delete;

    bool IsHeld() const { return FHandle >= 0; }

private:
    int FHandle;
};

} // namespace orvanta::test
