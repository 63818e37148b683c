#pragma once

#include <QFrame>
#include <QString>

class QAction;
class QHBoxLayout;
class QTextEdit;
class QToolButton;

namespace orvanta {

// A bar above the page, in the manner of browsers' information bars: a message
// shown whole, wrapped to the bar's width (long addresses too), and selectable,
// beside the commands that answer it. A message without commands can be closed.
class TMessageBar final : public QFrame {
    Q_OBJECT

public:
    explicit TMessageBar(QWidget* AParent = nullptr);
    Q_DISABLE_COPY_MOVE(TMessageBar)

    // Adds a button for AAction, after those added before; it shows while a
    // message is shown with its commands, greyed while the action is disabled,
    // so that every button keeps its place. With AApart it stands apart from
    // those before it and shows only while the action is enabled: a click meant
    // for a button before it never lands on it.
    QToolButton* AddCommand(QAction* AAction, bool AApart = false);
    // Shows the bar with AText, with or without the commands; an empty text
    // hides it.
    void ShowMessage(const QString& AText, bool ACommands);
    QString Text() const { return FText; }
    // The text is wrapped into the lines it needs, with no part out of sight.
    bool ShowsWholeText() const;

Q_SIGNALS:
    // The user closed a message that had no commands.
    void Closed();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void FitText();

    QString FText;
    QTextEdit* FTextView = nullptr;
    QHBoxLayout* FCommandLayout = nullptr;
    QList<QToolButton*> FCommands;
    QList<QToolButton*> FApart; // shown only while enabled
    bool FShowCommands = false;
    QToolButton* FCloseButton = nullptr;
};

} // namespace orvanta
