#include "Errors.h"
#include "FakeWebBrowser.h"
#include "ForeignLock.h"
#include "RMSItemListPage.h"
#include "RMSItemPageList.h"
#include "WebBrowserUrils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace orvanta;
using orvanta::test::TForeignLock;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString Site = u"https://backoffice.example/"_s;

QString ListURL(int APage) {
    return Site + u"list?p=%1"_s.arg(APage);
}

QString ItemURL(int AId) {
    return Site + u"item/edit?shop=7&id=%1"_s.arg(AId);
}

TRMSItemPage ItemRecord(int AId) {
    TRMSItemPage Record;
    Record.mng_number = u"tea-%1"_s.arg(AId);
    Record.item_name = u"特選 緑茶, %1袋"_s.arg(AId);
    Record.price = QString::number(1000 + AId);
    return Record;
}

QByteArray LineBytes(int AId) {
    return ItemRecord(AId).ToCSV().toUtf8() + "\r\n";
}

// An item-list page as the back-office writes it: pager links in a "select"
// span, edit links with "&" escaped.
QString ListHTML(const QStringList& AListLinks, const QList<int>& AItemIds) {
    QString HTML = u"<html><head><title>商品一覧</title></head><body><div class=\"pager\">"_s;
    for (const QString& Link : AListLinks)
        HTML += u"<span class=\"select\"><a href=\"%1\">next</a></span>"_s.arg(Link);
    HTML += u"</div><table>"_s;
    for (const int Id : AItemIds)
        HTML += u"<tr><td>%1</td><td><a href=\"%2\">変更</a></td></tr>"_s.arg(Id).arg(
            QString(ItemURL(Id)).replace(u"&"_s, u"&amp;"_s));
    return HTML + u"</table></body></html>"_s;
}

QByteArray ReadFile(const QString& APath) {
    QFile File(APath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

} // namespace

class TestWalk final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void wholeWalk();
    void stepsReturnThemselvesOrANewState();
    void startPageEndsAtOnce_data();
    void startPageEndsAtOnce();
    void notificationForAnotherPage();
    void twoNotificationsForOneRequest();
    void sinkFailsOnce();
    void navigateFails();
    void requestedListPageWithoutLinks_data();
    void requestedListPageWithoutLinks();
    void writerGoesWithTheLastState();

private:
    // What the window does at Start: a new writer and item-list state for the page
    // shown, and the first step run at once.
    void Start();
    // One notification for the page requested last, as the window delivers it.
    void Notify();
    // Delivers a notification per navigation until the walk ends.
    void RunToEnd();
    QByteArray StartBytes() const;

    std::unique_ptr<QTemporaryDir> FDir;
    QString FFileName;
    std::unique_ptr<test::TFakeWebBrowser> FBrowser;
    std::unique_ptr<TURLList> FItemListPageURLList;
    std::unique_ptr<TURLList> FItemPageURLList;
    std::weak_ptr<TRMSItemPageList> FWriter; // the window's pointer does not keep it
    std::shared_ptr<IWebBrowserState> FWebBrowserState;
};

void TestWalk::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FFileName = FDir->filePath(u"items.csv"_s);
    FBrowser = std::make_unique<test::TFakeWebBrowser>();
    const auto Collation = std::make_shared<const TURLCollation>(u"ja_JP"_s);
    FItemListPageURLList = std::make_unique<TURLList>(Collation);
    FItemPageURLList = std::make_unique<TURLList>(Collation);
    for (int Id = 1; Id <= 9; ++Id)
        FBrowser->AddPage(ItemURL(Id), test::MakeItemDocument(QString(), ItemRecord(Id)));
}

void TestWalk::cleanup() {
    FWebBrowserState.reset();
}

void TestWalk::Start() {
    const auto Writer = std::make_shared<TRMSItemPageList>(FFileName);
    Writer->WriteBOM();
    FWriter = Writer;
    FItemListPageURLList->Clear();
    FItemPageURLList->Clear();
    FItemListPageURLList->Add(GetDocumentURL(*FBrowser));
    FWebBrowserState =
        std::make_shared<TWebBrowserLoadItemList>(*FItemListPageURLList, *FItemPageURLList, Writer);
    FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser);
}

