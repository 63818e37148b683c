#pragma once

#include "RMSItemListPage/RMSItemPage.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace orvanta::test {

// Addresses and file contents of a small back-office for core tests.
inline const QString& Site() {
    static const QString Address = QStringLiteral("https://backoffice.example/");
    return Address;
}

inline QString ListURL(int APage) {
    return Site() + QStringLiteral("list?p=%1").arg(APage);
}

inline QString ItemURL(int AId) {
    return Site() + QStringLiteral("item/edit?shop=7&id=%1").arg(AId);
}

// The byte-order mark and the header line a walk's file begins with.
inline QByteArray StartBytes() {
    return "\xEF\xBB\xBF" + TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
}

inline QByteArray ReadFile(const QString& APath) {
    QFile File(APath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

inline bool WriteFile(const QString& APath, const QByteArray& ABytes) {
    QFile File(APath);
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           File.write(ABytes) == ABytes.size();
}

} // namespace orvanta::test
