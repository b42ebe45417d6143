// A small ODBC query runner: one statement with bound parameters, every
// column read whole. Free of the class-library headers.
#pragma once

#include <string>
#include <vector>

namespace KestrinOdbc {

enum Result { OK, CONNECT_FAILED, QUERY_FAILED, INTERNAL_ERROR };
enum ColumnKind { NUMBER, TEXT, BINARY };

struct Param {
    bool number;
    std::string text;
    long long value;
};

// One column of a fetched row; NULL reads as 0 or empty.
struct Cell {
    long long number = 0;
    std::string data;
};

Result Query(const std::string& connect, const std::string& sql, const std::vector<Param>& params,
             const std::vector<ColumnKind>& columns, std::vector<std::vector<Cell>>& rows);

} // namespace KestrinOdbc