void TestWalk::Notify() {
    QVERIFY(FBrowser->LoadRequested());
    FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser);
}

void TestWalk::RunToEnd() {
    for (int Steps = 0; FWebBrowserState && Steps < 1000; ++Steps)
        Notify();
    QVERIFY(!FWebBrowserState);
    QVERIFY(!FBrowser->HasPending);
}

QByteArray TestWalk::StartBytes() const {
    return "\xEF\xBB\xBF" + TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
}

void TestWalk::wholeWalk() {
    // Page 1 links to itself in another letter case; item 2 is on pages 1 and 2;
    // page 3 links to page 2 in capitals; page 3 is linked from two pages.
    FBrowser->AddPage(
        ListURL(1),
        test::MakeHTMLDocument(
            QString(), ListHTML({Site + u"LIST?p=1"_s, ListURL(3), ListURL(2)}, {3, 1, 2})));
    FBrowser->AddPage(
        ListURL(2), test::MakeHTMLDocument(QString(), ListHTML({ListURL(1), ListURL(3)}, {2, 4})));
    FBrowser->AddPage(
        ListURL(3),
        test::MakeHTMLDocument(QString(), ListHTML({ListURL(1), Site + u"List?P=2"_s}, {5})));
    FBrowser->Navigate(ListURL(1));
    QVERIFY(FBrowser->LoadRequested());
    FBrowser->Navigations.clear();

    Start();
    RunToEnd();

    const QStringList Expected = {ItemURL(1), ItemURL(2), ItemURL(3), ListURL(2),
                                  ItemURL(4), ListURL(3), ItemURL(5)};
    QCOMPARE(FBrowser->Navigations, Expected);
    QCOMPARE(ReadFile(FFileName), StartBytes() + LineBytes(1) + LineBytes(2) + LineBytes(3) +
                                      LineBytes(4) + LineBytes(5));
    QCOMPARE(FItemListPageURLList->FinishedCount(), 3);
    QCOMPARE(FItemPageURLList->FinishedCount(), 5);
}

void TestWalk::stepsReturnThemselvesOrANewState() {
    // List page 1 has no items and leads to page 2, which holds items 1 and 2.
    FBrowser->AddPage(ListURL(1), test::MakeHTMLDocument(QString(), ListHTML({ListURL(2)}, {})));
    FBrowser->AddPage(ListURL(2), test::MakeHTMLDocument(QString(), ListHTML({}, {1, 2})));
    FBrowser->Navigate(ListURL(1));
    QVERIFY(FBrowser->LoadRequested());

    Start();
    const IWebBrowserState* const ListState = FWebBrowserState.get();
    QVERIFY(ListState);
    Notify(); // page 2 → a new item state
    const std::weak_ptr<IWebBrowserState> ItemState = FWebBrowserState;
    QVERIFY(FWebBrowserState.get() != ListState);
    Notify(); // item 1 → itself
    QCOMPARE(FWebBrowserState.get(), ItemState.lock().get());
    QCOMPARE(FWebBrowserState.use_count(), 1);
    Notify(); // item 2 → the walk is over
    QVERIFY(!FWebBrowserState);
    QVERIFY(ItemState.expired());
}

void TestWalk::startPageEndsAtOnce_data() {
    QTest::addColumn<bool>("hasDocument");
    QTest::newRow("page without links") << true;
    QTest::newRow("no document") << false;
}

void TestWalk::startPageEndsAtOnce() {
    QFETCH(bool, hasDocument);
    if (hasDocument)
        FBrowser->Show(std::make_shared<const TDocument>(test::MakeHTMLDocument(
            ListURL(1), u"<html><body><a href=\"x\">一覧</a></body></html>"_s)));

    Start();
    QVERIFY(!FWebBrowserState);
    QVERIFY(FBrowser->Navigations.isEmpty());
    QVERIFY(FItemListPageURLList->IsEmpty());
    QCOMPARE(FItemListPageURLList->FinishedCount(), 1);
    QCOMPARE(ReadFile(FFileName).size(), 959);
    QVERIFY(FWriter.expired());
}

