#include "PreviousExport.h"

#include "Errors.h"
#include "ExportTarget.h"
#include "RMSItemPageList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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

    QFile Source;
    if (!Source.open(Locked.Handle(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw Failed(Source.errorString());
    // Written beside it under another name and renamed over the old copy: the copy
    // is whole or not there.
    QTemporaryFile Copy(Result.FileName + u".XXXXXX"_s);
    if (!Copy.open())
        throw Failed(Copy.errorString());
    QByteArray Buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 Count = Source.read(Buffer.data(), Buffer.size());
        if (Count < 0)
            throw Failed(Source.errorString());
        if (Count == 0)
            break;
        if (Copy.write(Buffer.constData(), Count) != Count)
            throw Failed(Copy.errorString());
    }
    if (!Copy.flush())
        throw Failed(Copy.errorString());
    // Made 0600; as private as the file it copies, or as open: its mode and group.
    (void)::fchown(Copy.handle(), uid_t(-1), Status.st_gid);
    (void)::fchmod(Copy.handle(), Status.st_mode & 07777);
    if (::rename(QFile::encodeName(Copy.fileName()).constData(),
                 QFile::encodeName(Result.FileName).constData()) != 0)
        throw Failed(QString::fromLocal8Bit(std::strerror(errno)));
    Copy.setAutoRemove(false);
    Result.Outcome = TOutcome::Kept;
    return Result;
}

} // namespace orvanta
