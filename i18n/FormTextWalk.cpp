// Capture and apply walks over a form's object tree. The kinds are tested in a fixed
// order and the first match wins; a walk descends through owned objects (QObject
// children) and menu sub-items only.
#include "FormTextWalk.h"
#include "IniFile.h"
#include "MscLanguageTranslate.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// A menu entry's text is followed by this many spaces when applied.
const QString kMenuItemPad(9, QLatin1Char(' '));

// Capture and apply both skip a separator together with any sub-menu it carries. An entry whose
// text is a single dash counts as a separator even when it isn't flagged as one.
bool IsSeparatorItem(const QAction* aAction)
{
    return aAction->isSeparator() || aAction->text() == QLatin1String("-");
}

// An action counts as a menu item when it opens a sub-menu or is attached to any QMenu or
// QMenuBar. Otherwise ComponentKindOf makes it ckOther, so an action seen only on a toolbar is
// walked as a plain object.
bool InMenu(const QAction* aAction)
{
    if (aAction->menu())
        return true;
    for (QObject* o : aAction->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))
            return true;
    return false;
}

// The tooltip is the hint. Capture writes it under the key name + "Hint", and apply reads it back
// from there.
QString HintOf(const QWidget* aWidget) { return aWidget->toolTip(); }

// A tool button mirrors its default action and would take the old texts back from it
// at the action's next change, so the action is translated with the button.
QAction* MirroredAction(const QObject* aComponent)
{
    // Only a QToolButton has a mirrored action, so every other kind of widget gets nullptr here.
    auto* button = qobject_cast<const QToolButton*>(aComponent);
    return button ? button->defaultAction() : nullptr;
}

// The status bar shows status tips, so a hint goes to both.
void SetHint(QWidget* aWidget, const QString& aHint)
{
    // A status tip is replaced only where one is already set, so a widget or action without a
    // status tip never gains one.
    if (QAction* action = MirroredAction(aWidget)) {
        action->setToolTip(aHint);
        if (!action->statusTip().isEmpty())
            action->setStatusTip(aHint);
    }
    aWidget->setToolTip(aHint);
    if (!aWidget->statusTip().isEmpty())
        aWidget->setStatusTip(aHint);
}

// Gives the direct child widgets in children() order. Index i becomes the key suffix "Items<i>",
// so unnamed or textless controls still take up an index, and reordering children shifts every
// later key.
QList<QWidget*> GroupBoxChildControls(const QGroupBox* aGroupBox)
{
    QList<QWidget*> out;
    for (QObject* child : aGroupBox->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            out << widget;
    return out;
}

} // namespace

// The first match wins, so order matters. A widget carrying kLanguageFrameProperty is a frame even
// if it is a label. Push buttons are tested before check and radio buttons, even though all of
// them are QAbstractButtons.
TComponentKind ComponentKindOf(const QObject* aComponent)
{
    if (auto* widget = qobject_cast<const QWidget*>(aComponent);
        widget && !widget->isWindow() && widget->property(kLanguageFrameProperty).toBool())
        return TComponentKind::ckFrame;
    // Menus and menu bars are walked through their actions, not their QObject children.
    if (qobject_cast<const QMenuBar*>(aComponent) || qobject_cast<const QMenu*>(aComponent))
        return TComponentKind::ckMenu;
    if (auto* action = qobject_cast<const QAction*>(aComponent))
        return InMenu(action) ? TComponentKind::ckMenuItem : TComponentKind::ckOther;
    if (qobject_cast<const QLabel*>(aComponent))
        return TComponentKind::ckLabel;
    if (qobject_cast<const QPushButton*>(aComponent))
        return TComponentKind::ckButton;
    if (qobject_cast<const QToolButton*>(aComponent))
        return TComponentKind::ckSpeedButton;
    if (qobject_cast<const QGroupBox*>(aComponent))
        return TComponentKind::ckGroupBox;
    if (qobject_cast<const QTabWidget*>(aComponent))
        return TComponentKind::ckTabControl;
    if (qobject_cast<const QSpinBox*>(aComponent) || qobject_cast<const QDoubleSpinBox*>(aComponent))
        return TComponentKind::ckSpinBox;
    // A plain frame is a panel; Qt's own frame-based widgets (labels, lists, stacks) are not.
    if (qobject_cast<const QToolBar*>(aComponent) || aComponent->metaObject() == &QFrame::staticMetaObject)
        return TComponentKind::ckPanel;
    // This is reached only after the panel test. That test matches exact QFrame objects and
    // toolbars only, so check boxes and radio buttons are never mistaken for panels.
    if (qobject_cast<const QCheckBox*>(aComponent) || qobject_cast<const QRadioButton*>(aComponent))
        return TComponentKind::ckCheckBox;
    if (qobject_cast<const QListView*>(aComponent) || qobject_cast<const QTreeView*>(aComponent))
        return TComponentKind::ckListOrTree;
    // Tab bars are tab items; their scroll buttons are Qt's own.
    if (qobject_cast<const QTabBar*>(aComponent))
        return TComponentKind::ckNone;
    // Everything unmatched is ckOther, which walks its children whatever its name. This is how an
    // unnamed container still reaches its named controls.
    return TComponentKind::ckOther;
}

