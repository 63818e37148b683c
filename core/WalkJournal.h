#pragma once

#include "RMSItemListPage/RMSItemWalkObserver.h"
#include "RMSItemListPage/URLList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvanta {

// What a walk needs to go on after a Stop, a crash or a restart, kept on disk
// while it runs: the output file (and the file it stands in for, if any), the
// start address, the collation, every step's links entered and address
// finished, and the length and hash of every line before it is written.
//
// One journal per output file, in a folder of the program's data folder. It is
// a sequence of records, each with its length and a checksum; a record is only
// ever appended, by one write at the journal's end, so that it is in the page
// cache, and survives the program's end, once the write returns. A journal cut
// anywhere, or followed by zeros (an earlier version reserved room ahead), is
// read up to its last whole valid record.
//
// The journal is the walk's truth: a step's record goes in before the walk
// finishes its URL, and an item's line is announced (its length and hash)
// before a byte of it is written. So a pick-up knows every byte the walk wrote
// and cuts no other.
//
// A TWalkJournal holds an exclusive lock on its journal for as long as it lives:
// a second walk to the same output file, from this program or another, under
// the same name or another name of the same file, is refused, and a journal
// whose walk is still running is never taken over. Destroying the object
// releases the lock and keeps the journal (a stopped walk can be picked up
// later); Finish removes it.
//
// As the observer of a walk it journals the walk as it goes: WalkStarted begins
// the journal, a step's calls are kept until its URLFinished writes them as one
// record; Finish removes the journal once the walk's file is in place.
class TWalkJournal final : public IRMSItemWalkObserver {
    Q_DECLARE_TR_FUNCTIONS(TWalkJournal)

public:
    // <data folder>/walks, the data folder as the platform names it
    // (QStandardPaths::AppDataLocation: $XDG_DATA_HOME/<organisation>/<application>).
    static QString DefaultFolder();

    // For a new walk to AOutputFile: takes the lock on that file's journal in
    // AFolder (made when missing). Raises EWalkError naming the file when another
    // walk holds it, or runs to the same file under another name; EFileError when
    // the folder or the journal cannot be used. The journal is left as it is
    // until the walk's first byte (WalkStarting); the file's identity is held
    // locked from here on.
    static std::unique_ptr<TWalkJournal> Lock(const QString& AFolder, const QString& AOutputFile);

    // For picking a walk up: the journal of the unfinished walk to AOutputFile,
    // or with AOutputFile empty, of the walk to any file that ran last, locked
    // and read. None when there is no such walk. Journals of walks that are still
    // running are passed over; asked for by name, such a walk raises EWalkError,
    // and so does, with AOutputFile empty, one when no other walk is left, and a
    // walk whose file another running walk writes under another name.
    // A journal whose first record does not read is moved aside (MoveAside,
    // "unreadable"), and a sentence for the user saying so goes to *AMovedAside;
    // an empty one is removed. With AOutputFile empty, a walk whose file no
    // longer exists is passed over too, so that it never blocks an older one:
    // one whose target holds what it recorded (an export's journal that
    // outlived its rename) is let go, any other is moved aside ("filegone")
    // and told.
    static std::unique_ptr<TWalkJournal> Find(const QString& AFolder,
                                              const QString& AOutputFile = QString(),
                                              QStringList* AMovedAside = nullptr);

    // A walk that can be picked up, as its journal's first record tells.
    struct TWalkInfo {
        QString JournalPath;
        QString OutputFile;
        QString TargetFile; // empty: the output file is the target
        QString StartURL;
        QDateTime LastRan;    // when its journal last changed
        bool Running = false; // a walk holds it, in this program or another
    };
    // Every walk in AFolder whose journal reads, the one that ran last first:
    // for asking the user which to go on with (Find with its OutputFile then
    // takes it). Touches nothing.
    static std::vector<TWalkInfo> Walks(const QString& AFolder);

    // The journal in AFolder of the walk to AOutputFile, under any name of the file.
    static QString JournalPath(const QString& AFolder, const QString& AOutputFile);
    // Moves the journal at AJournalPath aside, beside it, to
    // "<name>.<AReason>-<yyyyMMddTHHmmssZ, UTC>.aside", which no journal lookup
    // matches, and keeps the five newest such files of its folder. AReason is
    // one short word in ASCII ("unreadable", "refused"). Returns the new path;
    // raises EFileError naming the journal when it cannot be moved.
    static QString MoveAside(const QString& AJournalPath, const QString& AReason);

    ~TWalkJournal() override;
    TWalkJournal(const TWalkJournal&) = delete;
    TWalkJournal& operator=(const TWalkJournal&) = delete;

    // Where the journal is.
    QString Path() const { return FPath; }
    // The output file's path as the walk was started with it.
    QString OutputFile() const { return FOutputFile; }
    // The file the output file is written for and replaces once the walk has
    // finished; empty when the output file is itself the target. Set before
    // Begin; as the walk began with it once read by Find.
    void SetTargetFile(const QString& ATargetFile) { FTargetFile = ATargetFile; }
    QString TargetFile() const { return FTargetFile; }

