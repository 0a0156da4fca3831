#pragma once
// The list dialog: a modal window that offers a list of texts and reports the chosen
// row (plain list) or the ticked rows (check list).
#include "DialogFront.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
namespace Ui {
class TFmxListBoxForm;
}

enum class TListBoxMode : uint8_t { lbmListBox, lbmCheckListBox };

class TFmxListBoxForm : public QDialog {
    Q_OBJECT
public:
    explicit TFmxListBoxForm(QWidget* aParent = nullptr);
    ~TFmxListBoxForm() override;

    const TSetIntegerProc& OnGetInputValue() const { return FOnGetInputValue; }
    void SetOnGetInputValue(const TSetIntegerProc& v) { FOnGetInputValue = v; }
    const TGetBooleansProc& OnGetBooleansValue() const { return FOnGetBooleansValue; }
    void SetOnGetBooleansValue(const TGetBooleansProc& v) { FOnGetBooleansValue = v; }
    TListBoxMode ListBoxMode() const { return FListBoxMode; }
    void SetListBoxMode(TListBoxMode aMode);

    // The selected row: the current one when it is selected, else the first selected; -1 for none.
    int32_t SelectedIndex() const;

    QLabel* lblCaption() const;
    QListWidget* ListBox1() const;
    QCheckBox* ckbxSelAll() const;
    QPushButton* btnOk() const;

    // Shows the dialog modally; the selected row after OK, otherwise -1.
    static int32_t Execute(const QString& aCaption, const QStringList& aRows, const TSetIntegerProc& aCallback,
                           bool aMultiSelect);

protected:
    void showEvent(QShowEvent* aEvent) override;

private:
    void FitRows();
    void btnOkClick();
    void ckbxSelAllChange(bool aChecked);
    void ApplyCheckBoxes();

    std::unique_ptr<Ui::TFmxListBoxForm> ui;
    TSetIntegerProc FOnGetInputValue;
    TGetBooleansProc FOnGetBooleansValue;
    TListBoxMode FListBoxMode = TListBoxMode::lbmListBox;
};
