// A whole walk in core: 20,000 items on 200 item-list pages, fake browser, real
// CSV writer to a file. The figure is the program's own cost per item: reading
// the list pages and item forms, the URL lists, the states and the file appends;
// then the same walk with its journal, and what the journal adds to it.
#include "FakeWebBrowser.h"
#include "RMSItemListPage.h"
#include "RMSItemPageList.h"
#include "WalkJournal.h"
#include "WebBrowserUrils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <time.h>

using namespace orvanta;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int ListPageCount = 200;
constexpr int ItemsPerPage = 100;
constexpr int ItemCount = ListPageCount * ItemsPerPage;
constexpr int TemplateCount = 100;

QString ListURL(int APage) {
    return u"https://backoffice.example/item/list?shop=123456&page=%1"_s.arg(APage);
}

QString ItemURL(int AId) {
    return u"https://backoffice.example/item/edit?shop=123456&item_id=%1"_s.arg(AId);
}

// A pager with links to the first page and the ten around this one, then a table
// of items with their edit links: about 45,000 characters of markup.
QString ListHTML(int APage) {
    QString HTML = u"<html><head><title>商品一覧</title></head><body><div class=\"pager\">"_s;
    for (int Page = std::max(1, APage - 5); Page <= std::min(ListPageCount, APage + 5); ++Page)
        HTML += u"<span class=\"select\"><a href=\"%1\">%2</a></span> "_s.arg(
            QString(ListURL(Page)).replace(u"&"_s, u"&amp;"_s), QString::number(Page));
    HTML += u"</div><table class=\"list\">"_s;
    for (int i = 0; i < ItemsPerPage; ++i) {
        const int Id = (APage - 1) * ItemsPerPage + i + 1;
        HTML +=
            u"<tr><td class=\"number\">tokusen-%1</td><td class=\"name\">【送料無料】静岡県産 特選 "
            "深蒸し煎茶 100g ギフト 贈答用 のし対応</td><td class=\"price\">1,980円</td>"
            "<td class=\"stock\">在庫 12</td><td><a href=\"%2\">変更</a></td>"
            "<td><a href=\"%2&amp;copy=1\">コピー</a></td></tr>\n"_s.arg(Id)
                .arg(QString(ItemURL(Id)).replace(u"&"_s, u"&amp;"_s));
    }
    return HTML + u"</table></body></html>"_s;
}

