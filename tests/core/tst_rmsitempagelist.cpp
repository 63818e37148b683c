/*
 * Runs the CSV writer TRMSItemPageList against real files in a fresh temporary folder and compares
 * the bytes on disk, and the text of any EFileError, with what is expected. A writer is
 * constructed, WriteBOM starts the file with the byte order mark and the header line, and each Add
 * appends one record. StartBytes and LineBytes build the expected content from those same two
 * parts. Failures are caused from outside, by moving, locking or limiting the file, and several
 * tests then use the same writer again to show that it goes on with no partial or lost line.
 */
#include "Errors.h"
#include "FakeWebBrowser.h"
#include "FileCalls.h"
#include "ForeignLock.h"
#include "RMSItemPageList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvanta;
using orvanta::test::TForeignLock;
using namespace Qt::Literals::StringLiterals;

namespace {

// A file that cannot be opened gives a text no CSV content can equal, so a failed comparison
// prints the cause instead of an empty array.
QByteArray ReadFile(const QString& APath) {
    QFile File(APath);
    if (!File.open(QIODevice::ReadOnly))
        return QByteArray("<cannot read ") + APath.toUtf8() + ">";
    return File.readAll();
}

// The byte order mark is a literal of its own, so that no header character can be read as a
// further digit of the \xBF escape.
QByteArray StartBytes() {
    return "\xEF\xBB\xBF" + TRMSItemPage::CSVHeaderString().toLatin1() + "\r\n";
}

// The item name holds kanji and a comma, so the line has multi-byte characters and a value that
// CSV must quote. Only the number differs between records, which lets a test tell which lines
// arrived.
TRMSItemPage Record(const QString& ANumber) {
    TRMSItemPage Result;
    Result.mng_number = ANumber;
    Result.item_name = u"特選 緑茶, 100g"_s;
    Result.price = u"1980"_s;
    return Result;
}

// Uses the record's own ToCSV, so comparisons built on it prove where lines land and not how they
// are formatted. The format is checked against literal bytes in addAppendsUTF8Lines.
QByteArray LineBytes(const TRMSItemPage& ARecord) {
    return ARecord.ToCSV().toUtf8() + "\r\n";
}

// Calls AAction, which must raise EFileError, and gives its message.
template <typename F> QString FileErrorOf(F&& AAction) {
    // Only EFileError is caught; another exception passes through and fails the test. If nothing
    // is thrown, the returned text contains none of the phrases the callers look for, so their
    // checks fail with it printed.
    try {
        AAction();
    } catch (const EFileError& Error) {
        return Error.Message();
    }
    return u"<no error>"_s;
}

// Limits the size of files this process may write, as a full disk would.
class TFileSizeLimit final {
public:
    // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with EFBIG instead, which the writer can report.
    explicit TFileSizeLimit(rlim_t ALimit) {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit New = FOld;
        // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit
        // again, so lowering that one would leave the destructor unable to restore the old state.
        New.rlim_cur = ALimit;
        FSet = ::setrlimit(RLIMIT_FSIZE, &New) == 0;
    }
    // The limit and the signal handler belong to the whole process, so both go back when the scope
    // ends, also when a failed check returns early from the test.
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    // A copy would restore the saved limit a second time, at a moment of its own.
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    bool IsSet() const { return FSet; }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
    bool FSet = false;
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot whose name ends in _data fills the table for the test of the same name, which then runs
// once per row.
class TestRMSItemPageList final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void walkWithoutItemsGives959Bytes();
    void existingFileIsReplaced();
    void addAppendsUTF8Lines();
    void fileChangedUnderItsName_data();
    void fileChangedUnderItsName();
    void newFileIsTheOwnersOnly();
    void startReachesTheDisk_data();
    void startReachesTheDisk();
    void textAreaLineBreaksReadBackThroughCSV();
    void badNames_data();
    void badNames();
    void relativeNameIsReportedAsFullPath();
    void missingFolder();
    void lockedFile_data();
    void lockedFile();
    void fullDisk();
    void partialWriteIsCutBack();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString FPath; // a file in FDir
};

// Qt Test calls this before each test function and each data row, so no row sees a file left by
// another. Replacing FDir deletes the previous folder with its content.
void TestRMSItemPageList::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FPath = FDir->filePath(u"items.csv"_s);
}

