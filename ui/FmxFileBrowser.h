#pragma once
// The program's own modal file browser: roots, a history of visited folders, the
// folders and (filtered) files of the current folder, ticking several files or typing
// a name to save under. The result reaches the OnSelectFolderFile callback as one text.
#include "DialogFront.h"

#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QToolButton;
namespace Ui {
class TFmxFileBrowser;
}

class TFmxFileBrowser : public QDialog {
    Q_OBJECT
public:
    TFmxFileBrowser(QWidget* AOwner, const QString& sValidExts);
    ~TFmxFileBrowser() override;

    const QString& ActBrowserPath() const { return FActBrowserPath; }
    // Goes to the folder (trailing delimiter added); a folder that does not exist changes nothing.
    void SetActBrowserPath(const QString& aPath);
    const QString& ActFullFileName() const { return FActFullFileName; }
    void SetActFullFileName(const QString& aFileName);
    TFolderFile SelectFolderFileMode() const { return FSelectFolderFileMode; }
    void SetSelectFolderFileMode(TFolderFile aMode);
    void SetOnSelectFolderFile(const TSetStringProc& v) { FOnSelectFolderFile = v; }
    const QString& SelectFolderFileName() const { return FSelectFolderFileName; }
    bool MultiSelectFiles() const { return FMultiSelectFiles; }
    void SetMultiSelectFiles(bool v);
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& aTitle);
    bool InSaveMode() const { return FInSaveMode; }
    void SetInSaveMode(bool v);
    const QString& ValidExtensions() const { return FValidExtension; }
    void SetValidExtensions(const QString& aExts);
    const QStringList& DirHistryList() const { return FDirHistryList; }
    const QStringList& RootFolders() const { return FRootFolders; }
    int32_t DefaultRootFolderID() const { return FDefaultRootFolderID; }

    // The history combo's text for a folder: whole up to 20 characters, else "~" and the
    // 20 characters before the trailing delimiter.
    static QString HistoryDisplayText(const QString& aPath);
    // The parent of a folder (with trailing delimiter); a root is its own parent.
    static QString ParentFolder(const QString& aPath);

    // The front routine: true when the browser was closed with OK.
    static bool Execute(const QString& aInitialName, const QString& aTitle, TFolderFile aMode,
                        const TSetStringProc& aCallback, const QStringList& aExtensions, bool aSaveMode);

protected:
    void showEvent(QShowEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void FillRoots();
    void ListFolder();
    void ListFiles();
    bool PassesFilter(const QString& aFileName) const;
    void AddHistory(const QString& aPath);
    void ApplyFileCheckBoxes();
    void ArrangeLayout();
    void GoToParent();
    // Keeps the root box on the root that holds aPath.
    void SelectRootOf(const QString& aPath);
public:
    // A path typed or pasted into the folder box: a folder is entered, a file's folder
    // entered and the file chosen; anything else leaves the browser where it is.
    void GoToTypedPath(const QString& aText);
private:
    // The text OK delivers; false when nothing is to be delivered.
    bool BuildResult(QString& aResult) const;
    void DeliverResult();

    void btnOkClick();
    void lbxDirItemClick(const QString& aName);
    void lbxFileItemClick(int aRow);
    void lbxFileDblClick();
    void ckbxSelAllChange(bool aChecked);

    std::unique_ptr<Ui::TFmxFileBrowser> ui;
    QString FActBrowserPath;
    QString FLastBrowserPath;
    QStringList FDirHistryList;
    QStringList FRootFolders;
    int32_t FDefaultRootFolderID = 0;
    QString FActFullFileName;
    TFolderFile FSelectFolderFileMode = TFolderFile::ffFile;
    TSetStringProc FOnSelectFolderFile;
    QString FSelectFolderFileName;
    bool FMultiSelectFiles = true;
    QString FTitle;
    bool FInSaveMode = false;
    QString FValidExtension;
    std::vector<QString> FValidExtArray;
    QString FListedFolder;                // the folder the file rows belong to
    int FRangeAnchor = -1;                // the file row clicked last, where a shift-click range starts
    Qt::KeyboardModifiers FClickModifiers; // the keys held at the last click on a file row
};
