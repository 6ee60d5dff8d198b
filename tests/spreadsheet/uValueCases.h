#pragma once
// The value model as one table: a stored number under a number format, and
// the text its cell gives in the 1900 and in the 1904 date system. The
// fixture script tests/fixtures/spreadsheet/make_real.py reads this table to
// write the same values into real workbooks, so the functions and the readers
// are tested on the same cases. One case a line, in this form.

struct TValueCase
{
    const char *What;
    double Value;
    int NumFmtId;      // a built-in format's id, or 164 and up for Code
    const char *Code;  // the custom format's code; "" for a built-in one
    const char *Text1900;
    const char *Text1904;
};

inline const TValueCase ValueCases[] = {
    // clang-format off
    {"general whole", 12345, 0, "", "12345", "12345"},
    {"general fraction", 1.5, 0, "", "1.5", "1.5"},
    {"general negative", -0.25, 0, "", "-0.25", "-0.25"},
    {"general large", 123456789012345678.0, 0, "", "1.23456789012346E+17", "1.23456789012346E+17"},
    {"percent shows the number", 0.5, 10, "", "0.5", "0.5"},
    {"built-in date", 45021, 14, "", "2023-04-05", "2027-04-06"},
    {"iso date", 43559, 164, "yyyy-mm-dd", "2019-04-04", "2023-04-05"},
    {"date zero", 0, 14, "", "1900-01-00", "1904-01-01"},
    {"date one", 1, 14, "", "1900-01-01", "1904-01-02"},
    {"false leap day", 60, 14, "", "1900-02-29", "1904-03-01"},
    {"negative date", -1, 14, "", "-1", "-1"},
    {"negative time", -0.5, 21, "", "-0.5", "-0.5"},
    {"date and time", 45021.75, 22, "", "2023-04-05 18:00:00", "2027-04-06 18:00:00"},
    {"date time zero", 0, 22, "", "1900-01-00 00:00:00", "1904-01-01 00:00:00"},
    {"time of day", 0.75, 21, "", "18:00:00", "18:00:00"},
    {"time of a later day", 1.5, 21, "", "12:00:00", "12:00:00"},
    {"time zero", 0, 21, "", "00:00:00", "00:00:00"},
    {"elapsed hours built in", 1.5, 46, "", "36:00:00", "36:00:00"},
    {"elapsed hours", 1.5, 165, "[h]:mm:ss", "36:00:00", "36:00:00"},
    {"elapsed hours, hundredths", 1.50001, 166, "[h]:mm:ss.00", "36:00:00.86", "36:00:00.86"},
    {"elapsed minutes", 1.5, 167, "[mm]:ss", "2160:00", "2160:00"},
    {"elapsed seconds", 1.5, 168, "[ss]", "129600", "129600"},
    {"elapsed under a day", 0.25, 46, "", "6:00:00", "6:00:00"},
    {"minutes and tenths", 0.5000173611111111, 47, "", "12:00:01.5", "12:00:01.5"},
    {"past the calendar", 2958466, 14, "", "2958466", "2958466"},
    // clang-format on
};

// The other kinds of stored value: the cell type (t="b", "e", "str", "s",
// "inlineStr" in a .xlsx), what is stored, and the text of the cell, the same
// in both date systems.
struct TStoredCase
{
    const char *What;
    const char *Type;
    const char *Stored;
    const char *Text;
};

inline const TStoredCase StoredCases[] = {
    // clang-format off
    {"boolean true", "b", "1", "TRUE"},
    {"boolean false", "b", "0", "FALSE"},
    {"error division", "e", "#DIV/0!", "#DIV/0!"},
    {"error not available", "e", "#N/A", "#N/A"},
    {"formula text", "str", "a@example.com", "a@example.com"},
    {"formula empty text", "str", "", ""},
    {"shared text", "s", "b@example.com", "b@example.com"},
    {"inline text", "inlineStr", "c@example.com", "c@example.com"},
    // clang-format on
};
