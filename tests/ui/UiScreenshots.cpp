// Saves a picture of every window into the folder given as the first argument.
#include "FmxFileBrowser.h"
#include "FmxListBoxForm.h"
#include "FmxMessageForm.h"
#include "FmxToastForm.h"
#include "InputQueryForm.h"
#include "Modules.h"
#include "PlatformDialogs.h"
#include "RenderBoxFmx.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The folder for every shot, set in main before the first Save: the first argument, else the
// working folder.
QString gOutDir;

// Shows the widget and waits for it to be exposed, then 200 ms more for painting to settle, and
// saves the shot as aName.png in gOutDir. A window that is not exposed in time is still shot, with
// a warning.
void Save(QWidget* aWidget, const QString& aName)
{
    aWidget->show();
    if (!QTest::qWaitForWindowExposed(aWidget))
        qWarning("the window was not exposed in time; the shot may be blank");
    QTest::qWait(200);
    // The screen, so that translucent windows show what lies beneath them.
    const QRect frame = aWidget->frameGeometry();
    // Window id 0 grabs the screen itself, cut to the frame rectangle, title bar included.
    QPixmap shot = aWidget->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull())
        shot = aWidget->grab();
    shot.save(QDir(gOutDir).filePath(aName + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    gOutDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Must come before FmxToastForm is used below; FinalizeModules is its pair before exit.
    InitializeModules();

    // A full-screen plain backdrop, so translucent windows are shot over a known colour rather
    // than the desktop.
    QWidget desk;
    desk.setStyleSheet(QStringLiteral("background: #5A7FA8;"));
    desk.setGeometry(app.primaryScreen()->geometry());
    desk.show();

    {
        // A 60-second display time keeps the toast up well past the wait in Save.
        FmxToastForm->ShowMessage(QStringLiteral("BGS start. \"Frames: 10\""), 60000);
        Save(FmxToastForm, QStringLiteral("toast"));
        FmxToastForm->hide();
    }
    {
        TFmxListBoxForm form;
        form.setWindowTitle(QStringLiteral("Enter the sampling Interval"));
        form.lblCaption()->setText(QStringLiteral("Enter the sampling Interval"));
        form.ListBox1()->addItems({"0.5 sec", "1 sec", "5 sec", "10 sec", "30 sec", "1 min", "5 min", "10 min",
                                   "30 min", "1 Hr", "User Define"});
        form.ListBox1()->setCurrentRow(2);
        form.setFixedSize(form.size());
        Save(&form, QStringLiteral("listbox"));
    }
    {
        TFmxMessageForm form;
        form.SetMessage(QStringLiteral("Stop Camera?\r\rThe frames are collected."));
        Save(&form, QStringLiteral("confirm"));
    }
    {
        TInputQueryForm form(QStringLiteral("Enter the sampling interval(mili seconds)"),
                             {QStringLiteral("Sampling Interval(Suggestion:5000 MSec)")}, {QStringLiteral("1000")});
        Save(&form, QStringLiteral("inputquery"));
    }
    {
        // The box is owned here and deleted at the end of the block.
        std::unique_ptr<QMessageBox> box(CreatePlainMessageBox(QStringLiteral("'12abc' is not a valid integer value")));
        Save(box.get(), QStringLiteral("message"));
    }
    {
        QTemporaryDir dir;
        // Empty files with matching, non-matching and extensionless names, plus a subfolder, so
        // the listing has something of each kind to show.
        for (const char* name : {"a.JPG", "b.png", "c.gif", "d", "holiday.jpg", "street.bmp"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            file.open(QIODevice::WriteOnly);
        }
        QDir(dir.path()).mkdir(QStringLiteral("frames"));
        TFmxFileBrowser browser(nullptr, QStringLiteral(".jpg;.bmp;.png;"));
        browser.SetTitle(QStringLiteral("Import Image File."));
        browser.SetActBrowserPath(dir.path());
        Save(&browser, QStringLiteral("filebrowser"));
        // The same browser is shot three times: in its first size, then 480×640 portrait, then in
        // save mode at 800×600.
        browser.resize(480, 640);
        Save(&browser, QStringLiteral("filebrowser_portrait"));
        browser.SetInSaveMode(true);
        browser.SetTitle(QStringLiteral("Export Bitmap File."));
        browser.resize(800, 600);
        Save(&browser, QStringLiteral("filebrowser_save"));
    }
    {
        QWidget window;
        window.resize(320, 200);
        // Owned by window and deleted with it.
        auto* box = new TRenderBoxFmx(&window);
        box->setGeometry(0, 0, 320, 200);
        box->SetOnRender([](QObject*, TBitmap* aBmp) {
            QImage image = aBmp->AsQImage();
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, image.width(), image.height());
            gradient.setColorAt(0, QColor(20, 40, 90));
            gradient.setColorAt(1, QColor(200, 160, 60));
            painter.fillRect(image.rect(), gradient);
        });
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the window was not exposed in time; the shot may be blank");
        // Rendered only once the window is exposed; the line is drawn over the rendered picture.
        box->Render();
        box->DrawLine(QPointF(20, 180), QPointF(300, 20));
        const QRect frame = window.frameGeometry();
        QTest::qWait(200);
        // Unlike Save, there is no widget grab to fall back on when the screen cannot be grabbed.
        QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        shot.save(QDir(gOutDir).filePath(QStringLiteral("renderbox.png")));
    }
    FinalizeModules();
    return 0;
}
