#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct UCollator;

namespace orvanta {

// The order and equality of URLs: the user's locale collation with letter case
// ignored and nothing else folded (full-width and half-width forms, hiragana and
// katakana stay distinct), digits compared one character at a time.
//
// Each URL is turned once into a key, and keys are compared with CompareKeys.
// Two URLs are equal exactly when their case-folded texts are equal; otherwise
// the locale's collation of the folded texts decides, and where it finds them
// alike the folded code units do, so the order is a strict weak order consistent
// with that equality.
//
// Two key forms give the same order:
// - the collation key: a tag byte, the locale's sort key of the folded text, then
//   the folded code units big-endian (the sort key ends in its only zero byte, so
//   the code units decide only between equal sort keys);
// - the ASCII key, for an all-ASCII URL when the locale collates ASCII character
//   by character (no contractions or expansions among ASCII, as in most locales):
//   a tag byte, one byte per character giving its rank in the locale's order
//   (ignorable characters left out), a zero byte, then the folded characters.
//   It is several times cheaper to make and to compare, and is what the browser's
//   absolute, percent-encoded addresses always get.
// Keys of different forms are compared by making the ASCII one a collation key.
class TURLCollation final {
public:
    using TKey = std::string;

    // ALocale is a POSIX or ICU locale name such as "ja_JP" or "en_US.UTF-8";
    // empty, "C" and "POSIX" give the root collation.
    explicit TURLCollation(const QString& ALocale);
    ~TURLCollation();
    TURLCollation(const TURLCollation&) = delete;
    TURLCollation& operator=(const TURLCollation&) = delete;

    // The collation of the user's locale, from LC_ALL, LC_COLLATE or LANG, in that
    // order. Made again when the environment names another locale.
    static std::shared_ptr<const TURLCollation> UserDefault();

    QString LocaleName() const { return FLocaleName; }
    // Whether all-ASCII URLs get the cheap key form under this locale.
    bool HasASCIIKeys() const { return FHasASCIIKeys; }

    TKey Key(const QString& AURL) const;
    // The collation key form, whatever the text (for tests of the two forms).
    TKey CollationKey(const QString& AURL) const;
    int CompareKeys(const TKey& A, const TKey& B) const;

    int Compare(const QString& A, const QString& B) const { return CompareKeys(Key(A), Key(B)); }
    bool Equal(const QString& A, const QString& B) const { return Compare(A, B) == 0; }

private:
    void BuildASCIIRanks();
    TKey CollationKeyOfFolded(const char16_t* AText, qsizetype ALength) const;
    TKey CollationKeyOfASCIIKey(const TKey& AKey) const;

    QString FLocaleName;
    UCollator* FCollator = nullptr;
    bool FHasASCIIKeys = false;
    std::array<std::uint8_t, 128> FASCIIRank{}; // 0: ignorable
};

// Eight bytes of AKey from AOffset on, big-endian, zero past its end. Among keys
// that share their first AOffset bytes, a smaller slice means a smaller key, and
// only equal slices need the keys themselves compared.
std::uint64_t KeySlice(const TURLCollation::TKey& AKey, size_t AOffset);

// The length of the beginning that all keys share, and whether they may be
// compared as bytes (all of one form). Zero when they are of different forms.
size_t CommonKeyLength(const TURLCollation::TKey& AReference, const TURLCollation::TKey& AKey,
                       size_t ALimit);

} // namespace orvanta
