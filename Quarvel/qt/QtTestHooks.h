// What the end-to-end test and the start-up benchmark look at, switched on
// by the environment: QUARVEL_TEST_HOOKS=<folder> keeps a screenshot and the
// widget tree there once the window shows, logs each bring-to-front, and
// opens the configurations QUARVEL_TEST_OPEN names (";"-separated) through
// File > Open and keeps a screenshot of each, exits through File > Exit when
// <folder>/exit appears; QUARVEL_EXIT_ON_SHOW=1
// prints the moment the window first shows ("shown") and the moment the
// start's work after the first paint is done ("started"), then ends the
// program.
#pragma once

class CQtMainWindow;

namespace QtTestHooks {
void Install(CQtMainWindow& window);
// Before the start-up, with QUARVEL_TEST_HOOKS set: each message box is
// noted in events.txt ("message: caption: text"), kept as message-<n>.png
// and answered with its default button, so a box that ends the start-up
// does not wait for a user who is not there.
void InstallMessageHook();
} // namespace QtTestHooks
