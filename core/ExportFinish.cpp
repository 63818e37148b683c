#include "ExportFinish.h"

#include "Errors.h"
#include "ExportTarget.h"
#include "RMSItemListPage/RMSItemPage.h"
#include "WalkJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

namespace {

TExportFinish::TBeforeReplace BeforeReplace;

} // namespace

void TExportFinish::SetBeforeReplace(TBeforeReplace ABeforeReplace) {
    BeforeReplace = std::move(ABeforeReplace);
}

bool TExportFinish::HoldsItemLines(const QString& AFileName) {
    // A byte-order mark, the header and its line end: what a walk that found no
    // item leaves.
    const qint64 HeaderLength = 3 + TRMSItemPage::CSVHeaderString().toUtf8().size() + 2;
    const QFileInfo Info(AFileName);
    return Info.exists() && Info.size() > HeaderLength;
}

TExportFinish TExportFinish::Finish(TWalkJournal& AJournal) {
    TExportFinish Result;
    const QString Output = AJournal.OutputFile();
    const QString Target = AJournal.TargetFile();
    if (Target.isEmpty() || Target == Output) {
        AJournal.Finish();
        return Result;
    }
    if (!HoldsItemLines(Output) && HoldsItemLines(Target)) {
        // The journal held locked is moved, not removed: it shows what happened.
        // Its file holds the header alone and goes.
        const QString Aside = TWalkJournal::MoveAside(AJournal.Path(), u"noitems"_s);
        QFile::remove(Output);
        throw EWalkError(
            tr("The walk from the start page %1 found no item, but \"%2\" holds items: it was "
               "left as it is. The walk was set aside (%3).")
                .arg(AJournal.StartURL(), QDir::toNativeSeparators(Target),
                     QDir::toNativeSeparators(Aside)));
    }
    // The copy is a convenience: the export itself must not fail for it.
    try {
        Result.Previous = TPreviousExport::Keep(Target);
        if (Result.Previous.Outcome == TPreviousExport::TOutcome::NameRefused)
            Result.Note = tr("The file replaced is not kept: %1").arg(Result.Previous.Reason);
    } catch (const EFileError& Error) {
        Result.Previous = TPreviousExport();
        Result.Note = tr("The file replaced is not kept: %1").arg(Error.Message());
    }
    if (BeforeReplace)
        BeforeReplace(Result.Previous, Output);
    ReplaceExportTarget(Output, Target);
    AJournal.Finish();
    return Result;
}

} // namespace orvanta
