#include "Errors.h"
#include "ExportFinish.h"
#include "FakeWebBrowser.h"
#include "ForeignLock.h"
#include "RMSItemListPage.h"
#include "RMSItemPageList.h"
#include "RMSItemWalk.h"
#include "ShopPages.h"
#include "WalkJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace Qt::Literals::StringLiterals;

namespace {

TRMSItemPage ItemRecord(int AId) {
    return TwoLineTeaRecord(AId);
}

QByteArray LineBytes(int AId) {
    return ItemRecord(AId).ToCSV().toUtf8() + "\r\n";
}

// The file of a walk that has written the lines of items 1 to ALines.
QByteArray ItemsFile(int ALines) {
    QByteArray Bytes = StartBytes();
    for (int Id = 1; Id <= ALines; ++Id)
        Bytes += LineBytes(Id);
    return Bytes;
}

// One step as the page states take it: a list page's links entered, an item's
// line written (ItemId > 0) or an item skipped (ItemId < 0). Each finishes the
// first waiting address of its kind.
struct TStep {
    QStringList ListLinks;
    QStringList ItemLinks;
    int ItemId = 0;
};
using TScript = QList<TStep>;

TStep ListStep(const QStringList& AListLinks, const QStringList& AItemLinks) {
    return TStep{AListLinks, AItemLinks, 0};
}

TStep ItemStep(int AId) {
    return TStep{{}, {}, AId};
}

TStep SkippedStep() {
    return TStep{{}, {}, -1};
}

// Page 1 links to itself in capitals and to pages 2 and 3; item 2 is on pages 1
// and 2; page 2 links to page 3 in capitals. After the last step nothing waits.
TScript ShopWalk() {
    return {ListStep({Site() + u"LIST?p=1"_s, ListURL(2), ListURL(3)},
                     {ItemURL(3), ItemURL(1), ItemURL(2)}),
            ItemStep(1),
            ItemStep(2),
            ItemStep(3),
            ListStep({ListURL(1), Site() + u"List?P=3"_s}, {ItemURL(2), ItemURL(4)}),
            ItemStep(4),
            ListStep({}, {ItemURL(5)}),
            ItemStep(5)};
}

// Addresses that only come back right when stored exactly: kanji, a character
// outside the Basic Multilingual Plane, a lone surrogate, Latin-1 beyond ASCII,
// the empty address, and one address in two letter cases, the first form kept.
// After the empty address comes one of 64 Latin-1 characters, which shares
// nothing with it: its length, 128 in the text's count, is the smallest that
// takes two bytes.
TScript OddAddressWalk() {
    const QString Lone = Site() + u"item?x="_s + QChar(0xD800);
    const QString Long = QString(Site() + u"z?"_s).leftJustified(64, u'x');
    return {
        ListStep(
            {Site() + u"一覧?p=2"_s, Site() + u"LIST?ÿ"_s, QString(), Long, Site() + u"list?ÿ"_s},
            {Site() + u"item?😀"_s, Lone, Site() + u"Item?id=1"_s, Site() + u"item?ID=1"_s}),
        ItemStep(1), ItemStep(2),
        ListStep({Site() + u"一覧?p=3"_s}, {Site() + u"ITEM?id=1"_s, Site() + u"item?id=9"_s}),
        ItemStep(3)};
}

// Runs one step on the lists; returns the address it finished.
QString ApplyStep(TURLList& AItemListPageURLList, TURLList& AItemPageURLList, const TStep& AStep) {
    TURLList& List = AStep.ItemId != 0 ? AItemPageURLList : AItemListPageURLList;
    const QString URL = List.GetFirstURL();
    List.FinishFirstUrl();
    AItemListPageURLList.Add(AStep.ListLinks);
    AItemPageURLList.Add(AStep.ItemLinks);
    return URL;
}

// The waiting addresses in order and the number finished; empties the waiting list.
QStringList Drain(TURLList& AList) {
    QStringList Result;
    const qsizetype Finished = AList.FinishedCount();
    while (!AList.IsEmpty()) {
        Result.append(AList.GetFirstURL());
        AList.FinishFirstUrl();
    }
    Result.append(u"finished before: %1"_s.arg(Finished));
    return Result;
}

// A walk without a browser: the lists, the CSV writer and the journal as the
// page states drive them.
class TWalk final {
public:
    TWalk(const QString& AFolder, const QString& AFileName, const QString& ALocale)
        : FFolder(AFolder), FFileName(AFileName),
          FCollation(std::make_shared<const TURLCollation>(ALocale)),
          ItemListPageURLList(FCollation), ItemPageURLList(FCollation) {}

    // ATargetFile: the file the output file stands in for, if any.
    void Start(const QString& AStartURL, const QString& ATargetFile = QString()) {
        Journal = TWalkJournal::Lock(FFolder, FFileName);
        Journal->SetTargetFile(ATargetFile);
        Writer = std::make_shared<TRMSItemPageList>(FFileName);
        Writer->WriteBOM();
        ItemListPageURLList.Add(AStartURL);
        Journal->Begin(AStartURL, FCollation->LocaleName());
    }

    // Picks the walk to the file up from its journal; false when nothing waits.
    bool Resume() {
        Journal = TWalkJournal::Find(FFolder, FFileName);
        if (!Journal)
            throw std::runtime_error("no journal");
        Writer = std::make_shared<TRMSItemPageList>(Journal->OutputFile());
        return Journal->Resume(ItemListPageURLList, ItemPageURLList);
    }

    void Run(const TStep& AStep) {
        if (AStep.ItemId > 0) {
            Writer->Add(ItemRecord(AStep.ItemId), Journal.get());
            PendingEnd = Journal->Length();
        }
        const QString URL = ApplyStep(ItemListPageURLList, ItemPageURLList, AStep);
        if (AStep.ItemId > 0)
            Journal->ItemWritten(URL, Writer->FileLength());
        else if (AStep.ItemId < 0)
            Journal->ItemSkipped(URL);
        else
            Journal->ListPageRead(URL, AStep.ListLinks, AStep.ItemLinks);
    }

    void Run(const TScript& AScript, qsizetype AFrom = 0, qsizetype ATo = -1) {
        for (qsizetype i = AFrom; i < (ATo < 0 ? AScript.size() : ATo); ++i)
            Run(AScript[i]);
    }

private:
    QString FFolder;
    QString FFileName;
    std::shared_ptr<const TURLCollation> FCollation;

public:
    TURLList ItemListPageURLList;
    TURLList ItemPageURLList;
    std::shared_ptr<TRMSItemPageList> Writer;
    std::unique_ptr<TWalkJournal> Journal;
    qint64 PendingEnd = 0; // the journal's length after the last line's pending record
};

// The lists after the first ASteps steps of a walk from AStartURL.
std::pair<QStringList, QStringList> ListsAfter(const QString& ALocale, const QString& AStartURL,
                                               const TScript& AScript, qsizetype ASteps) {
    const auto Collation = std::make_shared<const TURLCollation>(ALocale);
    TURLList ItemListPageURLList(Collation);
    TURLList ItemPageURLList(Collation);
    ItemListPageURLList.Add(AStartURL);
    for (qsizetype i = 0; i < ASteps; ++i)
        ApplyStep(ItemListPageURLList, ItemPageURLList, AScript[i]);
    return {Drain(ItemListPageURLList), Drain(ItemPageURLList)};
}

QByteArray FileAfter(const TScript& AScript, qsizetype ASteps) {
    QByteArray Bytes = StartBytes();
    for (qsizetype i = 0; i < ASteps; ++i) {
        if (AScript[i].ItemId > 0)
            Bytes += LineBytes(AScript[i].ItemId);
    }
    return Bytes;
}

QStringList JournalFiles(const QString& AFolder) {
    return QDir(AFolder).entryList({u"*.walk"_s}, QDir::Files);
}

// The journal as a walk's observer, with hooks: after each record it writes
// (0: the start record), and after an item's pending record, before its line is
// written.
class THookedJournal final : public IRMSItemWalkObserver {
public:
    TWalkJournal* Journal = nullptr;
    std::function<void(int ARecord)> AfterRecord;
    std::function<void()> BeforeLine;
    int Records = 0;

