// TURLList driven by random operations and checked after every one against a
// model: two plain vectors kept with a comparison written straight from ICU
// (case-fold both texts; equal when the folded texts are; else the locale's
// tertiary collation of the folded texts, ties broken by code units).
// The list must give the same IsEmpty, GetFirstURL (the form offered first),
// counts and visit order, and TURLCollation::Compare must agree with the model's
// comparison.

#include "FuzzSupport.h"

#include "RMSItemListPage/URLList.h"

#include <QSet>

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace orvanta;
using namespace orvanta::fuzz;

namespace {

// ICU collators come from a C interface and must be released with ucol_close, not with delete.
struct TCollatorCloser {
    void operator()(UCollator* ACollator) const { ucol_close(ACollator); }
};

// The collation under test beside a plain ICU collator opened for the same locale name, so that
// both sides of a comparison follow the same locale.
struct TLocale {
    std::shared_ptr<const TURLCollation> Collation;
    std::unique_ptr<UCollator, TCollatorCloser> Reference;
};

// The table is built once and not changed afterwards, so the returned reference stays valid for
// the whole run; TModel keeps it. The number wraps around the six names: 8 gives da_DK.
const TLocale& LocaleNumber(unsigned ANumber) {
    static const std::vector<TLocale> Locales = [] {
        std::vector<TLocale> Result;
        for (const char* Name : {"ja_JP", "en_US", "da_DK", "", "cs_CZ", "sv_SE"}) {
            // ICU functions do nothing when the status passed in already holds a failure, so it
            // has to start as U_ZERO_ERROR. A fallback to another locale's data is only a warning
            // and passes the U_FAILURE test.
            UErrorCode Status = U_ZERO_ERROR;
            std::unique_ptr<UCollator, TCollatorCloser> Reference(ucol_open(Name, &Status));
            if (U_FAILURE(Status))
                Fail("the reference collator cannot be opened", Name);
            // Set outright, so that the reference does not depend on the default strength of a
            // locale.
            ucol_setStrength(Reference.get(), UCOL_TERTIARY);
            Result.push_back({std::make_shared<const TURLCollation>(QString::fromLatin1(Name)),
                              std::move(Reference)});
        }
        return Result;
    }();
    return Locales[ANumber % Locales.size()];
}

// Reduces a difference of any size to -1, 0 or 1, since CheckComparison compares the results for
// equality and not just by sign.
int Sign(int AValue) {
    return (AValue > 0) - (AValue < 0);
}

int ReferenceCompare(const UCollator* ACollator, const QString& A, const QString& B) {
    const QString FoldedA = A.toCaseFolded();
    const QString FoldedB = B.toCaseFolded();
    if (FoldedA == FoldedB)
        return 0;
    // The lengths are passed explicitly because a URL may contain the zero unit, which would end a
    // zero-terminated text early.
    const UCollationResult Order = ucol_strcoll(
        ACollator, reinterpret_cast<const UChar*>(FoldedA.utf16()),
        static_cast<int32_t>(FoldedA.size()), reinterpret_cast<const UChar*>(FoldedB.utf16()),
        static_cast<int32_t>(FoldedB.size()));
    if (Order != UCOL_EQUAL)
        return Order == UCOL_LESS ? -1 : 1;
    // Collation can call different texts equal: U+00E9 and "e" followed by U+0301 are canonically
    // equivalent. Comparing code units then puts the second first, as 0x65 is less than 0xE9. So 0
    // is returned only for equal folded texts, which the duplicate test in TModel::Add relies on.
    const std::u16string UnitsA(reinterpret_cast<const char16_t*>(FoldedA.utf16()),
                                static_cast<std::size_t>(FoldedA.size()));
    const std::u16string UnitsB(reinterpret_cast<const char16_t*>(FoldedB.utf16()),
                                static_cast<std::size_t>(FoldedB.size()));
    return Sign(UnitsA.compare(UnitsB));
}

// Beginnings shared by many URLs, as in a walk, and pieces that collations treat
// specially: letter case, width, kana type, digits, accents, contractions of some
// locales (Danish "aa", Czech "ch"), letters that fold to ASCII (long s, Kelvin
// sign), surrogate pairs and lone surrogates, controls and the zero unit.
const QStringList& Beginnings() {
    // The second and third entries are equal once case-folded, so URLs built on them can be
    // duplicates of each other. The empty one lets a URL consist of pieces alone, or of nothing.
    static const QStringList Texts = {
        QString(),
        QStringLiteral("https://shop.example/rms/item/edit?id="),
        QStringLiteral("HTTPS://SHOP.EXAMPLE/RMS/ITEM/EDIT?ID="),
        QStringLiteral("https://shop.example/rms/\u5546\u54c1?id="),
        QStringLiteral("https://shop.example/") + QString(48, u'a') + QStringLiteral("/list?p="),
        QStringLiteral("http://other.example/"),
    };
    return Texts;
}

const QStringList& Pieces() {
    // Inputs choose pieces by index, so adding, removing or moving an entry can change the URLs
    // that a saved input builds.
    static const QStringList Texts = {
        QStringLiteral("a"),       QStringLiteral("A"),          QStringLiteral("b"),
        QStringLiteral("B"),       QStringLiteral("z"),          QStringLiteral("Z"),
        QStringLiteral("0"),       QStringLiteral("1"),          QStringLiteral("2"),
        QStringLiteral("10"),      QStringLiteral("/"),          QStringLiteral("?"),
        QStringLiteral("="),       QStringLiteral("&"),          QStringLiteral("-"),
        QStringLiteral("_"),       QStringLiteral("."),          QStringLiteral("%"),
        QStringLiteral(" "),       QStringLiteral("\t"),         QString(QChar(u'\0')),
        QStringLiteral("\u007f"),  QStringLiteral("aa"),         QStringLiteral("ch"),
        QStringLiteral("h"),       QStringLiteral("c"),          QStringLiteral("\u00e4"),
        QStringLiteral("\u00c4"),  QStringLiteral("\u00e5"),     QStringLiteral("\u00e6"),
        QStringLiteral("\u00f8"),  QStringLiteral("\u00df"),     QStringLiteral("ss"),
        QStringLiteral("\u017f"),  QStringLiteral("\u212a"),     QStringLiteral("k"),
        QStringLiteral("\uff41"),  QStringLiteral("\uff21"),     QStringLiteral("\u30a2"),
        QStringLiteral("\u3042"),  QStringLiteral("\uff71"),     QStringLiteral("\u5546"),
        QStringLiteral("\u0130"),  QStringLiteral("\u0131"),     QStringLiteral("\u00e9"),
        QStringLiteral("e\u0301"), QStringLiteral("\U0001F600"), QString(QChar(0xD800)),
        QString(QChar(0xDC00)),    QStringLiteral("\ufdfa"),     QStringLiteral("\ufffd"),
        QStringLiteral("y"),       QStringLiteral("\u00fc"),     QStringLiteral("\u00f6"),
    };
    return Texts;
}

// The expected state of the list. The model does not forward operations: the caller applies each
// one to both the model and the list, and only then calls CheckState.
class TModel final {
public:
    TModel(const TLocale& ALocale, TURLList& AList) : FLocale(ALocale), FList(AList) {}