void TestRMSItemPageList::walkWithoutItemsGives959Bytes() {
    TRMSItemPageList Writer(FPath);
    Writer.WriteBOM();

    const QByteArray Bytes = ReadFile(FPath);
    // The size and both ends are literals, so they still catch a changed column list when
    // StartBytes, which takes the header from the class, changes along with it. The 959 bytes are
    // 3 for the mark, 954 for the header and 2 for the line break.
    QCOMPARE(Bytes.size(), 959);
    QVERIFY(Bytes.startsWith("\xEF\xBB\xBFmng_number,item_number,"));
    QVERIFY(Bytes.endsWith(",inventory_disp_type,inventory_disp\r\n"));
    QCOMPARE(Bytes, StartBytes());
}

void TestRMSItemPageList::existingFileIsReplaced() {
    {
        QFile Old(FPath);
        QVERIFY(Old.open(QIODevice::WriteOnly));
        // Longer than the 959 bytes of a start, so a writer that overwrote without emptying the
        // file would leave 4041 old bytes behind. The enclosing block closes the file, and so
        // flushes it, before the writer opens it.
        Old.write(QByteArray(5000, 'x'));
    }
    TRMSItemPageList Writer(FPath);
    Writer.WriteBOM();
    QCOMPARE(ReadFile(FPath), StartBytes());

    // A second writer for the same file starts it afresh too.
    Writer.Add(Record(u"1"_s));
    TRMSItemPageList Next(FPath);
    Next.WriteBOM();
    QCOMPARE(ReadFile(FPath), StartBytes());
}

void TestRMSItemPageList::addAppendsUTF8Lines() {
    TRMSItemPageList Writer(FPath);
    Writer.WriteBOM();

    // An empty record still fills its row: 72 empty columns give 71 commas.
    Writer.Add(TRMSItemPage());
    QCOMPARE(ReadFile(FPath), StartBytes() + QByteArray(71, ',') + "\r\n");

    TRMSItemPage Item;
    Item.item_name = u"緑茶"_s;
    Item.catalog_caption = u"a\r\nb"_s;
    Item.image_alt1 = u"\U0001F600"_s;
    // The line is spelled out by column position: 2 is item_name, 41 catalog_caption and 46
    // image_alt1. The untouched entries stay empty, a value with a line break is quoted, and the
    // emoji, two UTF-16 units in the QString, must become one four-byte UTF-8 sequence.
    QList<QByteArray> Columns(72);
    Columns[2] = "\xE7\xB7\x91\xE8\x8C\xB6";
    Columns[41] = "\"a\r\nb\"";
    Columns[46] = "\xF0\x9F\x98\x80";
    const QByteArray ItemLine = Columns.join(',') + "\r\n";

    // The same record twice must give two lines; the writer does not drop duplicates.
    Writer.Add(Item);
    Writer.Add(Item);
    QCOMPARE(ReadFile(FPath), StartBytes() + QByteArray(71, ',') + "\r\n" + ItemLine + ItemLine);
}

void TestRMSItemPageList::fileChangedUnderItsName_data() {
    QTest::addColumn<QString>("change");
    // How the walk's file leaves its name, and whether another file takes it.
    QTest::newRow("removed") << u"remove"_s;
    QTest::newRow("renamed away") << u"rename"_s;
    QTest::newRow("another file renamed over it") << u"replace"_s;
    QTest::newRow("another file made under its name") << u"recreate"_s;
}

