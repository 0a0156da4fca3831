/*
 * A file dialog with a folder list and a file list, each laid out in two columns, plus a combo of
 * platform roots and an editable folder history. Each navigation goes through SetActBrowserPath,
 * which lists the folder (ListFolder, then ListFiles), records it in the history and selects the
 * closest root. Clicks that rebuild the list or combo that sent them are queued to run after the
 * signal. In save mode a name box replaces the ticks; in open mode with multiple selection each
 * file row has a check box. OK or a double click builds the result and hands it to the stored
 * callback.
 */
#include "FmxFileBrowser.h"

#include "CrsFileManage.h"
#include "FileBrowserRoots.h"
#include "MscUtility.h"
#include "NaturalOrder.h"
#include "StringManage.h"
#include "UiDialogSupport.h"
#include "ui_FmxFileBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTime>
#include <algorithm>

namespace {

constexpr QChar kDelimiter = QLatin1Char('/');
constexpr int kHistoryMax = 10;
constexpr int kHistoryShownChars = 20;
constexpr int kRootComboMinWidth = 65;

// Folder paths carry one trailing '/', so names can be appended directly and roots compared by
// prefix: "/a" becomes "/a/", while "/a/" stays as it is.
QString WithDelimiter(const QString& aPath) { return aPath.endsWith(kDelimiter) ? aPath : aPath + kDelimiter; }

QString WithoutExtension(const QString& aName)
{
    // Only the last dot counts: "clip.tar.gz" gives "clip.tar", and ".hidden" gives an empty name.
    const int dot = aName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? aName : aName.left(dot);
}

// From the last ".", the dot included; empty when there is none.
QString ExtensionOf(const QString& aName)
{
    // "a.JPG" gives ".JPG", which PassesFilter compares without regard to case.
    const int dot = aName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : aName.mid(dot);
}

// The user's long time format, without the time zone.
QString UserTimeText()
{
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removes each run of 't' (the zone) together with the blanks before it, so "HH:mm:ss t"
    // becomes "HH:mm:ss".
    format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return locale.toString(QTime::currentTime(), format.trimmed());
}

// Leading and trailing blanks and control characters removed.
QString TrimControls(const QString& aText)
{
    qsizetype first = 0, last = aText.size();
    // Every character up to and including the space counts as blank. Tabs, line breaks and other
    // controls are therefore cut at both ends but kept inside, and an all-blank text gives an
    // empty result.
    while (first < last && aText[first] <= QLatin1Char(' '))
        ++first;
    while (last > first && aText[last - 1] <= QLatin1Char(' '))
        --last;
    return aText.mid(first, last - first);
}

// Two columns: the grid follows the list's width.
void FitTwoColumns(QListWidget* aList)
{
    // The row height is the font height plus 8, but at least 24 pixels.
    const int rowHeight = std::max(aList->fontMetrics().height() + 8, 24);
    // The list keeps room for its scroll bar when it lays the rows out.
    const int usable = aList->viewport()->width() - aList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 4;
    // max(1, …) keeps the cell width positive when the viewport is narrower than the scroll bar.
    aList->setGridSize(QSize(std::max(1, usable / 2), rowHeight));
}

// Every row as large as its grid cell: a long name is elided inside its own cell instead
// of running over (and covering) the row beside it.
class TCellDelegate : public QStyledItemDelegate {
public:
    explicit TCellDelegate(QListView* aList) : QStyledItemDelegate(aList), FList(aList) {}
    QSize sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override
    {
        const QSize grid = FList->gridSize();
        // Until a grid is set its size is invalid, and the default size is used.
        return grid.isValid() ? grid : QStyledItemDelegate::sizeHint(aOption, aIndex);
    }

private:
    QListView* FList;
};

void PrepareTwoColumnList(QListWidget* aList, QObject* aFilter)
{
    // A left-to-right wrapping flow with Adjust lays the rows out in as many columns as the grid
    // width allows; FitTwoColumns makes that two. The viewport filter lets eventFilter refit the
    // list on resize and record the click modifiers.
    aList->setViewMode(QListView::ListMode);
    aList->setFlow(QListView::LeftToRight);
    aList->setWrapping(true);
    aList->setResizeMode(QListView::Adjust);
    aList->setSelectionMode(QAbstractItemView::SingleSelection);
    aList->setTextElideMode(Qt::ElideMiddle);
    aList->setItemDelegate(new TCellDelegate(aList));
    aList->viewport()->installEventFilter(aFilter);
    FitTwoColumns(aList);
}

// Rows named as the entries, each with its whole name as the hint.
void FillNames(QListWidget* aList, const QStringList& aNames)
{
    // Each item is given the list as its parent, so the list owns it. The hint shows the whole
    // name where the cell elides it in the middle.
    for (const QString& name : aNames) {
        auto* item = new QListWidgetItem(name, aList);
        item->setToolTip(name);
    }
}

} // namespace

