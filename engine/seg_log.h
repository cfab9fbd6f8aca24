// The engine's progress lines ("===Full Process===", "Watershed .....",
// "NbBasins : ...", the solver's and the flow's lines, "Refine colours N"):
// every line the engine prints goes through here, to standard output, in
// the order and with the flushes it always had, so that a caller reading the
// output (the window's console, the batch tool's log, scripts) sees exactly
// the same bytes.
//
// Not thread-safe beyond what stdio is: the engine logs from the thread that
// runs the request, never from a worker or a preparation.
#pragma once

// Formats like printf and writes to standard output.
void seg_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Pushes what was logged so far out, before a step that takes time, so that
// a watcher sees "Watershed ....." while the watershed runs.
void seg_log_flush();