void TestRMSItemPageList::fileChangedUnderItsName() {
    QFETCH(QString, change);
    TRMSItemPageList Writer(FPath);
    Writer.WriteBOM();
    Writer.Add(Record(u"1"_s));
    const QByteArray Began = StartBytes() + LineBytes(Record(u"1"_s));
    const QString Away = FDir->filePath(u"away.csv"_s);
    const QByteArray Other = "another program's file\r\n";
    // The four rows share this rename. After it, "rename" leaves the file at away.csv, "remove"
    // deletes it there, and the other two put a different file under FPath.
    QVERIFY(QFile::rename(FPath, Away));
    if (change == u"remove"_s) {
        QVERIFY(QFile::remove(Away));
    } else if (change == u"replace"_s) {
        const QString Beside = FDir->filePath(u"beside.csv"_s);
        QFile File(Beside);
        QVERIFY(File.open(QIODevice::WriteOnly) && File.write(Other) == Other.size());
        // Closing flushes the buffered bytes, so the file is complete before it takes the walk's
        // name.
        File.close();
        QVERIFY(QFile::rename(Beside, FPath));
    } else if (change == u"recreate"_s) {
        QFile File(FPath);
        QVERIFY(File.open(QIODevice::WriteOnly) && File.write(Other) == Other.size());
    }

    // No line goes anywhere but into the file the walk began.
    const QString Message = FileErrorOf([&] { Writer.Add(Record(u"2"_s)); });
    QVERIFY2(Message.contains(FPath) && Message.contains(u"renamed, removed or replaced"_s),
             qPrintable(Message));
    // Where no other file took the name, the failed Add must not have created one; where one did,
    // its content must be unchanged.
    const bool OtherThere = change == u"replace"_s || change == u"recreate"_s;
    QCOMPARE(QFileInfo::exists(FPath), OtherThere);
    if (OtherThere)
        QCOMPARE(ReadFile(FPath), Other);
    if (change == u"remove"_s)
        return;
    // The file the walk began is intact under its new name: the refused line was not sent there
    // either.
    QCOMPARE(ReadFile(Away), Began);

    // Put back under its name, the walk's file takes the next line.
    QFile::remove(FPath);
    // QFile::rename does not overwrite an existing file, so whatever holds the name is removed
    // first. In the "rename" row there is nothing to remove, hence no check on that call.
    QVERIFY(QFile::rename(Away, FPath));
    Writer.Add(Record(u"3"_s));
    QCOMPARE(ReadFile(FPath), Began + LineBytes(Record(u"3"_s)));
}

void TestRMSItemPageList::newFileIsTheOwnersOnly() {
    // Even under a lax umask: the file holds the shop's data.
    const mode_t Mask = ::umask(0);
    TRMSItemPageList Writer(FPath);
    Writer.WriteBOM();
    ::umask(Mask);
    // With a umask of 0 the mode on disk is exactly the one the writer asked for. The mask 0x7777
    // keeps the owner, user, group and other bits, so any right for group or others breaks the
    // equality. Qt reports the running user's rights in the User flags besides the Owner ones.
    QCOMPARE(QFileInfo(FPath).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);

    // An existing file keeps its mode.
    QVERIFY(QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadUser | QFileDevice::WriteUser |
                                             QFileDevice::ReadGroup));
    // Starting the file again must empty it in place or otherwise preserve its mode; the group's
    // read right set above has to survive.
    Writer.WriteBOM();
    QVERIFY(QFileInfo(FPath).permissions() & QFileDevice::ReadGroup);
}

// The file calls as they are, each that reaches the disk noted.
class TSyncsNoted final : public TSystemFileCalls {
public:
    // Entries stand in call order. Consecutive writes share one entry, because the system may take
    // a buffer in several pieces and the tests care only about what comes before the first of
    // them.
    QStringList Noted;

    ssize_t Write(int AHandle, const void* AData, size_t ALength) override {
        if (Noted.isEmpty() || Noted.constLast() != u"write"_s)
            Noted.append(u"write"_s);
        return TSystemFileCalls::Write(AHandle, AData, ALength);
    }
    int FDataSync(int AHandle) override {
        Noted.append(u"fdatasync"_s);
        return TSystemFileCalls::FDataSync(AHandle);
    }
    int FSync(int AHandle) override {
        // The handle's file type tells a sync of the folder, which secures a new name, from a sync
        // of the file itself. If fstat fails, the call is noted as a plain fsync.
        struct stat Status;
        Noted.append(::fstat(AHandle, &Status) == 0 && S_ISDIR(Status.st_mode) ? u"fsync folder"_s
                                                                               : u"fsync"_s);
        return TSystemFileCalls::FSync(AHandle);
    }
};

