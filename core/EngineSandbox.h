#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace orvanta {

// Whether the browser engine's sandbox will be on, as the environment the
// program inherited and its own user make it. Inspected before the engine
// starts; the sentences are made later, once the user's language is loaded.
class TEngineSandbox final {
    Q_DECLARE_TR_FUNCTIONS(TEngineSandbox)

public:
    // ADisableSandbox and AChromiumFlags: the values of QTWEBENGINE_DISABLE_SANDBOX
    // and QTWEBENGINE_CHROMIUM_FLAGS as inherited; ARoot: the program runs as root.
    static TEngineSandbox Inspect(const QByteArray& ADisableSandbox,
                                  const QByteArray& AChromiumFlags, bool ARoot);

    // The sandbox will be off (the program turns it off itself as root).
    bool Off() const { return FRoot || FDisabled || !FFlags.isEmpty(); }
    // Inherited engine flags that turn it off although the program does not run
    // as root: the program refuses to start with them.
    bool Refused() const { return !FRoot && !FFlags.isEmpty(); }
    // Why it is off, one sentence; empty when it is on.
    QString Warning() const;
    // Why the program does not start; empty when it does.
    QString Refusal() const;

private:
    bool FRoot = false;
    bool FDisabled = false; // QTWEBENGINE_DISABLE_SANDBOX set
    QStringList FFlags;     // the flags among the inherited ones that turn it off
};

} // namespace orvanta