    void WalkStarted(const QString& AFileName, const QString& AStartURL, const QString& ALocaleName,
                     qint64 AFileLength) override {
        Journal->WalkStarted(AFileName, AStartURL, ALocaleName, AFileLength);
        Written();
    }
    void LinksEntered(const TURLArray& AItemListPageURLs, const TURLArray& AItemPageURLs) override {
        Journal->LinksEntered(AItemListPageURLs, AItemPageURLs);
    }
    void LinePending(QByteArrayView ALine) override {
        Journal->LinePending(ALine);
        Written();
        if (BeforeLine)
            BeforeLine();
    }
    void LineWritten(qint64 AFileLength, QByteArrayView ALine) override {
        Journal->LineWritten(AFileLength, ALine);
    }
    void URLFinished(TURLKind AKind, const QString& AURL) override {
        Journal->URLFinished(AKind, AURL);
        Written();
    }
    void ItemSkipped(const QString& AURL) override { Journal->ItemSkipped(AURL); }
    bool Settle(TURLKind AKind, const QString& AURL) override {
        return Journal->Settle(AKind, AURL);
    }
    // As the window finishes a walk: its file put in place, then the journal gone.
    void WalkFinished() override { TExportFinish::Finish(*Journal); }

private:
    void Written() {
        if (AfterRecord)
            AfterRecord(Records);
        ++Records;
    }
};

// A walk of the window's kind, through a fake browser, journaled as it goes:
// page 1 lists items 3, 1, 2 and links to itself in capitals and to page 2;
// page 2 lists items 2, 5, 4 and links to pages 1 and 3; page 3 lists item 6.
class TJournaledWalk final {
public:
    explicit TJournaledWalk(const QString& ALocale)
        : FCollation(std::make_shared<const TURLCollation>(ALocale)),
          ItemListPageURLList(FCollation), ItemPageURLList(FCollation),
          Walk(Browser, ItemListPageURLList, ItemPageURLList) {
        Walk.SetRetryPauses({});
        Walk.SetTimeLimit(-1);
        Browser.AddPage(ListURL(1),
                        test::MakeHTMLDocument(
                            QString(), ListHTML({Site() + u"LIST?p=1"_s, ListURL(2)}, {3, 1, 2})));
        Browser.AddPage(ListURL(2), test::MakeHTMLDocument(
                                        QString(), ListHTML({ListURL(1), ListURL(3)}, {2, 5, 4})));
        Browser.AddPage(ListURL(3), test::MakeHTMLDocument(QString(), ListHTML({}, {6})));
        for (int Id = 1; Id <= 6; ++Id)
            Browser.AddPage(ItemURL(Id), test::MakeItemDocument(QString(), ItemRecord(Id)));
    }

    void Start(const QString& AFolder, const QString& AFileName) {
        Browser.Navigate(ListURL(1));
        Browser.LoadRequested();
        Journal = TWalkJournal::Lock(AFolder, AFileName);
        Observer.Journal = Journal.get();
        Walk.SetObserver(&Observer);
        Walk.Start(AFileName);
    }

    // Picks the walk that ran last up; false when there is none.
    bool Resume(const QString& AFolder) {
        Journal = TWalkJournal::Find(AFolder);
        if (!Journal)
            return false;
        if (!Journal->Resume(ItemListPageURLList, ItemPageURLList))
            return false;
        Observer.Journal = Journal.get();
        Walk.SetObserver(&Observer);
        return Walk.Resume(Journal->OutputFile());
    }

    // Completes the load the walk asked for: one step.
    bool Step() {
        if (Walk.RunState() != TRMSItemWalk::TRunState::Running || !Browser.LoadRequested())
            return false;
        Walk.DocumentComplete();
        return true;
    }

private:
    std::shared_ptr<const TURLCollation> FCollation;

public:
    TURLList ItemListPageURLList;
    TURLList ItemPageURLList;
    test::TFakeWebBrowser Browser;
    std::unique_ptr<TWalkJournal> Journal; // the walk's observer, through Observer: outlives it
    THookedJournal Observer;
    TRMSItemWalk Walk;
};

// Run as a child process: holds the journal of AFileName for a new walk until
// its standard input closes.
int HoldWalk(const QString& AFolder, const QString& AFileName) {
    try {
        const auto Journal = TWalkJournal::Lock(AFolder, AFileName);
        Journal->Begin(ListURL(1), u"C"_s);
        std::puts("held");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    } catch (const EOrvantaError& AError) {
        std::fprintf(stderr, "%s\n", AError.what());
        return 1;
    }
}

} // namespace

Q_DECLARE_METATYPE(TScript)

class TestWalkJournal final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void restoreRoundTrip_data();
    void restoreRoundTrip();
    void skippedItemsSurvivePickUp_data();
    void skippedItemsSurvivePickUp();
    void cutJournal_data();
    void cutJournal();
    void outputFileChecked_data();
    void outputFileChecked();
    void partLineAtPageEnd_data();
    void partLineAtPageEnd();
    void secondWalkerRefused_data();
    void secondWalkerRefused();
    void otherCollationRefused();
    void bytesOfAnotherProgramBetweenLines();
    void fileReplacedByRename();
    void walkCutAfterEachStep_data();
    void walkCutAfterEachStep();
    void unreadStartPageIsNoEmptyPage_data();
    void unreadStartPageIsNoEmptyPage();
    void journalEndsWithItsWalk();
    void findTakesTheWalkThatRanLast();
    void walkWhoseFileIsGoneBlocksNoOther();
    void sameFileGuardHoldsFromTheLock();
    void journalMovedAside();
    void targetKeptAsTheWalkBegan_data();
    void targetKeptAsTheWalkBegan();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString FFolder;
    QString FFileName;
};

void TestWalkJournal::init() {
    // Each test has a data folder of its own, so that tests run at once share nothing.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(FDir->filePath(u"data"_s)));
    FFolder = TWalkJournal::DefaultFolder();
    QVERIFY2(FFolder.startsWith(FDir->filePath(u"data/"_s)), qPrintable(FFolder));
    FFileName = FDir->filePath(u"items.csv"_s);
}

void TestWalkJournal::cleanup() {
    TWalkJournal::SetRoomLimit(-1);
}

void TestWalkJournal::restoreRoundTrip_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("startURL");
    QTest::addColumn<TScript>("script");
    QTest::addColumn<int>("steps");

    const TScript Shop = ShopWalk();
    for (int Steps = 0; Steps <= Shop.size(); ++Steps)
        QTest::addRow("shop walk, %d steps", Steps)
            << u"en_US.UTF-8"_s << ListURL(1) << Shop << Steps;
    // An item skipped between two written: finished without a line.
    TScript Skipping = Shop;
    Skipping[2] = SkippedStep();
    QTest::addRow("shop walk, item 2 skipped")
        << u"en_US.UTF-8"_s << ListURL(1) << Skipping << int(Skipping.size());
    const TScript Odd = OddAddressWalk();
    for (const QString& Locale : {u"ja_JP.UTF-8"_s, u"C"_s})
        QTest::addRow("odd addresses, %s", qPrintable(Locale))
            << Locale << Site() + u"一覧?p=1"_s << Odd << int(Odd.size());
}

void TestWalkJournal::restoreRoundTrip() {
    QFETCH(QString, locale);
    QFETCH(QString, startURL);
    QFETCH(TScript, script);
    QFETCH(int, steps);

    // Odd walks write for a target file of another name; the others for none.
    const QString TargetFile = steps % 2 ? FDir->filePath(u"出力 items.csv"_s) : QString();
    {
        TWalk Walk(FFolder, FFileName, locale);
        Walk.Start(startURL, TargetFile);
        Walk.Run(script, 0, steps);
    }
    const QByteArray File = ReadFile(FFileName);

    const std::unique_ptr<TWalkJournal> Journal = TWalkJournal::Find(FFolder);
    QVERIFY(Journal);
    QCOMPARE(Journal->OutputFile(), FFileName);
    QCOMPARE(Journal->TargetFile(), TargetFile);
    QCOMPARE(Journal->StartURL(), startURL);
    QCOMPARE(Journal->LocaleName(), locale);
    const auto Collation = std::make_shared<const TURLCollation>(Journal->LocaleName());
    TURLList ItemListPageURLList(Collation);
    TURLList ItemPageURLList(Collation);
    ItemPageURLList.Add(u"left from before"_s);
    const bool Waiting = Journal->Resume(ItemListPageURLList, ItemPageURLList);

    const auto [ExpectedListPages, ExpectedItems] = ListsAfter(locale, startURL, script, steps);
    QCOMPARE(Waiting, ExpectedListPages.size() + ExpectedItems.size() > 2);
    QCOMPARE(Drain(ItemListPageURLList), ExpectedListPages);
    QCOMPARE(Drain(ItemPageURLList), ExpectedItems);
    QCOMPARE(ReadFile(FFileName), File);
}

