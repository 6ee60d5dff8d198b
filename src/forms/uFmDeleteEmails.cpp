#include "forms/uFmDeleteEmails.h"

#include "common/uDataConst.h"
#include "forms/uFormLook.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFmDeleteEmails *FmDeleteEmails = nullptr;

TFmDeleteEmails::TFmDeleteEmails(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FmDeleteEmails"));
    setWindowTitle(DataConst::DeleteEmailsTitle);
    FormLook::SetDialogLook(this);

    GroupBox1 = new QGroupBox(DataConst::DeleteEmailsTitle, this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto makeChoice = [this](const char *radioName, const QString &caption, const char *editName) {
        auto *radio = new QRadioButton(caption, GroupBox1);
        radio->setObjectName(QString::fromLatin1(radioName));
        auto *edit = new QLineEdit(GroupBox1);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setMinimumWidth(337);
        // A screen reader names each box after the choice it belongs to.
        edit->setAccessibleName(caption);
        edit->installEventFilter(this);
        return std::pair{radio, edit};
    };
    std::tie(rbInclude, edtInclude) =
        makeChoice("rbInclude", DataConst::DeleteEmailsIncludes, "edtInclude");
    std::tie(rbExclude, edtExclude) =
        makeChoice("rbExclude", DataConst::DeleteEmailsExcludes, "edtExclude");
    rbInclude->setChecked(true);

    // Each box sits under its radio button, indented past the button's mark.
    auto *choices = new QGridLayout(GroupBox1);
    choices->setContentsMargins(16, 4, 16, 5);
    choices->setHorizontalSpacing(0);
    choices->setVerticalSpacing(6);
    choices->setColumnMinimumWidth(0, 24);
    choices->addWidget(rbInclude, 0, 0, 1, 2);
    choices->addWidget(edtInclude, 1, 1);
    choices->setRowMinimumHeight(2, 14);
    choices->addWidget(rbExclude, 3, 0, 1, 2);
    choices->addWidget(edtExclude, 4, 1);

    btnOK = FormLook::AddButton(this, "btnOK", DataConst::ButtonOK);
    btnCancel = FormLook::AddButton(this, "btnCancel", DataConst::ButtonCancel);
    // Neither button is a default button: the dialog answers Enter itself (OK, or the focused button).
    for (QPushButton *button : {btnOK, btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addSpacing(29);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 12);
    layout->setSpacing(14);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    FormLook::FixDialogSize(this, 415, 204);

    setTabOrder(rbInclude, rbExclude);
    setTabOrder(rbExclude, edtInclude);
    setTabOrder(edtInclude, edtExclude);
    setTabOrder(edtExclude, btnOK);
    setTabOrder(btnOK, btnCancel);

    // Typing into a box makes its choice count, also where Tab entered it.
    connect(edtInclude, &QLineEdit::textEdited, this, &TFmDeleteEmails::edtIncludeEnter);
    connect(edtExclude, &QLineEdit::textEdited, this, &TFmDeleteEmails::edtExcludeEnter);
    connect(rbInclude, &QRadioButton::toggled, this, &TFmDeleteEmails::UpdateRadioTabStops);
    connect(btnOK, &QPushButton::clicked, this, &TFmDeleteEmails::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFmDeleteEmails::btnCancelClick);
    UpdateRadioTabStops();
}

QString TFmDeleteEmails::IncludeText() const
{
    return rbInclude->isChecked() ? edtInclude->text() : QString();
}

QString TFmDeleteEmails::ExcludeText() const
{
    return rbInclude->isChecked() ? QString() : edtExclude->text();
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
    // Entering a box checks its radio button, except on the way through it
    // by Tab: passing a box on the way to OK must not change what goes.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) {
            if (watched == edtInclude)
                edtIncludeEnter();
            else if (watched == edtExclude)
                edtExcludeEnter();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFmDeleteEmails::keyPressEvent(QKeyEvent *event)
{
    // As in every dialog: Escape cancels, Enter presses OK (or the button
    // that has the focus).
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        btnCancel->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            btnOK->click();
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
