#pragma once
// One line's change to the address list, as a filter run carries it from its
// worker through the hand-over to the list: the line goes with its break, or
// its text is replaced (by UTF-8 with LF breaks, so possibly by several lines).
// Index is a line of the list as it stood before the changes it is made with.

#include <QByteArray>

struct TLineEdit
{
    int Index;
    bool Replace = false;
    QByteArray Text = {};
};
