#pragma once
// A one-line label that never cuts its text mid-letter: what does not fit ends in "…", and the
// whole text (or a longer account given with it) is the label's hint.
#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* aParent = nullptr);
    // aText shown as far as it fits; aDetails, when given, is the hint in place of the whole text.
    void SetText(const QString& aText, const QString& aDetails = QString());
    // What is drawn at the label's present width.
    QString ShownText() const;
    // The hint the label gives: the details, else the whole text when it does not fit.
    QString HintText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* aEvent) override;
    bool event(QEvent* aEvent) override;

private:
    QString FDetails;
};
