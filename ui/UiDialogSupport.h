#pragma once
// Window habits shared by the program's own dialogs.
#include <QRect>

class QDialog;
class QWidget;

// A single border without border icons, kept above other windows.
void SetFixedDialogFrame(QDialog* aDialog);
// Centres the widget on the program's window (the active one, else the largest one
// shown), or on the screen's available area when no window is shown.
void CentreOnWindow(QWidget* aWidget);
// The area of that window (without its frame), else the screen's available area.
QRect ProgramWindowArea(const QWidget* aExcept);
// Fixes the dialog at its current size, centres it and runs it modally; the modal result.
int ExecCentred(QDialog* aDialog);
// Puts the form's label and button texts into the language shown: key "<class>.<name>"
// of the language files' messages; texts without a letter ("<", ">") stay as they are.
void TranslateDialogTexts(QWidget* aForm);