// Starts in open mode with multiple selection, fills the roots and opens the default root when
// there is one. It applies sValidExts last, which ticks the filter box and lists the files again.
TFmxFileBrowser::TFmxFileBrowser(QWidget* AOwner, const QString& sValidExts)
    : QDialog(AOwner), ui(std::make_unique<Ui::TFmxFileBrowser>())
{
    ui->setupUi(this);
    // The dialog stays on top, with only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    PrepareTwoColumnList(ui->lbxDir, this);
    PrepareTwoColumnList(ui->lbxFile, this);
    // The folder box takes a typed or pasted path too; its rows stay the history.
    ui->cbDirHistry->setEditable(true);
    // Typed text is never added as a row; only AddHistory fills the rows.
    ui->cbDirHistry->setInsertPolicy(QComboBox::NoInsert);
    // A path typed is the path meant: the history must not complete "~/out" into "~/out2/".
    ui->cbDirHistry->setCompleter(nullptr);
    ui->cbDirHistry->lineEdit()->setPlaceholderText(UiText(QStringLiteral("TypeAPath"), QStringLiteral("Type a path")));
    // Keys reach the box (the line edit's focus proxy) before its line edit: Enter is taken
    // at both, or the dialog's default button would close the browser.
    ui->cbDirHistry->installEventFilter(this);
    ui->cbDirHistry->lineEdit()->installEventFilter(this);
    TranslateDialogTexts(this);

    // Navigation rebuilds the lists and combos that sent the signal: run it after the signal.
    const auto later = [this](std::function<void()> aStep) {
        // A queued invocation posts the step to the event loop, so it runs after the sending
        // widget has finished its signal; each step is run through RunGuarded.
        QMetaObject::invokeMethod(this, [aStep] { RunGuarded(aStep); }, Qt::QueuedConnection);
    };
    connect(ui->cbRoot, &QComboBox::activated, this, [this, later](int aRow) {
        // The row is checked against FRootFolders, which FillRoots keeps row for row with the
        // combo; the path is captured by value before the rows can change.
        if (aRow >= 0 && aRow < FRootFolders.size())
            later([this, path = FRootFolders[aRow]] { SetActBrowserPath(path); });
    });
    connect(ui->cbDirHistry, &QComboBox::activated, this, [this, later](int aRow) {
        // Rows match FDirHistryList index for index, because AddHistory adds them in the list's
        // order.
        if (aRow >= 0 && aRow < FDirHistryList.size())
            later([this, path = FDirHistryList[aRow]] { SetActBrowserPath(path); });
    });
    connect(ui->lbxDir, &QListWidget::itemClicked, this, [later, this](QListWidgetItem* aItem) {
        // The name is copied at once, since clearing the list during navigation deletes the item.
        later([this, name = aItem->text()] { lbxDirItemClick(name); });
    });
    // Both buttons go one folder up.
    connect(ui->btnPriDir, &QPushButton::clicked, this, [this] { RunGuarded([this] { GoToParent(); }); });
    connect(ui->sbPriDir1, &QToolButton::clicked, this, [this] { RunGuarded([this] { GoToParent(); }); });
    connect(ui->sbNxtDir, &QToolButton::clicked, this, [this] {
        RunGuarded([this] {
            // Goes forward to the last folder entered by a click in the folder list; this does
            // nothing before the first such click.
            if (!FLastBrowserPath.isEmpty())
                SetActBrowserPath(FLastBrowserPath);
        });
    });
    // A file click is not queued: it changes only ticks or the name box, never the list that sent
    // it.
    connect(ui->lbxFile, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* aItem) { lbxFileItemClick(ui->lbxFile->row(aItem)); });
    connect(ui->lbxFile, &QListWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { lbxFileDblClick(); }); });
    // Toggling the filter lists the files again, with or without the extension test.
    connect(ui->ckbxUseFilter, &QCheckBox::toggled, this, [this] { RunGuarded([this] { ListFiles(); }); });
    connect(ui->ckbxSelAll, &QCheckBox::toggled, this, &TFmxFileBrowser::ckbxSelAllChange);
    connect(ui->btnOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOkClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The default is open mode with multiple selection; Execute may change both afterwards.
    SetMultiSelectFiles(true);
    SetInSaveMode(false);
    FillRoots();
    // FDefaultRootFolderID stays -1 when no root has the default label, and then no folder is
    // opened here.
    if (FDefaultRootFolderID >= 0 && FDefaultRootFolderID < FRootFolders.size()) {
        ui->cbRoot->setCurrentIndex(FDefaultRootFolderID);
        SetActBrowserPath(FRootFolders[FDefaultRootFolderID]);
    }
    if (!FDirHistryList.isEmpty())
        SetActBrowserPath(FDirHistryList.first());
    // Set last, so the first file list is already filtered.
    SetValidExtensions(sValidExts);
}

