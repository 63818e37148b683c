/*
 * Walks a made-up shop once, copying the output file and its journal as the observer's calls come
 * in, and turns the copies into pairs of files that a kill, a power cut or another's writing could
 * leave. Record has to succeed first: it fills the snapshots, the reference file and the lines'
 * offsets from which KillStates, PowerCutStates and ForeignStates build their states in memory.
 * Check then puts one state on the disk, picks the walk up on a fresh browser and compares the end
 * with the reference. Checks of one simulator share a folder, a file name and the cached rests of
 * walks, so they must run one after another.
 */
#include "CrashSimulator.h"

#include "Errors.h"
#include "ExportFinish.h"
#include "FakeWebBrowser.h"
#include "RMSItemListPage/RMSItemWalkObserver.h"
#include "RMSItemPageList.h"
#include "RMSItemWalk.h"
#include "ShopPages.h"
#include "WalkJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <unordered_set>

namespace orvanta::test {

using namespace Qt::Literals::StringLiterals;

namespace {

// Long captions with line breaks and quotes inside quoted fields, of three
// lengths, so that a dozen lines span many small pages and a cut can end
// after a CR LF inside a field.
TRMSItemPage CrashItem(int AId) {
    // The repeat count is 1 + AId % 3: item 1 gets the caption twice, item 2 three times, item 3
    // once. The same AId gives the same record each time, which lets Record rebuild the expected
    // CSV line from the number alone.
    TRMSItemPage Record;
    Record.mng_number = u"crash-%1"_s.arg(AId);
    Record.item_name = u"特選 \"緑茶\", %1袋"_s.arg(AId);
    Record.catch_copy = u"一番茶\r\n\"深蒸し\" %1\r\n"_s.arg(AId).repeated(1 + AId % 3);
    Record.price = QString::number(1000 + AId);
    return Record;
}

// Deals the items out in runs of neighbouring numbers, as evenly as integer division allows. With
// 5 items on 2 pages, items 1 to 3 give 0, 2 and 4 over 5, so page 1; items 4 and 5 give 6 and 8
// over 5, so page 2.
QList<int> ItemsOfPage(int APage, int AItems, int AListPages) {
    QList<int> Ids;
    for (int Id = 1; Id <= AItems; ++Id) {
        // The multiplication has to come before the division: (Id - 1) / AItems alone would be 0
        // for each item and put them all on page 1.
        if ((Id - 1) * AListPages / AItems + 1 == APage)
            Ids.append(Id);
    }
    return Ids;
}

// The item number in an address, or 0 when it is no item's. Numbers start at 1, so 0 cannot be
// mistaken for one.
int ItemOf(const QString& AURL) {
    const qsizetype At = AURL.lastIndexOf(u"id="_s);
    // The character before "id=" must open a parameter, so "?pid=7" does not count as item 7. At <
    // 1 covers both no match (-1) and a match with nothing before it, and keeps AURL[At - 1] in
    // range.
    if (At < 1 || (AURL[At - 1] != u'?' && AURL[At - 1] != u'&'))
        return 0;
    bool Ok = false;
    const int Id = QStringView(AURL).sliced(At + 3).toInt(&Ok);
    return Ok ? Id : 0;
}

// Replaces the whole content; a write shorter than ABytes counts as a failure.
bool WriteBytes(const QString& APath, const QByteArray& ABytes) {
    QFile File(APath);
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           File.write(ABytes) == ABytes.size();
}

// Identifies a pair of files by content and existence, for leaving out repeated states and for
// finding a walk's cached rest. The F, J and "-" marks keep a missing file apart from an empty
// one.
QByteArray Key(const QByteArray& AFile, bool AFileExists, const QByteArray& AJournal,
               bool AJournalExists) {
    QCryptographicHash Hash(QCryptographicHash::Sha1);
    Hash.addData(AFileExists ? QByteArrayView("F") : QByteArrayView("-"));
    // The length fixes where the file ends in the hashed bytes. Without it, file "aJ" with an
    // empty journal and file "a" with journal "J" would both hash as "FaJJ".
    Hash.addData(QByteArray::number(AFile.size()));
    Hash.addData(AFile);
    Hash.addData(AJournalExists ? QByteArrayView("J") : QByteArrayView("-"));
    Hash.addData(AJournal);
    return Hash.result();
}

// APage of AVersion, APageSize bytes, zeros where AVersion had none.
QByteArray PageOf(const QByteArray& AVersion, qsizetype APage, int APageSize) {
    // Past the end of AVersion mid() gives nothing, so the page becomes all zeros; at the last,
    // partial page only the rest is filled. With pages of 64 bytes, page 2 of a 150-byte version
    // is 22 bytes and 42 zeros.
    QByteArray Page = AVersion.mid(APage * APageSize, APageSize);
    Page.append(APageSize - Page.size(), '\0');
    return Page;
}

} // namespace

QString KindName(TCrashSimulator::TKind AKind) {
    switch (AKind) {
    case TCrashSimulator::TKind::Kill:
        return u"kill"_s;
    case TCrashSimulator::TKind::PowerCut:
        return u"power cut"_s;
    case TCrashSimulator::TKind::Foreign:
        break;
    }
    return u"foreign bytes"_s;
}

// A walk of the simulator's shop on the fake browser, journaled.
class TCrashSimulator::TRun final {
public:
    // The pages and the collation are shared by all runs: making them costs more
    // than a walk.
    TRun(const TPages& APages, const std::shared_ptr<const TURLCollation>& ACollation)
        : ItemListPageURLList(ACollation), ItemPageURLList(ACollation),
          Walk(Browser, ItemListPageURLList, ItemPageURLList) {
        Walk.SetRetryPauses({});
        Walk.SetTimeLimit(-1);
        for (const auto& [URL, Document] : APages)
            Browser.AddPage(URL, Document);
    }

