#pragma once

#include "RMSItemListPage/RMSItemPage.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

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

// An item of the shop's. Odd items carry a line break inside a value, so that
// their record takes two physical lines in the file.
inline TRMSItemPage TwoLineTeaRecord(int AId) {
    TRMSItemPage Record;
    Record.mng_number = QStringLiteral("tea-%1").arg(AId);
    Record.item_name = QStringLiteral(u"特選 緑茶, %1袋").arg(AId);
    Record.catch_copy = AId % 2 ? QStringLiteral(u"一番茶\r\n深蒸し") : QString();
    Record.price = QString::number(1000 + AId);
    return Record;
}

// The byte-order mark and the header line a walk's file begins with.
inline QByteArray StartBytes() {
    return "\xEF\xBB\xBF" + TRMSItemPage::CSVHeaderString().toUtf8() + "\r\n";
}

// An item-list page as the back-office writes it: pager links in a "select"
// span, edit links with "&" escaped.
inline QString ListHTML(const QStringList& AListLinks, const QList<int>& AItemIds) {
    QString HTML =
        QStringLiteral("<html><head><title>商品一覧</title></head><body><div class=\"pager\">");
    for (const QString& Link : AListLinks)
        HTML += QStringLiteral("<span class=\"select\"><a href=\"%1\">next</a></span>").arg(Link);
    HTML += QStringLiteral("</div><table>");
    for (const int Id : AItemIds)
        HTML +=
            QStringLiteral("<tr><td>%1</td><td><a href=\"%2\">変更</a></td></tr>")
                .arg(Id)
                .arg(QString(ItemURL(Id)).replace(QStringLiteral("&"), QStringLiteral("&amp;")));
    return HTML + QStringLiteral("</table></body></html>");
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
