#pragma once
// The result window: the lines that a filter run removed.

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <vector>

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
    // Hands the editor the notes of the next lines still without one; the
    // rest follow on later turns of the event loop.
    void PutNotes();

    TTextArea *mmoInvalideEmails;
    QLabel *lblNotes;
    // The notes still to hand to the editor: each line's note, as an index
    // into the notes' UTF-8 texts, from line FNoteNext on.
    QList<QByteArray> FNoteTexts;
    std::vector<int> FLineNotes;
    size_t FNoteNext = 0;
    quint64 FNoteRound = 0;  // counts the lists shown, so that a slice of an earlier one stops
    QPushButton *btnClose;
};

extern TFmInvalidEmails *FmInvalidEmails;
