#pragma once

// The pause hand-off: the command interpreter's "pause" where it has one
// (Windows), else the same question asked here; either waits for a key when
// a person is there. Standard output is flushed first, so that what the
// program wrote comes before the question.
void pause_handoff();

// Whether the console that shows standard output closes as this program
// ends, taking what it showed with it: a console of the program's own,
// shown in a window, as a double click in Explorer gives it. Never at a
// command prompt, in a redirect, or where no one can see the console.
bool console_closes_on_exit();
