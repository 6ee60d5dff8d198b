#include "forms/uFmAbout.h"

#include "common/uDataConst.h"
#include "forms/uFormLook.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

TFmAbout *FmAbout = nullptr;

TFmAbout::TFmAbout(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FmAbout"));
    setWindowTitle(QStringLiteral("About"));
    FormLook::SetDialogLook(this, 322, 176, false);
    setFont(FormLook::PixelFont("Arial", 12));

    Label1 = new QLabel(DataConst::AppName, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont titleFont = FormLook::PixelFont("Arial", 19);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    Label1->move(24, 24);
    Label1->adjustSize();

    Label2 = new QLabel(QStringLiteral("Home Page:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(24, 64);
    Label2->adjustSize();

    Label3 = new QLabel(QStringLiteral("Email:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->move(24, 96);
    Label3->adjustSize();

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(230, 139, 75, 25);
    connect(btnOK, &QPushButton::clicked, this, &TFmAbout::btnOKClick);

    auto *Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(24, 131, 281, 2);

    QFont linkFont = FormLook::PixelFont("MS Sans Serif", 11);
    linkFont.setUnderline(true);
    auto makeLink = [&](const char *name, int top) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(96, top, 209, 13);
        label->setFont(linkFont);
        label->setStyleSheet(QStringLiteral("color: #0000ff;"));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        return label;
    };
    lblHomepage = makeLink("lblHomepage", 65);
    lblEmail = makeLink("lblEmail", 97);

    FormCreate();
}

void TFmAbout::FormCreate()
{
    lblHomepage->setText(DataConst::HomePageAddress);
    lblEmail->setText(DataConst::SupportAddress);
}

void TFmAbout::lblHomepageClick()
{
    QDesktopServices::openUrl(QUrl(DataConst::HomePageLink));
}

void TFmAbout::lblEmailClick()
{
    QDesktopServices::openUrl(QUrl(DataConst::SupportLink));
}

void TFmAbout::btnOKClick()
{
    close();
}

bool TFmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == lblHomepage)
            lblHomepageClick();
        else if (watched == lblEmail)
            lblEmailClick();
    }
    return QDialog::eventFilter(watched, event);
}
