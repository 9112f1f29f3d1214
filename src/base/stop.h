// The signals that end a follow (SIGTERM, SIGINT, SIGHUP): caught, so that the match being
// handled is finished and the position saved before the run ends. The handler only records
// the stop request and wakes the wait; where a system runs such a handler on a thread of its
// own (Windows does for Ctrl+C), it must do no more, so that the run stays one thread.
#pragma once

// Catches the three signals from now on. Until it is called, stopasked() stays false.
void catchstop();
// The signal that asked the run to end, or 0.
int stopasked();
// A descriptor that becomes readable when a stop is asked: a wait can include it.
int stopfd();