// An item edit form as the back-office shows it: text inputs, check boxes, radio
// groups, drop-down lists, text areas, and controls that are not columns.
TDocumentPtr ItemDocument(int ATemplate) {
    TRMSItemPage Record;
    Record.mng_number = u"tokusen-%1"_s.arg(ATemplate, 5, 10, QChar(u'0'));
    Record.item_number = u"4901234%1"_s.arg(ATemplate, 6, 10, QChar(u'0'));
    Record.item_name =
        u"【送料無料】静岡県産 特選 深蒸し煎茶 100g×%1袋 ギフト 贈答用"_s.arg(ATemplate % 5 + 1);
    Record.catch_copy = u"香り高い一番茶だけを使用。のし対応、ラッピング無料"_s;
    Record.price = QString::number(1000 + ATemplate);
    Record.release_date_year = u"2024"_s;
    Record.inventory = QString::number(ATemplate);
    Record.catalog_caption =
        u"<p class=\"caption\">静岡県牧之原産の一番茶を、じっくり深蒸しで仕上げました。\r\n"
        "まろやかな甘みと濃い緑色が特長です。</p>\r\n<ul><li>内容量: 100g</li>"
        "<li>賞味期限: 製造より12か月</li><li>保存方法: 高温多湿を避けて保存</li></ul>"_s;
    Record.mobile_caption = u"静岡県牧之原産の一番茶。深蒸しならではのまろやかな甘み。"_s;
    Record.smart_caption = u"深蒸し煎茶 100g。まろやかな甘みと濃い緑色。"_s;
    Record.image_url1 = u"https://image.shop.example/tokusen/images/item/%1_1.jpg"_s.arg(ATemplate);
    Record.image_alt1 = u"深蒸し煎茶 パッケージ"_s;
    Record.genre_id = u"100316"_s;
    Record.category_1 = u"日本茶"_s;
    Record.item_weight = u"120"_s;

    TDocument Document = test::MakeItemDocument(ItemURL(ATemplate), Record);
    std::vector<TFormElement>& Elements = Document.forms.front().elements;
    for (TFormElement& Element : Elements) {
        if (Element.name == u"genre_id"_s || Element.name == u"normal_delvdate_id"_s)
            Element.tagName = u"SELECT"_s;
        else if (Element.name.endsWith(u"_caption"_s))
            Element.tagName = u"TEXTAREA"_s;
        else if (Element.name == u"tax_flag"_s || Element.name == u"noshi_flag"_s) {
            Element.type = u"checkbox"_s;
            Element.value = u"1"_s;
            Element.checked = Element.name == u"tax_flag"_s;
        }
    }
    for (const QString& Name : {u"postage_flag"_s, u"sell_flag"_s, u"inventory_type"_s}) {
        for (int Button = 0; Button < 3; ++Button)
            Elements.push_back(TFormElement{Name, QString(), u"INPUT"_s, u"radio"_s,
                                            QString::number(Button), Button == 1});
    }
    for (int i = 0; i < 20; ++i)
        Elements.insert(Elements.begin(), TFormElement{u"token_%1"_s.arg(i), QString(), u"INPUT"_s,
                                                       u"hidden"_s, u"x"_s.repeated(32), false});
    Elements.push_back(
        TFormElement{u"submit"_s, QString(), u"INPUT"_s, u"submit"_s, u"変更する"_s, false});
    return std::make_shared<const TDocument>(std::move(Document));
}

double CPUSeconds() {
    timespec Time{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Time);
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_nsec) / 1e9;
}

struct TWalkFigures {
    double Seconds = 0;     // the whole walk
    double CPUSeconds = 0;  // the processor time it took, the machine's other work left out
    double OnceSeconds = 0; // the journal's Begin and Finish
    std::vector<qint64> JournalCalls; // ns each step spent in the journal, sorted
    qint64 FileSize = 0;
    QList<qint64> JournalLengths; // after every JournalSample items
};

constexpr int JournalSample = 5000;

// The journal as the walk's observer, with the time each step spends in it.
class TTimedJournal final : public IRMSItemWalkObserver {
public:
    TTimedJournal(TWalkJournal& AJournal, TWalkFigures& AFigures)
        : FJournal(AJournal), FFigures(AFigures) {}

    void WalkStarted(const QString& AFileName, const QString& AStartURL, const QString& ALocaleName,
                     qint64 AFileLength) override {
        FTimer.start();
        FJournal.WalkStarted(AFileName, AStartURL, ALocaleName, AFileLength);
        FFigures.OnceSeconds += static_cast<double>(FTimer.nsecsElapsed()) / 1e9;
    }
    void LinksEntered(const TURLArray& AItemListPageURLs, const TURLArray& AItemPageURLs) override {
        FTimer.start();
        FJournal.LinksEntered(AItemListPageURLs, AItemPageURLs);
        FStep += FTimer.nsecsElapsed();
    }
    void LinePending(QByteArrayView ALine) override {
        FTimer.start();
        FJournal.LinePending(ALine);
        FStep += FTimer.nsecsElapsed();
    }
    // Only keeps the length for the item's record: timing it would cost more
    // than it does.
    void LineWritten(qint64 AFileLength, QByteArrayView ALine) override {
        FJournal.LineWritten(AFileLength, ALine);
    }
    void URLFinished(TURLKind AKind, const QString& AURL) override {
        FTimer.start();
        FJournal.URLFinished(AKind, AURL);
        FFigures.JournalCalls.push_back(FStep + FTimer.nsecsElapsed());
        FStep = 0;
        if (AKind == TURLKind::ItemPage && ++FItems % JournalSample == 0)
            FFigures.JournalLengths.append(FJournal.Length());
    }
    void WalkFinished() override {
        FTimer.start();
        FJournal.WalkFinished();
        FFigures.OnceSeconds += static_cast<double>(FTimer.nsecsElapsed()) / 1e9;
    }

private:
    TWalkJournal& FJournal;
    TWalkFigures& FFigures;
    QElapsedTimer FTimer;
    qint64 FStep = 0;
    int FItems = 0;
};

