// The database set-up's log: ZarnInstallDatabase.log in the user's private
// temporary folder. Lines never hold a password, a key or a cipher text.
#pragma once

void DatabaseLog(const char* line);
