#include "WalkJournal.h"

#include "Errors.h"
#include "ExportTarget.h"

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
// first record starts the walk; each further one is one step. Fixed-size
// integers are little-endian; lengths and counts are unsigned LEB128.
//
// A text shares its beginning with the text written before it (in this record
// or an earlier one): the length of that shared beginning, then the rest's
// length times two (plus one for UTF-16 code units, else Latin-1 bytes) and its
// characters. The addresses of a walk differ in their last few characters, so
// a step takes a few dozen bytes, and every address comes back exactly as it
// was entered.
//
// Start:     "OrvWalk1", output file, start address and collation name as texts,
//            i64 when it began (ms since 1970), the header's length, u64 its hash,
//            and, when the output file replaces another, that target as a text
// List page: its address, the count and the addresses entered into the list of
//            list pages, then into the list of item pages
// Item:      its address, the output file's length after its line, the line's
//            length, u64 its hash
namespace {

constexpr char StartRecord = 'S';
constexpr char ListPageRecord = 'L';
constexpr char ItemRecord = 'I';
constexpr QByteArrayView Magic = "OrvWalk1";
constexpr qint64 SizeLength = 4;
constexpr qint64 HashLength = 4;
constexpr quint32 MaxRecordSize = 256u << 20;
constexpr qint64 MaxNumberLength = 10;
// Room is reserved in steps of this many bytes: one remapping per tens of
// thousands of items.
constexpr qint64 GrowthStep = 1 << 20;
const QString JournalSuffix = u".walk"_s;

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
        qsizetype Shared = 0;
        while (Shared < Limit && Text[Shared] == Last[Shared])
            ++Shared;
        const QChar* const Rest = Text + Shared;
        const qsizetype Length = AText.size() - Shared;
        const bool Latin1 =
            std::all_of(Rest, Rest + Length, [](QChar AChar) { return AChar.unicode() < 0x100; });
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
        if (Journal->Read())
            return Journal;
        // Left by a program that died between taking the lock and the walk's first
        // record: nothing to pick up.
        Journal->Finish();
    }
    // Only walks that run elsewhere are left: saying nothing would look as if
    // there were no walk to go on with.
    if (!RunningPath.isEmpty()) {
        const QString OutputFile = RunningOutputFile(RunningPath);
        if (!OutputFile.isEmpty())
            throw StillRunning(OutputFile);
        throw EWalkError(tr("The last walk is still running, in this window or in another one: "
                            "it cannot be picked up twice."));
    }
    return nullptr;
}

QString TWalkJournal::RunningOutputFile(const QString& APath) {
    // Read without its lock, which its walk holds, and never changed: the object
    // lets go of the handle before it could trim or remove the journal.
    const int Handle = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC);
    if (Handle < 0)
        return QString();
    TWalkJournal Journal(APath, Handle);
    bool Started = false;
    try {
        Started = Journal.Read();
    } catch (const EFileError&) {
    }
    Journal.FHandle = -1;
    ::close(Handle);
    return Started ? Journal.FOutputFile : QString();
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
        if (!AVisit(Record[SizeLength], Reader) || !Reader.Ok() || !Reader.AtEnd()) {
            FLastText = LastText;
            break;
        }
        Offset += SizeLength + RecordSize + HashLength;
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
    FEnd = ForEachRecord([&](char AKind, TRecordReader& AReader) {
        if (AKind == StartRecord && !Started) {
            if (AReader.Bytes(Magic.size()) != Magic)
                return false;
            QString OutputFile = AReader.Text();
            QString StartURL = AReader.Text();
            QString LocaleName = AReader.Text();
            AReader.Fixed<qint64>(); // when the walk began
            const auto Length = qint64(AReader.Number());
            const auto HeaderHash = AReader.Fixed<quint64>();
            QString TargetFile = AReader.AtEnd() ? QString() : AReader.Text();
            if (!AReader.Ok() || !AReader.AtEnd())
                return false;
            FOutputFile = std::move(OutputFile);
            FTargetFile = std::move(TargetFile);
            FStartURL = std::move(StartURL);
            FLocaleName = std::move(LocaleName);
            FCheckpoint = {Length, Length, HeaderHash};
            Started = true;
            return true;
        }
        if (AKind == ListPageRecord && Started) {
            AReader.Text();
            for (int List = 0; List < 2; ++List) {
                const quint64 Count = AReader.Number();
                for (quint64 i = 0; i < Count && AReader.Ok(); ++i)
                    AReader.Text();
            }
            return true;
        }
        if (AKind == ItemRecord && Started) {
            AReader.Text();
            TCheckpoint Checkpoint;
            Checkpoint.Length = qint64(AReader.Number());
            Checkpoint.PieceLength = qint64(AReader.Number());
            Checkpoint.Hash = AReader.Fixed<quint64>();
            if (!AReader.Ok() || !AReader.AtEnd() || Checkpoint.PieceLength > Checkpoint.Length)
                return false;
            FCheckpoint = Checkpoint;
            return true;
        }
        return false;
    });
    FContent.truncate(FEnd);
    return Started;
}

