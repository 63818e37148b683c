#include "WalkJournal.h"

#include "WalkJournalFormat.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool TWalkJournal::RecordedWhole(const QString& AFile) {
    if (FPieces.empty())
        return false;
    const int Handle = ::open(QFile::encodeName(AFile).constData(), O_RDONLY | O_CLOEXEC);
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
