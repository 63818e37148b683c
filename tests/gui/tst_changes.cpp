// What changed since the previous export, in the window: the file a Start
// replaces is kept beside it, and once the walk has finished the status line
// counts the changes and opens the change table.

#include "../support/ForeignLock.h"
#include "ChangeTableDialog.h"
#include "GuiTestSupport.h"
#include "PreviousExport.h"
#include "UnitFormMain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

constexpr int WalkLimit = 300000;

// The quoting rule of the export, written out again for the expected report.
QByteArray Line(const QStringList& AValues)
{
    QStringList Fields;
    for (const QString& Value : AValues) {
        bool Quote = false;
        for (const QChar Char : Value)
            Quote = Quote || (Char.unicode() >= 1 && Char.unicode() <= 0x20) || Char == u'"' ||
                    Char == u',';
        Fields.append(Quote ? u'"' + QString(Value).replace(u'"', QStringLiteral("\"\"")) + u'"'
                            : Value);
    }
    return Fields.join(u',').toUtf8() + "\r\n";
}

} // namespace

class TTestChanges final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void changesSinceThePreviousExport();
    void previousNotKept();
    void keptAcrossStopAndContinue();
    void lockedFileFailsStart();

private:
    // Starts a walk to AFileName from the first list page and waits for its end,
    // or with AStop stops it as soon as it runs.
    bool Walk(TFormMain& AForm, const QString& AFileName, bool AStop = false);

    TFakeOffice FOffice;
    QTemporaryDir FFiles;
    std::unique_ptr<TMessageBoxCatcher> FBoxes;
};

void TTestChanges::initTestCase()
{
    TFakeOffice::TOptions Options;
    Options.Items = 12;
    Options.PerPage = 5;
    QVERIFY2(FOffice.Start(Options), qPrintable(FOffice.Error));
}

void TTestChanges::init()
{
    FBoxes = std::make_unique<TMessageBoxCatcher>();
    QVERIFY(FOffice.ResetEdits());
}

void TTestChanges::cleanup()
{
    QVERIFY(FBoxes->NoneUntaken());
    FBoxes.reset();
    QSettings().remove(QStringLiteral("walk/keepPrevious"));
}

bool TTestChanges::Walk(TFormMain& AForm, const QString& AFileName, bool AStop)
{
    if (!OpenPage(AForm, FOffice.FirstListURL()))
        return false;
    ChooseSaveFile(AForm, AFileName);
    bool Began = false;
    const QMetaObject::Connection Connection =
        connect(AForm.RMSItemWalk(), &TRMSItemWalk::RunStateChanged, this,
                [&](TRMSItemWalk::TRunState AState) {
                    Began = Began || AState == TRMSItemWalk::TRunState::Running;
                });
    AForm.ActionPlayStart->trigger();
    const bool Ended = WaitUntil(
        [&] {
            return Began && (AStop || AForm.RMSItemWalk()->RunState() ==
                                          TRMSItemWalk::TRunState::Finished);
        },
        WalkLimit);
    disconnect(Connection);
    if (AStop)
        AForm.ActionPlayStop->trigger();
    return Ended;
}

