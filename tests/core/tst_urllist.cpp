/*
 * Checks a list that hands out URLs in collation order, treats spellings differing in letter case
 * alone as one URL, and keeps finished URLs out until it is cleared. Small cases pin down order,
 * duplicates, empty URLs and the choice of locale. Property tests then compare pairs of random
 * texts, and a long random run sets the list against a plain linear model. Table tests take their
 * rows from the function of the same name ending in _data. Each test builds its own lists and
 * collations, so the process environment, which one test changes, is the state they share.
 */
#include "RMSItemListPage/URLList.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace orvanta;

// The class is declared in this source file, so the moc output has to be included at its end for
// the meta-object code to be built.
class TestURLList final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data before the slot it is named after and does not count it
    // as a test. Renaming one without the other leaves the test without its columns.
    void visitOrder_data();
    void visitOrder();
    void emptyList();
    void emptyURLWaits();
    void finishedStayOut();
    void clearAllowsRevisit();
    void laterSmallerURLComesFirst();
    void localeDecidesOrder_data();
    void localeDecidesOrder();
    void localeFromEnvironment_data();
    void localeFromEnvironment();
    void comparisonIsStrictWeakOrder();
    void asciiKeysOrderLikeCollationKeys_data();
    void asciiKeysOrderLikeCollationKeys();
    void randomOperationsMatchModel_data();
    void randomOperationsMatchModel();
};

namespace {

// Adds AURLs (one by one when AOneByOne, else as one array) and returns every
// URL in the order FinishFirstUrl hands them out.
QStringList Walk(TURLList& AList, const QStringList& AURLs, bool AOneByOne)
{
    // Both ways of adding must lead to the same walk, so callers can run one table through each.
    if (AOneByOne) {
        for (const QString& URL : AURLs)
            AList.Add(URL);
    } else {
        AList.Add(AURLs);
    }
    QStringList Visited;
    // IsEmpty has to decide the end, since an empty string is a valid waiting URL and would stop a
    // loop that tested GetFirstURL. The loop ends because each FinishFirstUrl takes one URL out of
    // the waiting ones.
    while (!AList.IsEmpty()) {
        Visited.append(AList.GetFirstURL());
        AList.FinishFirstUrl();
    }
    return Visited;
}

} // namespace

void TestURLList::visitOrder_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("visited");

    const QString Base = QStringLiteral("https://shop.example/rms/list?");
    QStringList Many;
    // Page numbers from 1000 to 1299 all have four digits, so comparing digit by digit gives the
    // numeric order and Many is already the expected walk.
    for (int Page = 1000; Page < 1300; ++Page)
        Many.append(Base + QStringLiteral("p=%1").arg(Page));
    // The capitals come after all 300 originals, so each one must be matched against an entry
    // already waiting. If any search missed, the walk would be longer than Many.
    QStringList ManyAdded = Many;
    for (const QString& URL : Many)
        ManyAdded.append(URL.toUpper());
    struct TCase {
        const char* name;
        QStringList added;
        QStringList visited;
    };
    const TCase Cases[] = {
        {"letter-case duplicate keeps first form",
         {u"https://x/item?id=1"_qs, u"https://x/Item?id=1"_qs, u"HTTPS://X/ITEM?ID=1"_qs},
         {u"https://x/item?id=1"_qs}},
        {"upper-case form offered first stays",
         {u"https://x/Item?id=1"_qs, u"https://x/item?id=1"_qs},
         {u"https://x/Item?id=1"_qs}},
        {"page=a before page=B", {Base + u"page=B", Base + u"page=a"},
         {Base + u"page=a", Base + u"page=B"}},
        {"digits one by one: p=10 before p=2", {Base + u"p=2", Base + u"p=10"},
         {Base + u"p=10", Base + u"p=2"}},
        {"empty URL sorts first", {Base + u"p=1", QString()}, {QString(), Base + u"p=1"}},
        {"same URL twice enters once", {Base + u"p=1", Base + u"p=1"}, {Base + u"p=1"}},
        {"full-width and half-width stay distinct", {u"https://x/?q=\uff41"_qs, u"https://x/?q=a"_qs},
         {u"https://x/?q=a"_qs, u"https://x/?q=\uff41"_qs}},
        {"full-width letter case is ignored", {u"https://x/?q=\uff41"_qs, u"https://x/?q=\uff21"_qs},
         {u"https://x/?q=\uff41"_qs}},
        {"hiragana and katakana stay distinct", {u"https://x/?q=\u30a2"_qs, u"https://x/?q=\u3042"_qs},
         {u"https://x/?q=\u3042"_qs, u"https://x/?q=\u30a2"_qs}},
        {"no trimming or decoding", {u" https://x/a"_qs, u"https://x/a"_qs, u"https://x/%61"_qs},
         {u" https://x/a"_qs, u"https://x/%61"_qs, u"https://x/a"_qs}},
        {"empty array changes nothing", {}, {}},
        // More than one block of waiting addresses: the search must find the
        // block that holds an equal key, not only the block after it.
        {"300 addresses, then the same 300 in capitals", ManyAdded, Many},
    };
    // Each case runs under both locales with the same expected walk, so a new case needs an order
    // on which Japanese and English collation agree.
    for (const char* Locale : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
        for (const TCase& Case : Cases) {
            // The tag is built here rather than by addRow's format, in which GCC's
            // Release analysis takes a name for a possible null pointer.
            const QByteArray Tag = QByteArray(Locale) + ", " + Case.name;
            QTest::newRow(Tag.constData())
                << QString::fromLatin1(Locale) << Case.added << Case.visited;
        }
    }
}

