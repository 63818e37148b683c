#include "RMSItemPageList.h"

#include "Errors.h"
#include "ExportTarget.h"
#include "FileCalls.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype MaxPathLength = 260;

QString SystemReason(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

// AMessage names the file (%1) and gives the system's reason (%2).
[[noreturn]] void RaiseFileError(const QString& AMessage, const QString& AFullName, int AError) {
    throw EFileError(AMessage.arg(AFullName, SystemReason(AError)));
}

// flock tells of a foreign lock by EWOULDBLOCK, fcntl by EAGAIN or EACCES.
[[noreturn]] void RaiseLockError(const QString& AFullName, int AError) {
    if (AError == EWOULDBLOCK || AError == EAGAIN || AError == EACCES)
        throw EFileError(QCoreApplication::translate(
                             "TRMSItemPageList",
                             "Cannot open the file \"%1\": another program is using it (%2).")
                             .arg(AFullName, SystemReason(AError)));
    RaiseFileError(
        QCoreApplication::translate("TRMSItemPageList", "Cannot lock the file \"%1\": %2."),
        AFullName, AError);
}

bool IsBlank(const QString& AName) {
    for (const QChar Char : AName) {
        if (!Char.isSpace())
            return false;
    }
    return true;
}

bool HasInvalidCharacter(const QString& AName) {
    for (const QChar Char : AName) {
        const char16_t Unit = Char.unicode();
        if (Unit < 0x0020 || Unit == u'"' || Unit == u'<' || Unit == u'>' || Unit == u'|')
            return true;
    }
    return false;
}

// A colon may only stand right after a drive letter at the very start, so that a
// name keeps its meaning when the file is carried to a system that uses drives.
bool HasMisplacedColon(const QString& AName) {
    for (qsizetype i = 0; i < AName.size(); ++i) {
        if (AName[i] != u':')
            continue;
        const bool AfterDriveLetter = i == 1 && ((AName[0] >= u'A' && AName[0] <= u'Z') ||
                                                 (AName[0] >= u'a' && AName[0] <= u'z'));
        if (!AfterDriveLetter)
            return true;
    }
    return false;
}

// Closes the descriptor on every way out; Close() reports the result of a normal close.
class TFileDescriptor final {
public:
    explicit TFileDescriptor(int AHandle) : FHandle(AHandle) {}
    ~TFileDescriptor() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Handle() const { return FHandle; }
    // Hands the descriptor over to the caller.
    int Release() { return std::exchange(FHandle, -1); }
    // 0 or the error; an interrupted close has released the descriptor all the same.
    int Close() {
        const int Result = ::close(FHandle);
        FHandle = -1;
        return Result != 0 && errno != EINTR ? errno : 0;
    }

private:
    int FHandle;
};

} // namespace

TRMSItemPageList::TRMSItemPageList(const QString& AFileName)
    : FFileName(AFileName), FFullName(QFileInfo(AFileName).absoluteFilePath()) {}

QByteArray TRMSItemPageList::HeaderBytes() {
    return "\xEF\xBB\xBF" + TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
}

void TRMSItemPageList::WriteBOM(const std::function<void()>& ABeforeFirstByte) {
    Write(HeaderBytes(), true, ABeforeFirstByte);
}

void TRMSItemPageList::Add(const TRMSItemPage& ARMSItemPage) {
    Add(ARMSItemPage, nullptr);
}

void TRMSItemPageList::Add(const TRMSItemPage& ARMSItemPage, IRMSItemWalkObserver* AObserver) {
    // Encoded first and ended after: appending to the encoded bytes reuses the
    // room the encoder reserved, where appending to the text would copy it.
    QByteArray Line = ARMSItemPage.ToCSV().toUtf8();
    Line += "\r\n";
    if (AObserver)
        AObserver->LinePending(Line);
    Write(Line, false);
    FLastLine = std::move(Line);
}