void TestWalkJournal::skippedItemsSurvivePickUp_data() {
    QTest::addColumn<int>("steps");
    // Items 1 and 3 skipped, 2, 4 and 5 written: cut before, between and after.
    for (const int Steps : {1, 2, 3, 4, 6, 8})
        QTest::addRow("cut after %d steps", Steps) << Steps;
}

// The items a walk skipped are read back from its journal, in their order, after
// any number of cuts: the list at the end and the count of lines stay right.
void TestWalkJournal::skippedItemsSurvivePickUp() {
    QFETCH(int, steps);
    TScript Script = ShopWalk();
    Script[1] = SkippedStep();
    Script[3] = SkippedStep();
    QStringList Skipped;
    {
        TWalk Walk(FFolder, FFileName, u"en_US.UTF-8"_s);
        Walk.Start(ListURL(1));
        for (qsizetype i = 0; i < steps; ++i) {
            if (Script[i].ItemId < 0)
                Skipped << Walk.ItemPageURLList.GetFirstURL();
            Walk.Run(Script[i]);
        }
    }
    // Cut and picked up twice: what the first pick-up read back is kept.
    for (int Round = 0; Round < 2; ++Round) {
        TWalk Walk(FFolder, FFileName, u"en_US.UTF-8"_s);
        Walk.Resume();
        QCOMPARE(Walk.Journal->SkippedURLs(), Skipped);
    }
}

void TestWalkJournal::cutJournal_data() {
    QTest::addColumn<QString>("cut");
    QTest::addColumn<int>("keptSteps");

    // The walk's last step is the line of item 4, the sixth step: its pending
    // record, then its item record. The line is in the file once the pending
    // record is whole, as the walk writes them.
    QTest::newRow("whole") << u"whole"_s << 6;
    QTest::newRow("zeros after the last record") << u"zeros"_s << 6;
    QTest::newRow("item record cut one byte short") << u"short"_s << 5;
    QTest::newRow("item record cut in the middle") << u"middle"_s << 5;
    QTest::newRow("a byte of the item record changed") << u"changed"_s << 5;
    QTest::newRow("cut after the pending record") << u"pending"_s << 5;
    QTest::newRow("pending record cut in its length") << u"length"_s << 5;
    QTest::newRow("pending record cut after its length") << u"kind"_s << 5;
    QTest::newRow("cut at the step's start") << u"start"_s << 5;
    QTest::newRow("cut in the walk's first record") << u"first"_s << -1;
}

void TestWalkJournal::cutJournal() {
    QFETCH(QString, cut);
    QFETCH(int, keptSteps);

    const TScript Script = ShopWalk();
    qint64 FirstEnd = 0;
    qint64 LastStart = 0;
    qint64 PendingEnd = 0;
    qint64 LastEnd = 0;
    {
        TWalk Walk(FFolder, FFileName, u"en_US.UTF-8"_s);
        Walk.Start(ListURL(1));
        FirstEnd = Walk.Journal->Length();
        Walk.Run(Script, 0, 5);
        LastStart = Walk.Journal->Length();
        Walk.Run(Script, 5, 6);
        PendingEnd = Walk.PendingEnd;
        LastEnd = Walk.Journal->Length();
    }
    const QStringList Journals = JournalFiles(FFolder);
    QCOMPARE(Journals.size(), 1);
    const QString JournalPath = FFolder + u'/' + Journals.front();
    QByteArray Bytes = ReadFile(JournalPath);
    QCOMPARE(qint64(Bytes.size()), LastEnd);

    const qint64 Middle = (PendingEnd + LastEnd) / 2;
    if (cut == u"zeros"_s)
        Bytes += QByteArray(5000, '\0');
    else if (cut == u"short"_s)
        Bytes.truncate(LastEnd - 1);
    else if (cut == u"length"_s)
        Bytes.truncate(LastStart + 2);
    else if (cut == u"kind"_s)
        Bytes.truncate(LastStart + 4);
    else if (cut == u"middle"_s)
        Bytes.truncate(Middle);
    else if (cut == u"start"_s)
        Bytes.truncate(LastStart);
    else if (cut == u"pending"_s)
        Bytes.truncate(PendingEnd);
    else if (cut == u"changed"_s)
        Bytes[Middle] = static_cast<char>(Bytes[Middle] ^ 0x20);
    else if (cut == u"first"_s)
        Bytes.truncate(FirstEnd - 3);
    QVERIFY(WriteFile(JournalPath, Bytes));
    if (u"length kind start"_s.split(u' ').contains(cut))
        QVERIFY(WriteFile(FFileName, FileAfter(Script, 5)));

    if (keptSteps < 0) {
        QVERIFY(!TWalkJournal::Find(FFolder));
        QCOMPARE(JournalFiles(FFolder), QStringList());
        return;
    }
    TWalk Walk(FFolder, FFileName, u"en_US.UTF-8"_s);
    QVERIFY(Walk.Resume());
    // The line whose record the journal lost is cut back, and its item is read
    // again.
    QCOMPARE(ReadFile(FFileName), FileAfter(Script, keptSteps));
    {
        QStringList ListPages = Drain(Walk.ItemListPageURLList);
        QStringList Items = Drain(Walk.ItemPageURLList);
        const auto Expected = ListsAfter(u"en_US.UTF-8"_s, ListURL(1), Script, keptSteps);
        QCOMPARE(ListPages, Expected.first);
        QCOMPARE(Items, Expected.second);
    }

    // The rest of the walk follows the last whole record: picked up once more,
    // its journal knows every step, and the file is the uncut walk's.
    Walk.Journal.reset();
    QVERIFY(Walk.Resume());
    Walk.Run(Script, keptSteps);
    Walk.Journal.reset();
    QVERIFY(!Walk.Resume());
    QCOMPARE(ReadFile(FFileName), FileAfter(Script, Script.size()));
}

void TestWalkJournal::outputFileChecked_data() {
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("refusal");

    // After three steps the file holds items 1 and 2; item 2's line is the last.
    // Lines the walk did not announce are not its own, whole or not; lines it
    // recorded and the file lost are read again.
    QTest::newRow("unchanged") << 3 << QString() << QString();
    QTest::newRow("one whole line more") << 3 << u"line"_s << u"tail"_s;
    QTest::newRow("two whole lines more, one of two physical lines")
        << 3 << u"lines"_s << u"tail"_s;
    QTest::newRow("part of a line more") << 3 << u"part"_s << u"tail"_s;
    QTest::newRow("one byte less") << 3 << u"less"_s << QString();
    QTest::newRow("last line gone") << 3 << u"lastline"_s << QString();
    QTest::newRow("last line changed, same length") << 3 << u"edited"_s << u"changed"_s;
    QTest::newRow("first line changed, last line gone") << 3 << u"earlier"_s << u"changed"_s;
    // A power cut soon after the start can leave the file empty: the header is
    // written again and every line read again.
    QTest::newRow("emptied") << 3 << u"emptied"_s << QString();
    QTest::newRow("gone") << 3 << u"gone"_s << u"changed"_s;
    QTest::newRow("header changed before any line") << 1 << u"header"_s << u"changed"_s;
    QTest::newRow("held by another program (flock)") << 3 << u"held"_s << u"busy"_s;
    QTest::newRow("held by another program (record lock)") << 3 << u"recordlock"_s << u"busy"_s;
}

