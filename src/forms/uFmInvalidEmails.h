#pragma once
// The result window: the lines that a filter run removed.

#include <QWidget>

class TTextArea;
class QLabel;
class QPushButton;

class TFmInvalidEmails : public QWidget
{
    Q_OBJECT
public:
    explicit TFmInvalidEmails(QWidget *parent = nullptr);

    // Replaces the lines of the text area.
    void SetLines(const QStringList &lines);
    // The same for lines given as UTF-8, each followed by LF, with a note
    // beside each line (none when `notes` is empty), apart from its text, and
    // a summary line of the filter's own below the counts of the notes.
    void SetUtf8Lines(const QByteArray &lines, const QStringList &notes = {}, const QString &summary = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void btnCloseClick();
    void ShowText(QByteArrayView text);
    void ShowNotes(const QStringList &notes, const QString &summary = {});

    TTextArea *mmoInvalideEmails;
    QLabel *lblNotes;
    QPushButton *btnClose;
};

extern TFmInvalidEmails *FmInvalidEmails;