void TestURLList::visitOrder()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, added);
    QFETCH(QStringList, visited);

    const auto Collation = std::make_shared<const TURLCollation>(locale);
    for (const bool OneByOne : {true, false}) {
        // A fresh list is needed for each way of adding: the URLs finished by the first walk would
        // be refused in the second, which would then come out empty.
        TURLList List(Collation);
        // The strings are compared exactly, so this also checks which spelling was kept. A list
        // that replaced the first form by a later one would fail, although the collation calls the
        // two equal.
        QCOMPARE(Walk(List, added, OneByOne), visited);
    }
}

void TestURLList::emptyList()
{
    TURLList List(std::make_shared<const TURLCollation>(u"en_US"_qs));
    QVERIFY(List.IsEmpty());
    QCOMPARE(List.GetFirstURL(), QString());
    // Finishing with nothing waiting must be harmless and must not count as a finished URL.
    List.FinishFirstUrl();
    QVERIFY(List.IsEmpty());
    QCOMPARE(List.FinishedCount(), 0);
}

void TestURLList::emptyURLWaits()
{
    TURLList List(std::make_shared<const TURLCollation>(u"en_US"_qs));
    List.Add(QString());
    // GetFirstURL gives an empty string both here and for an empty list, so IsEmpty is what tells
    // the two apart.
    QVERIFY(!List.IsEmpty());
    QVERIFY(List.GetFirstURL().isEmpty());
    List.FinishFirstUrl();
    QVERIFY(List.IsEmpty());
    // Once finished, the empty URL is refused like any other.
    List.Add(QString());
    QVERIFY(List.IsEmpty());
}

void TestURLList::finishedStayOut()
{
    TURLList List(std::make_shared<const TURLCollation>(u"ja_JP"_qs));
    List.Add(u"https://x/item?id=1"_qs);
    List.FinishFirstUrl();
    QVERIFY(List.IsEmpty());
    QCOMPARE(List.FinishedCount(), 1);

    // One entry repeats the finished URL exactly and the other differs in letter case, so the
    // check against finished URLs must use the same equality as the one against waiting URLs.
    List.Add(QStringList{u"https://x/item?id=1"_qs, u"https://x/ITEM?ID=1"_qs});
    QVERIFY(List.IsEmpty());
    QCOMPARE(List.FinishedCount(), 1);
}

void TestURLList::clearAllowsRevisit()
{
    TURLList List(std::make_shared<const TURLCollation>(u"ja_JP"_qs));
    List.Add(QStringList{u"https://x/1"_qs, u"https://x/2"_qs});
    List.FinishFirstUrl();
    // At this point one URL is finished and one waits, so Clear is tested on both groups at once.
    List.Clear();
    QVERIFY(List.IsEmpty());
    QCOMPARE(List.FinishedCount(), 0);

    // Had Clear kept the finished group, this URL would be refused and GetFirstURL would return an
    // empty string.
    List.Add(u"https://x/1"_qs);
    QCOMPARE(List.GetFirstURL(), u"https://x/1"_qs);
}

