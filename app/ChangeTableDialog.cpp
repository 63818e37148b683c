/*
 * Presents a finished comparison of two exports as a sortable, filterable table and hands it on to
 * be written as a CSV report. A table model reads its rows straight from the shared comparison, a
 * filter proxy sits between it and the view, and the two combo boxes drive the proxy through
 * Filter. The combo boxes carry the kind's number and the field's name in the file as item data,
 * and the model gives out the same values under two roles of its own, so filtering does not depend
 * on the display language. Saving passes on the comparison itself, whatever the table shows at the
 * time.
 */
#include "ChangeTableDialog.h"

#include "Errors.h"
#include "RMSItemListPage/RMSItemPage.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

namespace orvanta {

namespace {

// The order here is the order of the model's columns, counted from 0. ColumnCount has to stay
// last, since columnCount returns it as the number of columns.
enum TColumn {
    ColumnMngNumber,
    ColumnItemName,
    ColumnKind,
    ColumnField,
    ColumnOld,
    ColumnNew,
    ColumnCount
};

// The role that gives a row's kind of change as an int.
constexpr int KindRole = Qt::UserRole;
// The role that gives a row's field by its column name in the file.
constexpr int FieldRole = Qt::UserRole + 1;

// A column of the export as the window names it: the item number the
// back-office calls mng_number in the user's words, the others by their names
// in the file.
QString FieldCaption(const QString& AField)
{
    if (AField == QLatin1StringView("mng_number"))
        return TChangeTableDialog::tr("mng_number", "the column of the item management number");
    return AField;
}

QString KindText(TExportChange::TKind AKind)
{
    // Changed leaves the switch for the return at the end, so every path gives a text; a kind
    // added to the enum reads as "Changed" until it has a case here.
    switch (AKind) {
    case TExportChange::TKind::Added:
        return TChangeTableDialog::tr("Added");
    case TExportChange::TKind::Removed:
        return TChangeTableDialog::tr("Removed");
    case TExportChange::TKind::Changed:
        break;
    }
    return TChangeTableDialog::tr("Changed");
}

// A value as the table shows it: its line breaks as line breaks. A carriage
// return is shown as [CR] where it stands alone, and everywhere in the two values
// of a change that lies in them alone, so that the two do not look alike.
QString Shown(const QString& AValue, bool AShowCR)
{
    QString Text = AValue;
    if (!AShowCR)
        Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Has to follow the replacement of the pairs, or their carriage returns would be marked too.
    // With AShowCR off, "a\r\nb\rc" becomes "a\nb[CR]c"; with it on, "a[CR]\nb[CR]c".
    Text.replace(QLatin1Char('\r'), QStringLiteral("[CR]"));
    return Text;
}

// Compares both values as they look with each CR LF pair folded into a plain line break. "a\r\nb"
// against "a\nb" gives true, and the carriage return is then marked; "a\rb" against "a\nb" gives
// false, since a lone one is marked anyway.
bool DiffersInCROnly(const TExportChange& AChange)
{
    return AChange.Kind == TExportChange::TKind::Changed
           && Shown(AChange.Old, false) == Shown(AChange.New, false);
}

// A flat, read-only table with one row per entry of Changes. It announces no changes to its views,
// which holds because the comparison is const and the pointer is not replaced after construction.
class TChangeTableModel final : public QAbstractTableModel {
public:
    TChangeTableModel(std::shared_ptr<const TExportComparison> AChanges, QObject* AParent)
        : QAbstractTableModel(AParent)
        , FChanges(std::move(AChanges))
    {
    }

