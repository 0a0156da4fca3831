// The status bar's info line: elided at its end, whole in its hint.
#include "ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

TElidedLabel::TElidedLabel(QWidget* aParent) : QLabel(aParent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void TElidedLabel::SetText(const QString& aText, const QString& aDetails)
{
    FDetails = aDetails;
    setText(aText);
    update();
}

QString TElidedLabel::ShownText() const
{
    // One line: a line break in the text would be drawn as nothing.
    QString line = text();
    line.replace(QLatin1Char('\n'), QStringLiteral("  "));
    return fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, contentsRect().width()));
}

QString TElidedLabel::HintText() const
{
    if (!FDetails.isEmpty())
        return FDetails;
    return ShownText() != QString(text()).replace(QLatin1Char('\n'), QStringLiteral("  ")) ? text() : toolTip();
}

QSize TElidedLabel::minimumSizeHint() const
{
    // As narrow as the layout wants: the text ends in "…" instead of widening the window.
    return QSize(std::min(minimumWidth(), QLabel::minimumSizeHint().width()), QLabel::minimumSizeHint().height());
}

void TElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(),
                          foregroundRole());
}

bool TElidedLabel::event(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::ToolTip) {
        const QString hint = HintText();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(aEvent)->globalPos(), hint, this);
        return true;
    }
    return QLabel::event(aEvent);
}
