#include "UnitFormMain.h"

#include "Errors.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace orvanta {

namespace {

const QString StatusRunning = QStringLiteral(u"処理中");
const QString StatusFinished = QStringLiteral(u"終了しました。");
const QString StatusStopped = QStringLiteral(u"中止します。");

// The application's default error display adds a full stop unless the message
// already ends in one (or in anything with a code up to it).
QString WithFullStop(const QString& AMessage)
{
    if (!AMessage.isEmpty() && AMessage.back() > QLatin1Char('.'))
        return AMessage + QLatin1Char('.');
    return AMessage;
}

QFont WindowFont()
{
    QFont Font = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                     ? QFont(QStringLiteral("Tahoma"))
                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    Font.setPixelSize(11);
    return Font;
}

QIcon ProgramIcon()
{
    QIcon Icon;
    Icon.addFile(QStringLiteral(":/orvanta/orvanta-16.svg"), QSize(16, 16));
    for (const int Size : {32, 64, 128, 256})
        Icon.addFile(QStringLiteral(":/orvanta/orvanta.svg"), QSize(Size, Size));
    return Icon;
}

} // namespace

QString LoginURL()
{
    return QStringLiteral(ORVANTA_LOGIN_URL);
}

TFormMain::TFormMain(const QString& ALoginURL, QWidget* AParent)
    : QMainWindow(AParent)
    , FLoginURL(ALoginURL)
    , FSaveDialogExecute([](QFileDialog& ADialog) { return ADialog.exec() == QDialog::Accepted; })
{
    setObjectName(QStringLiteral("FormMain"));
    CreateComponents();
    Guarded([this] { FormCreate(); });
}

TFormMain::~TFormMain()
{
    // No notification may reach a window that is half gone.
    WebBrowser1->disconnect(this);
    FormDestroy();
}