    void Start(const QString& AFileName, IRMSItemWalkObserver* AObserver) {
        // The first list page must be open and loaded in the browser before the walk starts from
        // it.
        Browser.Navigate(ListURL(1));
        Browser.LoadRequested();
        // Set ahead of Start, so that the observer also hears of the walk's beginning.
        Walk.SetObserver(AObserver);
        Walk.Start(AFileName);
    }

    // Runs the walk until it stops; empty when it finished.
    QString RunToEnd() {
        // Each turn loads the page the walk asked for last and tells the walk, which may then ask
        // for another. The loop also ends when nothing was requested; a walk still running then is
        // reported below as not finished instead of looping for ever.
        while (Walk.RunState() == TRMSItemWalk::TRunState::Running && Browser.LoadRequested())
            Walk.DocumentComplete();
        if (Walk.RunState() != TRMSItemWalk::TRunState::Finished)
            return u"the walk did not finish: %1"_s.arg(Walk.Reason());
        return QString();
    }

    // The order matters: Walk is built on the browser and both lists, so they are declared before
    // it and destroyed after it.
    TURLList ItemListPageURLList;
    TURLList ItemPageURLList;
    TFakeWebBrowser Browser;
    TRMSItemWalk Walk;
};

// The journal as the walk's observer, copying both files after each call.
class TCrashSimulator::TRecorder final : public IRMSItemWalkObserver {
public:
    TRecorder(TCrashSimulator& ASimulator, TWalkJournal& AJournal)
        : FSimulator(ASimulator), FJournal(AJournal) {}

