#include "UiDialogSupport.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

void SetFixedDialogFrame(QDialog* aDialog)
{
    aDialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowStaysOnTopHint);
}

void CentreOnScreen(QWidget* aWidget)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        aWidget->move(screen->availableGeometry().center() - aWidget->rect().center());
}

int ExecCentred(QDialog* aDialog)
{
    aDialog->setFixedSize(aDialog->size());
    CentreOnScreen(aDialog);
    return aDialog->exec();
}

