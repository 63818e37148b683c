// Link extraction on generated item-list pages of about 1 MB, beside the floor:
// a plain PCRE2 loop with the same pattern over the same text that only walks
// the matches.
#include "RMSItemListPage/PageLinks.h"

#include <QElapsedTimer>

#include <pcre2.h>

#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

using namespace orvanta;

namespace {

// A list page in the back-office's style: N paging links, N item rows with an
// edit link each, and filler markup up to about ATargetBytes of UTF-8.
QString MakeListPage(int ALinks, qsizetype ATargetBytes)
{
    std::vector<int> Pages(static_cast<size_t>(ALinks));
    std::iota(Pages.begin(), Pages.end(), 1);
    std::shuffle(Pages.begin(), Pages.end(), std::mt19937(7));
    QString Paging;
    QString Rows;
    for (int i = 0; i < ALinks; ++i) {
        const int Page = Pages[static_cast<size_t>(i)];
        Paging += u"<span class=\"select\"><a href=\"https://shop.example/rms/item/list?page=" +
                  QString::number(Page) + u"&amp;sort=asc\">" + QString::number(Page) +
                  u"</a></span> ";
        Rows += u"<tr><td class=\"num\">" + QString::number(i) +
                u"</td><td><a href=\"https://shop.example/rms/item/edit?id=" +
                QString::number(100000 + i) + u"&amp;mode=edit\">\u5909\u66f4</a></td></tr>\n";
    }
    const QString Filler = u"<tr><td class=\"name\">\u5546\u54c1\u540d\u30b5\u30f3\u30d7\u30eb "
                           u"Sample item name</td><td><a href=\"/help\">help</a></td></tr>\n"_qs;
    QString Page = u"<html><head><title>list</title></head><body><div class=\"paging\">" + Paging +
                   u"</div><table>" + Rows;
    while (Page.toUtf8().size() < ATargetBytes)
        Page += Filler.repeated(200);
    Page += u"</table></body></html>";
    return Page;
}

// The floor: compile the pattern as the extractors do and walk every match.
int PlainLoop(const char16_t* APattern, const QString& AText)
{
    int ErrorCode = 0;
    PCRE2_SIZE ErrorOffset = 0;
    pcre2_code* Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_CASELESS | PCRE2_UTF, &ErrorCode, &ErrorOffset, nullptr);
    pcre2_jit_compile(Code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* Data = pcre2_match_data_create_from_pattern(Code, nullptr);
    int Matches = 0;
    PCRE2_SIZE Offset = 0;
    uint32_t Options = 0; // the subject's UTF-16 is checked once, on the first call
    while (pcre2_match(Code, reinterpret_cast<PCRE2_SPTR>(AText.utf16()),
                       static_cast<PCRE2_SIZE>(AText.size()), Offset, Options, Data, nullptr) > 0) {
        ++Matches;
        Offset = pcre2_get_ovector_pointer(Data)[1];
        Options = PCRE2_NO_UTF_CHECK;
    }
    pcre2_match_data_free(Data);
    pcre2_code_free(Code);
    return Matches;
}

// Best of several runs, in seconds.
double Time(const std::function<qsizetype()>& ARun, qsizetype& AResult)
{
    double Best = 1e9;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer Timer;
        Timer.start();
        AResult = ARun();
        Best = std::min(Best, static_cast<double>(Timer.nsecsElapsed()) / 1e9);
    }
    return Best;
}

} // namespace

int main()
{
    qputenv("LC_ALL", "ja_JP.UTF-8");
    std::printf("%-8s %-10s %8s %10s %10s %10s %6s\n", "links", "extractor", "found", "MB/s",
                "floor MB/s", "ms", "ratio");
    const TURLCollation& Collation = *TURLCollation::UserDefault();
    const QString Base = u"https://shop.example/rms/item/list?page=1&sort=asc"_qs;
    for (const int Links : {1000, 10000}) {
        const QString Page = MakeListPage(Links, 1024 * 1024);
        const double MB = static_cast<double>(Page.toUtf8().size()) / (1024.0 * 1024.0);
        struct TExtractor {
            const char* name;
            const char16_t* pattern;
            std::function<qsizetype()> run;
        };
        const TExtractor Extractors[] = {
            {"list", ItemListPageURLPattern, [&] { return ExtractItemListPageURLs(Page).size(); }},
            {"item", ItemPageURLPattern, [&] { return ExtractItemPageURLs(Page).size(); }},
            // As the walk calls them: every link tested for being absolute.
            {"list+base", ItemListPageURLPattern,
             [&] { return ExtractItemListPageURLs(Page, Collation, Base).size(); }},
            {"item+base", ItemPageURLPattern,
             [&] { return ExtractItemPageURLs(Page, Base).size(); }},
        };
        for (const TExtractor& Extractor : Extractors) {
            qsizetype Found = 0;
            qsizetype FloorFound = 0;
            const double Seconds = Time(Extractor.run, Found);
            const double Floor = Time([&] { return PlainLoop(Extractor.pattern, Page); }, FloorFound);
            std::printf("%-8d %-10s %8lld %10.1f %10.1f %10.3f %6.2f%s\n", Links, Extractor.name,
                        static_cast<long long>(Found), MB / Seconds, MB / Floor, Seconds * 1e3,
                        Seconds / Floor, Found == FloorFound ? "" : "  (match count differs!)");
        }
    }
    return 0;
}
