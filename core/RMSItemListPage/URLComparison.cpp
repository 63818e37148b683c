#include "URLComparison.h"

#include "Errors.h"

#include <QCoreApplication>

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvanta {

namespace {

constexpr char ASCIITag = 'A';
constexpr char CollationTag = 'C';

QString LocaleFromEnvironment()
{
    for (const char* Name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* Value = std::getenv(Name);
        if (Value && *Value)
            return QString::fromLocal8Bit(Value);
    }
    return {};
}

// "ja_JP.UTF-8@euro" -> "ja_JP"; "C" and "POSIX" -> root.
QByteArray IcuLocaleName(const QString& ALocale)
{
    QString Name = ALocale;
    for (const QChar Stop : {u'.', u'@'}) {
        const qsizetype At = Name.indexOf(Stop);
        if (At >= 0)
            Name.truncate(At);
    }
    if (Name == u"C" || Name == u"POSIX")
        Name.clear();
    return Name.toLatin1();
}

std::string SortKey(const UCollator* ACollator, const char16_t* AText, qsizetype ALength)
{
    std::string Key(64 + 3 * static_cast<size_t>(ALength), '\0');
    const auto Length = static_cast<int32_t>(ALength);
    int32_t KeyLength = ucol_getSortKey(ACollator, reinterpret_cast<const UChar*>(AText), Length,
                                        reinterpret_cast<uint8_t*>(Key.data()),
                                        static_cast<int32_t>(Key.size()));
    if (KeyLength > static_cast<int32_t>(Key.size())) {
        Key.resize(static_cast<size_t>(KeyLength));
        KeyLength = ucol_getSortKey(ACollator, reinterpret_cast<const UChar*>(AText), Length,
                                    reinterpret_cast<uint8_t*>(Key.data()), KeyLength);
    }
    Key.resize(static_cast<size_t>(KeyLength)); // includes the closing zero byte
    return Key;
}

char16_t FoldASCII(char16_t AUnit)
{
    return AUnit >= u'A' && AUnit <= u'Z' ? static_cast<char16_t>(AUnit + 0x20) : AUnit;
}

// True when a string of the set consists of ASCII code units only.
bool HasASCIIString(const USet* ASet)
{
    const int32_t Count = uset_getItemCount(ASet);
    UChar Buffer[64];
    for (int32_t i = 0; i < Count; ++i) {
        UChar32 Start = 0;
        UChar32 End = 0;
        UErrorCode Status = U_ZERO_ERROR;
        const int32_t Length = uset_getItem(ASet, i, &Start, &End, Buffer, 64, &Status);
        if (U_FAILURE(Status))
            return true; // a string too long to look at: be safe
        if (Length == 0) {
            if (Start < 0x80)
                return true;
        } else if (std::all_of(Buffer, Buffer + Length, [](UChar U) { return U < 0x80; })) {
            return true;
        }
    }
    return false;
}

} // namespace

TURLCollation::TURLCollation(const QString& ALocale) : FLocaleName(ALocale)
{
    UErrorCode Status = U_ZERO_ERROR;
    FCollator = ucol_open(IcuLocaleName(ALocale).constData(), &Status);
    if (U_FAILURE(Status))
        throw EOrvantaError(
            QCoreApplication::translate("TURLCollation",
                                        "The collation of the locale \"%1\" cannot be opened: %2.")
                .arg(ALocale, QString::fromLatin1(u_errorName(Status))));
    // Tertiary strength keeps width and kana type apart; letter case is gone
    // already because keys are made from case-folded text.
    ucol_setStrength(FCollator, UCOL_TERTIARY);
    BuildASCIIRanks();
}

TURLCollation::~TURLCollation()
{
    ucol_close(FCollator);
}

// Ranks each ASCII character by its place in the locale's order, and turns the
// ASCII key form on only where comparing rank strings gives exactly the locale's
// order: no contraction or expansion involves ASCII, every non-ignorable
// character has one primary weight and the same secondary and tertiary weights
// as "a", and every other character is ignorable on all levels.
void TURLCollation::BuildASCIIRanks()
{
    UErrorCode Status = U_ZERO_ERROR;
    USet* Contractions = uset_openEmpty();
    USet* Expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(FCollator, Contractions, Expansions, true, &Status);
    const bool Tailored = U_FAILURE(Status) || HasASCIIString(Contractions) ||
                          HasASCIIString(Expansions);
    uset_close(Contractions);
    uset_close(Expansions);
    if (Tailored)
        return;

    auto Split = [](const std::string& AKey) {
        const size_t Separator = AKey.find('\x01');
        return Separator == std::string::npos
                   ? std::pair{AKey, std::string()}
                   : std::pair{AKey.substr(0, Separator), AKey.substr(Separator)};
    };
    const char16_t Letter = u'a';
    const std::string CommonLevels = Split(SortKey(FCollator, &Letter, 1)).second;

    std::vector<std::pair<std::string, char16_t>> Primaries;
    for (char16_t Unit = 0; Unit < 0x80; ++Unit) {
        if (FoldASCII(Unit) != Unit)
            continue;
        const std::string Key = SortKey(FCollator, &Unit, 1);
        const auto [Primary, Rest] = Split(Key);
        if (Key.size() <= 1 || Key.find_first_not_of(std::string("\x01\x00", 2)) ==
                                   std::string::npos) {
            continue; // ignorable on every level: rank 0
        }
        if (Primary.empty() || Rest != CommonLevels)
            return;
        Primaries.emplace_back(Primary, Unit);
    }
    std::sort(Primaries.begin(), Primaries.end());
    std::uint8_t Rank = 0;
    for (size_t i = 0; i < Primaries.size(); ++i) {
        if (i == 0 || Primaries[i].first != Primaries[i - 1].first)
            ++Rank;
        FASCIIRank[Primaries[i].second] = Rank;
    }
    for (char16_t Unit = u'A'; Unit <= u'Z'; ++Unit)
        FASCIIRank[Unit] = FASCIIRank[FoldASCII(Unit)];
    FHasASCIIKeys = true;
}

std::shared_ptr<const TURLCollation> TURLCollation::UserDefault()
{
    static std::shared_ptr<const TURLCollation> Cached;
    const QString Locale = LocaleFromEnvironment();
    if (!Cached || Cached->LocaleName() != Locale)
        Cached = std::make_shared<const TURLCollation>(Locale);
    return Cached;
}

TURLCollation::TKey TURLCollation::Key(const QString& AURL) const
{
    const char16_t* Text = reinterpret_cast<const char16_t*>(AURL.utf16());
    const qsizetype Length = AURL.size();
    if (!FHasASCIIKeys || !std::all_of(Text, Text + Length, [](char16_t U) { return U < 0x80; }))
        return CollationKey(AURL);

    // One pass writes the ranks and, one byte further on, the folded text, as if
    // no character were ignorable; an ignorable one moves the text back later.
    const auto Size = static_cast<size_t>(Length);
    TKey Result(2 + 2 * Size, '\0');
    char* const Ranks = Result.data() + 1;
    char* const Folded = Ranks + Size + 1;
    Result[0] = ASCIITag;
    size_t RankCount = 0;
    for (size_t i = 0; i < Size; ++i) {
        const char16_t Unit = Text[i];
        Folded[i] = static_cast<char>(FoldASCII(Unit));
        if (const std::uint8_t Rank = FASCIIRank[Unit])
            Ranks[RankCount++] = static_cast<char>(Rank);
    }
    if (RankCount < Size) {
        Ranks[RankCount] = '\0';
        std::memmove(Ranks + RankCount + 1, Folded, Size);
        Result.resize(2 + RankCount + Size);
    }
    return Result;
}

TURLCollation::TKey TURLCollation::CollationKey(const QString& AURL) const
{
    const QString Folded = AURL.toCaseFolded();
    return CollationKeyOfFolded(reinterpret_cast<const char16_t*>(Folded.utf16()), Folded.size());
}

TURLCollation::TKey TURLCollation::CollationKeyOfFolded(const char16_t* AText,
                                                       qsizetype ALength) const
{
    TKey Result(1, CollationTag);
    Result += SortKey(FCollator, AText, ALength);
    Result.reserve(Result.size() + 2 * static_cast<size_t>(ALength));
    for (qsizetype i = 0; i < ALength; ++i) {
        Result.push_back(static_cast<char>(AText[i] >> 8));
        Result.push_back(static_cast<char>(AText[i] & 0xFF));
    }
    return Result;
}

TURLCollation::TKey TURLCollation::CollationKeyOfASCIIKey(const TKey& AKey) const
{
    // The folded text follows the rank string's zero byte.
    const size_t Start = AKey.find('\0') + 1;
    std::u16string Folded(AKey.begin() + static_cast<std::ptrdiff_t>(Start), AKey.end());
    return CollationKeyOfFolded(Folded.data(), static_cast<qsizetype>(Folded.size()));
}

std::uint64_t KeySlice(const TURLCollation::TKey& AKey, size_t AOffset)
{
    std::uint64_t Slice = 0;
    for (size_t i = AOffset; i < AOffset + 8; ++i)
        Slice = (Slice << 8) | (i < AKey.size() ? static_cast<unsigned char>(AKey[i]) : 0u);
    return Slice;
}

size_t CommonKeyLength(const TURLCollation::TKey& AReference, const TURLCollation::TKey& AKey,
                       size_t ALimit)
{
    const size_t Limit = std::min({ALimit, AKey.size(), AReference.size()});
    size_t Shared = 0;
    // Whole words first: the keys of one page or one walk share long beginnings.
    while (Shared + 8 <= Limit && std::memcmp(AKey.data() + Shared, AReference.data() + Shared, 8) == 0)
        Shared += 8;
    while (Shared < Limit && AKey[Shared] == AReference[Shared])
        ++Shared;
    return Shared;
}

int TURLCollation::CompareKeys(const TKey& A, const TKey& B) const
{
    int Order = 0;
    if (A.empty() || B.empty() || A[0] == B[0])
        Order = A.compare(B);
    else if (A[0] == ASCIITag)
        Order = CollationKeyOfASCIIKey(A).compare(B);
    else
        Order = A.compare(CollationKeyOfASCIIKey(B));
    return Order < 0 ? -1 : (Order > 0 ? 1 : 0);
}

} // namespace orvanta
