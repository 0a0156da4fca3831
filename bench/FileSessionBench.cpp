// The window's file session timed as a whole process, to set beside pelundo-bgs on the same files:
//   file_session_bench OUTPUT.bmp INPUT...    (QT_QPA_PLATFORM=offscreen PELUNDO_CAMERA=synthetic)
// runs the window as a user would (a session over the files chosen in the browser, frames shown
// now and then, the bar and the counter moving) and writes the background it ends with.
#include "DialogFront.h"
#include "MainForm.h"
#include "Modules.h"
#include "RastBGSManage.h"
#include "RastFileManage.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: file_session_bench OUTPUT.bmp INPUT...\n");
        return 2;
    }
    InitializeModules();
    int result = 1;
    {
        TMainForm form;
        form.resize(1024, 700);
        form.show();
        DialogFront().Toast = [](const QString&, uint32_t) {};
        DialogFront().FileBrowser = [&args](const QString&, const QString&, TFolderFile, const TSetStringProc& aDone,
                                            const QStringList&, bool) {
            aDone(nullptr, args.mid(1).join(QLatin1Char(';')));
            return true;
        };
        QTimer::singleShot(0, &form, [&] {
            form.Dialog_Load_BitmapClick();
            auto* poll = new QTimer(&form);
            QObject::connect(poll, &QTimer::timeout, &form, [&] {
                if (form.FileSessionRunning())
                    return;
                const TBitmap* background = RastBGSManager->BackGroundImage();
                // The command line's writer, so that the two outputs compare byte for byte.
                if (background && !background->IsEmpty() && RastFileManager->SaveRasterFile(args[0], background))
                    result = 0;
                app.quit();
            });
            poll->start(5);
        });
        app.exec();
    }
    FinalizeModules();
    return result;
}
