#include "WalkJournal.h"

#include "ExportTarget.h"
#include "FileCalls.h"
#include "WalkJournalFormat.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RMSItemPageList.h"

namespace orvanta {

void TWalkJournal::Replay(TURLList& AItemListPageURLList, TURLList& AItemPageURLList) {
    // As the walk took its steps: a list page's links entered, then its address
    // finished; an item's or a skipped item's address finished. An address that
    // does not wait shows a journal that does not belong to these lists.
    bool Matches = true;
    FSkippedURLs.clear();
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
        case SkippedRecord: {
            const QString URL = AReader.Text();
            Matches = AItemPageURLList.FinishURL(URL) && Matches;
            FSkippedURLs.append(URL);
            break;
        }
        case PendingRecord:
            AReader.Number();
            AReader.Fixed<quint64>();
            break;
        case PendingLineRecord: {
            const quint64 Length = AReader.Number();
            AReader.Fixed<quint64>();
            AReader.Bytes(qsizetype(Length));
            break;
        }
        case FileRecord:
            AReader.Number();
            AReader.Number();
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
            std::optional<TFileIdentity> TargetIdentity;
            ReadTargetIdentity(AReader, TargetIdentity);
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

namespace {

// Whether ABytes end inside a quoted field: fields with line breaks are quoted,
// and a quote inside a field is doubled, so an odd count leaves one open.
bool EndsInQuotes(QByteArrayView ABytes) {
    return ABytes.count('"') % 2 != 0;
}

// A line written by the walk never holds a zero byte; a page the file lost in a
// power cut reads as zero bytes.
// The unit in which the file systems write a file's pages back, and advance its
// size on disk with them: a power cut can leave a size at a page's end inside
// one write.
constexpr qint64 DiskPageSize = 4096;

bool HasNul(QByteArrayView ABytes) {
    return ABytes.contains('\0');
}

// Whether ABytes are whole lines, each ending with a line end outside quoted
// fields.
bool WholeLines(QByteArrayView ABytes) {
    return ABytes.endsWith("\r\n") && !EndsInQuotes(ABytes);
}

} // namespace

QString TWalkJournal::DescribeLines(const std::vector<TUnrecordedLine>& ALines) {
    QStringList Lines;
    for (const TUnrecordedLine& Each : ALines)
        Lines.append(tr("line %1 (item %2)").arg(Each.Number).arg(Each.FirstField));
    return Lines.join(u", "_s);
}

TWalkJournal::TFileCheck TWalkJournal::CheckOutputFile(int AHandle) const {
    const QString Name = QDir::toNativeSeparators(FOutputFile);
    const auto Changed = [&](const QString& AHow) {
        return EWalkError(tr("The walk to the file \"%1\" cannot be picked up: the file was "
                             "changed since the walk was cut off (%2). Start a new walk to "
                             "write it afresh.")
                              .arg(Name, AHow));
    };
    const auto Read = [&](qint64 AFrom, qint64 ALength) {
        QByteArray Bytes;
        if (const int Error = ReadAt(AHandle, AFrom, ALength, Bytes))
            RaiseJournalError(tr("Cannot read the file \"%1\": %2."), FOutputFile, Error);
        return Bytes;
    };
    struct stat Status;
    if (::fstat(AHandle, &Status) != 0)
        RaiseJournalError(tr("Cannot examine the file \"%1\": %2."), FOutputFile, errno);
    const qint64 Length = Status.st_size;
    TFileCheck Check;

    // The header: whole, or after a power cut shortly after the start empty,
    // partial or holed. Only the header this program writes can be written
    // again; one of another version is checked by its hash alone.
    const TCheckpoint& Header = FPieces.front();
    const QByteArray HeaderRead = Read(0, std::min(Length, Header.Length));
    if (HeaderRead.size() < Header.Length ||
        Hash(HeaderRead.constData(), HeaderRead.size()) != Header.Hash) {
        const QByteArray Expected = TRMSItemPageList::HeaderBytes();
        bool Damaged = Expected.size() == Header.Length &&
                       Hash(Expected.constData(), Expected.size()) == Header.Hash;
        for (qsizetype i = 0; Damaged && i < HeaderRead.size(); ++i)
            Damaged = HeaderRead[i] == Expected[i] || HeaderRead[i] == '\0';
        if (!Damaged)
            throw Changed(
                Length < Header.Length
                    ? tr("it ends at byte %1, before the end of the walk's header").arg(Length)
                    : tr("its header is not the one the walk wrote"));
        Check.Header = Expected;
        if (Length <= Header.Length) {
            Check.CutTo = 0;
            return Check;
        }
    }

    // The recorded lines at their places: intact up to some line, then, after a
    // power cut, lines a lost page damaged (zero bytes where the walk's bytes
    // were) among intact ones. The walk goes back to the last line of the
    // intact beginning. A line changed otherwise is another program's doing.
    qsizetype Kept = 1;
    qsizetype Fits = 1;
    bool Damage = false;
    for (; Fits < qsizetype(FPieces.size()) && FPieces[size_t(Fits)].Length <= Length; ++Fits) {
        const TCheckpoint& Checkpoint = FPieces[size_t(Fits)];
        const QByteArray Piece =
            Read(Checkpoint.Length - Checkpoint.PieceLength, Checkpoint.PieceLength);
        if (Hash(Piece.constData(), Piece.size()) == Checkpoint.Hash) {
            if (!Damage)
                Kept = Fits + 1;
            continue;
        }
        if (!HasNul(Piece))
            throw Changed(tr("its line %1, which ends at byte %2, is not the one the walk wrote")
                              .arg(Fits)
                              .arg(Checkpoint.Length));
        Damage = true;
    }
    const qint64 KeptLength = FPieces[size_t(Kept - 1)].Length;
    Check.Kept = Kept;

    // Beyond the last recorded line the file holds: nothing; the line the walk
    // was about to write, whole, or the beginning of the line it was writing
    // (torn: shorter than that line, and ending inside a quoted field or without
    // a line end), or the next recorded line's after a power cut; zero bytes
    // where a power cut lost the pages; and, when a power cut lost the journal's
    // last records or someone added them, whole lines the journal does not know,
    // cut only when the user agrees. Anything else is not the walk's.
    const qint64 TailFrom = FPieces[size_t(Fits - 1)].Length;
    const QByteArray Tail = Read(TailFrom, Length - TailFrom);
    const bool Recorded = Fits < qsizetype(FPieces.size());
    const TPending Next = Recorded
                              ? TPending{FPieces[size_t(Fits)].PieceLength,
                                         FPieces[size_t(Fits)].Hash, FPieces[size_t(Fits)].LineAt}
                              : FPendingRead;
    qsizetype At = 0;
    if (!Recorded && Next.Length > 0 && Next.Length <= Tail.size() &&
        Hash(Tail.constData(), Next.Length) == Next.Hash)
        At = Next.Length;
    QByteArrayView Rest = QByteArrayView(Tail).sliced(At);
    // The beginning of that line when the journal kept its bytes; a journal of
    // an earlier version tells only its length.
    const bool Torn =
        At == 0 && Next.Length > Rest.size() && !HasNul(Rest) &&
        (!Rest.endsWith("\r\n") || EndsInQuotes(Rest)) &&
        (Next.LineAt < 0 || QByteArrayView(FContent).sliced(Next.LineAt, Rest.size()) == Rest);
    if (Torn)
        Rest = {};
    // Zero bytes: the pages a power cut lost, up to the end of the line they fall
    // in. Where that line ends is not known (a line end can stand inside a quoted
    // field): the lines after it start at the first line end from which the
    // rest reads as whole lines.
    if (const qsizetype LastNul = Rest.lastIndexOf('\0'); LastNul >= 0) {
        qsizetype From = LastNul;
        for (;;) {
            const qsizetype LineEnd = Rest.indexOf("\r\n", From);
            if (LineEnd < 0) {
                Rest = {};
                break;
            }
            From = LineEnd + 2;
            if (WholeLines(Rest.sliced(From))) {
                Rest = Rest.sliced(From);
                break;
            }
        }
    }
    // What is left are lines the journal does not know, the last one maybe partial.
    std::vector<TUnrecordedLine> Unknown;
    qint64 Line = Fits + (At > 0 ? 1 : 0);
    bool AnyWhole = false;
    while (!Rest.isEmpty()) {
        qsizetype End = Rest.size();
        bool Quoted = false;
        for (qsizetype i = 0; i + 1 < Rest.size(); ++i) {
            if (Rest[i] == '"') {
                Quoted = !Quoted;
            } else if (!Quoted && Rest[i] == '\r' && Rest[i + 1] == '\n') {
                End = i + 2;
                AnyWhole = true;
                break;
            }
        }
        const QByteArrayView Whole = Rest.first(End);
        const qsizetype Comma = Whole.indexOf(',');
        QString First = QString::fromUtf8(Comma < 0 ? Whole : Whole.first(Comma)).trimmed();
        First.remove(u'"');
        Unknown.push_back({Line++, First.left(40)});
        Rest = Rest.sliced(End);
    }
    if (!Unknown.empty()) {
        // Part of a line alone is no line a walk can have written whole: only
        // whole lines are offered to be cut, and the beginning of one line that
        // stops at a page's end. That is where a power cut leaves the line the
        // walk was writing when the journal lost its record of it (the size on
        // disk went as far as the pages written back).
        const bool AtPageEnd = !AnyWhole && Length % DiskPageSize == 0;
        if (!(AnyWhole || AtPageEnd) || !FUnrecordedLines || !FUnrecordedLines(Unknown)) {
            throw EWalkError(
                tr("The walk to the file \"%1\" cannot be picked up: after the walk's last "
                   "recorded line (line %2, which ends at byte %3) the file holds lines the "
                   "walk did not record: %4. After a power cut they can be the walk's own, "
                   "which reached the file before its journal did; if they were added by "
                   "hand, keep a copy. Cut the file to %3 bytes to go on: the walk reads "
                   "those items again.")
                    .arg(Name)
                    .arg(Fits - 1)
                    .arg(TailFrom)
                    .arg(DescribeLines(Unknown)));
        }
    }
    if (Length != KeptLength)
        Check.CutTo = KeptLength;
    return Check;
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
    // The finished walk replaces its target: over a target put there since it
    // began (a newer walk's, or another program's), it would bring older values
    // back.
    const TFileIdentity Now =
        FTargetIdentity ? TFileIdentity::Of(FTargetFile) : TFileIdentity();
    if (!FTargetFile.isEmpty() && FTargetIdentity && Now != *FTargetIdentity) {
        const QString Message =
            !Now.Exists ? tr("The walk to the file \"%1\" cannot be picked up: the file \"%2\" "
                             "it is to replace was removed since the walk began.")
            : !FTargetIdentity->Exists
                ? tr("The walk to the file \"%1\" cannot be picked up: the file \"%2\" it "
                     "is to replace did not exist when the walk began, and it does now.")
                : tr("The walk to the file \"%1\" cannot be picked up: the file \"%2\" it "
                     "is to replace was changed or replaced since the walk began.");
        throw EWalkError(Message.arg(Name, QDir::toNativeSeparators(FTargetFile)));
    }
    const int Handle =
        FileCalls().Open(QFile::encodeName(FOutputFile).constData(), O_RDWR | O_CLOEXEC, 0);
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
    if (!TPartLock::Held(Handle) && (FileCalls().Flock(Handle, LOCK_EX | LOCK_NB) != 0 ||
                                     FileCalls().FcntlLock(Handle, F_OFD_SETLK, &Range) != 0)) {
        const int Error = errno;
        if (Error == EWOULDBLOCK || Error == EAGAIN || Error == EACCES)
            throw EFileError(tr("Cannot open the file \"%1\": another program is using it (%2).")
                                 .arg(Name, SystemReason(Error)));
        RaiseJournalError(tr("Cannot lock the file \"%1\": %2."), FOutputFile, Error);
    }
    const TFileCheck Check = CheckOutputFile(Handle);
    const qsizetype Kept = Check.Kept;
    const qint64 CutTo = Check.CutTo;
    // Lines the file lost are read again, and so are the list pages read after
    // the last line kept: the journal goes back to that line's record.
    const TCheckpoint Last = FPieces[size_t(Kept - 1)];
    if (Kept < qsizetype(FPieces.size()))
        FContent.truncate(Last.RecordEnd);
    Replay(AItemListPageURLList, AItemPageURLList);

    // A header a power cut damaged is written again, in its place, before
    // anything is cut: a header that cannot be written leaves the file as it was.
    if (!Check.Header.isEmpty()) {
        struct stat Before;
        QByteArray Old;
        if (::fstat(Handle, &Before) != 0)
            RaiseJournalError(tr("Cannot examine the file \"%1\": %2."), FOutputFile, errno);
        const qint64 OldLength = std::min<qint64>(Before.st_size, Check.Header.size());
        if (const int Error = ReadAt(Handle, 0, OldLength, Old))
            RaiseJournalError(tr("Cannot read the file \"%1\": %2."), FOutputFile, Error);
        if (const int Error = WriteAt(Handle, 0, Check.Header)) {
            (void)WriteAt(Handle, 0, Old);
            if (Before.st_size < Check.Header.size())
                (void)FileCalls().FTruncate(Handle, Before.st_size);
            RaiseJournalError(tr("Cannot write the file \"%1\": %2."), FOutputFile, Error);
        }
    }
    if (CutTo >= 0 &&
        FileCalls().FTruncate(Handle, std::max<qint64>(CutTo, Check.Header.size())) != 0)
        RaiseJournalError(tr("Cannot cut the file \"%1\" back to the walk's last line: %2."),
                          FOutputFile, errno);
    // Whatever follows the records kept goes, so that the next steps follow them.
    FEnd = FContent.size();
    if (FileCalls().FTruncate(FHandle, FEnd) != 0)
        RaiseJournalError(tr("Cannot write the walk journal \"%1\": %2."), FPath, errno);
    FCheckpoint = Last;
    FPending = {};
    FPieces.clear();
    FContent = QByteArray();
    FBegun = true;
    FWritten = true;
    // A file saved by renaming another over it is another file under the same
    // name: the journal names it anew, so that a second walk to it is told that
    // this one writes it.
    struct stat Status;
    if (::fstat(Handle, &Status) != 0)
        RaiseJournalError(tr("Cannot examine the file \"%1\": %2."), FOutputFile, errno);
    if (quint64(Status.st_dev) != FDevice || quint64(Status.st_ino) != FInode) {
        FDevice = quint64(Status.st_dev);
        FInode = quint64(Status.st_ino);
        TRecordWriter Writer = BeginRecord(FileRecord, 2 * MaxNumberLength);
        Writer.Number(FDevice);
        Writer.Number(FInode);
        EndRecord(Writer);
    }
    Touch();
    return !AItemListPageURLList.IsEmpty() || !AItemPageURLList.IsEmpty();
}

bool TWalkJournal::RecordedWhole(const QString& AFile) {
    if (FPieces.empty())
        return false;
    const int Handle =
        FileCalls().Open(QFile::encodeName(AFile).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (Handle < 0)
        return false;
    const auto Close = qScopeGuard([Handle] { ::close(Handle); });
    struct stat Status;
    if (::fstat(Handle, &Status) != 0 || Status.st_size != FPieces.back().Length)
        return false;
    QByteArray Piece;
    for (const TCheckpoint& Checkpoint : FPieces) {
        if (ReadAt(Handle, Checkpoint.Length - Checkpoint.PieceLength, Checkpoint.PieceLength,
                   Piece) != 0 ||
            Hash(Piece.constData(), Piece.size()) != Checkpoint.Hash)
            return false;
    }
    // Nothing left to read: the lists replayed from the records are empty.
    const auto Collation = std::make_shared<const TURLCollation>(FLocaleName);
    TURLList ItemListPages(Collation);
    TURLList ItemPages(Collation);
    try {
        Replay(ItemListPages, ItemPages);
    } catch (const EWalkError&) {
        return false;
    }
    return ItemListPages.IsEmpty() && ItemPages.IsEmpty();
}

} // namespace orvanta