// The start reaches the disk before the walk's first line: a new file's name
// (so that a power cut cannot lose the file its journal goes on from), an
// emptied file's length (so that its old lines never show among the walk's).
void TestRMSItemPageList::startReachesTheDisk_data() {
    QTest::addColumn<QByteArray>("before"); // empty: no file
    QTest::addColumn<QStringList>("noted");
    QTest::newRow("a new file") << QByteArray() << QStringList({u"fsync folder"_s, u"write"_s});
    QTest::newRow("an older export")
        << QByteArray(5000, 'x') << QStringList({u"fdatasync"_s, u"write"_s});
}

void TestRMSItemPageList::startReachesTheDisk() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, noted);
    if (!before.isEmpty()) {
        QFile Old(FPath);
        QVERIFY(Old.open(QIODevice::WriteOnly));
        QCOMPARE(Old.write(before), before.size());
    }
    TSyncsNoted Calls;
    // The file calls are shared by the process, so the guard puts the old ones back even when a
    // check returns early. It is declared after Calls and therefore runs before Calls is
    // destroyed, leaving no dangling pointer installed.
    IFileCalls* const Before = SetFileCalls(&Calls);
    const auto Restore = qScopeGuard([&] { SetFileCalls(Before); });
    TRMSItemPageList Writer(FPath);
    Writer.WriteBOM();
    QCOMPARE(Calls.Noted, noted);
    QCOMPARE(ReadFile(FPath), StartBytes());
}

void TestRMSItemPageList::textAreaLineBreaksReadBackThroughCSV() {
    // Text areas as the browser gives them (LF), and a text input whose line
    // break is not a text area's and stays as it is.
    TRMSItemPage Shown;
    Shown.mng_number = u"area-1"_s;
    Shown.catalog_caption = u"一行目\n二行目, \"引用\"\n"_s;
    Shown.display_caption = u"\n"_s;
    Shown.smart_caption = u"cr\ronly"_s;
    Shown.item_name = u"x\ny"_s;
    TDocument Page =
        test::MakeItemDocument(u"https://backoffice.example.com/item/edit?id=1"_s, Shown);
    // Only the elements whose names end in _caption become text areas. The line break in item_name
    // thus stays in an ordinary input and must come through as a bare LF.
    for (TFormElement& Element : Page.forms.front().elements) {
        if (Element.name.endsWith(u"_caption"))
            Element.tagName = u"TEXTAREA"_s;
    }
    test::TFakeWebBrowser Browser;
    Browser.Show(std::make_shared<const TDocument>(std::move(Page)));

    TRMSItemPageList Writer(FPath);
    Writer.WriteBOM();
    Writer.Add(TRMSItemPage::Parse(Browser));

    const QString Python = QStandardPaths::findExecutable(u"python3"_s);
    QVERIFY2(!Python.isEmpty(), "python3 is needed to read the file back");
    QProcess Reader;
    // An independent CSV reader checks the quoting. newline='' keeps Python from translating the
    // line breaks inside quoted values, and utf-8-sig drops the byte order mark, which would
    // otherwise stick to the first column name.
    Reader.start(Python, {u"-c"_s,
                          u"import csv, json, sys\n"
                          u"with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                          u"    json.dump(list(csv.reader(f)), sys.stdout)\n"_s,
                          FPath});
    QVERIFY(Reader.waitForFinished(-1));
    QVERIFY2(Reader.exitCode() == 0, Reader.readAllStandardError().constData());
    const QJsonArray Rows = QJsonDocument::fromJson(Reader.readAllStandardOutput()).array();
    // The header and one record: the line breaks inside quoted values must not start new rows.
    QCOMPARE(Rows.size(), 2);
    QCOMPARE(Rows[0].toArray().size(), 72);

    TRMSItemPage Expected = Shown;
    // In a text area a lone LF and a lone CR each become CRLF, also at the end of the value or
    // when the break is the whole value.
    Expected.catalog_caption = u"一行目\r\n二行目, \"引用\"\r\n"_s;
    Expected.display_caption = u"\r\n"_s;
    Expected.smart_caption = u"cr\r\nonly"_s;
    const QJsonArray Values = Rows[1].toArray();
    QCOMPARE(Values.size(), 72);
    // Fields pairs each column position with a member of the record, so a value in the wrong
    // column fails here as well as a changed one.
    for (std::size_t Column = 0; Column < TRMSItemPage::FieldCount; ++Column) {
        const TRMSItemPageField& Field = TRMSItemPage::Fields[Column];
        QCOMPARE(Values[qsizetype(Column)].toString(), Expected.*Field.Member);
    }
}

