/*
 * Turns a journal's bytes into the state from which a walk is picked up, and takes a file's
 * identity for later comparison. Read loads the journal into FContent, and ForEachRecord checks
 * each record's size and hash before the visitor interprets it. FPieces grows into a chain of
 * checkpoints, the header first and then one per recorded line, while FPendingRead carries a
 * line's length and hash to the item record that completes it. The first unacceptable record ends
 * the reading, and the records before it stand.
 */
#include "WalkJournal.h"

#include "WalkJournalFormat.h"

#include <sys/stat.h>

namespace orvanta {

TWalkJournal::TFileIdentity TWalkJournal::TFileIdentity::Of(const QString& APath) {
    struct stat Status;
    if (::stat(QFile::encodeName(APath).constData(), &Status) != 0)
        return {};
    // The time is one count of nanoseconds: 2 s and 5 ns give 2000000005.
    return {true, quint64(Status.st_dev), quint64(Status.st_ino), qint64(Status.st_size),
            qint64(Status.st_mtim.tv_sec) * 1000000000 + Status.st_mtim.tv_nsec};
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
            const auto Began = AReader.Fixed<qint64>();
            const quint64 Device = AReader.Number();
            const quint64 Inode = AReader.Number();
            const auto Length = qint64(AReader.Number());
            const auto HeaderHash = AReader.Fixed<quint64>();
            std::optional<TFileIdentity> TargetIdentity;
            // A number above the signed range turns negative in the cast, so Length < 0 refuses it
            // too.
            if (!AReader.Ok() || !ReadTargetIdentity(AReader, TargetIdentity) ||
                !AReader.AtEnd() || Length < 0 || Length > MaxFileLength)
                return false;
            FOutputFile = std::move(OutputFile);
            FTargetFile = std::move(TargetFile);
            FTargetIdentity = TargetIdentity;
            FStartURL = std::move(StartURL);
            FLocaleName = std::move(LocaleName);
            FBegan = Began;
            FDevice = Device;
            FInode = Inode;
            FPieces.push_back({Length, Length, HeaderHash, AEnd});
            Started = true;
            return true;
        }
        // A pending line serves the very next record only, so it is cleared here; a file record
        // alone puts it back.
        const TPending Pending = FPendingRead;
        FPendingRead = {};
        switch (AKind) {
        case ListPageRecord:
            // These texts are read though not kept: later texts share their beginnings, and a
            // record not read to its end is refused.
            AReader.Text();
            for (int List = 0; List < 2; ++List) {
                const quint64 Count = AReader.Number();
                // Ok() ends the loop once the contents run out, however large the count claims to
                // be.
                for (quint64 i = 0; i < Count && AReader.Ok(); ++i)
                    AReader.Text();
            }
            return true;
        case SkippedRecord:
            AReader.Text();
            return true;
        case FileRecord: {
            const quint64 Device = AReader.Number();
            const quint64 Inode = AReader.Number();
            if (!AReader.Ok())
                return false;
            FDevice = Device;
            FInode = Inode;
            FPendingRead = Pending;
            return true;
        }
        case PendingRecord:
        case PendingLineRecord: {
            const auto Length = qint64(AReader.Number());
            const auto Hash = AReader.Fixed<quint64>();
            if (Length <= 0 || Length > MaxFileLength)
                return false;
            qint64 LineAt = -1;
            if (AKind == PendingLineRecord) {
                const QByteArrayView Line = AReader.Bytes(qsizetype(Length));
                if (!AReader.Ok() || Hash != walkjournal::Hash(Line.data(), Line.size()))
                    return false;
                // An offset into FContent, by which CheckOutputFile finds the line's bytes; -1
                // means the journal holds none.
                LineAt = Line.data() - FContent.constData();
            }
            FPendingRead = {Length, Hash, LineAt};
            return true;
        }
        case ItemRecord: {
            AReader.Text();
            // The line lies within the file, after the pieces before it.
            const qint64 Gap = SignedNumber(AReader.Number());
            // Each length is bounded, and so is their sum: a forged journal
            // cannot overflow the file's length.
            if (Pending.Length < 0 || Gap < 0 || Gap > MaxFileLength ||
                FPieces.back().Length + Gap + Pending.Length > MaxFileLength)
                return false;
            // Lengths are cumulative: after a piece ending at 100, a gap of 5 and a line of 40
            // give 145, so the line starts at 105. AEnd is where the journal is cut if this line
            // is the last kept.
            FPieces.push_back({FPieces.back().Length + Gap + Pending.Length, Pending.Length,
                               Pending.Hash, AEnd, Pending.LineAt});
            return true;
        }
        default:
            return false;
        }
    });
    // Replay goes through FContent again without checking its values, so only accepted records may
    // remain.
    FContent.truncate(FEnd);
    if (Started)
        FCheckpoint = FPieces.back();
    return Started;
}

} // namespace orvanta
