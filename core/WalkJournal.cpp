#include "WalkJournal.h"

#include "Errors.h"
#include "ExportTarget.h"
#include "PreviousExport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

// A journal, byte by byte: records one after the other, each
//   u32 size of kind and contents | u8 kind | contents | u32 hash
// the hash the low half of an XXH3 of the size, the kind and the contents. The
// first record starts the walk; each further one is one step, or the line an
// item step is about to write. Fixed-size integers are little-endian; lengths,
// counts and the file's identity are unsigned LEB128.
//
// A text shares its beginning with the text written before it (in this record
// or an earlier one): the length of that shared beginning, then the rest's
// length times two (plus one for UTF-16 code units, else Latin-1 bytes) and its
// characters. The addresses of a walk differ in their last few characters, so
// a step takes a few dozen bytes, and every address comes back exactly as it
// was entered.
//
// Start:     "OrvWalk2", output file, target file (empty: the output file), start
//            address and collation name as texts, i64 when it began (ms since
//            1970), the output file's device and inode, the header's length, u64
//            its hash
// List page: its address, the count and the addresses entered into the list of
//            list pages, then into the list of item pages
// Pending:   the length of the line an item step is about to append, u64 its
//            hash; written before the line, so that a pick-up knows it
// Item:      its address, then how far its line starts after the end of the line
//            before it (0 unless another program wrote in between), a signed
//            number in zigzag form; the line is the pending one before it (a
//            record without one is invalid)
// Skipped:   the address of an item page finished without a line
namespace {

constexpr char StartRecord = 'S';
constexpr char ListPageRecord = 'L';
constexpr char ItemRecord = 'I';
constexpr char PendingRecord = 'P';
constexpr char SkippedRecord = 'K';
constexpr QByteArrayView Magic = "OrvWalk2";
constexpr qint64 SizeLength = 4;
constexpr qint64 HashLength = 4;
constexpr quint32 MaxRecordSize = 256u << 20;
constexpr qint64 MaxNumberLength = 10;
// Far beyond any output file, and small enough that sums of lengths never
// overflow.
constexpr qint64 MaxFileLength = qint64(1) << 48;
// Room is reserved in steps of this many bytes: one remapping per tens of
// thousands of items.
constexpr qint64 GrowthStep = 1 << 20;
const QString JournalSuffix = u".walk"_s;

// A signed number as an unsigned one, small in size when small in magnitude.
quint64 ZigzagNumber(qint64 AValue) {
    return quint64(AValue) << 1 ^ quint64(AValue >> 63);
}

qint64 SignedNumber(quint64 AValue) {
    return qint64(AValue >> 1) ^ -qint64(AValue & 1);
}

QString SystemReason(int AError) {
    return QString::fromLocal8Bit(std::strerror(AError));
}

[[noreturn]] void RaiseJournalError(const QString& AMessage, const QString& APath, int AError) {
    throw EFileError(AMessage.arg(QDir::toNativeSeparators(APath), SystemReason(AError)));
}

std::uint64_t Hash(const char* AData, qint64 ALength) {
    return XXH3_64bits(AData, static_cast<size_t>(ALength));
}

quint32 RecordHash(const char* ARecord, qint64 ALength) {
    return static_cast<quint32>(Hash(ARecord, ALength));
}

// The most bytes a text takes: both lengths and every character as UTF-16.
qint64 TextBound(const QString& AText) {
    return 2 * MaxNumberLength + 2 * AText.size();
}

qint64 TextsBound(const TURLArray& ATexts) {
    qint64 Bound = MaxNumberLength;
    for (const QString& Text : ATexts)
        Bound += TextBound(Text);
    return Bound;
}

// Reads the bytes [AFrom, AFrom + ALength) of a file: 0, or the error (EIO when
// the file ends before).
int ReadAt(int AHandle, qint64 AFrom, qint64 ALength, QByteArray& ABytes) {
    ABytes.resize(ALength);
    qint64 Done = 0;
    while (Done < ALength) {
        const ssize_t Count = ::pread(AHandle, ABytes.data() + Done, ALength - Done, AFrom + Done);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            return errno;
        if (Count == 0)
            return EIO;
        Done += Count;
    }
    return 0;
}

// Reads one record's contents; any read past its end makes it invalid.
class TRecordReader final {
public:
    TRecordReader(const char* AAt, const char* AEnd, QString& ALastText)
        : FAt(AAt), FEnd(AEnd), FLastText(ALastText) {}