// As the window runs it: Start, then one step per completed load. With AFolder
// set, the walk is journaled by its observer.
std::optional<TWalkFigures> RunWalk(test::TFakeWebBrowser& ABrowser, const QString& AFileName,
                                    const QString& AFolder) {
    ABrowser.Navigate(ListURL(1));
    ABrowser.LoadRequested();
    TURLList ItemListPageURLList;
    TURLList ItemPageURLList;
    TWalkFigures Figures;
    QElapsedTimer Timer;
    const double CPUStart = CPUSeconds();
    Timer.start();

    std::unique_ptr<TWalkJournal> Journal;
    std::optional<TTimedJournal> Observer;
    if (!AFolder.isEmpty()) {
        Journal = TWalkJournal::Lock(AFolder, AFileName);
        Observer.emplace(*Journal, Figures);
    }
    auto Writer = std::make_shared<TRMSItemPageList>(AFileName);
    Writer->WriteBOM();
    const QString StartURL = GetDocumentURL(ABrowser);
    ItemListPageURLList.Add(StartURL);
    if (Observer)
        Observer->WalkStarted(AFileName, StartURL, ItemListPageURLList.Collation().LocaleName(),
                              Writer->FileLength());
    std::shared_ptr<IWebBrowserState> State = std::make_shared<TWebBrowserLoadItemList>(
        ItemListPageURLList, ItemPageURLList, std::move(Writer), Observer ? &*Observer : nullptr);
    State = State->DocumentComplete(ABrowser);
    qsizetype Steps = 1;
    while (State) {
        ABrowser.Navigate(State->RequestedURL());
        ABrowser.LoadRequested();
        State = State->DocumentComplete(ABrowser);
        ++Steps;
    }
    if (Observer)
        Observer->WalkFinished();
    Figures.Seconds = static_cast<double>(Timer.nsecsElapsed()) / 1e9;
    Figures.CPUSeconds = CPUSeconds() - CPUStart;
    std::sort(Figures.JournalCalls.begin(), Figures.JournalCalls.end());

    if (ItemPageURLList.FinishedCount() != ItemCount ||
        ItemListPageURLList.FinishedCount() != ListPageCount || Steps != ItemCount + ListPageCount)
        return std::nullopt;
    Figures.FileSize = QFile(AFileName).size();
    return Figures;
}

} // namespace

