/*
 * Wraps Qt's standard dialogs for the program. It provides a plain message box titled with the
 * application's name, and open and save dialogs whose filters are built from
 * "description|patterns" pairs with case-blind patterns. It also sets and restores the
 * application's override cursor while the program waits.
 */
#include "PlatformDialogs.h"

#include "DialogFront.h"
#include "UiDialogSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <memory>

QMessageBox* CreatePlainMessageBox(const QString& aMessage)
{
    // The title comes from UiText with the application's name as its first argument. The box has
    // no parent, so its caller deletes it.
    auto* box = new QMessageBox(
        QMessageBox::NoIcon,
        UiText(QStringLiteral("ErrorBoxTitle"), QStringLiteral("{1}: Error"), {QCoreApplication::applicationName()}),
        aMessage, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("PlainMessageBox"));
    box->button(QMessageBox::Ok)->setText(UiText(QStringLiteral("TFmxMessageForm.btnOk"), QStringLiteral("OK")));
    return box;
}

void ShowPlainMessage(const QString& aMessage)
{
    // unique_ptr deletes the box once exec returns.
    std::unique_ptr<QMessageBox> box(CreatePlainMessageBox(aMessage));
    box->exec();
}

namespace {

// "*.vhi" -> "*.vhi *.VHI": the file system is case-sensitive, the extensions are not.
QString CaseBlindPatterns(const QString& aPatterns)
{
    QStringList patterns;
    for (const QString& pattern : aPatterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        // Each pattern adds itself and its lower- and upper-case forms, each only once:
        // "*.vhi;*.Vhi" gives "*.vhi *.VHI *.Vhi".
        for (const QString& variant : {trimmed, trimmed.toLower(), trimmed.toUpper()})
            if (!patterns.contains(variant))
                patterns << variant;
    }
    return patterns.join(QLatin1Char(' '));
}

bool RunFileDialog(QFileDialog::AcceptMode aMode, const QString& aTitle, const QString& aFilter,
                   int32_t aFilterIndex, QString& aFileName)
{
    QFileDialog dialog(nullptr, aTitle);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(aMode);
    // Opening needs an existing file; saving takes any name.
    dialog.setFileMode(aMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = NameFiltersFromPairs(aFilter);
    dialog.setNameFilters(filters);
    // The index is 1-based; 0, or any index past the list, leaves the dialog's first filter
    // selected.
    if (aFilterIndex >= 1 && aFilterIndex <= filters.size())
        dialog.selectNameFilter(filters[aFilterIndex - 1]);
    if (!aFileName.isEmpty())
        dialog.selectFile(aFileName);
    CentreOnWindow(&dialog);
    // On cancel, aFileName keeps the value it came in with.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    aFileName = dialog.selectedFiles().first();
    return true;
}

} // namespace

QStringList NameFiltersFromPairs(const QString& aFilter)
{
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read two at a time; an odd last part has no pattern and is skipped. "All(*.*)|*.*"
    // gives "All (*.*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // The description may already carry its pattern in brackets; Qt reads the last bracket pair.
        const QString description = parts[i].section(QLatin1Char('('), 0, 0).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(description, CaseBlindPatterns(parts[i + 1]));
    }
    return filters;
}

bool ShowOpenFileDialog(const QString& aTitle, const QString& aFilter, int32_t aFilterIndex, QString& aFileName)
{
    return RunFileDialog(QFileDialog::AcceptOpen, aTitle, aFilter, aFilterIndex, aFileName);
}

bool ShowSaveFileDialog(const QString& aTitle, const QString& aFilter, int32_t aFilterIndex, QString& aFileName)
{
    return RunFileDialog(QFileDialog::AcceptSave, aTitle, aFilter, aFilterIndex, aFileName);
}

// Qt stacks override cursors, so each BeginWaitCursor needs exactly one EndWaitCursor.
void BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void EndWaitCursor() { QApplication::restoreOverrideCursor(); }
