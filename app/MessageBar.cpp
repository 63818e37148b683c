/*
 * Builds a warning strip out of a read-only text view, one button per action and a close button,
 * and keeps its height equal to that of the wrapped text. ShowMessage is the entry point for
 * content: it records whether commands are wanted, switches the buttons, then sets the text.
 * FShowCommands and FApart are shared with the handler AddCommand connects to each action, so a
 * button follows later changes of its action by the same rule. Height has a single source,
 * FitText, reached from ShowMessage, from a resize and from the document's own layout.
 */
#include "MessageBar.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>

namespace orvanta {

namespace {

// The lines a message may take before the bar scrolls it.
constexpr int MaxLines = 12;

// A command's caption without its mnemonic: the tool bar's button holds the
// key already, and a second holder would make the key do nothing.
QString WithoutMnemonic(QString ACaption) {
    // Has to run before the single-ampersand step: "Open (&O)" becomes "Open" here, whereas the
    // other step alone would leave "Open (O)".
    static const QRegularExpression Bracketed(QStringLiteral("\\s*\\(&[^&)]\\)"));
    ACaption.remove(Bracketed);
    // Keeps the character after the ampersand, so "&Save" gives "Save" and an escaped "&&" gives a
    // literal "&".
    static const QRegularExpression Single(QStringLiteral("&(.)"));
    return ACaption.replace(Single, QStringLiteral("\\1"));
}

} // namespace

TMessageBar::TMessageBar(QWidget* AParent) : QFrame(AParent) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // The tool tip colours are set on the bar's own palette, which its child widgets inherit; Text
    // is the role the text view draws with.
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, Palette.color(QPalette::ToolTipBase));
    Palette.setColor(QPalette::WindowText, Palette.color(QPalette::ToolTipText));
    Palette.setColor(QPalette::Text, Palette.color(QPalette::ToolTipText));
    setPalette(Palette);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(6, 3, 3, 3);
    Layout->setSpacing(6);
    auto* Icon = new QLabel(this);
    const int IconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    Icon->setPixmap(style()
                        ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                        .pixmap(IconSize, IconSize));
    Layout->addWidget(Icon, 0, Qt::AlignTop);

    FTextView = new QTextEdit(this);
    FTextView->setObjectName(QStringLiteral("MessageBarText"));
    FTextView->setReadOnly(true);
    FTextView->setAcceptRichText(false);
    FTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A click gives focus for selecting and copying, while the Tab key passes the text by.
    FTextView->setFocusPolicy(Qt::ClickFocus);
    FTextView->setFrameShape(QFrame::NoFrame);
    // Lets the bar's background show through behind the text.
    FTextView->viewport()->setAutoFillBackground(false);
    FTextView->setLineWrapMode(QTextEdit::WidgetWidth);
    // Addresses have no spaces to break at.
    FTextView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    FTextView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTextView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FTextView->document()->setDocumentMargin(1);
    // A new width can change the number of wrapped lines without the bar itself being resized, for
    // instance when buttons appear beside the text.
    connect(FTextView->document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { FitText(); });
    Layout->addWidget(FTextView, 1, Qt::AlignTop);

    FCommandLayout = new QHBoxLayout;
    FCommandLayout->setSpacing(4);
    Layout->addLayout(FCommandLayout);
    Layout->setAlignment(FCommandLayout, Qt::AlignTop);

    FCloseButton = new QToolButton(this);
    FCloseButton->setObjectName(QStringLiteral("MessageBarClose"));
    FCloseButton->setAutoRaise(true);
    FCloseButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
    FCloseButton->setToolTip(tr("Close this message"));
    // The text is emptied and the bar hidden before Closed is emitted, so a slot finds Text()
    // empty and a message it shows at once is not wiped.
    connect(FCloseButton, &QToolButton::clicked, this, [this] {
        ShowMessage(QString(), false);
        Q_EMIT Closed();
    });
    Layout->addWidget(FCloseButton, 0, Qt::AlignTop);
    // An explicit hide keeps the bar out of sight when its parent is shown, until a message
    // arrives.
    hide();
}

QToolButton* TMessageBar::AddCommand(QAction* AAction, bool AApart) {
    auto* Button = new QToolButton(this);
    Button->setObjectName(AAction->objectName() + QStringLiteral("Button"));
    Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Button->setIconSize(QSize(16, 16));
    const auto Follow = [this, Button, AAction] {
        Button->setText(WithoutMnemonic(AAction->iconText()));
        Button->setIcon(AAction->icon());
        Button->setEnabled(AAction->isEnabled());
        Button->setVisible(FShowCommands && (AAction->isEnabled() || !FApart.contains(Button)));
    };
    // Must precede the first Follow(), which looks the button up in FApart to decide its
    // visibility. With a spacing of 4 the gap is 3 * 4 + 12 = 24 pixels.
    if (AApart) {
        FApart.append(Button);
        FCommandLayout->addSpacing(3 * FCommandLayout->spacing() + 12);
    }
    Follow();
    // With the button as context, the connection ends when the button is destroyed, so Follow
    // never touches a dead one.
    connect(AAction, &QAction::changed, Button, Follow);
    connect(Button, &QToolButton::clicked, AAction, &QAction::trigger);
    FCommandLayout->addWidget(Button);
    FCommands.append(Button);
    return Button;
}

void TMessageBar::ShowMessage(const QString& AText, bool ACommands) {
    FShowCommands = ACommands;
    for (QToolButton* Button : FCommands)
        Button->setVisible(ACommands && (Button->isEnabled() || !FApart.contains(Button)));
    FCloseButton->setVisible(!ACommands);
    // Setting the same text again would lose the reader's selection and scroll position.
    if (AText != FText) {
        FText = AText;
        FTextView->setPlainText(AText);
    }
    setVisible(!AText.isEmpty());
    FitText();
}

bool TMessageBar::ShowsWholeText() const {
    // The text fits its view, and the view the bar.
    return FTextView->verticalScrollBar()->maximum() == 0 &&
           FTextView->document()->size().height() <= FTextView->viewport()->height() &&
           contentsRect().contains(FTextView->geometry());
}
void TMessageBar::resizeEvent(QResizeEvent* AEvent) {
    QFrame::resizeEvent(AEvent);
    FitText();
}

// Rounds up, since a document 30.2 pixels high needs 31 to avoid scrolling. With a line spacing of
// 17 the limit is 17 * 12 = 204 pixels.
void TMessageBar::FitText() {
    // As high as the wrapped text, up to a limit past which it scrolls.
    const int TextHeight = int(std::ceil(FTextView->document()->size().height()));
    const int Limit = FTextView->fontMetrics().lineSpacing() * MaxLines;
    const int Height = std::min(TextHeight, Limit) + 2 * FTextView->frameWidth();
    // Skipping an unchanged height lets the cycle settle: a new height may lay the document out
    // again, which calls back here.
    if (FTextView->height() != Height)
        FTextView->setFixedHeight(Height);
}

} // namespace orvanta