void TRMSItemPageList::CheckFileName(const QString& AFileName) {
    const auto FullName = [&AFileName] { return QFileInfo(AFileName).absoluteFilePath(); };
    if (AFileName.size() >= MaxPathLength && !AFileName.startsWith(u"\\\\?\\"))
        throw EFileError(
            QCoreApplication::translate(
                "TRMSItemPageList",
                "Cannot write the file \"%1\": the path is too long (%2 characters; "
                "it must be shorter than %3).")
                .arg(FullName(), QString::number(AFileName.size()), QString::number(MaxPathLength)));
    if (HasMisplacedColon(AFileName))
        throw EFileError(
            QCoreApplication::translate(
                "TRMSItemPageList",
                "Cannot write the file \"%1\": the path format is not supported (a colon "
                "may only follow a drive letter at the start).")
                .arg(FullName()));
    if (IsBlank(AFileName))
        throw EFileError(
            QCoreApplication::translate("TRMSItemPageList",
                                        "Cannot write the file \"%1\": the file name is blank.")
                .arg(AFileName));
    if (HasInvalidCharacter(AFileName))
        throw EFileError(QCoreApplication::translate(
                             "TRMSItemPageList",
                             "Cannot write the file \"%1\": the path holds characters that are not "
                             "allowed (control characters, '\"', '<', '>' or '|').")
                             .arg(FullName()));
}

