#pragma once
// Window habits shared by the program's own dialogs.
class QDialog;
class QWidget;

// A single border without border icons, kept above other windows.
void SetFixedDialogFrame(QDialog* aDialog);
// Centres the widget on the screen's available area.
void CentreOnScreen(QWidget* aWidget);
// Fixes the dialog at its current size, centres it and runs it modally; the modal result.
int ExecCentred(QDialog* aDialog);
