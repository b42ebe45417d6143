// Writing the setup's support files at build time.
#pragma once

#include <string>
#include <vector>

namespace SetupFiles {

bool WriteText(const std::string& path, const std::string& text);
// A SQLite database made by the statements in one transaction, written
// beside the path and renamed into place: a failure leaves no file.
bool WriteDatabase(const std::string& path, const std::vector<std::string>& statements);

} // namespace SetupFiles
