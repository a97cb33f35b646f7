#pragma once
// Enter on a focused push button clicks it, as Space does, in every window
// (Qt does so only in dialogs, for their default button).

// Installs the filter on the application, once.
void ClickPushButtonsOnEnter();