void TestURLList::laterSmallerURLComesFirst()
{
    TURLList List(std::make_shared<const TURLCollation>(u"en_US"_qs));
    List.Add(u"https://x/p=5"_qs);
    List.Add(u"https://x/p=7"_qs);
    List.FinishFirstUrl();
    // p=3 sorts before p=5, which is already finished, and must still be handed out next. The
    // order holds among the waiting URLs, not over the whole run, so p=3 and p=7 now wait.
    List.Add(u"https://x/p=3"_qs);
    QCOMPARE(List.GetFirstURL(), u"https://x/p=3"_qs);
    QCOMPARE(List.WaitingCount(), 2);
}

void TestURLList::localeDecidesOrder_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("visited");

    // Swedish sorts a-umlaut after z; English sorts it with a.
    QTest::newRow("en_US") << u"en_US"_qs << QStringList{u"https://x/\u00e4"_qs, u"https://x/z"_qs};
    QTest::newRow("sv_SE") << u"sv_SE"_qs << QStringList{u"https://x/z"_qs, u"https://x/\u00e4"_qs};
}

void TestURLList::localeDecidesOrder()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, visited);

    TURLList List(std::make_shared<const TURLCollation>(locale));
    // z is added first, so the English row passes only if the list reorders the two, while the
    // Swedish row needs them left as they came.
    QCOMPARE(Walk(List, {u"https://x/z"_qs, u"https://x/\u00e4"_qs}, true), visited);
}

void TestURLList::localeFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcCollate");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("locale");

    // An empty QByteArray stands for a variable that is not set. Each row removes the winner of
    // the row before, which shows the next variable taking over.
    QTest::newRow("LC_ALL wins") << "sv_SE.UTF-8"_qba << "en_US.UTF-8"_qba << "ja_JP.UTF-8"_qba
                                 << u"sv_SE.UTF-8"_qs;
    QTest::newRow("then LC_COLLATE") << QByteArray() << "en_US.UTF-8"_qba << "ja_JP.UTF-8"_qba
                                     << u"en_US.UTF-8"_qs;
    QTest::newRow("then LANG") << QByteArray() << QByteArray() << "ja_JP.UTF-8"_qba
                               << u"ja_JP.UTF-8"_qs;
    QTest::newRow("none: root") << QByteArray() << QByteArray() << QByteArray() << QString();
}

void TestURLList::localeFromEnvironment()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcCollate);
    QFETCH(QByteArray, lang);
    QFETCH(QString, locale);

    // The environment belongs to the whole process and is not restored afterwards. Tests that need
    // a certain locale therefore name it when they build their collation.
    const auto Set = [](const char* AName, const QByteArray& AValue) {
        if (AValue.isEmpty())
            qunsetenv(AName);
        else
            qputenv(AName, AValue);
    };
    Set("LC_ALL", lcAll);
    Set("LC_COLLATE", lcCollate);
    Set("LANG", lang);
    // The rows run in one process, so a default remembered from the first row would fail in the
    // second. The name is expected as the variable gives it, with its .UTF-8 ending.
    QCOMPARE(TURLCollation::UserDefault()->LocaleName(), locale);
    // A list made now uses that locale.
    TURLList List;
    QCOMPARE(List.Collation().LocaleName(), locale);
}

void TestURLList::comparisonIsStrictWeakOrder()
{
    // Texts built from pieces that collations like to treat alike: case, width,
    // kana type, digits, punctuation, accents.
    const QStringList Pieces = {u"a"_qs,      u"A"_qs,      u"\uff41"_qs, u"\uff21"_qs, u"\u3042"_qs,
                                u"\u30a2"_qs, u"\uff71"_qs, u"1"_qs,      u"10"_qs,     u"\uff11"_qs,
                                u"-"_qs,      u"&"_qs,      u"e"_qs,      u"\u00e9"_qs, u"\u00c9"_qs,
                                u"ss"_qs,     u"\u00df"_qs, u" "_qs,      u"?"_qs,      u"\u0130"_qs};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator Random(42);
    QStringList Texts;
    for (int i = 0; i < 300; ++i) {
        QString Text;
        // The upper bound is exclusive, so a text has one to three pieces. Such short texts make
        // repeats and pairs differing in case alone likely.
        const int Length = Random.bounded(1, 4);
        for (int j = 0; j < Length; ++j)
            Text += Pieces[Random.bounded(Pieces.size())];
        Texts.append(Text);
    }

    for (const char* Locale : {"ja_JP", "en_US", "tr_TR"}) {
        const TURLCollation Collation(QString::fromLatin1(Locale));
        QStringList Sorted = Texts;
        // std::sort requires a strict weak order, and a comparison that breaks it makes the sort
        // itself undefined.
        std::sort(Sorted.begin(), Sorted.end(), [&](const QString& A, const QString& B) {
            return Collation.Compare(A, B) < 0;
        });
        for (qsizetype i = 0; i < Sorted.size(); ++i) {
            // Comparing neighbours would not reveal a broken transitivity, so each entry is
            // compared with all that follow it. Starting at i includes the entry itself, which
            // must compare equal.
            for (qsizetype j = i; j < Sorted.size(); ++j) {
                const int Order = Collation.Compare(Sorted[i], Sorted[j]);
                QVERIFY2(Order <= 0, qPrintable(Sorted[i] + u" / " + Sorted[j]));
                // The swapped call must return the exact negative, not merely a value of the
                // opposite sign.
                QCOMPARE(Collation.Compare(Sorted[j], Sorted[i]), -Order);
                // Equal exactly when the texts differ in letter case alone.
                QCOMPARE(Order == 0, Sorted[i].toCaseFolded() == Sorted[j].toCaseFolded());
            }
        }
    }
}

