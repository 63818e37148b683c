#include "URLComparison.h"

#include "Errors.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <vector>

namespace orvanta {

namespace {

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

} // namespace

TURLCollation::TURLCollation(const QString& ALocale) : FLocaleName(ALocale)
{
    UErrorCode Status = U_ZERO_ERROR;
    FCollator = ucol_open(IcuLocaleName(ALocale).constData(), &Status);
    if (U_FAILURE(Status))
        throw EOrvantaError(QStringLiteral("The collation of the locale \"%1\" cannot be opened: %2.")
                                .arg(ALocale, QString::fromLatin1(u_errorName(Status))));
    // Tertiary strength keeps width and kana type apart; case is gone already
    // because keys are made from case-folded text.
    ucol_setStrength(FCollator, UCOL_TERTIARY);
}

TURLCollation::~TURLCollation()
{
    ucol_close(FCollator);
}

std::shared_ptr<const TURLCollation> TURLCollation::UserDefault()
{
    static std::shared_ptr<const TURLCollation> Cached;
    const QString Locale = LocaleFromEnvironment();
    if (!Cached || Cached->LocaleName() != Locale)
        Cached = std::make_shared<const TURLCollation>(Locale);
    return Cached;
}

std::string TURLCollation::Key(const QString& AURL) const
{
    const QString Folded = AURL.toCaseFolded();
    const auto* Text = reinterpret_cast<const UChar*>(Folded.utf16());
    const int32_t Length = static_cast<int32_t>(Folded.size());

    std::string Result(64 + 4 * static_cast<size_t>(Length), '\0');
    int32_t KeyLength = ucol_getSortKey(FCollator, Text, Length,
                                        reinterpret_cast<uint8_t*>(Result.data()),
                                        static_cast<int32_t>(Result.size()));
    if (KeyLength > static_cast<int32_t>(Result.size())) {
        Result.resize(static_cast<size_t>(KeyLength));
        KeyLength = ucol_getSortKey(FCollator, Text, Length,
                                    reinterpret_cast<uint8_t*>(Result.data()), KeyLength);
    }
    // The sort key ends in its one zero byte, so whatever follows it only decides
    // between texts whose keys are equal: the folded code units, big-endian.
    Result.resize(static_cast<size_t>(KeyLength));
    Result.reserve(Result.size() + 2 * static_cast<size_t>(Length));
    for (const QChar Unit : Folded) {
        Result.push_back(static_cast<char>(Unit.unicode() >> 8));
        Result.push_back(static_cast<char>(Unit.unicode() & 0xFF));
    }
    return Result;
}

int TURLCollation::Compare(const QString& A, const QString& B) const
{
    const int Order = Key(A).compare(Key(B));
    return Order < 0 ? -1 : (Order > 0 ? 1 : 0);
}

} // namespace orvanta