void TestWalk::notificationForAnotherPage() {
    FBrowser->Show(std::make_shared<const TDocument>(
        test::MakeHTMLDocument(ListURL(1), ListHTML({}, {1, 2}))));
    Start();
    QCOMPARE(FBrowser->Navigations, QStringList{ItemURL(1)});

    // The user opens item 9 by hand before item 1 has loaded: it is read in the
    // place of item 1, which counts as visited.
    FBrowser->HasPending = false;
    FBrowser->Show(
        std::make_shared<const TDocument>(test::MakeItemDocument(ItemURL(9), ItemRecord(9))));
    FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser);
    QCOMPARE(FBrowser->Navigations, (QStringList{ItemURL(1), ItemURL(2)}));

    RunToEnd();
    QCOMPARE(ReadFile(FFileName), StartBytes() + LineBytes(9) + LineBytes(2));
}

void TestWalk::twoNotificationsForOneRequest() {
    FBrowser->Show(std::make_shared<const TDocument>(
        test::MakeHTMLDocument(ListURL(1), ListHTML({}, {1, 2, 3}))));
    Start();
    Notify(); // item 1 loaded; item 2 requested

    // A second notification for the same load: item 2 counts as loaded, and the
    // page still shown (item 1) is read in its place.
    FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser);
    QCOMPARE(FBrowser->Navigations, (QStringList{ItemURL(1), ItemURL(2), ItemURL(3)}));

    RunToEnd();
    QCOMPARE(ReadFile(FFileName), StartBytes() + LineBytes(1) + LineBytes(1) + LineBytes(3));
}

void TestWalk::sinkFailsOnce() {
    FBrowser->Show(std::make_shared<const TDocument>(
        test::MakeHTMLDocument(ListURL(1), ListHTML({}, {1, 2, 3}))));
    Start();
    QVERIFY(FBrowser->LoadRequested()); // item 1 is shown
    const IWebBrowserState* const State = FWebBrowserState.get();
    {
        TForeignLock Lock(FFileName);
        QVERIFY(Lock.IsHeld());
        try {
            FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser);
            QFAIL("the step went on past a file that could not be written");
        } catch (const EFileError& Error) {
            QVERIFY2(Error.Message().contains(FFileName), qPrintable(Error.Message()));
        }
    }
    // The walk rests: the state is kept, item 1 is visited, nothing was requested.
    QCOMPARE(FWebBrowserState.get(), State);
    QCOMPARE(FBrowser->Navigations, QStringList{ItemURL(1)});
    QCOMPARE(FItemPageURLList->FinishedCount(), 1);
    QCOMPARE(FItemPageURLList->GetFirstURL(), ItemURL(2));
    QCOMPARE(ReadFile(FFileName), StartBytes());

    // The next notification (the user reloads item 1) is taken for item 2.
    FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser);
    QCOMPARE(FBrowser->Navigations, (QStringList{ItemURL(1), ItemURL(3)}));
    RunToEnd();
    QCOMPARE(ReadFile(FFileName), StartBytes() + LineBytes(1) + LineBytes(3));
}

void TestWalk::navigateFails() {
    FBrowser->AddPage(ListURL(2), test::MakeHTMLDocument(QString(), ListHTML({}, {3})));
    FBrowser->Show(std::make_shared<const TDocument>(
        test::MakeHTMLDocument(ListURL(1), ListHTML({ListURL(2)}, {1}))));

    // In the list step: the chosen item stays waiting, the links found stay entered.
    FBrowser->FailNavigations = 1;
    QVERIFY_THROWS_EXCEPTION(EOrvantaError, Start());
    QVERIFY(FWebBrowserState);
    QCOMPARE(FItemPageURLList->GetFirstURL(), ItemURL(1));
    QCOMPARE(FItemListPageURLList->GetFirstURL(), ListURL(2));
    QCOMPARE(FItemListPageURLList->FinishedCount(), 1);
    QVERIFY(FBrowser->Navigations.isEmpty());

    // Another notification (page 2, opened by hand) goes to the same list state.
    FBrowser->Show(
        std::make_shared<const TDocument>(test::MakeHTMLDocument(ListURL(2), ListHTML({}, {3}))));
    FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser);
    QCOMPARE(FBrowser->Navigations, QStringList{ItemURL(1)});

    // In an item step: item 1 is written and item 3 stays waiting.
    FBrowser->FailNavigations = 1;
    QVERIFY(FBrowser->LoadRequested());
    const IWebBrowserState* const State = FWebBrowserState.get();
    QVERIFY_THROWS_EXCEPTION(EOrvantaError,
                             FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser));
    QCOMPARE(FWebBrowserState.get(), State);
    QCOMPARE(FItemPageURLList->GetFirstURL(), ItemURL(3));

    FBrowser->Show(
        std::make_shared<const TDocument>(test::MakeItemDocument(ItemURL(3), ItemRecord(3))));
    FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser);
    QVERIFY(!FWebBrowserState);
    QCOMPARE(ReadFile(FFileName), StartBytes() + LineBytes(1) + LineBytes(3));
}

