/*
 * Runs a fake back-office as a child process, serves canned pages from an in-process HTTP server
 * and steers the main window by turning the event loop. PrepareGuiTestProcess comes first, before
 * a QApplication exists; TFakeOffice::Start then reads the base address on which the page and
 * control addresses are built. OpenWindow relies on SignIn, and the page helpers wait through
 * WaitUntil, so that loads and timers go on during a wait. ExpectedPrefix, ExpectedWithout and
 * AfterRecords share CSVRecords' notion of a record, so a change there shifts them together.
 */
#include "GuiTestSupport.h"

#include "UnitFormMain.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace orvanta::test {

namespace {

QString FakeOfficeScript(const QString& AName)
{
    // The macro has to be a string literal, since it is joined to "/" at compile time.
    return QStringLiteral(ORVANTA_FAKEOFFICE_DIR "/") + AName;
}

// Sends one request to the fake back-office's control addresses and waits for it.
QByteArray Request(const QString& AURL, bool APost, bool* AOk, const QByteArray& ABody = {})
{
    QNetworkAccessManager Manager;
    QNetworkRequest Request{QUrl(AURL)};
    Request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* Reply = APost ? Manager.post(Request, ABody) : Manager.get(Request);
    // A loop of its own makes the asynchronous request look synchronous. Other events are handled
    // meanwhile, so a caller's slots can be entered again during a control call.
    QEventLoop Loop;
    QObject::connect(Reply, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
    // Ends the wait after 10 s. The loop is the timer's context, so a shot still pending when this
    // function returns is dropped with it.
    QTimer::singleShot(10000, &Loop, &QEventLoop::quit);
    Loop.exec();
    // After a time-out the reply is not finished though its error still reads NoError, so both
    // have to be asked.
    const bool Ok = Reply->isFinished() && Reply->error() == QNetworkReply::NoError;
    const QByteArray Body = Ok ? Reply->readAll() : QByteArray();
    delete Reply;
    if (AOk)
        *AOk = Ok;
    return Body;
}

} // namespace

void PrepareGuiTestProcess()
{
    // Folders of this process alone, so that tests run at once never share a
    // browser profile, settings or walk journals; the programs a test starts
    // inherit them.
    if (!qEnvironmentVariableIsSet("ORVANTA_TEST_XDG")) {
        // Static, so the folders last until the process exits and are then removed; a local would
        // delete them while the browser still uses them.
        static QTemporaryDir Folders;
        for (const char* Name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString Folder = Folders.filePath(QString::fromLatin1(Name));
            QDir().mkpath(Folder);
            // The XDG specification wants the runtime folder open to its owner alone (mode 0700);
            // the other three get the same.
            QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(Name, QFile::encodeName(Folder));
        }
        // Marks the environment as prepared: a child that calls this function finds the variable
        // and keeps the inherited folders instead of making new ones.
        qputenv("ORVANTA_TEST_XDG", QFile::encodeName(Folders.path()));
    }
    TWebEngineBrowser::PrepareProcess();
    // The engine's own chatter (its set-up report, its processes' log) would
    // bury what a failing test prints.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-background-networking --disable-component-update --log-level=3");
    // Only an unset or empty variable is filled in, so rules given on the command line win.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext.debug=false");
}

TFakeOffice::~TFakeOffice()
{
    Stop();
}

bool TFakeOffice::Start(const TOptions& AOptions)
{
    // Kept because ExpectedCSV and ExpectedJSON derive their paths from it later.
    FOptions = AOptions;
    // These three are passed on every start. The options below are added only when switched on,
    // which leaves the script's own defaults in force otherwise.
    QStringList Arguments{FakeOfficeScript(QStringLiteral("fakeoffice.py")),
                          QStringLiteral("--items"), QString::number(AOptions.Items),
                          QStringLiteral("--per-page"), QString::number(AOptions.PerPage),
                          QStringLiteral("--seed"), QString::number(AOptions.Seed)};
    if (!AOptions.ExpectedDir.isEmpty())
        Arguments << QStringLiteral("--expected-dir") << AOptions.ExpectedDir;
    if (AOptions.ItemDelay > 0)
        Arguments << QStringLiteral("--item-delay") << QString::number(AOptions.ItemDelay);
    if (AOptions.OneItemAtATime)
        Arguments << QStringLiteral("--one-item-at-a-time");
    if (AOptions.SlowWithLoad > 1.0)
        Arguments << QStringLiteral("--slow-with-load") << QString::number(AOptions.SlowWithLoad);
    // PictureDelay has no effect without HeavyPages, as it is passed only together with it.
    if (AOptions.HeavyPages)
        Arguments << QStringLiteral("--heavy-pages") << QStringLiteral("--picture-delay")
                  << QString::number(AOptions.PictureDelay);
    if (AOptions.CaptionBytes > 0)
        Arguments << QStringLiteral("--caption-bytes") << QString::number(AOptions.CaptionBytes);
    if (AOptions.OffSiteLinks)
        Arguments << QStringLiteral("--off-site-links");
    // Standard error goes straight to the test's own, where a Python traceback can be seen;
    // standard output stays readable here for the READY line.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(ORVANTA_PYTHON), Arguments);
    if (!FProcess.waitForStarted(10000)) {
        Error = QStringLiteral("The fake back-office did not start: %1").arg(FProcess.errorString());
        return false;
    }
    // Writing the expected files for thousands of items takes a while.
    QByteArray Line;
    // One limit for the whole wait. The loop below also ends when the process dies, so a script
    // that fails early does not cost the full 120 s.
    QDeadlineTimer Deadline(120000);
    while (!FProcess.canReadLine() && !Deadline.hasExpired()
           && FProcess.state() == QProcess::Running)
        FProcess.waitForReadyRead(200);
    // Empty when no line came, which then fails the READY check like any wrong line.
    Line = FProcess.readLine().trimmed();
    if (!Line.startsWith("READY ")) {
        Error = QStringLiteral("The fake back-office did not report READY (it said \"%1\").")
                    .arg(QString::fromUtf8(Line));
        // The process may still be running here, for instance after the deadline, and must not
        // outlive the failed start.
        Stop();
        return false;
    }
    // Drops the six characters of "READY " and keeps the rest of the line as the base address.
    BaseURL = QString::fromUtf8(Line.mid(6));
    return true;
}

// Asks in steps: closing standard input is the script's signal to end, then comes terminate, then
// kill, with up to 5 s allowed after each.
void TFakeOffice::Stop()
{
    // Makes a second call harmless, as when a test stops the office itself and the destructor
    // calls Stop again.
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(5000)) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        // Waits for a killed process to be gone, so that FProcess is not destroyed or started
        // again while it runs.
        FProcess.waitForFinished(5000);
    }
}

