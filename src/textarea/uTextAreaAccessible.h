#pragma once
// What screen readers see of the program's text areas: Qt's accessible text
// interface over the area's text, with offsets counted in UTF-16 code units
// as in any Qt text field. Offsets are byte positions while the text holds
// ASCII characters only, else they come from a line index of the text; either
// way the cost of a question does not grow with the length of the list.

#include <QByteArrayView>

class TTextArea;

namespace TextAreaAccessible {

// Makes text areas answer with this interface; once per program.
void InstallFactory();
// Tell listening screen readers about the user's own edits (a removal before
// it happens, an insertion once it is in) and about the caret after a program
// change. Cheap when no screen reader listens.
void TextRemoving(TTextArea *area, long position, long length);
void TextInserted(TTextArea *area, long position, QByteArrayView utf8);
void CaretMoved(TTextArea *area);

}  // namespace TextAreaAccessible
