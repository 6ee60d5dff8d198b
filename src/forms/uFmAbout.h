#pragma once
// The About window: the program's name and version, the maker's home page and
// support address, and the program's legal notices (copyright, no warranty,
// the licence and where to read it).

#include <QDialog>

class QLabel;
class QPushButton;
class TLinkLabel;

class TFmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFmAbout(QWidget *parent = nullptr);

private:
    void FormCreate();
    void lblHomepageClick();
    void lblEmailClick();
    void lblLicenceClick();
    void btnOKClick();

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QPushButton *btnOK;
    TLinkLabel *lblHomepage;
    TLinkLabel *lblEmail;
    QLabel *lblVersion;
    QLabel *lblLegal;
    QLabel *lblLists;
    TLinkLabel *lblLicence;
};

extern TFmAbout *FmAbout;
