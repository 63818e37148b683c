#include "ExportTarget.h"

#include "Errors.h"
#include "FileCalls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

} // namespace

TTargetLock::TTargetLock(const QString& APath) {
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
        throw EFileError(TExportTarget::tr("Cannot replace the file \"%1\": another program is using it "
                            "(%2).")
                             .arg(Name, SystemReason(Error)));
    throw EFileError(
        TExportTarget::tr("Cannot lock the file \"%1\" to replace it: %2.").arg(Name, SystemReason(Error)));
}

TTargetLock::~TTargetLock() {
    if (FHandle >= 0)
        ::close(FHandle);
}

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
    const auto Failed = [&](int AError) {
        return EFileError(TExportTarget::tr("Cannot replace the file \"%1\" with \"%2\": %3.")
                              .arg(QDir::toNativeSeparators(Target),
                                   QDir::toNativeSeparators(AWrittenFile), SystemReason(AError)));
    };
    // The new file's bytes reach the disk before its name does: a power cut
    // after the rename must not leave the target empty or short.
    {
        const int Handle =
            FileCalls().Open(QFile::encodeName(AWrittenFile).constData(), O_RDONLY | O_CLOEXEC, 0);
        if (Handle < 0)
            throw Failed(errno);
        const int Error = FileCalls().FDataSync(Handle) == 0 ? 0 : errno;
        ::close(Handle);
        if (Error != 0)
            throw Failed(Error);
    }
    if (FileCalls().Rename(QFile::encodeName(AWrittenFile).constData(),
                           QFile::encodeName(Target).constData()) != 0)
        throw Failed(errno);
    // And the rename reaches it before the caller forgets the walk (its journal).
    const QString Folder = QFileInfo(Target).absolutePath();
    const int Handle = FileCalls().Open(QFile::encodeName(Folder).constData(),
                                        O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    int Error = Handle < 0 ? errno : 0;
    if (Handle >= 0) {
        if (FileCalls().FSync(Handle) != 0)
            Error = errno;
        ::close(Handle);
    }
    // Some file systems cannot sync a folder; the rename itself has been made.
    if (Error != 0 && Error != EINVAL && Error != EROFS)
        throw EFileError(TExportTarget::tr(
                             "The file \"%1\" was replaced, but its folder \"%2\" could not be "
                             "written to disk: %3.")
                             .arg(QDir::toNativeSeparators(Target),
                                  QDir::toNativeSeparators(Folder), SystemReason(Error)));
}

bool NamesSameFile(const QString& AOutput, const QStringList& AInputs) {
    const QString Output = QDir::cleanPath(QFileInfo(AOutput).absoluteFilePath());
    struct stat OutputStatus {};
    const bool OutputExists = ::stat(QFile::encodeName(Output).constData(), &OutputStatus) == 0;
    for (const QString& Input : AInputs) {
        const QString Path = QDir::cleanPath(QFileInfo(Input).absoluteFilePath());
        if (Path == Output)
            return true;
        struct stat Status {};
        if (OutputExists && ::stat(QFile::encodeName(Path).constData(), &Status) == 0 &&
            Status.st_dev == OutputStatus.st_dev && Status.st_ino == OutputStatus.st_ino)
            return true;
    }
    return false;
}

} // namespace orvanta
