#include "EngineSandbox.h"

namespace orvanta {

TEngineSandbox TEngineSandbox::Inspect(const QByteArray& ADisableSandbox,
                                       const QByteArray& AChromiumFlags, bool ARoot) {
    TEngineSandbox Result;
    Result.FRoot = ARoot;
    // The engine takes any value but empty as set.
    Result.FDisabled = !ADisableSandbox.isEmpty();
    // Without a sandbox the renderers run unconfined: a page that breaks out of
    // its renderer holds the user's files. One process puts them in the
    // program's own.
    for (const QByteArray& Flag : AChromiumFlags.simplified().split(' ')) {
        const QByteArray Name = Flag.split('=').constFirst();
        if (Name == "--no-sandbox" || Name == "--single-process") {
            const QString Text = QString::fromLocal8Bit(Name);
            if (!Result.FFlags.contains(Text))
                Result.FFlags.append(Text);
        }
    }
    return Result;
}

QString TEngineSandbox::Warning() const {
    if (!Off())
        return QString();
    QStringList Causes;
    if (FRoot)
        Causes << tr("Orvanta runs as root");
    if (FDisabled)
        Causes << tr("QTWEBENGINE_DISABLE_SANDBOX is set");
    if (!FFlags.isEmpty())
        Causes << tr("QTWEBENGINE_CHROMIUM_FLAGS holds %1").arg(FFlags.join(QStringLiteral(" ")));
    return tr("The browser's sandbox is off (%1): a page that breaks out of the browser can reach "
              "your files.")
        .arg(Causes.join(QStringLiteral("; ")));
}

QString TEngineSandbox::Refusal() const {
    if (!Refused())
        return QString();
    return tr("QTWEBENGINE_CHROMIUM_FLAGS holds %1, which turns the browser's sandbox off: Orvanta "
              "does not start with it. Remove it from the environment.")
        .arg(FFlags.join(QStringLiteral(" ")));
}

} // namespace orvanta
