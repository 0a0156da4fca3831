#pragma once
// Small forms for the language walks: one of every kind of component the walks know,
// plus the things they must leave alone.
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// An embedded sub-form with a section of its own.
class TTestFrame : public QFrame {
    Q_OBJECT
public:
    explicit TTestFrame(QWidget* aParent);
    QLabel* lblPreview;
};

// A form that is not the main window: its caption follows the language file.
class TTestForm : public QWidget {
    Q_OBJECT
public:
    TTestForm();

    QToolButton* sbSave;
    QToolButton* sbLoRight;
    QToolButton* sbShare; // mirrors actShare
    QAction* actShare;
    QPushButton* btnOk;
    QLabel* lblInfo1;
    QLabel* lblEmpty;
    QCheckBox* ckbxFit;
    QRadioButton* rbA;
    QTabWidget* tcMain;
    QToolButton* sbLanguage;
    QSpinBox* seFrames;
    QListWidget* lbFiles;
    QPushButton* btnHidden; // in an unnamed panel
    QPushButton* btnTool;   // in a named panel
    QGroupBox* gbMode;
    QRadioButton* rbFast;
    QRadioButton* rbSlow;
    QMenu* mnuFile;
    QAction* actOpen;
    QMenu* mnuRecent;
    QAction* actRecent1;
    QMenu* mnuDash;
    QAction* actHiddenSub;
    QAction* actZoom; // a tool-bar action, in no menu
    TTestFrame* frmPreview;
};

// The application's main window keeps its caption.
class TTestMainForm : public QMainWindow {
    Q_OBJECT
public:
    TTestMainForm();
    QToolButton* sbBGS;
};