void TestRMSItemPageList::badNames_data() {
    // Names are in FDir, which the data function cannot see: "%1" stands for it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // part of the message; empty: the name is fine

    const QString Dir = u"%1/"_s;
    // The 40 stands for the 39-character folder that badNames builds plus the slash: 40 + 219
    // makes 259, the longest name accepted, and one character more is refused.
    QTest::newRow("259 characters") << Dir + QString(259 - 40, u'a') << QString();
    QTest::newRow("260 characters") << Dir + QString(260 - 40, u'a') << u"too long"_s;
    // The name itself holds placeholders: 40 + 4 + 216 characters make 260. The message must quote
    // the path literally, which fails if the path is inserted first and its own %1 or %2 is then
    // filled in.
    QTest::newRow("260 characters holding %2 and %1")
        << Dir + u"%2%1"_s + QString(260 - 44, u'a') << u"too long"_s;
    QTest::newRow("colon") << Dir + u"a:b.csv"_s << u"format is not supported"_s;
    // With two faults in a name the order of the checks shows: length is reported before the
    // colon, and the colon before a forbidden character, as a later row demands.
    QTest::newRow("colon before a long name") << Dir + u":"_s + QString(300, u'a') << u"too long"_s;
    QTest::newRow("vertical bar") << Dir + u"a|b.csv"_s << u"not allowed"_s;
    QTest::newRow("less-than") << Dir + u"a<b.csv"_s << u"not allowed"_s;
    QTest::newRow("greater-than") << Dir + u"a>b.csv"_s << u"not allowed"_s;
    QTest::newRow("double quote") << Dir + u"a\"b.csv"_s << u"not allowed"_s;
    QTest::newRow("tab") << Dir + u"a\tb.csv"_s << u"not allowed"_s;
    QTest::newRow("U+001F") << Dir + u"a\u001Fb.csv"_s << u"not allowed"_s;
    QTest::newRow("colon before a bar") << Dir + u"a:|.csv"_s << u"format is not supported"_s;
    QTest::newRow("kanji and spaces") << Dir + u"商品 一覧 (2).csv"_s << QString();
    QTest::newRow("missing folder") << Dir + u"missing/items.csv"_s << u"does not exist"_s;
    QTest::newRow("empty") << QString() << u"blank"_s;
    QTest::newRow("spaces") << u"   "_s << u"blank"_s;
}