void TWalkJournal::Replay(TURLList& AItemListPageURLList, TURLList& AItemPageURLList) {
    // As the walk took its steps: a list page's links entered, then its address
    // finished; an item's address finished. An address that does not wait shows
    // a journal that does not belong to these lists.
    bool Matches = true;
    AItemListPageURLList.Clear();
    AItemPageURLList.Clear();
    AItemListPageURLList.Add(FStartURL);
    ForEachRecord([&](char AKind, TRecordReader& AReader) {
        if (AKind == ListPageRecord) {
            const QString URL = AReader.Text();
            for (TURLList* List : {&AItemListPageURLList, &AItemPageURLList}) {
                const quint64 Count = AReader.Number();
                for (quint64 i = 0; i < Count; ++i)
                    List->Add(AReader.Text());
            }
            Matches = AItemListPageURLList.FinishURL(URL) && Matches;
        } else if (AKind == ItemRecord) {
            Matches = AItemPageURLList.FinishURL(AReader.Text()) && Matches;
            AReader.Number();
            AReader.Number();
            AReader.Fixed<quint64>();
        } else {
            AReader.Bytes(Magic.size());
            AReader.Text();
            AReader.Text();
            AReader.Text();
            AReader.Fixed<qint64>();
            AReader.Number();
            AReader.Fixed<quint64>();
            if (!AReader.AtEnd())
                AReader.Text();
        }
        return true;
    });
    if (!Matches)
        throw EWalkError(
            tr("The walk to the file \"%1\" cannot be picked up: its journal "
               "\"%2\" does not match the walk's own order of pages.")
                .arg(QDir::toNativeSeparators(FOutputFile), QDir::toNativeSeparators(FPath)));
}