void TestWalkJournal::outputFileChecked() {
    QFETCH(int, steps);
    QFETCH(QString, change);
    QFETCH(QString, refusal);

    const TScript Script = ShopWalk();
    {
        TWalk Walk(FFolder, FFileName, u"en_US.UTF-8"_s);
        Walk.Start(ListURL(1));
        Walk.Run(Script, 0, steps);
    }
    const QByteArray Before = ReadFile(FFileName);
    QByteArray Changed = Before;
    if (change == u"line"_s)
        Changed += LineBytes(3);
    else if (change == u"lines"_s)
        Changed += LineBytes(3) + LineBytes(4);
    else if (change == u"part"_s)
        Changed += LineBytes(3).left(10);
    else if (change == u"less"_s)
        Changed.chop(1);
    else if (change == u"lastline"_s)
        Changed = FileAfter(Script, 2);
    else if (change == u"earlier"_s) {
        Changed = FileAfter(Script, 2);
        Changed[StartBytes().size() + 2] = 'x';
    } else if (change == u"edited"_s)
        Changed[Changed.size() - 5] = 'x';
    else if (change == u"emptied"_s)
        Changed.clear();
    else if (change == u"header"_s)
        Changed[10] = 'x';
    QVERIFY(WriteFile(FFileName, Changed));
    if (change == u"gone"_s)
        QVERIFY(QFile::remove(FFileName));
    std::optional<TForeignLock> Holder;
    if (change == u"held"_s)
        QVERIFY(Holder.emplace(FFileName).IsHeld());
    if (change == u"recordlock"_s)
        QVERIFY(Holder.emplace(FFileName, TForeignLock::TKind::RecordLock).IsHeld());

    TWalk Walk(FFolder, FFileName, u"en_US.UTF-8"_s);
    if (refusal.isEmpty()) {
        QVERIFY(Walk.Resume());
        // Back to the last whole line: the lost line's item waits again.
        const qsizetype Kept = change.isEmpty() ? steps : change == u"emptied"_s ? 0 : steps - 1;
        QCOMPARE(ReadFile(FFileName), FileAfter(Script, Kept));
        const auto Expected = ListsAfter(u"en_US.UTF-8"_s, ListURL(1), Script, Kept);
        QCOMPARE(Drain(Walk.ItemPageURLList), Expected.second);
        Walk.Journal.reset();
        QVERIFY(Walk.Resume());
        Walk.Run(Script, Kept, steps);
        QCOMPARE(ReadFile(FFileName), Before);
        // Going on writes what the uncut walk wrote.
        Walk.Run(Script, steps);
        QCOMPARE(ReadFile(FFileName), FileAfter(Script, Script.size()));
        return;
    }
    try {
        Walk.Resume();
        QFAIL("the walk was picked up");
    } catch (const EOrvantaError& AError) {
        QVERIFY2(AError.Message().contains(QDir::toNativeSeparators(FFileName)),
                 qPrintable(AError.Message()));
        if (refusal == u"changed"_s) {
            QVERIFY(dynamic_cast<const EWalkError*>(&AError));
            QVERIFY2(AError.Message().contains(u"changed since"_s), qPrintable(AError.Message()));
        } else if (refusal == u"tail"_s) {
            // Where the walk's last line ends, and what follows it.
            QVERIFY(dynamic_cast<const EWalkError*>(&AError));
            const QString Where = u"line 2, which ends at byte %1"_s.arg(Before.size());
            for (const QString& Told : {Where, u"line 3 (item "_s, u"power cut"_s})
                QVERIFY2(AError.Message().contains(Told), qPrintable(AError.Message()));
        } else {
            QVERIFY(dynamic_cast<const EFileError*>(&AError));
        }
    }
    // Nothing was touched: the file stays as it is and the walk can be tried again.
    QCOMPARE(QFile::exists(FFileName), change != u"gone"_s);
    QCOMPARE(ReadFile(FFileName), change == u"gone"_s ? QByteArray() : Changed);
    Walk.Journal.reset();
    QVERIFY(TWalkJournal::Find(FFolder, FFileName));
}

// A power cut can leave the size of the line the walk was writing at the end of
// a page, after the journal lost the record announcing it: the beginning of one
// line that stops at a page's end is offered to be cut, like whole lines the
// journal does not know, and the walk goes back over it. Part of a line that
// stops anywhere else is not the walk's, agreed to or not.
void TestWalkJournal::partLineAtPageEnd_data() {
    QTest::addColumn<int>("shortBy"); // bytes short of the page's end
    QTest::addColumn<bool>("agreed"); // the user's answer, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("cut");
    QTest::newRow("up to a page's end, cut") << 0 << true << true << true;
    QTest::newRow("up to a page's end, kept") << 0 << false << true << false;
    QTest::newRow("a byte short of a page's end") << 1 << true << false << false;
}

void TestWalkJournal::partLineAtPageEnd() {
    QFETCH(int, shortBy);
    QFETCH(bool, agreed);
    QFETCH(bool, asked);
    QFETCH(bool, cut);

    const TScript Script = ShopWalk();
    {
        TWalk Walk(FFolder, FFileName, u"en_US.UTF-8"_s);
        Walk.Start(ListURL(1));
        Walk.Run(Script, 0, 3);
    }
    const QByteArray Before = ReadFile(FFileName);
    const qsizetype ToPageEnd = 4096 - Before.size() % 4096 - shortBy;
    QVERIFY(ToPageEnd > 0);
    const QByteArray Changed = Before + QByteArray(ToPageEnd, 'x');
    QVERIFY(WriteFile(FFileName, Changed));

    TWalk Walk(FFolder, FFileName, u"en_US.UTF-8"_s);
    Walk.Journal = TWalkJournal::Find(FFolder, FFileName);
    QVERIFY(Walk.Journal);
    bool Asked = false;
    Walk.Journal->SetUnrecordedLinesPolicy([&](const auto& ALines) {
        Asked = true;
        return ALines.size() == 1 && agreed;
    });
    Walk.Writer = std::make_shared<TRMSItemPageList>(FFileName);
    try {
        QVERIFY(Walk.Journal->Resume(Walk.ItemListPageURLList, Walk.ItemPageURLList));
        QVERIFY(cut);
    } catch (const EWalkError& AError) {
        QVERIFY2(!cut, qPrintable(AError.Message()));
    }
    QCOMPARE(Asked, asked);
    if (!cut) {
        QCOMPARE(ReadFile(FFileName), Changed);
        return;
    }
    QCOMPARE(ReadFile(FFileName), Before);
    Walk.Run(Script, 3);
    QCOMPARE(ReadFile(FFileName), FileAfter(Script, Script.size()));
}

void TestWalkJournal::secondWalkerRefused_data() {
    QTest::addColumn<QString>("second");
    QTest::addRow("same name, same program") << u"same"_s;
    QTest::addRow("another form of the name") << u"dots"_s;
    QTest::addRow("through a symbolic link") << u"link"_s;
    QTest::addRow("another program") << u"process"_s;
}

void TestWalkJournal::secondWalkerRefused() {
    QFETCH(QString, second);

    // A stopped walk to another file may be picked up, but never the running one.
    const QString OtherFile = FDir->filePath(u"other.csv"_s);
    {
        TWalk Other(FFolder, OtherFile, u"C"_s);
        Other.Start(ListURL(1));
        Other.Run(ShopWalk(), 0, 2);
    }

    QVERIFY(QDir(FDir->path()).mkdir(u"sub"_s));
    QString SecondName = FFileName;
    if (second == u"dots"_s)
        SecondName = FDir->filePath(u"sub/../items.csv"_s);
    std::optional<TWalk> First;
    QProcess Child;
    if (second == u"process"_s) {
        QVERIFY(WriteFile(FFileName, StartBytes()));
        Child.start(QCoreApplication::applicationFilePath(),
                    {u"--hold-walk"_s, FFolder, FFileName});
        QVERIFY(Child.waitForStarted());
        QVERIFY2(Child.waitForReadyRead(60000), Child.readAllStandardError().constData());
        QCOMPARE(Child.readLine().trimmed(), "held"_qba);
    } else {
        First.emplace(FFolder, FFileName, u"C"_s);
        First->Start(ListURL(1));
        First->Run(ShopWalk(), 0, 2);
    }
    if (second == u"link"_s) {
        SecondName = FDir->filePath(u"sub/link.csv"_s);
        QVERIFY(QFile::link(FFileName, SecondName));
    }
    const QString Shown = QDir::toNativeSeparators(QFileInfo(SecondName).absoluteFilePath());
    const auto ExpectRefusal = [&](auto ATry) {
        try {
            ATry();
            QFAIL("the second walk was let in");
        } catch (const EWalkError& AError) {
            QVERIFY2(AError.Message().contains(Shown), qPrintable(AError.Message()));
        }
    };
    ExpectRefusal([&] { TWalkJournal::Lock(FFolder, SecondName); });
    ExpectRefusal([&] { TWalkJournal::Find(FFolder, SecondName); });
    const std::unique_ptr<TWalkJournal> Last = TWalkJournal::Find(FFolder);
    QVERIFY(Last);
    QCOMPARE(Last->OutputFile(), OtherFile);
    // With the stopped walk gone, only the running one is left: asked for the
    // last walk, the refusal names its file rather than finding nothing.
    Last->Finish();
    try {
        TWalkJournal::Find(FFolder);
        QFAIL("the running walk was passed over in silence");
    } catch (const EWalkError& AError) {
        const QString Running = QDir::toNativeSeparators(QFileInfo(FFileName).absoluteFilePath());
        QVERIFY2(AError.Message().contains(Running), qPrintable(AError.Message()));
    }

    // Once the first walk has gone, its file is free again.
    if (second == u"process"_s) {
        Child.closeWriteChannel();
        QVERIFY(Child.waitForFinished(60000));
        QCOMPARE(Child.exitCode(), 0);
    } else {
        First.reset();
    }
    QVERIFY(TWalkJournal::Lock(FFolder, SecondName));
}