void TestRMSItemPageList::badNames() {
    QFETCH(QString, name);
    QFETCH(QString, reason);

    // The folder's path is padded to 39 characters so that the lengths above hold.
    const QString Dir = FDir->path();
    // The temporary folder's path has to be shorter than 39 characters, or there is no room for
    // the slash and the padding. A long TMPDIR fails here and not in the rows.
    QVERIFY(Dir.size() < 39);
    const QString Padded = Dir + u'/' + QString(39 - Dir.size() - 1, u'p');
    QVERIFY(QDir().mkpath(Padded));
    // Replaces only the leading placeholder, without arg(), so a %1 further on stays part of the
    // file name.
    if (name.startsWith(u"%1"))
        name = Padded + name.mid(2);
    // Guards the table itself: a row must expect "too long" exactly when its name reaches 260
    // characters.
    QCOMPARE(name.size() >= 260, reason == u"too long"_s);

    TRMSItemPageList Writer(name);
    if (reason.isEmpty()) {
        Writer.WriteBOM();
        Writer.Add(TRMSItemPage());
        // The 959 bytes of the start, then one empty record: 71 commas and a line break make 73,
        // so 1032 in all.
        QCOMPARE(ReadFile(name).size(), 959 + 73);
        return;
    }
    const QString Message = FileErrorOf([&] { Writer.WriteBOM(); });
    QVERIFY2(Message.contains(reason), qPrintable(Message));
    // A blank name has no path to quote, so only the reason is checked for it.
    if (!name.trimmed().isEmpty())
        QVERIFY2(Message.contains(QFileInfo(name).absoluteFilePath()), qPrintable(Message));
    QVERIFY(!QFileInfo::exists(name) || name.trimmed().isEmpty());
    // Add after a failed start must fail with the same message, and neither call may leave
    // anything in the folder.
    QCOMPARE(FileErrorOf([&] { Writer.Add(TRMSItemPage()); }), Message);
    QCOMPARE(QDir(Padded).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestRMSItemPageList::relativeNameIsReportedAsFullPath() {
    const QString OldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir->path()));
    TRMSItemPageList Writer(u"missing/items.csv"_s);
    // The current folder changes back before the file is started, so the message can name the
    // right path only if the writer made its name absolute on construction.
    QVERIFY(QDir::setCurrent(OldCurrent));

    const QString Message = FileErrorOf([&] { Writer.WriteBOM(); });
    QVERIFY2(Message.contains(u"\""_s + FDir->filePath(u"missing/items.csv"_s) + u"\""_s),
             qPrintable(Message));
    QVERIFY2(Message.contains(FDir->filePath(u"missing"_s)), qPrintable(Message));
}

void TestRMSItemPageList::missingFolder() {
    const QString Folder = FDir->filePath(u"export"_s);
    const QString Path = Folder + u"/items.csv"_s;
    QVERIFY(QDir().mkpath(Folder));
    TRMSItemPageList Writer(Path);
    Writer.WriteBOM();
    Writer.Add(Record(u"1"_s));

    QVERIFY(QDir(Folder).removeRecursively());
    const QString Message = FileErrorOf([&] { Writer.Add(Record(u"2"_s)); });
    QVERIFY2(Message.contains(Path) && Message.contains(u"\""_s + Folder + u"\" does not exist"_s),
             qPrintable(Message));
    // The system's own error text has to appear besides the writer's explanation of the missing
    // folder.
    QVERIFY2(Message.contains(QString::fromLocal8Bit(strerror(ENOENT))), qPrintable(Message));

    // A folder made again holds no walk's file: nothing is made in it.
    QVERIFY(QDir().mkpath(Folder));
    FileErrorOf([&] { Writer.Add(Record(u"3"_s)); });
    QVERIFY(!QFileInfo::exists(Path));
}

void TestRMSItemPageList::lockedFile_data() {
    QTest::addColumn<TForeignLock::TKind>("kind");
    // The two kinds do not see each other on Linux: flock belongs to an open file, a record lock
    // to a process. A writer has to respect both, so each has its row.
    QTest::newRow("flock") << TForeignLock::TKind::Flock;
    QTest::newRow("fcntl record lock of another process") << TForeignLock::TKind::RecordLock;
}

void TestRMSItemPageList::lockedFile() {
    QFETCH(TForeignLock::TKind, kind);

    TRMSItemPageList Writer(FPath);
    Writer.WriteBOM();
    Writer.Add(Record(u"1"_s));
    // Taken before the lock, this is what the file must still hold after both refused calls.
    const QByteArray Before = ReadFile(FPath);
    {
        TForeignLock Lock(FPath, kind);
        QVERIFY(Lock.IsHeld());

        const QString Message = FileErrorOf([&] { Writer.Add(Record(u"2"_s)); });
        QVERIFY2(Message.contains(u"\""_s + FPath + u"\""_s) &&
                     Message.contains(u"another program"_s),
                 qPrintable(Message));
        QCOMPARE(ReadFile(FPath), Before);

        // Starting the file is refused too, and must not empty it on the way.
        TRMSItemPageList Next(FPath);
        const QString StartMessage = FileErrorOf([&] { Next.WriteBOM(); });
        QVERIFY2(StartMessage.contains(u"\""_s + FPath + u"\""_s) &&
                     StartMessage.contains(u"another program"_s),
                 qPrintable(StartMessage));
        QCOMPARE(ReadFile(FPath), Before);
    }
    // The lock ended with the block. Record 2 was refused and is not kept for later, so record 3
    // follows record 1 directly.
    Writer.Add(Record(u"3"_s));
    QCOMPARE(ReadFile(FPath), Before + LineBytes(Record(u"3"_s)));
}

