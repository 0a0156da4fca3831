#pragma once
// How the language walks see Qt objects: which kind of component an object is, its
// name as a key, the objects it owns, and its text.
#include <QList>
#include <QString>

class QObject;
class QWidget;

// A widget carrying this property (true) is a frame: an embedded sub-form whose
// components use the frame's class name as their section.
inline constexpr const char* kLanguageFrameProperty = "languageFrame";

enum class TComponentKind {
    ckFrame,
    ckMenu,        // QMenuBar, QMenu
    ckMenuItem,    // QAction placed in a menu
    ckLabel,       // QLabel
    ckButton,      // QPushButton
    ckSpeedButton, // QToolButton
    ckGroupBox,    // QGroupBox
    ckTabControl,  // QTabWidget
    ckSpinBox,     // QSpinBox, QDoubleSpinBox
    ckPanel,       // QToolBar, plain QFrame
    ckCheckBox,    // QCheckBox, QRadioButton
    ckListOrTree,  // QListView, QTreeView and their item widgets
    ckNone,        // no entry and nothing walked (tab bars)
    ckOther,       // its owned objects are walked
};

TComponentKind ComponentKindOf(const QObject* aComponent);
// The key of a component; empty for unnamed ones and Qt's internal parts ("qt_...").
QString ComponentName(const QObject* aComponent);
// What a walk descends into: the pages of a tab widget, otherwise the children that are
// not separate windows (popup menus excepted).
QList<QObject*> OwnedComponents(const QObject* aComponent);
QString ComponentText(const QObject* aComponent);
void SetComponentText(QObject* aComponent, const QString& aText);