void TestWalkJournal::otherCollationRefused() {
    {
        TWalk Walk(FFolder, FFileName, u"ja_JP.UTF-8"_s);
        Walk.Start(ListURL(1));
        Walk.Run(ShopWalk(), 0, 2);
    }
    const QByteArray Before = ReadFile(FFileName);
    TWalk Walk(FFolder, FFileName, u"en_US.UTF-8"_s);
    Walk.ItemPageURLList.Add(ItemURL(9));
    try {
        Walk.Resume();
        QFAIL("the walk was picked up under another collation");
    } catch (const EWalkError& AError) {
        for (const QString& Named :
             {QDir::toNativeSeparators(FFileName), u"ja_JP.UTF-8"_s, u"en_US.UTF-8"_s})
            QVERIFY2(AError.Message().contains(Named), qPrintable(AError.Message()));
    }
    QCOMPARE(Drain(Walk.ItemPageURLList), QStringList({ItemURL(9), u"finished before: 0"_s}));
    QCOMPARE(ReadFile(FFileName), Before);
}

void TestWalkJournal::bytesOfAnotherProgramBetweenLines() {
    // The file is free between two lines: another program may append to it, and
    // the walk's next line follows those bytes. They are not the walk's to
    // check, and the walk's lines are found where they are.
    const TScript Script = ShopWalk();
    QByteArray Expected;
    {
        TWalk Walk(FFolder, FFileName, u"C"_s);
        Walk.Start(ListURL(1));
        Walk.Run(Script, 0, 2);
        QFile File(FFileName);
        QVERIFY(File.open(QIODevice::Append));
        QCOMPARE(File.write("a note\r\n"), 8);
        File.close();
        Walk.Run(Script, 2, 3);
        Expected = ReadFile(FFileName);
        QCOMPARE(Expected, FileAfter(Script, 2) + "a note\r\n" + LineBytes(2));
    }
    TWalk Walk(FFolder, FFileName, u"C"_s);
    QVERIFY(Walk.Resume());
    QCOMPARE(ReadFile(FFileName), Expected);
    Walk.Run(Script, 3);
    QCOMPARE(ReadFile(FFileName),
             Expected + FileAfter(Script, Script.size()).mid(FileAfter(Script, 3).size()));
}

void TestWalkJournal::fileReplacedByRename() {
    // Saved by an editor that writes a copy and renames it over the file: the
    // same bytes under the same name, another file. The walk picked up writes
    // to that one, and a second walk to it under another name is refused.
    const TScript Script = ShopWalk();
    {
        TWalk Walk(FFolder, FFileName, u"C"_s);
        Walk.Start(ListURL(1));
        Walk.Run(Script, 0, 3);
    }
    const QString Copy = FDir->filePath(u"copy.csv"_s);
    QVERIFY(WriteFile(Copy, ReadFile(FFileName)));
    QVERIFY(::rename(QFile::encodeName(Copy).constData(), QFile::encodeName(FFileName).constData()) ==
            0);
    const QString Link = FDir->filePath(u"link.csv"_s);
    QVERIFY(::link(QFile::encodeName(FFileName).constData(), QFile::encodeName(Link).constData()) ==
            0);
    const auto ExpectRefusal = [&] {
        try {
            TWalkJournal::Lock(FFolder, Link);
            QFAIL("a second walk to the replaced file was let in");
        } catch (const EWalkError& AError) {
            QVERIFY2(AError.Message().contains(QDir::toNativeSeparators(Link)),
                     qPrintable(AError.Message()));
        }
    };
    {
        TWalk Walk(FFolder, FFileName, u"C"_s);
        QVERIFY(Walk.Resume());
        ExpectRefusal();
        if (QTest::currentTestFailed())
            return;
        Walk.Run(Script, 3, 5);
    }
    // The journal that names the file anew reads again, and the walk ends whole.
    TWalk Walk(FFolder, FFileName, u"C"_s);
    QVERIFY(Walk.Resume());
    ExpectRefusal();
    if (QTest::currentTestFailed())
        return;
    Walk.Run(Script, 5);
    QCOMPARE(ReadFile(FFileName), FileAfter(Script, Script.size()));
}

void TestWalkJournal::walkCutAfterEachStep_data() {
    // at: the steps taken before the cut (Start is step 1); for a full journal,
    // the record that cannot be written (0: the start record).
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("outcome");

    // The uncut walk: its steps, which of them write a line, and its records.
    QTemporaryDir Dir;
    TJournaledWalk Walk(u"ja_JP.UTF-8"_s);
    Walk.Start(Dir.filePath(u"walks"_s), Dir.filePath(u"items.csv"_s));
    QList<bool> WritesLine{false};
    qsizetype Lines = 0;
    while (Walk.Step()) {
        WritesLine.append(Walk.ItemPageURLList.FinishedCount() > Lines);
        Lines = Walk.ItemPageURLList.FinishedCount();
    }
    QCOMPARE(Walk.Walk.RunState(), TRMSItemWalk::TRunState::Finished);
    const int Records = Walk.Observer.Records;

    const QString None;
    for (int Steps = 1; Steps <= WritesLine.size(); ++Steps) {
        QTest::addRow("after step %d", Steps) << Steps << u"after"_s << None << u"exact"_s;
        // Killed while the next step wrote its line: part of it, or all of it
        // before its record.
        if (Steps < WritesLine.size() && WritesLine[Steps]) {
            QTest::addRow("in step %d, half its line written", Steps + 1)
                << Steps << u"half"_s << None << u"exact"_s;
            QTest::addRow("in step %d, its line written, not recorded", Steps + 1)
                << Steps << u"whole"_s << None << u"exact"_s;
        }
    }
    // After step 4 the file holds three lines; after step 6 four, list page 2
    // having been read after the third. Step 4 writes the third line.
    const QString After = u"after"_s;
    QTest::newRow("the last line lost") << 4 << After << u"lastline"_s << u"exact"_s;
    QTest::newRow("two lines lost, a list page read after them")
        << 6 << After << u"twolines"_s << u"exact"_s;
    QTest::newRow("half of the last line lost") << 4 << After << u"halfline"_s << u"exact"_s;
    QTest::newRow("half a line lost in the pending line's step")
        << 3 << u"whole"_s << u"halfline"_s << u"exact"_s;
    QTest::newRow("a line of someone else's") << 4 << After << u"foreign"_s << u"refused"_s;
    QTest::newRow("a line of someone else's after the pending line")
        << 3 << u"whole"_s << u"foreign"_s << u"refused"_s;
    // Shorter than the line announced and without a line end, but not its
    // beginning: nothing the walk wrote.
    QTest::newRow("someone else's bytes where the pending line would be")
        << 3 << u"other"_s << None << u"refused"_s;
    QTest::newRow("a changed header") << 4 << After << u"header"_s << u"refused"_s;
    QTest::newRow("a changed earlier line") << 4 << After << u"earlier"_s << u"refused"_s;
    QTest::newRow("another program's record lock") << 4 << After << u"recordlock"_s << u"busy"_s;
    QTest::newRow("a hard link written by a running walk")
        << 4 << After << u"hardlink"_s << u"refused"_s;
    // The line's write fails after its pending record: the next one supersedes it.
    QTest::newRow("the file locked while step 4 writes its line, then continued")
        << 3 << u"locked"_s << None << u"exact"_s;
    QTest::newRow("the file locked while step 4 writes its line, then killed")
        << 3 << u"lockedkilled"_s << None << u"exact"_s;
    for (int Record = 0; Record < Records; ++Record) {
        QTest::addRow("journal full at record %d, then continued", Record)
            << Record << u"full"_s << None << u"exact"_s;
        if (Record > 0)
            QTest::addRow("journal full at record %d, then killed", Record)
                << Record << u"fullkilled"_s << None << u"exact"_s;
    }
}