TFmxFileBrowser::~TFmxFileBrowser() = default;

// Fills the combo and FRootFolders row for row, each path ending in '/'. It records the first row
// whose untranslated label is the default label, so the match holds whatever language is shown.
void TFmxFileBrowser::FillRoots()
{
    FRootFolders.clear();
    ui->cbRoot->clear();
    FDefaultRootFolderID = -1;
    for (const TBrowserRoot& root : PlatformBrowserRoots()) {
        if (root.Label == DefaultBrowserRootLabel() && FDefaultRootFolderID < 0)
            FDefaultRootFolderID = int32_t(FRootFolders.size());
        ui->cbRoot->addItem(RootLabelText(root.Label));
        FRootFolders << WithDelimiter(root.Path);
    }
}

// --- properties ---------------------------------------------------------------------

void TFmxFileBrowser::SetTitle(const QString& aTitle)
{
    FTitle = aTitle;
    ui->lblTitle->setText(aTitle);
}

void TFmxFileBrowser::SetInSaveMode(bool v)
{
    FInSaveMode = v;
    // The name box is visible only in save mode.
    ui->edActFolderFile->setVisible(v);
    setWindowTitle(v ? UiText(QStringLiteral("SaveDialog"), QStringLiteral("Save Dialog"))
                     : UiText(QStringLiteral("OpenDialog"), QStringLiteral("Open Dialog")));
    SetTitle(v ? UiText(QStringLiteral("SaveTitle"), QStringLiteral("Save"))
               : UiText(QStringLiteral("LoadTitle"), QStringLiteral("Load")));
    // Rows gain or lose their check boxes to suit the new mode.
    ApplyFileCheckBoxes();
}

void TFmxFileBrowser::SetMultiSelectFiles(bool v)
{
    FMultiSelectFiles = v;
    ApplyFileCheckBoxes();
}

void TFmxFileBrowser::ApplyFileCheckBoxes()
{
    // Check boxes appear only when several files may be chosen outside save mode. The "all" box is
    // disabled in open mode with single selection and hidden in save mode.
    const bool checkable = FMultiSelectFiles && !FInSaveMode;
    ui->ckbxSelAll->setEnabled(checkable);
    ui->ckbxSelAll->setVisible(!FInSaveMode);
    for (int i = 0; i < ui->lbxFile->count(); ++i) {
        QListWidgetItem* item = ui->lbxFile->item(i);
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A row that has no check state yet starts unticked; rows already ticked keep their
            // ticks.
            if (!item->data(Qt::CheckStateRole).isValid())
                item->setCheckState(Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // Removing the check-state data removes the drawn box, not just the flag.
            item->setData(Qt::CheckStateRole, QVariant());
        }
    }
}