// The path means something only when Start was given an ExpectedDir.
QString TFakeOffice::ExpectedCSV() const
{
    return FOptions.ExpectedDir + QStringLiteral("/expected.csv");
}

QString TFakeOffice::ExpectedJSON() const
{
    return FOptions.ExpectedDir + QStringLiteral("/expected.json");
}

// A failed request gives an empty object, so a missing count can also mean that the office was not
// reached.
QJsonObject TFakeOffice::Stats() const
{
    bool Ok = false;
    const QByteArray Body = Request(URL(QStringLiteral("/__control/stats")), false, &Ok);
    return Ok ? QJsonDocument::fromJson(Body).object() : QJsonObject();
}

bool TFakeOffice::Expire() const
{
    bool Ok = false;
    Request(URL(QStringLiteral("/__control/expire")), true, &Ok);
    return Ok;
}

bool TFakeOffice::Fault(bool AListPage, int AId, const QString& AKind, int ACount) const
{
    bool Ok = false;
    // AId is a page number when AListPage is true and an item id otherwise. AKind goes into the
    // query as it stands.
    Request(URL(QStringLiteral("/__control/fault?page=%1&id=%2&kind=%3&count=%4")
                    .arg(AListPage ? QStringLiteral("list") : QStringLiteral("item"))
                    .arg(AId)
                    .arg(AKind)
                    .arg(ACount)),
            true, &Ok);
    return Ok;
}