    // A file as it stood at one moment: gone, or its device, inode, size and
    // modification time (ns since 1970).
    struct TFileIdentity {
        bool Exists = false;
        quint64 Device = 0;
        quint64 Inode = 0;
        qint64 Size = 0;
        qint64 Modified = 0;
        bool operator==(const TFileIdentity&) const = default;
        // APath as it stands now, symbolic links followed.
        static TFileIdentity Of(const QString& APath);
    };
    // The target file as it was when the walk began (Begin takes it); none for
    // a walk without a target, or one begun before journals kept it. A walk
    // whose target has changed since is not picked up.
    std::optional<TFileIdentity> TargetIdentity() const { return FTargetIdentity; }
    QString StartURL() const { return FStartURL; }
    // When the walk began, in ms since 1970 (the system's clock).
    qint64 Began() const { return FBegan; }
    // Whether APath, its symbolic links followed, is the very file the walk
    // began writing (its device and inode), under whatever name it has now.
    bool IsOutputFile(const QString& APath) const;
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
    // - an item's line is about to be appended (LinePending): its length and hash;
    // - the pending line was appended, the output file is now AFileLength bytes
    //   long (-1: as long as before and the line), and the item's address AURL
    //   finished.
    void ItemWritten(const QString& AURL, qint64 AFileLength = -1);

    // The walk ended with nothing left: removes the journal.
    void Finish();

    // Before the new walk's first byte: an earlier walk's records are emptied
    // from the journal, durably.
    void WalkStarting(const QString& AFileName) override;
    void WalkStarted(const QString& AFileName, const QString& AStartURL, const QString& ALocaleName,
                     qint64 AFileLength) override;
    void LinksEntered(const TURLArray& AItemListPageURLs, const TURLArray& AItemPageURLs) override;
    void LinePending(QByteArrayView ALine) override;
    void LineWritten(qint64 AFileLength, QByteArrayView ALine) override;
    void URLFinished(TURLKind AKind, const QString& AURL) override;
    // The item AURL is skipped: a record of its own; the URL is finished without
    // a line when the walk is picked up.
    void ItemSkipped(const QString& AURL) override;
    // Writes what a failed step left unwritten: the start record, a list page's
    // record, or the record of an item whose pending line is in the output file
    // after all (true: AURL is to be finished). A pending line not in the file
    // is dropped; a file that holds something else raises EWalkError.
    bool Settle(TURLKind AKind, const QString& AURL) override;
    // Puts the output file in the target's place first, when it has one.
    // Nothing: the journal records a walk, and whoever finishes the walk puts
    // its file in place and then removes the journal (TExportFinish::Finish).
    void WalkFinished() override {}

    // Picks the walk up (a journal from Find): checks the output file against
    // the journal, refills both lists to the state after the last record whose
    // line is in the file, cuts off what the walk provably wrote and did not
    // record, and readies the journal for the next steps. The lists must use the
    // collation named by LocaleName. Takes the same locks on the output file as
    // the writer; a file another program holds raises EFileError.
    //
    // The file must be a byte-prefix of what the journal recorded: every
    // recorded line whole at its place, up to some line. Lines recorded beyond
    // the file's end are read again (their list pages too). Beyond the last line
    // kept, the file may hold the pending line whole, or part of the line the
    // walk was writing (no line end at its end): both are cut off, and their
    // item read again. Anything else (a changed header or line, a line the walk
    // did not announce, a file that is gone) raises EWalkError naming the file
    // and touches nothing; so do lists whose collation is not the walk's.
    // Returns false when nothing waits in either list.
    bool Resume(TURLList& AItemListPageURLList, TURLList& AItemPageURLList);
    // After Resume: the items the walk skipped (their pages gone, or skipped by
    // the user), in the order it skipped them.
    QStringList SkippedURLs() const { return FSkippedURLs; }
    // Whether AFile holds exactly what the walk recorded, every line whole and
    // nothing after them, and nothing waits: a journal that outlived the
    // rename of its finished file onto AFile. Read as found by Find.
    bool RecordedWhole(const QString& AFile);

    // A line of the output file after the journal's last record: its number (the
    // header is line 0) and its first field, the item's number, as written.
    struct TUnrecordedLine {
        qint64 Number = 0;
        QString FirstField;
    };
    // Asked by Resume when the output file holds lines after the journal's last
    // record (a power cut lost the journal's records of lines that reached the
    // file, or someone added them): true cuts them off, and their items are read
    // again. Without it, or when it returns false, Resume refuses and touches
    // nothing.
    using TUnrecordedLinesPolicy = std::function<bool(const std::vector<TUnrecordedLine>&)>;
    void SetUnrecordedLinesPolicy(TUnrecordedLinesPolicy APolicy) {
        FUnrecordedLines = std::move(APolicy);
    }
    // The lines as a person reads them: "line 12 (item 3004), line 13 (item 3005)".
    static QString DescribeLines(const std::vector<TUnrecordedLine>& ALines);