void TFmxFileBrowser::SetValidExtensions(const QString& aExts)
{
    FValidExtension = aExts;
    // A long list (every video format) is shortened rather than widening the files pane over
    // the folders; the whole list stays in the hint.
    constexpr qsizetype kShownChars = 48;
    // Cuts after the last ';' within the first 48 characters: if that ';' is at 44, the label
    // shows characters 0 to 44 and " …". With no ';' there (cut -1 or 0) the list is shown whole.
    const qsizetype cut = aExts.size() > kShownChars ? aExts.lastIndexOf(u';', kShownChars) : -1;
    ui->lblValidExts->setText(cut > 0 ? aExts.left(cut + 1) + QStringLiteral(" …") : aExts);
    ui->lblValidExts->setToolTip(aExts);
    // Every extension, however long the list (a fixed array would drop those past 256).
    const QStringList fields = aExts.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // PassesFilter compares against this list; the empty field after a trailing ';' is skipped.
    FValidExtArray.assign(fields.begin(), fields.end());
    // Ticking lists the files again when the box was not ticked yet.
    ui->ckbxUseFilter->setChecked(true);
    ListFiles();
}

void TFmxFileBrowser::SetSelectFolderFileMode(TFolderFile aMode)
{
    FSelectFolderFileMode = aMode;
    // The files pane is enabled only when files, not folders, are chosen.
    ui->tbFiles->setEnabled(aMode == TFolderFile::ffFile);
}

// --- folders ------------------------------------------------------------------------

void TFmxFileBrowser::SetActBrowserPath(const QString& aPath)
{
    // A path that is not an existing folder changes nothing: the list, history and root stay as
    // they were. Otherwise the folder is listed, then recorded, then its root is selected.
    const QString path = WithDelimiter(aPath);
    if (!CrsFileManager->CrsDirectoryExists(path))
        return;
    FActBrowserPath = path;
    ListFolder();
    AddHistory(path);
    SelectRootOf(path);
}

void TFmxFileBrowser::SelectRootOf(const QString& aPath)
{
    // The root holding the folder most closely; the row shown wins a tie.
    int best = -1;
    for (int i = 0; i < FRootFolders.size(); ++i) {
        const QString& root = FRootFolders[i];
        // Roots end in '/', so "/home/a/" holds "/home/a/b/" but not "/home/ab/", and "/" holds
        // every absolute path.
        if (root.isEmpty() || !aPath.startsWith(root))
            continue;
        // Example: for "/home/u/Pictures/x/" under the roots "/", "/home/u/" and
        // "/home/u/Pictures/", the longest wins. Among equal paths (Pictures, Camera, …) the
        // current row wins, otherwise the first.
        if (best < 0 || root.size() > FRootFolders[best].size() ||
            (root.size() == FRootFolders[best].size() && i == ui->cbRoot->currentIndex()))
            best = i;
    }
    // When no root holds the path, the combo is left as it is.
    if (best >= 0)
        ui->cbRoot->setCurrentIndex(best);
}

