#pragma once
// The result window: the lines that a filter run removed, with why each
// went where the filter says so; it saves what it shows.

#include <QByteArray>
#include <QStringList>
#include <QWidget>

class TTextArea;
class QFileDialog;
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
    // beside each line (none when `notes` is empty), apart from its text.
    void SetUtf8Lines(const QByteArray &lines, const QStringList &notes = {});

    // Save... (and Ctrl+S): the removed lines as they were, one a line, or,
    // with notes, a tab-separated file of the line and its reason.
    void btnSaveClick();
    void SaveTo(const QString &fileName) const;
    // The file dialog of Save... (it remembers its last file).
    QFileDialog *SaveDialog() const { return FdlgSave; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void btnCloseClick();
    void ShowText(QByteArrayView text);
    void ShowNotes(const QStringList &notes);

    TTextArea *mmoInvalideEmails;
    QLabel *lblNotes;
    QPushButton *btnSave;
    QPushButton *btnClose;
    QFileDialog *FdlgSave;
    // What the window shows, as it was given: the lines, each followed by LF,
    // and their notes.
    QByteArray FLines;
    QStringList FNotes;
};

extern TFmInvalidEmails *FmInvalidEmails;
