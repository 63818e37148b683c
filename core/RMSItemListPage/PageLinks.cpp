#include "PageLinks.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QUrl>

#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

namespace {

struct TCodeDeleter {
    void operator()(pcre2_code* ACode) const { pcre2_code_free(ACode); }
};
struct TMatchDataDeleter {
    void operator()(pcre2_match_data* AData) const { pcre2_match_data_free(AData); }
};

// A lone surrogate is not valid UTF-16 and PCRE2 refuses such a subject; it is
// matched as U+FFFD instead (it can never be part of a pattern's literal text).
QString WithoutLoneSurrogates(const QString& AText)
{
    QString Result = AText;
    QChar* Data = Result.data();
    const qsizetype Size = Result.size();
    for (qsizetype i = 0; i < Size; ++i) {
        if (Data[i].isHighSurrogate() && i + 1 < Size && Data[i + 1].isLowSurrogate())
            ++i;
        else if (Data[i].isSurrogate())
            Data[i] = QChar::ReplacementCharacter;
    }
    return Result;
}

// Calls AOnMatch with capture group 1 of every non-overlapping match of APattern
// in AText, searched case-insensitively as Unicode text. The pattern is compiled
// anew on each call.
template <typename F>
void ForEachCapture(const char16_t* APattern, const QString& AText, F&& AOnMatch)
{
    int ErrorCode = 0;
    PCRE2_SIZE ErrorOffset = 0;
    const std::unique_ptr<pcre2_code, TCodeDeleter> Code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_CASELESS | PCRE2_UTF, &ErrorCode, &ErrorOffset, nullptr));
    if (!Code)
        throw EOrvantaError(
            QCoreApplication::translate("PageLinks",
                                        "The link pattern cannot be compiled (PCRE2 error %1).")
                .arg(ErrorCode));
    // The JIT makes a large page several times faster; without it the interpreter
    // gives the same matches.
    pcre2_jit_compile(Code.get(), PCRE2_JIT_COMPLETE);
    const std::unique_ptr<pcre2_match_data, TMatchDataDeleter> MatchData(
        pcre2_match_data_create_from_pattern(Code.get(), nullptr));

    QString Subject = AText;
    // The first call checks the whole subject for valid UTF-16; the calls after it
    // skip that check, which would otherwise rescan the page for every match.
    uint32_t Options = 0;
    auto Run = [&](PCRE2_SIZE AOffset) {
        const int Matched = pcre2_match(Code.get(), reinterpret_cast<PCRE2_SPTR>(Subject.utf16()),
                                        static_cast<PCRE2_SIZE>(Subject.size()), AOffset, Options,
                                        MatchData.get(), nullptr);
        Options = PCRE2_NO_UTF_CHECK;
        return Matched;
    };

    PCRE2_SIZE Offset = 0;
    int Result = Run(Offset);
    if (Result <= PCRE2_ERROR_UTF16_ERR1 && Result >= PCRE2_ERROR_UTF16_ERR3) {
        Subject = WithoutLoneSurrogates(AText);
        Result = Run(Offset);
    }
    while (Result > 0) {
        const PCRE2_SIZE* Ovector = pcre2_get_ovector_pointer(MatchData.get());
        if (Result > 1 && Ovector[2] != PCRE2_UNSET)
            AOnMatch(QStringView(Subject).sliced(static_cast<qsizetype>(Ovector[2]),
                                                            static_cast<qsizetype>(Ovector[3] - Ovector[2])));
        // Both patterns match at least one character, so the search always moves on.
        Offset = Ovector[1];
        Result = Run(Offset);
    }
    if (Result != PCRE2_ERROR_NOMATCH)
        throw EOrvantaError(
            QCoreApplication::translate("PageLinks",
                                        "The page's links cannot be searched (PCRE2 error %1).")
                .arg(Result));
}

// Whether ALink begins with a scheme ("https:", "mailto:"...), which makes it
// absolute.
bool HasScheme(QStringView ALink)
{
    const auto IsLetter = [](char16_t AChar) {
        return (AChar >= u'a' && AChar <= u'z') || (AChar >= u'A' && AChar <= u'Z');
    };
    if (ALink.isEmpty() || !IsLetter(ALink[0].unicode()))
        return false;
    for (const QChar Char : ALink.sliced(1)) {
        const char16_t Unit = Char.unicode();
        if (Unit == u':')
            return true;
        if (!IsLetter(Unit) && !(Unit >= u'0' && Unit <= u'9') && Unit != u'+' && Unit != u'-' &&
            Unit != u'.')
            return false;
    }
    return false;
}

// Resolves links against a base address, parsed once and only when a link needs it.
class TLinkResolver final {
public:
    explicit TLinkResolver(const QString& ABaseURL) : FBaseURL(ABaseURL) {}