bool TFakeOffice::Change(int AId, const QString& AField, const QString& AValue) const
{
    QUrlQuery Body;
    // The value travels in the form body, percent-encoded as UTF-8, so it may hold Japanese text;
    // AField goes into the query unencoded.
    Body.addQueryItem(QStringLiteral("value"), AValue);
    bool Ok = false;
    Request(URL(QStringLiteral("/__control/change?id=%1&field=%2").arg(AId).arg(AField)), true, &Ok,
            Body.toString(QUrl::FullyEncoded).toUtf8());
    return Ok;
}

bool TFakeOffice::Hide(int AId, bool AHidden) const
{
    bool Ok = false;
    Request(URL(QStringLiteral("/__control/hide?id=%1&hidden=%2").arg(AId).arg(AHidden ? 1 : 0)),
            true, &Ok);
    return Ok;
}

bool TFakeOffice::ResetEdits() const
{
    bool Ok = false;
    Request(URL(QStringLiteral("/__control/reset")), true, &Ok);
    return Ok;
}

QList<QStringList> TFakeOffice::Records() const
{
    bool Ok = false;
    const QByteArray Body = Request(URL(QStringLiteral("/__control/records")), false, &Ok);
    QList<QStringList> Records;
    for (const QJsonValue& Record : QJsonDocument::fromJson(Body).array()) {
        // Each record becomes one list of strings; a JSON value that is not a string would come
        // out as an empty one.
        QStringList Values;
        for (const QJsonValue& Value : Record.toArray())
            Values.append(Value.toString());
        Records.append(Values);
    }
    return Records;
}

bool TFakeOffice::Release() const
{
    bool Ok = false;
    Request(URL(QStringLiteral("/__control/release")), true, &Ok);
    return Ok;
}

THttpServer::THttpServer()
    : FServer(new QTcpServer(this))
{
}

THttpServer::~THttpServer() = default;

bool THttpServer::Listen()
{
    // QSslServer queues a connection only once its TLS handshake is done, so the same code serves
    // both kinds of server and Read sees decrypted bytes.
    connect(FServer, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* Socket = FServer->nextPendingConnection()) {
            // A pending socket starts as a child of the QTcpServer. Taken over here, it no longer
            // depends on FServer, which ListenTLS replaces.
            Socket->setParent(this);
            connect(Socket, &QTcpSocket::readyRead, this, [this, Socket] { Read(Socket); });
            // The socket deletes itself once closed; FHeld holds QPointers, so an entry whose
            // client has gone turns null instead of dangling.
            connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
        }
    });
    // No port is given, so the system picks a free one, which URL then reports.
    return FServer->listen(QHostAddress::LocalHost);
}

// Takes the place of Listen, which it calls at the end. Making a certificate needs the openssl
// program on the path.
bool THttpServer::ListenTLS(const THttpServer* ALike)
{
    // Sharing certificate and key gives two servers, on different ports, the same identity, so a
    // test can see how an accepted certificate carries over.
    if (ALike) {
        FTLSConfiguration = ALike->FTLSConfiguration;
    } else {
        // Holds the key and certificate files only until they are loaded below; leaving this block
        // deletes them.
        QTemporaryDir Dir;
        QProcess OpenSSL;
        OpenSSL.setProcessChannelMode(QProcess::MergedChannels);
        OpenSSL.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-keyout"), Dir.filePath(QStringLiteral("key.pem")),
                       QStringLiteral("-out"), Dir.filePath(QStringLiteral("cert.pem"))});
        // A missing openssl program also ends up here, because waitForFinished returns false when
        // the process never started; errorString then tells why.
        if (!OpenSSL.waitForFinished(60000) || OpenSSL.exitCode() != 0) {
            Error = QStringLiteral("openssl could not make a certificate: %1 %2")
                        .arg(OpenSSL.errorString(), QString::fromLocal8Bit(OpenSSL.readAll()));
            return false;
        }
        QFile Key(Dir.filePath(QStringLiteral("key.pem")));
        const QList<QSslCertificate> Certificates =
            QSslCertificate::fromPath(Dir.filePath(QStringLiteral("cert.pem")));
        if (!Key.open(QIODevice::ReadOnly) || Certificates.isEmpty()) {
            Error = QStringLiteral("The certificate made by openssl cannot be read.");
            return false;
        }
        FTLSConfiguration = QSslConfiguration::defaultConfiguration();
        FTLSConfiguration.setLocalCertificate(Certificates.first());
        // The algorithm has to match the rsa:2048 asked of openssl above.
        FTLSConfiguration.setPrivateKey(QSslKey(&Key, QSsl::Rsa));
    }
    auto* Server = new QSslServer(this);
    Server->setSslConfiguration(FTLSConfiguration);
    // The plain server made in the constructor goes before Listen runs, since Listen connects to
    // and opens whatever FServer points to. FTLS switches URL to https.
    delete FServer;
    FServer = Server;
    FTLS = true;
    return Listen();
}