void TFmxFileBrowser::GoToTypedPath(const QString& aText)
{
    QString path = aText.trimmed();
    // "~" and "~/x" expand to the home folder; other text beginning with '~' is taken as typed.
    if (path == QLatin1String("~") || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    // A file is tried before a folder. Its folder is opened and the file highlighted, and when
    // check boxes are shown it is ticked too.
    if (!path.isEmpty() && CrsFileManager->CrsFileExists(path)) {
        SetActFullFileName(QFileInfo(path).absoluteFilePath());
        if (FMultiSelectFiles && !FInSaveMode)
            if (QListWidgetItem* row = ui->lbxFile->currentItem())
                row->setCheckState(Qt::Checked);
    } else if (!path.isEmpty() && CrsFileManager->CrsDirectoryExists(path)) {
        SetActBrowserPath(QFileInfo(path).absoluteFilePath());
    } else if (!path.isEmpty()) {
        // Nothing there: said, and the text stays in the box to be corrected.
        ShowToast(UiText(QStringLiteral("NoSuchPath"), QStringLiteral("No file or folder \"{1}\"."), {path}), 3000);
        return;
    }
    // After a file, a folder or empty text, the box shows the folder now open. A file or folder
    // that could not be opened leaves that folder unchanged.
    ui->cbDirHistry->setEditText(FActBrowserPath);
}

void TFmxFileBrowser::SetActFullFileName(const QString& aFileName)
{
    // Keeps everything up to and including the last '/': "/a/b.png" gives "/a/". A name without
    // '/' gives an empty folder, and nothing happens.
    const QString folder = aFileName.left(aFileName.lastIndexOf(kDelimiter) + 1);
    if (folder.isEmpty() || !CrsFileManager->CrsDirectoryExists(folder))
        return;
    SetActBrowserPath(folder);
    // The folder is opened even when the file is new; FActFullFileName then keeps its earlier
    // value.
    if (!CrsFileManager->CrsFileExists(aFileName)) {
        // A new file to save under: its name is what the user will most likely keep.
        if (FInSaveMode)
            ui->edActFolderFile->setText(WithoutExtension(CrsFileManager->CrsExtractFileName(aFileName)));
        return;
    }
    FActFullFileName = aFileName;
    const QString name = CrsFileManager->CrsExtractFileName(aFileName);
    // The row is found only if the file passed the filter; otherwise only the name box is set.
    const QList<QListWidgetItem*> rows = ui->lbxFile->findItems(name, Qt::MatchExactly);
    if (!rows.isEmpty()) {
        ui->lbxFile->setCurrentItem(rows.first());
        rows.first()->setSelected(true);
    }
    ui->edActFolderFile->setText(WithoutExtension(name));
}

// "/a/b/" and "/a/b" both give "/a/". "/" gives "/": chopping leaves an empty path, which
// WithDelimiter turns back into "/".
QString TFmxFileBrowser::ParentFolder(const QString& aPath)
{
    QString path = aPath;
    if (path.endsWith(kDelimiter))
        path.chop(1);
    const int last = path.lastIndexOf(kDelimiter);
    return WithDelimiter(last < 0 ? path : path.left(last + 1));
}

void TFmxFileBrowser::GoToParent() { SetActBrowserPath(ParentFolder(FActBrowserPath)); }

void TFmxFileBrowser::ListFolder()
{
    QStringList folders, files;
    CrsFileManager->GetList_Dir_Files(FActBrowserPath, &folders, &files, true);
    // "." leads nowhere; ".." comes first, then the folders in natural order, hidden ones last.
    folders.removeAll(QStringLiteral("."));
    const bool hasParent = folders.removeAll(QStringLiteral("..")) > 0;
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        const bool hiddenA = a.startsWith(QLatin1Char('.')), hiddenB = b.startsWith(QLatin1Char('.'));
        // When exactly one of the two names starts with '.', a comes first only if b is the hidden
        // one; otherwise NaturalLess decides.
        return hiddenA != hiddenB ? hiddenB : NaturalLess(a, b);
    });
    if (hasParent)
        folders.prepend(QStringLiteral(".."));
    ui->lbxDir->clear();
    FillNames(ui->lbxDir, folders);
    {
        // Another folder starts with "all" off; untick nothing on the way.
        const QSignalBlocker quiet(ui->ckbxSelAll);
        ui->ckbxSelAll->setChecked(false);
    }
    // The new folder differs from FListedFolder, so ListFiles starts with no ticks.
    ListFiles();
}

