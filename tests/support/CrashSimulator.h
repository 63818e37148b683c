#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

namespace orvanta {
class TDocument;
class TURLCollation;
} // namespace orvanta

namespace orvanta::test {

// What a cut of a walk's life can leave on disk, and whether the next start gets
// past it.
//
// Record runs a walk on the fake browser, journaled, from its 開始 over an older
// file (and, when asked, over the journal of an earlier walk to that file that
// was cut off; with 停止 half way and 続行 from its journal; beside a second walk
// on another file) to its finish, with a recorder in place of the core's file calls
// (IFileCalls). After every call that changes the disk the recorder copies the
// folder the walk writes in and the journals' folder: the names, which file
// each stands for (device and inode), and each file's bytes. It also notes each
// fsync and fdatasync. From those versions the simulator builds the states a
// cut can leave.
//
// A kill keeps every call that returned: the names and bytes as after some
// call, or with the write under way cut at any byte.
//
// A power cut keeps what the file systems a desktop uses (ext4 and XFS in their
// default modes, btrfs) promise, and nothing more:
// - Until a file's fsync or fdatasync, each of its 4 KiB pages may be at any
//   version it had since the last one, and so may its size, each on its own.
//   Case: the output file's lines are appended with no sync between them; after
//   a power cut its second page may hold what it held two lines ago while its
//   first holds the newest.
// - A size may also stop at a page's end inside one write: the file systems
//   advance the size on disk as they write the pages back.
//   Case: a line of 5 KB whose first page was written back before the power
//   cut, the second not; the file ends at a page's end inside that line, and
//   the journal may have lost the record announcing it.
// - A size may reach the disk before the data: the bytes between are zeros.
//   Case: ext4's delayed allocation commits the size of an append while the
//   page is still in memory; the file ends in NUL bytes.
// - After fsync or fdatasync of a file, every version before it is gone; the
//   newest survives.
//   Case: the start of a walk empties the file and syncs it, so the older
//   export it held never shows among the walk's lines.
// - Until its folder's fsync, a name created, renamed or removed in it may be
//   undone, together with every later change of a name in that folder (the
//   file systems journal names in order); each folder on its own.
//   Case: a rename of FILE.part over FILE is undone after a power cut, the
//   journal's removal in its own folder is not; FILE is yesterday's and no
//   journal tells of today's walk.
// - A file whose name was undone keeps its own bytes by the rules above.
//
// Foreign: someone else's bytes appended to the output file or a byte of it
// changed; the output file removed, renamed away or replaced by another between
// two steps of the walk.
//
// Check puts a state on disk and runs the next start as a user would (続行
// in the window, the next export), and says what broke the rules, if anything:
// the file must end as the uninterrupted walk's, byte for byte (or, for an
// export's FILE, be yesterday's or today's, whole); a walk the program forgot
// must have left its file whole; never a line twice, never an older walk's
// values over a newer file. A walk beside it, in the window, is checked the same
// way by 続行 for it: its file must end as its uninterrupted walk's, byte for
// byte.
class TCrashSimulator final {
public:
    enum class TKind { Kill, PowerCut, NamesUndone, Foreign };
    // Where the walk writes: the window's walk into the file itself, an export
    // beside it (FILE.part, renamed over FILE when it has finished).
    enum class TPath { Window, Export };

    struct TState {
        TKind Kind = TKind::Kill;
        QString Name; // how the state was made, to find it again
        // Each file by its path under the simulator's folder ("items.csv",
        // "walks/<journal>.walk").
        std::map<QString, QByteArray> Files;
        // The call after which the state was made.
        size_t At = 0;
        // Kill and power cut: the items whose lines the output file held whole
        // (their line at its place) when the state was made, written or not.
        std::set<int> LinesIn;
        // Foreign: the foreign bytes are whole or partial lines after the
        // walk's; the user may cut them. Otherwise the pick-up refuses.
        bool MayCut = false;
    };

    // What the walk's life holds beside its 開始, its steps and its finish; any
    // of them together.
    enum TLife : unsigned {
        Plain = 0,
        // The file was begun by an earlier walk, of an older shop, that was cut
        // off half way: its journal waits.
        EarlierJournal = 1,
        // 停止 half way, and 続行 picks the walk up from its journal.
        StoppedAndPickedUp = 2,
        // A second walk, of the same shop into another file of the same folder,
        // journaled and locked, runs step by step beside it from a third of the
        // way on and finishes after it.
        WalkBeside = 4,
    };

    // AItems items over AListPages list pages; ALife a combination of TLife.
    TCrashSimulator(int AItems, int AListPages, TPath APath, unsigned ALife = Plain);
    ~TCrashSimulator();

    static constexpr int PageSize = 4096;

    // Runs the uninterrupted walk; false (see Error) when it fails.
    bool Record();
    QString Error() const { return FError; }
    QByteArray Reference() const { return FReference; }
    size_t Calls() const { return FSnapshots.size(); }