// Call it after Listen or ListenTLS, as the port is read from the server at that moment. APath
// must begin with a slash, since none is added.
QString THttpServer::URL(const QString& APath) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(FTLS ? QStringLiteral("https") : QStringLiteral("http"),
             QString::number(FServer->serverPort()), APath);
}

void THttpServer::Route(const QString& APath, const TResponse& AResponse)
{
    // Replaces an earlier answer for the path. Requests already held stay held until Release,
    // which then sends the answer set last.
    FRoutes[APath] = AResponse;
}

void THttpServer::Route(const QString& APath, const QByteArray& AHTML)
{
    TResponse Response;
    Response.Body = AHTML;
    Route(APath, Response);
}

void THttpServer::Release(const QString& APath)
{
    // Cleared first, so that requests coming later are answered at once.
    FRoutes[APath].Hold = false;
    const auto [Begin, End] = FHeld.equal_range(APath);
    // The sockets are copied out and their entries erased before any is answered, so no socket is
    // left in FHeld to be answered twice.
    std::vector<QPointer<QTcpSocket>> Sockets;
    for (auto It = Begin; It != End; ++It)
        Sockets.push_back(It->second);
    FHeld.erase(Begin, End);
    // A null pointer here is a client that gave up while its request was held.
    for (const QPointer<QTcpSocket>& Socket : Sockets)
        if (Socket)
            Answer(Socket, FRoutes[APath]);
}

void THttpServer::Read(QTcpSocket* ASocket)
{
    // One request per connection, which is closed after the answer; a body the
    // request may carry is not read.
    QByteArray Head = ASocket->property("head").toByteArray() + ASocket->readAll();
    const qsizetype End = Head.indexOf("\r\n\r\n");
    if (End < 0) {
        // The head can arrive in pieces. With "GET /a HT" received so far there is no blank line
        // yet; the piece is kept on the socket and the next readyRead puts it in front of the new
        // bytes.
        ASocket->setProperty("head", Head);
        return;
    }
    // Bytes of a body arriving later would otherwise be parsed as a second request.
    disconnect(ASocket, &QTcpSocket::readyRead, this, nullptr);
    // Splitting at LF leaves a CR at the end of each line; the trimmed calls below remove it.
    const QList<QByteArray> Lines = Head.left(End).split('\n');
    const QList<QByteArray> RequestLine = Lines.value(0).trimmed().split(' ');
    // value gives an empty string where a malformed request line has no second word, so such a
    // request falls through to the 404 answer unless an empty path is routed.
    const QString Path = QString::fromLatin1(RequestLine.value(1));
    QByteArray Authorization;
    for (const QByteArray& Line : Lines)
        if (Line.toLower().startsWith("authorization:"))
            Authorization = Line.mid(Line.indexOf(':') + 1).trimmed();
    // Both lists grow together, so one index describes one request. Refused, held and unknown
    // paths are recorded too.
    Requests.append(Path);
    AuthorizationHeaders.append(Authorization);
    const auto Found = FRoutes.find(Path);
    TResponse Route;
    if (Found != FRoutes.end()) {
        Route = Found->second;
    } else {
        Route.Status = 404;
        Route.Body = "<html><body>not here</body></html>";
    }
    // Checked before Hold: a request without the right header gets its 401 at once even on a held
    // path, and only the repeat with the header is held.
    if (!Route.Authorization.isEmpty() && Route.Authorization != Authorization) {
        TResponse Refusal;
        Refusal.Status = 401;
        Refusal.Body = "<html><body>log-in required</body></html>";
        Refusal.Headers = {{"WWW-Authenticate", "Basic realm=\"test\""}};
        Answer(ASocket, Refusal);
    } else if (Route.Hold)
        FHeld.emplace(Path, ASocket);
    else
        Answer(ASocket, Route);
}

