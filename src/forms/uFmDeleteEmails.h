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

    // What the command reads after OK: the text of the box whose radio
    // button is checked, and an empty text for the other one.
    QString IncludeText() const;
    QString ExcludeText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void edtIncludeEnter();
    void edtExcludeEnter();
    void btnOKClick();
    void btnCancelClick();
    void UpdateRadioTabStops();

    QGroupBox *GroupBox1;
    QRadioButton *rbInclude;
    QRadioButton *rbExclude;
    QLineEdit *edtInclude;
    QLineEdit *edtExclude;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};

extern TFmDeleteEmails *FmDeleteEmails;
