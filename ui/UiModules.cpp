/*
 * Wires the Qt-based forms into the shared dialog front and the view-file dialog front at
 * start-up, and restores the defaults of both at shutdown. Initialization only runs under a
 * QApplication and creates the toast form before filling the slots. Finalization resets both
 * fronts before discarding open input queries and freeing the toast form.
 */
#include "UiModules.h"

#include "DialogFront.h"
#include "FmxFileBrowser.h"
#include "FmxListBoxForm.h"
#include "FmxMessageForm.h"
#include "FmxToastForm.h"
#include "InputQueryForm.h"
#include "PlatformDialogs.h"
#include "RastViewFileDialogs.h"

#include <QApplication>

void InitializeUiModules()
{
    // Windows need a widget application; without one the fronts keep their defaults.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    CreateFmxToastForm();
    TDialogFront& front = DialogFront();
    front.Toast = Toast;
    front.ListBox = TFmxListBoxForm::Execute;
    front.Confirm = TFmxMessageForm::Execute;
    front.Message = ShowPlainMessage;
    front.InputQuery = TInputQueryForm::Open;
    front.FileBrowser = TFmxFileBrowser::Execute;
    TViewFileDialogs& viewFiles = ViewFileDialogs();
    viewFiles.OpenFile = ShowOpenFileDialog;
    viewFiles.SaveFile = ShowSaveFileDialog;
    viewFiles.BeginWaitCursor = BeginWaitCursor;
    viewFiles.EndWaitCursor = EndWaitCursor;
}

void FinalizeUiModules()
{
    TViewFileDialogs& viewFiles = ViewFileDialogs();
    // Assigning a value-initialised struct returns every slot to its default, undoing
    // InitializeUiModules; this also runs when initialization returned early.
    viewFiles = TViewFileDialogs{};
    TDialogFront& front = DialogFront();
    front = TDialogFront{};
    TInputQueryForm::DiscardOpenQueries();
    FreeFmxToastForm();
}
