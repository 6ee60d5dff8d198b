#pragma once
// The About window: the program's name, the maker's home page and support address.

#include <QDialog>

class QLabel;
class QPushButton;

class TFmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFmAbout(QWidget *parent = nullptr);

    void FormCreate();
    void lblHomepageClick();
    void lblEmailClick();
    void btnOKClick();

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QPushButton *btnOK;
    QLabel *lblHomepage;
    QLabel *lblEmail;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern TFmAbout *FmAbout;
