#pragma once
// What screen readers see of the program's text areas: Qt's accessible text
// interface over the area's text, with offsets counted in UTF-16 code units
// as in any Qt text field. Offsets come from a line index of the text, so the
// cost of a question does not grow with the length of the list.

class TTextArea;

namespace TextAreaAccessible {

// Makes text areas answer with this interface; once per program.
void InstallFactory();
// Tell listening screen readers about the user's own edit (before it
// happens) and about the caret after a program change. Cheap when no screen
// reader listens.
void TextChanging(TTextArea *area, long position, bool inserting, const char *text, long length);
void CaretMoved(TTextArea *area);

}  // namespace TextAreaAccessible
