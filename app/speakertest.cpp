#include "app/unit1.h"

// The loudspeaker test and its banner.

void TForm1::Button5Click() {}

void TForm1::DrawBanner() {}
