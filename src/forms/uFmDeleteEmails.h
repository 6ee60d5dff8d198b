#pragma once
// The Delete Emails dialog: delete lines that include, or that lack, the typed fragments.

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFmDeleteEmails : public QDialog
{
    Q_OBJECT
public:
    explicit TFmDeleteEmails(QWidget *parent = nullptr);

    void edtIncludeEnter();
    void edtExcludeEnter();
    void btnOKClick();
    void btnCancelClick();

    QGroupBox *GroupBox1;
    QRadioButton *rbInclude;
    QRadioButton *rbExclude;
    QLineEdit *edtInclude;
    QLineEdit *edtExclude;
    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void UpdateRadioTabStops();
};

extern TFmDeleteEmails *FmDeleteEmails;