void TestWalkJournal::walkCutAfterEachStep() {
    QFETCH(int, at);
    QFETCH(QString, cut);
    QFETCH(QString, change);
    QFETCH(QString, outcome);

    QByteArray Expected;
    {
        QTemporaryDir Dir;
        TJournaledWalk Uncut(u"ja_JP.UTF-8"_s);
        Uncut.Start(Dir.filePath(u"walks"_s), Dir.filePath(u"items.csv"_s));
        while (Uncut.Step()) {
        }
        Expected = ReadFile(Dir.filePath(u"items.csv"_s));
    }
    QCOMPARE(Expected, ItemsFile(6));

    // The files as a program killed at the cut leaves them: what the journal
    // holds is read through its file, not through the object that wrote it.
    QByteArray Journal;
    QByteArray File;
    QString JournalPath;
    QStringList Written;
    const auto Snapshot = [&] {
        File = ReadFile(FFileName);
        const QStringList Journals = JournalFiles(FFolder);
        JournalPath = Journals.isEmpty() ? QString() : FFolder + u'/' + Journals.front();
        Journal = JournalPath.isEmpty() ? QByteArray() : ReadFile(JournalPath);
    };
    // 続行 in the walk that paused: it goes on and writes each item once.
    const auto ContinueToTheEnd = [&](TJournaledWalk& AWalk) {
        AWalk.Walk.Continue();
        while (AWalk.Step()) {
        }
        QCOMPARE(AWalk.Walk.RunState(), TRMSItemWalk::TRunState::Finished);
        QCOMPARE(ReadFile(FFileName), Expected);
        QCOMPARE(JournalFiles(FFolder), QStringList());
    };
    {
        TJournaledWalk Cut(u"ja_JP.UTF-8"_s);
        if (cut.startsWith(u"full"_s)) {
            // The disk fills up just before the record: the walk pauses.
            QSignalSpy Failed(&Cut.Walk, &TRMSItemWalk::Failed);
            if (at == 0)
                TWalkJournal::SetRoomLimit(0);
            Cut.Observer.AfterRecord = [&](int ARecord) {
                if (ARecord + 1 == at)
                    TWalkJournal::SetRoomLimit(Cut.Journal->Length());
            };
            Cut.Start(FFolder, FFileName);
            while (Cut.Step()) {
            }
            QCOMPARE(Cut.Walk.RunState(), TRMSItemWalk::TRunState::Paused);
            QCOMPARE(Failed.size(), 1);
            QVERIFY2(Failed.front().front().toString().contains(u"No space left"_s),
                     qPrintable(Failed.front().front().toString()));
            if (cut == u"full"_s) {
                // Still full: the walk stays paused, or pauses again at once.
                Cut.Walk.Continue();
                while (Cut.Step()) {
                }
                QCOMPARE(Cut.Walk.RunState(), TRMSItemWalk::TRunState::Paused);
                // Room again: the walk goes on and writes each item once.
                TWalkJournal::SetRoomLimit(-1);
                ContinueToTheEnd(Cut);
                return;
            }
            TWalkJournal::SetRoomLimit(-1);
            Snapshot();
        } else {
            Cut.Start(FFolder, FFileName);
            for (int Step = 1; Step < at; ++Step)
                QVERIFY(Cut.Step());
            Written = Cut.Browser.Navigations;
            if (cut == u"after"_s) {
                Snapshot();
            } else if (cut.startsWith(u"locked"_s)) {
                {
                    TForeignLock Lock(FFileName);
                    QVERIFY(Lock.IsHeld());
                    QVERIFY(Cut.Step());
                }
                QCOMPARE(Cut.Walk.RunState(), TRMSItemWalk::TRunState::Paused);
                if (cut == u"locked"_s) {
                    ContinueToTheEnd(Cut);
                    return;
                }
                Snapshot();
            } else {
                Cut.Observer.BeforeLine = Snapshot;
                const qsizetype Before = ReadFile(FFileName).size();
                QVERIFY(Cut.Step());
                const QByteArray Line = ReadFile(FFileName).mid(Before);
                QVERIFY(!Line.isEmpty());
                QCOMPARE(File.size(), Before);
                File += cut == u"half"_s    ? Line.left(Line.size() / 2)
                        : cut == u"other"_s ? QByteArray(Line.size() / 2, 'x')
                                            : Line;
            }
        }
    }
    if (JournalPath.isEmpty()) {
        // The last step ended the walk, and its journal with it.
        QCOMPARE(File, Expected);
        QVERIFY(!TWalkJournal::Find(FFolder));
        return;
    }
    QVERIFY(WriteFile(JournalPath, Journal));

    int Lines = 0;
    while (Lines < 6 && File.startsWith(ItemsFile(Lines + 1)))
        ++Lines;
    if (change == u"lastline"_s) {
        File = ItemsFile(Lines - 1);
    } else if (change == u"twolines"_s) {
        File = ItemsFile(Lines - 2);
    } else if (change == u"halfline"_s) {
        File = ItemsFile(Lines - 1) + LineBytes(Lines).left(LineBytes(Lines).size() / 2);
    } else if (change == u"foreign"_s) {
        File += "a note, by hand\r\n";
    } else if (change == u"header"_s) {
        File[10] = 'x';
    } else if (change == u"earlier"_s) {
        QVERIFY(Lines >= 2);
        File[StartBytes().size() + 2] = 'x';
    }
    QVERIFY(WriteFile(FFileName, File));
    std::optional<TForeignLock> Holder;
    if (change == u"recordlock"_s)
        QVERIFY(Holder.emplace(FFileName, TForeignLock::TKind::RecordLock).IsHeld());
    // Another name of the file, and a walk that writes to it under that name:
    // neither a new walk nor the pick-up may write to the file meanwhile.
    std::unique_ptr<TWalkJournal> Other;
    if (change == u"hardlink"_s) {
        const QString Hard = FDir->filePath(u"hard.csv"_s);
        QCOMPARE(
            ::link(QFile::encodeName(FFileName).constData(), QFile::encodeName(Hard).constData()),
            0);
        Other = TWalkJournal::Lock(FFolder, Hard);
        Other->Begin(ListURL(1), u"ja_JP.UTF-8"_s);
        try {
            TWalkJournal::Lock(FFolder, FFileName);
            QFAIL("a new walk to the file was let in");
        } catch (const EWalkError& AError) {
            QVERIFY2(AError.Message().contains(u"under another name"_s),
                     qPrintable(AError.Message()));
        }
    }

    TJournaledWalk Resumed(u"ja_JP.UTF-8"_s);
    if (outcome != u"exact"_s) {
        try {
            Resumed.Resume(FFolder);
            QFAIL("the walk was picked up");
        } catch (const EOrvantaError& AError) {
            QVERIFY2(AError.Message().contains(QDir::toNativeSeparators(FFileName)),
                     qPrintable(AError.Message()));
            if (outcome == u"busy"_s)
                QVERIFY(dynamic_cast<const EFileError*>(&AError));
            else
                QVERIFY(dynamic_cast<const EWalkError*>(&AError));
        }
        // Nothing was touched, and the walk is there to be picked up once mended.
        QCOMPARE(ReadFile(FFileName), File);
        Resumed.Journal.reset();
        Holder.reset();
        Other.reset();
        QVERIFY(TWalkJournal::Find(FFolder, FFileName));
        return;
    }
    QVERIFY(Resumed.Resume(FFolder));
    while (Resumed.Step()) {
    }
    QCOMPARE(Resumed.Walk.RunState(), TRMSItemWalk::TRunState::Finished);
    QCOMPARE(ReadFile(FFileName), Expected);
    QCOMPARE(JournalFiles(FFolder), QStringList());
    if (cut == u"after"_s && change.isEmpty()) {
        // No page read before the cut is requested again, and the step cut off
        // asks for its page again.
        const QStringList Again = Resumed.Browser.Navigations;
        for (qsizetype i = 0; i + 1 < Written.size(); ++i)
            QVERIFY2(!Again.contains(Written[i]), qPrintable(Written[i]));
        if (!Written.isEmpty())
            QCOMPARE(Again.front(), Written.back());
    }
}

