#pragma once
// The small dialog before Filter Duplicate Mailboxes: what counts as one
// mailbox, and whether Gmail's own rules count too (off until chosen).

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TFmDuplicateMailboxes : public QDialog
{
    Q_OBJECT
public:
    explicit TFmDuplicateMailboxes(QWidget *parent = nullptr);

    // Read after OK.
    bool GmailRules() const;

private:
    QLabel *lblRules;
    QCheckBox *chkGmailRules;
    QPushButton *btnOK;
    QPushButton *btnCancel;
};
