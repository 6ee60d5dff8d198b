/*
 * Builds a tool window of labels and clickable links, then fills in two of the link texts and
 * waits for clicks. The constructor creates the widgets, lays them out, sets the tab order and
 * lastly calls FormCreate. Each link is bound to one handler, which passes an address to the
 * desktop to open, so the window itself loads nothing. The texts and addresses come from
 * DataConst, apart from the origins of the address lists, which are asked of AddressLists.
 */
#include "forms/uFmAbout.h"

#include "common/uDataConst.h"
#include "filters/uAddressLists.h"
#include "forms/uFormLook.h"
#include "forms/uLinkLabel.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// Null at program start; the constructor doesn't set it, so whoever creates the window has to
// store it here.
TFmAbout *FmAbout = nullptr;

TFmAbout::TFmAbout(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FmAbout"));
    setWindowTitle(DataConst::AboutTitle);
    FormLook::SetDialogLook(this);
    setFont(FormLook::PixelFont("Arial", 12));

    // The dialog is the parent of each label and deletes it, so the members are plain pointers
    // that need no cleanup.
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    Label1 = label("Label1", DataConst::AppName);
    QFont titleFont = FormLook::PixelFont("Arial", 19);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    lblVersion = label("lblVersion", DataConst::AboutVersion);
    Label2 = label("Label2", DataConst::AboutHomePageLabel);
    Label3 = label("Label3", DataConst::AboutEmailLabel);

    const QFont linkFont = FormLook::PixelFont("MS Sans Serif", 11);
    // The handler comes in as a member function pointer, so one helper serves the three links. It
    // sets no text: a link made here stays blank until its caller or FormCreate gives it one.
    auto link = [&](const char *name, void (TFmAbout::*click)()) {
        auto *l = new TLinkLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = linkFont;
        f.setUnderline(true);
        l->setFont(f);
        l->setMinimumWidth(209);
        connect(l, &TLinkLabel::Activated, this, click);
        return l;
    };
    lblHomepage = link("lblHomepage", &TFmAbout::lblHomepageClick);
    lblEmail = link("lblEmail", &TFmAbout::lblEmailClick);
    // As buddies, the links take the focus when a mnemonic in the label beside them is pressed.
    Label2->setBuddy(lblHomepage);
    Label3->setBuddy(lblEmail);

    lblLegal = label("lblLegal", DataConst::AboutCopyright + u'\n' + DataConst::AboutNoWarranty);
    lblLegal->setWordWrap(true);
    lblLegal->setFont(FormLook::PixelFont("Tahoma", 11));
    // Where the lists that Check Addresses reads come from, and their licences.
    const auto origin = [](AddressLists::TList list) { return QString::fromStdString(AddressLists::Origin(list)); };
    // The three origins fill the placeholders in one call, in this order. A percent sign followed
    // by a digit inside an origin is therefore not taken for a placeholder, as it could be with
    // chained arg calls.
    lblLists = label("lblLists", DataConst::AboutLists.arg(origin(AddressLists::TList::RoleAccounts),
                                                           origin(AddressLists::TList::DisposableDomains),
                                                           origin(AddressLists::TList::FreeDomains)));
    lblLists->setWordWrap(true);
    lblLists->setFont(FormLook::PixelFont("Tahoma", 11));
    lblLicence = link("lblLicence", &TFmAbout::lblLicenceClick);
    // The text shown is also the address that lblLicenceClick opens, so the constant has to remain
    // a complete URL.
    lblLicence->setText(DataConst::LicenceAddress);

    auto *Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    btnOK = FormLook::AddButton(this, "btnOK", DataConst::ButtonOK);
    connect(btnOK, &QPushButton::clicked, this, &TFmAbout::btnOKClick);

    auto *links = new QGridLayout;
    links->setHorizontalSpacing(8);
    links->setVerticalSpacing(18);
    links->setColumnMinimumWidth(0, 64);
    links->addWidget(Label2, 0, 0);
    links->addWidget(lblHomepage, 0, 1);
    links->addWidget(Label3, 1, 0);
    links->addWidget(lblEmail, 1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 17, 12);
    layout->setSpacing(8);
    layout->addWidget(Label1);
    layout->addWidget(lblVersion);
    layout->addSpacing(8);
    layout->addLayout(links);
    layout->addSpacing(8);
    layout->addWidget(lblLegal);
    layout->addWidget(lblLicence);
    layout->addWidget(lblLists);
    layout->addWidget(Bevel1);
    layout->addLayout(buttons);
    // Takes up spare height when the window is taller than its content, so the rows above stay
    // together at the top.
    layout->addStretch(1);
    lblLegal->setMinimumWidth(281);
    FormLook::StartDialogSize(this, 322, 176);

    // OK first, then the links in reading order.
    setTabOrder(btnOK, lblHomepage);
    setTabOrder(lblHomepage, lblEmail);
    setTabOrder(lblEmail, lblLicence);
    btnOK->setFocus();

    // Must come after the links are made, since it writes to them.
    FormCreate();
}

void TFmAbout::FormCreate()
{
    // Only the visible text; a click opens HomePageLink, a separate constant, so a changed address
    // has to be changed in both. The support address is split in the same way.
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

void TFmAbout::lblLicenceClick()
{
    QDesktopServices::openUrl(QUrl(DataConst::LicenceAddress));
}

void TFmAbout::btnOKClick()
{
    close();
}