    // Copies are taken on both sides of the journal's first record, so the header's write and the
    // journal's write fall between different snapshots and can be cut separately.
    void WalkStarted(const QString& AFileName, const QString& AStartURL, const QString& ALocaleName,
                     qint64 AFileLength) override {
        FSimulator.Snap(false, false); // the header written, the journal still empty
        FJournal.WalkStarted(AFileName, AStartURL, ALocaleName, AFileLength);
        FSimulator.Snap(true, false);
    }
    // No copy is taken here or in ItemSkipped; whatever these calls change in the journal shows up
    // in the next snapshot.
    void LinksEntered(const TURLArray& AItemListPageURLs, const TURLArray& AItemPageURLs) override {
        FJournal.LinksEntered(AItemListPageURLs, AItemPageURLs);
    }
    // The journal hears of the line before the file gets it, so this copy shows the file still
    // without the line. ForeignStates takes the line to come from the snapshot that follows.
    void LinePending(QByteArrayView ALine) override {
        FJournal.LinePending(ALine);
        FSimulator.Snap(false, true);
    }
    // Still marked pending: the line is in the file, but its address is not yet recorded as
    // finished. ForeignStates tells this copy from LinePending's by the file having grown since
    // the one before.
    void LineWritten(qint64 AFileLength, QByteArrayView ALine) override {
        FJournal.LineWritten(AFileLength, ALine);
        FSimulator.Snap(false, true);
    }
    // Marks the end of a step: the address is recorded as finished and no line is under way.
    void URLFinished(TURLKind AKind, const QString& AURL) override {
        FJournal.URLFinished(AKind, AURL);
        FSimulator.Snap(true, false);
    }
    void ItemSkipped(const QString& AURL) override { FJournal.ItemSkipped(AURL); }
    bool Settle(TURLKind AKind, const QString& AURL) override {
        return FJournal.Settle(AKind, AURL);
    }
    // No copy after this call; the finished file is read by Record itself.
    void WalkFinished() override { TExportFinish::Finish(FJournal); }

private:
    TCrashSimulator& FSimulator;
    TWalkJournal& FJournal;
};

// Builds the shop's pages once and settles the paths; nothing is walked until Record. The
// documents are const and held by shared pointers, since each TRun hands the same ones to its own
// browser.
TCrashSimulator::TCrashSimulator(int AItems, int AListPages, int APageSize)
    : FItems(AItems), FListPages(AListPages), FPageSize(APageSize),
      FCollation(std::make_shared<const TURLCollation>(u"C"_s)),
      FDir(QDir(u"/dev/shm"_s).exists() ? u"/dev/shm/orvanta-crash-XXXXXX"_s
                                        : QDir::tempPath() + u"/orvanta-crash-XXXXXX"_s) {
    // The states are made here, not by the file system: a folder in memory spares
    // thousands of writes to the disk.
    for (int Page = 1; Page <= AListPages; ++Page) {
        // Each list page links back to the first, and page 1 to itself, so the walk meets
        // addresses it already knows. The last page has no next link, which ends the chain.
        QStringList Links{ListURL(1)};
        if (Page < AListPages)
            Links.append(ListURL(Page + 1));
        FPages.push_back(
            {ListURL(Page),
             std::make_shared<const TDocument>(MakeHTMLDocument(
                 ListURL(Page), ListHTML(Links, ItemsOfPage(Page, AItems, AListPages))))});
    }
    for (int Id = 1; Id <= AItems; ++Id)
        FPages.push_back({ItemURL(Id), std::make_shared<const TDocument>(
                                           MakeItemDocument(ItemURL(Id), CrashItem(Id)))});
    FFolder = FDir.filePath(u"walks"_s);
    FFileName = FDir.filePath(u"items.csv"_s);
    FJournalPath = TWalkJournal::JournalPath(FFolder, FFileName);
}

TCrashSimulator::~TCrashSimulator() = default;

// A file that cannot be opened counts as missing. AExists is what separates that from a file that
// is there but empty, as both return no bytes.
QByteArray TCrashSimulator::ReadOrEmpty(const QString& APath, bool* AExists) const {
    QFile File(APath);
    *AExists = File.open(QIODevice::ReadOnly);
    return *AExists ? File.readAll() : QByteArray();
}

// Reads both files anew through handles of its own, so a snapshot holds what has reached the file
// system, as a kill would leave it, and not what a writer still keeps in its buffer.
void TCrashSimulator::Snap(bool AStepEnd, bool APending) {
    TSnapshot Snapshot;
    Snapshot.File = ReadOrEmpty(FFileName, &Snapshot.FileExists);
    Snapshot.Journal = ReadOrEmpty(FJournalPath, &Snapshot.JournalExists);
    Snapshot.StepEnd = AStepEnd;
    Snapshot.Pending = APending;
    FSnapshots.push_back(std::move(Snapshot));
}

// Makes the uninterrupted walk that the other methods measure against. On false, FError says why
// and the snapshots and lines are not fit for building states.
bool TCrashSimulator::Record() {
    FSnapshots.clear();
    QDir(FFolder).removeRecursively();
    // The file held an older export, longer than the walk's first pages.
    QByteArray Old = TRMSItemPageList::HeaderBytes();
    // Adds lines until the old content fills at least 12 pages: 768 bytes with pages of 64. A bare
    // header or a short file would not show old bytes surviving behind the new, shorter content.
    for (int Line = 1; Old.size() < 12 * FPageSize; ++Line)
        Old += u"\"old-%1\",\"前回\r\nの品\",%1\r\n"_s.arg(Line).toUtf8();
    if (!WriteBytes(FFileName, Old)) {
        FError = u"cannot write %1"_s.arg(FFileName);
        return false;
    }
    try {
        TRun Run(FPages, FCollation);
        const std::unique_ptr<TWalkJournal> Journal = TWalkJournal::Lock(FFolder, FFileName);
        TRecorder Recorder(*this, *Journal);
        // Snapshot 0 is taken before the walk starts and so holds the older export. PowerCutStates
        // relies on this when it treats the file's version 0 as empty.
        Snap(false, false);
        Run.Start(FFileName, &Recorder);
        FError = Run.RunToEnd();
        if (!FError.isEmpty())
            return false;
    } catch (const EOrvantaError& AError) {
        FError = AError.Message();
        return false;
    }
    // The last version is the finished file, its journal gone: the states are
    // taken from the ones before.
    bool Exists = false;
    FReference = ReadOrEmpty(FFileName, &Exists);
    FLines.clear();
    // The lines are expected to follow the header without a gap; At is where the next one has to
    // begin. With a header of 40 bytes and lines of 100 and 80, the starts are 40 and 140 and the
    // file must end at 220.
    qint64 At = TRMSItemPageList::HeaderBytes().size();
    for (int Id = 1; Id <= FItems; ++Id)
        FLines.push_back({0, CrashItem(Id).ToCSV().toUtf8() + "\r\n"});
    // Lines in the order the walk wrote them.
    std::vector<std::pair<qint64, int>> Order;
    // Sorted by offset, not by item number, because the walk need not write the items in number
    // order. A line that is not found gets -1, sorts first and fails the comparison with At.
    for (int Id = 1; Id <= FItems; ++Id)
        Order.push_back({FReference.indexOf(FLines[size_t(Id - 1)].second), Id});
    std::sort(Order.begin(), Order.end());
    for (const auto& [Start, Id] : Order) {
        if (Start != At) {
            FError = u"item %1's line is not where the walk wrote it"_s.arg(Id);
            return false;
        }
        FLines[size_t(Id - 1)].first = Start;
        At += FLines[size_t(Id - 1)].second.size();
    }
    // The loop proves that the lines lie end to end; this proves that nothing comes after them.
    // Together they make the offsets in FLines cover the whole reference, which LinesIn depends
    // on.
    if (At != FReference.size()) {
        FError = u"the finished file holds more than the walk's lines"_s;
        return false;
    }
    while (!FSnapshots.empty() && !FSnapshots.back().JournalExists)
        FSnapshots.pop_back();
    return true;
}

// The items whose whole line stands in AFile at its place in the reference. A torn line, a changed
// byte or a line at another offset does not count.
std::set<int> TCrashSimulator::LinesIn(const QByteArray& AFile) const {
    std::set<int> Ids;
    for (int Id = 1; Id <= FItems; ++Id) {
        const auto& [Start, Line] = FLines[size_t(Id - 1)];
        // Start may lie beyond a shortened file, and sliced() must not be asked for more than
        // there is. Clamped to the file's size it gives an empty view, which starts with no line.
        if (QByteArrayView(AFile).sliced(std::min<qint64>(Start, AFile.size())).startsWith(Line))
            Ids.insert(Id);
    }
    return Ids;
}

// The states a killed process can leave: what was written stays written, so each is a snapshot or
// a point inside the write that led to it. States with the same two files are kept once, under the
// first name they got.
std::vector<TCrashSimulator::TState> TCrashSimulator::KillStates() const {
    std::vector<TState> States;
    std::unordered_set<QByteArray> Seen;
    const auto Add = [&](const QString& AName, const QByteArray& AFile, bool AFileExists,
                         const QByteArray& AJournal, bool AJournalExists) {
        if (!Seen.insert(Key(AFile, AFileExists, AJournal, AJournalExists)).second)
            return;
        TState State;
        State.Kind = TKind::Kill;
        State.Name = AName;
        State.File = AFile;
        State.FileExists = AFileExists;
        State.Journal = AJournal;
        State.JournalExists = AJournalExists;
        State.LinesIn = LinesIn(AFile);
        States.push_back(std::move(State));
    };
    for (size_t i = 0; i < FSnapshots.size(); ++i) {
        const TSnapshot& Now = FSnapshots[i];
        Add(u"kill after write %1"_s.arg(i), Now.File, Now.FileExists, Now.Journal,
            Now.JournalExists);
        // The first snapshot has none before it, so there is no write to cut.
        if (i == 0)
            continue;
        const TSnapshot& Before = FSnapshots[i - 1];
        // One write between the two: whichever file it went to, cut at every byte
        // (the file's first write follows its emptying).
        if (Now.File != Before.File) {
            // An appended write is cut from the old end on: from 100 to 160 bytes the cuts are 101
            // to 159, as both ends are snapshots already. When the old content is no beginning of
            // the new, as with the older export, the file was rewritten and the cuts start at 1.
            const qsizetype From = Now.File.startsWith(Before.File) ? Before.File.size() : 0;
            for (qsizetype Cut = From + 1; Cut < Now.File.size(); ++Cut) {
                Add(u"kill in write %1 of the file at byte %2"_s.arg(i).arg(Cut),
                    Now.File.first(Cut), true, Before.Journal, Before.JournalExists);
            }
        }
        // A cut in the journal is paired with the file as it is now, while a cut in the file above
        // is paired with the journal as it was. So where both changed between two snapshots, the
        // file's write is taken to be the earlier one.
        if (Now.Journal != Before.Journal) {
            const QByteArray From =
                Now.Journal.startsWith(Before.Journal) ? Before.Journal : QByteArray();
            for (qsizetype Cut = From.size() + 1; Cut < Now.Journal.size(); ++Cut) {
                Add(u"kill in write %1 of the journal at byte %2"_s.arg(i).arg(Cut), Now.File,
                    Now.FileExists, Now.Journal.first(Cut), true);
            }
        }
    }
    return States;
}

// The states a power cut can leave, where pages and lengths reach the disk in any order. First
// come the single faults, one stale page or one stale length at a time, then ASamples random
// mixtures, which ASeed makes repeatable. Repeated states are dropped, so fewer samples may come
// back than were asked for.
std::vector<TCrashSimulator::TState> TCrashSimulator::PowerCutStates(std::uint64_t ASeed,
                                                                     int ASamples) const {
    std::vector<TState> States;
    std::unordered_set<QByteArray> Seen;
    // The undamaged snapshots count as seen from the start: KillStates delivers them already, and
    // a stale page that equals the present one changes nothing.
    for (const TSnapshot& Snapshot : FSnapshots)
        Seen.insert(
            Key(Snapshot.File, Snapshot.FileExists, Snapshot.Journal, Snapshot.JournalExists));
    const auto Add = [&](const QString& AName, const QByteArray& AFile, const QByteArray& AJournal,
                         const TSnapshot& AAt) {
        // A file that did not exist yet at the cut's moment stays missing.
        if (!Seen.insert(Key(AFile, AAt.FileExists, AJournal, AAt.JournalExists)).second)
            return;
        TState State;
        State.Kind = TKind::PowerCut;
        State.Name = AName;
        State.File = AFile;
        State.FileExists = AAt.FileExists;
        State.Journal = AJournal;
        State.JournalExists = AAt.JournalExists;
        State.LinesIn = LinesIn(AFile);
        States.push_back(std::move(State));
    };
    // Version AVersion of a file (0: the output file, 1: the journal). The walk's
    // start empties the file durably, before its journal begins: the older
    // export's content is no version a power cut brings back.
    static const QByteArray Emptied;
    // Returns a reference to spare copying whole files in the nested loops; Emptied is static so
    // that the reference stays valid.
    const auto Version = [&](int AWhich, size_t AVersion) -> const QByteArray& {
        if (AWhich == 0 && AVersion == 0)
            return Emptied;
        return AWhich == 0 ? FSnapshots[AVersion].File : FSnapshots[AVersion].Journal;
    };
    // AOf at its length, with page APage from AFrom.
    const auto WithPage = [&](QByteArray AOf, const QByteArray& AFrom, qsizetype APage) {
        const QByteArray Page = PageOf(AFrom, APage, FPageSize);
        const qsizetype Start = APage * FPageSize;
        AOf.replace(Start, std::min<qsizetype>(FPageSize, AOf.size() - Start),
                    Page.first(std::min<qsizetype>(FPageSize, AOf.size() - Start)));
        return AOf;
    };
    for (size_t At = 1; At < FSnapshots.size(); ++At) {
        const TSnapshot& Now = FSnapshots[At];
        for (int Which = 0; Which < 2; ++Which) {
            const QByteArray& Current = Version(Which, At);
            // Pairs the damaged bytes with the other file as it is at this moment, so that just
            // one of the two is damaged.
            const auto Put = [&](const QByteArray& ABytes) {
                return Which == 0 ? std::pair(ABytes, Now.Journal) : std::pair(Now.File, ABytes);
            };
            // One page at an older version; the rest and the length as they are.
            for (qsizetype Page = 0; Page * FPageSize < Current.size(); ++Page) {
                // Where the older version had not reached this page yet, PageOf gives zeros: the
                // file has its new length, but the page's data never arrived.
                for (size_t Older = 0; Older < At; ++Older) {
                    const auto [File, Journal] =
                        Put(WithPage(Current, Version(Which, Older), Page));
                    Add(u"power cut after write %1: %2 page %3 as after write %4"_s.arg(At)
                            .arg(Which == 0 ? u"file"_s : u"journal"_s)
                            .arg(Page)
                            .arg(Older),
                        File, Journal, Now);
                }
            }
            // An older length, the pages as they are now.
            for (size_t Older = 0; Older < At; ++Older) {
                const qsizetype Length = Version(Which, Older).size();
                // A shorter older length cuts the present bytes off; a longer one, from before the
                // file shrank, is filled up with zeros. From 150 bytes, an older length of 100
                // keeps the first 100, while 200 adds 50 zeros.
                QByteArray Bytes = Current.left(Length);
                Bytes.append(Length - Bytes.size(), '\0');
                const auto [File, Journal] = Put(Bytes);
                Add(u"power cut after write %1: %2 as long as after write %3"_s.arg(At)
                        .arg(Which == 0 ? u"file"_s : u"journal"_s)
                        .arg(Older),
                    File, Journal, Now);
            }
        }
    }
    // Each page and each length at a version chosen at random.
    std::mt19937_64 Random(ASeed);
    // At least two snapshots are needed: with one, the remainder below would divide by zero.
    // Snapshot 0 is never the moment of the cut, only a source of older pages and lengths.
    for (int Sample = 0; Sample < ASamples && FSnapshots.size() > 1; ++Sample) {
        const size_t At = 1 + Random() % (FSnapshots.size() - 1);
        QByteArray Files[2];
        for (int Which = 0; Which < 2; ++Which) {
            // Any version from 0 to At may give the length, whichever versions the pages come
            // from. The bytes begin as zeros and each page is then laid over them.
            const qsizetype Length = Version(Which, Random() % (At + 1)).size();
            QByteArray Bytes(Length, '\0');
            for (qsizetype Page = 0; Page * FPageSize < Length; ++Page) {
                // Mostly the newest version, as most pages reach the disk.
                const size_t From = Random() % 2 ? At : Random() % (At + 1);
                Bytes = WithPage(Bytes, Version(Which, From), Page);
            }
            Files[Which] = Bytes;
        }
        Add(u"power cut, seed %1, sample %2"_s.arg(ASeed).arg(Sample), Files[0], Files[1],
            FSnapshots[At]);
    }
    return States;
}

// States in which bytes that are not the walk's stand in the file beside an untouched journal.
// MayCut tells Check what to expect: true when the user's consent is enough to go on, false when
// the pick-up has to refuse in either case.
std::vector<TCrashSimulator::TState> TCrashSimulator::ForeignStates() const {
    std::vector<TState> States;
    const auto Add = [&](const QString& AName, const TSnapshot& AAt, const QByteArray& AFile,
                         bool AMayCut) {
        // LinesIn is left unfilled, as Check weighs the lines read again for kills only.
        TState State;
        State.Kind = TKind::Foreign;
        State.Name = AName;
        State.File = AFile;
        State.Journal = AAt.Journal;
        State.MayCut = AMayCut;
        States.push_back(std::move(State));
    };
    const QByteArray ForeignLine = "\"9999\",\"手で\r\n足した\",1\r\n";
    for (size_t At = 1; At < FSnapshots.size(); ++At) {
        const TSnapshot& Now = FSnapshots[At];
        // Only moments at the end of a step or around a line are used, which passes over the copy
        // made before the journal's first record. The file must hold the full header, because byte
        // 1 is changed below.
        if (!Now.FileExists || !(Now.StepEnd || Now.Pending) ||
            Now.File.size() < TRMSItemPageList::HeaderBytes().size())
            continue;
        // The line the walk is about to write, when it has not written it yet.
        const bool LineToCome = Now.Pending && At + 1 < FSnapshots.size() &&
                                FSnapshots[At + 1].File.size() > Now.File.size();
        const qsizetype Coming = LineToCome ? FSnapshots[At + 1].File.size() - Now.File.size() : 0;
        Add(u"after write %1, a whole line appended"_s.arg(At), Now, Now.File + ForeignLine, true);
        Add(u"after write %1, two whole lines appended"_s.arg(At), Now,
            Now.File + ForeignLine + ForeignLine, true);
        // A partial line: torn only when it is shorter than the line to come and
        // ends without a line end, which a partial line of another's may too.
        if (!LineToCome) {
            // The first 9 bytes are the quoted 9999, the comma, the next opening quote and one
            // byte of a multi-byte character, so the part ends inside both a quoted field and a
            // character.
            Add(u"after write %1, part of a line appended"_s.arg(At), Now,
                Now.File + ForeignLine.first(9), false);
        } else {
            // As long as the line to come, or longer: not the walk's.
            for (const qsizetype Length : {Coming, Coming + 1})
                Add(u"after write %1, %2 bytes of another's appended"_s.arg(At).arg(Length), Now,
                    Now.File + QByteArray(Length, 'x'), false);
            // The walk's coming line with one byte changed.
            QByteArray Line = FSnapshots[At + 1].File.sliced(Now.File.size());
            // Moves on from the middle to an ASCII letter or digit, so the change spares quotes,
            // commas, line breaks and multi-byte characters. The result is still a whole line,
            // just not the walk's, and may be cut with consent.
            qsizetype Place = Line.size() / 2;
            while (Place + 1 < Line.size() &&
                   !std::isalnum(static_cast<unsigned char>(Line[Place])))
                ++Place;
            // Two letters to choose from, so that the byte differs from what was there; the same
            // is done with q and r below.
            Line[Place] = Line[Place] == 'y' ? 'z' : 'y';
            Add(u"after write %1, the coming line changed in its middle"_s.arg(At), Now,
                Now.File + Line, true);
        }
        // A byte changed in the header, the first line and the last recorded line.
        const QByteArray& Recorded = Now.Pending && FSnapshots[At - 1].File.size() < Now.File.size()
                                         ? FSnapshots[At - 1].File
                                         : Now.File;
        const std::set<int> Lines = LinesIn(Recorded);
        // Before the first line only the header can be changed. Otherwise the places are 3 bytes
        // into the line of the lowest item number present and the last byte before the final CR
        // LF: in 160 recorded bytes, CR LF is at 158 and 159 and the change at 157.
        std::vector<qsizetype> Places{1};
        if (!Lines.empty()) {
            Places.push_back(FLines[size_t(*Lines.begin() - 1)].first + 3);
            Places.push_back(Recorded.size() - 3);
        }
        for (const qsizetype Place : Places) {
            QByteArray File = Now.File;
            File[Place] = File[Place] == 'q' ? 'r' : 'q';
            Add(u"after write %1, byte %2 changed"_s.arg(At).arg(Place), Now, File, false);
        }
    }
    return States;
}

// Puts the state on the disk, free of anything an earlier check left behind. Returns an empty
// string on success, otherwise what went wrong.
QString TCrashSimulator::Put(const TState& AState) {
    if (!QDir(FFolder).removeRecursively() || !QDir().mkpath(FFolder))
        return u"cannot empty the folder %1"_s.arg(FFolder);
    // Removed even when it is written again below, so that a state without the file really lacks
    // it.
    QFile::remove(FFileName);
    if (AState.FileExists && !WriteBytes(FFileName, AState.File))
        return u"cannot write %1"_s.arg(FFileName);
    if (AState.JournalExists && !WriteBytes(FJournalPath, AState.Journal))
        return u"cannot write %1"_s.arg(FJournalPath);
    return QString();
}

// Returns an empty string when the state behaves as it should, otherwise a description of the
// first thing found wrong. The disk is left as the last pick-up or new walk left it.
QString TCrashSimulator::Check(const TState& AState) {
    const auto FileNow = [&] {
        bool Exists = false;
        return ReadOrEmpty(FFileName, &Exists);
    };
    struct TOutcome {
        QString Refusal; // the pick-up's error
        QString Failure; // anything else that went wrong
        bool Asked = false;
        bool Started = false; // nothing to pick up: a new walk was started
        // Items whose whole line was in the file before the pick-up and which were opened again
        // all the same.
        std::set<int> ReadAgain;
    };
    // The rest of a walk depends on nothing but the two files it goes on from:
    // many states come to the same, and it is walked once for all of them.
    // AWalk walks it; a state that comes to it again gets its end put in place.
    const auto RestFor = [&](const QByteArray& AKey, TOutcome& AOutcome, auto AWalk) {
        auto Rest = FRests.find(AKey);
        if (Rest == FRests.end()) {
            TRest Walked = AWalk();
            Walked.End = FileNow();
            Walked.JournalLeft = QFile::exists(FJournalPath);
            Rest = FRests.emplace(AKey, std::move(Walked)).first;
        } else if (!WriteBytes(FFileName, Rest->second.End) ||
                   (!Rest->second.JournalLeft && !QFile::remove(FJournalPath))) {
            AOutcome.Failure = u"cannot put the walk's end in place"_s;
        }
        // An earlier failure, such as a wrong beginning found by PickUp, is kept; the cached
        // walk's failure is passed on only when there is none.
        if (AOutcome.Failure.isEmpty())
            AOutcome.Failure = Rest->second.Failure;
        return Rest->second;
    };
    // Picks the walk up, the user answering ACut when asked, and runs it to its end.
    const auto PickUp = [&](bool ACut) {
        TOutcome Outcome;
        TRun Run(FPages, FCollation);
        std::unique_ptr<TWalkJournal> Journal;
        try {
            Journal = TWalkJournal::Find(FFolder, FFileName);
            if (!Journal) {
                Outcome.Started = true;
                Journal = TWalkJournal::Lock(FFolder, FFileName);
                Run.Start(FFileName, Journal.get());
                // Started, the walk depends on nothing but the file it began
                // (its journal differs only in when it began).
                RestFor(Key(FileNow(), true, "new walk", false), Outcome, [&] {
                    TRest Walked;
                    if (const QString Error = Run.RunToEnd(); !Error.isEmpty())
                        Walked.Failure = Error;
                    else
                        TExportFinish::Finish(*Journal);
                    return Walked;
                });
                return Outcome;
            } else {
                // Called only if the journal finds lines it has no records of; Asked lets Check
                // demand the question in one case and forbid it in another.
                Journal->SetUnrecordedLinesPolicy([&](const auto&) {
                    Outcome.Asked = true;
                    return ACut;
                });
                const bool More = Journal->Resume(Run.ItemListPageURLList, Run.ItemPageURLList);
                // Read after Resume, which may cut the file, and before the walk adds to it. What
                // is kept must be a beginning of the reference, or the rest of the walk could not
                // end in the same file.
                const QByteArray Kept = FileNow();
                if (!FReference.startsWith(Kept))
                    Outcome.Failure = u"the pick-up left a file that is no beginning of the "
                                      u"walk's (%1 bytes)"_s.arg(Kept.size());
                const std::set<int> LinesKept = LinesIn(Kept);
                if (!More) {
                    TExportFinish::Finish(*Journal);
                } else {
                    bool JournalExists = false;
                    // Keyed by both files as Resume left them, not as the state had them, so
                    // different damage that is repaired to the same files shares one walk.
                    const QByteArray Picked =
                        Key(Kept, true, ReadOrEmpty(FJournalPath, &JournalExists), JournalExists);
                    // The lambda returns its result by value, and the const reference keeps that
                    // copy alive for the loop below.
                    const TRest& Rest = RestFor(Picked, Outcome, [&] {
                        TRest Walked;
                        Run.Walk.SetObserver(Journal.get());
                        // Counted before the walk resumes, so that only the pages opened for the
                        // rest are listed.
                        const qsizetype From = Run.Browser.Navigations.size();
                        Run.Walk.Resume(FFileName);
                        if (const QString Error = Run.RunToEnd(); !Error.isEmpty())
                            Walked.Failure = Error;
                        else
                            TExportFinish::Finish(*Journal); // as whoever finishes a walk does
                        for (const QString& URL : Run.Browser.Navigations.sliced(From)) {
                            if (const int Id = ItemOf(URL); Id > 0)
                                Walked.Read.push_back(Id);
                        }
                        return Walked;
                    });
                    // Compared outside the cached walk, because states that share a rest can
                    // differ in the lines they began with. Reading an item whose line was kept
                    // would write it twice and is a failure; one whose line was in the file but
                    // was cut off is only noted.
                    for (const int Id : Rest.Read) {
                        if (AState.LinesIn.count(Id))
                            Outcome.ReadAgain.insert(Id);
                        if (LinesKept.count(Id))
                            Outcome.Failure =
                                u"item %1, whose line was kept, was read again"_s.arg(Id);
                    }
                }
                return Outcome;
            }
        } catch (const EWalkError& AError) {
            Outcome.Refusal = AError.Message();
        } catch (const std::exception& AError) {
            Outcome.Failure = u"error: %1"_s.arg(QString::fromLocal8Bit(AError.what()));
        }
        return Outcome;
    };
    const auto Exact = [&]() -> QString {
        const QByteArray File = FileNow();
        if (File != FReference) {
            // Finds the first byte that differs, for the message. If one file is the beginning of
            // the other, this is the shorter one's size.
            qsizetype Differ = 0;
            while (Differ < std::min(File.size(), FReference.size()) &&
                   File[Differ] == FReference[Differ])
                ++Differ;
            return u"the walk ended with a file of %1 bytes, not the uninterrupted walk's %2; "
                   u"they differ from byte %3"_s.arg(File.size())
                       .arg(FReference.size())
                       .arg(Differ);
        }
        if (QFile::exists(FJournalPath))
            return u"the finished walk left its journal"_s;
        return QString();
    };

    if (const QString Error = Put(AState); !Error.isEmpty())
        return Error;
    if (AState.Kind != TKind::Foreign) {
        const TOutcome Outcome = PickUp(true);
        if (!Outcome.Refusal.isEmpty())
            return u"refused: %1"_s.arg(Outcome.Refusal);
        if (!Outcome.Failure.isEmpty())
            return Outcome.Failure;
        // Only a kill is held to this and to the limit below. After a power cut the journal may
        // have lost records, so being asked, or reading several items again, is accepted as long
        // as the end is exact.
        if (AState.Kind == TKind::Kill && Outcome.Asked)
            return u"asked about lines after the journal's records, which a kill cannot leave"_s;
        // One item is allowed, since the kill may fall between writing its line and recording its
        // address as finished. More would mean that finished work was thrown away.
        if (AState.Kind == TKind::Kill && Outcome.ReadAgain.size() > 1)
            return u"%1 items whose lines were in the file were read again"_s.arg(
                Outcome.ReadAgain.size());
        return Exact();
    }

    // Foreign bytes: refused and left as they are, unless the user cuts them.
    const TOutcome Left = PickUp(false);
    if (Left.Refusal.isEmpty())
        return u"not refused with the foreign bytes left (%1)"_s.arg(Left.Failure);
    if (FileNow() != AState.File)
        return u"the refusal changed the file"_s;
    if (!QFile::exists(FJournalPath))
        return u"the refusal removed the journal"_s;
    // Goes on from the files of the first pick-up without putting the state in place again, which
    // is why the refusal must have left the file unchanged and the journal there.
    const TOutcome Cut = PickUp(true);
    if (AState.MayCut) {
        if (!Cut.Refusal.isEmpty())
            return u"refused after the user agreed to cut: %1"_s.arg(Cut.Refusal);
        if (!Cut.Failure.isEmpty())
            return Cut.Failure;
        if (!Cut.Asked)
            return u"the foreign lines were cut without asking"_s;
        return Exact();
    }
    // Consent must not help here: bytes that cannot be cut as whole foreign lines have to be
    // refused a second time, again without touching the file.
    if (Cut.Refusal.isEmpty())
        return u"foreign bytes before the walk's last line were not refused"_s;
    if (FileNow() != AState.File)
        return u"the refusal changed the file"_s;
    // A new walk always gets past it.
    try {
        // Begins over the refused file and the journal left beside it, and is walked in full, not
        // taken from the cache. It has to end in the same reference file as the uninterrupted
        // walk.
        TRun Run(FPages, FCollation);
        const std::unique_ptr<TWalkJournal> Journal = TWalkJournal::Lock(FFolder, FFileName);
        Run.Start(FFileName, Journal.get());
        if (const QString Error = Run.RunToEnd(); !Error.isEmpty())
            return u"a new walk after the refusal: %1"_s.arg(Error);
        TExportFinish::Finish(*Journal);
    } catch (const std::exception& AError) {
        return u"a new walk after the refusal: %1"_s.arg(QString::fromLocal8Bit(AError.what()));
    }
    return Exact();
}

} // namespace orvanta::test
