// Start-up of the window program: modules, the window, and the settings written once at exit.
#include "AppSettings.h"
#include "DarkLook.h"
#include "MainForm.h"
#include "Modules.h"
#include "UpdateManage.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ApplyDarkLook(app);
    InitializeModules();
    TMainForm::UpdateCheck() = [] { UpdateManager->Check_UpdateVersion(); };
    int result = 0;
    {
        TMainForm form;
        form.ShowAsRemembered();
        result = app.exec();
    }
    FinalizeModules();
    if (!SaveAppSettings() && result == 0)
        result = 1;
    return result;
}
