#pragma once
// The platform's input query: one edit per prompt, OK and Cancel. It does not block:
// the close handler runs on the UI thread once the user has answered.
#include "DialogFront.h"

#include <QDialog>
#include <QList>
#include <memory>

class QLineEdit;
namespace Ui {
class TInputQueryForm;
}

class TInputQueryForm : public QDialog {
    Q_OBJECT
public:
    TInputQueryForm(const QString& aCaption, const QStringList& aPrompts, const QStringList& aDefaults,
                    QWidget* aParent = nullptr);
    ~TInputQueryForm() override;

    QStringList Values() const;
    // The edit of prompt aIndex (named edValue0, edValue1, ...).
    QLineEdit* Edit(int aIndex) const;

    // Opens the query and returns at once.
    static void Open(const QString& aCaption, const QStringList& aPrompts, const QStringList& aDefaults,
                     const TInputCloseQueryProc& aOnClose);
    // Closes every query still open without calling its handler (at shutdown).
    static void DiscardOpenQueries();

private:
    std::unique_ptr<Ui::TInputQueryForm> ui;
    QList<QLineEdit*> FEdits;
};
