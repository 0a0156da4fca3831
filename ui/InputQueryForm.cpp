/*
 * Builds non-blocking query dialogs, one labelled edit per prompt, whose answer goes to a handler.
 * Open creates a dialog that deletes itself on close and records it in a list of guarded pointers.
 * When the dialog finishes, its entry is removed and the handler gets the accepted flag and the
 * values. DiscardOpenQueries empties the list and deletes what is left without running handlers.
 */
#include "InputQueryForm.h"

#include "UiDialogSupport.h"
#include "ui_InputQueryForm.h"

#include <QLineEdit>
#include <QPointer>

namespace {
QList<QPointer<TInputQueryForm>>& OpenQueries()
{
    // A QPointer entry turns null when its dialog is deleted, so the list never holds a dangling
    // dialog.
    static QList<QPointer<TInputQueryForm>> queries;
    return queries;
}
} // namespace

TInputQueryForm::TInputQueryForm(const QString& aCaption, const QStringList& aPrompts, const QStringList& aDefaults,
                                 QWidget* aParent)
    : QDialog(aParent), ui(std::make_unique<Ui::TInputQueryForm>())
{
    ui->setupUi(this);
    SetFixedDialogFrame(this);
    TranslateDialogTexts(this);
    setWindowTitle(aCaption);
    for (int i = 0; i < aPrompts.size(); ++i) {
        // Defaults go by index: a prompt without one starts empty, and surplus defaults are
        // ignored.
        auto* edit = new QLineEdit(i < aDefaults.size() ? aDefaults[i] : QString(), this);
        edit->setObjectName(QStringLiteral("edValue%1").arg(i));
        ui->flPrompts->addRow(aPrompts[i], edit);
        FEdits << edit;
    }
    if (!FEdits.isEmpty()) {
        FEdits.first()->selectAll();
        FEdits.first()->setFocus();
    }
    adjustSize();
}

TInputQueryForm::~TInputQueryForm() = default;

QStringList TInputQueryForm::Values() const
{
    QStringList values;
    for (const QLineEdit* edit : FEdits)
        values << edit->text();
    return values;
}

// QList::value gives nullptr for an index out of range.
QLineEdit* TInputQueryForm::Edit(int aIndex) const { return FEdits.value(aIndex); }

void TInputQueryForm::Open(const QString& aCaption, const QStringList& aPrompts, const QStringList& aDefaults,
                           const TInputCloseQueryProc& aOnClose)
{
    auto* form = new TInputQueryForm(aCaption, aPrompts, aDefaults);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Entries of dialogs already deleted are pruned here, before the new one is added.
    OpenQueries().removeAll(nullptr);
    OpenQueries() << form;
    connect(form, &QDialog::finished, form, [form, aOnClose](int aResult) {
        OpenQueries().removeAll(form);
        // Read here, before the dialog closes and deletes itself.
        const QStringList values = form->Values();
        if (aOnClose)
            RunGuarded([&] { aOnClose(aResult == QDialog::Accepted, values); });
    });
    // Application-modal, yet show() returns at once; the handler is the only way the answer comes
    // back.
    form->setWindowModality(Qt::ApplicationModal);
    CentreOnWindow(form);
    form->show();
}

void TInputQueryForm::DiscardOpenQueries()
{
    // Copied and then cleared first, so the loop walks a list that nothing else changes.
    const QList<QPointer<TInputQueryForm>> queries = OpenQueries();
    OpenQueries().clear();
    for (const QPointer<TInputQueryForm>& query : queries) {
        if (!query)
            continue;
        // Disconnecting drops the finished handler, so deleting the dialog runs no handler.
        query->disconnect();
        delete query.data();
    }
}