void TFormMain::CreateComponents()
{
    setFont(WindowFont());
    setWindowIcon(ProgramIcon());
    // The tool bar is fixed: no menu to hide it.
    setContextMenuPolicy(Qt::NoContextMenu);

    // The mnemonic in the caption is the commands' only shortcut: the tool
    // button that shows it takes Alt plus the marked letter.
    ActionPlayStart = new QAction(QIcon(QStringLiteral(":/orvanta/play-start.svg")),
                                  QStringLiteral(u"開始(&Z)"), this);
    ActionPlayStart->setObjectName(QStringLiteral("ActionPlayStart"));
    ActionPlayStart->setIconText(ActionPlayStart->text());
    ActionPlayStop = new QAction(QIcon(QStringLiteral(":/orvanta/play-stop.svg")),
                                 QStringLiteral(u"停止(&Y)"), this);
    ActionPlayStop->setObjectName(QStringLiteral("ActionPlayStop"));
    ActionPlayStop->setIconText(ActionPlayStop->text());
    connect(ActionPlayStart, &QAction::triggered, this,
            [this] { Guarded([this] { ActionPlayStartExecute(); }); });
    connect(ActionPlayStop, &QAction::triggered, this,
            [this] { Guarded([this] { ActionPlayStopExecute(); }); });

    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setMovable(false);
    ActionToolBar1->setFloatable(false);
    ActionToolBar1->setFixedHeight(42);
    ActionToolBar1->setIconSize(QSize(32, 32));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionToolBar1->addAction(ActionPlayStart);
    ActionToolBar1->addAction(ActionPlayStop);
    addToolBar(Qt::TopToolBarArea, ActionToolBar1);

    auto* Client = new QWidget(this);
    auto* ClientLayout = new QVBoxLayout(Client);
    ClientLayout->setContentsMargins(0, 0, 0, 0);
    ClientLayout->setSpacing(0);

    PanelUrl = new QWidget(Client);
    PanelUrl->setObjectName(QStringLiteral("PanelUrl"));
    PanelUrl->setFixedHeight(21);
    auto* PanelLayout = new QVBoxLayout(PanelUrl);
    PanelLayout->setContentsMargins(0, 0, 0, 0);
    EditUrl = new QLineEdit(PanelUrl);
    EditUrl->setObjectName(QStringLiteral("EditUrl"));
    EditUrl->installEventFilter(this);
    EditUrlRightButton = EditUrl->addAction(QIcon(QStringLiteral(":/orvanta/globe-search.svg")),
                                            QLineEdit::TrailingPosition);
    EditUrlRightButton->setObjectName(QStringLiteral("EditUrlRightButton"));
    connect(EditUrlRightButton, &QAction::triggered, this,
            [this] { Guarded([this] { EditUrlRightButtonClick(); }); });
    PanelLayout->addWidget(EditUrl);

    WebBrowser1 = new TWebEngineBrowser(Client);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    connect(WebBrowser1, &TWebEngineBrowser::DocumentComplete, this,
            [this] { Guarded([this] { WebBrowser1DocumentComplete(); }); });

    ClientLayout->addWidget(PanelUrl);
    ClientLayout->addWidget(WebBrowser1, 1);
    setCentralWidget(Client);
    setTabOrder(WebBrowser1, EditUrl);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(true);
    FStatusLabel = new QLabel(StatusBar1);
    FStatusLabel->setObjectName(QStringLiteral("StatusBar1SimpleText"));
    StatusBar1->addWidget(FStatusLabel, 1);
    setStatusBar(StatusBar1);

    SaveDialogCSV = new QFileDialog(this);
    SaveDialogCSV->setObjectName(QStringLiteral("SaveDialogCSV"));
    SaveDialogCSV->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialogCSV->setFileMode(QFileDialog::AnyFile);
    SaveDialogCSV->setOption(QFileDialog::DontConfirmOverwrite);
    // Qt's own dialog matches the filters without regard to letter case, so
    // "a.csv" shows under "*.CSV"; the desktop's dialogs match them exactly.
    SaveDialogCSV->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialogCSV->setDefaultSuffix(QStringLiteral("CSV"));
    SaveDialogCSV->setNameFilters(
        {QStringLiteral(u"CSVファイル(*.CSV)"), QStringLiteral(u"すべてのファイル(*.*)")});

    // 774 x 666 device-independent pixels: the client area at 96 dpi, scaled
    // with the screen.
    resize(774, 666);
    if (const QScreen* Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

void TFormMain::FormCreate()
{
    setWindowTitle(QApplication::applicationDisplayName());
    EditUrl->setText(FLoginURL);
    FItemListPageURLList = std::make_unique<TURLList>();
    FItemPageURLList = std::make_unique<TURLList>();
    FApplicationIdleInstalled = true;
}

void TFormMain::FormDestroy()
{
    FItemListPageURLList.reset();
    FItemPageURLList.reset();
}

void TFormMain::showEvent(QShowEvent* AEvent)
{
    QMainWindow::showEvent(AEvent);
    // The first idle moment of the loop once the window is on screen.
    if (FApplicationIdleInstalled)
        QTimer::singleShot(0, this, [this] { Guarded([this] { ApplicationIdle(); }); });
}

void TFormMain::ApplicationIdle()
{
    if (!FApplicationIdleInstalled)
        return;
    FApplicationIdleInstalled = false;
    WebBrowser1->Navigate(FLoginURL);
}

void TFormMain::WebBrowser1DocumentComplete()
{
    EditUrl->setText(GetDocumentURL(*WebBrowser1));
    if (!FWebBrowserState)
        return;
    // The state must outlive its own step even if the step replaces it.
    const std::shared_ptr<IWebBrowserState> State = FWebBrowserState;
    FWebBrowserState = State->DocumentComplete(*WebBrowser1);
    if (!FWebBrowserState)
        SetStatusText(StatusFinished);
}

void TFormMain::EditUrlKeyDown(int& Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        Key = 0;
        EditUrlRightButtonClick();
    }
}

void TFormMain::EditUrlRightButtonClick()
{
    WebBrowser1->Navigate(EditUrl->text());
}

void TFormMain::ActionPlayStartExecute()
{
    if (!FSaveDialogExecute(*SaveDialogCSV))
        return;
    const QString FileName = SaveDialogCSV->selectedFiles().value(0);
    // The page may have changed since its last notification (the dialog keeps the
    // loop running), and Start must read it as it is shown now.
    WebBrowser1->RefreshDocument(this,
                                 [this, FileName] { Guarded([&] { StartWalk(FileName); }); });
}

void TFormMain::StartWalk(const QString& AFileName)
{
    // The file comes first: a file that cannot be created must leave a walk
    // under way with its lists intact, not end it early as if it had finished.
    auto RMSItemPageList = std::make_shared<TRMSItemPageList>(AFileName);
    FRMSItemPageList = RMSItemPageList;
    RMSItemPageList->WriteBOM();
    FItemListPageURLList->Clear();
    FItemPageURLList->Clear();
    FItemListPageURLList->Add(GetDocumentURL(*WebBrowser1));
    FWebBrowserState = std::make_shared<TWebBrowserLoadItemList>(
        *FItemListPageURLList, *FItemPageURLList,
        std::shared_ptr<IRMSItemPageList>(std::move(RMSItemPageList)));
    const std::shared_ptr<IWebBrowserState> State = FWebBrowserState;
    FWebBrowserState = State->DocumentComplete(*WebBrowser1);
    SetStatusText(FWebBrowserState ? StatusRunning : StatusFinished);
}

void TFormMain::ActionPlayStopExecute()
{
    SetStatusText(StatusStopped);
    FWebBrowserState.reset();
}

void TFormMain::SetStatusText(const QString& AText)
{
    FStatusText = AText;
    FStatusLabel->setText(AText);
}

bool TFormMain::event(QEvent* AEvent)
{
    // The status line shows the walk's text only, never a hovered item's tip.
    if (AEvent->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(AEvent);
}

bool TFormMain::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == EditUrl && AEvent->type() == QEvent::KeyPress) {
        int Key = static_cast<QKeyEvent*>(AEvent)->key();
        Guarded([&] { EditUrlKeyDown(Key); });
        if (Key == 0)
            return true;
    }
    return QMainWindow::eventFilter(AWatched, AEvent);
}

template <typename F>
void TFormMain::Guarded(F&& AHandler)
{
    try {
        AHandler();
    } catch (const EOrvantaError& E) {
        ShowException(E.Message());
    } catch (const std::exception& E) {
        ShowException(QString::fromLocal8Bit(E.what()));
    } catch (...) {
        ShowException(QStringLiteral("An unexpected error occurred."));
    }
}

void TFormMain::ShowException(const QString& AMessage)
{
    QMessageBox Box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                    WithFullStop(AMessage), QMessageBox::Ok, this);
    Box.setObjectName(QStringLiteral("ErrorBox"));
    Box.exec();
}

} // namespace orvanta
