#include "UnitFormMain.h"

#include "ChangeTableDialog.h"
#include "Errors.h"
#include "MessageBar.h"
#include "ProgramFolders.h"
#include "WalkSettings.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QCloseEvent>
#include <QStyle>

#include <algorithm>
#include <exception>
#include <utility>

namespace orvanta {

namespace {

const QString StatusRunning = QStringLiteral(u"処理中");
const QString StatusFinished = QStringLiteral(u"終了しました。");
const QString StatusStopped = QStringLiteral(u"中止します。");
const QString StatusPaused = QStringLiteral(u"一時停止");

// The folder of the file the save dialog gave last.
const QString SaveFolderKey = QStringLiteral("saveDialog/lastFolder");

// A span of time as the progress shows it: 0:42, 12:05, 3:07:15.
QString Duration(qint64 AMilliseconds)
{
    const qint64 Seconds = std::max<qint64>(AMilliseconds, 0) / 1000;
    const QString MinutesSeconds = QStringLiteral("%1:%2")
                                       .arg(Seconds / 60 % 60)
                                       .arg(Seconds % 60, 2, 10, QLatin1Char('0'));
    if (Seconds < 3600)
        return MinutesSeconds;
    return QStringLiteral("%1:%2").arg(Seconds / 3600).arg(MinutesSeconds.rightJustified(5, u'0'));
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

void InstallTranslations(QCoreApplication& AApplication)
{
    const QLocale Locale;
    // Qt's own texts (the buttons of its dialogs), then the program's.
    auto* QtTranslator = new QTranslator(&AApplication);
    if (QtTranslator->load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(QtTranslator);
    auto* Translator = new QTranslator(&AApplication);
    if (LoadProgramTranslation(*Translator, Locale, QCoreApplication::applicationDirPath()))
        QCoreApplication::installTranslator(Translator);
}

TFormMain::TFormMain(const QString& ALoginURL, QWidget* AParent, TBrowserProfile* AProfile)
    : QMainWindow(AParent)
    , FLoginURL(ALoginURL)
    , FSaveDialogExecute([](QFileDialog& ADialog) { return ADialog.exec() == QDialog::Accepted; })
    , FBrowserProfile(AProfile)
{
    setObjectName(QStringLiteral("FormMain"));
    CreateComponents(nullptr);
    Guarded([this] { FormCreate(); });
}

TFormMain::TFormMain(TWalkSession& ASession, TWebEngineBrowser& ABrowser, QWidget* AParent)
    : QMainWindow(AParent)
    , FSaveDialogExecute([](QFileDialog& ADialog) { return ADialog.exec() == QDialog::Accepted; })
    , FSession(&ASession)
{
    setObjectName(QStringLiteral("FormMain"));
    CreateComponents(&ABrowser);
    Guarded([this] { FormCreate(); });
}

TFormMain::~TFormMain()
{
    // Asked before the session goes: a window with a session of its own made
    // its browser too, which goes with the window's children.
    const bool BrowserGiven = !FOwnSession;
    // No notification may reach a window that is half gone.
    WebBrowser1->disconnect(this);
    FormDestroy();
    // A browser given goes back to its owner, not with the window's children.
    if (BrowserGiven) {
        WebBrowser1->hide();
        WebBrowser1->setParent(nullptr);
    }
}

void TFormMain::CreateComponents(TWebEngineBrowser* ABrowser)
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
    ActionPlayContinue = new QAction(QIcon(QStringLiteral(":/orvanta/play-continue.svg")),
                                     QStringLiteral(u"続行(&X)"), this);
    ActionPlayContinue->setObjectName(QStringLiteral("ActionPlayContinue"));
    ActionPlayContinue->setIconText(ActionPlayContinue->text());
    ActionSkipItem = new QAction(QStringLiteral(u"この商品を飛ばす"), this);
    ActionSkipItem->setObjectName(QStringLiteral("ActionSkipItem"));
    ActionSkipItem->setToolTip(tr("Go on without the item page the walk paused on: it gets no "
                                  "line and is listed at the end."));
    ActionSkipItem->setEnabled(false);
    connect(ActionSkipItem, &QAction::triggered, this,
            [this] { Guarded([this] { ActionSkipItemExecute(); }); });
    ActionForgetSignIn = new QAction(QStringLiteral(u"サインイン情報を消去"), this);
    ActionForgetSignIn->setObjectName(QStringLiteral("ActionForgetSignIn"));
    connect(ActionForgetSignIn, &QAction::triggered, this,
            [this] { Guarded([this] { ActionForgetSignInExecute(); }); });
    connect(ActionPlayStart, &QAction::triggered, this,
            [this] { Guarded([this] { ActionPlayStartExecute(); }); });
    // The user's own browsing; refused while a walk runs, as the address box is.
    const auto AddBrowsing = [this](const QString& AName, QStyle::StandardPixmap AIcon,
                                    const QString& ACaption, const QKeySequence& AKey,
                                    void (QWebEngineView::*ACommand)()) {
        auto* Action = new QAction(style()->standardIcon(AIcon), ACaption, this);
        Action->setObjectName(AName);
        Action->setShortcut(AKey);
        Action->setShortcutContext(Qt::WindowShortcut);
        Action->setToolTip(QStringLiteral("%1 (%2)").arg(
            ACaption, AKey.toString(QKeySequence::NativeText)));
        connect(Action, &QAction::triggered, this, [this, ACommand] {
            Guarded([&] {
                if (MayBrowse())
                    (WebBrowser1->View()->*ACommand)();
            });
        });
        return Action;
    };
    ActionBack = AddBrowsing(QStringLiteral("ActionBack"), QStyle::SP_ArrowBack, tr("Back"),
                             QKeySequence(Qt::ALT | Qt::Key_Left), &QWebEngineView::back);
    ActionForward =
        AddBrowsing(QStringLiteral("ActionForward"), QStyle::SP_ArrowForward, tr("Forward"),
                    QKeySequence(Qt::ALT | Qt::Key_Right), &QWebEngineView::forward);
    ActionReload = AddBrowsing(QStringLiteral("ActionReload"), QStyle::SP_BrowserReload,
                               tr("Reload"), QKeySequence(Qt::Key_F5), &QWebEngineView::reload);
    connect(ActionPlayStop, &QAction::triggered, this,
            [this] { Guarded([this] { ActionPlayStopExecute(); }); });
    connect(ActionPlayContinue, &QAction::triggered, this,
            [this] { Guarded([this] { ActionPlayContinueExecute(); }); });

    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setMovable(false);
    ActionToolBar1->setFloatable(false);
    ActionToolBar1->setFixedHeight(42);
    ActionToolBar1->setIconSize(QSize(32, 32));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionToolBar1->addAction(ActionPlayStart);
    ActionToolBar1->addAction(ActionPlayStop);
    ActionToolBar1->addAction(ActionPlayContinue);
    ActionToolBar1->addAction(ActionSkipItem);
    ActionToolBar1->addSeparator();
    auto* LabelPagesInFlight = new QLabel(QStringLiteral(u"同時読み込み"), ActionToolBar1);
    SpinPagesInFlight = new QSpinBox(ActionToolBar1);
    SpinPagesInFlight->setObjectName(QStringLiteral("SpinPagesInFlight"));
    SpinPagesInFlight->setRange(1, MaxPagesInFlight);
    SpinPagesInFlight->setToolTip(
        tr("How many pages a walk loads at once. Lower it to 1 if the back-office objects."));
    LabelPagesInFlight->setBuddy(SpinPagesInFlight);
    LabelPagesInFlight->setContentsMargins(6, 0, 4, 0);
    ActionToolBar1->addWidget(LabelPagesInFlight);
    ActionToolBar1->addWidget(SpinPagesInFlight);
    LabelPagesLimited = new QLabel(ActionToolBar1);
    LabelPagesLimited->setObjectName(QStringLiteral("LabelPagesLimited"));
    LabelPagesLimited->setContentsMargins(4, 0, 4, 0);
    LabelPagesLimited->setToolTip(tr("The back-office refused pages or answered slowly: the walk "
                                     "loads fewer pages at once and tries more again later."));
    // A widget in a tool bar is hidden through its action.
    FPagesLimitedAction = ActionToolBar1->addWidget(LabelPagesLimited);
    FPagesLimitedAction->setVisible(false);
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(ActionForgetSignIn);
    ActionToolBar1->addSeparator();
    ActionToolBar1->addAction(ActionBack);
    ActionToolBar1->addAction(ActionReload);
    // Forward has its key only, beside back's.
    addAction(ActionForward);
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

    MessageBar1 = new TMessageBar(Client);
    MessageBar1->setObjectName(QStringLiteral("MessageBar1"));
    MessageBar1->AddCommand(ActionPlayContinue);
    MessageBar1->AddCommand(ActionSkipItem, true);
    connect(MessageBar1, &TMessageBar::Closed, this, [this] { FNotice.clear(); });

    WebBrowser1 = ABrowser ? ABrowser : new TWebEngineBrowser(Client, FBrowserProfile);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    connect(WebBrowser1, &TWebEngineBrowser::DocumentComplete, this,
            [this] { Guarded([this] { WebBrowser1DocumentComplete(); }); });
    connect(WebBrowser1, &TWebEngineBrowser::OwnNavigationRefused, this,
            [this] { Guarded([this] { ShowWalkPageRefused(); }); });

    ClientLayout->addWidget(PanelUrl);
    ClientLayout->addWidget(MessageBar1);
    ClientLayout->addWidget(WebBrowser1, 1);
    setCentralWidget(Client);
    setTabOrder(WebBrowser1, EditUrl);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(true);
    FStatusLabel = new QLabel(StatusBar1);
    FStatusLabel->setObjectName(QStringLiteral("StatusBar1SimpleText"));
    StatusBar1->addWidget(FStatusLabel);
    LabelChanges = new QLabel(StatusBar1);
    LabelChanges->setObjectName(QStringLiteral("LabelChanges"));
    LabelChanges->setTextFormat(Qt::PlainText);
    LabelChanges->hide();
    connect(LabelChanges, &QLabel::linkActivated, this,
            [this] { Guarded([this] { ShowChangeTable(); }); });
    StatusBar1->addWidget(LabelChanges);
    // A long text is cut at the window's edge rather than widening it; the tool
    // tip holds all of it. Reasons stand in the message bar.
    LabelWalk = new QLabel(StatusBar1);
    LabelWalk->setObjectName(QStringLiteral("LabelWalk"));
    LabelWalk->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(LabelWalk, 1);
    ProgressBarWalk = new QProgressBar(StatusBar1);
    ProgressBarWalk->setObjectName(QStringLiteral("ProgressBarWalk"));
    ProgressBarWalk->setMaximumSize(160, 15);
    ProgressBarWalk->setTextVisible(false);
    ProgressBarWalk->hide();
    StatusBar1->addPermanentWidget(ProgressBarWalk);
    setStatusBar(StatusBar1);
    // Every change of a widget makes the whole window be composed again with the
    // web view, which costs as much as a good part of a page's own rendering: a
    // walk's many small changes are shown twice a second.
    FProgressTimer = new QTimer(this);
    FProgressTimer->setInterval(500);
    connect(FProgressTimer, &QTimer::timeout, this, [this] {
        Guarded([this] {
            ShowWalkProgress();
            // The page first, then its address: the box never names a page
            // that is not on screen yet.
            WebBrowser1->ShowWalkPage();
            ShowPendingAddress();
        });
    });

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
    if (!FSession) {
        FOwnSession = std::make_unique<TWalkSession>(
            *WebBrowser1, static_cast<IWalkQuestions&>(*this), FClock, TWalkJournal::DefaultFolder());
        FSession = FOwnSession.get();
    }
    FRMSItemWalk = &FSession->Walk();
    // The owner of a session given sets its walk up from the same settings.
    SpinPagesInFlight->setValue(PagesInFlightSetting());
    if (FOwnSession) {
        ApplyWalkSettings(*FRMSItemWalk, *WebBrowser1);
        ApplyPagesInFlight(*FRMSItemWalk, *WebBrowser1, SpinPagesInFlight->value());
    }
    connect(SpinPagesInFlight, &QSpinBox::valueChanged, this, [this](int APages) {
        Guarded([&] {
            ApplyPagesInFlight(*FRMSItemWalk, *WebBrowser1, APages);
            KeepPagesInFlightSetting(APages);
            ShowWalkCommands();
        });
    });
    // The walk emits these from its timers too, outside any other handler.
    connect(FRMSItemWalk, &TRMSItemWalk::PagesInFlightChanged, this,
            [this] { Guarded([this] { ShowWalkCommands(); }); });
    connect(FSession, &TWalkSession::RunStateChanged, this,
            [this](TRMSItemWalk::TRunState ARunState) {
                Guarded([&] { WalkRunStateChanged(ARunState); });
            });
    connect(FSession, &TWalkSession::PreviousExportChanged, this,
            [this] { Guarded([this] { ShowPreviousExport(); }); });
    // Told once the change of state has been handled everywhere, never in the
    // middle of it. The owner of a session given tells its failures itself.
    if (FOwnSession)
        connect(
            FSession, &TWalkSession::FinishFailed, this,
            [this](const QString& AMessage) { ShowException(AMessage); }, Qt::QueuedConnection);
    connect(FRMSItemWalk, &TRMSItemWalk::HostPauseChanged, this, [this] {
        Guarded([this] {
            ShowWalkCommands();
            ShowMessageBar();
        });
    });
    connect(FRMSItemWalk, &TRMSItemWalk::ReasonChanged, this, [this] {
        Guarded([this] {
            ShowWalkProgress();
            ShowWalkCommands();
        });
    });
    connect(FRMSItemWalk, &TRMSItemWalk::ProgressChanged, this, [this] {
        Guarded([this] {
            // Counts wait for the tick; the bar appears at once when the total
            // becomes known.
            const TRMSItemWalkProgress Progress = FRMSItemWalk->Progress();
            const bool TotalKnown =
                Progress.ListPagesRead == Progress.ListPagesKnown && Progress.ItemPagesKnown > 0;
            if (!Coalescing() || TotalKnown == ProgressBarWalk->isHidden())
                ShowWalkProgress();
        });
    });
    // Shown once the walk's own handling is over, never in the middle of a step.
    if (FOwnSession)
        connect(
            FRMSItemWalk, &TRMSItemWalk::Failed, this,
            [this](const QString& AMessage) { ShowException(AMessage); }, Qt::QueuedConnection);
    FApplicationIdleInstalled = true;
}

void TFormMain::FormDestroy()
{
    // The walk goes with its session; its journal stays on disk, so that the
    // walk can be picked up at the next start.
    FRMSItemWalk = nullptr;
    FSession = nullptr;
    FOwnSession.reset();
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
    // The owner of a session given opens its pages and picks its walks up.
    if (!FOwnSession)
        return;
    // A walk cut off in an earlier run: 続行 picks it up, and says where.
    // At start-up, journals set aside because their files are gone are told
    // in the message bar rather than in a box before the window is used.
    QStringList Notes;
    const QString CutOff = FSession->FindCutOffWalk(&Notes);
    if (!CutOff.isEmpty())
        Notes << tr("A walk to %1 was cut off before it had finished. Press [続行] to pick it "
                    "up where it stopped.")
                     .arg(QDir::toNativeSeparators(CutOff));
    if (!Notes.isEmpty()) {
        if (!FNotice.isEmpty())
            Notes.prepend(FNotice);
        FNotice = Notes.join(u' ');
        ShowMessageBar();
    }
    ShowWalkCommands();
    WebBrowser1->Navigate(FLoginURL);
}

void TFormMain::WebBrowser1DocumentComplete()
{
    if (Coalescing())
        FAddressPending = true;
    else
        ShowAddress();
    if (FOwnSession)
        FRMSItemWalk->DocumentComplete();
}

void TFormMain::ShowAddress()
{
    // What the user is typing stays until the editing ends.
    if (EditUrl->hasFocus() && EditUrl->isModified()) {
        FAddressPending = true;
        return;
    }
    ResetAddress();
}

void TFormMain::ResetAddress()
{
    FAddressPending = false;
    // A document that is not HTML (an XML error document) still has an address to
    // show, and the progress tick must not fail on it.
    const TDocumentPtr Document = WebBrowser1->Document();
    const QString URL = Document && !Document->isHTML ? Document->URL : GetDocumentURL(*WebBrowser1);
    if (EditUrl->text() != URL || EditUrl->isModified())
        EditUrl->setText(URL);
}

void TFormMain::ShowPendingAddress()
{
    // Only an address held back: what the user types in the box stays.
    if (FAddressPending)
        ShowAddress();
}

bool TFormMain::Coalescing() const
{
    return FRMSItemWalk->RunState() == TRMSItemWalk::TRunState::Running;
}

void TFormMain::EditUrlKeyDown(int& Key)
{
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        Key = 0;
        EditUrlRightButtonClick();
    } else if (Key == Qt::Key_Escape && EditUrl->isModified()) {
        Key = 0;
        ResetAddress();
    }
}

void TFormMain::EditUrlRightButtonClick()
{
    if (!MayBrowse())
        return;
    WebBrowser1->Navigate(EditUrl->text());
    // Asked for: the box names the page shown again once it has come.
    EditUrl->setModified(false);
}

bool TFormMain::MayBrowse()
{
    if (FSession->Rule(TWalkSession::TCommand::Browse).Action != TWalkSession::TAction::Refuse)
        return true;
    ShowWalkPageRefused();
    ResetAddress();
    return false;
}

void TFormMain::ShowWalkPageRefused()
{
    // The walk's page is the walk's: a load of another would take its request.
    FNotice = tr("A walk is under way in this window: it reads the page shown, so another page "
                 "cannot be opened now. Stop the walk first, or wait until it pauses.");
    ShowMessageBar();
}

void TFormMain::ActionPlayStartExecute()
{
    // A walk is started by the session's owner only.
    if (!FOwnSession)
        return;
    // Later it opens where it was left, as it keeps the name chosen last.
    if (!FSaveDialogShown) {
        FSaveDialogShown = true;
        SaveDialogCSV->setDirectory(SaveDialogFolder());
    }
    if (!FSaveDialogExecute(*SaveDialogCSV))
        return;
    const QString FileName = SaveDialogCSV->selectedFiles().value(0);
    QSettings().setValue(SaveFolderKey, QFileInfo(FileName).absolutePath());
    StartWalkTo(FileName);
}

void TFormMain::StartWalkTo(const QString& AFileName)
{
    // The page may have changed since its last notification (the dialog keeps the
    // loop running), and Start must read it as it is shown now. A Stop or a
    // Start while it is read takes this Start back.
    const quint64 Generation = ++FStartGeneration;
    WebBrowser1->RefreshDocument(this, [this, AFileName, Generation] {
        if (Generation == FStartGeneration)
            Guarded([&] { StartWalk(AFileName); });
    });
}

QString TFormMain::SaveDialogFolder()
{
    const QString Last = QSettings().value(SaveFolderKey).toString();
    if (!Last.isEmpty() && QFileInfo(Last).isDir())
        return Last;
    const QString Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!Documents.isEmpty() && QFileInfo(Documents).isDir())
        return Documents;
    return QDir::homePath();
}

bool TFormMain::OpenAddress(const QString& AURL)
{
    if (AURL.isEmpty())
        return true;
    const TRMSItemWalk::TRunState RunState = FRMSItemWalk->RunState();
    if (RunState == TRMSItemWalk::TRunState::Running ||
        RunState == TRMSItemWalk::TRunState::Paused) {
        FNotice = tr("Orvanta was started again to open %1, but a walk is under way in this "
                     "window, so the address was not opened. Open it once the walk has ended, or "
                     "stop the walk first.")
                      .arg(AURL);
        ShowMessageBar();
        return false;
    }
    EditUrl->setText(AURL);
    Guarded([this] { EditUrlRightButtonClick(); });
    return true;
}

void TFormMain::StartWalk(const QString& AFileName)
{
    FSession->SetKeepPrevious(KeepPreviousSetting());
    const QString StartURL = GetDocumentURL(*WebBrowser1);
    switch (FSession->Start(AFileName, WebBrowser1->Document())) {
    case TWalkSession::TStartOutcome::NotAnItemList:
        FNotice = tr("The page shown is not an item list: it links to no list page and no item "
                     "page, so no walk began and the file was left as it was. Open the "
                     "back-office's item list (its first page), then press [開始] again.");
        ShowMessageBar();
        return;
    case TWalkSession::TStartOutcome::Kept:
        return;
    case TWalkSession::TStartOutcome::Started:
        break;
    }
    // The window's Start remembers the page it started from. What was told
    // before it (a walk cut off) is past.
    KeepLastStartURL(StartURL);
    FNotice.clear();
    ShowMessageBar();
    if (const QString Kept = FSession->KeptUnfinished(); !Kept.isEmpty()) {
        FNotice = tr("The lines of the walk that was ended are kept in %1.")
                      .arg(QDir::toNativeSeparators(Kept));
        ShowMessageBar();
    }
}

// The window's own session asks only about what the user commands (an
// export's session has questions of its own).
void TFormMain::TellMovedAside(const QStringList& AMessages, bool /*AUnattended*/)
{
    for (const QString& Message : AMessages) {
        QMessageBox Box(QMessageBox::Warning, QApplication::applicationDisplayName(), Message,
                        QMessageBox::Ok, this);
        Box.setObjectName(QStringLiteral("MovedAsideBox"));
        Box.exec();
    }
}

// Lines after the journal's last record: in the window the user decides, the
// file left alone unless told otherwise.
bool TFormMain::CutUnrecordedLines(const QString& AFileName,
                                   const std::vector<TWalkJournal::TUnrecordedLine>& ALines,
                                   bool /*AUnattended*/)
{
    const QString Name = QDir::toNativeSeparators(AFileName);
    QMessageBox Box(QMessageBox::Question, QApplication::applicationDisplayName(),
                    tr("The file \"%1\" goes on after the walk's last record with lines "
                       "the walk did not record: %2. After a power cut they can be the "
                       "walk's own, which reached the file before its journal did; if "
                       "someone added them, they are lost when cut. Cut them off and go "
                       "on (their items are read again), or leave the file as it is?")
                        .arg(Name, TWalkJournal::DescribeLines(ALines)),
                    QMessageBox::NoButton, this);
    Box.setObjectName(QStringLiteral("UnrecordedLinesBox"));
    QPushButton* const Cut = Box.addButton(tr("Cut them and go on"), QMessageBox::AcceptRole);
    Cut->setObjectName(QStringLiteral("CutButton"));
    QPushButton* const Leave = Box.addButton(tr("Leave the file alone"), QMessageBox::RejectRole);
    Leave->setObjectName(QStringLiteral("LeaveButton"));
    Box.setDefaultButton(Leave);
    Box.setEscapeButton(Leave);
    Box.exec();
    return Box.clickedButton() == Cut;
}

int TFormMain::ChooseWalk(const std::vector<TWalkJournal::TWalkInfo>& AWalks)
{
    QStringList Items;
    for (const TWalkJournal::TWalkInfo& Walk : AWalks)
        Items << tr("%1 (last written %2, started from %3)")
                     .arg(QDir::toNativeSeparators(Walk.OutputFile),
                          QLocale().toString(Walk.LastRan.toLocalTime(), QLocale::ShortFormat),
                          Walk.StartURL.isEmpty() ? tr("an unknown page") : Walk.StartURL);
    QInputDialog Dialog(this);
    Dialog.setObjectName(QStringLiteral("ChooseWalkBox"));
    Dialog.setWindowTitle(QApplication::applicationDisplayName());
    Dialog.setLabelText(tr("Several walks were cut off before they finished. Which one should "
                           "[続行] pick up? The one written last comes first."));
    Dialog.setComboBoxItems(Items);
    Dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    Dialog.setTextValue(Items.value(0));
    Dialog.setOkButtonText(tr("Pick it up"));
    if (Dialog.exec() != QDialog::Accepted)
        return -1;
    return int(Items.indexOf(Dialog.textValue()));
}

bool TFormMain::AskKeeping(const QString& AName, const QString& AText, const QString& AEnd,
                           const QString& AKeep)
{
    QMessageBox Box(QMessageBox::Question, QApplication::applicationDisplayName(), AText,
                    QMessageBox::NoButton, this);
    Box.setObjectName(AName);
    QPushButton* const End = Box.addButton(AEnd, QMessageBox::DestructiveRole);
    End->setObjectName(QStringLiteral("EndButton"));
    QPushButton* const Keep = Box.addButton(AKeep, QMessageBox::RejectRole);
    Keep->setObjectName(QStringLiteral("KeepButton"));
    Box.setDefaultButton(Keep);
    Box.setEscapeButton(Keep);
    Box.exec();
    return Box.clickedButton() == End;
}

bool TFormMain::EndWalkForStart(const TWalkSummary& AWalk, const QString& ANewFile)
{
    const QString File = QDir::toNativeSeparators(AWalk.FileName);
    const QString Lines = AWalk.LinesWritten >= 0
                              ? tr("%n line(s) written", nullptr, int(AWalk.LinesWritten))
                              : tr("lines written before this start of Orvanta");
    const QString From = AWalk.StartURL.isEmpty() ? tr("an unknown page") : AWalk.StartURL;
    const bool Same = QFileInfo(AWalk.FileName).absoluteFilePath() ==
                      QFileInfo(ANewFile).absoluteFilePath();
    QString Text = tr("A walk to %1 (%2, started from %3) has not finished; [続行] can pick it "
                      "up. Keep that walk, or end it and start the new one?")
                       .arg(File, Lines, From);
    if (Same)
        Text += QStringLiteral("\n\n") +
                tr("The new walk writes to the same file: the lines written so far are kept in "
                   "%1 first.")
                    .arg(QDir::toNativeSeparators(TWalkSession::UnfinishedNameFor(AWalk.FileName)));
    return AskKeeping(QStringLiteral("EndWalkBox"), Text, tr("End it and start the new walk"),
                      tr("Keep that walk"));
}

bool TFormMain::StopWalkAndClose(const TWalkSummary& AWalk)
{
    return AskKeeping(
        QStringLiteral("CloseWalkBox"),
        tr("A walk to %1 is under way (%n line(s) written). Stop it and close Orvanta? "
           "[続行] picks it up at the next start.",
           nullptr, int(std::max<qsizetype>(AWalk.LinesWritten, 0)))
            .arg(QDir::toNativeSeparators(AWalk.FileName)),
        tr("Stop the walk and close"), tr("Keep the window"));
}

void TFormMain::closeEvent(QCloseEvent* AEvent)
{
    bool Close = true;
    // The owner of a session given answers for itself (an export ends with its
    // own status).
    if (FOwnSession)
        Guarded([&] { Close = FSession->Close(); });
    if (!Close) {
        AEvent->ignore();
        return;
    }
    QMainWindow::closeEvent(AEvent);
}

void TFormMain::ActionPlayStopExecute()
{
    // A Start whose page is still being read is taken back.
    ++FStartGeneration;
    // With no walk, nothing shown changes.
    if (FSession->Rule(TWalkSession::TCommand::Stop).Action != TWalkSession::TAction::StopWalk)
        return;
    SetStatusText(StatusStopped);
    FSession->Stop();
}

void TFormMain::ActionPlayContinueExecute()
{
    // The notice of the walk cut off is answered.
    if (FSession->Rule(TWalkSession::TCommand::Continue).Action == TWalkSession::TAction::PickUp)
        FNotice.clear();
    FSession->Continue();
}

void TFormMain::ActionSkipItemExecute()
{
    FSession->Skip();
}

void TFormMain::ShowWalkCommands()
{
    using C = TWalkSession::TCommand;
    ActionSkipItem->setEnabled(FSession->Enabled(C::Skip));
    ActionPlayContinue->setEnabled(FSession->Enabled(C::Continue));
    ActionForgetSignIn->setEnabled(FSession->Enabled(C::ForgetSignIn));
    const TRMSItemWalk::TRunState RunState = FRMSItemWalk->RunState();
    const bool Under =
        RunState == TRMSItemWalk::TRunState::Running || RunState == TRMSItemWalk::TRunState::Paused;
    const int Pages = FRMSItemWalk->PagesInFlight();
    const bool Limited = Under && Pages < SpinPagesInFlight->value();
    if (Limited)
        LabelPagesLimited->setText(tr("limited to %1 automatically").arg(Pages));
    FPagesLimitedAction->setVisible(Limited);
}

void TFormMain::ShowSkippedItems()
{
    const QStringList Skipped = FRMSItemWalk->SkippedURLs();
    if (Skipped.isEmpty() || !FOwnSession)
        return;
    // Not modal: the window stays usable, and the list can be copied from it.
    auto* Box = new QMessageBox(
        QMessageBox::Information, QApplication::applicationDisplayName(),
        tr("%n item(s) were skipped: their pages no longer exist, or you chose to skip them. "
           "They have no line in the file.",
           nullptr, int(Skipped.size())),
        QMessageBox::Ok, this);
    Box->setObjectName(QStringLiteral("SkippedBox"));
    Box->setDetailedText(Skipped.join(u'\n'));
    Box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->setWindowModality(Qt::NonModal);
    Box->show();
}

void TFormMain::ActionForgetSignInExecute()
{
    if (FSession->Rule(TWalkSession::TCommand::ForgetSignIn).Action ==
        TWalkSession::TAction::Refuse)
        throw EOrvantaError(tr("The sign-in information cannot be deleted while a walk is under "
                               "way. Stop the walk first."));
    QMessageBox Box(QMessageBox::Question, QApplication::applicationDisplayName(),
                    tr("Delete the browser's cookies and cache? You will have to sign in to the "
                       "back-office again. The rest of what the browser keeps is deleted at the "
                       "next start. Certificates you chose to trust in this run stay trusted "
                       "until Orvanta ends."),
                    QMessageBox::Yes | QMessageBox::No, this);
    Box.setObjectName(QStringLiteral("ForgetSignInBox"));
    Box.setDefaultButton(QMessageBox::No);
    if (Box.exec() != QMessageBox::Yes)
        return;
    WebBrowser1->ForgetSignIn();
}

void TFormMain::WalkRunStateChanged(TRMSItemWalk::TRunState ARunState)
{
    switch (ARunState) {
    case TRMSItemWalk::TRunState::Running:
        SetStatusText(StatusRunning);
        break;
    case TRMSItemWalk::TRunState::Paused:
        SetStatusText(StatusPaused);
        break;
    case TRMSItemWalk::TRunState::Finished:
        SetStatusText(StatusFinished);
        break;
    case TRMSItemWalk::TRunState::Stopped: // Stop has said so
    case TRMSItemWalk::TRunState::None:
        break;
    }
    // Page dialogs, sign-in questions and certificate questions wait for nobody
    // while the walk loads pages; during a pause the user browses as usual. The
    // owner of a session given decides that itself (an export waits for nobody).
    if (FOwnSession) {
        WebBrowser1->SetWalking(ARunState == TRMSItemWalk::TRunState::Running);
        // The walk waits for the user, who sees the page as the back-office
        // made it (a sign-in page's picture check, say): read, it lacked what a
        // person needs.
        if (ARunState == TRMSItemWalk::TRunState::Paused)
            WebBrowser1->LoadShownInFull();
    }
    // What waited for the walk's end can be done now.
    if (ARunState != TRMSItemWalk::TRunState::Running &&
        ARunState != TRMSItemWalk::TRunState::Paused)
        FNotice.clear();
    const bool Under =
        ARunState == TRMSItemWalk::TRunState::Running || ARunState == TRMSItemWalk::TRunState::Paused;
    ShowWalkCommands();
    if (ARunState == TRMSItemWalk::TRunState::Finished)
        ShowSkippedItems();
    if (Under && !FProgressTimer->isActive())
        FProgressTimer->start();
    else if (!Under)
        FProgressTimer->stop();
    ShowWalkProgress();
    ShowPendingAddress();
}

QString TFormMain::WalkText() const
{
    return LabelWalk->text();
}

QString TFormMain::MessageText() const
{
    return MessageBar1->isVisibleTo(this) ? MessageBar1->Text() : QString();
}

void TFormMain::ShowNotice(const QString& AText)
{
    FNotice = AText;
    ShowMessageBar();
}

void TFormMain::ShowMessageBar()
{
    // A reason goes with the commands that answer it; a notice alone can be closed.
    QString Reason = FRMSItemWalk->Reason();
    if (const qint64 Left = FRMSItemWalk->HostPauseLeft(); Left >= 0 && !Reason.isEmpty())
        Reason += QLatin1Char(' ')
                  + tr("Requests start again in %1 seconds.").arg((Left + 999) / 1000);
    if (Reason.isEmpty())
        MessageBar1->ShowMessage(FNotice, false);
    else
        MessageBar1->ShowMessage(
            FNotice.isEmpty() ? Reason : Reason + QStringLiteral("\n\n") + FNotice, true);
}

void TFormMain::ShowWalkProgress()
{
    const TRMSItemWalk::TRunState RunState = FRMSItemWalk->RunState();
    const TRMSItemWalkProgress Progress = FRMSItemWalk->Progress();
    QString Text;
    switch (RunState) {
    case TRMSItemWalk::TRunState::None:
        break;
    case TRMSItemWalk::TRunState::Finished:
        Text = tr("Lines written: %1. Time taken: %2.")
                   .arg(Progress.LinesWritten)
                   .arg(Duration(Progress.Elapsed));
        if (Progress.ItemsSkipped > 0)
            Text += QLatin1Char(' ') + tr("Items skipped: %1.").arg(Progress.ItemsSkipped);
        for (const QString& Note : FRMSItemWalk->EndNotes())
            Text += QLatin1Char(' ') + Note;
        break;
    case TRMSItemWalk::TRunState::Stopped:
        Text = tr("Lines written before the stop: %1. Time taken: %2.")
                   .arg(Progress.LinesWritten)
                   .arg(Duration(Progress.Elapsed));
        break;
    case TRMSItemWalk::TRunState::Running:
    case TRMSItemWalk::TRunState::Paused:
        Text = tr("Items written: %1 of %2 known. List pages read: %3 of %4. Elapsed: %5.")
                   .arg(Progress.LinesWritten)
                   .arg(Progress.ItemPagesKnown)
                   .arg(Progress.ListPagesRead)
                   .arg(Progress.ListPagesKnown)
                   .arg(Duration(Progress.Elapsed));
        if (Progress.Remaining >= 0)
            Text += QLatin1Char(' ') + tr("About %1 left.").arg(Duration(Progress.Remaining));
        break;
    }
    LabelWalk->setText(Text);
    // The links left out are listed where the count is read.
    const QStringList LeftOut = RunState == TRMSItemWalk::TRunState::Finished
                                    ? FRMSItemWalk->LeftOutURLs()
                                    : QStringList();
    LabelWalk->setToolTip(LeftOut.isEmpty() ? Text
                                            : Text + QLatin1Char('\n') + LeftOut.join(u'\n'));
    ShowMessageBar();
    // The total is known once no list page waits: no more items can turn up.
    const bool TotalKnown = RunState != TRMSItemWalk::TRunState::None &&
                            Progress.ListPagesRead == Progress.ListPagesKnown &&
                            Progress.ItemPagesKnown > 0;
    if (TotalKnown) {
        ProgressBarWalk->setRange(0, int(Progress.ItemPagesKnown));
        ProgressBarWalk->setValue(int(Progress.LinesWritten));
    }
    ProgressBarWalk->setVisible(TotalKnown);
}

void TFormMain::ShowPreviousExport()
{
    const TPreviousExport& Previous = FSession->PreviousExport();
    const std::shared_ptr<const TExportComparison> Changes = FSession->ExportChanges();
    QString Text;
    LabelChanges->setTextFormat(Qt::PlainText);
    if (Changes) {
        Text = Changes->IsEmpty()
                   ? tr("Since the previous export: no change")
                   : tr("Since the previous export: %1 added, %2 removed, %3 changed")
                         .arg(Changes->Added)
                         .arg(Changes->Removed)
                         .arg(Changes->Changed);
        LabelChanges->setTextFormat(Qt::RichText);
        LabelChanges->setText(
            QStringLiteral("<a href=\"changes\">%1</a>").arg(Text.toHtmlEscaped()));
        LabelChanges->setToolTip(tr("Show what changed since the previous export, %1.")
                                     .arg(QDir::toNativeSeparators(Previous.FileName)));
        LabelChanges->show();
        return;
    }
    if (!FSession->ComparisonFailure().isEmpty())
        Text = tr("Cannot compare with the previous export: %1").arg(FSession->ComparisonFailure());
    else if (!FSession->FinishNote().isEmpty())
        Text = FSession->FinishNote();
    else if (Previous.Outcome == TPreviousExport::TOutcome::Kept)
        Text = tr("The file replaced is kept as %1.").arg(QFileInfo(Previous.FileName).fileName());
    else if (Previous.Outcome == TPreviousExport::TOutcome::NameRefused)
        Text = tr("The file replaced is not kept: %1").arg(Previous.Reason);
    LabelChanges->setText(Text);
    LabelChanges->setToolTip(Text);
    LabelChanges->setVisible(!Text.isEmpty());
}

void TFormMain::ShowChangeTable()
{
    if (!FSession->ExportChanges())
        return;
    delete FormChanges;
    FormChanges = new TChangeTableDialog(
        FSession->ExportChanges(), FSession->PreviousExport().FileName, FSession->StartedFile(),
        [this](QFileDialog& ADialog) { return FSaveDialogExecute(ADialog); }, this);
    FormChanges->setAttribute(Qt::WA_DeleteOnClose);
    connect(FormChanges, &QObject::destroyed, this, [this](QObject* ADialog) {
        if (FormChanges == ADialog)
            FormChanges = nullptr;
    });
    FormChanges->show();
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
    if (AWatched == EditUrl && AEvent->type() == QEvent::FocusOut && EditUrl->isModified()) {
        // Left without asking for it: the box names the page shown again.
        Guarded([this] { ResetAddress(); });
    }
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
        ShowException(tr("An unexpected error occurred."));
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