void TestRMSItemPageList::fullDisk() {
    const QString NoSpace = QString::fromLocal8Bit(strerror(ENOSPC));
    // Linux offers /dev/full as a device on which each write fails with ENOSPC; elsewhere the test
    // is skipped.
    if (!QFileInfo(u"/dev/full"_s).isWritable())
        QSKIP("/dev/full is not available");

    TRMSItemPageList Device(u"/dev/full"_s);
    QString Message = FileErrorOf([&] { Device.WriteBOM(); });
    QVERIFY2(Message.contains(u"\"/dev/full\""_s) && Message.contains(NoSpace),
             qPrintable(Message));

    // The writer's name is a link that is turned to /dev/full and back.
    const QString Real = FDir->filePath(u"real.csv"_s);
    const QString Link = FDir->filePath(u"link.csv"_s);
    // The link is made before its target exists, so WriteBOM creates real.csv through it.
    QVERIFY(QFile::link(Real, Link));
    TRMSItemPageList Writer(Link);
    Writer.WriteBOM();
    Writer.Add(Record(u"1"_s));

    QVERIFY(QFile::remove(Link));
    QVERIFY(QFile::link(u"/dev/full"_s, Link));
    // Another file under the name: not written to at all.
    Message = FileErrorOf([&] { Writer.Add(Record(u"2"_s)); });
    // The message is about the replaced file and not about the lack of space: the writer has to
    // notice the other target before it writes.
    QVERIFY2(Message.contains(Link) && Message.contains(u"renamed, removed or replaced"_s),
             qPrintable(Message));

    QVERIFY(QFile::remove(Link));
    QVERIFY(QFile::link(Real, Link));
    // With the link back on real.csv the writer accepts it again, so the check concerns the file
    // reached through the name and not the link, which is a new one.
    Writer.Add(Record(u"3"_s));
    QCOMPARE(ReadFile(Real), StartBytes() + LineBytes(Record(u"1"_s)) + LineBytes(Record(u"3"_s)));
}

void TestRMSItemPageList::partialWriteIsCutBack() {
    TRMSItemPageList Writer(FPath);
    Writer.WriteBOM();
    Writer.Add(Record(u"1"_s));
    const QByteArray Before = ReadFile(FPath);

    TRMSItemPage Long = Record(u"2"_s);
    // The character takes three bytes in UTF-8, so this value alone is 12,000 bytes, far more than
    // the 100 the limit leaves.
    Long.catalog_caption = QString(4000, u'説');
    {
        // Room for part of the line: the first write takes some bytes, the next fails.
        TFileSizeLimit Limit(static_cast<rlim_t>(Before.size() + 100));
        QVERIFY(Limit.IsSet());
        const QString Message = FileErrorOf([&] { Writer.Add(Long); });
        QVERIFY2(Message.contains(FPath) &&
                     Message.contains(QString::fromLocal8Bit(strerror(EFBIG))),
                 qPrintable(Message));
        // The bytes that fitted must be gone again; otherwise the next line would be joined to
        // half a record.
        QCOMPARE(ReadFile(FPath), Before);
    }
    // Past the block the old limit is back, and the record that failed can be added whole by the
    // same writer.
    Writer.Add(Long);
    QCOMPARE(ReadFile(FPath), Before + LineBytes(Long));
}

// Generates a main with a QCoreApplication and no GUI. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRMSItemPageList)
#include "tst_rmsitempagelist.moc"
