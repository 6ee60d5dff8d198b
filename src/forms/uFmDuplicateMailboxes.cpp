/*
 * Asks one yes or no question before a filter run and keeps the answer in a check box. OK and
 * Cancel go straight to the dialog's accept and reject, so the caller learns the outcome from the
 * dialog's result and then reads GmailRules.
 */
#include "forms/uFmDuplicateMailboxes.h"

#include "common/uDataConst.h"
#include "forms/uFormLook.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The window flags ask for a title bar without a close button, which leaves the two buttons and
// Escape as the ways out.
TFmDuplicateMailboxes::TFmDuplicateMailboxes(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FmDuplicateMailboxes"));
    setWindowTitle(DataConst::DuplicateMailboxesTitle);
    FormLook::SetDialogLook(this);

    lblRules = new QLabel(DataConst::DuplicateMailboxesText, this);
    lblRules->setObjectName(QStringLiteral("lblRules"));
    lblRules->setWordWrap(true);
    chkGmailRules = new QCheckBox(DataConst::DuplicateMailboxesGmail, this);
    chkGmailRules->setObjectName(QStringLiteral("chkGmailRules"));
    chkGmailRules->setChecked(false);

    btnOK = FormLook::AddButton(this, "btnOK", QStringLiteral("OK"));
    btnCancel = FormLook::AddButton(this, "btnCancel", QStringLiteral("Cancel"));
    // Enter means OK while the focus is on the check box, where it starts.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(lblRules);
    layout->addWidget(chkGmailRules);
    layout->addLayout(buttons);
    FormLook::StartDialogSize(this, 420, 170);

    setTabOrder(chkGmailRules, btnOK);
    setTabOrder(btnOK, btnCancel);
    chkGmailRules->setFocus(Qt::OtherFocusReason);
}

bool TFmDuplicateMailboxes::GmailRules() const
{
    // The box keeps its state after the dialog is hidden, so the answer can still be read then.
    return chkGmailRules->isChecked();
}
