#pragma once

#include "Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QList>
#include <QString>

namespace orvanta {

// A file compared is not an export (no header line of the 72 columns, a record
// without 72 fields, broken quoting) or holds one mng_number twice. The message
// names the file and the line.
class EExportError final : public EOrvantaError {
public:
    using EOrvantaError::EOrvantaError;
};

// One row of a change report.
struct TExportChange {
    enum class TKind { Added, Removed, Changed };

    QString mng_number;
    TKind Kind = TKind::Changed;
    // The column that differs; empty for an item added or removed.
    QString Field;
    // Changed: the two values. Removed: the item's item_name in Old. Added: its
    // item_name in New.
    QString Old;
    QString New;
    // The item's item_name, in New where it has one (in Old for an item removed):
    // a shop knows its items by name.
    QString ItemName;

    // "added", "removed", "changed": the report's words.
    static QString KindName(TKind AKind);

    friend bool operator==(const TExportChange&, const TExportChange&) = default;
};

// What changed between two exports of the same shop. Items are matched by
// mng_number; one without is never matched. The changes follow the new file's
// order (a changed item gives one row per column that differs, in column order),
// then the items removed in the old file's order. The order of the items
// themselves is no change.
struct TExportComparison {
    QList<TExportChange> Changes;
    // Items, not rows: an item with three columns changed counts once.
    qsizetype Added = 0;
    qsizetype Removed = 0;
    qsizetype Changed = 0;

    bool IsEmpty() const { return Changes.isEmpty(); }
};

// Compares two exports: UTF-8, with or without a byte-order mark, the header line
// of the 72 columns, then one record of 72 fields per item, quoted as RFC 4180
// says (values in double quotes may hold commas, quotes doubled and line breaks),
// each record ended by CR LF or LF (the last one may lack it).
class TExportComparer final {
    Q_DECLARE_TR_FUNCTIONS(TExportComparer)

public:
    // Reads and compares the files. Raises EFileError naming a file that cannot be
    // read, EExportError for one that is not an export or holds an item twice.
    static TExportComparison Compare(const QString& AOldFileName, const QString& ANewFileName);
    // The same on the files' contents; the names are for the messages.
    static TExportComparison Compare(QByteArrayView AOldContents, const QString& AOldName,
                                     QByteArrayView ANewContents, const QString& ANewName);

    // The change report as an export is written: UTF-8 with a byte-order mark,
    // the header line "mng_number,change,field,old,new", one line per change,
    // quoted as the export quotes, every line ended by CR LF.
    static QByteArray Report(const TExportComparison& AComparison);
    // Writes Report to AFileName whole, or leaves the file as it was: raises
    // EFileError naming it with the reason.
    static void WriteReport(const TExportComparison& AComparison, const QString& AFileName);

    // A comparison as a command gives it, with diff's exit statuses.
    struct TRun {
        static constexpr int NoChange = 0;
        static constexpr int Changes = 1;
        static constexpr int Trouble = 2;

        int ExitStatus = Trouble;
        QByteArray Report; // empty on trouble
        QString Message;   // on trouble, what went wrong
    };
    // Compares the files and, when AOutputFile is not empty, writes the report
    // there; raises nothing.
    static TRun Run(const QString& AOldFileName, const QString& ANewFileName,
                    const QString& AOutputFile = QString());
};

} // namespace orvanta
