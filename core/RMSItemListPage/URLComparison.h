#pragma once

#include <QString>

#include <memory>
#include <string>

struct UCollator;

namespace orvanta {

// The order and equality of URLs: the user's locale collation with letter case
// ignored and nothing else folded (full-width and half-width forms, hiragana and
// katakana stay distinct), digits compared one character at a time.
//
// Each URL is turned once into a key; keys compare as plain byte strings. The key
// is the locale's sort key of the case-folded text followed by the folded text's
// code units, so two URLs are equal exactly when their folded texts are equal and
// the order is a strict weak order consistent with that equality.
class TURLCollation final {
public:
    // ALocale is an ICU / POSIX locale name such as "ja_JP" or "en_US.UTF-8";
    // empty, "C" and "POSIX" give the root collation.
    explicit TURLCollation(const QString& ALocale);
    ~TURLCollation();
    TURLCollation(const TURLCollation&) = delete;
    TURLCollation& operator=(const TURLCollation&) = delete;

    // The collation of the user's locale, from LC_ALL, LC_COLLATE or LANG, in that
    // order. Made again when the environment names another locale.
    static std::shared_ptr<const TURLCollation> UserDefault();

    QString LocaleName() const { return FLocaleName; }
    std::string Key(const QString& AURL) const;
    int Compare(const QString& A, const QString& B) const;
    bool Equal(const QString& A, const QString& B) const { return Compare(A, B) == 0; }

private:
    QString FLocaleName;
    UCollator* FCollator = nullptr;
};

} // namespace orvanta
