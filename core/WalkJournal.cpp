#include "WalkJournal.h"

#include "Errors.h"
#include "FileCalls.h"
#include "WalkJournalFormat.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

namespace {

// AFolder and the folders it is in, as far as they are missing: the owner's only.
bool MakeFolder(const QString& AFolder) {
    const QString Path = QDir::cleanPath(QDir(AFolder).absolutePath());
    for (qsizetype At = 1; At <= Path.size(); ++At) {
        if (At < Path.size() && Path[At] != u'/')
            continue;
        const QByteArray Part = QFile::encodeName(Path.first(At));
        if (FileCalls().MkDir(Part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(Path).isDir();
}

} // namespace

QString TWalkJournal::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/walks"_s;
}

QString TWalkJournal::JournalPath(const QString& AFolder, const QString& AOutputFile) {
    // Named after the output file's path with links resolved, so that two names of
    // one file share one journal and one lock.
    const QFileInfo Info(AOutputFile);
    QString Canonical = Info.canonicalFilePath();
    if (Canonical.isEmpty()) {
        const QString Folder = QFileInfo(Info.absolutePath()).canonicalFilePath();
        Canonical = (Folder.isEmpty() ? Info.absolutePath() : Folder) + u'/' + Info.fileName();
    }
    const QByteArray Key =
        QCryptographicHash::hash(Canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return AFolder + u'/' + QString::fromLatin1(Key) + JournalSuffix;
}

QString TWalkJournal::MoveAside(const QString& AJournalPath, const QString& AReason) {
    const QByteArray From = QFile::encodeName(AJournalPath);
    const QString Stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    QString Path;
    // Never over another file moved aside in the same second.
    for (int Attempt = 1;; ++Attempt) {
        Path = AJournalPath + u'.' + AReason + u'-' + Stamp +
               (Attempt > 1 ? u'-' + QString::number(Attempt) : QString()) + AsideSuffix;
        if (FileCalls().RenameAt2(From.constData(), QFile::encodeName(Path).constData(),
                                  RENAME_NOREPLACE) == 0)
            break;
        int Error = errno;
        if (Error == EINVAL || Error == ENOSYS) {
            // A file system without the flag: the name was checked a moment ago.
            if (QFileInfo::exists(Path))
                Error = EEXIST;
            else if (FileCalls().Rename(From.constData(), QFile::encodeName(Path).constData()) == 0)
                break;
            else
                Error = errno;
        }
        if (Error != EEXIST || Attempt >= 100)
            RaiseJournalError(tr("Cannot move the walk journal \"%1\" aside: %2."), AJournalPath,
                              Error);
    }
    // The newest first: a rename is the last change of a file's status; within
    // the clock's step, the time and number in the name tell.
    const QFileInfo Info(AJournalPath);
    struct TAside {
        QString Path;
        qint64 Changed = 0;
        QString Stamp;
        int Attempt = 1;
    };
    static const QRegularExpression StampPattern(u"-(\\d{8}T\\d{6}Z)(?:-(\\d+))?\\.aside$"_s);
    std::vector<TAside> Asides;
    const QFileInfoList Entries =
        QDir(Info.absolutePath()).entryInfoList({u"*"_s + AsideSuffix}, QDir::Files);
    for (const QFileInfo& Entry : Entries) {
        struct stat Status;
        if (::stat(QFile::encodeName(Entry.filePath()).constData(), &Status) != 0)
            continue;
        const QRegularExpressionMatch Match = StampPattern.match(Entry.fileName());
        Asides.push_back({Entry.filePath(),
                          qint64(Status.st_ctim.tv_sec) * 1000000000 + Status.st_ctim.tv_nsec,
                          Match.captured(1), Match.hasCaptured(2) ? Match.captured(2).toInt() : 1});
    }
    std::sort(Asides.begin(), Asides.end(), [](const TAside& A, const TAside& B) {
        return std::tie(A.Changed, A.Stamp, A.Attempt) > std::tie(B.Changed, B.Stamp, B.Attempt);
    });
    for (size_t i = KeptAsides; i < Asides.size(); ++i) {
        if (Asides[i].Path != Path)
            (void)FileCalls().Unlink(QFile::encodeName(Asides[i].Path).constData());
    }
    return Path;
}

// Opens the journal at APath and locks it for good. The lock belongs to the open
// file, so a second open in this process is refused as one in another process
// is. A journal removed or replaced between the open and the lock is opened
// again, so that the lock always holds the file the name stands for. -1 with
// *ABusy set when another walk holds it, -1 when it is missing and not to be made.
int TWalkJournal::OpenLocked(const QString& APath, bool ACreate, bool* ABusy) {
    const QByteArray Name = QFile::encodeName(APath);
    *ABusy = false;
    for (;;) {
        // A journal that is new is made by this call alone, the owner's only.
        int Handle = FileCalls().Open(Name.constData(), O_RDWR | O_CLOEXEC, 0);
        if (Handle < 0 && errno == ENOENT && ACreate) {
            Handle = FileCalls().Open(Name.constData(),
                                      O_RDWR | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
            if (Handle < 0 && errno == EEXIST)
                continue;
            // Its name on the disk too, so that a power cut during the walk
            // cannot lose the whole journal: a walk that cannot be found is no
            // walk to pick up.
            if (Handle >= 0)
                (void)SyncFolderOf(Name.constData());
        }
        if (Handle < 0) {
            if (!ACreate && errno == ENOENT)
                return -1;
            RaiseJournalError(tr("Cannot open the walk journal \"%1\": %2."), APath, errno);
        }
        if (FileCalls().Flock(Handle, LOCK_EX | LOCK_NB) != 0) {
            const int Error = errno;
            ::close(Handle);
            if (Error == EWOULDBLOCK) {
                *ABusy = true;
                return -1;
            }
            RaiseJournalError(tr("Cannot lock the walk journal \"%1\": %2."), APath, Error);
        }
        struct stat Opened;
        struct stat Named;
        if (::fstat(Handle, &Opened) == 0 && ::stat(Name.constData(), &Named) == 0 &&
            Opened.st_dev == Named.st_dev && Opened.st_ino == Named.st_ino)
            return Handle;
        ::close(Handle);
    }
}

TWalkJournal::TWalkJournal(QString APath, int AHandle)
    : FPath(std::move(APath)), FHandle(AHandle) {}

bool TWalkJournal::LockIdentity(const QString& AFolder) {
    struct stat Status;
    if (FIdentityHandle >= 0 || ::stat(QFile::encodeName(FOutputFile).constData(), &Status) != 0)
        return true;
    const QString Path = AFolder + u'/' + QString::number(quint64(Status.st_dev), 16) + u'-' +
                         QString::number(quint64(Status.st_ino), 16) + u".inuse"_s;
    bool Busy = false;
    const int Handle = OpenLocked(Path, true, &Busy);
    if (Busy)
        return false;
    FIdentityPath = Path;
    FIdentityHandle = Handle;
    return true;
}

void TWalkJournal::UnlockIdentity() {
    if (FIdentityHandle < 0)
        return;
    // Removed while locked, as a journal is.
    (void)FileCalls().Unlink(QFile::encodeName(FIdentityPath).constData());
    ::close(FIdentityHandle);
    FIdentityHandle = -1;
}

TWalkJournal::~TWalkJournal() {
    UnlockIdentity();
    if (FHandle < 0)
        return;
    // Locked for a walk that never began (its file could not be started): an
    // empty journal is no walk, and goes.
    struct stat Status;
    if (::fstat(FHandle, &Status) == 0 && Status.st_size == 0) {
        (void)FileCalls().Unlink(QFile::encodeName(FPath).constData());
        ::close(FHandle);
        return;
    }
    if (FWritten)
        Touch();
    ::close(FHandle);
}

std::unique_ptr<TWalkJournal> TWalkJournal::Lock(const QString& AFolder,
                                                 const QString& AOutputFile) {
    if (!MakeFolder(AFolder))
        throw EFileError(tr("Cannot make the folder \"%1\" for the walk journal.")
                             .arg(QDir::toNativeSeparators(AFolder)));
    const QString Path = JournalPath(AFolder, AOutputFile);
    bool Busy = false;
    const int Handle = OpenLocked(Path, true, &Busy);
    const QString OutputFile = QFileInfo(AOutputFile).absoluteFilePath();
    if (Busy)
        throw EWalkError(tr("Another walk is writing to the file \"%1\", in this window or in "
                            "another one. Stop that walk first, or choose another file.")
                             .arg(QDir::toNativeSeparators(OutputFile)));
    std::unique_ptr<TWalkJournal> Journal(new TWalkJournal(Path, Handle));
    Journal->FOutputFile = OutputFile;
    // Another name of the file (a hard link) has a journal of its own: the file's
    // identity tells, held from here on by its own lock.
    const QString UnderAnotherName =
        tr("Another walk is writing to the file \"%1\", in this window or in another one, under "
           "another name. Stop that walk first, or choose another file.")
            .arg(QDir::toNativeSeparators(OutputFile));
    if (!Journal->LockIdentity(AFolder))
        throw EWalkError(UnderAnotherName);
    CheckNotRunningElsewhere(AFolder, Path, OutputFile, UnderAnotherName);
    return Journal;
}

std::unique_ptr<TWalkJournal> TWalkJournal::Find(const QString& AFolder,
                                                 const QString& AOutputFile,
                                                 QStringList* AMovedAside) {
    std::vector<QString> Paths;
    if (!AOutputFile.isEmpty()) {
        Paths.push_back(JournalPath(AFolder, AOutputFile));
    } else {
        // The walk that ran last first: appends and every Begin, Resume and end of a
        // walk's object touch the journal.
        const QFileInfoList Entries =
            QDir(AFolder).entryInfoList({u"*"_s + JournalSuffix}, QDir::Files, QDir::Time);
        for (const QFileInfo& Entry : Entries)
            Paths.push_back(Entry.filePath());
    }
    const auto StillRunning = [](const QString& AFile) {
        return EWalkError(tr("The walk to the file \"%1\" is still running, in this window or "
                             "in another one: it cannot be picked up twice.")
                              .arg(QDir::toNativeSeparators(AFile)));
    };
    // The walk that ran last, when it still runs elsewhere.
    QString RunningPath;
    for (const QString& Path : Paths) {
        bool Busy = false;
        const int Handle = OpenLocked(Path, false, &Busy);
        if (Busy && !AOutputFile.isEmpty())
            throw StillRunning(QFileInfo(AOutputFile).absoluteFilePath());
        if (Busy && RunningPath.isEmpty())
            RunningPath = Path;
        if (Handle < 0)
            continue;
        std::unique_ptr<TWalkJournal> Journal(new TWalkJournal(Path, Handle));
        if (Journal->Read()) {
            if (AOutputFile.isEmpty() && !QFileInfo::exists(Journal->FOutputFile)) {
                // Its file is gone: it cannot go on, and must not hide the walks
                // that ran before it.
                if (!Journal->FTargetFile.isEmpty() &&
                    Journal->RecordedWhole(Journal->FTargetFile)) {
                    Journal->Finish();
                    continue;
                }
                const QString Output = Journal->FOutputFile;
                Journal.reset();
                const QString Aside = MoveAside(Path, u"filegone"_s);
                if (AMovedAside)
                    *AMovedAside +=
                        tr("The interrupted walk to the file \"%1\" cannot be picked "
                           "up: the file no longer exists. Its journal was moved aside "
                           "to \"%2\".")
                            .arg(QDir::toNativeSeparators(Output), QDir::toNativeSeparators(Aside));
                continue;
            }
            if (!Journal->LockIdentity(AFolder))
                throw StillRunning(Journal->FOutputFile);
            CheckNotRunningElsewhere(AFolder, Path, Journal->FOutputFile,
                                     StillRunning(Journal->FOutputFile).Message());
            return Journal;
        }
        // Empty: left by a program that died between taking the lock and the
        // walk's first record, nothing to pick up. Otherwise the walk's first record
        // does not read (a lost page, a format this program does not know): it
        // is kept aside, and the user told, rather than lost without a word.
        struct stat Status;
        if (::fstat(Journal->FHandle, &Status) == 0 && Status.st_size == 0) {
            Journal->Finish();
            continue;
        }
        const QString Aside = MoveAside(Path, u"unreadable"_s);
        Journal.reset();
        if (AMovedAside) {
            *AMovedAside +=
                AOutputFile.isEmpty()
                    ? tr("The journal of an interrupted walk could not be read, so that walk "
                         "cannot be picked up; it was moved aside to \"%1\". Start a new walk.")
                          .arg(QDir::toNativeSeparators(Aside))
                    : tr("The journal of the interrupted walk to the file \"%1\" could not be "
                         "read, so that walk cannot be picked up; it was moved aside to \"%2\". "
                         "Start a new walk.")
                          .arg(QDir::toNativeSeparators(QFileInfo(AOutputFile).absoluteFilePath()),
                               QDir::toNativeSeparators(Aside));
        }
    }
    // Only walks that run elsewhere are left: saying nothing would look as if
    // there were no walk to go on with.
    if (!RunningPath.isEmpty()) {
        TStartRecord Running;
        if (ReadRunning(RunningPath, &Running))
            throw StillRunning(Running.OutputFile);
        throw EWalkError(tr("The last walk is still running, in this window or in another one: "
                            "it cannot be picked up twice."));
    }
    return nullptr;
}

std::vector<TWalkJournal::TWalkInfo> TWalkJournal::Walks(const QString& AFolder) {
    std::vector<TWalkInfo> Walks;
    const QFileInfoList Entries =
        QDir(AFolder).entryInfoList({u"*"_s + JournalSuffix}, QDir::Files, QDir::Time);
    for (const QFileInfo& Entry : Entries) {
        const std::unique_ptr<TWalkJournal> Journal = ReadUnlocked(Entry.filePath());
        if (Journal)
            Walks.push_back({Entry.filePath(), Journal->FOutputFile, Journal->FTargetFile,
                             Journal->FStartURL, Entry.lastModified(),
                             IsRunning(Entry.filePath())});
    }
    return Walks;
}

bool TWalkJournal::IsOutputFile(const QString& APath) const {
    struct stat Status;
    return ::stat(QFile::encodeName(APath).constData(), &Status) == 0 &&
           quint64(Status.st_dev) == FDevice && quint64(Status.st_ino) == FInode;
}

bool TWalkJournal::IsRunning(const QString& APath) {
    const int Handle =
        FileCalls().Open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (Handle < 0)
        return false;
    // A shared lock is refused only while a walk holds the journal: its walk
    // runs. Taken for a moment, it keeps no one out.
    const bool Busy = FileCalls().Flock(Handle, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(Handle);
    return Busy;
}

std::unique_ptr<TWalkJournal> TWalkJournal::ReadUnlocked(const QString& APath) {
    // Read without its lock, which a running walk holds, and never changed: the
    // object lets go of the handle before it could trim or remove the journal.
    const int Handle =
        FileCalls().Open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (Handle < 0)
        return nullptr;
    std::unique_ptr<TWalkJournal> Journal(new TWalkJournal(APath, Handle));
    bool Started = false;
    try {
        Started = Journal->Read();
    } catch (const EFileError&) {
    }
    Journal->FHandle = -1;
    ::close(Handle);
    if (!Started)
        return nullptr;
    return Journal;
}

std::vector<TWalkJournal::TStartRecord> TWalkJournal::RunningWalks(const QString& AFolder,
                                                                   const QString& AExcept) {
    std::vector<TStartRecord> Running;
    const QFileInfoList Entries =
        QDir(AFolder).entryInfoList({u"*"_s + JournalSuffix}, QDir::Files);
    for (const QFileInfo& Entry : Entries) {
        const QString Path = Entry.filePath();
        if (Path == AExcept)
            continue;
        TStartRecord Record;
        if (IsRunning(Path) && ReadRunning(Path, &Record))
            Running.push_back(Record);
    }
    return Running;
}

bool TWalkJournal::ReadRunning(const QString& APath, TStartRecord* ARecord) {
    const std::unique_ptr<TWalkJournal> Journal = ReadUnlocked(APath);
    if (!Journal)
        return false;
    *ARecord = {Journal->FOutputFile, Journal->FDevice, Journal->FInode};
    return true;
}

void TWalkJournal::CheckNotRunningElsewhere(const QString& AFolder, const QString& AExcept,
                                            const QString& AOutputFile, const QString& AError) {
    struct stat Status;
    if (::stat(QFile::encodeName(AOutputFile).constData(), &Status) != 0)
        return;
    for (const TStartRecord& Walk : RunningWalks(AFolder, AExcept)) {
        if (Walk.Device == quint64(Status.st_dev) && Walk.Inode == quint64(Status.st_ino))
            throw EWalkError(AError);
    }
}

void TWalkJournal::Begin(const QString& AStartURL, const QString& ALocaleName) {
    FStartURL = AStartURL;
    FLocaleName = ALocaleName;
    FBegun = false;
    // The output file's content so far, the header, is the first piece checked.
    const int Output =
        FileCalls().Open(QFile::encodeName(FOutputFile).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (Output < 0)
        RaiseJournalError(tr("Cannot open the file \"%1\": %2."), FOutputFile, errno);
    struct stat Status;
    QByteArray Header;
    const int Error =
        ::fstat(Output, &Status) != 0 ? errno : ReadAt(Output, 0, Status.st_size, Header);
    ::close(Output);
    if (Error != 0)
        RaiseJournalError(tr("Cannot read the file \"%1\": %2."), FOutputFile, Error);

    if (FileCalls().FTruncate(FHandle, 0) != 0)
        RaiseJournalError(tr("Cannot write the walk journal \"%1\": %2."), FPath, errno);
    FEnd = 0;
    FLastText.clear();
    FDevice = quint64(Status.st_dev);
    FInode = quint64(Status.st_ino);
    FTargetIdentity.reset();
    if (!FTargetFile.isEmpty())
        FTargetIdentity = TFileIdentity::Of(FTargetFile);
    FPending = {};
    FListPageUnrecorded = false;
    // A file the start made has an identity only now.
    if (FIdentityHandle < 0 && !LockIdentity(QFileInfo(FPath).absolutePath()))
        throw EWalkError(tr("Another walk is writing to the file \"%1\", in this window or in "
                            "another one, under another name. Stop that walk first, or choose "
                            "another file.")
                             .arg(QDir::toNativeSeparators(FOutputFile)));

    TRecordWriter Writer =
        BeginRecord(StartRecord, Magic.size() + TextBound(FOutputFile) + TextBound(FTargetFile) +
                                     TextBound(FStartURL) + TextBound(FLocaleName) + 8 +
                                     3 * MaxNumberLength + 8 + 4 * MaxNumberLength + 8);
    Writer.Bytes(Magic);
    Writer.Text(FOutputFile);
    Writer.Text(FTargetFile);
    Writer.Text(FStartURL);
    Writer.Text(FLocaleName);
    FBegan = QDateTime::currentMSecsSinceEpoch();
    Writer.Fixed<qint64>(FBegan);
    Writer.Number(FDevice);
    Writer.Number(FInode);
    Writer.Number(quint64(Header.size()));
    Writer.Fixed<quint64>(Hash(Header.constData(), Header.size()));
    if (FTargetIdentity) {
        Writer.Number(FTargetIdentity->Exists ? 1 : 0);
        if (FTargetIdentity->Exists) {
            Writer.Number(FTargetIdentity->Device);
            Writer.Number(FTargetIdentity->Inode);
            Writer.Number(quint64(FTargetIdentity->Size));
            Writer.Fixed<qint64>(FTargetIdentity->Modified);
        }
    }
    EndRecord(Writer);
    FCheckpoint = {Header.size(), Header.size(), Hash(Header.constData(), Header.size()), FEnd};
    FBegun = true;
    FWritten = true;
    Touch();
}

void TWalkJournal::ListPageRead(const QString& AURL, const TURLArray& AItemListPageURLs,
                                const TURLArray& AItemPageURLs) {
    TRecordWriter Writer =
        BeginRecord(ListPageRecord,
                    TextBound(AURL) + TextsBound(AItemListPageURLs) + TextsBound(AItemPageURLs));
    Writer.Text(AURL);
    Writer.Texts(AItemListPageURLs);
    Writer.Texts(AItemPageURLs);
    EndRecord(Writer);
    // A line announced and never recorded was not written (Settle found it so).
    FPending = {};
}

void TWalkJournal::ItemWritten(const QString& AURL, qint64 AFileLength) {
    if (FPending.Length < 0)
        throw std::logic_error("TWalkJournal: an item was written without its line pending");
    WriteItemRecord(AURL, AFileLength >= 0 ? AFileLength : FCheckpoint.Length + FPending.Length);
}

void TWalkJournal::WriteItemRecord(const QString& AURL, qint64 AFileLength) {
    TRecordWriter Writer = BeginRecord(ItemRecord, TextBound(AURL) + MaxNumberLength);
    Writer.Text(AURL);
    Writer.Number(ZigzagNumber(AFileLength - FCheckpoint.Length - FPending.Length));
    EndRecord(Writer);
    FCheckpoint = {AFileLength, FPending.Length, FPending.Hash, FEnd};
    FPending = {};
}

void TWalkJournal::WalkStarting(const QString& AFileName) {
    if (QFileInfo(AFileName).absoluteFilePath() != FOutputFile)
        throw std::logic_error("TWalkJournal: the walk writes to another file than the journal's");
    EndEarlierWalk();
}

void TWalkJournal::EndEarlierWalk() {
    struct stat Status;
    if (::fstat(FHandle, &Status) != 0)
        RaiseJournalError(tr("Cannot examine the walk journal \"%1\": %2."), FPath, errno);
    if (Status.st_size == 0)
        return;
    // Emptied on the disk, not only in the page cache: after a power cut the
    // earlier walk's records never come back over the new walk's file.
    if (FileCalls().FTruncate(FHandle, 0) != 0 || FileCalls().FSync(FHandle) != 0)
        RaiseJournalError(tr("Cannot end the earlier walk's journal \"%1\": %2."), FPath, errno);
    FEnd = 0;
    FBegun = false;
}

void TWalkJournal::WalkStarted(const QString& AFileName, const QString& AStartURL,
                               const QString& ALocaleName, qint64 AFileLength) {
    Q_UNUSED(AFileLength); // Begin reads the header itself, to keep its hash
    if (QFileInfo(AFileName).absoluteFilePath() != FOutputFile)
        throw std::logic_error("TWalkJournal: the walk writes to another file than the journal's");
    Begin(AStartURL, ALocaleName);
}

void TWalkJournal::LinksEntered(const TURLArray& AItemListPageURLs,
                                const TURLArray& AItemPageURLs) {
    FEnteredItemListPageURLs = AItemListPageURLs;
    FEnteredItemPageURLs = AItemPageURLs;
}

void TWalkJournal::LinePending(QByteArrayView ALine) {
    const std::uint64_t LineHash = Hash(ALine.data(), ALine.size());
    TRecordWriter Writer = BeginRecord(PendingLineRecord, MaxNumberLength + 8 + ALine.size());
    Writer.Number(quint64(ALine.size()));
    Writer.Fixed<quint64>(LineHash);
    Writer.Bytes(ALine);
    EndRecord(Writer);
    FPending = {ALine.size(), LineHash};
}

void TWalkJournal::LineWritten(qint64 AFileLength, QByteArrayView ALine) {
    Q_UNUSED(ALine); // announced by LinePending
    FLineWritten = AFileLength;
}

void TWalkJournal::URLFinished(TURLKind AKind, const QString& AURL) {
    if (AKind == TURLKind::ItemPage) {
        // A skipped item's record was written when it was skipped.
        if (!FSkippedURL.isNull() && AURL == FSkippedURL) {
            FSkippedURL = QString();
            return;
        }
        ItemWritten(AURL, FLineWritten);
        FLineWritten = -1;
        return;
    }
    // Kept until written, for Settle.
    FUnrecordedListPage = AURL;
    FListPageUnrecorded = true;
    ListPageRead(AURL, FEnteredItemListPageURLs, FEnteredItemPageURLs);
    FListPageUnrecorded = false;
    FEnteredItemListPageURLs.clear();
    FEnteredItemPageURLs.clear();
}

void TWalkJournal::ItemSkipped(const QString& AURL) {
    TRecordWriter Writer = BeginRecord(SkippedRecord, TextBound(AURL));
    Writer.Text(AURL);
    EndRecord(Writer);
    FPending = {};
    FSkippedURL = AURL;
}

bool TWalkJournal::Settle(TURLKind AKind, const QString& AURL) {
    if (!FBegun) {
        // The walk's first record could not be written: it is written now, the
        // walk having read nothing since.
        if (!FStartURL.isNull())
            Begin(FStartURL, FLocaleName);
        return false;
    }
    if (AKind == TURLKind::ItemListPage) {
        if (!FListPageUnrecorded || FUnrecordedListPage != AURL)
            return false;
        ListPageRead(AURL, FEnteredItemListPageURLs, FEnteredItemPageURLs);
        FListPageUnrecorded = false;
        FEnteredItemListPageURLs.clear();
        FEnteredItemPageURLs.clear();
        return true;
    }
    if (FPending.Length < 0)
        return false;
    // Whether the pending line reached the file: its write may have failed
    // before it or after it (a failed close), or its record may have failed.
    const int Handle =
        FileCalls().Open(QFile::encodeName(FOutputFile).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (Handle < 0)
        RaiseJournalError(tr("Cannot open the file \"%1\": %2."), FOutputFile, errno);
    const auto Close = qScopeGuard([Handle] { ::close(Handle); });
    struct stat Status;
    if (::fstat(Handle, &Status) != 0)
        RaiseJournalError(tr("Cannot examine the file \"%1\": %2."), FOutputFile, errno);
    const qint64 Length = Status.st_size;
    if (Length == FCheckpoint.Length) {
        FPending = {};
        return false;
    }
    // The pending line at the file's end, maybe after another program's bytes,
    // which the running walk takes as they are: its record says where it starts.
    QByteArray Tail;
    if (Length >= FCheckpoint.Length + FPending.Length &&
        ReadAt(Handle, Length - FPending.Length, FPending.Length, Tail) == 0 &&
        Hash(Tail.constData(), Tail.size()) == FPending.Hash) {
        WriteItemRecord(AURL, Length);
        return true;
    }
    if (Length > FCheckpoint.Length) {
        if (const int Error = ReadAt(Handle, FCheckpoint.Length, Length - FCheckpoint.Length, Tail))
            RaiseJournalError(tr("Cannot read the file \"%1\": %2."), FOutputFile, Error);
        // Whole lines of another program's: the line was not written, and the
        // next one goes after them, as in the running walk.
        if (Tail.endsWith("\r\n") && Tail.count('"') % 2 == 0) {
            FPending = {};
            return false;
        }
        throw EWalkError(tr("The walk to the file \"%1\" cannot go on: part of a line stays "
                            "at the file's end after a failed write, and could not be cut off (the "
                            "file holds %2 bytes; the walk's last whole line ends at byte %3). Cut "
                            "the file to %3 bytes, then press [続行] again.")
                             .arg(QDir::toNativeSeparators(FOutputFile))
                             .arg(Length)
                             .arg(FCheckpoint.Length));
    }
    throw EWalkError(tr("The walk to the file \"%1\" cannot go on: the file was changed while "
                        "the walk was paused (it ends at byte %2; the walk's last line ends at "
                        "byte %3).")
                         .arg(QDir::toNativeSeparators(FOutputFile))
                         .arg(Length)
                         .arg(FCheckpoint.Length));
}

void TWalkJournal::Finish() {
    UnlockIdentity();
    if (FHandle < 0)
        return;
    // Removed while locked: a program waiting for the lock finds the name gone
    // and does not take the removed file for a journal.
    const int Error = FileCalls().Unlink(QFile::encodeName(FPath).constData()) == 0 ? 0 : errno;
    ::close(FHandle);
    FHandle = -1;
    if (Error != 0 && Error != ENOENT)
        RaiseJournalError(tr("Cannot remove the walk journal \"%1\": %2."), FPath, Error);
}

TWalkJournal::TRecordWriter TWalkJournal::BeginRecord(char AKind, qint64 ABound) {
    FRecord.resize(SizeLength + 1 + ABound + HashLength);
    // The texts the record shares its beginnings with, for a record that fails.
    FLastTextBefore = FLastText;
    TRecordWriter Writer(FRecord.data() + SizeLength, FLastText);
    Writer.Kind(AKind);
    return Writer;
}

// The record goes to the journal's end in one write: once it returns, the record
// is in the page cache and survives the program. A write that fails or stops
// part-way is cut back, so that the journal ends with its last whole record.
void TWalkJournal::EndRecord(const TRecordWriter& AWriter) {
    char* const Record = FRecord.data();
    const qint64 Size = AWriter.At() - Record - SizeLength;
    qToLittleEndian<quint32>(static_cast<quint32>(Size), Record);
    qToLittleEndian<quint32>(RecordHash(Record, SizeLength + Size), Record + SizeLength + Size);
    const qint64 Total = SizeLength + Size + HashLength;
    qint64 Room = Total;
    int Error = 0;
    if (RoomLimit >= 0 && FEnd + Total > RoomLimit) {
        Room = std::max<qint64>(0, RoomLimit - FEnd);
        Error = ENOSPC;
    }
    qint64 Done = 0;
    while (Done < Room) {
        const ssize_t Count = FileCalls().PWrite(FHandle, Record + Done,
                                                 static_cast<size_t>(Room - Done), FEnd + Done);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0) {
            Error = Count < 0 ? errno : ENOSPC;
            break;
        }
        Done += Count;
    }
    if (Done < Total) {
        FLastText = FLastTextBefore;
        if (Done > 0 && FileCalls().FTruncate(FHandle, FEnd) != 0) {
            const int CutError = errno;
            throw EFileError(tr("Cannot write the walk journal \"%1\": %2. Its last record "
                                "could not be cut back either: %3.")
                                 .arg(QDir::toNativeSeparators(FPath), SystemReason(Error),
                                      SystemReason(CutError)));
        }
        RaiseJournalError(tr("Cannot write the walk journal \"%1\": %2."), FPath, Error);
    }
    FEnd += Total;
}

void TWalkJournal::Touch() {
    (void)::futimens(FHandle, nullptr);
}

} // namespace orvanta
