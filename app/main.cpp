// Start-up of the window program: modules, the window, and the settings written once at exit.
#include "AppSettings.h"
#include "DarkLook.h"
#include "MainForm.h"
#include "Modules.h"
#include "MscUtility.h"
#include "UpdateManage.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: pelundo [FILE]...\n"
    "Builds a clean background from a series of frames, taken by a camera at a fixed interval\n"
    "or read from image and video files: per pixel and channel, the median (or the average) of\n"
    "the frames, so whatever moved through the scene disappears.\n"
    "\n"
    "  FILE        image or video files to start a file session over, as if they were ticked\n"
    "              in the window's file browser (one image is only shown)\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n"
    "\n"
    "Settings and languages are kept beside the program when it runs from its build tree,\n"
    "and in the user's folders (XDG) when it is installed.\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered before the window exists, so that they work without a display.
    for (int i = 1; i < argc; ++i) {
        // A "--" ends this option scan, so a file literally named "-h" after it is opened as a
        // file instead of printing the help text.
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pelundo %s\n", qPrintable(GetAppVersionText()));
            return 0;
        }
    }
    QApplication app(argc, argv);
    ApplyDarkLook(app);
    InitializeModules();
    // The window's update check is wired to the update manager only after InitializeModules, once
    // the managers exist.
    TMainForm::UpdateCheck() = [] { UpdateManager->Check_UpdateVersion(); };
    QStringList files;
    bool onlyFiles = false;
    // Arguments before "--" that start with "-" are dropped; after "--" every argument counts as a
    // file, and each file becomes an absolute path.
    for (const QString& arg : app.arguments().mid(1)) {
        if (!onlyFiles && arg == QLatin1String("--"))
            onlyFiles = true;
        else if (onlyFiles || !arg.startsWith(QLatin1Char('-')))
            files << QFileInfo(arg).absoluteFilePath();
    }
    int result = 0;
    {
        // The form lives in its own block so that it is destroyed before FinalizeModules frees the
        // managers its methods call.
        TMainForm form;
        form.ShowAsRemembered();
        // Files handed over by the file manager ("Open with Pelundo"): a file session once shown.
        if (!files.isEmpty())
            QTimer::singleShot(0, &form, [&form, files] { form.OpenFiles(files); });
        result = app.exec();
    }
    FinalizeModules();
    // A failed settings save turns a clean exit into 1, while a nonzero code from the event loop
    // is kept as it was.
    if (!SaveAppSettings() && result == 0)
        result = 1;
    return result;
}