void THttpServer::Answer(QTcpSocket* ASocket, const TResponse& AResponse)
{
    QByteArray Out = "HTTP/1.1 " + QByteArray::number(AResponse.Status) + " Test\r\n";
    // Becomes true when the route brings its own Content-Type, in whatever letter case, so that
    // the default is not sent as a second one.
    bool Typed = false;
    for (const auto& [Name, Value] : AResponse.Headers) {
        Out += Name + ": " + Value + "\r\n";
        Typed = Typed || Name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    if (!Typed)
        Out += "Content-Type: text/html; charset=utf-8\r\n";
    // no-store makes the browser ask again on each visit instead of using its cache, which keeps
    // Requests a true record of page loads.
    Out += "Content-Length: " + QByteArray::number(AResponse.Body.size())
           + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + AResponse.Body;
    ASocket->write(Out);
    // Closes only after the written bytes have been sent, so the answer is not cut short; the
    // disconnected signal then deletes the socket.
    ASocket->disconnectFromHost();
}

bool CheckCSV(const QString& AFile, const QString& AExpectedJSON, bool APrefix, QString* AOutput)
{
    QStringList Arguments{FakeOfficeScript(QStringLiteral("check_csv.py"))};
    if (APrefix)
        Arguments << QStringLiteral("--prefix");
    Arguments << AFile << AExpectedJSON;
    QProcess Process;
    // Merged, so that a Python error message reaches AOutput as well as the script's normal
    // summary.
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start(QStringLiteral(ORVANTA_PYTHON), Arguments);
    const bool Finished = Process.waitForFinished(120000);
    if (AOutput)
        *AOutput = QString::fromUtf8(Process.readAll()).trimmed();
    // A time-out, a crash and a non-zero exit code all count as a mismatch.
    return Finished && Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0;
}

QStringList CSVRecords(const QByteArray& AContents)
{
    QString Text = QString::fromUtf8(AContents);
    if (Text.startsWith(QChar(0xFEFF)))
        Text.remove(0, 1);
    QStringList Records;
    QString Record;
    // Toggled at every quote character. A doubled quote inside a field toggles twice and leaves
    // the state as it was, so no special case is needed.
    bool Quoted = false;
    bool Header = true;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text.at(I);
        if (C == u'"')
            Quoted = !Quoted;
        // Only CR LF outside quotes ends a record. In a,"x CR LF y" CR LF the first pair comes
        // while Quoted is true and stays in the text, and the second ends the record; a lone CR or
        // LF is kept as text.
        if (!Quoted && C == u'\r' && I + 1 < Text.size() && Text.at(I + 1) == u'\n') {
            if (!Header)
                Records.append(Record);
            Header = false;
            Record.clear();
            // Steps over the LF, which would otherwise open the next record.
            ++I;
            continue;
        }
        Record.append(C);
    }
    if (!Record.isEmpty())
        Records.append(Record); // an unterminated last line shows as a record of its own
    return Records;
}