void TestURLList::asciiKeysOrderLikeCollationKeys_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("asciiKeys");

    QTest::newRow("root") << QString() << true;
    QTest::newRow("ja_JP") << u"ja_JP.UTF-8"_qs << true;
    QTest::newRow("en_US") << u"en_US.UTF-8"_qs << true;
    QTest::newRow("tr_TR") << u"tr_TR.UTF-8"_qs << true;
    // Danish sorts "aa" as one letter after z: ASCII is not collated letter by letter.
    QTest::newRow("da_DK") << u"da_DK.UTF-8"_qs << false;
    // Czech sorts "ch" as one letter after h.
    QTest::newRow("cs_CZ") << u"cs_CZ.UTF-8"_qs << false;
}

void TestURLList::asciiKeysOrderLikeCollationKeys()
{
    QFETCH(QString, locale);
    QFETCH(bool, asciiKeys);

    const TURLCollation Collation(locale);
    // The flag states whether the locale orders ASCII text letter by letter. The order checks
    // below run for both values, so locales without these keys must give the same agreement.
    QCOMPARE(Collation.HasASCIIKeys(), asciiKeys);

    // Every ASCII code unit, controls included, in short texts that differ late.
    QRandomGenerator Random(7);
    // These fixed texts hold the letter pairs that some locales sort as one letter, next to single
    // letters they could be misplaced against.
    QStringList Texts{u"aa"_qs, u"z"_qs, u"ch"_qs, u"c"_qs, u"d"_qs, u"ll"_qs, u"l"_qs, u"m"_qs};
    for (int i = 0; i < 400; ++i) {
        QString Text = u"https://x/?"_qs;
        // Zero to four characters follow the common start. With none added, several texts are
        // identical, which also tests equal keys.
        const int Length = Random.bounded(0, 5);
        for (int j = 0; j < Length; ++j)
            Text += QChar(static_cast<char16_t>(Random.bounded(0, 0x80)));
        Texts.append(Text);
    }
    for (const QString& A : Texts) {
        const TURLCollation::TKey KeyA = Collation.Key(A);
        const TURLCollation::TKey CollationKeyA = Collation.CollationKey(A);
        // The inner loop covers the full list again, so each pair is compared in both directions.
        for (const QString& B : Texts) {
            const int Fast = Collation.CompareKeys(KeyA, Collation.Key(B));
            const int Full = Collation.CompareKeys(CollationKeyA, Collation.CollationKey(B));
            // A key from Key must also compare correctly with one from CollationKey, because a
            // list can hold both forms side by side.
            const int Mixed = Collation.CompareKeys(KeyA, Collation.CollationKey(B));
            if (Fast != Full || Mixed != Full)
                QFAIL(qPrintable(u"\"" + A + u"\" / \"" + B + u"\": " + QString::number(Fast) +
                                 u" " + QString::number(Mixed) + u" " + QString::number(Full)));
        }
    }
}