// An empty result means unnamed, and most kinds then capture and apply nothing.
QString ComponentName(const QObject* aComponent)
{
    QString name = aComponent->objectName();
    // A sub-menu's entry carries the menu's name.
    if (name.isEmpty())
        if (auto* action = qobject_cast<const QAction*>(aComponent); action && action->menu())
            name = action->menu()->objectName();
    // Qt's internal parts ("qt_tabwidget_stackedwidget"...) are no components of the form.
    if (name.startsWith(QLatin1String("qt_")))
        return QString();
    return name;
}

// A tab widget yields only its pages, in tab order, so its internal stack and tab bar are never
// visited.
QList<QObject*> OwnedComponents(const QObject* aComponent)
{
    QList<QObject*> out;
    if (auto* tabs = qobject_cast<const QTabWidget*>(aComponent)) {
        for (int i = 0; i < tabs->count(); ++i)
            out << tabs->widget(i);
        return out;
    }
    // Child top-level windows are skipped, except popup menus, which are walked with this form.
    for (QObject* child : aComponent->children()) {
        // Another window is another form, with its own section; popup menus belong here.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isWindow() && !qobject_cast<QMenu*>(widget))
            continue;
        out << child;
    }
    return out;
}

// QAbstractButton covers push, tool, check and radio buttons. Every other kind gives an empty
// text, which the callers treat as "nothing to translate".
QString ComponentText(const QObject* aComponent)
{
    if (auto* label = qobject_cast<const QLabel*>(aComponent))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(aComponent))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(aComponent))
        return group->title();
    return QString();
}

// Kinds without text are left unchanged. For a tool button the default action is set first, so the
// action's next change cannot restore the old text.
void SetComponentText(QObject* aComponent, const QString& aText)
{
    if (auto* label = qobject_cast<QLabel*>(aComponent))
        label->setText(aText);
    else if (auto* button = qobject_cast<QAbstractButton*>(aComponent)) {
        if (QAction* action = MirroredAction(button))
            action->setText(aText);
        button->setText(aText);
    }
    else if (auto* group = qobject_cast<QGroupBox*>(aComponent))
        group->setTitle(aText);
}

// ---- capture ----

void TMscLanguageTranslater::CaptureValue(const QString& aKey, const QString& aValue)
{
    // In name-collecting mode only the key is recorded and the value is dropped. Nothing is
    // written then, even with a file open.
    if (FAddToComponentNames) {
        FComponentNames << aKey;
        return;
    }
    // Without an open file, a captured value is discarded.
    if (FActIniFile)
        FActIniFile->WriteString(FActSectionName, aKey, TrimRightKeepBlank(aValue));
}

void TMscLanguageTranslater::CaptureChildren(QObject* aComponent)
{
    for (QObject* child : OwnedComponents(aComponent))
        CaptureComponent(child);
}

void TMscLanguageTranslater::CaptureMenuItem(QObject* aItem)
{
    auto* action = qobject_cast<QAction*>(aItem);
    if (!action || IsSeparatorItem(action))
        return;
    const QString name = ComponentName(action);
    // An unnamed or textless entry is not written, but its sub-menu is still walked.
    if (!name.isEmpty() && !action->text().isEmpty())
        CaptureValue(name, action->text());
    if (action->menu())
        for (QAction* sub : action->menu()->actions())
            CaptureMenuItem(sub);
}