    void Add(const QString& AURL) {
        const auto Place =
            std::upper_bound(FWaiting.begin(), FWaiting.end(), AURL,
                             [&](const QString& A, const QString& B) { return Compare(A, B) < 0; });
        // The comparison is checked where the list's order depends on it: at the
        // neighbours of the new URL, and against the finished URLs met last.
        const auto At = Place - FWaiting.begin();
        // At most two waiting URLs on each side of the place: for place 5 of 10 these are indexes
        // 3 to 6. An equal URL still waiting sits just before the place, because upper_bound goes
        // past it, so duplicates are compared with their equal too.
        for (qsizetype i = std::max<qsizetype>(0, At - 2); i < std::min(FWaiting.size(), At + 2);
             ++i)
            CheckComparison(AURL, FWaiting[i]);
        for (qsizetype i = std::max<qsizetype>(0, FFinished.size() - 4); i < FFinished.size(); ++i)
            CheckComparison(AURL, FFinished[i]);
        // Equal under the comparison means equal once case-folded.
        if (FFolded.contains(AURL.toCaseFolded()))
            return;
        // The folded form outlives the move to FFinished, so a URL that was finished is refused
        // when it is offered again. The form kept in FWaiting is the one offered first.
        FFolded.insert(AURL.toCaseFolded());
        FWaiting.insert(Place, AURL);
    }

    // Finishing with nothing waiting is allowed and changes nothing; the list is expected to
    // behave likewise.
    void FinishFirstUrl() {
        if (!FWaiting.isEmpty())
            FFinished.append(FWaiting.takeFirst());
    }

    // The folded forms go too, so every URL can be added again after a Clear.
    void Clear() {
        FWaiting.clear();
        FFinished.clear();
        FFolded.clear();
    }

    void CheckState(const char* AAfter) const {
        const auto Where = [&] {
            return QByteArray(QByteArray("after ") + AAfter + ", locale " +
                              FLocale.Collation->LocaleName().toLatin1());
        };
        Check(FList.IsEmpty() == FWaiting.isEmpty(), "IsEmpty differs", Where);
        Check(FList.WaitingCount() == FWaiting.size(), "the waiting count differs", [&] {
            return QByteArray(Where() + ": " + QByteArray::number(FList.WaitingCount()) + " for " +
                              Printable(FWaiting));
        });
        Check(FList.FinishedCount() == FFinished.size(), "the finished count differs", Where);
        const QString First = FList.GetFirstURL();
        // value(0) yields an empty string when nothing waits, which is what GetFirstURL must
        // return then. The comparison is case-sensitive, so it also shows which form of a URL was
        // kept.
        Check(First == FWaiting.value(0), "GetFirstURL differs", [&] {
            return QByteArray(Where() + ": got " + Printable(First) + ", waiting " +
                              Printable(FWaiting));
        });
    }