    // For tests of a full disk: the journal takes no more than ABytes bytes
    // (negative: no limit); a record beyond them fails as on a full disk.
    static void SetRoomLimit(qint64 ABytes) { RoomLimit = ABytes; }

private:
    struct TCheckpoint {
        qint64 Length = 0;      // the output file's length after the piece
        qint64 PieceLength = 0; // the bytes written last: a line, or the header
        std::uint64_t Hash = 0; // their hash
        qint64 RecordEnd = 0;   // the journal's length after the piece's record
        qint64 LineAt = -1;     // where in FContent its bytes are; -1: not kept
    };
    struct TPending {
        qint64 Length = -1; // -1: no line pending
        std::uint64_t Hash = 0;
        qint64 LineAt = -1; // as read: where in FContent its bytes are; -1: not kept
    };
    // The start record's output file and the identity it had then.
    struct TStartRecord {
        QString OutputFile;
        quint64 Device = 0;
        quint64 Inode = 0;
    };
    class TRecordWriter;

    TWalkJournal(QString APath, int AHandle);
    static int OpenLocked(const QString& APath, bool ACreate, bool* ABusy);
    // The start records of the walks that run now, their journals in AFolder
    // but for AExcept.
    static std::vector<TStartRecord> RunningWalks(const QString& AFolder, const QString& AExcept);
    // Whether a walk holds the journal at APath.
    static bool IsRunning(const QString& APath);
    // The journal at APath read without its lock, or none when its first
    // record does not read; never changed, holding no handle.
    static std::unique_ptr<TWalkJournal> ReadUnlocked(const QString& APath);
    // The start record of the running walk whose journal is at APath.
    static bool ReadRunning(const QString& APath, TStartRecord* ARecord);
    // Raises AError when a running walk writes to the file AOutputFile is.
    static void CheckNotRunningElsewhere(const QString& AFolder, const QString& AExcept,
                                         const QString& AOutputFile, const QString& AError);

    // Reads the journal's records: false when it holds no whole start record.
    bool Read();
    // Calls AVisit(kind, reader, end) for each whole record of FContent while it
    // returns true and reads the record exactly; the length of those records.
    template <typename TVisit> qint64 ForEachRecord(TVisit AVisit);
    void Replay(TURLList& AItemListPageURLList, TURLList& AItemPageURLList);
    struct TFileCheck {
        qsizetype Kept = 1; // the recorded pieces kept (the header first)
        qint64 CutTo = -1;  // the length to cut the file to; -1: nothing to cut
        QByteArray Header;  // the header to write again, when a power cut damaged it
    };
    // Checks the output file, open as AHandle and locked, against the journal.
    // Raises EWalkError when it holds what the walk did not write.
    TFileCheck CheckOutputFile(int AHandle) const;

    void WriteItemRecord(const QString& AURL, qint64 AFileLength);
    void EndEarlierWalk();
    // Takes the lock on the output file's identity; false when another walk
    // holds it. Nothing when the file does not exist yet.
    bool LockIdentity(const QString& AFolder);
    void UnlockIdentity();
    // A record of kind AKind at FEnd, with room for ABound bytes of contents.
    TRecordWriter BeginRecord(char AKind, qint64 ABound);
    void EndRecord(const TRecordWriter& AWriter);
    void Touch();

    static inline qint64 RoomLimit = -1;

    QString FPath;
    int FHandle = -1;
    // The lock on the output file's identity (device and inode) in the
    // journals' folder, held from Lock or Find on: a walk to the same file
    // under another name is refused before anything is copied or written.
    QString FIdentityPath;
    int FIdentityHandle = -1;
    // The record being written, and the text written last before it.
    QByteArray FRecord;
    QString FLastTextBefore;
    qint64 FEnd = 0;
    // Begun or resumed: the journal's time then tells when its walk last ran.
    bool FWritten = false;
    // The start record is in the journal.
    bool FBegun = false;

    QString FOutputFile;
    QString FTargetFile;
    std::optional<TFileIdentity> FTargetIdentity;
    QString FStartURL;
    QString FLocaleName;
    qint64 FBegan = 0; // ms since 1970
    quint64 FDevice = 0;
    quint64 FInode = 0;
    TCheckpoint FCheckpoint;
    // The line announced last and not yet recorded as written.
    TPending FPending;
    // As read by Find: the header and every recorded line, and the line pending
    // at the journal's end; FContent holds the records until Resume.
    std::vector<TCheckpoint> FPieces;
    TPending FPendingRead;
    QByteArray FContent;
    // The text written or read last, which the next one shares its beginning with.
    QString FLastText;
    // What the walk told of the step under way, until its URLFinished.
    TURLArray FEnteredItemListPageURLs;
    TURLArray FEnteredItemPageURLs;
    qint64 FLineWritten = -1; // the file's length after the pending line
    // The list page whose record could not be written, for Settle.
    QString FUnrecordedListPage;
    bool FListPageUnrecorded = false;
    TUnrecordedLinesPolicy FUnrecordedLines;
    // The item skipped last, whose URLFinished is no record of its own.
    QString FSkippedURL;
    // As read back by Resume.
    QStringList FSkippedURLs;
};

} // namespace orvanta
