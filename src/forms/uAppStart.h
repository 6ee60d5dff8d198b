#pragma once
// The start sequence: the program's windows, created in their order.

namespace AppStart {
// Creates the main window, the progress window, the result window, the
// picker and the Delete Emails dialog; none is shown.
void CreateForms();
// Frees them again (the program's end, and between tests).
void DestroyForms();
} // namespace AppStart
