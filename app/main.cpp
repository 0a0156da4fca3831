// Start-up of the window program: modules, the window, and the settings written once at exit.
#include "AppSettings.h"
#include "MainForm.h"
#include "Modules.h"
#include "UpdateManage.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace {

// A dark look: pictures read better on a dark frame, and the icons are drawn light.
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
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ApplyDarkLook(app);
    InitializeModules();
    TMainForm::UpdateCheck() = [] { UpdateManager->Check_UpdateVersion(); };
    int result = 0;
    {
        TMainForm form;
        form.showMaximized();
        result = app.exec();
    }
    FinalizeModules();
    if (!SaveAppSettings() && result == 0)
        result = 1;
    return result;
}
