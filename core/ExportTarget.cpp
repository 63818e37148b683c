#include "ExportTarget.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvanta {

namespace {

// The messages' translation context, written where lupdate can find every text.
class TExportTarget final {
    Q_DECLARE_TR_FUNCTIONS(TExportTarget)
};

QString SystemReason(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

// Holds both kinds of lock on an existing target for as long as it lives, as the
// writer would take them; none when the file does not exist.
class TTargetLock final {
public:
    explicit TTargetLock(const QString& APath) {
        const QString Name = QDir::toNativeSeparators(APath);
        FHandle = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (FHandle < 0) {
            if (errno == ENOENT)
                return;
            throw EFileError(TExportTarget::tr("Cannot open the file \"%1\" to replace it: %2.")
                                 .arg(Name, SystemReason(errno)));
        }
        int Error = ::flock(FHandle, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (Error == 0) {
            struct flock Range {};
            Range.l_type = F_WRLCK;
            Range.l_whence = SEEK_SET;
            // A read-only descriptor cannot take a write record lock; test for one.
            if (::fcntl(FHandle, F_OFD_GETLK, &Range) != 0)
                Error = errno;
            else if (Range.l_type != F_UNLCK)
                Error = EAGAIN;
        }
        if (Error == 0)
            return;
        ::close(FHandle);
        FHandle = -1;
        if (Error == EWOULDBLOCK || Error == EAGAIN || Error == EACCES)
            throw EFileError(
                TExportTarget::tr("Cannot replace the file \"%1\": another program is using it "
                                  "(%2).")
                    .arg(Name, SystemReason(Error)));
        throw EFileError(TExportTarget::tr("Cannot lock the file \"%1\" to replace it: %2.")
                             .arg(Name, SystemReason(Error)));
    }
    ~TTargetLock() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TTargetLock(const TTargetLock&) = delete;
    TTargetLock& operator=(const TTargetLock&) = delete;

private:
    int FHandle = -1;
};

} // namespace

QString ResolveExportTarget(const QString& AFileName) {
    QString Path = QDir::cleanPath(QFileInfo(AFileName).absoluteFilePath());
    // A loop of links ends somewhere rather than never.
    for (int Links = 0; Links < 40; ++Links) {
        const QFileInfo Info(Path);
        if (!Info.isSymLink())
            break;
        Path = QDir::cleanPath(Info.symLinkTarget());
    }
    return Path;
}

QString ExportPartFile(const QString& ATarget) {
    return ATarget + QStringLiteral(".part");
}

void ReplaceExportTarget(const QString& AWrittenFile, const QString& ATargetFile) {
    const QString Target = ResolveExportTarget(ATargetFile);
    const TTargetLock Lock(Target);
    if (::rename(QFile::encodeName(AWrittenFile).constData(),
                 QFile::encodeName(Target).constData()) != 0) {
        const int Error = errno;
        throw EFileError(TExportTarget::tr("Cannot replace the file \"%1\" with \"%2\": %3.")
                             .arg(QDir::toNativeSeparators(Target),
                                  QDir::toNativeSeparators(AWrittenFile), SystemReason(Error)));
    }
}

} // namespace orvanta
