#include "WalkSettings.h"

#include "RMSItemWalk.h"
#include "WalkPace.h"
#include "WebBrowser.h"
#include "browser/WebEngineBrowser.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>

namespace orvanta {

namespace {

// Settings of a walk, in seconds.
const QString TimeLimitKey = QStringLiteral("walk/loadTimeLimit");
const QString RetryPausesKey = QStringLiteral("walk/retryPauses");
const QString PagesInFlightKey = QStringLiteral("walk/pagesInFlight");
const QString RefusalPausesKey = QStringLiteral("walk/refusalPauses");
const QString SettleQuietKey = QStringLiteral("walk/settleQuietTime");
const QString SettleBoundKey = QStringLiteral("walk/settleBound");
// The address the last walk started from: an export's start page by default.
const QString StartURLKey = QStringLiteral("walk/lastStartURL");
// Whether Start keeps the file it replaces as <name>.previous.<suffix>.
const QString KeepPreviousKey = QStringLiteral("walk/keepPrevious");

} // namespace

void ApplyWalkSettings(TRMSItemWalk& AWalk, TWebEngineBrowser& ABrowser)
{
    QSettings Settings;
    // Written out once, so that the settings file shows what can be set.
    if (!Settings.contains(TimeLimitKey))
        Settings.setValue(TimeLimitKey, 60);
    const double TimeLimit = Settings.value(TimeLimitKey, 60).toDouble();
    if (TimeLimit > 0)
        AWalk.SetTimeLimit(static_cast<int>(std::min(TimeLimit * 1000, 86400000.0)));
    if (Settings.contains(RetryPausesKey)) {
        QList<int> Pauses;
        for (const QVariant& Pause : Settings.value(RetryPausesKey).toList())
            Pauses.append(static_cast<int>(std::clamp(Pause.toDouble() * 1000, 0.0, 86400000.0)));
        AWalk.SetRetryPauses(Pauses);
    }
    // The first pause after a refusal and the longest, in seconds (2 and 600
    // unless set): a test of a refusing back-office shortens them.
    if (Settings.contains(RefusalPausesKey)) {
        const QVariantList Pauses = Settings.value(RefusalPausesKey).toList();
        const auto Milliseconds = [&](int AIndex, int ADefault) {
            return AIndex < Pauses.size() ? static_cast<int>(std::clamp(
                                                Pauses.at(AIndex).toDouble() * 1000, 1.0, 86400000.0))
                                          : ADefault;
        };
        const int First = Milliseconds(0, TWalkPace::FirstRefusalPause);
        AWalk.SetRefusalPauses(First, std::max(First, Milliseconds(1, TWalkPace::MostRefusalPause)));
    }
    // How long a page's own requests must be quiet before it is read, and the
    // longest it is waited for, in seconds (0.1 and 5 unless set).
    ABrowser.SetSettle(
        static_cast<int>(std::clamp(
            Settings.value(SettleQuietKey, TWebEngineBrowser::DefaultSettleQuiet / 1000.0).toDouble()
                * 1000,
            0.0, 60000.0)),
        static_cast<int>(std::clamp(
            Settings.value(SettleBoundKey, TWebEngineBrowser::DefaultSettleBound / 1000.0).toDouble()
                * 1000,
            0.0, 600000.0)));
    if (!Settings.contains(KeepPreviousKey))
        Settings.setValue(KeepPreviousKey, true);
}

int PagesInFlightSetting()
{
    return std::clamp(QSettings().value(PagesInFlightKey, 2).toInt(), 1, MaxPagesInFlight);
}

void KeepPagesInFlightSetting(int APages)
{
    QSettings().setValue(PagesInFlightKey, APages);
}

void ApplyPagesInFlight(TRMSItemWalk& AWalk, TWebEngineBrowser& ABrowser, int APages)
{
    ABrowser.SetPagesInFlight(APages);
    AWalk.SetPagesInFlight(APages);
}

bool KeepPreviousSetting()
{
    return QSettings().value(KeepPreviousKey, true).toBool();
}

QString LastStartURL()
{
    return QSettings().value(StartURLKey).toString();
}

void KeepLastStartURL(const QString& AURL)
{
    QSettings().setValue(StartURLKey, AURL);
}

QString WithFullStop(const QString& AMessage)
{
    if (!AMessage.isEmpty() && AMessage.back() > QLatin1Char('.'))
        return AMessage + QLatin1Char('.');
    return AMessage;
}

} // namespace orvanta
