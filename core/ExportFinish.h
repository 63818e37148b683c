#pragma once

#include "PreviousExport.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

namespace orvanta {

class TWalkJournal;

// Ending a walk whose pages have all been read: the journal only records which
// file a walk writes and for which target; putting that file in place is done
// here, by whoever finishes the walk (the window's Start or 続行, an export).
class TExportFinish final {
    Q_DECLARE_TR_FUNCTIONS(TExportFinish)

public:
    // What finishing kept of the file it replaced.
    TPreviousExport Previous;
    // Why no copy of the file replaced was kept although one was to be: told to
    // the user, never a failure of the walk.
    QString Note;

    // Finishes the walk of AJournal. A walk written beside its target (an
    // export's) keeps the target as its .previous file beside the name the walk
    // was given (a symbolic link stays where it is), then replaces it durably;
    // only then does the journal go. A copy that cannot be made is told in Note.
    //
    // A walk that wrote no item line never replaces a target that holds item
    // lines: its journal and its file are set aside, so that no later pick-up
    // renames them in, and EWalkError names the start page; the target stays.
    // Raises EFileError when the target cannot be replaced (another program
    // holds it): nothing changes, and the walk can be finished again.
    static TExportFinish Finish(TWalkJournal& AJournal);

    // Called by Finish once the file to be replaced is kept, before it is
    // replaced, with what was kept and the walk's file: whatever can fail that
    // goes with the new file (an export's change report) is made here, so
    // that a failure leaves the target as it was. What it raises Finish
    // raises, and the walk can be finished again. Empty: nothing is called.
    using TBeforeReplace =
        std::function<void(const TPreviousExport& AKept, const QString& AWrittenFile)>;
    static void SetBeforeReplace(TBeforeReplace ABeforeReplace);
    // Called by Finish once the target has been replaced, before the journal
    // goes: what must follow the new file (an export's change report put in
    // place) is done while the walk can still be found. What it raises Finish
    // raises, with the target replaced and the journal kept, which shows a
    // later finish that only this step was left. Empty: nothing is called.
    using TAfterReplace = std::function<void(const QString& ATargetFile)>;
    static void SetAfterReplace(TAfterReplace AAfterReplace);

    // Whether the CSV file AFileName holds any line beyond the header: false
    // when it is missing or shorter.
    static bool HoldsItemLines(const QString& AFileName);

    // Syncs the file AFileName's data, then its folder. Raises EFileError
    // naming the file.
    static void MakeDurable(const QString& AFileName);
};

} // namespace orvanta