    std::vector<TState> KillStates() const;
    // Every page of each file at every older version it may have alone, every
    // older size of each, and ASamples states with every page and size drawn
    // from ASeed.
    // AEvery false: the samples alone.
    std::vector<TState> PowerCutStates(std::uint64_t ASeed, int ASamples, bool AEvery) const;
    // The names of each folder at every version since its last fsync, the files'
    // bytes as they are; and ASamples with the bytes drawn too.
    std::vector<TState> NamesUndoneStates(std::uint64_t ASeed, int ASamples, bool AEvery) const;
    std::vector<TState> ForeignStates() const;

    // Empty when the next start from AState kept the rules; otherwise what went
    // wrong.
    QString Check(const TState& AState);

private:
    // A folder's names, each with the file (inode) it stands for.
    using TNames = std::map<QString, quint64>;
    struct TSnapshot {
        TNames Names;
        std::map<quint64, QByteArray> Contents;
        bool StepEnd = false; // a step's records are all written
        bool Pending = false; // a line is announced and its item not recorded
        // The file a write changed, and its bytes before: for cut writes.
        quint64 Written = 0;
    };
    class TRecorder;
    class TStates;
    class TCalls;
    class TRun;
    struct TRest {
        QString Failure;       // what went wrong, if anything
        std::vector<int> Read; // the items it read, in order
        std::map<QString, QByteArray> End;
    };
    using TPages = std::vector<std::pair<QString, std::shared_ptr<const TDocument>>>;

    void Snap(quint64 AWritten = 0);
    void Synced(int AHandle);
    TSnapshot Take() const;
    std::map<QString, QByteArray> Files() const;
    QString Put(const std::map<QString, QByteArray>& AFiles) const;
    std::set<int> LinesIn(const QByteArray& AFile) const;
    TPages Pages(int AGeneration) const;
    // The state of the world after call AAt with each folder's names as after
    // call ANamesAt (per folder), and each file's bytes from APick.
    template <typename TPick>
    std::map<QString, QByteArray> Compose(size_t AAt, const std::map<QString, size_t>& ANamesAt,
                                          TPick APick) const;
    // The calls from which file AInode's bytes may come after a cut after AAt.
    std::vector<size_t> Versions(quint64 AInode, size_t AAt) const;
    // File AInode's bytes as after call AAt, or as it last had them before.
    QByteArray ContentAt(quint64 AInode, size_t AAt) const;
    // File AInode's bytes after a power cut after call AAt, each page and the
    // size drawn from the versions it may have.
    QByteArray DrawnBytes(quint64 AInode, size_t AAt, std::mt19937_64& ARandom) const;
    TState MakeState(TKind AKind, const QString& AName, size_t AAt,
                     std::map<QString, QByteArray> AFiles) const;
    // The calls from which a folder's names may come after a cut after AAt.
    std::vector<size_t> NameVersions(const QString& AFolder, size_t AAt) const;
    static QString FolderOf(const QString& AName);
    std::vector<QString> Folders() const;

    int FItems;
    int FListPages;
    TPath FPath;
    unsigned FLife;
    QString FBesideFile; // the walk beside's file
    QString FBesideName; // as a path under FRoot
    QByteArray FBesideReference;
    // The walk beside's pick-up depends on its own file and journal alone: its
    // verdict by them.
    std::unordered_map<QByteArray, QString> FBesideVerdicts;
    QString CheckWalk(const TState& AState);
    QString CheckBeside(const TState& AState);
    std::shared_ptr<const TURLCollation> FCollation;
    TPages FPages;
    QTemporaryDir FDir;
    QString FRoot;
    QString FFolder;     // the journals'
    QString FTarget;     // the file the user named
    QString FOutputFile; // the file the walk writes
    QString FOutputName; // as a path under FRoot
    QString FError;
    QByteArray FReference;
    QByteArray FOld; // what FTarget held before the walk
    // An export's FILE is only ever replaced by a rename, never written in
    // place: each content it held, as a hard link to that very file (kept aside
    // by KeepTarget), so that a state puts back the file a start record knows,
    // its inode and time included.
    mutable std::unique_ptr<QTemporaryDir> FKeptDir;
    mutable std::map<QByteArray, QString> FKeptTargets;
    void KeepTarget() const;
    std::vector<TSnapshot> FSnapshots;
    // The calls after which a file (by inode) or a folder (by name) was synced.
    std::map<quint64, std::vector<size_t>> FFileSyncs;
    std::map<QString, std::vector<size_t>> FFolderSyncs;
    // The call that removed the walk's journal: from there on the program has
    // forgotten the walk.
    size_t FForgottenAt = SIZE_MAX;
    // The first call that changed the walk's file or journal.
    size_t FFirstCall = 1;
    // The first call of the next 開始, which begins another walk.
    size_t FNextStartAt = SIZE_MAX;
    bool FRecording = false;
    std::unordered_map<QByteArray, TRest> FRests;
    std::vector<std::pair<qint64, QByteArray>> FLines;
};

QString KindName(TCrashSimulator::TKind AKind);

} // namespace orvanta::test
