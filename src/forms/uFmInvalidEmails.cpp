#include "forms/uFmInvalidEmails.h"

#include "common/uDataConst.h"
#include "forms/uFormLook.h"
#include "textarea/uTextArea.h"

#include <QGridLayout>
#include <QLabel>
#include <QMap>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>
#include <utility>
#include <vector>

TFmInvalidEmails *FmInvalidEmails = nullptr;

namespace {

// The margin of the text area that shows the notes.
constexpr int NoteMargin = 1;

}  // namespace

TFmInvalidEmails::TFmInvalidEmails(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FmInvalidEmails"));
    setWindowTitle(QStringLiteral("FmInvalidEmails"));
    FormLook::SetDialogLook(this);
    FormLook::AnnounceAsWindow(this);

    mmoInvalideEmails = new TTextArea(this);
    mmoInvalideEmails->setObjectName(QStringLiteral("mmoInvalideEmails"));
    // Why each line went, when the filter says so: in a margin beside the
    // lines, never in their text, so that they copy back as they were.
    mmoInvalideEmails->setMarginType(NoteMargin, QsciScintilla::TextMargin);
    mmoInvalideEmails->setMarginWidth(NoteMargin, 0);
    lblNotes = new QLabel(this);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setWordWrap(true);
    lblNotes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lblNotes->hide();

    btnClose = FormLook::AddButton(this, "btnClose", QStringLiteral("Close"));
    connect(btnClose, &QPushButton::clicked, this, &TFmInvalidEmails::btnCloseClick);

    // The text area follows every edge of the window; the button keeps to the
    // bottom right corner.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(lblNotes, 0, 0);
    layout->addWidget(mmoInvalideEmails, 1, 0);
    layout->addWidget(btnClose, 2, 0, Qt::AlignRight);
    layout->setRowStretch(1, 1);
    setTabOrder(mmoInvalideEmails, btnClose);
    mmoInvalideEmails->installEventFilter(this);
    btnClose->installEventFilter(this);
    FormLook::StartDialogSize(this, 552, 392);
}

void TFmInvalidEmails::SetLines(const QStringList &lines)
{
    // One buffer for all lines, handed to the text area in one step.
    ShowText(TTextArea::ToStoredText(lines));
    ShowNotes({});
}

void TFmInvalidEmails::SetUtf8Lines(const QByteArray &lines, const QStringList &notes)
{
    // The last line's break would make an empty line after it.
    ShowText(QByteArrayView(lines).chopped(lines.endsWith('\n') ? 1 : 0));
    ShowNotes(notes);
}

void TFmInvalidEmails::ShowNotes(const QStringList &notes)
{
    if (notes.isEmpty()) {
        mmoInvalideEmails->setMarginWidth(NoteMargin, 0);
        lblNotes->clear();
        lblNotes->hide();
        return;
    }
    // Each note beside its line, and above the list how many lines each note has.
    QMap<QString, int> counts;
    QString widest;
    for (int line = 0; line < notes.size(); ++line) {
        mmoInvalideEmails->setMarginText(line, notes[line], 0);
        if (++counts[notes[line]] == 1 && notes[line].size() > widest.size())
            widest = notes[line];
    }
    mmoInvalideEmails->setMarginWidth(NoteMargin, widest + QStringLiteral("  "));
    // The most frequent notes, in their order; a run whose notes are many
    // ("Same mailbox as line 7") sums up the rest in one more entry.
    std::vector<std::pair<QString, int>> byCount;
    byCount.reserve(size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.emplace_back(it.key(), it.value());
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList summary;
    int restNotes = 0, restLines = 0;
    for (size_t k = 0; k < byCount.size(); ++k) {
        if (k < size_t(DataConst::NoteSummaryMax)) {
            summary << DataConst::NoteCount.arg(byCount[k].first).arg(byCount[k].second);
        } else {
            ++restNotes;
            restLines += byCount[k].second;
        }
    }
    if (restNotes > 0)
        summary << DataConst::NoteSummaryRest.arg(restNotes).arg(restLines);
    lblNotes->setText(summary.join(QStringLiteral("; ")));
    lblNotes->show();
}

void TFmInvalidEmails::ShowText(QByteArrayView text)
{
    mmoInvalideEmails->BeginProgramChange();
    // The text area's buffer takes the text and its end mark; reserving the
    // text's size alone would make it grow, to twice the size, on the last byte.
    mmoInvalideEmails->ReplaceAllBytes({});
    // The notes of earlier lines go while there is no line left to visit.
    mmoInvalideEmails->clearMarginText();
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
