#include "PreviousExport.h"

#include "Errors.h"
#include "ExportTarget.h"
#include "FileCalls.h"
#include "RMSItemPageList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

QString TPreviousExport::NameFor(const QString& AFileName) {
    return NameWith(AFileName, u"previous");
}

QString TPreviousExport::NameWith(const QString& AFileName, QStringView AMark) {
    const QFileInfo Info(AFileName);
    const QString Suffix = Info.suffix();
    const QString Name = Info.completeBaseName() + u'.' + AMark
                         + (Suffix.isEmpty() ? QString() : u'.' + Suffix);
    const qsizetype Slash = AFileName.lastIndexOf(u'/');
    return Slash < 0 ? Name : AFileName.left(Slash + 1) + Name;
}

TPreviousExport TPreviousExport::Keep(const QString& AFileName) {
    TPreviousExport Result;
    // The file a link leads to, by the rule the replacement follows: a link
    // another user planted must not have a file of theirs copied here.
    const QString FullName = ResolveExportTarget(QFileInfo(AFileName).absoluteFilePath());
    struct stat Status;
    // Only a file has content to keep; a device or a folder is left to the writer.
    if (::stat(QFile::encodeName(FullName).constData(), &Status) != 0 || !S_ISREG(Status.st_mode))
        return Result;

    Result.FileName = NameFor(QFileInfo(AFileName).absoluteFilePath());
    try {
        TRMSItemPageList::CheckFileName(Result.FileName);
    } catch (const EFileError& Error) {
        Result.Outcome = TOutcome::NameRefused;
        Result.Reason = Error.Message();
        return Result;
    }

    // Locked as a replacement locks it: a rename or a copy would not see another
    // program's lock, and the walk would replace the file under it. Read-only: a
    // file the user may not write is still replaced (a rename needs no write
    // permission on it), and kept.
    const TTargetLock Locked(FullName);
    const auto Failed = [&](const QString& AReason) {
        return EFileError(tr("Cannot keep the previous export \"%1\" as \"%2\": %3.")
                              .arg(QDir::toNativeSeparators(FullName),
                                   QDir::toNativeSeparators(Result.FileName), AReason));
    };
    if (Locked.Handle() < 0)
        return TPreviousExport();

    // Written beside it under a name of its own (O_EXCL, so nothing another user
    // made there is written into), made durable and renamed over the old copy,
    // then its folder synced: the copy is whole or not there, also after a power
    // cut, and it reaches the disk before the file it copies is replaced.
    const QByteArray Final = QFile::encodeName(Result.FileName);
    QByteArray Staged;
    int Copy = -1;
    for (int Try = 0; Copy < 0 && Try < 16; ++Try) {
        Staged = Final + '.' +
                 QByteArray::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
        Copy = FileCalls().Open(Staged.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Copy < 0 && errno != EEXIST)
            break;
    }
    if (Copy < 0)
        throw Failed(QString::fromLocal8Bit(std::strerror(errno)));
    // Whatever fails from here leaves no partial copy behind.
    const auto FailedCopy = [&](int AError) {
        ::close(Copy);
        FileCalls().Unlink(Staged.constData());
        return Failed(QString::fromLocal8Bit(std::strerror(AError)));
    };
    QByteArray Buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t Count = ::read(Locked.Handle(), Buffer.data(), size_t(Buffer.size()));
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            throw FailedCopy(errno);
        if (Count == 0)
            break;
        for (ssize_t Written = 0; Written < Count;) {
            const ssize_t Now =
                FileCalls().Write(Copy, Buffer.constData() + Written, size_t(Count - Written));
            if (Now < 0 && errno == EINTR)
                continue;
            if (Now <= 0)
                throw FailedCopy(Now < 0 ? errno : ENOSPC);
            Written += Now;
        }
    }
    // Made 0600; as private as the file it copies, or as open: its mode and group.
    (void)::fchown(Copy, uid_t(-1), Status.st_gid);
    (void)FileCalls().FChmod(Copy, Status.st_mode & 07777);
    if (FileCalls().FDataSync(Copy) != 0 && errno != EINVAL && errno != EROFS)
        throw FailedCopy(errno);
    if (FileCalls().Rename(Staged.constData(), Final.constData()) != 0)
        throw FailedCopy(errno);
    ::close(Copy);
    if (const int Error = SyncFolderOf(Final.constData()))
        throw Failed(QString::fromLocal8Bit(std::strerror(Error)));
    Result.Outcome = TOutcome::Kept;
    return Result;
}

} // namespace orvanta
