#pragma once

#include "ExportComparison.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace orvanta {

// What changed since the previous export, one row per change: sortable by any
// column, filtered by kind of change and by field, values shown whole with
// their line breaks. "Save as CSV" writes the report --compare writes.
class TChangeTableDialog final : public QDialog {
    Q_OBJECT

public:
    // Shows the save dialog; true when the user accepted a name.
    using TSaveDialogExecute = std::function<bool(QFileDialog& ADialog)>;

    // AChanges compare the export APreviousFile with AFile.
    TChangeTableDialog(std::shared_ptr<const TExportComparison> AChanges,
                       const QString& APreviousFile, const QString& AFile,
                       TSaveDialogExecute ASaveDialogExecute, QWidget* AParent = nullptr);
    ~TChangeTableDialog() override;
    Q_DISABLE_COPY_MOVE(TChangeTableDialog)

    QLabel* LabelSummary = nullptr;
    QComboBox* ComboKind = nullptr;  // all kinds, or added, removed, changed
    QComboBox* ComboField = nullptr; // all fields, or the fields that changed
    QTableView* TableChanges = nullptr;
    QPushButton* ButtonSaveCSV = nullptr;

private:
    void Filter();
    void SaveCSV();

    std::shared_ptr<const TExportComparison> FChanges;
    QString FFile;
    TSaveDialogExecute FSaveDialogExecute;
    QSortFilterProxyModel* FProxy = nullptr;
};

} // namespace orvanta