void TMscLanguageTranslater::CaptureComponent(QObject* aComponent)
{
    // With no file and no name collection there is nothing to record, so the whole subtree is
    // skipped.
    if (!aComponent || (!FActIniFile && !FAddToComponentNames))
        return;
    const QString name = ComponentName(aComponent);
    const bool named = !name.isEmpty();
    auto* widget = qobject_cast<QWidget*>(aComponent);
    const QString text = ComponentText(aComponent);
    switch (ComponentKindOf(aComponent)) {
    case TComponentKind::ckFrame: {
        // A frame's subtree is written under the frame's class name and not the form's. The
        // section is restored afterwards, so siblings after the frame go back to the form's
        // section. The frame's own name is never captured.
        const QString formSection = FActSectionName;
        FActSectionName = QString::fromLatin1(aComponent->metaObject()->className());
        CaptureChildren(aComponent);
        FActSectionName = formSection;
        break;
    }
    case TComponentKind::ckMenu:
        for (QAction* item : qobject_cast<QWidget*>(aComponent)->actions())
            CaptureMenuItem(item);
        break;
    case TComponentKind::ckMenuItem:
        CaptureMenuItem(aComponent);
        break;
    case TComponentKind::ckLabel:
        if (named && !text.isEmpty())
            CaptureValue(name, text);
        break;
    case TComponentKind::ckButton:
    case TComponentKind::ckSpeedButton:
        // A tool button's text is written even when empty, while a push button needs text. The
        // children of either kind are not walked.
        if (named) {
            if (!text.isEmpty() || ComponentKindOf(aComponent) == TComponentKind::ckSpeedButton)
                CaptureValue(name, text);
            if (!HintOf(widget).isEmpty())
                CaptureValue(name + QLatin1String("Hint"), HintOf(widget));
        }
        break;
    case TComponentKind::ckGroupBox:
        if (named) {
            if (!text.isEmpty())
                CaptureValue(name, text);
            // Named controls with text are written twice: once under the group's "Items<i>" key
            // here, and again under their own name by CaptureChildren below.
            const QList<QWidget*> controls = GroupBoxChildControls(static_cast<QGroupBox*>(aComponent));
            for (int i = 0; i < controls.size(); ++i)
                if (!ComponentName(controls[i]).isEmpty() && !ComponentText(controls[i]).isEmpty())
                    CaptureValue(name + QLatin1String("Items") + QString::number(i), ComponentText(controls[i]));
        }
        CaptureChildren(aComponent);
        break;
    case TComponentKind::ckTabControl: {
        auto* tabs = static_cast<QTabWidget*>(aComponent);
        // Keys run name + "Tab0", "Tab1" and so on by index. The pages are walked even when the
        // tab widget is unnamed.
        if (named)
            for (int i = 0; i < tabs->count(); ++i)
                if (!tabs->tabText(i).isEmpty())
                    CaptureValue(name + QLatin1String("Tab") + QString::number(i), tabs->tabText(i));
        CaptureChildren(aComponent);
        break;
    }
    case TComponentKind::ckSpinBox:
    case TComponentKind::ckListOrTree:
        // Spin boxes, lists and trees carry only a hint, and their children are not walked.
        if (named && !HintOf(widget).isEmpty())
            CaptureValue(name + QLatin1String("Hint"), HintOf(widget));
        break;
    case TComponentKind::ckPanel:
        // An unnamed panel hides its whole subtree from capture.
        if (named)
            CaptureChildren(aComponent);
        break;
    case TComponentKind::ckCheckBox:
        // A check or radio button without text has its hint skipped too.
        if (named && !text.isEmpty()) {
            CaptureValue(name, text);
            if (!HintOf(widget).isEmpty())
                CaptureValue(name + QLatin1String("Hint"), HintOf(widget));
        }
        break;
    case TComponentKind::ckNone:
        break;
    case TComponentKind::ckOther:
        CaptureChildren(aComponent);
        break;
    }
}

// ---- apply ----

QString TMscLanguageTranslater::ReadValue(const QString& aKey, const QString& aDefault) const
{
    // Each lookup passes the component's current text or hint as the default. With no file, that
    // default is returned unchanged.
    return FActIniFile ? FActIniFile->ReadString(FActSectionName, aKey, aDefault) : aDefault;
}

void TMscLanguageTranslater::ApplyChildren(QObject* aComponent)
{
    for (QObject* child : OwnedComponents(aComponent))
        ApplyComponent(child);
}

// Mirrors CaptureMenuItem: the same separator rule and the same keys. The value read is padded
// with kMenuItemPad unless it is "-", so "Open" is applied as "Open" followed by nine spaces. A
// sub-menu's entry sets the menu's title rather than the action text.
void TMscLanguageTranslater::ApplyMenuItem(QObject* aItem)
{
    auto* action = qobject_cast<QAction*>(aItem);
    if (!action || IsSeparatorItem(action))
        return;
    const QString name = ComponentName(action);
    if (!name.isEmpty()) {
        QString value = TrimRightKeepBlank(ReadValue(name, action->text()));
        if (value != QLatin1String("-"))
            value += kMenuItemPad;
        if (action->menu())
            action->menu()->setTitle(value);
        else
            action->setText(value);
    }
    if (action->menu())
        for (QAction* sub : action->menu()->actions())
            ApplyMenuItem(sub);
}

