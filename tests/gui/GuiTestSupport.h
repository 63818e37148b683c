#pragma once

// Helpers for tests and benchmarks that drive the real window on real Qt
// WebEngine: the fake back-office as a child process, signing in through its
// page, opening pages, answering the save dialog, waiting for the status line and
// catching the error box.

#include "ProgramFolders.h"

#include <QJsonObject>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace orvanta {
class TFormMain;
}

namespace orvanta::test {

// Process set-up before QApplication: XDG folders of its own (kept for the
// process's children), the program's own set-up (sandbox as root), plus
// Chromium flags that keep it off the closed network unless the caller set some.
void PrepareGuiTestProcess();

// The fake back-office (tests/fakeoffice/fakeoffice.py) on a free loopback port.
// It also ends by itself when this process dies, since its stdin closes.
class TFakeOffice final {
public:
    struct TOptions {
        int Items = 60;
        int PerPage = 20;
        int Seed = 1;
        int ItemDelay = 0; // ms each item page is answered late
        bool OneItemAtATime = false; // a second item request at once is refused (429)
        // Each item request waits ItemDelay x SlowWithLoad^(n-1), n the item
        // requests in progress when it comes, itself included.
        double SlowWithLoad = 1.0;
        // Item pages with a style sheet, a font, scripts, icons and pictures, the
        // pictures from a second host name and PictureDelay ms late.
        bool HeavyPages = false;
        int PictureDelay = 40;
        QString ExpectedDir; // where expected.csv and expected.json go; none when empty
        int CaptionBytes = 0; // each item's catalogue caption filled up to this size
        // The first list page also links to another host, a file and a script.
        bool OffSiteLinks = false;
    };

    TFakeOffice() = default;
    ~TFakeOffice();
    TFakeOffice(const TFakeOffice&) = delete;
    TFakeOffice& operator=(const TFakeOffice&) = delete;

    // Starts it and waits for its READY line; on failure returns false and sets Error.
    bool Start(const TOptions& AOptions);
    void Stop();

    QString Error;
    QString BaseURL; // "http://127.0.0.1:PORT"
    QString URL(const QString& APathAndQuery) const { return BaseURL + APathAndQuery; }
    QString LoginURL() const { return URL(QStringLiteral("/login")); }
    QString FirstListURL() const { return URL(QStringLiteral("/rms/item/list?page=001&sort=asc")); }
    QString ExpectedCSV() const;  // path of expected.csv
    QString ExpectedJSON() const; // path of expected.json

    // GET /__control/stats: requests per kind of page ("login", "list", "item").
    QJsonObject Stats() const;
    // POST /__control/expire: every session becomes invalid.
    bool Expire() const;
    // POST /__control/fault: the next ACount loads of item AId (AListPage false) or
    // list page AId go wrong as AKind says ("status500", "hang", "dialogs", "gone").
    bool Fault(bool AListPage, int AId, const QString& AKind, int ACount = 1) const;
    // POST /__control/release: hung loads end.
    bool Release() const;
    // The shop at work between two walks: item AId's field AField reads AValue
    // from now on; item AId leaves the list pages (AHidden) or comes back; every
    // such edit undone.
    bool Change(int AId, const QString& AField, const QString& AValue) const;
    bool Hide(int AId, bool AHidden) const;
    bool ResetEdits() const;
    // GET /__control/records: the records a walk from the first list page reads
    // now, in its order; none when it cannot be asked.
    QList<QStringList> Records() const;

private:
    QProcess FProcess;
    TOptions FOptions;
};

// A small HTTP server on a free loopback port for tests of the browser adapter:
// each path answers with what the test set for it, and a held path answers only
// when the test releases it, so that a slow page is certain rather than likely.
class THttpServer final : public QObject {
    Q_OBJECT

public:
    struct TResponse {
        using THeaders = QList<QPair<QByteArray, QByteArray>>;
        TResponse(int AStatus = 200, QByteArray ABody = {}, THeaders AHeaders = {}, bool AHold = false)
            : Status(AStatus), Body(std::move(ABody)), Headers(std::move(AHeaders)), Hold(AHold) {}

        int Status;
        QByteArray Body;
        THeaders Headers; // besides length, type and close
        bool Hold;
        // When set, a request without this Authorization header is answered 401
        // with a request for HTTP Basic log-in.
        QByteArray Authorization;
    };

    THttpServer();
    ~THttpServer() override;
    bool Listen();
    // Serves HTTPS with a certificate made for the test, which no one trusts, or
    // with ALike's; false with Error set when none can be made.
    bool ListenTLS(const THttpServer* ALike = nullptr);
    // The certificate ListenTLS serves.
    QSslCertificate Certificate() const { return FTLSConfiguration.localCertificate(); }
    QString URL(const QString& APath) const;
    QString Error;

    // APath is the path with its query, as the request line gives it.
    void Route(const QString& APath, const TResponse& AResponse);
    // An HTML page with status 200.
    void Route(const QString& APath, const QByteArray& AHTML);
    // Answers the requests for APath held so far, and those to come.
    void Release(const QString& APath);

    QStringList Requests;                  // paths requested, in order
    QList<QByteArray> AuthorizationHeaders; // the Authorization header of each request, or empty

private:
    void Read(QTcpSocket* ASocket);
    void Answer(QTcpSocket* ASocket, const TResponse& AResponse);