void TestWalkJournal::unreadStartPageIsNoEmptyPage_data() {
    QTest::addColumn<bool>("startRecordFailed");
    QTest::newRow("a journal of its start record only, picked up") << false;
    QTest::newRow("its start record could not be written, then continued") << true;
}

void TestWalkJournal::unreadStartPageIsNoEmptyPage() {
    QFETCH(bool, startRecordFailed);
    // The start page, requested, comes back as the sign-in page: no links, under
    // another address. Only the page a walk is started on may end it that way.
    TJournaledWalk Walk(u"ja_JP.UTF-8"_s);
    if (startRecordFailed) {
        TWalkJournal::SetRoomLimit(0);
        Walk.Start(FFolder, FFileName);
        QCOMPARE(Walk.Walk.RunState(), TRMSItemWalk::TRunState::Paused);
        TWalkJournal::SetRoomLimit(-1);
        Walk.Walk.Continue();
    } else {
        {
            const auto Journal = TWalkJournal::Lock(FFolder, FFileName);
            TRMSItemPageList(FFileName).WriteBOM();
            Journal->Begin(ListURL(1), u"ja_JP.UTF-8"_s);
        }
        QVERIFY(Walk.Resume(FFolder));
    }
    QCOMPARE(Walk.Browser.Pending, ListURL(1));
    Walk.Browser.QueueLoad(ListURL(1), test::MakeHTMLDocument(Site() + u"login"_s,
                                                              u"<html><body><form name=\"login\">"
                                                              u"</form></body></html>"_s));
    QVERIFY(Walk.Step());
    QCOMPARE(Walk.Walk.RunState(), TRMSItemWalk::TRunState::Paused);
    QVERIFY2(Walk.Walk.Reason().contains(u"sign-in"_s), qPrintable(Walk.Walk.Reason()));
    QCOMPARE(ReadFile(FFileName), StartBytes());
    QCOMPARE(JournalFiles(FFolder).size(), 1);

    // Signed in again, the walk goes on from its start page.
    Walk.Walk.Continue();
    while (Walk.Step()) {
    }
    QCOMPARE(Walk.Walk.RunState(), TRMSItemWalk::TRunState::Finished);
    QCOMPARE(ReadFile(FFileName), ItemsFile(6));
}

void TestWalkJournal::journalEndsWithItsWalk() {
    const TScript Script = ShopWalk();

    // Locked for a walk whose file could not be started: no journal is left.
    QVERIFY(TWalkJournal::Lock(FFolder, FFileName));
    QCOMPARE(JournalFiles(FFolder), QStringList());

    // A stopped walk keeps its journal, also through a Start that failed.
    {
        TWalk Walk(FFolder, FFileName, u"C"_s);
        Walk.Start(ListURL(1));
        Walk.Run(Script, 0, 3);
    }
    QVERIFY(TWalkJournal::Lock(FFolder, FFileName));
    {
        const auto Journal = TWalkJournal::Find(FFolder);
        QVERIFY(Journal);
        QCOMPARE(Journal->StartURL(), ListURL(1));
    }

    // Start replaces it: only the new walk's steps come back.
    {
        TWalk Walk(FFolder, FFileName, u"C"_s);
        Walk.Start(ListURL(2));
        Walk.Run(ListStep({}, {ItemURL(7)}));
    }
    {
        TWalk Walk(FFolder, FFileName, u"C"_s);
        QVERIFY(Walk.Resume());
        QCOMPARE(Walk.Journal->StartURL(), ListURL(2));
        QCOMPARE(Drain(Walk.ItemPageURLList), QStringList({ItemURL(7), u"finished before: 0"_s}));
        QCOMPARE(Drain(Walk.ItemListPageURLList), QStringList({u"finished before: 1"_s}));
    }

    // A walk that ends with nothing left removes it.
    {
        TWalk Walk(FFolder, FFileName, u"C"_s);
        Walk.Start(ListURL(1));
        Walk.Run(Script);
        QVERIFY(Walk.ItemListPageURLList.IsEmpty() && Walk.ItemPageURLList.IsEmpty());
        Walk.Journal->Finish();
    }
    QCOMPARE(JournalFiles(FFolder), QStringList());
    QVERIFY(!TWalkJournal::Find(FFolder));
    QVERIFY(!TWalkJournal::Find(FFolder, FFileName));
}

void TestWalkJournal::findTakesTheWalkThatRanLast() {
    const QString OtherFile = FDir->filePath(u"other.csv"_s);
    for (const QString& File : {FFileName, OtherFile}) {
        TWalk Walk(FFolder, File, u"C"_s);
        Walk.Start(ListURL(1));
        Walk.Run(ShopWalk(), 0, 2);
    }
    // The newest journal holds no whole first record: it is passed over and removed.
    const QString Broken = FFolder + u"/0000.walk"_s;
    QVERIFY(WriteFile(Broken, QByteArray("\x20\0\0\0SOrvWalk2", 13)));

    const QDateTime Now = QDateTime::currentDateTimeUtc();
    const auto SetLastRun = [](const QString& APath, const QDateTime& ATime) {
        QFile Journal(APath);
        return Journal.open(QIODevice::ReadWrite) &&
               Journal.setFileTime(ATime, QFileDevice::FileModificationTime);
    };
    for (const QString& Last : {FFileName, OtherFile}) {
        for (const QString& Name : JournalFiles(FFolder)) {
            const QString Path = FFolder + u'/' + Name;
            const bool IsLast = ReadFile(Path).contains(QFile::encodeName(Last));
            QVERIFY(SetLastRun(Path, Path == Broken ? Now : Now.addSecs(IsLast ? -30 : -60)));
        }
        const auto Journal = TWalkJournal::Find(FFolder);
        QVERIFY(Journal);
        QCOMPARE(Journal->OutputFile(), Last);
        QVERIFY(!QFile::exists(Broken));
    }
}

void TestWalkJournal::walkWhoseFileIsGoneBlocksNoOther() {
    // Three cut-off walks, the first oldest; the newest one's file is deleted.
    QStringList Files;
    for (const QString& Name : {u"first.csv"_s, u"second.csv"_s, u"third.csv"_s}) {
        Files.append(FDir->filePath(Name));
        TWalk Walk(FFolder, Files.back(), u"C"_s);
        Walk.Start(ListURL(1));
        Walk.Run(ShopWalk(), 0, 2);
    }
    const QDateTime Now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < Files.size(); ++i) {
        QFile Journal(TWalkJournal::JournalPath(FFolder, Files[i]));
        QVERIFY(Journal.open(QIODevice::ReadWrite) &&
                Journal.setFileTime(Now.addSecs(-60 * (Files.size() - i)),
                                    QFileDevice::FileModificationTime));
    }
    QStringList Listed;
    for (const TWalkJournal::TWalkInfo& Walk : TWalkJournal::Walks(FFolder))
        Listed.append(Walk.OutputFile);
    QCOMPARE(Listed, (QStringList{Files[2], Files[1], Files[0]}));

    QVERIFY(QFile::remove(Files[2]));
    for (int Try = 0; Try < 2; ++Try) {
        QStringList MovedAside;
        const auto Journal = TWalkJournal::Find(FFolder, QString(), &MovedAside);
        QVERIFY(Journal);
        QCOMPARE(Journal->OutputFile(), Files[1]);
        // Told once, and kept aside rather than lost.
        QCOMPARE(MovedAside.size(), Try == 0 ? 1 : 0);
        if (Try == 0)
            QVERIFY2(MovedAside.front().contains(Files[2]) &&
                         MovedAside.front().contains(u".filegone-"_s),
                     qPrintable(MovedAside.front()));
    }
    Listed.clear();
    for (const TWalkJournal::TWalkInfo& Walk : TWalkJournal::Walks(FFolder))
        Listed.append(Walk.OutputFile);
    QCOMPARE(Listed, (QStringList{Files[1], Files[0]}));
}

