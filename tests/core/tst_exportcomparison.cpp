/*
 * Tests the comparison of two item exports and the copy kept of a file before it is replaced.
 * Small builders turn lists of items into export bytes, table rows feed them to
 * TExportComparer::Run through files in a temporary folder, and the report, message and exit
 * status are checked: 0 for no difference, 1 for differences, 2 for trouble. The tests of
 * TPreviousExport::Keep look at the resulting files as well, and one of them puts TNotedCalls in
 * place of the file calls to watch their order or make one fail, which has to be undone before
 * that object goes away.
 */
#include "ExportComparison.h"
#include "Errors.h"
#include "FileCalls.h"
#include "ForeignLock.h"
#include "PreviousExport.h"
#include "RMSItemListPage/RMSItemPage.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvanta;
using namespace Qt::Literals::StringLiterals;

namespace {

using TItems = QList<TRMSItemPage>;

// Sets just the four columns the tests vary; the others keep the defaults of TRMSItemPage, so the
// differences in the expected reports come from these four.
TRMSItemPage Item(const QString& AMngNumber, const QString& AName, const QString& APrice = {},
                  const QString& ACaption = {}) {
    TRMSItemPage Page;
    Page.mng_number = AMngNumber;
    Page.item_name = AName;
    Page.price = APrice;
    Page.catalog_caption = ACaption;
    return Page;
}

// An export as the writer makes it.
QByteArray Export(const TItems& AItems, bool ABOM = true) {
    QByteArray Contents = ABOM ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    Contents += TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
    for (const TRMSItemPage& Page : AItems)
        Contents += Page.ToCSV().toUtf8() + "\r\n";
    return Contents;
}

const QByteArray ReportHeader = "\xEF\xBB\xBFmng_number,change,field,old,new\r\n";

// The starting list, copied and altered for the cases. The three prices differ, so replacing a
// text such as ",300," in an export hits a single record.
const TItems ABC = {Item(u"A"_s, u"Apple"_s, u"100"_s, u"red"_s),
                    Item(u"B"_s, u"Banana"_s, u"200"_s), Item(u"C"_s, u"Cherry"_s, u"300"_s)};

bool WriteFile(const QString& AFileName, const QByteArray& AContents) {
    QFile File(AFileName);
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           File.write(AContents) == AContents.size();
}

// A file that cannot be opened reads as empty, so a match with non-empty contents also proves that
// the file exists.
QByteArray ReadFile(const QString& AFileName) {
    QFile File(AFileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The file calls as they are, each noted ("write", "fdatasync <name>", "rename
// <name>", "fsync <folder>"), one kind made to fail with an error.
class TNotedCalls final : public TSystemFileCalls {
public:
    QStringList Noted;
    QString Fail; // the kind of call that fails
    int Error = 0;

    ssize_t Write(int AHandle, const void* AData, size_t ALength) override {
        if (Failed(u"write"_s))
            return -1;
        return TSystemFileCalls::Write(AHandle, AData, ALength);
    }
    int FDataSync(int AHandle) override {
        return Failed(u"fdatasync"_s) ? -1 : TSystemFileCalls::FDataSync(AHandle);
    }
    // Only the sync of a folder is noted, told apart by fstat on the handle. The call does not
    // pass through Failed, so it cannot be chosen to fail.
    int FSync(int AHandle) override {
        struct stat Status;
        if (::fstat(AHandle, &Status) == 0 && S_ISDIR(Status.st_mode))
            Noted.append(u"fsync folder"_s);
        return TSystemFileCalls::FSync(AHandle);
    }
    int Rename(const char* AFrom, const char* ATo) override {
        return Failed(u"rename"_s) ? -1 : TSystemFileCalls::Rename(AFrom, ATo);
    }

private:
    // Notes AKind unless it was the last one noted, so a copy written in several pieces still
    // gives a single "write". The note comes before the decision to fail, so failed calls are
    // noted too. An empty Fail matches no kind and lets the calls through.
    bool Failed(const QString& AKind) {
        if (Noted.isEmpty() || Noted.constLast() != AKind)
            Noted.append(AKind);
        if (AKind != Fail)
            return false;
        errno = Error;
        return true;
    }
};

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which Qt Test runs once per
// row; the others run once. Tests that touch files make their own temporary folder, so none
// depends on what another left behind.
class TTestExportComparison final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void compare_data();
    void compare();
    void counts();
    void unreadable();
    void reportToFile();
    void reportNamingAnInput_data();
    void reportNamingAnInput();
    void previousName_data();
    void previousName();
    void keepPrevious();
    void keepPreviousRefusals();
    void keepPreviousOnDisk_data();
    void keepPreviousOnDisk();
};

void TTestExportComparison::compare_data() {
    QTest::addColumn<QByteArray>("Old");
    QTest::addColumn<QByteArray>("New");
    QTest::addColumn<int>("ExitStatus");
    // The report byte for byte; on trouble, a piece of the message instead.
    QTest::addColumn<QByteArray>("Expected");

    TItems Price = ABC;
    Price[1].price = u"1,980"_s;
    TItems LineBreaks = ABC;
    LineBreaks[0].catalog_caption = u"one\r\ntwo"_s;
    TItems LineFeeds = ABC;
    LineFeeds[0].catalog_caption = u"one\ntwo"_s;
    TItems Renamed = ABC;
    Renamed[2].mng_number = u"C2"_s;
    const QByteArray Broken = Export(ABC).replace(",300,", ",300,,");

    QTest::newRow("the same file") << Export(ABC) << Export(ABC) << 0 << ReportHeader;
    QTest::newRow("one price changed")
        << Export(ABC) << Export(Price) << 1
        << ReportHeader + "B,changed,price,200,\"1,980\"\r\n";
    // CR LF and LF inside a quoted value count as different, and the report repeats each as it
    // stood in its file.
    QTest::newRow("a caption changed only in its line breaks")
        << Export(LineBreaks) << Export(LineFeeds) << 1
        << ReportHeader + "A,changed,catalog_caption,\"one\r\ntwo\",\"one\ntwo\"\r\n";
    // An added item leaves the field and old columns empty and has its name under new; a removed
    // one has its name under old.
    QTest::newRow("an item added")
        << Export({ABC[0], ABC[2]}) << Export(ABC) << 1 << ReportHeader + "B,added,,,Banana\r\n";
    QTest::newRow("an item removed")
        << Export(ABC) << Export({ABC[0], ABC[2]}) << 1 << ReportHeader + "B,removed,,Banana,\r\n";
    QTest::newRow("an item moved in the order")
        << Export(ABC) << Export({ABC[2], ABC[0], ABC[1]}) << 0 << ReportHeader;
    QTest::newRow("a mng_number changed: one added, one removed")
        << Export(ABC) << Export(Renamed) << 1
        << ReportHeader + "C2,added,,,Cherry\r\nC,removed,,Cherry,\r\n";
    // New's order first, several columns of one item in column order, then the
    // removed ones in old's order.
    TItems Mixed = {Item(u"D"_s, u"Date, dried"_s), ABC[2], ABC[0]};
    // Against the old order A, B, C, E the new file has D, C, A. So the rows run D added, two for
    // C, one for A, then B and E removed. Quotes that belong to a name are doubled and the value
    // is quoted again around them: "Cherry" becomes """Cherry""".
    Mixed[1].item_name = u"\"Cherry\""_s;
    Mixed[1].price = QString();
    Mixed[2].catalog_caption = u"赤い\n林檎"_s;
    QTest::newRow("rows in new's order, then the removed")
        << Export(ABC + TItems{Item(u"E"_s, u"Elder"_s)}) << Export(Mixed) << 1
        << ReportHeader + "D,added,,,\"Date, dried\"\r\n"
                          "C,changed,item_name,Cherry,\"\"\"Cherry\"\"\"\r\n"
                          "C,changed,price,300,\r\n"
                          "A,changed,catalog_caption,red,\"\xE8\xB5\xA4\xE3\x81\x84\n"
                          "\xE6\x9E\x97\xE6\xAA\x8E\"\r\n"
                          "B,removed,,Banana,\r\nE,removed,,Elder,\r\n";
    // Both files hold the same nameless item, yet an empty key pairs with nothing: it shows up
    // once as added and once as removed, while Apple pairs up.
    QTest::newRow("items without mng_number are never matched")
        << Export({Item({}, u"Nameless"_s), ABC[0]}) << Export({ABC[0], Item({}, u"Nameless"_s)})
        << 1 << ReportHeader + ",added,,,Nameless\r\n,removed,,Nameless,\r\n";
    QTest::newRow("a byte-order mark on one side only")
        << Export(ABC, false) << Export(ABC) << 0 << ReportHeader;
    // Values are compared after parsing: neither the closing CR LF, cut off here by chopped(2),
    // nor the quotes around Banana are part of them.
    QTest::newRow("no last line end, a value quoted without need")
        << Export(ABC) << Export(ABC).chopped(2).replace(",Banana,", ",\"Banana\",") << 0
        << ReportHeader;
    {
        // The key itself (the first column) quoted on one side: the same item,
        // no change.
        const QByteArray Line = ABC[0].ToCSV().toUtf8();
        const QByteArray Key = ABC[0].mng_number.toUtf8();
        // The writer has to leave this key unquoted at the start of the line, or the quoted form
        // built below would not differ from it as intended.
        QVERIFY(Line.startsWith(QByteArray(Key + ",")));
        const QByteArray Quoted = "\"" + Key + "\"" + Line.mid(Key.size());
        QVERIFY(Quoted != Line);
        QTest::newRow("a key quoted without need on one side only")
            << Export(ABC) << QByteArray(Export(ABC)).replace(Line, Quoted) << 0 << ReportHeader;
    }
    QTest::newRow("a header line alone on each side")
        << Export({}) << Export({}, false) << 0 << ReportHeader;

    QTest::newRow("a duplicate mng_number")
        << Export(ABC) << Export(ABC + TItems{ABC[0]}) << 2
        << QByteArray("new.csv\" holds the item with the mng_number \"A\" twice: on line 2 and on "
                      "line 5");
    QTest::newRow("a duplicate after a value over three lines")
        << Export({Item(u"A"_s, u"a"_s, {}, u"1\n2\n3"_s), ABC[1], ABC[0]}) << Export(ABC) << 2
        << QByteArray("old.csv\" holds the item with the mng_number \"A\" twice: on line 2 and on "
                      "line 6");
    QTest::newRow("a broken record")
        << Export(ABC) << Broken << 2
        << QByteArray("new.csv\" is not an export: the record on line 4 has not 72 fields but 73");
    QTest::newRow("a record cut short at the end")
        << Export(ABC).left(Export(ABC).size() - 20) << Export(ABC) << 2
        << QByteArray("old.csv\" is not an export: the record on line 4 has");
    // An open quote swallows what follows to the end of the file, so the message gives the line
    // where the value begins: 5, after the header and three items.
    QTest::newRow("a quoted value never closed")
        << Export(ABC) + "X,\"open\r\n" << Export(ABC) << 2
        << QByteArray("old.csv\" is not an export: the value that begins on line 5 has no closing");
    QTest::newRow("text after a closing quote")
        << Export(ABC) << Export(ABC).replace(",Banana,", ",\"Ban\"ana,") << 2
        << QByteArray("new.csv\" is not an export: on line 3, other text follows");
    QTest::newRow("a quote inside an unquoted value")
        << Export(ABC) << Export(ABC).replace(",Banana,", ",Ban\"ana,") << 2
        << QByteArray("new.csv\" is not an export: on line 3, a double quote stands inside");
    QTest::newRow("another header")
        << QByteArray("\xEF\xBB\xBFid,name\r\n1,a\r\n") << Export(ABC) << 2
        << QByteArray("old.csv\" is not an export: line 1 is not the header line");
    // The number of columns is right, so only a comparison of the names can reject this header.
    QTest::newRow("a header of 72 columns but one misspelt")
        << Export(ABC) << Export(ABC).replace("item_name", "item_nam") << 2
        << QByteArray("new.csv\" is not an export: line 1 is not the header line");
    QTest::newRow("an empty file")
        << QByteArray() << Export(ABC) << 2
        << QByteArray("old.csv\" is not an export: it is empty");
    // The mark does not count as contents, so this is reported like a file of no bytes.
    QTest::newRow("a byte-order mark alone")
        << Export(ABC) << QByteArray("\xEF\xBB\xBF") << 2
        << QByteArray("new.csv\" is not an export: it is empty");
}

// Each pair as the command sees it: two files, the report, the exit status.
void TTestExportComparison::compare() {
    QFETCH(QByteArray, Old);
    QFETCH(QByteArray, New);
    QFETCH(int, ExitStatus);
    QFETCH(QByteArray, Expected);
    QTemporaryDir Folder;
    const QString OldFile = Folder.filePath(u"old.csv"_s);
    const QString NewFile = Folder.filePath(u"new.csv"_s);
    const QString ReportFile = Folder.filePath(u"report.csv"_s);
    QVERIFY(WriteFile(OldFile, Old));
    QVERIFY(WriteFile(NewFile, New));

    const TExportComparer::TRun Run = TExportComparer::Run(OldFile, NewFile, ReportFile);
    // Trouble gives a message in place of a report: it must hold the folder's path, not just the
    // file name, and no report file may appear.
    if (ExitStatus == TExportComparer::TRun::Trouble) {
        QVERIFY2(Run.Message.toUtf8().contains(Expected), qPrintable(Run.Message));
        QVERIFY2(Run.Message.contains(Folder.path()), qPrintable(Run.Message));
        QVERIFY(!QFile::exists(ReportFile));
    } else {
        QCOMPARE(Run.Report, Expected);
        QCOMPARE(ReadFile(ReportFile), Expected);
    }
    QCOMPARE(Run.ExitStatus, ExitStatus);
}

// The window and the summary line count items, not rows.
void TTestExportComparison::counts() {
    TItems New = {Item(u"D"_s, u"Date"_s), ABC[0], ABC[1]};
    New[1].price = u"101"_s;
    New[1].catalog_caption = QString();
    New[2].item_name = u"Banana!"_s;
    // Expected rows by index: 0 D added, 1 the price of A, 2 its caption, 3 the name of B, 4 C
    // removed. A has two rows but counts once, so Changed is 2 among 5 rows.
    const TExportComparison Comparison =
        TExportComparer::Compare(Export(ABC), u"old"_s, Export(New), u"new"_s);
    QCOMPARE(Comparison.Added, 1);
    QCOMPARE(Comparison.Removed, 1);
    QCOMPARE(Comparison.Changed, 2);
    QCOMPARE(Comparison.Changes.size(), 5);
    QCOMPARE(Comparison.Changes[1], (TExportChange{u"A"_s, TExportChange::TKind::Changed,
                                                   u"price"_s, u"100"_s, u"101"_s, u"Apple"_s}));
    // Each row names its item: by its new name where that changed, by its old
    // one where the item is gone.
    QCOMPARE(Comparison.Changes[0].ItemName, u"Date"_s);
    QCOMPARE(Comparison.Changes[3].ItemName, u"Banana!"_s);
    QCOMPARE(Comparison.Changes[4].ItemName, ABC[2].item_name);
}

void TTestExportComparison::unreadable() {
    QTemporaryDir Folder;
    const QString Missing = Folder.filePath(u"missing.csv"_s);
    const QString Present = Folder.filePath(u"present.csv"_s);
    QVERIFY(WriteFile(Present, Export(ABC)));
    const TExportComparer::TRun Run = TExportComparer::Run(Present, Missing);
    QCOMPARE(Run.ExitStatus, 2);
    QVERIFY2(Run.Message.startsWith(u"Cannot read the file \"%1\": "_s.arg(Missing)),
             qPrintable(Run.Message));
    const TExportComparer::TRun Folders = TExportComparer::Run(Folder.path(), Present);
    QCOMPARE(Folders.ExitStatus, 2);
    QVERIFY2(Folders.Message.contains(Folder.path()), qPrintable(Folders.Message));
}

// A report that cannot be written is trouble, and an older report stays whole.
void TTestExportComparison::reportToFile() {
    QTemporaryDir Folder;
    const QString Old = Folder.filePath(u"old.csv"_s);
    QVERIFY(WriteFile(Old, Export(ABC)));
    const QString Report = Folder.filePath(u"no folder/report.csv"_s);
    // Comparing a file with itself finds no difference and would give 0, so the 2 comes from the
    // failed write: the report's folder does not exist.
    const TExportComparer::TRun Run = TExportComparer::Run(Old, Old, Report);
    QCOMPARE(Run.ExitStatus, 2);
    QVERIFY2(Run.Message.startsWith(u"Cannot write the file \"%1\""_s.arg(Report)),
             qPrintable(Run.Message));
}

void TTestExportComparison::reportNamingAnInput_data() {
    QTest::addColumn<QString>("Output"); // relative to the folder
    QTest::newRow("the old file") << u"old.csv"_s;
    QTest::newRow("the new file") << u"new.csv"_s;
    QTest::newRow("the new file by another path") << u"sub/../new.csv"_s;
    QTest::newRow("a symbolic link to the old file") << u"link.csv"_s;
    QTest::newRow("a hard link to the new file") << u"hard.csv"_s;
}

// Refused before anything is read or written: both inputs stay byte for byte.
void TTestExportComparison::reportNamingAnInput() {
    QFETCH(QString, Output);
    QTemporaryDir Folder;
    // The path sub/../new.csv resolves only while sub exists.
    QVERIFY(QDir(Folder.path()).mkdir(u"sub"_s));
    const QString Old = Folder.filePath(u"old.csv"_s);
    const QString New = Folder.filePath(u"new.csv"_s);
    TItems Changed = ABC;
    Changed[0].price = u"1"_s;
    QVERIFY(WriteFile(Old, Export(ABC)));
    QVERIFY(WriteFile(New, Export(Changed)));
    QVERIFY(QFile::link(Old, Folder.filePath(u"link.csv"_s)));
    // A hard link has a path of its own that resolves to no other, so comparing resolved paths
    // cannot find it; what the two names share is the device and inode.
    QCOMPARE(::link(QFile::encodeName(New).constData(),
                    QFile::encodeName(Folder.filePath(u"hard.csv"_s)).constData()),
             0);
    // Old and new differ in one price, so without the refusal this run would end with 1 and not 2.
    const TExportComparer::TRun Run =
        TExportComparer::Run(Old, New, Folder.filePath(Output));
    QCOMPARE(Run.ExitStatus, 2);
    QVERIFY2(Run.Message.contains(u"would overwrite a file it compares"_s),
             qPrintable(Run.Message));
    QCOMPARE(ReadFile(Old), Export(ABC));
    QCOMPARE(ReadFile(New), Export(Changed));
}

void TTestExportComparison::previousName_data() {
    // ".previous" goes in front of the last suffix, or at the end where there is none: a.b.csv
    // gives a.b.previous.csv. Letter case and folder are kept, and a relative name stays relative.
    QTest::addColumn<QString>("FileName");
    QTest::addColumn<QString>("Previous");
    QTest::newRow("items.csv") << u"/x/items.csv"_s << u"/x/items.previous.csv"_s;
    QTest::newRow("a.b.csv") << u"/x/a.b.csv"_s << u"/x/a.b.previous.csv"_s;
    QTest::newRow("no suffix") << u"/x/items"_s << u"/x/items.previous"_s;
    QTest::newRow("upper-case suffix") << u"/x.d/ITEMS.CSV"_s << u"/x.d/ITEMS.previous.CSV"_s;
    QTest::newRow("relative") << u"items.csv"_s << u"items.previous.csv"_s;
}

void TTestExportComparison::previousName() {
    QFETCH(QString, FileName);
    QFETCH(QString, Previous);
    QCOMPARE(TPreviousExport::NameFor(FileName), Previous);
}

// The file is copied whole, an older copy replaced, the file itself untouched;
// without a file there is nothing to keep.
void TTestExportComparison::keepPrevious() {
    QTemporaryDir Folder;
    const QString File = Folder.filePath(u"items.csv"_s);
    const QString Previous = Folder.filePath(u"items.previous.csv"_s);
    QCOMPARE(TPreviousExport::Keep(File).Outcome, TPreviousExport::TOutcome::NoFile);
    QVERIFY(!QFile::exists(Previous));

    QVERIFY(WriteFile(Previous, "an older copy, longer than the file"));
    QVERIFY(WriteFile(File, Export(ABC)));
    // Not the 0600 a fresh temporary file has.
    QVERIFY(QFile::setPermissions(File, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                            QFile::WriteUser | QFile::ReadGroup));
    const TPreviousExport Kept = TPreviousExport::Keep(File);
    QCOMPARE(Kept.Outcome, TPreviousExport::TOutcome::Kept);
    QCOMPARE(Kept.FileName, Previous);
    QCOMPARE(ReadFile(Previous), Export(ABC));
    QCOMPARE(ReadFile(File), Export(ABC));
    // The copy arrives by a rename and is a new file, so the mode 0640 set above has to be carried
    // over to it.
    QCOMPARE(QFile::permissions(Previous), QFile::permissions(File));
    // Hidden files are listed too, so a temporary file left behind would make this more than the
    // file and its copy.
    QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A file another program holds, by either kind of lock, fails as the writer
// fails, and nothing is copied; a copy whose name is too long is not made, and
// says why.
void TTestExportComparison::keepPreviousRefusals() {
    QTemporaryDir Folder;
    const QString File = Folder.filePath(u"items.csv"_s);
    const QString Previous = Folder.filePath(u"items.previous.csv"_s);
    QVERIFY(WriteFile(File, Export(ABC)));
    // Linux keeps flock locks and record locks apart, and a test for one does not see the other,
    // so each kind is tried alone.
    for (const auto Kind : {test::TForeignLock::TKind::Flock, test::TForeignLock::TKind::RecordLock}) {
        const test::TForeignLock Lock(File, Kind);
        QVERIFY(Lock.IsHeld());
        try {
            TPreviousExport::Keep(File);
            QFAIL("A locked file was copied.");
        } catch (const EFileError& Error) {
            QVERIFY2(Error.Message().contains(u"another program is using it"_s),
                     qPrintable(Error.Message()));
            QVERIFY2(Error.Message().contains(File), qPrintable(Error.Message()));
        }
        QVERIFY(!QFile::exists(Previous));
    }

    // 259 characters fit the writer; ".previous" makes them too many.
    const QString Long = Folder.filePath(QString(259 - Folder.path().size() - 5, u'x') + u".csv"_s);
    // The 5 stands for the slash and ".csv": with a folder path of 30 characters, 30 + 1 + 224 + 4
    // = 259. The copy's name would have 268.
    QCOMPARE(Long.size(), 259);
    QVERIFY(WriteFile(Long, Export(ABC)));
    // Unlike a locked file, a refused name comes back as an outcome with a reason and throws
    // nothing.
    const TPreviousExport Refused = TPreviousExport::Keep(Long);
    QCOMPARE(Refused.Outcome, TPreviousExport::TOutcome::NameRefused);
    QVERIFY2(Refused.Reason.contains(u"too long"_s), qPrintable(Refused.Reason));
    QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// The copy reaches the disk before its name, and its name before the file it
// copies can be replaced: written, synced, renamed, its folder synced. A copy
// that fails on the way says why, naming both files, leaves no part of itself
// and the older copy as it was.
void TTestExportComparison::keepPreviousOnDisk_data() {
    // Holds a kind as TNotedCalls names it; empty means no failure. Each failing row stops the
    // copy one step later than the row before it.
    QTest::addColumn<QString>("fail");
    QTest::addColumn<int>("error");
    QTest::newRow("none") << QString() << 0;
    QTest::newRow("a full disk") << u"write"_s << ENOSPC;
    QTest::newRow("the sync") << u"fdatasync"_s << EIO;
    QTest::newRow("the rename") << u"rename"_s << EACCES;
}

void TTestExportComparison::keepPreviousOnDisk() {
    QFETCH(QString, fail);
    QFETCH(int, error);
    const QString Reason = QString::fromLocal8Bit(std::strerror(error));
    QTemporaryDir Folder;
    const QString File = Folder.filePath(u"items.csv"_s);
    const QString Previous = Folder.filePath(u"items.previous.csv"_s);
    QVERIFY(WriteFile(Previous, "an older copy"));
    QVERIFY(WriteFile(File, Export(ABC)));
    TNotedCalls Calls;
    Calls.Fail = fail;
    Calls.Error = error;
    // SetFileCalls hands back the calls used before. The guard is declared after Calls, so it
    // restores them before Calls is destroyed, also when a failed check returns early; otherwise a
    // dangling pointer would stay in use.
    IFileCalls* const Before = SetFileCalls(&Calls);
    const auto Restore = qScopeGuard([&] { SetFileCalls(Before); });
    if (fail.isEmpty()) {
        QCOMPARE(TPreviousExport::Keep(File).Outcome, TPreviousExport::TOutcome::Kept);
        // With the rename ahead of the sync, a power cut could leave the new name on contents that
        // never reached the disk.
        QCOMPARE(Calls.Noted,
                 QStringList({u"write"_s, u"fdatasync"_s, u"rename"_s, u"fsync folder"_s}));
        QCOMPARE(ReadFile(Previous), Export(ABC));
        return;
    }
    try {
        TPreviousExport::Keep(File);
        QFAIL("A copy that failed was told as kept.");
    } catch (const EFileError& Error) {
        QVERIFY2(Error.Message().contains(File) && Error.Message().contains(Previous)
                     && Error.Message().contains(Reason),
                 qPrintable(Error.Message()));
    }
    // Only the rename replaces the older copy, and in these rows it either failed or was not
    // reached.
    QCOMPARE(ReadFile(Previous), QByteArray("an older copy"));
    // entryList sorts by name, so the order is fixed; a third entry would be a part of the failed
    // copy left behind.
    QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"items.csv"_s, u"items.previous.csv"_s}));
}

// Sets up a QCoreApplication, so the tests need no display. The moc file follows because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TTestExportComparison)
#include "tst_exportcomparison.moc"