// The shop edits its items between two walks to one file: the first file is
// kept as items.previous.csv, the status line counts the items added, removed
// and changed, the table shows each change and filters them, and 「CSV で保存」
// writes the report the edits make, computed here from the back-office's data.
void TTestChanges::changesSinceThePreviousExport()
{
    QVERIFY(FOffice.Hide(2, true));
    QVERIFY(FOffice.Change(8, QStringLiteral("catalog_caption"), QStringLiteral(u"一\r\n二")));
    std::unique_ptr<TFormMain> Form = OpenWindow(FOffice);
    QVERIFY(Form);
    const QString File = FFiles.filePath(QStringLiteral("items.csv"));
    const QString Previous = FFiles.filePath(QStringLiteral("items.previous.csv"));
    const QList<QStringList> Before = FOffice.Records();
    QVERIFY(Walk(*Form, File));
    QVERIFY(!QFile::exists(Previous));
    QVERIFY(Form->LabelChanges->isHidden());
    const QByteArray First = ReadFile(File);

    // Shown again, a price, a caption over two lines, a new mng_number, left off,
    // a caption changed in its line ends alone.
    const QString Price = QStringLiteral("1,980");
    const QString Caption = QStringLiteral(u"新しい説明\r\n二行目");
    QVERIFY(FOffice.Hide(2, false));
    QVERIFY(FOffice.Change(3, QStringLiteral("price"), Price));
    QVERIFY(FOffice.Change(4, QStringLiteral("catalog_caption"), Caption));
    QVERIFY(FOffice.Change(6, QStringLiteral("mng_number"), QStringLiteral("shop-00006-new")));
    QVERIFY(FOffice.Hide(7, true));
    QVERIFY(FOffice.Change(8, QStringLiteral("catalog_caption"), QStringLiteral(u"一\n二")));
    const QList<QStringList> After = FOffice.Records();
    QVERIFY(Walk(*Form, File));
    QCOMPARE(ReadFile(Previous), First);

    QByteArray Expected = "\xEF\xBB\xBFmng_number,change,field,old,new\r\n";
    const auto OldRecord = [&](const QString& AMngNumber) {
        for (const QStringList& Record : Before)
            if (Record[0] == AMngNumber)
                return Record;
        return QStringList();
    };
    for (const QStringList& Record : After) {
        if (Record[0] == u"shop-00002" || Record[0] == u"shop-00006-new")
            Expected += Line({Record[0], QStringLiteral("added"), QString(), QString(), Record[2]});
        else if (Record[0] == u"shop-00003")
            Expected += Line({Record[0], QStringLiteral("changed"), QStringLiteral("price"),
                              OldRecord(Record[0])[5], Price});
        else if (Record[0] == u"shop-00004")
            Expected += Line({Record[0], QStringLiteral("changed"), QStringLiteral("catalog_caption"),
                              OldRecord(Record[0])[41], Caption});
        else if (Record[0] == u"shop-00008")
            Expected += Line({Record[0], QStringLiteral("changed"), QStringLiteral("catalog_caption"),
                              QStringLiteral(u"一\r\n二"), QStringLiteral(u"一\n二")});
    }
    for (const QStringList& Record : Before)
        if (Record[0] == u"shop-00006" || Record[0] == u"shop-00007")
            Expected += Line({Record[0], QStringLiteral("removed"), QString(), Record[2], QString()});

    QCOMPARE(Form->LabelChanges->isVisible(), true);
    QCOMPARE(Form->LabelChanges->text(),
             QStringLiteral("<a href=\"changes\">Since the previous export: 2 added, 2 removed, "
                            "3 changed</a>"));
    Q_EMIT Form->LabelChanges->linkActivated(QStringLiteral("changes"));
    QVERIFY(Form->FormChanges);
    TChangeTableDialog& Table = *Form->FormChanges;
    QVERIFY(QTest::qWaitForWindowExposed(&Table));
    // For a person to look at: the window with its link, and the table.
    QDir().mkpath(QStringLiteral(ORVANTA_ARTIFACT_DIR));
    for (QWidget* Shown : {static_cast<QWidget*>(Form.get()), static_cast<QWidget*>(&Table)}) {
        const QString Shot = QStringLiteral(ORVANTA_ARTIFACT_DIR "/") +
                             (Shown == &Table ? QStringLiteral("change-table.png")
                                              : QStringLiteral("window-with-changes.png"));
        QVERIFY2(Shown->grab().save(Shot), qPrintable(Shot));
    }
    QAbstractItemModel* Model = Table.TableChanges->model();
    QCOMPARE(Model->rowCount(), 7);
    // A value whole, its line break shown as one; a carriage return shown where
    // the change lies in it alone.
    const auto Find = [&](const QString& AMngNumber) {
        for (int Row = 0; Row < Model->rowCount(); ++Row)
            if (Model->index(Row, 0).data().toString() == AMngNumber)
                return Row;
        return -1;
    };
    QCOMPARE(Model->index(Find(QStringLiteral("shop-00004")), 5).data().toString(),
             QStringLiteral(u"新しい説明\n二行目"));
    QCOMPARE(Model->index(Find(QStringLiteral("shop-00008")), 4).data().toString(),
             QStringLiteral(u"一[CR]\n二"));
    QCOMPARE(Model->index(Find(QStringLiteral("shop-00008")), 5).data().toString(),
             QStringLiteral(u"一\n二"));
    // Beside its number, each row names its item: as the back-office has it
    // now, or as it had it for an item gone.
    QCOMPARE(Model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Item name"));
    for (int Row = 0; Row < Model->rowCount(); ++Row) {
        const QString Name = Model->index(Row, 1).data().toString();
        const QString Kind = Model->index(Row, 2).data().toString();
        if (Kind == QStringLiteral("Added"))
            QCOMPARE(Name, Model->index(Row, 5).data().toString());
        else if (Kind == QStringLiteral("Removed"))
            QCOMPARE(Name, Model->index(Row, 4).data().toString());
    }
    Table.ComboKind->setCurrentIndex(Table.ComboKind->findText(QStringLiteral("Removed")));
    QCOMPARE(Model->rowCount(), 2);
    Table.ComboKind->setCurrentIndex(0);
    Table.ComboField->setCurrentIndex(Table.ComboField->findText(QStringLiteral("price")));
    QCOMPARE(Model->rowCount(), 1);
    QCOMPARE(Model->index(0, 0).data().toString(), QStringLiteral("shop-00003"));
    QCOMPARE(Model->index(0, 5).data().toString(), Price);
    Table.ComboField->setCurrentIndex(0);
    Table.TableChanges->sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(Model->index(0, 0).data().toString(), QStringLiteral("shop-00008"));

    const QString Report = FFiles.filePath(QStringLiteral("report.csv"));
    ChooseSaveFile(*Form, Report);
    Table.ButtonSaveCSV->click();
    QCOMPARE(ReadFile(Report), Expected);
    Table.close();
    QTRY_VERIFY(!Form->FormChanges);

    // Nothing changed since: said so, and the table says so too.
    QVERIFY(Walk(*Form, File));
    QCOMPARE(Form->LabelChanges->text(),
             QStringLiteral("<a href=\"changes\">Since the previous export: no change</a>"));
    Q_EMIT Form->LabelChanges->linkActivated(QStringLiteral("changes"));
    QVERIFY(Form->FormChanges);
    QCOMPARE(Form->FormChanges->TableChanges->model()->rowCount(), 0);
    QVERIFY(Form->FormChanges->LabelSummary->text().startsWith(
        QStringLiteral("No change since the previous export.")));
}

// No copy with the setting off, nor under a name the writer refuses, nor of the
// file of a walk that was stopped and waits to be picked up: it is no finished
// export.
void TTestChanges::previousNotKept()
{
    std::unique_ptr<TFormMain> Form = OpenWindow(FOffice);
    QVERIFY(Form);
    const QString File = FFiles.filePath(QStringLiteral("kept.csv"));
    const QString Previous = TPreviousExport::NameFor(File);
    QVERIFY(Walk(*Form, File));
    QSettings().setValue(QStringLiteral("walk/keepPrevious"), false);
    QVERIFY(Walk(*Form, File));
    QVERIFY(!QFile::exists(Previous));
    QVERIFY(Form->LabelChanges->isHidden());
    QSettings().setValue(QStringLiteral("walk/keepPrevious"), true);

    // A name the writer takes whose copy's name it would refuse: no copy, and
    // the status line says why, also once the walk has finished.
    const QString Long =
        FFiles.filePath(QString(255 - FFiles.path().size() - 5, u'x') + QStringLiteral(".csv"));
    QVERIFY(Walk(*Form, Long));
    QVERIFY(Walk(*Form, Long));
    QVERIFY(!QFile::exists(TPreviousExport::NameFor(Long)));
    QVERIFY(Form->LabelChanges->isVisible());
    QVERIFY2(Form->LabelChanges->text().startsWith(
                 QStringLiteral("The file replaced is not kept: Cannot write the file")) &&
                 Form->LabelChanges->text().contains(QStringLiteral("the path is too long")),
             qPrintable(Form->LabelChanges->text()));

    // Stopped at its first item page: its journal waits to be picked up.
    QVERIFY(Walk(*Form, File, true));
    // That Start replaced a finished export, and kept it.
    QVERIFY(QFile::remove(Previous));
    // A Start over it asks first; told to end it, it keeps the stopped walk's
    // lines beside the file, and no previous export: the file was none.
    FBoxes->AnswerButton = QStringLiteral("EndButton");
    QVERIFY(Walk(*Form, File));
    QCOMPARE(FBoxes->WaitForBox().Buttons.size(), 2);
    FBoxes->AnswerButton.clear();
    QVERIFY(!QFile::exists(Previous));
    QVERIFY(QFile::exists(TWalkSession::UnfinishedNameFor(File)));
    QVERIFY(Form->LabelChanges->isHidden());
}

// A walk stopped and picked up with 続行 is the walk its Start began: the file
// that Start kept is what it is compared with.
void TTestChanges::keptAcrossStopAndContinue()
{
    std::unique_ptr<TFormMain> Form = OpenWindow(FOffice);
    QVERIFY(Form);
    const QString File = FFiles.filePath(QStringLiteral("continued.csv"));
    QVERIFY(Walk(*Form, File));
    const QByteArray First = ReadFile(File);
    QVERIFY(FOffice.Change(9, QStringLiteral("price"), QStringLiteral("9")));

    QVERIFY(Walk(*Form, File, true));
    QCOMPARE(Form->LabelChanges->text(),
             QStringLiteral("The file replaced is kept as continued.previous.csv."));
    Form->ActionPlayContinue->trigger();
    QVERIFY(WaitUntil(
        [&] { return Form->RMSItemWalk()->RunState() == TRMSItemWalk::TRunState::Finished; },
        WalkLimit));
    QCOMPARE(ReadFile(TPreviousExport::NameFor(File)), First);
    QCOMPARE(Form->LabelChanges->text(),
             QStringLiteral("<a href=\"changes\">Since the previous export: 0 added, 0 removed, "
                            "1 changed</a>"));
}

// A file another program holds still fails Start: the copy takes the writer's
// locks first, so neither the file nor its copy comes to be.
void TTestChanges::lockedFileFailsStart()
{
    std::unique_ptr<TFormMain> Form = OpenWindow(FOffice);
    QVERIFY(Form);
    const QString File = FFiles.filePath(QStringLiteral("locked.csv"));
    QVERIFY(Walk(*Form, File));
    const QByteArray Before = ReadFile(File);
    const TForeignLock Lock(File, TForeignLock::TKind::RecordLock);
    QVERIFY(Lock.IsHeld());
    QVERIFY(OpenPage(*Form, FOffice.FirstListURL()));
    ChooseSaveFile(*Form, File);
    Form->ActionPlayStart->trigger();
    const TMessageBoxCatcher::TBox Box = FBoxes->WaitForBox();
    QVERIFY2(Box.Text.contains(QStringLiteral("another program is using it")) &&
                 Box.Text.contains(File),
             qPrintable(Box.Text));
    QCOMPARE(ReadFile(File), Before);
    QVERIFY(!QFile::exists(TPreviousExport::NameFor(File)));
}

ORVANTA_GUI_TEST_MAIN(TTestChanges)
#include "tst_changes.moc"
