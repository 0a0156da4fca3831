#pragma once
// What the original platform supplied besides the program's own dialogs: the plain
// message box, the file dialogs of the view-file operations and the wait cursor.
#include <QString>
#include <QStringList>
#include <cstdint>

class QMessageBox;

// Modal; returns when the user has closed the box.
void ShowPlainMessage(const QString& aMessage);
// The box ShowPlainMessage builds (title: the application's name, one "OK" button).
QMessageBox* CreatePlainMessageBox(const QString& aMessage);

// "View File(*.VHI)|*.vhi|All(*.*)|*.*" -> name filters of a Qt file dialog, extension
// patterns matched without regard to case.
QStringList NameFiltersFromPairs(const QString& aFilter);
// Modal open or save dialog; true with aFileName set when the user chose a file.
bool ShowOpenFileDialog(const QString& aTitle, const QString& aFilter, int32_t aFilterIndex, QString& aFileName);
bool ShowSaveFileDialog(const QString& aTitle, const QString& aFilter, int32_t aFilterIndex, QString& aFileName);

void BeginWaitCursor();
void EndWaitCursor();