    QString operator()(QString ALink) {
        if (FBaseURL.isEmpty() || HasScheme(ALink))
            return ALink;
        if (!FParsed) {
            FBase = QUrl(FBaseURL);
            FParsed = true;
        }
        if (!FBase.isValid() || FBase.isRelative())
            return ALink;
        // A colon in the first segment of a relative path ("1:2") reads as a
        // scheme to QUrl unless the path begins with "./", which means the same.
        QUrl Link(ALink);
        if (!Link.isValid())
            Link = QUrl(u"./"_s + ALink);
        if (!Link.isValid())
            return ALink;
        return FBase.resolved(Link).toString(QUrl::FullyEncoded);
    }

private:
    const QString& FBaseURL;
    QUrl FBase;
    bool FParsed = false;
};

} // namespace

QString CleanLink(QStringView ALink)
{
    qsizetype Begin = 0;
    qsizetype End = ALink.size();
    while (Begin < End && ALink[Begin].unicode() <= 0x20)
        ++Begin;
    while (End > Begin && ALink[End - 1].unicode() <= 0x20)
        --End;
    const QStringView Link = ALink.sliced(Begin, End - Begin);

    // "&amp;" in any letter case becomes "&", left to right, and the search goes
    // on after each replacement, so "&amp;amp;" gives "&amp;". No character other
    // than the ASCII letters folds to "a", "m" or "p", so testing ASCII is enough.
    const auto IsAmpReference = [&](qsizetype AAt) {
        return AAt + 5 <= Link.size() && (Link[AAt + 1].unicode() | 0x20) == u'a' &&
               (Link[AAt + 2].unicode() | 0x20) == u'm' && (Link[AAt + 3].unicode() | 0x20) == u'p' &&
               Link[AAt + 4] == u';';
    };
    qsizetype At = Link.indexOf(u'&');
    while (At >= 0 && !IsAmpReference(At))
        At = Link.indexOf(u'&', At + 1);
    if (At < 0)
        return Link.toString();

    QString Result;
    Result.reserve(Link.size());
    qsizetype From = 0;
    while (At >= 0) {
        if (IsAmpReference(At)) {
            Result += Link.sliced(From, At + 1 - From);
            From = At + 5;
            At = Link.indexOf(u'&', From);
        } else {
            At = Link.indexOf(u'&', At + 1);
        }
    }
    Result += Link.sliced(From);
    return Result;
}

TURLArray ExtractItemListPageURLs(const QString& AHTML)
{
    return ExtractItemListPageURLs(AHTML, *TURLCollation::UserDefault());
}

TURLArray ExtractItemListPageURLs(const QString& AHTML, const TURLCollation& ACollation,
                                  const QString& ABaseURL)
{
    std::vector<TURLCollation::TKey> Keys;
    TURLArray Links;
    TLinkResolver Resolve(ABaseURL);
    ForEachCapture(ItemListPageURLPattern, AHTML, [&](QStringView ACapture) {
        Links.append(Resolve(CleanLink(ACapture)));
        Keys.push_back(ACollation.Key(Links.back()));
    });
    if (Links.size() < 2)
        return Links;

    // The links of a page share a long beginning: sort by the eight key bytes
    // after it, reading the keys only where those are equal, and by place in
    // the page last, so that of equal links the one met first comes first.
    size_t Common = Keys[0].size();
    for (const TURLCollation::TKey& Key : Keys)
        Common = CommonKeyLength(Keys[0], Key, Common);
    struct TSlot {
        std::uint64_t Slice;
        qsizetype Place;
    };
    std::vector<TSlot> Order;
    Order.reserve(Keys.size());
    for (qsizetype i = 0; i < Links.size(); ++i)
        Order.push_back({KeySlice(Keys[static_cast<size_t>(i)], Common), i});
    const auto Compare = [&](const TSlot& A, const TSlot& B) {
        if (Common > 0 && A.Slice != B.Slice)
            return A.Slice < B.Slice ? -1 : 1;
        return ACollation.CompareKeys(Keys[static_cast<size_t>(A.Place)],
                                      Keys[static_cast<size_t>(B.Place)]);
    };
    std::sort(Order.begin(), Order.end(), [&](const TSlot& A, const TSlot& B) {
        const int Result = Compare(A, B);
        return Result != 0 ? Result < 0 : A.Place < B.Place;
    });

    TURLArray Result;
    Result.reserve(Links.size());
    for (size_t i = 0; i < Order.size(); ++i) {
        if (i == 0 || Compare(Order[i - 1], Order[i]) != 0)
            Result.append(std::move(Links[Order[i].Place]));
    }
    return Result;
}

TURLArray ExtractItemPageURLs(const QString& AHTML, const QString& ABaseURL)
{
    TURLArray Result;
    TLinkResolver Resolve(ABaseURL);
    ForEachCapture(ItemPageURLPattern, AHTML,
                   [&](QStringView ACapture) { Result.append(Resolve(CleanLink(ACapture))); });
    return Result;
}

} // namespace orvanta
