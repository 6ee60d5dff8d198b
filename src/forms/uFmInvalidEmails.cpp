#include "forms/uFmInvalidEmails.h"

#include "forms/uFormLook.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

TFmInvalidEmails *FmInvalidEmails = nullptr;

TFmInvalidEmails::TFmInvalidEmails(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FmInvalidEmails"));
    setWindowTitle(QStringLiteral("FmInvalidEmails"));
    FormLook::SetDialogLook(this, 552, 392, false);

    mmoInvalideEmails = new QPlainTextEdit(this);
    mmoInvalideEmails->setObjectName(QStringLiteral("mmoInvalideEmails"));
    mmoInvalideEmails->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoInvalideEmails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoInvalideEmails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFixedSize(75, 25);
    connect(btnClose, &QPushButton::clicked, this, &TFmInvalidEmails::btnCloseClick);

    // The text area follows every edge of the window; the button keeps to the
    // bottom right corner.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(mmoInvalideEmails, 0, 0);
    layout->addWidget(btnClose, 1, 0, Qt::AlignRight);
    setTabOrder(mmoInvalideEmails, btnClose);
}

void TFmInvalidEmails::SetLines(const QStringList &lines)
{
    mmoInvalideEmails->setPlainText(lines.join(u'\n'));
}

void TFmInvalidEmails::btnCloseClick()
{
    close();
}
