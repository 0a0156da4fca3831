/*
 * Positions, frames and translates the program's own dialogs. ProgramWindow chooses the reference
 * window: the active window, else the largest visible non-tool top-level window. ProgramWindowArea
 * and CentreOnWindow both use that choice and fall back to the primary screen when there is none.
 * ExecCentred freezes the dialog's size, centres it and runs it modally, and TranslateDialogTexts
 * rewrites named label and button texts through UiText.
 */
#include "UiDialogSupport.h"

#include "DialogFront.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

void SetFixedDialogFrame(QDialog* aDialog)
{
    // With CustomizeWindowHint and only the title hint, the system menu and the minimise, maximise
    // and close buttons are dropped; setWindowFlags hides a widget that is already shown, so call
    // this before showing.
    aDialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowStaysOnTopHint);
}

namespace {

QWidget* ProgramWindow(const QWidget* aExcept)
{
    QWidget* active = QApplication::activeWindow();
    if (active && active != aExcept && active->isVisible())
        return active;
    QWidget* largest = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The excluded widget is skipped so a dialog never picks itself; tool windows are left out
        // here, though an active tool window is still taken above.
        if (w == aExcept || !w->isVisible() || (w->windowFlags() & Qt::Tool) == Qt::Tool)
            continue;
        // The strict comparison keeps the earlier of two equal areas; e.g. 800x600 (480000) beats
        // 1024x400 (409600).
        if (!largest || w->width() * w->height() > largest->width() * largest->height())
            largest = w;
    }
    return largest;
}

} // namespace

QRect ProgramWindowArea(const QWidget* aExcept)
{
    if (const QWidget* window = ProgramWindow(aExcept))
        return window->geometry();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen at all, a fixed 800x600 area at the origin is returned.
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

void CentreOnWindow(QWidget* aWidget)
{
    if (const QWidget* window = ProgramWindow(aWidget)) {
        // Subtracting the widget's own centre places its top-left so both centres meet; unlike
        // ProgramWindowArea, this uses the window's frame.
        aWidget->move(window->frameGeometry().center() - aWidget->rect().center());
        return;
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        aWidget->move(screen->availableGeometry().center() - aWidget->rect().center());
}

int ExecCentred(QDialog* aDialog)
{
    // Fixing the size first means the centring below uses the final size, and the user cannot
    // resize the modal dialog.
    aDialog->setFixedSize(aDialog->size());
    CentreOnWindow(aDialog);
    return aDialog->exec();
}


void TranslateDialogTexts(QWidget* aForm)
{
    // The most-derived class name forms the key prefix; e.g. class Foo with a label named okLabel
    // gives the key "Foo.okLabel".
    const QString prefix = QString::fromLatin1(aForm->metaObject()->className()) + QLatin1Char('.');
    const auto hasLetter = [](const QString& aText) {
        return std::any_of(aText.begin(), aText.end(), [](QChar c) { return c.isLetter(); });
    };
    // findChildren searches all descendants; unnamed widgets are skipped because their key would
    // be only the prefix, and the current text goes to UiText beside the key.
    for (QLabel* label : aForm->findChildren<QLabel*>())
        if (!label->objectName().isEmpty() && hasLetter(label->text()))
            label->setText(UiText(prefix + label->objectName(), label->text()));
    for (QAbstractButton* button : aForm->findChildren<QAbstractButton*>())
        if (!button->objectName().isEmpty() && hasLetter(button->text()))
            button->setText(UiText(prefix + button->objectName(), button->text()));
}
