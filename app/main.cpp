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
    return result;
}
