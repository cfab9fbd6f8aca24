// What the process asks of the toolkit before it starts: called by the
// application object (and by programs that show the window, like the
// benchmarks) before the toolkit initialises its display connection.
//
// The window draws with the toolkit's software renderer only; it never needs
// OpenGL. Left to itself the toolkit's display layer probes OpenGL at start
// and so maps a whole GL driver (tens of megabytes resident under a software
// renderer). The probe is turned off unless the user's environment already
// says otherwise.
#pragma once

void PrepareToolkit();
