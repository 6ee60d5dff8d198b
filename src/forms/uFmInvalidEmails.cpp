#include "forms/uFmInvalidEmails.h"

#include "forms/uFormLook.h"
#include "forms/uTextArea.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>

TFmInvalidEmails *FmInvalidEmails = nullptr;

TFmInvalidEmails::TFmInvalidEmails(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FmInvalidEmails"));
    setWindowTitle(QStringLiteral("FmInvalidEmails"));
    FormLook::SetDialogLook(this);
    FormLook::AnnounceAsWindow(this);

    mmoInvalideEmails = new TTextArea(this);
    mmoInvalideEmails->setObjectName(QStringLiteral("mmoInvalideEmails"));

    btnClose = FormLook::AddButton(this, "btnClose", QStringLiteral("Close"));
    connect(btnClose, &QPushButton::clicked, this, &TFmInvalidEmails::btnCloseClick);

    // The text area follows every edge of the window; the button keeps to the
    // bottom right corner.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(mmoInvalideEmails, 0, 0);
    layout->addWidget(btnClose, 1, 0, Qt::AlignRight);
    setTabOrder(mmoInvalideEmails, btnClose);
    mmoInvalideEmails->installEventFilter(this);
    btnClose->installEventFilter(this);
    FormLook::StartDialogSize(this, 552, 392);
}

void TFmInvalidEmails::SetLines(const QStringList &lines)
{
    // One buffer for all lines, handed to the text area in one step.
    ShowText(TTextArea::ToStoredText(lines));
}

void TFmInvalidEmails::SetUtf8Lines(const QByteArray &lines)
{
    // The last line's break would make an empty line after it.
    ShowText(QByteArrayView(lines).chopped(lines.endsWith('\n') ? 1 : 0));
}

void TFmInvalidEmails::ShowText(QByteArrayView text)
{
    mmoInvalideEmails->BeginProgramChange();
    // The text area's buffer takes the text and its end mark; reserving the
    // text's size alone would make it grow, to twice the size, on the last byte.
    mmoInvalideEmails->ReplaceAllBytes({});
    mmoInvalideEmails->Reserve(text.size() + 1);
    mmoInvalideEmails->AppendBytes(text);
    mmoInvalideEmails->EndProgramChange(0);
}

void TFmInvalidEmails::btnCloseClick()
{
    close();
}

bool TFmInvalidEmails::eventFilter(QObject *watched, QEvent *event)
{
    // Escape closes the window, as its Close button does, also from the text
    // area (whose editor would otherwise keep the key for itself).
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            btnCloseClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
