/*
 * Builds the small forms the language walks run over. Named gives each component its object name
 * and hands it back, and SetHint puts one text into both the tooltip and the status tip. Together
 * the forms hold named and unnamed widgets, nested menus with a separator, a tool-bar action,
 * tabs, named and unnamed panels, a group box and an embedded frame carrying
 * kLanguageFrameProperty. TTestForm is a plain widget whose caption the walks may change;
 * TTestMainForm is a main window with one tool button.
 */
#include "TestForms.h"

#include "FormTextWalk.h"

namespace {

template <class T>
T* Named(T* aObject, const char* aName)
{
    // Returning the object lets creation, naming and assignment to a member fit in one expression.
    aObject->setObjectName(QString::fromLatin1(aName));
    return aObject;
}

void SetHint(QWidget* aWidget, const QString& aHint)
{
    aWidget->setToolTip(aHint);
    aWidget->setStatusTip(aHint);
}

} // namespace

TTestFrame::TTestFrame(QWidget* aParent) : QFrame(aParent)
{
    // This flag from FormTextWalk.h sets the frame apart from the plain QFrame panels TTestForm
    // uses.
    setProperty(kLanguageFrameProperty, true);
    lblPreview = Named(new QLabel(QStringLiteral("Preview"), this), "lblPreview");
}

TTestForm::TTestForm()
{
    setObjectName(QStringLiteral("TestForm"));
    setWindowTitle(QStringLiteral("Test Form  "));
    auto* layout = new QVBoxLayout(this);

    auto* bar = Named(new QMenuBar(this), "mbMain");
    mnuFile = Named(new QMenu(QStringLiteral("File"), bar), "mnuFile");
    bar->addMenu(mnuFile);
    actOpen = Named(mnuFile->addAction(QStringLiteral("Open")), "actOpen");
    // The separator gets an object name while having no text.
    mnuFile->addSeparator()->setObjectName(QStringLiteral("actLine"));
    mnuRecent = Named(new QMenu(QStringLiteral("Recent"), mnuFile), "mnuRecent");
    mnuFile->addMenu(mnuRecent);
    actRecent1 = Named(mnuRecent->addAction(QStringLiteral("One")), "actRecent1");
    // A submenu whose title is only "-", with an action inside it.
    mnuDash = Named(new QMenu(QStringLiteral("-"), mnuFile), "mnuDash");
    mnuFile->addMenu(mnuDash);
    actHiddenSub = Named(mnuDash->addAction(QStringLiteral("Hidden sub")), "actHiddenSub");
    layout->setMenuBar(bar);

    auto* tools = Named(new QToolBar(this), "tbMain");
    actZoom = Named(tools->addAction(QStringLiteral("Zoom")), "actZoom");
    layout->addWidget(tools);

    sbSave = Named(new QToolButton(this), "sbSave");
    SetHint(sbSave, QStringLiteral("Save Bitmap"));
    sbLoRight = Named(new QToolButton(this), "sbLoRight");
    // A symbol text, alongside ordinary hints.
    sbLoRight->setText(QStringLiteral("<>"));
    SetHint(sbLoRight, QStringLiteral("Side Panel"));
    actShare = Named(new QAction(QStringLiteral("Share"), this), "actShare");
    actShare->setStatusTip(QStringLiteral("Share"));
    sbShare = Named(new QToolButton(this), "sbShare");
    // With a default action the button takes its text and tips from actShare.
    sbShare->setDefaultAction(actShare);
    btnOk = Named(new QPushButton(QStringLiteral("OK  "), this), "btnOk");
    lblInfo1 = Named(new QLabel(QStringLiteral("Info"), this), "lblInfo1");
    lblEmpty = Named(new QLabel(this), "lblEmpty");
    // A label with text but no object name.
    new QLabel(QStringLiteral("Unnamed"), this);
    ckbxFit = Named(new QCheckBox(QStringLiteral("Fit"), this), "ckbxFit");
    SetHint(ckbxFit, QStringLiteral("Fit Window"));
    rbA = Named(new QRadioButton(QStringLiteral("Alpha"), this), "rbA");
    // The casts give the initializer list one element type.
    for (QWidget* w : {static_cast<QWidget*>(sbSave), static_cast<QWidget*>(sbLoRight), static_cast<QWidget*>(sbShare),
                       static_cast<QWidget*>(btnOk),
                       static_cast<QWidget*>(lblInfo1), static_cast<QWidget*>(lblEmpty),
                       static_cast<QWidget*>(ckbxFit), static_cast<QWidget*>(rbA)})
        layout->addWidget(w);

    tcMain = Named(new QTabWidget(this), "tcMain");
    // Created without a parent; addTab reparents the page into the tab widget, so sbLanguage sits
    // two levels below tcMain.
    auto* tiSettings = Named(new QWidget, "tiSettings");
    sbLanguage = Named(new QToolButton(tiSettings), "sbLanguage");
    SetHint(sbLanguage, QStringLiteral("Language Switch"));
    tcMain->addTab(tiSettings, QStringLiteral("Settings"));
    tcMain->addTab(Named(new QWidget, "tiCamera"), QStringLiteral("Camera"));
    layout->addWidget(tcMain);

    seFrames = Named(new QSpinBox(this), "seFrames");
    SetHint(seFrames, QStringLiteral("Frames"));
    lbFiles = Named(new QListWidget(this), "lbFiles");
    SetHint(lbFiles, QStringLiteral("Files"));
    // A list row, which is data rather than a component text.
    lbFiles->addItem(QStringLiteral("row"));

    // The same kind of button sits under an unnamed panel here and under a named panel below.
    auto* unnamedPanel = new QFrame(this);
    btnHidden = Named(new QPushButton(QStringLiteral("Hidden"), unnamedPanel), "btnHidden");
    auto* namedPanel = Named(new QFrame(this), "pnlTools");
    btnTool = Named(new QPushButton(QStringLiteral("Tool"), namedPanel), "btnTool");

    gbMode = Named(new QGroupBox(QStringLiteral("Mode"), this), "gbMode");
    rbFast = Named(new QRadioButton(QStringLiteral("Fast"), gbMode), "rbFast");
    rbSlow = Named(new QRadioButton(QStringLiteral("Slow"), gbMode), "rbSlow");

    frmPreview = Named(new TTestFrame(this), "frmPreview");
}

TTestMainForm::TTestMainForm()
{
    setWindowTitle(QStringLiteral("Main"));
    sbBGS = Named(new QToolButton(this), "sbBGS");
    SetHint(sbBGS, QStringLiteral("EnableBGS"));
    // The tool button is the window's only central widget.
    setCentralWidget(sbBGS);
}
