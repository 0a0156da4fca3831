// Writes the default language file from the real main window: the window starts as in
// a developer's run, capturing into the languages folder given as the argument.
//   QT_QPA_PLATFORM=offscreen <build>/capture/pelundo Languages
// The program is named as the real one so that the file's "ExeName" and caption match.
#include "DebuggerFlag.h"
#include "MainForm.h"
#include "Modules.h"
#include "MscLanguageTranslate.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <languages folder>\n", argv[0]);
        return 2;
    }
    // The run leaves its registry record and settings in throw-away places.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("PELUNDO_CAMERA", "synthetic");
    QApplication app(argc, argv);
    InitializeModules();
    TMscLanguageTranslater::SetLanguageRootOverride(QString::fromLocal8Bit(argv[1]));
    MscLanguageTranslater->RelocateLanguageRoot();
    ForceDebuggerPresent(true);
    TMainForm::UpdateCheck() = {};
    // The window captures itself as it starts.
    int result = 0;
    try {
        TMainForm form;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "capture failed: %s\n", e.what());
        result = 1;
    }
    std::printf("%s\n", qPrintable(MscLanguageTranslater->DefaultLanguageFile()));
    FinalizeModules();
    return result;
}