    QTcpServer* FServer;
    bool FTLS = false;
    QSslConfiguration FTLSConfiguration;
    std::map<QString, TResponse> FRoutes;
    std::multimap<QString, QPointer<QTcpSocket>> FHeld;
};

// Runs tests/fakeoffice/check_csv.py on AFile; AOutput gets its summary or its
// first difference. APrefix accepts a file holding only the first records.
bool CheckCSV(const QString& AFile, const QString& AExpectedJSON, bool APrefix, QString* AOutput);

// The CSV records of a file written by the program: the byte-order mark and
// the header line dropped, one entry per record (a record may span lines).
QStringList CSVRecords(const QByteArray& AContents);
// A file's contents; empty when it cannot be read.
QByteArray ReadFile(const QString& AFileName);
// The expected file cut after its first ARecords records (byte-order mark and
// header included).
QByteArray ExpectedPrefix(const QByteArray& AExpected, qsizetype ARecords);
// The expected file without the record of the fake back-office's item AId.
QByteArray ExpectedWithout(const QByteArray& AExpected, int AId);
// The fake back-office's item ids in the order a walk reads them, from its
// expected.json.
QList<int> ExpectedOrder(const QString& AExpectedJSON);
// Runs AOnStep once, after the first notification the window has handled that
// leaves at least ARecords records in AFileName. The step of that notification
// has already asked for the next page: a change to a file lands before that
// page's step, but the engine may have sent its request already.
void AfterRecords(TFormMain& AForm, const QString& AFileName, int ARecords,
                  std::function<void(const QByteArray&)> AOnStep);
// Runs AOnStep once, inside the step that writes the ARecords-th line, before that
// step asks for its next page: what AOnStep does to the back-office is certain to
// be in place when that request reaches it. (After the step, the engine may
// already have sent the request.)
void BeforeRequestAfter(TFormMain& AForm, int ARecords, std::function<void()> AOnStep);

// Runs the event loop until APredicate holds; false when ATimeout ms pass first.
// Use it rather than QTest::qWaitFor, which sleeps between rounds of events and
// so slows every page load of the browser engine many times over.
bool WaitUntil(const std::function<bool()>& APredicate, int ATimeout);

// Waits until the window's status line reads AText.
bool WaitForStatus(TFormMain& AForm, const QString& AText, int ATimeout = 60000);
// Runs AStart (a trigger of 開始, say) and waits until the walk it began has
// finished: the status may still read 終了しました。 from the walk before, and a
// start reads the page shown before its walk begins.
bool StartAndWaitForFinish(TFormMain& AForm, const std::function<void()>& AStart, int ATimeout);
// Waits until the window shows a completed document whose address is AURL
// (compared without regard to letter case, as the walk does).
bool WaitForDocument(TFormMain& AForm, const QString& AURL, int ATimeout = 30000);
// Types AURL into the address box, presses Enter and waits for the document.
bool OpenPage(TFormMain& AForm, const QString& AURL, int ATimeout = 30000);
// Opens the sign-in page, fills in the form like a user and submits it; true once
// the page it leads to (the first item-list page) has completed. ARemember ticks
// "stay signed in".
bool SignIn(TFormMain& AForm, const TFakeOffice& AOffice, const QString& AUser = QStringLiteral("shop"),
            const QString& APassword = QStringLiteral("secret"), bool ARemember = false);
// A new window, shown, on AOffice's sign-in page and, when ASignIn, signed in
// (on the first item-list page); none when a step failed.
std::unique_ptr<TFormMain> OpenWindow(const TFakeOffice& AOffice, bool ASignIn = true);
// Answers the next save dialogs with AFileName, or cancels them when it is empty.
void ChooseSaveFile(TFormMain& AForm, const QString& AFileName);
// Runs AScript in the page's own script world and waits for its result.
QVariant RunPageScript(TFormMain& AForm, const QString& AScript, int ATimeout = 10000);

// Accepts every modal message box that appears while it lives and keeps what it
// showed, so that a test never blocks on an error box.
class TMessageBoxCatcher final : public QObject {
    Q_OBJECT

public:
    struct TBox {
        QString Title;
        QString Text;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QStringList Buttons;
    };

    TMessageBoxCatcher();
    ~TMessageBoxCatcher() override;

    QList<TBox> Boxes;
    // The button pressed where the box has it; otherwise OK, or else the box is rejected.
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
    // Before Answer: the button of this object name, where the box has one.
    QString AnswerButton;
    // A choice among items (kept as a box whose buttons are the items) is
    // answered with the item holding this text, or else as it was offered.
    QString AnswerItem;
    // Waits for the next box and returns it; an empty box when none came.
    TBox WaitForBox(int ATimeout = 30000);
    // Boxes that came and that no WaitForBox has returned.
    QList<TBox> Untaken() const { return Boxes.mid(FTaken); }
    // For a test's cleanup: true when no box came that the test did not take;
    // otherwise each such box is named in a warning.
    bool NoneUntaken() const;

private:
    void Poll();
    QTimer* FTimer;
    qsizetype FTaken = 0;
};

} // namespace orvanta::test

// A main() for GUI test executables: the process set-up before QApplication.
#define ORVANTA_GUI_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        orvanta::test::PrepareGuiTestProcess();                                                    \
        QApplication Application(argc, argv);                                                      \
        orvanta::SetProgramNames();                                                                \
        QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));                       \
        TestObject Test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&Test, argc, argv);                                                    \
    }