    int rowCount(const QModelIndex& AParent = {}) const override
    {
        // Cells have no child rows: Qt asks for children with a valid parent and has to get 0, or
        // the table would look like a tree.
        return AParent.isValid() ? 0 : int(FChanges->Changes.size());
    }
    int columnCount(const QModelIndex& AParent = {}) const override
    {
        return AParent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& AIndex, int ARole) const override
    {
        if (!AIndex.isValid())
            return {};
        const TExportChange& Change = FChanges->Changes.at(AIndex.row());
        // Both filter roles are answered before the column is looked at, so any cell of a row
        // gives them.
        if (ARole == KindRole)
            return int(Change.Kind);
        if (ARole == FieldRole)
            return Change.Field;
        // The tooltip repeats the cell's text, so a value cut short by its column can still be
        // read whole.
        if (ARole != Qt::DisplayRole && ARole != Qt::ToolTipRole)
            return {};
        switch (AIndex.column()) {
        case ColumnMngNumber:
            return Change.mng_number;
        case ColumnItemName:
            return Change.ItemName;
        case ColumnKind:
            return KindText(Change.Kind);
        case ColumnField:
            return FieldCaption(Change.Field);
        case ColumnOld:
            return Shown(Change.Old, DiffersInCROnly(Change));
        case ColumnNew:
            return Shown(Change.New, DiffersInCROnly(Change));
        default:
            return {};
        }
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        // Row headers are left to the base class, which numbers the rows from 1.
        if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole)
            return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
        switch (ASection) {
        case ColumnMngNumber:
            return FieldCaption(QStringLiteral("mng_number"));
        case ColumnItemName:
            return TChangeTableDialog::tr("Item name");
        case ColumnKind:
            return TChangeTableDialog::tr("Change");
        case ColumnField:
            return TChangeTableDialog::tr("Field");
        case ColumnOld:
            return TChangeTableDialog::tr("Previous value");
        case ColumnNew:
            return TChangeTableDialog::tr("New value");
        default:
            return {};
        }
    }

private:
    std::shared_ptr<const TExportComparison> FChanges;
};

// Rows of one kind of change and of one field, or of all.
class TChangeFilter final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // No value for AKind lets every kind through, and an empty AField every field. Both are stored
    // before the rows are tested again, so they are tested once against the new pair.
    void SetFilter(std::optional<int> AKind, const QString& AField)
    {
        FKind = AKind;
        FField = AField;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int ARow, const QModelIndex& AParent) const override
    {
        const QAbstractItemModel* Model = sourceModel();
        // The kind is optional rather than marked by a special number, because a kind's number may
        // be 0 as well.
        if (FKind && Model->index(ARow, ColumnKind, AParent).data(KindRole).toInt() != *FKind)
            return false;
        // Compares the name in the file, not the caption on screen. With a field chosen, a row
        // whose Field is empty or another name is left out.
        return FField.isEmpty()
               || Model->index(ARow, ColumnField, AParent).data(FieldRole).toString() == FField;
    }

private:
    std::optional<int> FKind;
    QString FField;
};

} // namespace

// AChanges must not be null, as it is read at once for the summary. ASaveDialogExecute must hold a
// function, since SaveCSV calls it without asking.
TChangeTableDialog::TChangeTableDialog(std::shared_ptr<const TExportComparison> AChanges,
    const QString& APreviousFile, const QString& AFile, TSaveDialogExecute ASaveDialogExecute,
    QWidget* AParent)
    : QDialog(AParent)
    , FChanges(std::move(AChanges))
    , FFile(AFile)
    , FSaveDialogExecute(std::move(ASaveDialogExecute))
{
    setObjectName(QStringLiteral("FormChanges"));
    setWindowTitle(tr("Changes since the previous export"));

    LabelSummary = new QLabel(this);
    LabelSummary->setObjectName(QStringLiteral("LabelSummary"));
    // Plain text keeps a file name with "<" or "&" in it from being read as markup.
    LabelSummary->setTextFormat(Qt::PlainText);
    // The two paths go into one arg call, which fills both places in a single pass: a previous
    // file named "a%2.csv" keeps its "%2" instead of having the second path put there.
    LabelSummary->setText(
        (FChanges->IsEmpty() ? tr("No change since the previous export.")
                             : tr("%1 added, %2 removed, %3 changed since the previous export.")
                                   .arg(FChanges->Added)
                                   .arg(FChanges->Removed)
                                   .arg(FChanges->Changed))
        + QLatin1Char('\n')
        + tr("Previous export: %1\nThis export: %2")
              .arg(QDir::toNativeSeparators(APreviousFile), QDir::toNativeSeparators(AFile)));

    ComboKind = new QComboBox(this);
    ComboKind->setObjectName(QStringLiteral("ComboKind"));
    // Added without item data: Filter takes the missing data to mean no restriction.
    ComboKind->addItem(tr("All kinds"));
    for (const TExportChange::TKind Kind : { TExportChange::TKind::Added,
             TExportChange::TKind::Removed, TExportChange::TKind::Changed })
        ComboKind->addItem(KindText(Kind), int(Kind));
    ComboField = new QComboBox(this);
    ComboField->setObjectName(QStringLiteral("ComboField"));
    ComboField->addItem(tr("All fields"));
    // The fields that changed, in column order.
    for (const TRMSItemPageField& Field : TRMSItemPage::Fields) {
        // The outer loop sets the order and the break keeps each field to one entry. Were the
        // page's fields A, B, C and the changes in C, A, C, the box would offer A and C.
        for (const TExportChange& Change : FChanges->Changes) {
            if (Change.Field == Field.Name) {
                ComboField->addItem(FieldCaption(Field.Name), Field.Name);
                break;
            }
        }
    }
    auto* FilterLayout = new QHBoxLayout;
    auto* LabelKind = new QLabel(tr("&Change:"), this);
    // The buddy is what takes the focus when the label's underlined letter is pressed with Alt.
    LabelKind->setBuddy(ComboKind);
    auto* LabelField = new QLabel(tr("&Field:"), this);
    LabelField->setBuddy(ComboField);
    FilterLayout->addWidget(LabelKind);
    FilterLayout->addWidget(ComboKind);
    FilterLayout->addSpacing(12);
    FilterLayout->addWidget(LabelField);
    FilterLayout->addWidget(ComboField);
    FilterLayout->addStretch(1);

    auto* Model = new TChangeTableModel(FChanges, this);
    FProxy = new TChangeFilter(this);
    FProxy->setSourceModel(Model);
    TableChanges = new QTableView(this);
    TableChanges->setObjectName(QStringLiteral("TableChanges"));
    TableChanges->setModel(FProxy);
    TableChanges->setWordWrap(true);
    TableChanges->setAlternatingRowColors(true);
    TableChanges->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableChanges->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows grow to the height of their contents, so values of several lines are not cut off.
    TableChanges->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TableChanges->horizontalHeader()->setSectionResizeMode(ColumnOld, QHeaderView::Stretch);
    TableChanges->horizontalHeader()->setSectionResizeMode(ColumnNew, QHeaderView::Stretch);
    // In the report's order until a column is clicked.
    TableChanges->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's current section, so the indicator has to be
    // cleared to -1 before this.
    TableChanges->setSortingEnabled(true);
    TableChanges->resizeColumnToContents(ColumnMngNumber);
    // Measured first so that the smaller width can be taken next. With an average character of 7
    // pixels the limit is 112: a column of 300 shrinks to 112, one of 80 keeps its width.
    TableChanges->resizeColumnToContents(ColumnItemName);
    // A long name is shown in part (its tooltip shows it whole) rather than
    // crowding out the values.
    TableChanges->setColumnWidth(ColumnItemName,
        std::min(TableChanges->columnWidth(ColumnItemName), 16 * fontMetrics().averageCharWidth()));
    TableChanges->resizeColumnToContents(ColumnKind);
    TableChanges->resizeColumnToContents(ColumnField);

    ButtonSaveCSV = new QPushButton(tr("Save as CSV"), this);
    ButtonSaveCSV->setObjectName(QStringLiteral("ButtonSaveCSV"));
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The action role leaves the dialog open after a click, unlike Close, whose reject role ends
    // it.
    Buttons->addButton(ButtonSaveCSV, QDialogButtonBox::ActionRole);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ButtonSaveCSV, &QPushButton::clicked, this, &TChangeTableDialog::SaveCSV);
    // Connected only once the boxes are filled and FProxy is set: the first item added to an empty
    // box moves its index from -1 to 0, which would call Filter too early.
    connect(ComboKind, &QComboBox::currentIndexChanged, this, &TChangeTableDialog::Filter);
    connect(ComboField, &QComboBox::currentIndexChanged, this, &TChangeTableDialog::Filter);

    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(LabelSummary);
    Layout->addLayout(FilterLayout);
    Layout->addWidget(TableChanges, 1);
    Layout->addWidget(Buttons);
    resize(900, 560);
}

