#pragma once

#include "RMSItemListPage/RMSItemPageSink.h"
#include "RMSItemListPage/URLList.h"
#include "RMSItemListPage/WebBrowserState.h"
#include "RMSItemPageList.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QFileDialog;
class QLabel;
class QLineEdit;
class QStatusBar;
class QToolBar;

namespace orvanta {

class TWebEngineBrowser;

// The back-office log-in address built into the program.
QString LoginURL();

// The main window: the embedded browser, the address box, the Start and Stop
// commands and the status line. Every handler runs inside one error guard that
// shows the failure in a message box and lets the window go on.
class TFormMain final : public QMainWindow {
    Q_OBJECT

public:
    // Shows the save dialog; true when the user accepted a name.
    using TSaveDialogExecute = std::function<bool(QFileDialog& ADialog)>;

    // ALoginURL is the address box's first text and the first page loaded.
    explicit TFormMain(const QString& ALoginURL = LoginURL(), QWidget* AParent = nullptr);
    ~TFormMain() override;
    Q_DISABLE_COPY_MOVE(TFormMain)

    QString StatusText() const { return FStatusText; }
    // Tests answer the save dialog through this instead of a person.
    void SetSaveDialogExecute(TSaveDialogExecute AExecute) { FSaveDialogExecute = std::move(AExecute); }

    // Components, owned through the Qt object tree.
    QToolBar* ActionToolBar1 = nullptr;
    QWidget* PanelUrl = nullptr;
    QLineEdit* EditUrl = nullptr;
    QAction* EditUrlRightButton = nullptr;
    TWebEngineBrowser* WebBrowser1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QAction* ActionPlayStart = nullptr;
    QAction* ActionPlayStop = nullptr;
    QFileDialog* SaveDialogCSV = nullptr;

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void CreateComponents();
    void FormCreate();
    void FormDestroy();
    void ApplicationIdle();
    void WebBrowser1DocumentComplete();
    void EditUrlKeyDown(int& Key);
    void EditUrlRightButtonClick();
    void ActionPlayStartExecute();
    void ActionPlayStopExecute();
    // Start once the page shown has been read afresh.
    void StartWalk(const QString& AFileName);

    void SetStatusText(const QString& AText);
    // Runs AHandler; a failure is shown by ShowException and goes no further.
    template <typename F>
    void Guarded(F&& AHandler);
    void ShowException(const QString& AMessage);

    QString FLoginURL;
    QString FStatusText;
    QLabel* FStatusLabel = nullptr; // the status bar's one text
    bool FApplicationIdleInstalled = false;
    TSaveDialogExecute FSaveDialogExecute;

    std::unique_ptr<TURLList> FItemListPageURLList;
    std::unique_ptr<TURLList> FItemPageURLList;
    // The writer of the latest Start; only the states keep it alive.
    std::weak_ptr<TRMSItemPageList> FRMSItemPageList;
    std::shared_ptr<IWebBrowserState> FWebBrowserState;
};

} // namespace orvanta
