/*
 * Builds the list dialog. Execute fills a plain list, lets the user pick one row (or several with
 * aMultiSelect) and returns the selected row after OK, otherwise -1. SetListBoxMode decides
 * whether rows carry check boxes and whether the select-all box shows. ApplyCheckBoxes touches
 * only rows that already exist, so it must run again after rows are added. On OK the handler for
 * the active mode gets the selected index or one flag per row, and the dialog is then accepted.
 */
#include "FmxListBoxForm.h"

#include "MscUtility.h"
#include "UiDialogSupport.h"
#include "ui_FmxListBoxForm.h"

#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QScreen>
#include <algorithm>

TFmxListBoxForm::TFmxListBoxForm(QWidget* aParent)
    : QDialog(aParent), ui(std::make_unique<Ui::TFmxListBoxForm>())
{
    ui->setupUi(this);
    TranslateDialogTexts(this);
    SetFixedDialogFrame(this);
    connect(ui->btnOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOkClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ckbxSelAll, &QCheckBox::toggled, this, &TFmxListBoxForm::ckbxSelAllChange);
    // There are no rows yet, so this only stores the mode and hides the select-all box.
    SetListBoxMode(TListBoxMode::lbmListBox);
}

TFmxListBoxForm::~TFmxListBoxForm() = default;

QLabel* TFmxListBoxForm::lblCaption() const { return ui->lblCaption; }
QListWidget* TFmxListBoxForm::ListBox1() const { return ui->ListBox1; }
QCheckBox* TFmxListBoxForm::ckbxSelAll() const { return ui->ckbxSelAll; }
QPushButton* TFmxListBoxForm::btnOk() const { return ui->btnOk; }

void TFmxListBoxForm::SetListBoxMode(TListBoxMode aMode)
{
    FListBoxMode = aMode;
    ui->ckbxSelAll->setVisible(aMode == TListBoxMode::lbmCheckListBox);
    ApplyCheckBoxes();
}

void TFmxListBoxForm::ApplyCheckBoxes()
{
    const bool checkable = FListBoxMode == TListBoxMode::lbmCheckListBox;
    for (int i = 0; i < ui->ListBox1->count(); ++i) {
        QListWidgetItem* item = ui->ListBox1->item(i);
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Switching to check mode clears any ticks the rows already had.
            item->setCheckState(Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // Clearing the check-state data removes the box itself, not just the tick.
            item->setData(Qt::CheckStateRole, QVariant());
        }
    }
}

int32_t TFmxListBoxForm::SelectedIndex() const
{
    const QListWidget* list = ui->ListBox1;
    // With extended selection the current row may have been deselected by a ctrl-click; then the
    // lowest selected row is used.
    if (QListWidgetItem* current = list->currentItem(); current && current->isSelected())
        return list->row(current);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            return i;
    return -1;
}

void TFmxListBoxForm::FitRows()
{
    // Taller than designed when the rows need it (a larger script or font), never past the screen.
    QListWidget* list = ui->ListBox1;
    if (list->count() == 0)
        return;
    layout()->activate();
    // For example, rows 20 high, 10 rows and a frame of 1 give 200 + 2 + 4 = 206; a 300-high
    // dialog with a 150-high list then wants 356.
    const int rows = list->sizeHintForRow(0) * list->count() + 2 * list->frameWidth() + 4;
    const int wanted = height() + rows - list->height();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen there is no cap; otherwise the cap is four fifths of the available height
    // (800 of 1000).
    const int most = screen ? screen->availableGeometry().height() * 4 / 5 : wanted;
    // The dialog only grows, and never drops below its current height even when the cap is
    // smaller.
    if (wanted > height())
        resize(width(), std::min(wanted, std::max(height(), most)));
}

void TFmxListBoxForm::showEvent(QShowEvent* aEvent)
{
    QDialog::showEvent(aEvent);
    ui->ckbxSelAll->setChecked(false);
    // setChecked(false) emits nothing when the box is already unchecked, so the rows are cleared
    // explicitly.
    ckbxSelAllChange(false);
}

void TFmxListBoxForm::ckbxSelAllChange(bool aChecked)
{
    if (FListBoxMode != TListBoxMode::lbmCheckListBox)
        return;
    for (int i = 0; i < ui->ListBox1->count(); ++i)
        ui->ListBox1->item(i)->setCheckState(aChecked ? Qt::Checked : Qt::Unchecked);
}

void TFmxListBoxForm::btnOkClick()
{
    // The dialog closes with OK even when the handler fails.
    struct TAcceptAtEnd {
        QDialog* Dialog;
        // Runs on return and also when the callback throws.
        ~TAcceptAtEnd() { Dialog->accept(); }
    } acceptAtEnd{this};
    if (FListBoxMode == TListBoxMode::lbmListBox) {
        if (FOnGetInputValue)
            FOnGetInputValue(this, SelectedIndex());
        return;
    }
    if (FOnGetBooleansValue) {
        QVector<bool> checked;
        for (int i = 0; i < ui->ListBox1->count(); ++i)
            checked << (ui->ListBox1->item(i)->checkState() == Qt::Checked);
        // Gets one flag per row, in row order.
        FOnGetBooleansValue(this, checked);
    }
}

int32_t TFmxListBoxForm::Execute(const QString& aCaption, const QStringList& aRows, const TSetIntegerProc& aCallback,
                                 bool aMultiSelect)
{
    auto form = std::make_unique<TFmxListBoxForm>();
    form->setWindowTitle(aCaption);
    form->ui->lblCaption->setText(aCaption);
    form->SetListBoxMode(TListBoxMode::lbmListBox);
    form->ui->ListBox1->setSelectionMode(aMultiSelect ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
    form->ui->ListBox1->addItems(aRows);
    // The rows added here need their check flags set for the current mode.
    form->ApplyCheckBoxes();
    // Starts with no row selected, so OK without a pick yields -1.
    form->ui->ListBox1->setCurrentRow(-1);
    form->ui->ListBox1->clearSelection();
    form->SetOnGetInputValue(aCallback);
    form->FitRows();
    const int modalResult = ExecCentred(form.get());
    WaitMSec(50);
    // The form is still alive here, so its selection can be read after closing.
    return modalResult == QDialog::Accepted ? form->SelectedIndex() : -1;
}
