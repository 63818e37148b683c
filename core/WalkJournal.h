#pragma once

#include "RMSItemListPage/RMSItemWalkObserver.h"
#include "RMSItemListPage/URLList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <memory>

namespace orvanta {

// What a walk needs to go on after a Stop, a crash or a restart, kept on disk
// while it runs: the output file, the start address, the collation, every step's
// links entered and address finished, and the output file's length after each
// line written.
//
// One journal per output file, in a folder of the program's data folder. It is
// a sequence of records, each with its length and a checksum; a record is only
// ever appended. The appends go through a shared mapping of the file, so they
// are in the page cache, and survive the program's end, as soon as they are
// copied, without a system call per step. A journal cut anywhere, or followed by
// zeros where the program died before it could trim the room it had reserved,
// is read up to its last whole valid record.
//
// A TWalkJournal holds an exclusive lock on its journal for as long as it lives:
// a second walk to the same output file, from this program or another, is
// refused, and a journal whose walk is still running is never taken over.
// Destroying the object releases the lock and keeps the journal (a stopped walk
// can be picked up later); Finish removes it.
//
// As the observer of a walk it journals the walk as it goes: WalkStarted begins
// the journal, a step's calls are kept until its URLFinished writes them as one
// record, WalkFinished removes the journal.
class TWalkJournal final : public IRMSItemWalkObserver {
    Q_DECLARE_TR_FUNCTIONS(TWalkJournal)

public:
    // <data folder>/walks, the data folder as the platform names it
    // (QStandardPaths::AppDataLocation: $XDG_DATA_HOME/<organisation>/<application>).
    static QString DefaultFolder();

    // For a new walk to AOutputFile: takes the lock on that file's journal in
    // AFolder (made when missing). Raises EWalkError naming the file when another
    // walk holds it, EFileError when the folder or the journal cannot be used.
    // The journal is left as it is until Begin.
    static std::unique_ptr<TWalkJournal> Lock(const QString& AFolder, const QString& AOutputFile);

    // For picking a walk up: the journal of the unfinished walk to AOutputFile,
    // or with AOutputFile empty, of the walk to any file that ran last, locked
    // and read. None when there is no such walk. Journals of walks that are still
    // running are passed over; asked for by name, such a walk raises EWalkError,
    // and so does, with AOutputFile empty, one when no other walk is left.
    static std::unique_ptr<TWalkJournal> Find(const QString& AFolder,
                                              const QString& AOutputFile = QString());

    ~TWalkJournal() override;
    TWalkJournal(const TWalkJournal&) = delete;
    TWalkJournal& operator=(const TWalkJournal&) = delete;

    // The output file's path as the walk was started with it.
    QString OutputFile() const { return FOutputFile; }
    // The file the output file replaces once the walk has finished; empty when the
    // output file is itself the target. Set before Begin; read back by Find.
    void SetTargetFile(const QString& ATargetFile) { FTargetFile = ATargetFile; }
    QString TargetFile() const { return FTargetFile; }
    QString StartURL() const { return FStartURL; }
    // The name of the collation the walk's URL lists were made with.
    QString LocaleName() const { return FLocaleName; }
    // The journal's length in bytes: its valid records.
    qint64 Length() const { return FEnd; }

    // A new walk from AStartURL, its lists made with the collation named
    // ALocaleName: replaces the journal with the walk's first record. The output
    // file has just been started (byte-order mark and header); its content is
    // the first piece checked when the walk is picked up.
    void Begin(const QString& AStartURL, const QString& ALocaleName);

    // One step each, written as one record, so that a step is in the journal
    // whole or not at all:
    // - a list page was read: its links entered into the two lists, in the order
    //   given, and its address AURL finished;
    void ListPageRead(const QString& AURL, const TURLArray& AItemListPageURLs,
                      const TURLArray& AItemPageURLs);
    // - an item page was read: ALine (ended by CR LF) appended to the output
    //   file, which is now AFileLength bytes long (-1: as long as before and the
    //   line), and its address AURL finished.
    void ItemWritten(const QString& AURL, qint64 AFileLength, QByteArrayView ALine);

    // The walk ended with nothing left: removes the journal.
    void Finish();

    void WalkStarted(const QString& AFileName, const QString& AStartURL, const QString& ALocaleName,
                     qint64 AFileLength) override;
    void LinksEntered(const TURLArray& AItemListPageURLs, const TURLArray& AItemPageURLs) override;
    void LineWritten(qint64 AFileLength, QByteArrayView ALine) override;
    void URLFinished(TURLKind AKind, const QString& AURL) override;
    // Puts the output file in the target's place first, when it has one.
    void WalkFinished() override;

    // Picks the walk up (a journal from Find): checks the output file against
    // the journal, refills both lists to the state after the last record, cuts
    // the file back to the journaled length and readies the journal for the
    // next steps. The lists must use the collation named by LocaleName.
    //
    // The file may be longer than the journal knows by whole lines (written just
    // before the walk was cut off): those are cut off, and their items are read
    // again. A file that is gone, shorter, or whose last journaled line differs
    // was changed since: EWalkError naming the file, and nothing is changed. So
    // do lists whose collation is not the walk's: the pages would come in another
    // order. Returns false when nothing waits in either list.
    bool Resume(TURLList& AItemListPageURLList, TURLList& AItemPageURLList);

private:
    struct TCheckpoint {
        qint64 Length = 0;      // the output file's length after the piece
        qint64 PieceLength = 0; // the bytes written last: a line, or the header
        std::uint64_t Hash = 0; // their hash
    };
    class TRecordWriter;

    TWalkJournal(QString APath, int AHandle);
    static QString JournalPath(const QString& AFolder, const QString& AOutputFile);
    static int OpenLocked(const QString& APath, bool ACreate, bool* ABusy);
    // The output file of the walk whose journal at APath another walk holds;
    // empty when it cannot be read.
    static QString RunningOutputFile(const QString& APath);

    // Reads the journal's records: false when it holds no whole start record.
    bool Read();
    // Calls AVisit(kind, reader) for each whole record of FContent while it
    // returns true and reads the record exactly; the length of those records.
    template <typename TVisit> qint64 ForEachRecord(TVisit AVisit);
    void Replay(TURLList& AItemListPageURLList, TURLList& AItemPageURLList);
    void CheckOutputFile(bool ACutBack) const;

    TCheckpoint LineCheckpoint(qint64 AFileLength, QByteArrayView ALine) const;
    void WriteItemRecord(const QString& AURL, const TCheckpoint& ACheckpoint);
    // A record of kind AKind at FEnd, with room for ABound bytes of contents.
    TRecordWriter BeginRecord(char AKind, qint64 ABound);
    void EndRecord(const TRecordWriter& AWriter);
    void Unmap();
    void Trim();
    void Touch();

    QString FPath;
    int FHandle = -1;
    char* FMap = nullptr;
    qint64 FMapSize = 0;
    qint64 FEnd = 0;
    // Begun or resumed: the journal's time then tells when its walk last ran.
    bool FWritten = false;

    QString FOutputFile;
    QString FTargetFile;
    QString FStartURL;
    QString FLocaleName;
    TCheckpoint FCheckpoint;
    // The journal as read by Find, until Resume has replayed it.
    QByteArray FContent;
    // The text written or read last, which the next one shares its beginning with.
    QString FLastText;
    // What the walk told of the step under way, until its URLFinished.
    TURLArray FEnteredItemListPageURLs;
    TURLArray FEnteredItemPageURLs;
    TCheckpoint FLineWritten;
};

} // namespace orvanta
