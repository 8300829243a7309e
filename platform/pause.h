#pragma once

// The pause hand-off: the console is handed to the command interpreter's
// "pause", which asks for a key and waits for it when a person is there.
// Standard output is flushed first, so that what the program wrote comes
// before the question.
void pause_handoff();