    bool Ok() const { return FOk; }
    bool AtEnd() const { return FAt == FEnd; }

    template <typename T> T Fixed() {
        if (!Take(sizeof(T)))
            return 0;
        return qFromLittleEndian<T>(FAt - sizeof(T));
    }

    quint64 Number() {
        quint64 Value = 0;
        for (int Shift = 0; Shift < 64; Shift += 7) {
            if (!Take(1))
                return 0;
            const auto Byte = static_cast<quint8>(FAt[-1]);
            Value |= quint64(Byte & 0x7F) << Shift;
            if (!(Byte & 0x80))
                return Value;
        }
        FOk = false;
        return 0;
    }

    const QString& Text() {
        const quint64 Shared = Number();
        const quint64 Rest = Number();
        const quint64 Length = Rest >> 1;
        const quint64 Bytes = Rest & 1 ? 2 * Length : Length;
        if (!FOk || Shared > quint64(FLastText.size()) || Length > MaxRecordSize ||
            !Take(qint64(Bytes)))
            return Fail();
        QString Text(qsizetype(Shared + Length), Qt::Uninitialized);
        std::copy_n(FLastText.constData(), Shared, Text.data());
        if (Rest & 1)
            qFromLittleEndian<quint16>(FAt - Bytes, qsizetype(Length), Text.data() + Shared);
        else
            std::transform(FAt - Bytes, FAt, Text.data() + Shared,
                           [](char AByte) { return QChar(char16_t(static_cast<quint8>(AByte))); });
        FLastText = std::move(Text);
        return FLastText;
    }

    QByteArrayView Bytes(qsizetype ALength) {
        if (!Take(ALength))
            return QByteArrayView();
        return QByteArrayView(FAt - ALength, ALength);
    }

private:
    bool Take(qint64 ALength) {
        if (!FOk || FEnd - FAt < ALength) {
            FOk = false;
            return false;
        }
        FAt += ALength;
        return true;
    }

    const QString& Fail() {
        static const QString None;
        FOk = false;
        return None;
    }

    const char* FAt;
    const char* FEnd;
    QString& FLastText;
    bool FOk = true;
};

} // namespace

// Writes one record's contents at AAt, which has room for them.
class TWalkJournal::TRecordWriter final {
public:
    TRecordWriter(char* AAt, QString& ALastText) : FAt(AAt), FLastText(ALastText) {}

    char* At() const { return FAt; }

    void Kind(char AKind) { *FAt++ = AKind; }

    template <typename T> void Fixed(T AValue) {
        qToLittleEndian<T>(AValue, FAt);
        FAt += sizeof(T);
    }

    void Number(quint64 AValue) {
        while (AValue >= 0x80) {
            *FAt++ = static_cast<char>(AValue | 0x80);
            AValue >>= 7;
        }
        *FAt++ = static_cast<char>(AValue);
    }

    void Text(const QString& AText) {
        const qsizetype Limit = std::min(AText.size(), FLastText.size());
        const QChar* const Text = AText.constData();
        const QChar* const Last = FLastText.constData();
        // Four characters at a time, then one by one.
        qsizetype Shared = 0;
        for (std::uint64_t A = 0, B = 0; Shared + 4 <= Limit; Shared += 4) {
            std::memcpy(&A, Text + Shared, sizeof A);
            std::memcpy(&B, Last + Shared, sizeof B);
            if (A != B)
                break;
        }
        while (Shared < Limit && Text[Shared] == Last[Shared])
            ++Shared;
        const QChar* const Rest = Text + Shared;
        const qsizetype Length = AText.size() - Shared;
        // Without a branch per character: the loop is done in vector registers.
        char16_t Bits = 0;
        for (qsizetype i = 0; i < Length; ++i)
            Bits |= Rest[i].unicode();
        const bool Latin1 = Bits < 0x100;
        Number(quint64(Shared));
        Number(quint64(Length) << 1 | (Latin1 ? 0 : 1));
        if (Latin1) {
            for (qsizetype i = 0; i < Length; ++i)
                *FAt++ = static_cast<char>(Rest[i].unicode());
        } else {
            qToLittleEndian<quint16>(Rest, Length, FAt);
            FAt += 2 * Length;
        }
        FLastText = AText;
    }

