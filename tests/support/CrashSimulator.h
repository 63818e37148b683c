#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace orvanta {
class TDocument;
class TURLCollation;
} // namespace orvanta

namespace orvanta::test {

// What a cut of a walk can leave on disk, and whether the pick-up gets past it.
//
// Record runs a walk on the fake browser, journaled, and copies the output file
// and the journal after every call to the journal: each call brackets one write
// to one of them. From those versions the simulator builds the states a cut can
// leave:
// - a kill: both files as written at a step's end, or with one write cut at any
//   byte (the page cache survives a kill);
// - a power cut: each page of a file at any version it had since the walk's
//   start emptied the file (that alone is made durable: the older export the
//   file held never shows again), and the file's length at any of its versions;
// - foreign bytes: someone else's line or part of a line appended, or a byte of
//   the file changed.
// Check puts a state on disk, picks the walk up and runs it to its end, and says
// what broke the rules, if anything.
class TCrashSimulator final {
public:
    enum class TKind { Kill, PowerCut, Foreign };

    struct TState {
        TKind Kind = TKind::Kill;
        QString Name;    // how the state was made, to find it again
        QByteArray File; // the output file
        bool FileExists = true;
        QByteArray Journal; // the journal
        bool JournalExists = true;
        // Kill and power cut: the items whose lines the file held whole (their
        // line at its place) when the state was made, written or not.
        std::set<int> LinesIn;
        // Foreign: the foreign bytes are whole or partial lines after the
        // walk's; the user may cut them. Otherwise the pick-up refuses.
        bool MayCut = false;
    };

    // AItems items over AListPages list pages; pages of APageSize bytes.
    TCrashSimulator(int AItems, int AListPages, int APageSize);
    ~TCrashSimulator();

    // Runs the uninterrupted walk; false (see Error) when it fails.
    bool Record();
    QString Error() const { return FError; }
    QByteArray Reference() const { return FReference; }
    int Snapshots() const { return int(FSnapshots.size()); }

    std::vector<TState> KillStates() const;
    // Every page at every older version alone, every older length of each file,
    // and ASamples states with each page and length chosen at random from ASeed.
    std::vector<TState> PowerCutStates(std::uint64_t ASeed, int ASamples) const;
    std::vector<TState> ForeignStates() const;

    // Empty when the pick-up of AState and the rest of the walk kept the rules;
    // otherwise what went wrong.
    QString Check(const TState& AState);

private:
    struct TSnapshot {
        QByteArray File;
        bool FileExists = false;
        QByteArray Journal;
        bool JournalExists = false;
        bool StepEnd = false; // a step's records are all written
        bool Pending = false; // a line is announced and its item not recorded
    };
    class TRecorder;
    class TRun;
    // The rest of a walk from the files as a pick-up left them.
    struct TRest {
        QString Failure;       // what went wrong, if anything
        std::vector<int> Read; // the items it read, in order
        QByteArray End;        // the file it ended with
        bool JournalLeft = false;
    };
    // The shop's pages: each address and its document.
    using TPages = std::vector<std::pair<QString, std::shared_ptr<const TDocument>>>;

    void Snap(bool AStepEnd, bool APending);
    std::set<int> LinesIn(const QByteArray& AFile) const;
    QByteArray ReadOrEmpty(const QString& APath, bool* AExists) const;
    QString Put(const TState& AState);

    int FItems;
    int FListPages;
    int FPageSize;
    std::shared_ptr<const TURLCollation> FCollation;
    TPages FPages;
    QTemporaryDir FDir;
    QString FFolder;
    QString FFileName;
    QString FJournalPath;
    QString FError;
    QByteArray FReference;
    std::vector<TSnapshot> FSnapshots;
    // The rests walked, by the files they began from.
    std::unordered_map<QByteArray, TRest> FRests;
    // Each item's line in the reference: where it starts and its bytes.
    std::vector<std::pair<qint64, QByteArray>> FLines;
};

// The kind's name, for messages.
QString KindName(TCrashSimulator::TKind AKind);

} // namespace orvanta::test