TChangeTableDialog::~TChangeTableDialog() = default;

void TChangeTableDialog::Filter()
{
    const QVariant Kind = ComboKind->currentData();
    // The cast holds because the constructor puts nothing but a TChangeFilter in FProxy. "All
    // fields" has no data either, and its string is the empty one that stands for every field.
    static_cast<TChangeFilter*>(FProxy)->SetFilter(
        Kind.isValid() ? std::optional<int>(Kind.toInt()) : std::nullopt,
        ComboField->currentData().toString());
}

void TChangeTableDialog::SaveCSV()
{
    QFileDialog Dialog(this);
    Dialog.setObjectName(QStringLiteral("SaveDialogChanges"));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Added by the dialog to a name typed without an extension: "report" becomes "report.csv".
    Dialog.setDefaultSuffix(QStringLiteral("csv"));
    Dialog.setNameFilters({ tr("CSV files (*.csv *.CSV)"), tr("All files (*)") });
    const QFileInfo File(FFile);
    Dialog.setDirectory(File.absolutePath());
    // Only the last extension is dropped, so "items.may.csv" suggests "items.may.changes.csv", in
    // the folder of the export.
    Dialog.selectFile(File.completeBaseName() + QStringLiteral(".changes.csv"));
    if (!FSaveDialogExecute(Dialog))
        return;
    // Gives an empty name, not a failed index, should the list be empty.
    const QString FileName = Dialog.selectedFiles().value(0);
    try {
        TExportComparer::WriteReport(*FChanges, FileName);
    } catch (const EOrvantaError& Error) {
        // A failed write is told here and the window stays open, so another name can be tried.
        QMessageBox Box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                        Error.Message(), QMessageBox::Ok, this);
        Box.setObjectName(QStringLiteral("ErrorBox"));
        Box.exec();
    }
}

} // namespace orvanta
