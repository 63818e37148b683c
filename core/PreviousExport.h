#pragma once

#include <QCoreApplication>
#include <QString>

namespace orvanta {

// Yesterday's export, kept beside the file before a new walk replaces it, so
// that what changed can be told.
class TPreviousExport final {
    Q_DECLARE_TR_FUNCTIONS(TPreviousExport)

public:
    enum class TOutcome {
        NoFile,      // nothing to keep: there is no such file
        Kept,        // copied to FileName
        NameRefused, // FileName fails the writer's file-name checks: Reason says why
    };

    TOutcome Outcome = TOutcome::NoFile;
    QString FileName; // the copy's full path
    QString Reason;   // why no copy was kept

    // The copy's name beside AFileName: <completeBaseName>.previous.<suffix>, so
    // items.csv gives items.previous.csv, a.b.csv a.b.previous.csv, items
    // items.previous.
    static QString NameFor(const QString& AFileName);
    // The name beside AFileName with AMark before its suffix: items.csv and
    // "previous" give items.previous.csv, items gives items.previous.
    static QString NameWith(const QString& AFileName, QStringView AMark);

    // Copies the file AFileName, about to be replaced, to NameFor(AFileName),
    // replacing an older copy; the copy appears whole or not at all. The file is
    // locked first as the writer locks it, so that a file another program holds
    // fails here as it would fail the writer: EFileError naming it. So does a
    // copy that cannot be made (no room, no permission). A copy whose name the
    // writer would refuse is not made. Called only for a finished export: the
    // file of a walk that was cut off is not one.
    static TPreviousExport Keep(const QString& AFileName);
};

} // namespace orvanta