bool TFmxFileBrowser::PassesFilter(const QString& aFileName) const
{
    // Every file passes when the filter is off or no extension was given.
    if (!ui->ckbxUseFilter->isChecked() || FValidExtArray.empty())
        return true;
    const QString extension = ExtensionOf(aFileName);
    // A name without a dot never matches, since empty fields are not in FValidExtArray.
    for (const QString& valid : FValidExtArray)
        if (extension.compare(valid, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TFmxFileBrowser::ListFiles()
{
    // Listing the same folder again (a file's path typed in it) keeps what was ticked.
    QStringList ticked;
    if (FListedFolder == FActBrowserPath)
        for (int i = 0; i < ui->lbxFile->count(); ++i)
            if (ui->lbxFile->item(i)->checkState() == Qt::Checked)
                ticked << ui->lbxFile->item(i)->text();
    FListedFolder = FActBrowserPath;
    // The range anchor indexed rows that are about to be cleared, so it is reset.
    FRangeAnchor = -1;
    ui->lbxFile->clear();
    // With no folder open yet, the list stays empty.
    if (FActBrowserPath.isEmpty())
        return;
    QStringList folders, files;
    CrsFileManager->GetList_Dir_Files(FActBrowserPath, &folders, &files, true);
    std::sort(files.begin(), files.end(), NaturalLess);
    // Filtered after sorting, so the kept files stay in natural order.
    files.removeIf([this](const QString& aFile) { return !PassesFilter(aFile); });
    FillNames(ui->lbxFile, files);
    // Rows get their boxes before the earlier ticks are put back by name.
    ApplyFileCheckBoxes();
    if (FMultiSelectFiles && !FInSaveMode)
        for (const QString& name : std::as_const(ticked))
            for (QListWidgetItem* row : ui->lbxFile->findItems(name, Qt::MatchExactly))
                row->setCheckState(Qt::Checked);
}

QString TFmxFileBrowser::HistoryDisplayText(const QString& aPath)
{
    // Paths of up to 20 characters are shown whole.
    if (aPath.size() <= kHistoryShownChars)
        return aPath;
    // Example: a 30-character path shows "~" followed by characters 9 to 28, the 20 before the
    // trailing '/' that SetActBrowserPath always adds.
    return QStringLiteral("~") + aPath.mid(aPath.size() - 1 - kHistoryShownChars, kHistoryShownChars);
}

void TFmxFileBrowser::AddHistory(const QString& aPath)
{
    int current = -1;
    // Matching ignores case, so "/Data/" and "/data/" count as one entry, and the spelling stored
    // first is kept.
    for (int i = 0; i < FDirHistryList.size() && current < 0; ++i)
        if (FDirHistryList[i].compare(aPath, Qt::CaseInsensitive) == 0)
            current = i;
    // A path already in the list keeps its place and only becomes current. A new path goes first,
    // after the oldest entries at the end are dropped to keep at most 10.
    if (current < 0) {
        while (FDirHistryList.size() >= kHistoryMax)
            FDirHistryList.removeLast();
        FDirHistryList.prepend(aPath);
        current = 0;
    }
    ui->cbDirHistry->clear();
    for (const QString& path : FDirHistryList)
        ui->cbDirHistry->addItem(HistoryDisplayText(path), path);
    ui->cbDirHistry->setCurrentIndex(current);
    // The box shows the whole path; the rows keep their short texts.
    ui->cbDirHistry->setEditText(aPath);
}

void TFmxFileBrowser::lbxDirItemClick(const QString& aName)
{
    if (aName == QLatin1String("."))
        return;
    if (aName == QLatin1String("..")) {
        GoToParent();
        return;
    }
    // FActBrowserPath already ends in '/', so the name is appended directly.
    const QString folder = FActBrowserPath + aName;
    SetActBrowserPath(folder);
    // Remembered for the forward button only when the folder could actually be opened.
    if (FActBrowserPath == WithDelimiter(folder))
        FLastBrowserPath = FActBrowserPath;
}

// --- files and result ---------------------------------------------------------------

void TFmxFileBrowser::lbxFileItemClick(int aRow)
{
    // In save mode a click puts the file's name, without its extension, into the name box.
    if (FInSaveMode && aRow >= 0)
        ui->edActFolderFile->setText(WithoutExtension(ui->lbxFile->item(aRow)->text()));
    // Ranges apply only where rows have check boxes.
    if (FInSaveMode || !FMultiSelectFiles || aRow < 0)
        return;
    // Shift and a click ticks every file from the row clicked before through this one.
    if ((FClickModifiers & Qt::ShiftModifier) && FRangeAnchor >= 0 && FRangeAnchor < ui->lbxFile->count()) {
        // Ticks every row between the anchor and this one, both ends included, and leaves other
        // ticks alone. The anchor stays, so the next shift-click spans from the same row.
        for (int i = std::min(FRangeAnchor, aRow); i <= std::max(FRangeAnchor, aRow); ++i)
            ui->lbxFile->item(i)->setCheckState(Qt::Checked);
        return;
    }
    // A plain click, or a shift-click without a valid anchor, sets the anchor.
    FRangeAnchor = aRow;
}

void TFmxFileBrowser::ckbxSelAllChange(bool aChecked)
{
    // Does nothing where the rows have no check boxes.
    if (!FMultiSelectFiles || FInSaveMode)
        return;
    for (int i = 0; i < ui->lbxFile->count(); ++i)
        ui->lbxFile->item(i)->setCheckState(aChecked ? Qt::Checked : Qt::Unchecked);
}

bool TFmxFileBrowser::BuildResult(QString& aResult) const
{
    const QString& folder = FActBrowserPath;
    if (FSelectFolderFileMode == TFolderFile::ffFolder) {
        // In folder mode the result is the open folder; in save mode the name typed is added, with
        // blanks and controls cut at both ends.
        aResult = FInSaveMode ? folder + TrimControls(ui->edActFolderFile->text()) : folder;
        return true;
    }
    if (FInSaveMode) {
        const QString name = ui->edActFolderFile->text().trimmed();
        // A whole path typed in the name box is that path, not a name inside the folder shown.
        if (name.startsWith(kDelimiter))
            aResult = name;
        else if (name == QLatin1String("~") || name.startsWith(QStringLiteral("~/")))
            aResult = QDir::homePath() + name.mid(1);
        else
            aResult = folder + (name.isEmpty() ? QStringLiteral("saveFn_") + UserTimeText() : name);
        return true;
    }
    // The current row counts only while it is also selected.
    const QListWidgetItem* selected = ui->lbxFile->currentItem();
    if (selected && !selected->isSelected())
        selected = nullptr;
    if (!FMultiSelectFiles) {
        // With single selection and nothing highlighted there is no result, and nothing is
        // delivered.
        if (!selected)
            return false;
        aResult = folder + selected->text();
        return true;
    }
    // The files ticked; the highlighted one only when none is, as a single choice.
    aResult.clear();
    // Each ticked file is added as folder + name + ';' in list order: "/a/" with x.png and y.png
    // ticked gives "/a/x.png;/a/y.png;". With neither ticks nor a highlighted row, the result is
    // empty but still returned as true.
    for (int i = 0; i < ui->lbxFile->count(); ++i) {
        const QListWidgetItem* item = ui->lbxFile->item(i);
        if (item->checkState() == Qt::Checked)
            aResult += folder + item->text() + QLatin1Char(';');
    }
    if (aResult.isEmpty() && selected)
        aResult = folder + selected->text() + QLatin1Char(';');
    return true;
}

void TFmxFileBrowser::DeliverResult()
{
    // Without a callback nothing is built or stored.
    if (!FOnSelectFolderFile)
        return;
    QString result;
    if (!BuildResult(result))
        return;
    FSelectFolderFileName = result;
    FOnSelectFolderFile(ui->btnOk, result);
}

void TFmxFileBrowser::btnOkClick()
{
    // The destructor calls accept() after DeliverResult, even when DeliverResult leaves by an
    // exception, so OK always closes the dialog as accepted.
    struct TAcceptAtEnd {
        QDialog* Dialog;
        ~TAcceptAtEnd() { Dialog->accept(); }
    } acceptAtEnd{this};
    DeliverResult();
}

void TFmxFileBrowser::lbxFileDblClick()
{
    // Delivers like OK but closes as a cancel: the front routine then returns false.
    struct TRejectAtEnd {
        // The same guard as in btnOkClick, but it calls reject().
        QDialog* Dialog;
        ~TRejectAtEnd() { Dialog->reject(); }
    } rejectAtEnd{this};
    DeliverResult();
}

// --- window ---------------------------------------------------------------------------

void TFmxFileBrowser::showEvent(QShowEvent* aEvent)
{
    QDialog::showEvent(aEvent);
    // A spontaneous show, one that comes from the window system, keeps the size the window already
    // has.
    if (aEvent->spontaneous())
        return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, an 800 x 600 area is assumed.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // Never larger than the screen (a scaled screen can be smaller than 800 x 600), so the
    // buttons at the bottom stay within reach; the title bar needs its room too.
    const QSize wanted = area.width() < area.height() ? QSize(480, 640) : QSize(800, 600);
    // Example: a 1280 x 720 area bounds 800 x 600 by 1264 x 672, leaving it unchanged, while a 700
    // x 500 area gives 684 x 452.
    resize(wanted.boundedTo(area.size() - QSize(16, 48)));
    CentreOnWindow(this);
}

void TFmxFileBrowser::resizeEvent(QResizeEvent* aEvent)
{
    QDialog::resizeEvent(aEvent);
    ArrangeLayout();
}

void TFmxFileBrowser::ArrangeLayout()
{
    // Before the bar is laid out its width is 0, so the dialog's width stands in.
    const int barWidth = ui->layFolderBar->width() > 0 ? ui->layFolderBar->width() : width();
    // The root combo takes a fifth of the bar, with at least 65 pixels: 65 for a 300-wide bar, 120
    // for a 600-wide one.
    ui->cbRoot->setFixedWidth(std::max(kRootComboMinWidth, barWidth / 5));
    if (width() > height()) {
        ui->splMain->setOrientation(Qt::Horizontal);
        // In landscape the panes sit side by side with files taking two thirds: a 900-wide dialog
        // gives folders 300 and files 600. The history box is as wide as the folders pane.
        const int files = width() * 2 / 3;
        const int folders = std::max(1, width() - files);
        ui->splMain->setSizes({folders, files});
        ui->cbDirHistry->setFixedWidth(folders);
    } else {
        ui->splMain->setOrientation(Qt::Vertical);
        // In portrait the panes are stacked. The height left after the title, folder bar and
        // bottom (at their maximum heights) is halved, and an odd pixel goes to the folders.
        const int left = height() - ui->lblTitle->maximumHeight() - ui->layFolderBar->maximumHeight() -
                         ui->layBottom->maximumHeight();
        const int files = std::max(1, left / 2);
        ui->splMain->setSizes({std::max(1, left - files), files});
        ui->cbDirHistry->setFixedWidth(std::max(1, width() / 2));
    }
}

void TFmxFileBrowser::keyPressEvent(QKeyEvent* aEvent)
{

    const QInputMethod* keyboard = QGuiApplication::inputMethod();
    // The Back key goes up a folder unless the input method's panel is visible; in that case the
    // dialog handles the key as usual.
    if (aEvent->key() == Qt::Key_Back && !(keyboard && keyboard->isVisible())) {
        RunGuarded([this] { GoToParent(); });
        aEvent->accept();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

bool TFmxFileBrowser::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // Enter in the folder box goes to the path typed there, and does not close the dialog.
    if ((aWatched == ui->cbDirHistry || aWatched == ui->cbDirHistry->lineEdit()) &&
        aEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(aEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QString typed = ui->cbDirHistry->lineEdit()->text();
            RunGuarded([this, typed] { GoToTypedPath(typed); });
            return true;
        }
    }
    // Modifiers are recorded at press and release on the viewport, so lbxFileItemClick, run from
    // the click signal, sees whether Shift was held.
    if (aWatched == ui->lbxFile->viewport() &&
        (aEvent->type() == QEvent::MouseButtonPress || aEvent->type() == QEvent::MouseButtonRelease))
        FClickModifiers = static_cast<QMouseEvent*>(aEvent)->modifiers();
    // Each list refits its two columns when its viewport changes size.
    if (aEvent->type() == QEvent::Resize) {
        if (aWatched == ui->lbxDir->viewport())
            FitTwoColumns(ui->lbxDir);
        else if (aWatched == ui->lbxFile->viewport())
            FitTwoColumns(ui->lbxFile);
    }
    // Events not taken above go on to the base filter.
    return QDialog::eventFilter(aWatched, aEvent);
}

// --- front ----------------------------------------------------------------------------

bool TFmxFileBrowser::Execute(const QString& aInitialName, const QString& aTitle, TFolderFile aMode,
                              const TSetStringProc& aCallback, const QStringList& aExtensions, bool aSaveMode)
{
    QString extensions;
    // Each extension is followed by ';': {".png", ".jpg"} gives ".png;.jpg;".
    for (const QString& extension : aExtensions)
        extensions += extension + QLatin1Char(';');
    // The dialog has no parent and is owned here, so it is destroyed when Execute returns.
    auto browser = std::make_unique<TFmxFileBrowser>(nullptr, extensions);
    browser->SetInSaveMode(aSaveMode);
    browser->SetTitle(aTitle);
    // Set again after the constructor, which lists the files once more with the filter ticked.
    browser->SetValidExtensions(extensions);
    browser->SetSelectFolderFileMode(aMode);
    // File mode opens the initial name's folder and highlights the file; folder mode opens the
    // name as a folder.
    if (aMode == TFolderFile::ffFile)
        browser->SetActFullFileName(aInitialName);
    else
        browser->SetActBrowserPath(aInitialName);
    browser->SetOnSelectFolderFile(aCallback);
    // exec blocks until the dialog closes. OK accepts; cancel, the close button or a double click
    // reject, so a double-click choice reaches the callback but Execute returns false.
    const bool ok = browser->exec() == QDialog::Accepted;
    WaitMSec(50);
    return ok;
}
