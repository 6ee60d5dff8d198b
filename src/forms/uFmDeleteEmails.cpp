#include "forms/uFmDeleteEmails.h"

#include "forms/uFormLook.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TFmDeleteEmails *FmDeleteEmails = nullptr;

TFmDeleteEmails::TFmDeleteEmails(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FmDeleteEmails"));
    setWindowTitle(QStringLiteral("Delete Emails"));
    FormLook::SetDialogLook(this, 415, 204);

    GroupBox1 = new QGroupBox(QStringLiteral("Delete Emails"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 393, 145);

    rbInclude = new QRadioButton(QStringLiteral("If Email Address includes"), GroupBox1);
    rbInclude->setObjectName(QStringLiteral("rbInclude"));
    rbInclude->setGeometry(16, 24, 361, 17);
    rbInclude->setChecked(true);

    rbExclude = new QRadioButton(QStringLiteral("If Email Address excludes"), GroupBox1);
    rbExclude->setObjectName(QStringLiteral("rbExclude"));
    rbExclude->setGeometry(16, 88, 361, 17);

    edtInclude = new QLineEdit(GroupBox1);
    edtInclude->setObjectName(QStringLiteral("edtInclude"));
    edtInclude->setGeometry(40, 47, 337, 21);

    edtExclude = new QLineEdit(GroupBox1);
    edtExclude->setObjectName(QStringLiteral("edtExclude"));
    edtExclude->setGeometry(40, 111, 337, 21);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(128, 167, 75, 25);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(232, 167, 75, 25);

    // Neither button is the default: Enter in a box does not end the dialog.
    for (QPushButton *button : {btnOK, btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    setTabOrder(rbInclude, rbExclude);
    setTabOrder(rbExclude, edtInclude);
    setTabOrder(edtInclude, edtExclude);
    setTabOrder(edtExclude, btnOK);
    setTabOrder(btnOK, btnCancel);

    edtInclude->installEventFilter(this);
    edtExclude->installEventFilter(this);
    connect(rbInclude, &QRadioButton::toggled, this, &TFmDeleteEmails::UpdateRadioTabStops);
    connect(btnOK, &QPushButton::clicked, this, &TFmDeleteEmails::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmDeleteEmails::btnCancelClick);
    UpdateRadioTabStops();
}

void TFmDeleteEmails::edtIncludeEnter()
{
    rbInclude->setChecked(true);
}

void TFmDeleteEmails::edtExcludeEnter()
{
    rbExclude->setChecked(true);
}

void TFmDeleteEmails::btnOKClick()
{
    accept();
}

void TFmDeleteEmails::btnCancelClick()
{
    close();
}

bool TFmDeleteEmails::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == edtInclude)
            edtIncludeEnter();
        else if (watched == edtExclude)
            edtExcludeEnter();
    }
    return QDialog::eventFilter(watched, event);
}

void TFmDeleteEmails::keyPressEvent(QKeyEvent *event)
{
    // Escape and Enter do not end this dialog; only its buttons do.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TFmDeleteEmails::UpdateRadioTabStops()
{
    // A radio button takes part in moving by Tab only while it is checked.
    for (QRadioButton *button : {rbInclude, rbExclude})
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}