    void Texts(const TURLArray& ATexts) {
        Number(quint64(ATexts.size()));
        for (const QString& Text : ATexts)
            this->Text(Text);
    }

    void Bytes(QByteArrayView ABytes) {
        std::memcpy(FAt, ABytes.data(), static_cast<size_t>(ABytes.size()));
        FAt += ABytes.size();
    }

private:
    char* FAt;
    QString& FLastText;
};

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

// Opens the journal at APath and locks it for good. The lock belongs to the open
// file, so a second open in this process is refused as one in another process
// is. A journal removed or replaced between the open and the lock is opened
// again, so that the lock always holds the file the name stands for. -1 with
// *ABusy set when another walk holds it, -1 when it is missing and not to be made.
int TWalkJournal::OpenLocked(const QString& APath, bool ACreate, bool* ABusy) {
    const QByteArray Name = QFile::encodeName(APath);
    *ABusy = false;
    for (;;) {
        const int Handle =
            ::open(Name.constData(), O_RDWR | O_CLOEXEC | (ACreate ? O_CREAT : 0), 0600);
        if (Handle < 0) {
            if (!ACreate && errno == ENOENT)
                return -1;
            RaiseJournalError(tr("Cannot open the walk journal \"%1\": %2."), APath, errno);
        }
        if (::flock(Handle, LOCK_EX | LOCK_NB) != 0) {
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

TWalkJournal::~TWalkJournal() {
    if (FHandle < 0)
        return;
    // Locked for a walk that never began (its file could not be started): an
    // empty journal is no walk, and goes.
    struct stat Status;
    if (::fstat(FHandle, &Status) == 0 && Status.st_size == 0) {
        (void)::unlink(QFile::encodeName(FPath).constData());
        ::close(FHandle);
        return;
    }
    Trim();
    if (FWritten)
        Touch();
    ::close(FHandle);
}

std::unique_ptr<TWalkJournal> TWalkJournal::Lock(const QString& AFolder,
                                                 const QString& AOutputFile) {
    if (!QDir().mkpath(AFolder))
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
    // identity tells.
    CheckNotRunningElsewhere(
        AFolder, Path, OutputFile,
        tr("Another walk is writing to the file \"%1\", in this window or in another one, under "
           "another name. Stop that walk first, or choose another file.")
            .arg(QDir::toNativeSeparators(OutputFile)));
    return Journal;
}

std::unique_ptr<TWalkJournal> TWalkJournal::Find(const QString& AFolder,
                                                 const QString& AOutputFile) {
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
            CheckNotRunningElsewhere(AFolder, Path, Journal->FOutputFile,
                                     StillRunning(Journal->FOutputFile).Message());
            return Journal;
        }
        // Left by a program that died between taking the lock and the walk's first
        // record: nothing to pick up.
        Journal->Finish();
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

std::vector<TWalkJournal::TStartRecord> TWalkJournal::RunningWalks(const QString& AFolder,
                                                                   const QString& AExcept) {
    std::vector<TStartRecord> Running;
    const QFileInfoList Entries =
        QDir(AFolder).entryInfoList({u"*"_s + JournalSuffix}, QDir::Files);
    for (const QFileInfo& Entry : Entries) {
        const QString Path = Entry.filePath();
        if (Path == AExcept)
            continue;
        const int Handle = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
        if (Handle < 0)
            continue;
        // A shared lock is refused only while a walk holds the journal: its walk
        // runs. Taken for a moment, it keeps no one out.
        const bool Busy = ::flock(Handle, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(Handle);
        TStartRecord Record;
        if (Busy && ReadRunning(Path, &Record))
            Running.push_back(Record);
    }
    return Running;
}

bool TWalkJournal::ReadRunning(const QString& APath, TStartRecord* ARecord) {
    // Read without its lock, which its walk holds, and never changed: the object
    // lets go of the handle before it could trim or remove the journal.
    const int Handle = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC);
    if (Handle < 0)
        return false;
    TWalkJournal Journal(APath, Handle);
    bool Started = false;
    try {
        Started = Journal.Read();
    } catch (const EFileError&) {
    }
    Journal.FHandle = -1;
    ::close(Handle);
    if (Started)
        *ARecord = {Journal.FOutputFile, Journal.FDevice, Journal.FInode};
    return Started;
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

template <typename TVisit> qint64 TWalkJournal::ForEachRecord(TVisit AVisit) {
    const char* const Data = FContent.constData();
    const qint64 Size = FContent.size();
    FLastText.clear();
    qint64 Offset = 0;
    while (Size - Offset >= SizeLength + 1 + HashLength) {
        const char* const Record = Data + Offset;
        const auto RecordSize = qFromLittleEndian<quint32>(Record);
        if (RecordSize == 0 || RecordSize > MaxRecordSize ||
            RecordSize > Size - Offset - SizeLength - HashLength ||
            qFromLittleEndian<quint32>(Record + SizeLength + RecordSize) !=
                RecordHash(Record, SizeLength + RecordSize))
            break;
        // A record is taken whole or not at all, texts shared with it included.
        const QString LastText = FLastText;
        TRecordReader Reader(Record + SizeLength + 1, Record + SizeLength + RecordSize, FLastText);
        const qint64 End = Offset + SizeLength + RecordSize + HashLength;
        if (!AVisit(Record[SizeLength], Reader, End) || !Reader.Ok() || !Reader.AtEnd()) {
            FLastText = LastText;
            break;
        }
        Offset = End;
    }
    return Offset;
}

bool TWalkJournal::Read() {
    struct stat Status;
    const int Error =
        ::fstat(FHandle, &Status) != 0 ? errno : ReadAt(FHandle, 0, Status.st_size, FContent);
    if (Error != 0)
        RaiseJournalError(tr("Cannot read the walk journal \"%1\": %2."), FPath, Error);

    // Each record's effects are taken only once the whole of it was read.
    bool Started = false;
    FPieces.clear();
    FPendingRead = {};
    FEnd = ForEachRecord([&](char AKind, TRecordReader& AReader, qint64 AEnd) {
        if (!Started) {
            if (AKind != StartRecord || AReader.Bytes(Magic.size()) != Magic)
                return false;
            QString OutputFile = AReader.Text();
            QString TargetFile = AReader.Text();
            QString StartURL = AReader.Text();
            QString LocaleName = AReader.Text();
            AReader.Fixed<qint64>(); // when the walk began
            const quint64 Device = AReader.Number();
            const quint64 Inode = AReader.Number();
            const auto Length = qint64(AReader.Number());
            const auto HeaderHash = AReader.Fixed<quint64>();
            if (!AReader.Ok() || !AReader.AtEnd() || Length < 0 || Length > MaxFileLength)
                return false;
            FOutputFile = std::move(OutputFile);
            FTargetFile = std::move(TargetFile);
            FStartURL = std::move(StartURL);
            FLocaleName = std::move(LocaleName);
            FDevice = Device;
            FInode = Inode;
            FPieces.push_back({Length, Length, HeaderHash, AEnd});
            Started = true;
            return true;
        }
        const TPending Pending = FPendingRead;
        FPendingRead = {};
        switch (AKind) {
        case ListPageRecord:
            AReader.Text();
            for (int List = 0; List < 2; ++List) {
                const quint64 Count = AReader.Number();
                for (quint64 i = 0; i < Count && AReader.Ok(); ++i)
                    AReader.Text();
            }
            return true;
        case SkippedRecord:
            AReader.Text();
            return true;
        case PendingRecord: {
            const auto Length = qint64(AReader.Number());
            const auto Hash = AReader.Fixed<quint64>();
            if (Length <= 0 || Length > MaxFileLength)
                return false;
            FPendingRead = {Length, Hash};
            return true;
        }
        case ItemRecord: {
            AReader.Text();
            // The line lies within the file, after the pieces before it.
            const qint64 Gap = SignedNumber(AReader.Number());
            if (Pending.Length < 0 || Gap < 0 || Gap > MaxFileLength)
                return false;
            FPieces.push_back(
                {FPieces.back().Length + Gap + Pending.Length, Pending.Length, Pending.Hash, AEnd});
            return true;
        }
        default:
            return false;
        }
    });
    FContent.truncate(FEnd);
    if (Started)
        FCheckpoint = FPieces.back();
    return Started;
}

void TWalkJournal::Replay(TURLList& AItemListPageURLList, TURLList& AItemPageURLList) {
    // As the walk took its steps: a list page's links entered, then its address
    // finished; an item's or a skipped item's address finished. An address that
    // does not wait shows a journal that does not belong to these lists.
    bool Matches = true;
    AItemListPageURLList.Clear();
    AItemPageURLList.Clear();
    AItemListPageURLList.Add(FStartURL);
    ForEachRecord([&](char AKind, TRecordReader& AReader, qint64) {
        switch (AKind) {
        case ListPageRecord: {
            const QString URL = AReader.Text();
            for (TURLList* List : {&AItemListPageURLList, &AItemPageURLList}) {
                const quint64 Count = AReader.Number();
                for (quint64 i = 0; i < Count; ++i)
                    List->Add(AReader.Text());
            }
            Matches = AItemListPageURLList.FinishURL(URL) && Matches;
            break;
        }
        case ItemRecord:
            Matches = AItemPageURLList.FinishURL(AReader.Text()) && Matches;
            AReader.Number();
            break;
        case SkippedRecord:
            Matches = AItemPageURLList.FinishURL(AReader.Text()) && Matches;
            break;
        case PendingRecord:
            AReader.Number();
            AReader.Fixed<quint64>();
            break;
        default:
            AReader.Bytes(Magic.size());
            for (int Text = 0; Text < 4; ++Text)
                AReader.Text();
            AReader.Fixed<qint64>();
            AReader.Number();
            AReader.Number();
            AReader.Number();
            AReader.Fixed<quint64>();
            break;
        }
        return true;
    });
    if (!Matches)
        throw EWalkError(
            tr("The walk to the file \"%1\" cannot be picked up: its journal "
               "\"%2\" does not match the walk's own order of pages.")
                .arg(QDir::toNativeSeparators(FOutputFile), QDir::toNativeSeparators(FPath)));
}

// A few bytes of a file as a person can read them: UTF-8 text, line ends and
// other control characters shown by their codes.
static QString Excerpt(const QByteArray& ABytes) {
    constexpr qsizetype Shown = 80;
    const QString Text = QString::fromUtf8(ABytes.left(Shown * 4));
    QString Result;
    for (const QChar Char : Text) {
        if (Result.size() >= Shown) {
            Result += u"..."_s;
            break;
        }
        if (Char == u'\r')
            Result += u"[CR]"_s;
        else if (Char == u'\n')
            Result += u"[LF]"_s;
        else if (Char.unicode() < 0x20 || Char.unicode() == 0x7F)
            Result += u"[%1]"_s.arg(Char.unicode(), 2, 16, QChar(u'0'));
        else
            Result += Char;
    }
    return Result;
}

qsizetype TWalkJournal::CheckOutputFile(int AHandle, qint64* ACutTo) const {
    const QString Name = QDir::toNativeSeparators(FOutputFile);
    const auto Changed = [&](const QString& AHow) {
        return EWalkError(tr("The walk to the file \"%1\" cannot be picked up: the file was "
                             "changed since the walk was cut off (%2). Start a new walk to "
                             "write it afresh.")
                              .arg(Name, AHow));
    };
    struct stat Status;
    if (::fstat(AHandle, &Status) != 0)
        RaiseJournalError(tr("Cannot examine the file \"%1\": %2."), FOutputFile, errno);
    const qint64 Length = Status.st_size;

    // The pieces the file holds whole: each must be the walk's, at its place.
    qsizetype Kept = 0;
    while (Kept < qsizetype(FPieces.size()) && FPieces[size_t(Kept)].Length <= Length)
        ++Kept;
    QByteArray Piece;
    for (qsizetype i = 0; i < Kept; ++i) {
        const TCheckpoint& Checkpoint = FPieces[size_t(i)];
        if (const int Error = ReadAt(AHandle, Checkpoint.Length - Checkpoint.PieceLength,
                                     Checkpoint.PieceLength, Piece))
            RaiseJournalError(tr("Cannot read the file \"%1\": %2."), FOutputFile, Error);
        if (Hash(Piece.constData(), Piece.size()) != Checkpoint.Hash)
            throw Changed(i == 0 ? tr("its header is not the one the walk wrote")
                                 : tr("its line %1, which ends at byte %2, is not the one the "
                                      "walk wrote")
                                       .arg(i)
                                       .arg(Checkpoint.Length));
    }
    if (Kept == 0)
        throw Changed(
            Length == 0
                ? tr("it is empty")
                : tr("it ends at byte %1, before the end of the walk's header").arg(Length));

    // Beyond the last piece kept: nothing; the line the walk was about to
    // write, whole; or the beginning of a line whose writing was cut off, which
    // has no line end at its end. The line whose writing was cut off is the
    // pending one, or after a power cut the first recorded line that the file
    // lost.
    const qint64 KeptLength = FPieces[size_t(Kept - 1)].Length;
    *ACutTo = -1;
    if (Length == KeptLength)
        return Kept;
    const TPending Next =
        Kept < qsizetype(FPieces.size())
            ? TPending{FPieces[size_t(Kept)].PieceLength, FPieces[size_t(Kept)].Hash}
            : FPendingRead;
    QByteArray Tail;
    if (const int Error = ReadAt(AHandle, KeptLength, Length - KeptLength, Tail))
        RaiseJournalError(tr("Cannot read the file \"%1\": %2."), FOutputFile, Error);
    const bool WholePending = Kept == qsizetype(FPieces.size()) && Next.Length == Tail.size() &&
                              Hash(Tail.constData(), Tail.size()) == Next.Hash;
    const bool Torn = Next.Length > Tail.size() && !Tail.endsWith("\r\n");
    if (WholePending || Torn) {
        *ACutTo = KeptLength;
        return Kept;
    }
    throw EWalkError(
        tr("The walk to the file \"%1\" cannot be picked up: the file goes on after the walk's "
           "last recorded line (line %2, which ends at byte %3) up to byte %4 with what the walk "
           "did not record: \"%5\". If that is not the walk's, remove it (cut the file to a "
           "length of %3) and press [続行] again. After a power cut it can be the walk's own last "
           "line, which reached the file before the walk's journal did; cut it off all the same, "
           "and the walk reads that item again.")
            .arg(Name)
            .arg(Kept - 1)
            .arg(KeptLength)
            .arg(Length)
            .arg(Excerpt(Tail)));
}

bool TWalkJournal::Resume(TURLList& AItemListPageURLList, TURLList& AItemPageURLList) {
    for (const TURLList* List : {&AItemListPageURLList, &AItemPageURLList}) {
        if (List->Collation().LocaleName() != FLocaleName)
            throw EWalkError(tr("The walk to the file \"%1\" cannot be picked up here: it was "
                                "begun under the locale \"%2\", which orders its pages, and "
                                "this program runs under \"%3\". Start the program under "
                                "\"%2\" to go on with it.")
                                 .arg(QDir::toNativeSeparators(FOutputFile), FLocaleName,
                                      List->Collation().LocaleName()));
    }
    const QString Name = QDir::toNativeSeparators(FOutputFile);
    const int Handle = ::open(QFile::encodeName(FOutputFile).constData(), O_RDWR | O_CLOEXEC);
    if (Handle < 0) {
        if (errno == ENOENT)
            throw EWalkError(tr("The walk to the file \"%1\" cannot be picked up: the file was "
                                "changed since the walk was cut off (%2). Start a new walk to "
                                "write it afresh.")
                                 .arg(Name, tr("it no longer exists")));
        RaiseJournalError(tr("Cannot open the file \"%1\": %2."), FOutputFile, errno);
    }
    const auto Close = qScopeGuard([Handle] { ::close(Handle); });
    // The writer's locks, so that a file another program holds is neither read
    // half-written nor cut.
    struct flock Range {};
    Range.l_type = F_WRLCK;
    Range.l_whence = SEEK_SET;
    if (::flock(Handle, LOCK_EX | LOCK_NB) != 0 || ::fcntl(Handle, F_OFD_SETLK, &Range) != 0) {
        const int Error = errno;
        if (Error == EWOULDBLOCK || Error == EAGAIN || Error == EACCES)
            throw EFileError(tr("Cannot open the file \"%1\": another program is using it (%2).")
                                 .arg(Name, SystemReason(Error)));
        RaiseJournalError(tr("Cannot lock the file \"%1\": %2."), FOutputFile, Error);
    }
    qint64 CutTo = -1;
    const qsizetype Kept = CheckOutputFile(Handle, &CutTo);
    // Lines the file lost are read again, and so are the list pages read after
    // the last line kept: the journal goes back to that line's record.
    const TCheckpoint Last = FPieces[size_t(Kept - 1)];
    if (Kept < qsizetype(FPieces.size()))
        FContent.truncate(Last.RecordEnd);
    Replay(AItemListPageURLList, AItemPageURLList);

    if (CutTo >= 0 && ::ftruncate(Handle, CutTo) != 0)
        RaiseJournalError(tr("Cannot cut the file \"%1\" back to the walk's last line: %2."),
                          FOutputFile, errno);
    // Whatever follows the records kept goes, so that the next steps follow them.
    FEnd = FContent.size();
    if (::ftruncate(FHandle, FEnd) != 0)
        RaiseJournalError(tr("Cannot write the walk journal \"%1\": %2."), FPath, errno);
    FCheckpoint = Last;
    FPending = {};
    FPieces.clear();
    FContent = QByteArray();
    FBegun = true;
    FWritten = true;
    Touch();
    return !AItemListPageURLList.IsEmpty() || !AItemPageURLList.IsEmpty();
}

void TWalkJournal::Begin(const QString& AStartURL, const QString& ALocaleName) {
    FStartURL = AStartURL;
    FLocaleName = ALocaleName;
    FBegun = false;
    // The output file's content so far, the header, is the first piece checked.
    const int Output = ::open(QFile::encodeName(FOutputFile).constData(), O_RDONLY | O_CLOEXEC);
    if (Output < 0)
        RaiseJournalError(tr("Cannot open the file \"%1\": %2."), FOutputFile, errno);
    struct stat Status;
    QByteArray Header;
    const int Error =
        ::fstat(Output, &Status) != 0 ? errno : ReadAt(Output, 0, Status.st_size, Header);
    ::close(Output);
    if (Error != 0)
        RaiseJournalError(tr("Cannot read the file \"%1\": %2."), FOutputFile, Error);

    Unmap();
    if (::ftruncate(FHandle, 0) != 0)
        RaiseJournalError(tr("Cannot write the walk journal \"%1\": %2."), FPath, errno);
    FEnd = 0;
    FLastText.clear();
    FDevice = quint64(Status.st_dev);
    FInode = quint64(Status.st_ino);
    FPending = {};
    FListPageUnrecorded = false;

    TRecordWriter Writer =
        BeginRecord(StartRecord, Magic.size() + TextBound(FOutputFile) + TextBound(FTargetFile) +
                                     TextBound(FStartURL) + TextBound(FLocaleName) + 8 +
                                     3 * MaxNumberLength + 8);
    Writer.Bytes(Magic);
    Writer.Text(FOutputFile);
    Writer.Text(FTargetFile);
    Writer.Text(FStartURL);
    Writer.Text(FLocaleName);
    Writer.Fixed<qint64>(QDateTime::currentMSecsSinceEpoch());
    Writer.Number(FDevice);
    Writer.Number(FInode);
    Writer.Number(quint64(Header.size()));
    Writer.Fixed<quint64>(Hash(Header.constData(), Header.size()));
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
    TRecordWriter Writer = BeginRecord(PendingRecord, MaxNumberLength + 8);
    Writer.Number(quint64(ALine.size()));
    Writer.Fixed<quint64>(LineHash);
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
    const int Handle = ::open(QFile::encodeName(FOutputFile).constData(), O_RDONLY | O_CLOEXEC);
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
    QByteArray Tail;
    if (Length == FCheckpoint.Length + FPending.Length &&
        ReadAt(Handle, FCheckpoint.Length, FPending.Length, Tail) == 0 &&
        Hash(Tail.constData(), Tail.size()) == FPending.Hash) {
        WriteItemRecord(AURL, Length);
        return true;
    }
    throw EWalkError(tr("The walk to the file \"%1\" cannot go on: the file was changed while "
                        "the walk was paused (it ends at byte %2; the walk's last line ends at "
                        "byte %3).")
                         .arg(QDir::toNativeSeparators(FOutputFile))
                         .arg(Length)
                         .arg(FCheckpoint.Length));
}

void TWalkJournal::WalkFinished() {
    // The journal goes only once the target holds the walk's file: a failed
    // replacement is tried again when the walk is picked up.
    // The file replaced is kept as the previous export, for the change report.
    if (!FTargetFile.isEmpty() && FTargetFile != FOutputFile) {
        TPreviousExport::Keep(FTargetFile);
        ReplaceExportTarget(FOutputFile, FTargetFile);
    }
    Finish();
}

void TWalkJournal::Finish() {
    if (FHandle < 0)
        return;
    Unmap();
    // Removed while locked: a program waiting for the lock finds the name gone
    // and does not take the removed file for a journal.
    const int Error = ::unlink(QFile::encodeName(FPath).constData()) == 0 ? 0 : errno;
    ::close(FHandle);
    FHandle = -1;
    if (Error != 0 && Error != ENOENT)
        RaiseJournalError(tr("Cannot remove the walk journal \"%1\": %2."), FPath, Error);
}

TWalkJournal::TRecordWriter TWalkJournal::BeginRecord(char AKind, qint64 ABound) {
    const qint64 Needed = FEnd + SizeLength + 1 + ABound + HashLength;
    if (RoomLimit >= 0 && Needed > RoomLimit)
        RaiseJournalError(tr("Cannot write the walk journal \"%1\": %2."), FPath, ENOSPC);
    if (Needed > FMapSize) {
        const qint64 NewSize = (Needed + GrowthStep - 1) / GrowthStep * GrowthStep;
        // Blocks are taken now, so that a full disk is an error here and not a
        // fault when the page is written through the mapping.
        int Error = ::posix_fallocate(FHandle, FMapSize, NewSize - FMapSize);
        if ((Error == EOPNOTSUPP || Error == EINVAL) && ::ftruncate(FHandle, NewSize) == 0)
            Error = 0;
        if (Error != 0)
            RaiseJournalError(tr("Cannot write the walk journal \"%1\": %2."), FPath, Error);
        Unmap();
        void* const Map = ::mmap(nullptr, static_cast<size_t>(NewSize), PROT_READ | PROT_WRITE,
                                 MAP_SHARED, FHandle, 0);
        if (Map == MAP_FAILED)
            RaiseJournalError(tr("Cannot write the walk journal \"%1\": %2."), FPath, errno);
        FMap = static_cast<char*>(Map);
        FMapSize = NewSize;
#ifdef MADV_POPULATE_WRITE
        // The room ahead is made writable in one call rather than by a fault on the
        // first write to each of its pages. Not every system knows the call.
        const qint64 PageSize = ::sysconf(_SC_PAGESIZE);
        const qint64 From = PageSize > 0 ? FEnd / PageSize * PageSize : NewSize;
        (void)::madvise(FMap + From, static_cast<size_t>(NewSize - From), MADV_POPULATE_WRITE);
#endif
    }
    TRecordWriter Writer(FMap + FEnd + SizeLength, FLastText);
    Writer.Kind(AKind);
    return Writer;
}

// The size goes in last, so that a record cut off while it was copied has none.
void TWalkJournal::EndRecord(const TRecordWriter& AWriter) {
    char* const Record = FMap + FEnd;
    const qint64 Size = AWriter.At() - Record - SizeLength;
    qToLittleEndian<quint32>(static_cast<quint32>(Size), Record);
    qToLittleEndian<quint32>(RecordHash(Record, SizeLength + Size), Record + SizeLength + Size);
    FEnd += SizeLength + Size + HashLength;
}

void TWalkJournal::Unmap() {
    if (FMap)
        ::munmap(FMap, static_cast<size_t>(FMapSize));
    FMap = nullptr;
    FMapSize = 0;
}

// The room reserved beyond the last record goes when the walk's object does.
void TWalkJournal::Trim() {
    if (!FMap)
        return;
    Unmap();
    (void)::ftruncate(FHandle, FEnd);
}

void TWalkJournal::Touch() {
    (void)::futimens(FHandle, nullptr);
}

} // namespace orvanta
