#pragma once
// The program's three windows, created in this order at start-up.

class TForm1;
class TForm1a;
class TForm1tongenerator;

extern TForm1 *Form1;
extern TForm1a *Form1a;
extern TForm1tongenerator *Form1tongenerator;

// Creates the start window, the pitch-grid window and the generator window in
// this order (their creation handlers run); sound goes where the services say.
void CreateForms();
// Destroys them at program end; the pitch-grid window saves its settings.
void DestroyForms();