QByteArray ReadFile(const QString& AFileName)
{
    QFile File(AFileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

QByteArray ExpectedPrefix(const QByteArray& AExpected, qsizetype ARecords)
{
    const QStringList Records = CSVRecords(AExpected);
    // The header line is ASCII and ends at the first CR LF.
    qsizetype Length = AExpected.indexOf("\r\n") + 2;
    // Counts bytes, not characters, plus 2 for CR LF. A 3-byte mark with header "a,b" gives 8; a
    // record "x,あ" adds 5 + 2, so one record cuts at byte 15. Asking for more records than there
    // are keeps them all.
    for (qsizetype I = 0; I < ARecords && I < Records.size(); ++I)
        Length += Records.at(I).toUtf8().size() + 2;
    return AExpected.left(Length);
}

// For AId 7 the key is "shop-00007,". The comma is part of it, so that item 12345 does not also
// match item 123456.
QByteArray ExpectedWithout(const QByteArray& AExpected, int AId)
{
    // Each record begins with its item's mng_number.
    const QString Key = QStringLiteral("shop-%1,").arg(AId, 5, 10, QLatin1Char('0'));
    // Carries over the byte-order mark and header line, which CSVRecords drops.
    QByteArray Result = AExpected.left(AExpected.indexOf("\r\n") + 2);
    for (const QString& Record : CSVRecords(AExpected)) {
        if (!Record.startsWith(Key))
            Result += Record.toUtf8() + "\r\n";
    }
    return Result;
}

QList<int> ExpectedOrder(const QString& AExpectedJSON)
{
    QList<int> Ids;
    const QJsonArray Records = QJsonDocument::fromJson(ReadFile(AExpectedJSON)).array();
    // The first value is the item's number: "shop-00007" loses its five leading characters and
    // "00007" reads as 7.
    for (const QJsonValue& Record : Records)
        Ids << Record.toArray().first().toString().mid(5).toInt();
    return Ids;
}

void AfterRecords(TFormMain& AForm, const QString& AFileName, int ARecords,
                  std::function<void(const QByteArray&)> AOnStep)
{
    // Shared through a pointer because the lambda captures by value and cannot change its copies.
    // The connection is not removed, so this flag is what limits AOnStep to one run.
    auto Done = std::make_shared<bool>(false);
    // Slots run in the order they were connected, so the window must have connected its own
    // handler before this one for the file to hold that step's record.
    QObject::connect(AForm.WebBrowser1, &TWebEngineBrowser::DocumentComplete, &AForm,
                     [=, OnStep = std::move(AOnStep)] {
                         if (*Done)
                             return;
                         const QByteArray Contents = ReadFile(AFileName);
                         if (CSVRecords(Contents).size() < ARecords)
                             return;
                         *Done = true;
                         // Called with the flag already set: AOnStep may run an event loop in
                         // which further documents complete.
                         OnStep(Contents);
                     });
}

void BeforeRequestAfter(TFormMain& AForm, int ARecords, std::function<void()> AOnStep)
{
    // The walk tells of its progress between writing a line and asking for the
    // next page.
    auto Done = std::make_shared<bool>(false);
    TRMSItemWalk* Walk = AForm.RMSItemWalk();
    // The slot runs within the walk's own signal, so the walk does not go on until AOnStep
    // returns. A control request made there runs a nested event loop, and the flag set beforehand
    // keeps it from starting AOnStep again.
    QObject::connect(Walk, &TRMSItemWalk::ProgressChanged, &AForm, [=, OnStep = std::move(AOnStep)] {
        if (*Done || Walk->RunState() != TRMSItemWalk::TRunState::Running ||
            Walk->Progress().LinesWritten < ARecords)
            return;
        *Done = true;
        OnStep();
    });
}

bool WaitUntil(const std::function<bool()>& APredicate, int ATimeout)
{
    // A condition that already holds returns without handling any events.
    if (APredicate())
        return true;
    // The predicate is asked once at a time, and not again once it held: one
    // that does something (opens a page, say) runs an event loop of its own, in
    // which the poll comes round again.
    bool Held = false;
    bool Asking = false;
    QEventLoop Loop;
    QTimer Limit;
    Limit.setSingleShot(true);
    // If the limit passes while the predicate is running, nothing is stopped here; the poll below
    // sees the inactive timer once the predicate returns. With a limit of 100 ms and a 50 ms
    // predicate begun at 98, the wait ends near 148 with that last result counted.
    QObject::connect(&Limit, &QTimer::timeout, &Loop, [&] {
        if (!Asking)
            Loop.quit();
    });
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
        if (Asking)
            return;
        Asking = true;
        Held = APredicate();
        Asking = false;
        if (Held || !Limit.isActive())
            Loop.quit();
    });
    Poll.start(5);
    Limit.start(ATimeout);
    Loop.exec();
    // Held comes first so that a predicate that succeeded is not run again; one that has not gets
    // a last chance after the limit.
    return Held || APredicate();
}

