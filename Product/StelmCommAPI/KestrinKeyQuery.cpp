/*
 * Turns a KeyObject filter into a parameterised SELECT on the GENERALKEY table and the rows it
 * returns back into KeyObjects. BuildConditions chooses the conditions, SelectorCondition maps
 * each query selector to a column and the filter's value for it, and QueryGeneralKeys joins them
 * with AND as placeholders, runs the statement through KestrinOdbc::Query and copies the sixteen
 * cells of each row back by position.
 */
#include "KestrinKeyQuery.h"

#include <string>

#include "KestrinOdbc.h"

namespace {

// A column and the value bound to its placeholder; values never enter the SQL text.
struct Condition {
    const char* column;
    KestrinOdbc::Param param;
};

// Text binds the string with the flag false; Number binds the integer with the flag true.
Condition Text(const char* column, const std::string& value)
{
    return {column, {false, value, 0}};
}

Condition Number(const char* column, long long value)
{
    return {column, {true, std::string(), value}};
}

// The column and value a query selector compares; false for a byte that is
// not a selector.
bool SelectorCondition(const Kestrin::KeyObject& f, uint8_t selector, Condition& c)
{
    switch (selector) {
    case Kestrin::SELECT_KEYINJ:
        c = Text("KEYINJ", f.keyInj);
        return true;
    case Kestrin::SELECT_KEYCHK:
        c = Text("KEYCHK", f.keyChk);
        return true;
    case Kestrin::SELECT_KEYHOLD:
        c = Text("KEYHOLD", f.keyHold);
        return true;
    case Kestrin::SELECT_KEYGEN:
        c = Text("KEYGEN", f.keyGen);
        return true;
    case Kestrin::SELECT_ENTDATE:
        c = Text("ENTDATE", f.entDate);
        return true;
    case Kestrin::SELECT_KEYVER:
        c = Text("KEYVER", f.keyVer);
        return true;
    case Kestrin::SELECT_EXPDATE:
        c = Text("EXPDATE", f.expDate);
        return true;
    case Kestrin::SELECT_COMMENT:
        c = Text("COMMENT", f.comment);
        return true;
    case Kestrin::SELECT_KEYIDENT:
        c = Text("KEYIDENT", f.keyIdent);
        return true;
    case Kestrin::SELECT_KEYXFORM:
        c = Text("KEYXFORM", f.keyXform);
        return true;
    // Only ZARNVERSION compares as a number; KEYBLOB and RECORDVERSION have no selector, and
    // KEYNUM is handled by BuildConditions.
    case Kestrin::SELECT_ZARNVERSION:
        c = Number("ZARNVERSION", f.zarnVersion);
        return true;
    case Kestrin::SELECT_KEKCV:
        c = Text("KEKCV", f.kekcv);
        return true;
    case Kestrin::SELECT_KEYPATH:
        c = Text("KEYPATH", f.keyPath);
        return true;
    default:
        return false;
    }
}

// By precedence: a nonzero keyNum alone selects and ignores everything else; else a nonempty query
// string lists selectors byte by byte, each comparing its member even when empty, and one unknown
// byte fails the whole filter; else every nonempty text member becomes a condition.
bool BuildConditions(const Kestrin::KeyObject& f, std::vector<Condition>& conditions)
{
    using namespace Kestrin;
    if (f.keyNum != 0) {
        conditions.push_back(Number("KEYNUM", f.keyNum));
        return true;
    }
    if (!f.query.empty()) {
        for (char selector : f.query) {
            Condition c;
            if (!SelectorCondition(f, static_cast<uint8_t>(selector), c))
                return false;
            conditions.push_back(c);
        }
        return true;
    }
    // ZARNVERSION is not among these, so a plain filter never filters by version, and a filter
    // with every member empty gives no WHERE clause and so every row.
    const uint8_t textSelectors[] = {SELECT_KEYINJ,  SELECT_KEYCHK,  SELECT_KEYHOLD,  SELECT_KEYGEN,
                                     SELECT_ENTDATE, SELECT_KEYVER,  SELECT_EXPDATE,  SELECT_COMMENT,
                                     SELECT_KEYIDENT, SELECT_KEYXFORM, SELECT_KEKCV, SELECT_KEYPATH};
    for (uint8_t s : textSelectors) {
        Condition c;
        // The result is ignored because each of these bytes is a known selector.
        SelectorCondition(f, s, c);
        if (!c.param.text.empty())
            conditions.push_back(c);
    }
    return true;
}

} // namespace

MorlApiStatus QueryGeneralKeys(const std::string& connect, const Kestrin::KeyObject& filter,
                               std::vector<Kestrin::KeyObject>& objects)
{
    using namespace KestrinOdbc;
    objects.clear();
    std::vector<Condition> conditions;
    if (!BuildConditions(filter, conditions))
        return MORL_PARAMETER_INVALID;

    std::string sql = "SELECT KEYNUM, KEYINJ, KEYCHK, KEYBLOB, KEYHOLD, KEYGEN, ENTDATE, KEYVER, EXPDATE, COMMENT, "
                      "KEYIDENT, KEYXFORM, ZARNVERSION, RECORDVERSION, KEKCV, KEYPATH FROM GENERALKEY";
    std::vector<Param> params;
    for (size_t i = 0; i < conditions.size(); ++i) {
        // Two conditions give " WHERE KEYINJ = ? AND KEKCV = ?", and params holds their values in
        // the same order.
        sql += std::string(i == 0 ? " WHERE " : " AND ") + conditions[i].column + " = ?";
        params.push_back(conditions[i].param);
    }
    sql += " ORDER BY KEYNUM";
    // One kind per selected column, in the SELECT's order; the copy below reads the cells by these
    // positions.
    const std::vector<ColumnKind> columns = {NUMBER, TEXT, TEXT, BINARY, TEXT,   TEXT,   TEXT, TEXT,
                                             TEXT,   TEXT, TEXT, TEXT,   NUMBER, NUMBER, TEXT, TEXT};
    std::vector<std::vector<Cell>> rows;
    switch (Query(connect, sql, params, columns, rows)) {
    case OK:
        break;
    case CONNECT_FAILED:
        return MORL_DATABASE_OPEN_FAILED;
    case QUERY_FAILED:
        return MORL_DATABASE_ERROR;
    // Any other result of Query becomes an internal database error.
    default:
        return MORL_DATABASE_INTERNAL_ERROR;
    }
    for (const std::vector<Cell>& r : rows) {
        Kestrin::KeyObject o;
        o.keyNum = r[0].number;
        o.keyInj = r[1].data;
        o.keyChk = r[2].data;
        o.keyBlob = r[3].data;
        o.keyHold = r[4].data;
        o.keyGen = r[5].data;
        o.entDate = r[6].data;
        o.keyVer = r[7].data;
        o.expDate = r[8].data;
        o.comment = r[9].data;
        o.keyIdent = r[10].data;
        o.keyXform = r[11].data;
        // The two version columns are narrowed to 32 bits.
        o.zarnVersion = static_cast<uint32_t>(r[12].number);
        o.recordVersion = static_cast<uint32_t>(r[13].number);
        o.kekcv = r[14].data;
        o.keyPath = r[15].data;
        objects.push_back(o);
    }
    // An empty result has its own status, apart from a failed query.
    return objects.empty() ? MORL_NO_OBJECT_FOUND : MORL_SUCCESS;
}
