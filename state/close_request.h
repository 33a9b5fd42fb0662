// Whether the show has been asked to close while a long task runs (a folder of thousands of
// files scanned, a long list of tracks that do not open tried): a signal or the window's close
// box has left WM_CLOSE (or WM_QUIT) waiting in the message queue. Such a task stops where it is
// and leaves the rest to the message loop, which ends the show its usual way.
// Inside a task's loop it looks at most every 20 ms (false in between); with `look_now` it looks
// at once. It takes no message out of the queue.
// Depends on the platform's message queue.
#pragma once

bool close_requested(bool look_now = false);
