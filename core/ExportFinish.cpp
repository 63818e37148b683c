#include "ExportFinish.h"

#include "Errors.h"
#include "ExportTarget.h"
#include "FileCalls.h"
#include "RMSItemListPage/RMSItemPage.h"
#include "WalkJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace orvanta {

using namespace Qt::Literals::StringLiterals;

namespace {

TExportFinish::TBeforeReplace BeforeReplace;
TExportFinish::TAfterReplace AfterReplace;

} // namespace

void TExportFinish::SetBeforeReplace(TBeforeReplace ABeforeReplace) {
    BeforeReplace = std::move(ABeforeReplace);
}

void TExportFinish::SetAfterReplace(TAfterReplace AAfterReplace) {
    AfterReplace = std::move(AAfterReplace);
}

bool TExportFinish::HoldsItemLines(const QString& AFileName) {
    // A byte-order mark, the header and its line end: what a walk that found no
    // item leaves.
    const qint64 HeaderLength = 3 + TRMSItemPage::CSVHeaderString().toUtf8().size() + 2;
    const QFileInfo Info(AFileName);
    return Info.exists() && Info.size() > HeaderLength;
}

void TExportFinish::MakeDurable(const QString& AFileName) {
    const QByteArray Name = QFile::encodeName(AFileName);
    const auto Failed = [&](int AError) {
        return EFileError(tr("Cannot write the file \"%1\" to disk: %2.")
                              .arg(QDir::toNativeSeparators(AFileName),
                                   QString::fromLocal8Bit(std::strerror(AError))));
    };
    const int Handle = FileCalls().Open(Name.constData(), O_RDONLY | O_CLOEXEC, 0);
    if (Handle < 0)
        throw Failed(errno);
    const int Error = FileCalls().FDataSync(Handle) == 0 ? 0 : errno;
    ::close(Handle);
    // Devices and pipes have nothing to sync.
    if (Error != 0 && Error != EINVAL && Error != EROFS)
        throw Failed(Error);
    if (const int FolderError = SyncFolderOf(Name.constData()))
        throw Failed(FolderError);
}

TExportFinish TExportFinish::Finish(TWalkJournal& AJournal) {
    TExportFinish Result;
    const QString Output = AJournal.OutputFile();
    const QString Target = AJournal.TargetFile();
    if (Target.isEmpty() || Target == Output) {
        // The file's data, then its name in its folder, reach the disk before the
        // journal goes: a power cut after this never leaves a short file or zero
        // bytes that no journal tells of.
        MakeDurable(Output);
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
    if (AfterReplace)
        AfterReplace(Target);
    AJournal.Finish();
    return Result;
}

} // namespace orvanta
