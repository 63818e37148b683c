#include "UnitFormMain.h"
#include "browser/WebEngineBrowser.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    orvanta::TWebEngineBrowser::PrepareProcess();
    QApplication Application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta"));
    QApplication::setDesktopFileName(QStringLiteral("orvanta"));
    orvanta::InstallTranslations(Application);

    orvanta::TFormMain FormMain;
    QApplication::setWindowIcon(FormMain.windowIcon());
    FormMain.show();
    return QApplication::exec();
}
