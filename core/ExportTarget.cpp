/*
 * Replaces files by writing a new one beside the target and renaming it over the name. Names first
 * pass through ResolveExportTarget, which follows links one at a time and refuses some.
 * CreateExportPart gives a walk its locked file and TStagedFile stages bytes already in memory;
 * ReplaceExportTarget then locks the target, syncs the new file, renames it and syncs the folder.
 * TPartLock objects share a process-wide set of held files behind a mutex, which Held reads.
 */
#include "ExportTarget.h"

#include "Errors.h"
#include "FileCalls.h"
#include "PreviousExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <mutex>
#include <set>
#include <utility>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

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
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. Read access is
    // enough for flock, fstat and the lock test.
    FHandle = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (FHandle < 0) {
        if (errno == ENOENT)
            return;
        throw EFileError(TExportTarget::tr("Cannot open the file \"%1\" to replace it: %2.")
                             .arg(Name, SystemReason(errno)));
    }
    // flock and record locks are separate kinds on local Linux file systems, so passing one says
    // nothing about the other. Error keeps the first failure.
    int Error = ::flock(FHandle, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (Error == 0) {
        // The zeroed fields matter: l_start and l_len of 0 cover the whole file however long it
        // grows, and F_OFD_GETLK requires l_pid to be 0. The call writes a conflicting lock into
        // Range, or sets l_type to F_UNLCK when there is none.
        struct flock Range {};
        Range.l_type = F_WRLCK;
        Range.l_whence = SEEK_SET;
        // A read-only descriptor cannot take a write record lock; test for one.
        if (::fcntl(FHandle, F_OFD_GETLK, &Range) != 0)
            Error = errno;
        else if (Range.l_type != F_UNLCK)
            Error = EAGAIN;
    }
    // A constructor that throws gets no destructor call, so the descriptor is closed by hand
    // below.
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

namespace {

using TFileKey = std::pair<unsigned long long, unsigned long long>;

std::mutex& HeldMutex() {
    static std::mutex Mutex;
    return Mutex;
}

// The files (device, inode) TPartLocks of this process hold.
std::multiset<TFileKey>& HeldFiles() {
    static std::multiset<TFileKey> Files;
    return Files;
}

} // namespace

TPartLock::TPartLock(const QString& APartFile) {
    // The record lock taken in Lock needs write access. O_NOFOLLOW makes a link fail, and
    // O_NONBLOCK makes a FIFO without a reader fail instead of waiting; a failure leaves an object
    // that holds nothing.
    FHandle = FileCalls().Open(QFile::encodeName(APartFile).constData(),
                               O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (FHandle >= 0)
        Lock(APartFile);
}

// The object owns AHandle from here on: Lock closes it on refusal too, so the caller must not
// close it after a throw.
TPartLock::TPartLock(const QString& APartFile, int AHandle) : FHandle(AHandle) {
    Lock(APartFile);
}

// Takes both locks on FHandle and enters the file in the shared set once both succeeded. Otherwise
// FHandle is closed and set to -1, so the destructor finds nothing to release.
void TPartLock::Lock(const QString& APartFile) {
    struct stat Status;
    int Error = ::fstat(FHandle, &Status) == 0 ? 0 : errno;
    if (Error == 0 && S_ISREG(Status.st_mode)) {
        if (FileCalls().Flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
            Error = errno;
        } else {
            // Unlike a classic record lock, this one belongs to the open file description: closing
            // another descriptor of the same file in this process does not drop it.
            struct flock Range {};
            Range.l_type = F_WRLCK;
            Range.l_whence = SEEK_SET; // from the start to beyond any end
            if (FileCalls().FcntlLock(FHandle, F_OFD_SETLK, &Range) != 0)
                Error = errno;
        }
    } else if (Error == 0) {
        // Not a file to write a walk into: left to what comes next to refuse.
        ::close(FHandle);
        FHandle = -1;
        return;
    }
    if (Error != 0) {
        ::close(FHandle);
        FHandle = -1;
        const QString Name = QDir::toNativeSeparators(APartFile);
        if (Error == EWOULDBLOCK || Error == EAGAIN || Error == EACCES)
            throw EFileError(TExportTarget::tr("Cannot write the file \"%1\": another export "
                                               "or another program is writing it (%2). Let it "
                                               "end first, or export to another file.")
                                 .arg(Name, SystemReason(Error)));
        throw EFileError(TExportTarget::tr("Cannot lock the file \"%1\" to replace it: %2.")
                             .arg(Name, SystemReason(Error)));
    }
    // Device and inode identify the file even after a rename; the destructor needs the same pair
    // to take the entry out.
    FDevice = Status.st_dev;
    FInode = Status.st_ino;
    const std::lock_guard Guard(HeldMutex());
    HeldFiles().insert({FDevice, FInode});
}

TPartLock::~TPartLock() {
    if (FHandle < 0)
        return;
    {
        // The entry goes before the descriptor is closed, so that Held does not answer yes for a
        // lock already released.
        const std::lock_guard Guard(HeldMutex());
        const auto Held = HeldFiles().find({FDevice, FInode});
        if (Held != HeldFiles().end())
            HeldFiles().erase(Held);
    }
    ::close(FHandle);
}

bool TPartLock::Held(int AHandle) {
    struct stat Status;
    if (::fstat(AHandle, &Status) != 0)
        return false;
    const std::lock_guard Guard(HeldMutex());
    return HeldFiles().count({Status.st_dev, Status.st_ino}) != 0;
}

namespace {

QByteArray Encoded(const QString& APath) {
    return QFile::encodeName(APath);
}

QString Native(const QString& APath) {
    return QDir::toNativeSeparators(APath);
}

// The folder APath lies in, and its last name.
QString FolderOf(const QString& APath) {
    // "/a/b" gives "/a"; "/a" has its slash at 0 and gives "/", as does a name without a slash
    // (-1).
    const qsizetype Slash = APath.lastIndexOf(u'/');
    return Slash <= 0 ? QStringLiteral("/") : APath.left(Slash);
}

// Whether a link (ALink, lstat) in the folder AFolder (stat) may be followed.
bool MayFollow(const struct stat& ALink, const struct stat& AFolder) {
    // The link's own owner counts, not its target's. In a folder of mode 1777 owned by uid 0 the
    // mask leaves 1002, so user 1000 may not follow a link of uid 1001 but may follow one of uid
    // 0. With mode 0755 the mask leaves 0 and the owner does not matter.
    return ALink.st_uid == ::geteuid() || (AFolder.st_mode & (S_ISVTX | S_IWOTH)) == 0 ||
           ALink.st_uid == AFolder.st_uid;
}

QString ReadLink(const QString& APath) {
    QByteArray Buffer(4096, Qt::Uninitialized);
    // readlink cuts a long target short without an error. A count that fills the buffer may be
    // such a cut, so it gives an empty result, as a failure does, rather than a wrong name.
    const ssize_t Count = ::readlink(Encoded(APath).constData(), Buffer.data(), Buffer.size());
    if (Count < 0 || Count >= Buffer.size())
        return QString();
    return QFile::decodeName(Buffer.left(Count));
}

// The file AWritten (a descriptor) is to replace the file AReplaced (stat):
// it takes its mode, and its group where the user may give it.
void TakeModeOf(int AWritten, const struct stat& AReplaced) {
    // The group first: a change of group may clear the set-ID bits again.
    (void)::fchown(AWritten, uid_t(-1), AReplaced.st_gid);
    (void)::fchmod(AWritten, AReplaced.st_mode & 07777);
}

} // namespace

// Pending holds the names still to walk, Done the path walked so far. With /home/a/l pointing to
// ../b/x, Done is /home/a when l is read, Pending becomes .., b, x, and the result is /home/b/x. A
// name that does not exist is taken as it is.
QString ResolveExportTarget(const QString& AFileName, QString* ARefused) {
    // Name by name from the root, as the kernel resolves a path, so that a link
    // to a folder is held to the rule as a link to the file is.
    QStringList Pending = QDir::cleanPath(QFileInfo(AFileName).absoluteFilePath())
                              .split(u'/', Qt::SkipEmptyParts);
    QString Done; // resolved so far; empty: the root
    const auto Rest = [&](const QString& APath) {
        return Pending.isEmpty() ? APath : APath + u'/' + Pending.join(u'/');
    };
    // A loop of links ends somewhere rather than never.
    int Links = 0;
    while (!Pending.isEmpty()) {
        const QString Name = Pending.takeFirst();
        if (Name == u"."_s)
            continue;
        if (Name == u".."_s) {
            Done = Done.isEmpty() ? Done : FolderOf(Done);
            // FolderOf gives "/" for a path such as /usr. The root is kept as an empty Done, so
            // that appending a slash and a name does not double the slash.
            if (Done == u"/"_s)
                Done.clear();
            continue;
        }
        const QString Path = Done + u'/' + Name;
        struct stat Link;
        // The count rises only for links, as the earlier tests stop the evaluation otherwise.
        // After 40 links a further one is taken as a plain name, so a link to itself ends as its
        // own path.
        if (::lstat(Encoded(Path).constData(), &Link) != 0 || !S_ISLNK(Link.st_mode) ||
            ++Links > 40) {
            Done = Path;
            continue;
        }
        const QString Folder = Done.isEmpty() ? u"/"_s : Done;
        struct stat FolderStatus;
        if (::stat(Encoded(Folder).constData(), &FolderStatus) == 0 &&
            !MayFollow(Link, FolderStatus)) {
            if (ARefused)
                *ARefused =
                    TExportTarget::tr("The symbolic link \"%1\" is not followed: it belongs "
                                      "neither to you nor to the owner of its folder \"%2\", "
                                      "which others may write to (a shared folder). Another "
                                      "user may have put it there; remove it, or name the file "
                                      "it points to.")
                        .arg(Native(Path), Native(Folder));
            return Rest(Path);
        }
        const QString Target = ReadLink(Path);
        // A link that names no path the kernel still resolves (a descriptor
        // under /proc): the link is the name to use.
        const QString Next =
            QDir::cleanPath(Target.startsWith(u'/') ? Target : Folder + u'/' + Target);
        struct stat Status;
        // Suppose /proc/7/fd/1 reads pipe:[52]: no such name exists in its folder, yet stat
        // through the link succeeds, so the link is kept. For an ordinary dangling link both calls
        // fail, and it is followed to the name still to be made.
        if (Target.isEmpty() || (Pending.isEmpty() &&
                                 ::lstat(Encoded(Next).constData(), &Status) != 0 &&
                                 ::stat(Encoded(Path).constData(), &Status) == 0)) {
            Done = Path;
            continue;
        }
        if (Target.startsWith(u'/'))
            Done.clear();
        // The target's names are queued rather than joined to Done, so links within the target
        // meet the same ownership rule.
        Pending = Target.split(u'/', Qt::SkipEmptyParts) + Pending;
    }
    return Done.isEmpty() ? u"/"_s : Done;
}

QString ResolveExportTarget(const QString& AFileName) {
    QString Refused;
    const QString Path = ResolveExportTarget(AFileName, &Refused);
    if (!Refused.isEmpty())
        throw EFileError(Refused);
    return Path;
}

void CheckExportTarget(const QString& AFileName) {
    const QString Target = ResolveExportTarget(AFileName);
    struct stat Status;
    if (::stat(Encoded(Target).constData(), &Status) == 0 && !S_ISREG(Status.st_mode))
        throw EFileError(TExportTarget::tr("Cannot export to \"%1\": it is not a regular file "
                                           "(a folder, a device or a pipe), which an export "
                                           "cannot replace.")
                             .arg(Native(Target)));
}

void CheckExportFiles(const QString& AFileName, const QString& AReportFile) {
    CheckExportTarget(AFileName);
    if (AReportFile.isEmpty())
        return;
    // Called for its refusal alone: NamesSameFile resolves the name again, but without raising.
    ResolveExportTarget(AReportFile);
    const QString Target = ResolveExportTarget(AFileName);
    const QStringList Guarded{AFileName, Target, ExportPartFile(Target),
                              TPreviousExport::NameFor(QFileInfo(AFileName).absoluteFilePath()),
                              TPreviousExport::NameFor(Target)};
    if (NamesSameFile(AReportFile, Guarded))
        throw EFileError(
            TExportTarget::tr("The change report \"%1\" would overwrite the export \"%2\" or a "
                              "file it keeps beside it (its .part or .previous file): name "
                              "another file with --changes.")
                .arg(Native(QFileInfo(AReportFile).absoluteFilePath()),
                     Native(QFileInfo(AFileName).absoluteFilePath())));
}

std::unique_ptr<TPartLock> CreateExportPart(const QString& APartFile) {
    const QByteArray Name = Encoded(APartFile);
    const auto Refused = [&] {
        return EFileError(TExportTarget::tr("The file \"%1\" is there already and is not a walk "
                                            "of this export's (a link, another user's file, or "
                                            "a file with another name too): it is left alone, "
                                            "and nothing is written into it. Remove it, or "
                                            "export to another folder.")
                              .arg(Native(APartFile)));
    };
    struct stat Status;
    if (::lstat(Name.constData(), &Status) == 0) {
        if (!S_ISREG(Status.st_mode) || Status.st_uid != ::geteuid() || Status.st_nlink != 1)
            throw Refused();
        // Another export writing it holds it locked.
        {
            // Serves as a test: the constructor raises when another program holds the file, and
            // the lock ends at the brace.
            const TTargetLock Lock(APartFile);
        }
        if (FileCalls().Unlink(Name.constData()) != 0 && errno != ENOENT)
            throw EFileError(TExportTarget::tr("Cannot remove the file \"%1\" an earlier walk "
                                               "left: %2.")
                                 .arg(Native(APartFile), SystemReason(errno)));
    }
    const int Handle = FileCalls().Open(Name.constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Handle < 0) {
        if (errno == EEXIST)
            throw Refused();
        throw EFileError(TExportTarget::tr("Cannot create the file \"%1\": %2.")
                             .arg(Native(APartFile), SystemReason(errno)));
    }
    auto Lock = std::make_unique<TPartLock>(APartFile, Handle);
    // Removed and made again by another export before the lock: not this one's.
    struct stat Named;
    // The name must still lead to the inode behind Handle; otherwise the walk would fill a file
    // that no longer has this name, and a later rename would take another one. Held is false when
    // TPartLock let the descriptor go.
    if (::lstat(Name.constData(), &Named) != 0 || !TPartLock::Held(Handle) ||
        ::fstat(Handle, &Status) != 0 || Named.st_ino != Status.st_ino ||
        Named.st_dev != Status.st_dev)
        throw Refused();
    return Lock;
}

// For a missing or regular target the bytes are written beside it now, so a lack of space or
// rights shows before Commit. For a device or a pipe they wait in FBytes, and the empty FStaged
// tells Commit so.
TStagedFile::TStagedFile(const QString& AFileName, const QByteArray& ABytes)
    : FFileName(AFileName), FTarget(ResolveExportTarget(AFileName)) {
    const auto Failed = [&](const QString& AReason) {
        return EFileError(TExportTarget::tr("Cannot write the file \"%1\": %2.")
                              .arg(Native(QFileInfo(FFileName).absoluteFilePath()), AReason));
    };
    struct stat Status;
    const bool Exists = ::stat(Encoded(FTarget).constData(), &Status) == 0;
    if (Exists && S_ISDIR(Status.st_mode))
        throw Failed(SystemReason(EISDIR));
    if (Exists && !S_ISREG(Status.st_mode)) {
        FBytes = ABytes;
        return;
    }
    // O_EXCL under a random name: nothing another user made can be written into.
    QTemporaryFile Staged(FTarget + u".XXXXXX"_s);
    if (!Staged.open())
        throw Failed(Staged.errorString());
    // Set while the file is still empty; Commit sets both again through ReplaceExportTarget, from
    // the target as it is then.
    if (Exists)
        TakeModeOf(Staged.handle(), Status);
    if (Staged.write(ABytes) != ABytes.size() || !Staged.flush())
        throw Failed(Staged.errorString());
    // Until here a throw lets QTemporaryFile remove the file; from here this object's destructor
    // does it through FStaged.
    Staged.setAutoRemove(false);
    FStaged = Staged.fileName();
}

TStagedFile::~TStagedFile() {
    if (!FStaged.isEmpty())
        ::unlink(Encoded(FStaged).constData());
}

void TStagedFile::Commit() {
    if (!FStaged.isEmpty()) {
        ReplaceExportTarget(FStaged, FTarget);
        // Cleared only after success, so that a throw leaves the staged file to the destructor. If
        // the rename was already made, the unlink finds nothing under that name.
        FStaged.clear();
        return;
    }
    const auto Failed = [&](int AError) {
        return EFileError(TExportTarget::tr("Cannot write the file \"%1\": %2.")
                              .arg(Native(QFileInfo(FFileName).absoluteFilePath()),
                                   SystemReason(AError)));
    };
    // Never created: what is there was checked to be a device or a pipe.
    const int Handle = ::open(Encoded(FTarget).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (Handle < 0)
        throw Failed(errno);
    struct stat Status;
    // A regular file may have taken the device's place since the constructor looked; writing here
    // would overwrite it in place, so it is refused.
    if (::fstat(Handle, &Status) != 0 || S_ISREG(Status.st_mode)) {
        ::close(Handle);
        throw Failed(EEXIST);
    }
    qsizetype Written = 0;
    // write may take only part of the bytes: of 10000 with 4096 taken, the next call starts at
    // offset 4096 with 5904 left. After EINTR the call is repeated from the same offset.
    while (Written < FBytes.size()) {
        const ssize_t Count =
            ::write(Handle, FBytes.constData() + Written, size_t(FBytes.size() - Written));
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0) {
            // A count of 0 sets no errno, so ENOSPC is reported and the loop ends instead of
            // spinning. The code is saved because close may change errno.
            const int Error = Count < 0 ? errno : ENOSPC;
            ::close(Handle);
            throw Failed(Error);
        }
        Written += Count;
    }
    ::close(Handle);
}

void WriteWholeFile(const QString& AFileName, const QByteArray& ABytes) {
    TStagedFile(AFileName, ABytes).Commit();
}

QString ExportPartFile(const QString& ATarget) {
    return ATarget + QStringLiteral(".part");
}

void ReplaceExportTarget(const QString& AWrittenFile, const QString& ATargetFile) {
    const QString Target = ResolveExportTarget(ATargetFile);
    // Lives until the function returns, so the old file stays locked across the rename.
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
        // A file replaced keeps its mode: a file made private stays private.
        struct stat Replaced;
        // With no old file the lock's handle is -1, and the written file keeps the mode it was
        // made with.
        if (Lock.Handle() >= 0 && ::fstat(Lock.Handle(), &Replaced) == 0)
            TakeModeOf(Handle, Replaced);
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
    // A rename changes the folder's entries, so the folder is what has to be synced. The
    // replacement already stands here, hence the separate message for a failure.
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

namespace {

// A name as the kernel finds it: the file when it exists, else its folder and
// its last name.
struct TNameIdentity {
    // File and Folder mean something only when the flag before each is true. Path must stay
    // declared before Name, which is computed from it.
    QString Path;
    bool Exists = false;
    struct stat File {};
    bool FolderExists = false;
    struct stat Folder {};
    QString Name;

    // The nullptr keeps a link that may not be followed from raising; its own path is then
    // compared.
    explicit TNameIdentity(const QString& AName)
        : Path(ResolveExportTarget(AName, nullptr)), Name(Path.mid(Path.lastIndexOf(u'/') + 1)) {
        Exists = ::stat(Encoded(Path).constData(), &File) == 0;
        FolderExists = ::stat(Encoded(FolderOf(Path)).constData(), &Folder) == 0;
    }

    bool operator==(const TNameIdentity& AOther) const {
        if (Path == AOther.Path)
            return true;
        // Two existing files are decided by device and inode alone, so hard links count as one
        // file. If either is missing, folder and last name decide: one folder mounted at two paths
        // still matches for the same last name.
        if (Exists && AOther.Exists)
            return File.st_dev == AOther.File.st_dev && File.st_ino == AOther.File.st_ino;
        return FolderExists && AOther.FolderExists && Name == AOther.Name &&
               Folder.st_dev == AOther.Folder.st_dev && Folder.st_ino == AOther.Folder.st_ino;
    }
};

} // namespace

bool NamesSameFile(const QString& AOutput, const QStringList& AInputs) {
    const TNameIdentity Output(AOutput);
    return std::any_of(AInputs.cbegin(), AInputs.cend(),
                       [&](const QString& AInput) { return TNameIdentity(AInput) == Output; });
}

} // namespace orvanta