int TRMSItemPageList::OpenLocked(const QString& AFullName, int AFlags) {
    const QByteArray Name = QFile::encodeName(AFullName);
    // A file that is new is made by this call alone, the owner's only, and never
    // at the end of a symbolic link that points nowhere yet.
    int Handle = FileCalls().Open(Name.constData(), (AFlags & ~O_CREAT) | O_CLOEXEC, 0);
    if (Handle < 0 && errno == ENOENT && (AFlags & O_CREAT)) {
        Handle = FileCalls().Open(Name.constData(), AFlags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Its name on the disk too, as the journal's: a power cut during the walk
        // must not lose the file its journal goes on from.
        if (Handle >= 0)
            (void)SyncFolderOf(Name.constData());
        // Made by another meanwhile, or a symbolic link to a file yet to be
        // made, which is made where the kernel itself follows the link.
        if (Handle < 0 && errno == EEXIST)
            Handle = FileCalls().Open(Name.constData(), AFlags | O_CLOEXEC, 0600);
    }
    TFileDescriptor File(Handle);
    if (File.Handle() < 0) {
        const int Error = errno;
        // A missing folder is told apart from other reasons: only then is there no
        // file to create at all.
        const QString Folder = QFileInfo(AFullName).absolutePath();
        struct stat FolderStatus;
        if ((AFlags & O_CREAT) && (Error == ENOENT || Error == ENOTDIR) &&
            (::stat(QFile::encodeName(Folder).constData(), &FolderStatus) != 0 ||
             !S_ISDIR(FolderStatus.st_mode)))
            throw EFileError(
                QCoreApplication::translate(
                    "TRMSItemPageList",
                    "Cannot create the file \"%1\": the folder \"%2\" does not exist (%3).")
                    .arg(AFullName, Folder, SystemReason(Error)));
        RaiseFileError(
            QCoreApplication::translate("TRMSItemPageList", "Cannot open the file \"%1\": %2."),
            AFullName, Error);
    }
    // "No sharing": another program that holds the file locked makes this call fail
    // rather than wait. Programs lock with flock or with record locks (fcntl,
    // lockf), and neither kind sees the other, so both are taken. The record lock
    // belongs to this open file description, not to the process, so no other
    // descriptor of ours can drop it.
    // An export's file, held locked by it for the whole export: locked already.
    if (TPartLock::Held(File.Handle()))
        return File.Release();
    if (FileCalls().Flock(File.Handle(), LOCK_EX | LOCK_NB) != 0)
        RaiseLockError(AFullName, errno);
    struct flock Range {};
    Range.l_type = F_WRLCK;
    Range.l_whence = SEEK_SET; // from the start to beyond any end
    if (FileCalls().FcntlLock(File.Handle(), F_OFD_SETLK, &Range) != 0)
        RaiseLockError(AFullName, errno);
    return File.Release();
}

void TRMSItemPageList::Write(const QByteArray& ABytes, bool ATruncate,
                             const std::function<void()>& ABeforeFirstByte) const {
    CheckFileName(FFileName);

    // Appends go through O_APPEND, which puts every write at the end of the file.
    // Only the start makes the file; a line goes into the file the walk began.
    const auto Replaced = [this] {
        return EFileError(QCoreApplication::translate(
                              "TRMSItemPageList",
                              "Cannot write to the file \"%1\": another file stands under its "
                              "name now, or none (the walk's file was renamed, removed or "
                              "replaced since the walk began writing it). Put the walk's file "
                              "back under that name to go on, or start a new walk.")
                              .arg(FFullName));
    };
    const int Flags = ATruncate ? O_RDWR | O_CREAT
                      : FBound  ? O_RDWR | O_APPEND
                                : O_RDWR | O_APPEND | O_CREAT;
    int Handle = -1;
    try {
        Handle = OpenLocked(FFullName, Flags);
    } catch (const EFileError&) {
        struct stat Named;
        if (!ATruncate && FBound && ::stat(QFile::encodeName(FFullName).constData(), &Named) != 0) {
            const int Error = errno;
            const QString Folder = QFileInfo(FFullName).absolutePath();
            if (::stat(QFile::encodeName(Folder).constData(), &Named) != 0)
                throw EFileError(QCoreApplication::translate(
                                     "TRMSItemPageList",
                                     "Cannot write to the file \"%1\": the folder \"%2\" does "
                                     "not exist (%3).")
                                     .arg(FFullName, Folder, SystemReason(Error)));
            throw Replaced();
        }
        throw;
    }
    TFileDescriptor File(Handle);
    struct stat Opened;
    if (::fstat(File.Handle(), &Opened) != 0)
        RaiseFileError(
            QCoreApplication::translate("TRMSItemPageList", "Cannot examine the file \"%1\": %2."),
            FFullName, errno);
    if (!ATruncate && FBound &&
        (quint64(Opened.st_dev) != FDevice || quint64(Opened.st_ino) != FInode))
        throw Replaced();

    if (ABeforeFirstByte)
        ABeforeFirstByte();
    if (ATruncate) {
        // Emptied only once the lock is held (O_TRUNC would cut a file that another
        // program holds). Devices and pipes have no length to cut.
        struct stat Status;
        if (::fstat(File.Handle(), &Status) != 0)
            RaiseFileError(QCoreApplication::translate("TRMSItemPageList",
                                                       "Cannot examine the file \"%1\": %2."),
                           FFullName, errno);
        // The emptied file reaches the disk before anything else of the walk: after a
        // power cut its old content never shows again among the walk's lines.
        if (S_ISREG(Status.st_mode) &&
            (FileCalls().FTruncate(File.Handle(), 0) != 0 ||
             (Status.st_size > 0 && FileCalls().FDataSync(File.Handle()) != 0)))
            RaiseFileError(QCoreApplication::translate("TRMSItemPageList",
                                                       "Cannot empty the file \"%1\": %2."),
                           FFullName, errno);
    }

    const char* Data = ABytes.constData();
    qsizetype Written = 0;
    while (Written < ABytes.size()) {
        const ssize_t Count =
            FileCalls().Write(File.Handle(), Data + Written, size_t(ABytes.size() - Written));
        if (Count > 0) {
            Written += Count;
            continue;
        }
        if (Count < 0 && errno == EINTR)
            continue;
        const QString Reason =
            Count < 0 ? SystemReason(errno)
                      : QCoreApplication::translate("TRMSItemPageList",
                                                    "the file system takes no more bytes");
        QString Message =
            QCoreApplication::translate("TRMSItemPageList", "Cannot write to the file \"%1\": %2.")
                .arg(FFullName, Reason);
        // Cut back, so that the next line does not run into half of this one. The
        // writes ended at the file's end, so the length before them lies Written
        // bytes back.
        if (Written > 0) {
            const off_t End = ::lseek(File.Handle(), 0, SEEK_CUR);
            if (End < 0 || FileCalls().FTruncate(File.Handle(), End - Written) != 0)
                Message += QLatin1Char(' ') +
                           QCoreApplication::translate(
                               "TRMSItemPageList",
                               "Part of the line stays in the file and could not be removed: %1.")
                               .arg(SystemReason(errno));
        }
        throw EFileError(Message);
    }

    // Every write went to the file's end, so the position is its length.
    const off_t Length = ::lseek(File.Handle(), 0, SEEK_CUR);
    if (const int Error = File.Close())
        RaiseFileError(
            QCoreApplication::translate("TRMSItemPageList", "Cannot close the file \"%1\": %2."),
            FFullName, Error);
    FFileLength = Length;
    if (ATruncate) {
        FDevice = quint64(Opened.st_dev);
        FInode = quint64(Opened.st_ino);
        FBound = true;
    }
}

void TRMSItemPageList::BindToCurrentFile() {
    struct stat Status;
    if (::stat(QFile::encodeName(FFullName).constData(), &Status) != 0)
        return;
    FDevice = quint64(Status.st_dev);
    FInode = quint64(Status.st_ino);
    FBound = true;
}

} // namespace orvanta
