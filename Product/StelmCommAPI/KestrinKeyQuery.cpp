#include "KestrinKeyQuery.h"

#include <string>

#include "KestrinOdbc.h"

namespace {

struct Condition {
    const char* column;
    KestrinOdbc::Param param;
};

Condition Text(const char* column, const CString& value)
{
    return {column, {false, value.str(), 0}};
}

Condition Number(const char* column, long long value)
{
    return {column, {true, std::string(), value}};
}

// The column and value a query selector compares; false for a byte that is
// not a selector.
bool SelectorCondition(const CGeneralObj& f, BYTE selector, Condition& c)
{
    switch (selector) {
    case QS_KEYINJ:
        c = Text("KEYINJ", f.KEYINJ);
        return true;
    case QS_KEYCHK:
        c = Text("KEYCHK", f.KEYCHK);
        return true;
    case QS_KEYHOLD:
        c = Text("KEYHOLD", f.KEYHOLD);
        return true;
    case QS_KEYGEN:
        c = Text("KEYGEN", f.KEYGEN);
        return true;
    case QS_ENTDATE:
        c = Text("ENTDATE", f.ENTDATE);
        return true;
    case QS_KEYVER:
        c = Text("KEYVER", f.KEYVER);
        return true;
    case QS_EXPDATE:
        c = Text("EXPDATE", f.EXPDATE);
        return true;
    case QS_COMMENT:
        c = Text("COMMENT", f.COMMENT);
        return true;
    case QS_KEYIDENT:
        c = Text("KEYIDENT", f.KEYIDENT);
        return true;
    case QS_KEYXFORM:
        c = Text("KEYXFORM", f.KEYXFORM);
        return true;
    case QS_ZarnVersion:
        c = Number("ZARNVERSION", f.ZarnVersion);
        return true;
    case QS_KEKCV:
        c = Text("KEKCV", f.KEKCV);
        return true;
    case QS_KeyPath:
        c = Text("KEYPATH", f.KeyPath);
        return true;
    default:
        return false;
    }
}

bool BuildConditions(const CGeneralObj& f, std::vector<Condition>& conditions)
{
    if (f.KEYNUM != 0) {
        conditions.push_back(Number("KEYNUM", f.KEYNUM));
        return true;
    }
    if (!f.Query.IsEmpty()) {
        for (INT_PTR i = 0; i < f.Query.GetSize(); ++i) {
            Condition c;
            if (!SelectorCondition(f, f.Query[i], c))
                return false;
            conditions.push_back(c);
        }
        return true;
    }
    const BYTE textSelectors[] = {QS_KEYINJ,  QS_KEYCHK,  QS_KEYHOLD,  QS_KEYGEN,   QS_ENTDATE, QS_KEYVER,
                                  QS_EXPDATE, QS_COMMENT, QS_KEYIDENT, QS_KEYXFORM, QS_KEKCV,   QS_KeyPath};
    for (BYTE s : textSelectors) {
        Condition c;
        SelectorCondition(f, s, c);
        if (!c.param.text.empty())
            conditions.push_back(c);
    }
    return true;
}

} // namespace

MorlApiStatus QueryGeneralKeys(const std::string& connect, const CGeneralObj& filter, std::vector<CGeneralObj>& objects)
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
        sql += std::string(i == 0 ? " WHERE " : " AND ") + conditions[i].column + " = ?";
        params.push_back(conditions[i].param);
    }
    sql += " ORDER BY KEYNUM";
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
    default:
        return MORL_DATABASE_INTERNAL_ERROR;
    }
    for (const std::vector<Cell>& r : rows) {
        CGeneralObj o;
        o.KEYNUM = r[0].number;
        o.KEYINJ = CString(r[1].data);
        o.KEYCHK = CString(r[2].data);
        o.KEYBLOB.vec().assign(r[3].data.begin(), r[3].data.end());
        o.KEYHOLD = CString(r[4].data);
        o.KEYGEN = CString(r[5].data);
        o.ENTDATE = CString(r[6].data);
        o.KEYVER = CString(r[7].data);
        o.EXPDATE = CString(r[8].data);
        o.COMMENT = CString(r[9].data);
        o.KEYIDENT = CString(r[10].data);
        o.KEYXFORM = CString(r[11].data);
        o.ZarnVersion = static_cast<DWORD>(r[12].number);
        o.RecordVersion = static_cast<DWORD>(r[13].number);
        o.KEKCV = CString(r[14].data);
        o.KeyPath = CString(r[15].data);
        objects.push_back(o);
    }
    return objects.empty() ? MORL_NO_OBJECT_FOUND : MORL_SUCCESS;
}