void TWalkJournal::CheckOutputFile(bool ACutBack) const {
    const QString Name = QDir::toNativeSeparators(FOutputFile);
    const auto Changed = [&](const QString& AHow) {
        return EWalkError(tr("The walk to the file \"%1\" cannot be picked up: the file was "
                             "changed since the walk was cut off (%2). Start a new walk to "
                             "write it afresh.")
                              .arg(Name, AHow));
    };
    const int Handle = ::open(QFile::encodeName(FOutputFile).constData(), O_RDWR | O_CLOEXEC);
    if (Handle < 0) {
        if (errno == ENOENT)
            throw Changed(tr("it no longer exists"));
        RaiseJournalError(tr("Cannot open the file \"%1\": %2."), FOutputFile, errno);
    }
    const auto Close = qScopeGuard([Handle] { ::close(Handle); });
    // As the writer does: a file another program holds is not cut.
    if (::flock(Handle, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw EFileError(tr("Cannot open the file \"%1\": another program is using it (%2).")
                                 .arg(Name, SystemReason(errno)));
        RaiseJournalError(tr("Cannot lock the file \"%1\": %2."), FOutputFile, errno);
    }
    struct stat Status;
    if (::fstat(Handle, &Status) != 0)
        RaiseJournalError(tr("Cannot examine the file \"%1\": %2."), FOutputFile, errno);

    const qint64 Length = Status.st_size;
    if (Length < FCheckpoint.Length)
        throw Changed(tr("it holds %1 bytes, fewer than the %2 the walk had written")
                          .arg(Length)
                          .arg(FCheckpoint.Length));
    QByteArray Piece;
    if (const int Error = ReadAt(Handle, FCheckpoint.Length - FCheckpoint.PieceLength,
                                 FCheckpoint.PieceLength, Piece))
        RaiseJournalError(tr("Cannot read the file \"%1\": %2."), FOutputFile, Error);
    if (Hash(Piece.constData(), Piece.size()) != FCheckpoint.Hash)
        throw Changed(FCheckpoint.PieceLength == FCheckpoint.Length
                          ? tr("its header is not the one the walk wrote")
                          : tr("its last line is not the one the walk wrote last"));
    if (Length == FCheckpoint.Length)
        return;

    // Lines written after the journal's last step, by a program that died before
    // it could record them, end in CR LF like every line.
    QByteArray Tail;
    if (Length - FCheckpoint.Length < 2 || ReadAt(Handle, Length - 2, 2, Tail) != 0 ||
        Tail != "\r\n")
        throw Changed(tr("it ends in %1 bytes after the walk's last line that are not whole lines")
                          .arg(Length - FCheckpoint.Length));
    if (ACutBack && ::ftruncate(Handle, FCheckpoint.Length) != 0)
        RaiseJournalError(tr("Cannot cut the file \"%1\" back to the walk's last line: %2."),
                          FOutputFile, errno);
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
    CheckOutputFile(false);
    Replay(AItemListPageURLList, AItemPageURLList);
    CheckOutputFile(true);
    // Whatever follows the last whole record goes, so that the next steps follow it.
    if (::ftruncate(FHandle, FEnd) != 0)
        RaiseJournalError(tr("Cannot write the walk journal \"%1\": %2."), FPath, errno);
    FContent = QByteArray();
    FWritten = true;
    Touch();
    return !AItemListPageURLList.IsEmpty() || !AItemPageURLList.IsEmpty();
}

void TWalkJournal::Begin(const QString& AStartURL, const QString& ALocaleName) {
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
    FStartURL = AStartURL;
    FLocaleName = ALocaleName;
    FCheckpoint = {Header.size(), Header.size(), Hash(Header.constData(), Header.size())};

    TRecordWriter Writer =
        BeginRecord(StartRecord, Magic.size() + TextBound(FOutputFile) + TextBound(FStartURL) +
                                     TextBound(FLocaleName) + 8 + MaxNumberLength + 8 +
                                     TextBound(FTargetFile));
    Writer.Bytes(Magic);
    Writer.Text(FOutputFile);
    Writer.Text(FStartURL);
    Writer.Text(FLocaleName);
    Writer.Fixed<qint64>(QDateTime::currentMSecsSinceEpoch());
    Writer.Number(quint64(FCheckpoint.Length));
    Writer.Fixed<quint64>(FCheckpoint.Hash);
    if (!FTargetFile.isEmpty())
        Writer.Text(FTargetFile);
    EndRecord(Writer);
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
}

void TWalkJournal::ItemWritten(const QString& AURL, qint64 AFileLength, QByteArrayView ALine) {
    WriteItemRecord(AURL, LineCheckpoint(AFileLength, ALine));
}

TWalkJournal::TCheckpoint TWalkJournal::LineCheckpoint(qint64 AFileLength,
                                                       QByteArrayView ALine) const {
    return {AFileLength >= 0 ? AFileLength : FCheckpoint.Length + ALine.size(), ALine.size(),
            Hash(ALine.data(), ALine.size())};
}

void TWalkJournal::WriteItemRecord(const QString& AURL, const TCheckpoint& ACheckpoint) {
    TRecordWriter Writer = BeginRecord(ItemRecord, TextBound(AURL) + 2 * MaxNumberLength + 8);
    Writer.Text(AURL);
    Writer.Number(quint64(ACheckpoint.Length));
    Writer.Number(quint64(ACheckpoint.PieceLength));
    Writer.Fixed<quint64>(ACheckpoint.Hash);
    EndRecord(Writer);
    FCheckpoint = ACheckpoint;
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

void TWalkJournal::LineWritten(qint64 AFileLength, QByteArrayView ALine) {
    FLineWritten = LineCheckpoint(AFileLength, ALine);
}

void TWalkJournal::URLFinished(TURLKind AKind, const QString& AURL) {
    if (AKind == TURLKind::ItemPage)
        WriteItemRecord(AURL, FLineWritten);
    else
        ListPageRead(AURL, FEnteredItemListPageURLs, FEnteredItemPageURLs);
    FEnteredItemListPageURLs.clear();
    FEnteredItemPageURLs.clear();
}

void TWalkJournal::WalkFinished() {
    // The journal goes only once the target holds the walk's file: a failed
    // replacement is tried again when the walk is picked up.
    if (!FTargetFile.isEmpty() && FTargetFile != FOutputFile)
        ReplaceExportTarget(FOutputFile, FTargetFile);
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
