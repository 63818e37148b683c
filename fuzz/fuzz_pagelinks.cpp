// Both link extractors on arbitrary page text, checked against a plain matcher
// written from the two patterns: the same links, trimmed and unescaped, the
// item-list links ascending without two equal, the item links in page order.

#include "FuzzSupport.h"

#include "RMSItemListPage/PageLinks.h"

#include <algorithm>
#include <memory>
#include <string_view>

using namespace orvanta;
using namespace orvanta::fuzz;

namespace {

// The collations are built on the first call and kept until the process ends, so later inputs only
// pay for a lookup. The number is taken modulo the four entries: 6 gives the one for da_DK, index
// 2.
const TURLCollation& CollationNumber(unsigned ANumber) {
    static const std::unique_ptr<const TURLCollation> Collations[] = {
        std::make_unique<const TURLCollation>(QStringLiteral("ja_JP")),
        std::make_unique<const TURLCollation>(QStringLiteral("en_US")),
        std::make_unique<const TURLCollation>(QStringLiteral("da_DK")),
        std::make_unique<const TURLCollation>(QString()),
    };
    return *Collations[ANumber % std::size(Collations)];
}

// PCRE2 ignores case by Unicode's case sets in UTF mode: besides its capital,
// "s" also matches the long s U+017F. No other letter of the patterns has a
// third form.
bool SameLetter(char16_t APattern, char16_t AText) {
    // Patterns must be written in lower case: a small letter also matches its capital, 0x20 below
    // it, but a capital in a pattern would match only itself.
    if (APattern >= u'a' && APattern <= u'z')
        return AText == APattern || AText == APattern - 0x20 ||
               (APattern == u's' && AText == 0x017F);
    return AText == APattern;
}

// On a mismatch AAt stays part of the way through the literal. That does no harm, because Captures
// gives each attempt its own copy of the position.
bool MatchLiteral(const QString& AText, qsizetype& AAt, std::u16string_view ALiteral) {
    for (const char16_t Unit : ALiteral) {
        if (AAt >= AText.size() || !SameLetter(Unit, AText[AAt].unicode()))
            return false;
        ++AAt;
    }
    return true;
}

// Returns true either way so that it can stand in a chain of &&. A unit once taken is never given
// back; the patterns need no such step, since the literal after an optional quote never begins
// with a quote.
bool MatchOptional(const QString& AText, qsizetype& AAt, char16_t AUnit) {
    if (AAt < AText.size() && AText[AAt] == AUnit)
        ++AAt;
    return true;
}

// One or more units up to the next double quote; the capture can only end there.
bool MatchLink(const QString& AText, qsizetype& AAt, QString& ALink) {
    const qsizetype Begin = AAt;
    while (AAt < AText.size() && AText[AAt] != u'"')
        ++AAt;
    // The closing quote is left unread, because the literal matched next begins with it. At the
    // end of the text that literal then fails, so an unclosed link is not captured.
    ALink = AText.mid(Begin, AAt - Begin);
    return AAt > Begin;
}

// Scans from left to right without overlaps: after a match the search goes on behind it, after a
// failure one unit further. AMatchAt must consume at least one unit when it succeeds, or the loop
// would not end.
template <typename F> QStringList Captures(const QString& AText, F&& AMatchAt) {
    QStringList Result;
    qsizetype At = 0;
    while (At < AText.size()) {
        qsizetype End = At;
        QString Link;
        if (AMatchAt(AText, End, Link)) {
            Result.append(Link);
            At = End;
        } else {
            ++At;
        }
    }
    return Result;
}

// Trims spaces and control units before unescaping. The replacement is a single pass, so
// "&amp;amp;" becomes "&amp;" and not "&". A link of spaces alone becomes empty but is still
// counted as a link.
QString Clean(const QString& ALink) {
    qsizetype Begin = 0;
    qsizetype End = ALink.size();
    while (Begin < End && ALink[Begin].unicode() <= 0x20)
        ++Begin;
    while (End > Begin && ALink[End - 1].unicode() <= 0x20)
        --End;
    return ALink.mid(Begin, End - Begin)
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
}

// Replaces one unit by one unit, so the length stays the same. D800 D800 DC00 becomes FFFD D800
// DC00: the first unit has no partner, the other two are skipped as a pair.
QString WithoutLoneSurrogates(QString AText) {
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const bool Pair =
            i + 1 < AText.size() && AText[i].isHighSurrogate() && AText[i + 1].isLowSurrogate();
        if (Pair)
            ++i;
        else if (AText[i].isSurrogate())
            AText[i] = QChar::ReplacementCharacter;
    }
    return AText;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    TFuzzInput Input(AData, ASize);
    const std::uint8_t Mode = Input.Byte();
    // The lowest bit of the mode picks the encoding and the bits above it the collation: 5 reads
    // UTF-16 and takes index 2, da_DK.
    const TURLCollation& Collation = CollationNumber(Mode >> 1);
    const QString HTML = Mode & 1 ? Input.RestAsUTF16() : Input.RestAsUTF8();
    const QString Text = WithoutLoneSurrogates(HTML);

    QStringList ExpectedItems =
        Captures(Text, [](const QString& AText, qsizetype& AAt, QString& ALink) {
            return MatchLiteral(AText, AAt, u"<a href=\"") && MatchLink(AText, AAt, ALink) &&
                   MatchLiteral(AText, AAt, u"\">\u5909\u66f4</a>");
        });
    // Repeated item links are kept: an item linked twice on the page is expected twice.
    for (QString& Link : ExpectedItems)
        Link = Clean(Link);
    const QStringList Items = ExtractItemPageURLs(HTML);
    Check(Items == ExpectedItems, "item links differ from the plain matcher's", [&] {
        return QByteArray("got      " + Printable(Items) + "\nexpected " +
                          Printable(ExpectedItems) + "\npage " + Printable(HTML));
    });

    const QStringList Found =
        Captures(Text, [](const QString& AText, qsizetype& AAt, QString& ALink) {
            // The two quotes are optional independently of each other, so class=select,
            // class="select" and the forms with only one quote are all accepted.
            return MatchLiteral(AText, AAt, u"<span class=") && MatchOptional(AText, AAt, u'"') &&
                   MatchLiteral(AText, AAt, u"select") && MatchOptional(AText, AAt, u'"') &&
                   MatchLiteral(AText, AAt, u"><a href=\"") && MatchLink(AText, AAt, ALink) &&
                   MatchLiteral(AText, AAt, u"\">");
        });
    QStringList ExpectedLists;
    for (const QString& Raw : Found) {
        const QString Link = Clean(Raw);
        // Links are met in page order, so among equal ones the form that stands first on the page
        // is kept. The search is linear and uses Equal, so it does not lean on the order that
        // Compare gives.
        const bool Known = std::any_of(ExpectedLists.begin(), ExpectedLists.end(),
                                       [&](const QString& A) { return Collation.Equal(A, Link); });
        if (!Known) {
            ExpectedLists.insert(std::upper_bound(ExpectedLists.begin(), ExpectedLists.end(), Link,
                                                  [&](const QString& A, const QString& B) {
                                                      return Collation.Compare(A, B) < 0;
                                                  }),
                                 Link);
        }
    }
    const QStringList Lists = ExtractItemListPageURLs(HTML, Collation);
    Check(Lists == ExpectedLists, "item-list links differ from the plain matcher's", [&] {
        return QByteArray("locale " + Collation.LocaleName().toLatin1() + "\ngot      " +
                          Printable(Lists) + "\nexpected " + Printable(ExpectedLists) + "\npage " +
                          Printable(HTML));
    });
    return 0;
}