    // Takes every waiting URL from both and compares the order of the visits.
    void CheckVisitOrder() {
        // Empties the list but leaves FWaiting as it was, so the two are out of step afterwards.
        // It has to be the last call on the model.
        QStringList Visited;
        while (!FList.IsEmpty()) {
            Visited.append(FList.GetFirstURL());
            FList.FinishFirstUrl();
        }
        Check(Visited == FWaiting, "the visit order differs", [&] {
            return QByteArray("locale " + FLocale.Collation->LocaleName().toLatin1() +
                              "\ngot      " + Printable(Visited) + "\nexpected " +
                              Printable(FWaiting));
        });
    }

private:
    int Compare(const QString& A, const QString& B) const {
        return ReferenceCompare(FLocale.Reference.get(), A, B);
    }

    void CheckComparison(const QString& AURL, const QString& AOther) const {
        const int Expected = Compare(AURL, AOther);
        const int Got = FLocale.Collation->Compare(AURL, AOther);
        Check(Got == Expected, "TURLCollation::Compare differs from ICU's order", [&] {
            return QByteArray("locale " + FLocale.Collation->LocaleName().toLatin1() + ": " +
                              Printable(AURL) + " / " + Printable(AOther) + ": got " +
                              QByteArray::number(Got) + ", expected " +
                              QByteArray::number(Expected));
        });
    }

    // Both references must outlive the model.
    const TLocale& FLocale;
    TURLList& FList;
    // Ascending by Compare with no two equal, which the binary search in Add needs.
    QStringList FWaiting;
    QStringList FFinished;
    QSet<QString> FFolded; // every URL of either list, case-folded
};

// The low two bits of the first byte decide between repeating and building, the others choose the
// beginning. A byte of 7 asks for a repeat; while nothing has been offered it falls through to
// beginning 1.
QString MakeURL(TFuzzInput& AInput, const QStringList& AOffered) {
    const std::uint8_t Kind = AInput.Byte();
    if (Kind % 4 == 3 && !AOffered.isEmpty()) {
        // An address offered before, as it was or in another letter case.
        const QString& Earlier = AOffered[AInput.Choice(static_cast<unsigned>(AOffered.size()))];
        // Another letter case is not always a duplicate: U+0131 has the capital "I", which folds
        // to "i" and not back to U+0131. The model decides by folding whether the URL is new.
        switch (AInput.Choice(4)) {
        case 0:
            return Earlier;
        case 1:
            return Earlier.toUpper();
        case 2:
            return Earlier.toLower();
        default:
            return Earlier.toCaseFolded();
        }
    }
    QString URL = Beginnings()[(Kind >> 2) % Beginnings().size()];
    const unsigned Count = AInput.Choice(7);
    for (unsigned i = 0; i < Count; ++i)
        URL += Pieces()[AInput.Choice(static_cast<unsigned>(Pieces().size()))];
    return URL;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    TFuzzInput Input(AData, ASize);
    const TLocale& Locale = LocaleNumber(Input.Byte());
    TURLList List(Locale.Collation);
    TModel Model(Locale, List);
    // Not emptied by Clear, so that forgotten URLs are offered again and must be accepted as new.
    QStringList Offered;

    while (!Input.AtEnd()) {
        // Of the 32 values 18 add one URL, 3 add an array, 10 finish the first URL and 1 clears.
        // Clearing is rare so that the lists have time to grow.
        const unsigned Operation = Input.Choice(32);
        if (Operation < 18) {
            const QString URL = MakeURL(Input, Offered);
            Offered.append(URL);
            Model.Add(URL);
            List.Add(URL);
            Model.CheckState("Add");
        } else if (Operation < 21) {
            TURLArray URLs;
            // The URLs already in the array count as offered, so one array can hold duplicates of
            // its own members. It may also be empty.
            for (unsigned Count = Input.Choice(5); Count > 0; --Count)
                URLs.append(MakeURL(Input, Offered + URLs));
            Offered += URLs;
            // Adding an array must have the same result as adding its URLs one by one in their
            // order.
            for (const QString& URL : URLs)
                Model.Add(URL);
            List.Add(URLs);
            Model.CheckState("Add of an array");
        } else if (Operation < 31) {
            Model.FinishFirstUrl();
            List.FinishFirstUrl();
            Model.CheckState("FinishFirstUrl");
        } else {
            Model.Clear();
            List.Clear();
            Model.CheckState("Clear");
        }
    }
    Model.CheckVisitOrder();
    return 0;
}