void TestWalk::requestedListPageWithoutLinks_data() {
    QTest::addColumn<bool>("hasDocument");
    QTest::addColumn<QString>("shownURL");
    QTest::addColumn<QString>("html");
    QTest::newRow("error page of a failed load")
        << true << ListURL(2)
        << u"<html><body><h1>This site can't be reached</h1><a href=\"#\">Reload</a>"
           u"</body></html>"_s;
    QTest::newRow("sign-in page after the session ended")
        << true << Site + u"login"_s
        << u"<html><body><form><input name=\"login_id\"><input name=\"passwd\"></form>"
           u"</body></html>"_s;
    QTest::newRow("no document") << false << QString() << QString();
}

void TestWalk::requestedListPageWithoutLinks() {
    QFETCH(bool, hasDocument);
    QFETCH(QString, shownURL);
    QFETCH(QString, html);
    FBrowser->Show(std::make_shared<const TDocument>(
        test::MakeHTMLDocument(ListURL(1), ListHTML({ListURL(2), ListURL(3)}, {1}))));
    Start();
    Notify(); // item 1 written; page 2 requested
    QCOMPARE(FBrowser->Navigations, (QStringList{ItemURL(1), ListURL(2)}));

    // Something else comes in place of page 2: it must not end the walk as
    // finished with pages 2 and 3 unread.
    FBrowser->HasPending = false;
    FBrowser->Show(hasDocument
                       ? std::make_shared<const TDocument>(test::MakeHTMLDocument(shownURL, html))
                       : nullptr);
    const IWebBrowserState* const State = FWebBrowserState.get();
    try {
        FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser);
        QFAIL("a requested list page without links was taken as the end of the walk");
    } catch (const EPageError& Error) {
        const QString Expected =
            hasDocument ? u"No item list can be read from the page \"%1\": it has no links to "
                          u"item-list pages or item pages."_s.arg(shownURL)
                        : u"No item list can be read: the browser shows no page."_s;
        QCOMPARE(Error.Message(), Expected);
    }
    // The walk rests in the same state with page 2 counted as visited.
    QCOMPARE(FWebBrowserState.get(), State);
    QCOMPARE(FBrowser->Navigations.size(), 2);
    QCOMPARE(FItemListPageURLList->FinishedCount(), 2);
    QCOMPARE(FItemListPageURLList->GetFirstURL(), ListURL(3));

    // The next notification, the real page 2 this time, is read for page 3.
    FBrowser->Show(std::make_shared<const TDocument>(
        test::MakeHTMLDocument(ListURL(2), ListHTML({ListURL(1)}, {2}))));
    FWebBrowserState = FWebBrowserState->DocumentComplete(*FBrowser);
    RunToEnd();
    QCOMPARE(ReadFile(FFileName), StartBytes() + LineBytes(1) + LineBytes(2));
}

void TestWalk::writerGoesWithTheLastState() {
    FBrowser->Show(std::make_shared<const TDocument>(
        test::MakeHTMLDocument(ListURL(1), ListHTML({}, {1, 2}))));
    Start();
    QVERIFY(!FWriter.expired());
    Notify();
    QVERIFY(!FWriter.expired());

    // Stop: the window drops its state, and the writer goes with it.
    FWebBrowserState.reset();
    QVERIFY(FWriter.expired());
    QCOMPARE(ReadFile(FFileName), StartBytes() + LineBytes(1));
}

QTEST_GUILESS_MAIN(TestWalk)
#include "tst_walk.moc"