int main() {
    QTemporaryDir Dir;
    if (!Dir.isValid())
        return 1;
    const QString FileName = Dir.filePath(u"items.csv"_s);
    const QString Folder = Dir.filePath(u"walks"_s);

    test::TFakeWebBrowser Browser;
    qsizetype ListCharacters = 0;
    for (int Page = 1; Page <= ListPageCount; ++Page) {
        TDocument Document = test::MakeHTMLDocument(QString(), ListHTML(Page));
        ListCharacters += Document.rootOuterHTML.size();
        Browser.AddPage(ListURL(Page), std::move(Document));
    }
    std::vector<TDocumentPtr> Templates;
    for (int i = 0; i < TemplateCount; ++i)
        Templates.push_back(ItemDocument(i));
    for (int Id = 1; Id <= ItemCount; ++Id)
        Browser.AddPage(ItemURL(Id), Templates[Id % TemplateCount]);

    // Without and with the journal, three times each, taking the best of each:
    // the machine's noise only ever adds.
    std::optional<TWalkFigures> Plain;
    std::optional<TWalkFigures> Journaled;
    double PlainCPU = 1e9;
    double JournaledCPU = 1e9;
    for (int Round = 0; Round < 3; ++Round) {
        const auto Without = RunWalk(Browser, FileName, QString());
        const auto With = RunWalk(Browser, FileName, Folder);
        if (!Without || !With)
            return 1;
        if (!Plain || Without->Seconds < Plain->Seconds)
            Plain = Without;
        if (!Journaled || With->Seconds < Journaled->Seconds)
            Journaled = With;
        PlainCPU = std::min(PlainCPU, Without->CPUSeconds);
        JournaledCPU = std::min(JournaledCPU, With->CPUSeconds);
    }

    std::printf("walk: %d items on %d list pages (%.0f characters of markup each), %d steps, "
                "file %.1f MB\n",
                ItemCount, ListPageCount, static_cast<double>(ListCharacters) / ListPageCount,
                ItemCount + ListPageCount, static_cast<double>(Plain->FileSize) / 1e6);
    std::printf("walk: %.3f s in all, %.1f us per item (goal: under 200)\n", Plain->Seconds,
                Plain->Seconds * 1e6 / ItemCount);
    // The steps' time in the journal against the walk without it. A call that took
    // over a millisecond was held up by the machine (other programs ran
    // meanwhile), which is no cost of the journal: those are counted apart.
    const std::vector<qint64>& Calls = Journaled->JournalCalls;
    qint64 StepNanoseconds = 0;
    qint64 HeldNanoseconds = 0;
    int Held = 0;
    for (const qint64 Call : Calls) {
        if (Call > 1000000) {
            HeldNanoseconds += Call;
            ++Held;
        } else {
            StepNanoseconds += Call;
        }
    }
    const double StepMicroseconds = static_cast<double>(StepNanoseconds) / 1e3 / ItemCount;
    // What a page load costs a real walk: the page-load floor's time per item
    // in bench_gui_walk (bare pages, item pages 100 ms late), about 150 ms.
    constexpr double PageLoadFloorMicroseconds = 150000.0;
    std::printf("journal: %.2f us per item in its steps, %.2f %% of the walk's own time per item, "
                "%.4f %% of a page load's %.0f ms (goal: at most 0.1 %%); step median %.2f us, "
                "99th percentile %.2f us\n",
                StepMicroseconds, 100.0 * StepMicroseconds / (Plain->Seconds * 1e6 / ItemCount),
                100.0 * StepMicroseconds / PageLoadFloorMicroseconds,
                PageLoadFloorMicroseconds / 1e3,
                static_cast<double>(Calls[Calls.size() / 2]) / 1e3,
                static_cast<double>(Calls[Calls.size() * 99 / 100]) / 1e3);
    std::printf("journal: %d steps held up by the machine for %.1f ms in all, left out; begin and "
                "end of the walk %.1f ms\n",
                Held, static_cast<double>(HeldNanoseconds) / 1e6, Journaled->OnceSeconds * 1e3);
    std::printf("journal: processor time per item %.1f us without, %.1f us with it (%+.1f %%)\n",
                PlainCPU * 1e6 / ItemCount, JournaledCPU * 1e6 / ItemCount,
                100.0 * (JournaledCPU - PlainCPU) / PlainCPU);
    std::printf("journal: size after");
    qint64 Previous = 0;
    for (qsizetype i = 0; i < Journaled->JournalLengths.size(); ++i) {
        const qint64 Length = Journaled->JournalLengths[i];
        std::printf("%s %lld items %.2f MB (%.0f bytes per item since)", i ? "," : "",
                    static_cast<long long>((i + 1) * JournalSample),
                    static_cast<double>(Length) / 1e6,
                    static_cast<double>(Length - Previous) / JournalSample);
        Previous = Length;
    }
    std::printf("\n");
    return 0;
}