void TestURLList::randomOperationsMatchModel_data()
{
    QTest::addColumn<QStringList>("pool");

    // Long shared beginnings, as in a walk; then texts that also mix the two key
    // forms and shorten the shared beginning as the run goes.
    QStringList Walk;
    // 7919 shares no factor with 1000, so the 700 ids are all different but come in scattered
    // order: 0, 919, 838 and so on. Every third URL has its query ending in capitals.
    for (int i = 0; i < 700; ++i)
        Walk.append(u"https://shop.example/rms/item/edit?id="_qs + QString::number(i * 7919 % 1000) +
                    (i % 3 ? u"&mode=edit"_qs : u"&MODE=EDIT"_qs));
    QStringList Mixed = Walk.mid(0, 300);
    // i % 150 gives each of these ids twice, so the pool holds exact duplicates. The second
    // address begins with http: instead of https:, which cuts the beginning shared with the others
    // down to http.
    for (int i = 0; i < 300; ++i) {
        Mixed.append(u"https://shop.example/rms/商品?id="_qs + QString::number(i % 150));
        Mixed.append(u"http://other.example/"_qs + QString::number(i) + u"/pａge"_qs);
    }
    // The empty URL shares no beginning with the others, the extreme case for keys that rely on
    // one.
    Mixed.append(QString());
    QTest::newRow("shared beginning") << Walk;
    QTest::newRow("mixed forms") << Mixed;
}

void TestURLList::randomOperationsMatchModel()
{
    QFETCH(QStringList, pool);

    // The model: two plain vectors searched linearly with the comparison itself.
    const auto Collation = std::make_shared<const TURLCollation>(u"ja_JP"_qs);
    // The list and the model use the same collation object, so this test checks searching,
    // ordering and bookkeeping. A wrong collation would mislead both alike.
    TURLList List(Collation);
    QStringList Waiting;
    QStringList Finished;
    const auto Holds = [&](const QStringList& AList, const QString& AURL) {
        return std::any_of(AList.begin(), AList.end(),
                           [&](const QString& AEntry) { return Collation->Equal(AEntry, AURL); });
    };

    QRandomGenerator Random(11);
    // Of 100 steps about 55 add, 20 finish the first URL, 20 finish by value, 4 read ahead and 1
    // clears. Clearing must stay rare, or the list would never grow long.
    for (int Step = 0; Step < 4000; ++Step) {
        const int Operation = Random.bounded(100);
        if (Operation < 55) {
            const QString URL = pool[Random.bounded(pool.size())];
            // Decided before the model changes, since inserting the URL first would make it look
            // like a duplicate.
            const bool Entered = !Holds(Waiting, URL) && !Holds(Finished, URL);
            if (Entered) {
                Waiting.insert(std::upper_bound(Waiting.begin(), Waiting.end(), URL,
                                                [&](const QString& A, const QString& B) {
                                                    return Collation->Compare(A, B) < 0;
                                                }),
                               URL);
            }
            QCOMPARE(List.Add(URL), Entered);
        } else if (Operation < 75) {
            // The model skips an empty list, but FinishFirstUrl is called regardless, so finishing
            // with nothing waiting is tested here too.
            if (!Waiting.isEmpty())
                Finished.append(Waiting.takeFirst());
            List.FinishFirstUrl();
        } else if (Operation < 95) {
            // By value, anywhere in the list, and URLs that do not wait at all.
            const QString URL = Random.bounded(2) && !Waiting.isEmpty()
                                    ? Waiting[Random.bounded(Waiting.size())]
                                    : pool[Random.bounded(pool.size())];
            const auto At = std::find_if(Waiting.begin(), Waiting.end(), [&](const QString& AEntry) {
                return Collation->Equal(AEntry, URL);
            });
            const bool Waits = At != Waiting.end();
            if (Waits) {
                // The entry is copied before erase, which invalidates the iterator. It is the
                // waiting spelling that moves, and it may differ in case from the URL asked for.
                Finished.append(*At);
                Waiting.erase(At);
            }
            QCOMPARE(List.FinishURL(URL), Waits);
        } else if (Operation < 99) {
            // Count runs from 0 to 199 and may exceed the number waiting. mid then returns what
            // there is, and GetFirstURLs must do the same.
            const qsizetype Count = Random.bounded(200);
            QCOMPARE(List.GetFirstURLs(Count), Waiting.mid(0, Count));
        } else {
            Waiting.clear();
            Finished.clear();
            List.Clear();
        }
        // Checking after each step catches a fault at the operation that caused it. It also shows
        // that reading ahead and refused additions leave the counts unchanged.
        QCOMPARE(List.IsEmpty(), Waiting.isEmpty());
        QCOMPARE(List.WaitingCount(), Waiting.size());
        QCOMPARE(List.FinishedCount(), Finished.size());
        // value(0) returns an empty string when nothing waits, the same answer GetFirstURL gives,
        // where indexing would be out of range.
        QCOMPARE(List.GetFirstURL(), Waiting.value(0));
    }
}

QTEST_GUILESS_MAIN(TestURLList)
#include "tst_urllist.moc"
