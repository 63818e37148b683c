// A whole walk of the real window on Qt WebEngine against the fake back-office,
// beside its floor: the same pages loaded one after another in the same engine
// (same profile, same session) with nothing read and nothing written.

#include "GuiTestSupport.h"
#include "UnitFormMain.h"
#include "WebBrowserUrils.h"
#include "browser/WebEngineBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>

using namespace orvanta;
using namespace orvanta::test;

namespace {

int Items = 500;

[[noreturn]] void Fail(const QString& AWhat)
{
    std::fprintf(stderr, "bench_gui_walk: %s\n", qPrintable(AWhat));
    std::exit(1);
}

// One walk from the first list page; returns seconds and the addresses loaded.
double Walk(TFormMain& AForm, const QString& AFileName, QStringList* ALoaded)
{
    QStringList Loaded;
    const QMetaObject::Connection Recording = QObject::connect(
        AForm.WebBrowser1, &TWebEngineBrowser::DocumentComplete, &AForm,
        [&] { Loaded.append(GetDocumentURL(*AForm.WebBrowser1)); });
    ChooseSaveFile(AForm, AFileName);
    // No walk runs now; this only clears the last walk's "finished".
    AForm.ActionPlayStop->trigger();
    QElapsedTimer Timer;
    Timer.start();
    AForm.ActionPlayStart->trigger();
    const QString Finished = QStringLiteral(u"終了しました。");
    if (!WaitUntil([&] { return AForm.StatusText() == Finished; }, 1200000))
        Fail(QStringLiteral("The walk did not finish."));
    const double Seconds = Timer.nsecsElapsed() / 1e9;
    QObject::disconnect(Recording);
    if (ALoaded)
        *ALoaded = Loaded;
    return Seconds;
}

// The floor: the same addresses, each loaded once its predecessor has finished.
double Floor(QWebEngineProfile* AProfile, const QStringList& AURLs)
{
    QWebEngineView View;
    auto* Page = new QWebEnginePage(AProfile, &View);
    View.setPage(Page);
    View.resize(774, 584);
    View.show();
    QEventLoop Loop;
    qsizetype Next = 0;
    QObject::connect(Page, &QWebEnginePage::loadFinished, &Loop, [&](bool) {
        if (Next == AURLs.size())
            Loop.quit();
        else
            Page->load(QUrl(AURLs.at(Next++)));
    });
    QElapsedTimer Timer;
    Timer.start();
    Page->load(QUrl(AURLs.at(Next++)));
    QTimer::singleShot(1200000, &Loop, [] { Fail(QStringLiteral("The floor run did not finish.")); });
    Loop.exec();
    return Timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    PrepareGuiTestProcess();
    QApplication Application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    // An item count on the command line makes a shorter run.
    if (argc > 1 && std::atoi(argv[1]) > 0)
        Items = std::atoi(argv[1]);

    QTemporaryDir Dir;
    TFakeOffice Office;
    TFakeOffice::TOptions Options;
    Options.Items = Items;
    Options.ExpectedDir = Dir.path();
    if (!Dir.isValid() || !Office.Start(Options))
        Fail(Office.Error);

    TFormMain Form(Office.LoginURL());
    Form.show();
    if (!WaitForDocument(Form, Office.LoginURL()) || !SignIn(Form, Office))
        Fail(QStringLiteral("Could not sign in."));

    // Walk and floor take turns so that neither gains from going second.
    QStringList Loaded;
    const QString FirstFile = Dir.filePath(QStringLiteral("walk1.csv"));
    const double Walk1 = Walk(Form, FirstFile, &Loaded);
    QFile Produced(FirstFile);
    QFile Expected(Office.ExpectedCSV());
    if (!Produced.open(QIODevice::ReadOnly) || !Expected.open(QIODevice::ReadOnly)
        || Produced.readAll() != Expected.readAll())
        Fail(QStringLiteral("The walk's file differs from the expected CSV."));
    // The walk starts on the page already shown; the floor loads it too.
    Loaded.prepend(Office.FirstListURL());

    QWebEngineProfile* Profile = Form.WebBrowser1->Page()->profile();
    const double Floor1 = Floor(Profile, Loaded);
    if (!OpenPage(Form, Office.FirstListURL()))
        Fail(QStringLiteral("Could not open the first list page again."));
    const double Walk2 = Walk(Form, Dir.filePath(QStringLiteral("walk2.csv")), nullptr);
    const double Floor2 = Floor(Profile, Loaded);

    const double WalkSeconds = (Walk1 + Walk2) / 2;
    const double FloorSeconds = (Floor1 + Floor2) / 2;
    std::printf("bench_gui_walk: %d items, %lld page loads per walk\n", Items,
                static_cast<long long>(Loaded.size()));
    std::printf("  walk  : %.2f s, %.2f s -> %.2f ms per item\n", Walk1, Walk2,
                WalkSeconds / Items * 1000);
    std::printf("  floor : %.2f s, %.2f s -> %.2f ms per item\n", Floor1, Floor2,
                FloorSeconds / Items * 1000);
    std::printf("  walk / floor = %.3f (goal: at most 1.15)\n", WalkSeconds / FloorSeconds);
    return 0;
}
