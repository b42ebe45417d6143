// What the end-to-end test and the start-up benchmark look at, switched on
// by the environment: QUARVEL_TEST_HOOKS=<folder> keeps a screenshot and the
// widget tree there once the window shows, logs each bring-to-front, and
// exits through File > Exit when <folder>/exit appears; QUARVEL_EXIT_ON_SHOW=1
// prints the moment the window first shows and ends the program.
#pragma once

class CQtMainWindow;

namespace QtTestHooks {
void Install(CQtMainWindow& window);
} // namespace QtTestHooks