void TMscLanguageTranslater::ApplyComponent(QObject* aComponent)
{
    // Apply has no collecting mode, so it needs an open file.
    if (!aComponent || !FActIniFile)
        return;
    const QString name = ComponentName(aComponent);
    const bool named = !name.isEmpty();
    auto* widget = qobject_cast<QWidget*>(aComponent);
    const QString text = ComponentText(aComponent);
    // Built before the switch even for unnamed components. Every use of it sits behind a named
    // check.
    const QString hintKey = name + QLatin1String("Hint");
    switch (ComponentKindOf(aComponent)) {
    case TComponentKind::ckFrame: {
        const QString formSection = FActSectionName;
        FActSectionName = QString::fromLatin1(aComponent->metaObject()->className());
        ApplyChildren(aComponent);
        FActSectionName = formSection;
        break;
    }
    case TComponentKind::ckMenu:
        for (QAction* item : qobject_cast<QWidget*>(aComponent)->actions())
            ApplyMenuItem(item);
        break;
    case TComponentKind::ckMenuItem:
        ApplyMenuItem(aComponent);
        break;
    case TComponentKind::ckLabel:
        // A label is applied only if it currently has text, matching what capture would have
        // written.
        if (named && !text.isEmpty())
            SetComponentText(aComponent, ReadValue(name, text));
        break;
    case TComponentKind::ckButton:
    case TComponentKind::ckSpeedButton:
        if (named) {
            // Unlike capture, a push button is applied even with empty text. The current text is
            // the default for the lookup.
            SetComponentText(aComponent, ReadValue(name, text));
            SetHint(widget, ReadValue(hintKey, HintOf(widget)));
        }
        break;
    case TComponentKind::ckGroupBox:
        if (named) {
            // The items are indexed exactly as in capture, so the same "Items<i>" keys line up as
            // long as the child order is unchanged.
            SetComponentText(aComponent, ReadValue(name, text));
            const QList<QWidget*> controls = GroupBoxChildControls(static_cast<QGroupBox*>(aComponent));
            for (int i = 0; i < controls.size(); ++i)
                if (!ComponentName(controls[i]).isEmpty() && !ComponentText(controls[i]).isEmpty())
                    SetComponentText(controls[i], ReadValue(name + QLatin1String("Items") + QString::number(i),
                                                            ComponentText(controls[i])));
        }
        ApplyChildren(aComponent);
        break;
    case TComponentKind::ckTabControl: {
        auto* tabs = static_cast<QTabWidget*>(aComponent);
        if (named)
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabText(i, ReadValue(name + QLatin1String("Tab") + QString::number(i), tabs->tabText(i)));
        ApplyChildren(aComponent);
        break;
    }
    case TComponentKind::ckSpinBox:
    case TComponentKind::ckListOrTree:
        // The hint is applied even when the current tooltip is empty, which capture skips. In that
        // case the current empty tooltip is the default for the lookup.
        if (named)
            SetHint(widget, ReadValue(hintKey, HintOf(widget)));
        break;
    case TComponentKind::ckPanel:
        if (named)
            ApplyChildren(aComponent);
        break;
    case TComponentKind::ckCheckBox:
        // Same condition as capture: a button without text gets neither text nor hint applied.
        if (named && !text.isEmpty()) {
            SetComponentText(aComponent, ReadValue(name, text));
            SetHint(widget, ReadValue(hintKey, HintOf(widget)));
        }
        break;
    case TComponentKind::ckNone:
        break;
    case TComponentKind::ckOther:
        ApplyChildren(aComponent);
        break;
    }
}

// Runs the capture walk in collecting mode and returns every key in walk order, duplicates
// included. A null form gives an empty list.
QStringList TMscLanguageTranslater::CollectComponentNames(QObject* aForm)
{
    FComponentNames.clear();
    if (!aForm)
        return {};
    // The caller's section is saved, and restored below, so collecting names does not disturb an
    // ongoing capture or apply.
    const QString section = FActSectionName;
    FActSectionName = QString::fromLatin1(aForm->metaObject()->className());
    FAddToComponentNames = true;
    // A form is a window, so it fails the frame test. A QMainWindow or QDialog form falls through
    // to ckOther, which walks its children under the section set above.
    CaptureComponent(aForm);
    FAddToComponentNames = false;
    FActSectionName = section;
    QStringList names;
    // The swap hands over the names and leaves FComponentNames empty for the next walk.
    names.swap(FComponentNames);
    return names;
}