bool WaitForStatus(TFormMain& AForm, const QString& AText, int ATimeout)
{
    return WaitUntil([&] { return AForm.StatusText() == AText; }, ATimeout);
}

bool StartAndWaitForFinish(TFormMain& AForm, const std::function<void()>& AStart, int ATimeout)
{
    bool Finished = false;
    // Connected before AStart, so that a walk ending while AStart still runs is not missed.
    const QMetaObject::Connection Watch =
        QObject::connect(AForm.RMSItemWalk(), &TRMSItemWalk::RunStateChanged, &AForm,
                         [&Finished](TRMSItemWalk::TRunState AState) {
                             // Stays true once set, even if the state moves on before the next
                             // poll.
                             Finished = Finished || AState == TRMSItemWalk::TRunState::Finished;
                         });
    AStart();
    const bool Ended = WaitUntil([&] { return Finished; }, ATimeout);
    // The slot refers to the local Finished and must not outlive this call.
    QObject::disconnect(Watch);
    return Ended;
}

// Returns at once when the address is already shown, so it cannot tell a reload from the page
// before it; OpenPage can.
bool WaitForDocument(TFormMain& AForm, const QString& AURL, int ATimeout)
{
    return WaitUntil(
        [&] {
            return GetDocumentURL(*AForm.WebBrowser1).compare(AURL, Qt::CaseInsensitive) == 0;
        },
        ATimeout);
}

bool OpenPage(TFormMain& AForm, const QString& AURL, int ATimeout)
{
    // Set up before the key press, so that opening the address already shown waits for a fresh
    // completion instead of matching the old document.
    QSignalSpy Completed(AForm.WebBrowser1, &TWebEngineBrowser::DocumentComplete);
    AForm.EditUrl->setText(AURL);
    QTest::keyClick(AForm.EditUrl, Qt::Key_Return);
    return WaitUntil(
        [&] {
            return !Completed.isEmpty()
                   && GetDocumentURL(*AForm.WebBrowser1).compare(AURL, Qt::CaseInsensitive) == 0;
        },
        ATimeout);
}

QVariant RunPageScript(TFormMain& AForm, const QString& AScript, int ATimeout)
{
    QVariant Result;
    bool Done = false;
    AForm.WebBrowser1->Page()->runJavaScript(AScript, QWebEngineScript::MainWorld,
                                             [&Result, &Done](const QVariant& AResult) {
                                                 Result = AResult;
                                                 Done = true;
                                             });
    // On a time-out the result is an invalid QVariant, which SignIn's comparison with true treats
    // as failure.
    if (!WaitUntil([&] { return Done; }, ATimeout))
        return {};
    return Result;
}

bool SignIn(TFormMain& AForm, const TFakeOffice& AOffice, const QString& AUser,
            const QString& APassword, bool ARemember)
{
    if (GetDocumentURL(*AForm.WebBrowser1) != AOffice.LoginURL()
        && !OpenPage(AForm, AOffice.LoginURL()))
        return false;
    // A compact JSON array is also a valid JavaScript literal, for example
    // ["shop","secret",false], so quotes and backslashes in a password arrive escaped.
    const QString Values = QString::fromUtf8(
        QJsonDocument(QJsonArray{AUser, APassword, ARemember}).toJson(QJsonDocument::Compact));
    // Clicks the control instead of calling form.submit(), a name that a control called "submit"
    // hides. If an element is missing the script throws before its return, so true means that the
    // click was made.
    const QString Script =
        QStringLiteral("(function (values) {"
                       "  var form = document.querySelector('input[name=login_id]').form;"
                       "  form.querySelector('input[name=login_id]').value = values[0];"
                       "  form.querySelector('input[name=passwd]').value = values[1];"
                       "  form.querySelector('input[name=remember]').checked = values[2];"
                       "  form.querySelector('[name=submit]').click();"
                       "  return true;"
                       "})(%1)")
            .arg(Values);
    if (RunPageScript(AForm, Script) != QVariant(true))
        return false;
    return WaitForDocument(AForm, AOffice.FirstListURL());
}

