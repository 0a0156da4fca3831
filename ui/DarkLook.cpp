// A dark look: pictures read better on a dark frame, and the icons are drawn light.
#include "DarkLook.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace {

// Fusion draws an unticked box in the base colour with a border only a shade off it,
// which vanishes on a dark row: give unticked boxes a light border of their own.
const char* const kIndicatorRules = R"(
QCheckBox::indicator:unchecked, QAbstractItemView::indicator:unchecked {
    width: 13px; height: 13px; border: 2px solid #AEB8C4; border-radius: 2px; background: #10141A;
}
QCheckBox::indicator:unchecked:hover, QAbstractItemView::indicator:unchecked:hover { border-color: #E6EDF5; }
QCheckBox::indicator:unchecked:disabled { border-color: #59626D; }
)";

} // namespace

void ApplyDarkLook(QApplication& aApp)
{
    aApp.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(0x23, 0x2A, 0x33), base(0x1A, 0x1F, 0x26), text(0xE6, 0xED, 0xF5);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x2E, 0x37, 0x42));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x3D, 0x8B, 0xD9));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7A, 0x84, 0x90));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7A, 0x84, 0x90));
    aApp.setPalette(p);
    aApp.setStyleSheet(QString::fromLatin1(kIndicatorRules));
}