void TestWalkJournal::sameFileGuardHoldsFromTheLock() {
    // A walk that holds its lock and has not begun yet (the window keeps the
    // previous export meanwhile), and a second walk to a hard link of its file.
    QVERIFY(WriteFile(FFileName, StartBytes()));
    const QString Hard = FDir->filePath(u"hard.csv"_s);
    QCOMPARE(::link(QFile::encodeName(FFileName).constData(), QFile::encodeName(Hard).constData()),
             0);
    auto First = TWalkJournal::Lock(FFolder, FFileName);
    try {
        TWalkJournal::Lock(FFolder, Hard);
        QFAIL("a second walk to the file was let in");
    } catch (const EWalkError& AError) {
        QVERIFY2(AError.Message().contains(u"under another name"_s), qPrintable(AError.Message()));
    }
    // Let go, the file is free for a walk under any name.
    First.reset();
    QVERIFY(TWalkJournal::Lock(FFolder, Hard));
}

void TestWalkJournal::journalMovedAside() {
    {
        TWalk Walk(FFolder, FFileName, u"C"_s);
        Walk.Start(ListURL(1));
        Walk.Run(ShopWalk(), 0, 2);
    }
    const QString Journal = TWalkJournal::JournalPath(FFolder, FFileName);
    QVERIFY(QFile::exists(Journal));
    const QByteArray Bytes = ReadFile(Journal);

    // Beside the journal, under a name that says why and when, and that no lookup
    // matches; the journal's bytes as they were.
    const QString Aside = TWalkJournal::MoveAside(Journal, u"refused"_s);
    const QRegularExpression Name(QRegularExpression::escape(Journal) +
                                  uR"(\.refused-\d{8}T\d{6}Z(-\d+)?\.aside)"_s);
    QVERIFY2(Name.match(Aside).hasMatch(), qPrintable(Aside));
    QVERIFY(!QFile::exists(Journal));
    QCOMPARE(ReadFile(Aside), Bytes);
    QVERIFY(!TWalkJournal::Find(FFolder));
    QVERIFY(!TWalkJournal::Find(FFolder, FFileName));
    QCOMPARE(JournalFiles(FFolder), QStringList());

    // Many in one second: none overwrites another, and the five newest stay.
    QStringList Moved{Aside};
    for (int i = 0; i < 6; ++i) {
        QVERIFY(WriteFile(Journal, QByteArray::number(i)));
        Moved.append(TWalkJournal::MoveAside(Journal, u"unreadable"_s));
        QVERIFY2(QFile::exists(Moved.last()), qPrintable(Moved.last()));
        QCOMPARE(ReadFile(Moved.last()), QByteArray::number(i));
    }
    QStringList Left = QDir(FFolder).entryList({u"*.aside"_s}, QDir::Files);
    QCOMPARE(Left.size(), 5);
    for (const QString& Path : Moved.mid(2))
        QVERIFY2(Left.contains(QFileInfo(Path).fileName()), qPrintable(Path));

    // A journal that cannot be moved: the error names it.
    const QString Missing = FFolder + u"/missing.walk"_s;
    try {
        TWalkJournal::MoveAside(Missing, u"refused"_s);
        QFAIL("a missing journal was moved aside");
    } catch (const EFileError& AError) {
        QVERIFY2(AError.Message().contains(Missing), qPrintable(AError.Message()));
    }
}

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--hold-walk") == 0)
        return HoldWalk(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    QCoreApplication App(argc, argv);
    TestWalkJournal Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

void TestWalkJournal::targetKeptAsTheWalkBegan_data() {
    QTest::addColumn<bool>("targetAtStart");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("olderJournal");
    QTest::addColumn<bool>("pickedUp");
    QTest::newRow("target untouched") << true << u""_s << false << true;
    QTest::newRow("no target, still none") << false << u""_s << false << true;
    QTest::newRow("target rewritten in place") << true << u"rewrite"_s << false << false;
    QTest::newRow("target replaced by rename") << true << u"rename"_s << false << false;
    QTest::newRow("target removed") << true << u"remove"_s << false << false;
    QTest::newRow("target made since") << false << u"create"_s << false << false;
    // A journal of an earlier version keeps no identity: picked up as before.
    QTest::newRow("older journal, target made since") << false << u"create"_s << true << true;
}

void TestWalkJournal::targetKeptAsTheWalkBegan() {
    QFETCH(bool, targetAtStart);
    QFETCH(QString, change);
    QFETCH(bool, olderJournal);
    QFETCH(bool, pickedUp);
    const QString Target = FDir->filePath(u"export.csv"_s);
    if (targetAtStart)
        QVERIFY(WriteFile(Target, "yesterday's export\r\n"));
    const TWalkJournal::TFileIdentity AtStart = TWalkJournal::TFileIdentity::Of(Target);
    QCOMPARE(AtStart.Exists, targetAtStart);
    {
        TWalk Walk(FFolder, FFileName, u"C"_s);
        Walk.Start(ListURL(1), Target);
        Walk.Run(ShopWalk(), 0, 3);
    }
    const QStringList Journals = JournalFiles(FFolder);
    QCOMPARE(Journals.size(), 1);
    const QString JournalPath = FFolder + u'/' + Journals.first();
    if (olderJournal) {
        // The start record as earlier versions wrote it: without the target's
        // identity, here the one byte telling that it did not exist.
        QByteArray Bytes = ReadFile(JournalPath);
        const quint32 Size = qFromLittleEndian<quint32>(Bytes.constData());
        QCOMPARE(Bytes.at(4 + Size - 1), '\0');
        const quint32 OlderSize = Size - 1;
        QByteArray Record(4, Qt::Uninitialized);
        qToLittleEndian<quint32>(OlderSize, Record.data());
        Record += Bytes.mid(4, OlderSize);
        QByteArray Hash(4, Qt::Uninitialized);
        qToLittleEndian<quint32>(
            static_cast<quint32>(XXH3_64bits(Record.constData(), size_t(Record.size()))),
            Hash.data());
        Bytes = Record + Hash + Bytes.mid(4 + Size + 4);
        QVERIFY(WriteFile(JournalPath, Bytes));
    }
    {
        const auto Journal = TWalkJournal::Find(FFolder, FFileName);
        QVERIFY(Journal);
        QCOMPARE(Journal->TargetFile(), Target);
        if (olderJournal)
            QVERIFY(!Journal->TargetIdentity());
        else
            QCOMPARE(Journal->TargetIdentity(), std::optional(AtStart));
    }

    if (change == u"rewrite"_s) {
        QVERIFY(WriteFile(Target, "today's export, put there by another run\r\n"));
    } else if (change == u"rename"_s || change == u"create"_s) {
        const QString Newer = Target + u".new"_s;
        QVERIFY(WriteFile(Newer, "today's export\r\n"));
        QVERIFY(::rename(QFile::encodeName(Newer).constData(),
                         QFile::encodeName(Target).constData()) == 0);
    } else if (change == u"remove"_s) {
        QVERIFY(QFile::remove(Target));
    }
    const QByteArray Before = ReadFile(FFileName);
    const QByteArray TargetBefore = ReadFile(Target);
    TWalk Walk(FFolder, FFileName, u"C"_s);
    if (pickedUp) {
        QVERIFY(Walk.Resume());
        Walk.Run(ShopWalk(), 3);
        QCOMPARE(ReadFile(FFileName), FileAfter(ShopWalk(), ShopWalk().size()));
        return;
    }
    try {
        Walk.Resume();
        QFAIL("the walk was picked up over a target changed since it began");
    } catch (const EWalkError& AError) {
        for (const QString& Named : {QDir::toNativeSeparators(FFileName),
                                     QDir::toNativeSeparators(Target)})
            QVERIFY2(AError.Message().contains(Named), qPrintable(AError.Message()));
    }
    QCOMPARE(ReadFile(FFileName), Before);
    QCOMPARE(ReadFile(Target), TargetBefore);
}

#include "tst_walkjournal.moc"