std::unique_ptr<TFormMain> OpenWindow(const TFakeOffice& AOffice, bool ASignIn)
{
    // Owned here from the start, so the failure returns below also close the window.
    auto Form = std::make_unique<TFormMain>(AOffice.LoginURL());
    Form->show();
    if (!WaitForDocument(*Form, AOffice.LoginURL()))
        return nullptr;
    if (ASignIn && !SignIn(*Form, AOffice))
        return nullptr;
    return Form;
}

void ChooseSaveFile(TFormMain& AForm, const QString& AFileName)
{
    // The name is captured by copy because the handler stays installed after this call. It returns
    // false in place of the user's cancel.
    AForm.SetSaveDialogExecute([AFileName](QFileDialog& ADialog) {
        if (AFileName.isEmpty())
            return false;
        ADialog.selectFile(AFileName);
        return true;
    });
}

TMessageBoxCatcher::TMessageBoxCatcher()
    : FTimer(new QTimer(this))
{
    connect(FTimer, &QTimer::timeout, this, &TMessageBoxCatcher::Poll);
    // A modal box runs its own event loop, in which this timer still fires; that is how a box is
    // answered while the code that opened it is blocked.
    FTimer->start(20);
}

TMessageBoxCatcher::~TMessageBoxCatcher() = default;

void TMessageBoxCatcher::Poll()
{
    // A choice among items: kept with its items as the box's buttons, and
    // answered with the item that holds AnswerItem, or as offered.
    if (auto* Choice = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        // Waits for a later tick until the dialog is on screen; the same check for message boxes
        // stands below.
        if (!Choice->isVisible())
            return;
        TBox Seen;
        Seen.Title = Choice->windowTitle();
        Seen.Text = Choice->labelText();
        Seen.Buttons = Choice->comboBoxItems();
        Boxes.append(Seen);
        // Without a break, the last item holding the text wins if several do.
        for (const QString& Item : Seen.Buttons)
            if (!AnswerItem.isEmpty() && Item.contains(AnswerItem))
                Choice->setTextValue(Item);
        Choice->accept();
        return;
    }
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box || !Box->isVisible())
        return;
    TBox Seen;
    Seen.Title = Box->windowTitle();
    Seen.Text = Box->text();
    Seen.Icon = Box->icon();
    for (QAbstractButton* Button : Box->buttons())
        Seen.Buttons.append(Button->text());
    // Recorded before any button is clicked, since the click closes the box and may let its owner
    // delete it.
    Boxes.append(Seen);
    // Looked up by object name, which does not change with the button's caption or language. If
    // the box has no such button, Answer is tried next.
    auto* Named = AnswerButton.isEmpty() ? nullptr : Box->findChild<QAbstractButton*>(AnswerButton);
    if (Named)
        Named->click();
    else if (QAbstractButton* Chosen = Box->button(Answer))
        Chosen->click();
    else if (QAbstractButton* Ok = Box->button(QMessageBox::Ok))
        Ok->click();
    else
        Box->reject();
}

bool TMessageBoxCatcher::NoneUntaken() const
{
    // Reads the untaken boxes without marking them as taken, so a second call reports them again.
    const QList<TBox> Left = Untaken();
    for (const TBox& Box : Left)
        qWarning("Unexpected message box: %s", qPrintable(Box.Text));
    return Left.isEmpty();
}

TMessageBoxCatcher::TBox TMessageBoxCatcher::WaitForBox(int ATimeout)
{
    // FTaken counts the boxes already handed out. If two came before the first call, two calls
    // return them in order without waiting and a third waits for a new one. This relies on Boxes
    // only growing; clearing it would leave FTaken too high.
    if (!WaitUntil([&] { return Boxes.size() > FTaken; }, ATimeout))
        return {};
    return Boxes.at(FTaken++);
}

} // namespace orvanta::test
