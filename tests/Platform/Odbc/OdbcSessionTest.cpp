// The one ODBC connection of the stand-ins, on SQLite: prepared statements
// with bound values read back whole, the two forms of its errors, and a
// read-only connection that streams.
#include "OdbcSession.h"

#include <gtest/gtest.h>

#include "OdbcEnvironment.h"
#include "TestPrefix.h"

namespace {

using OdbcSession::Kind;
using OdbcSession::Value;

class OdbcSessionTest : public PrefixTest {
protected:
    // Builds a connection string naming the kAccessDriver driver and a session.db file inside the
    // test's PrefixDir, so each test starts with its own database file.
    std::string Connect() const
    {
        return std::string("DRIVER={") + OdbcEnvironment::kAccessDriver + "};Database=" + PrefixDir() + "/session.db";
    }
    // Builds a non-null Value that carries the given bytes. A default-constructed Value is what
    // these tests pass as NULL.
    static Value Bytes(const std::string& bytes)
    {
        Value v;
        v.isNull = false;
        v.bytes = bytes;
        return v;
    }
};

TEST_F(OdbcSessionTest, BoundRowsReadBackWholeOnOneConnection)
{
    OdbcSession::Connection c;
    std::string error;
    ASSERT_TRUE(c.Open(Connect(), OdbcSession::Options{}, error)) << error;
    EXPECT_EQ(c.GetEngine(), OdbcSession::Engine::Sqlite);
    ASSERT_TRUE(c.Execute("CREATE TABLE t (n INTEGER, s VARCHAR(20), b BLOB)", 0, nullptr, nullptr, error)) << error;
    auto insert = c.NewStatement(error);
    ASSERT_TRUE(insert && insert->Prepare("INSERT INTO t VALUES (?, ?, ?)", error)) << error;
    // Binaries of changing lengths and a NULL between them: each row keeps
    // its own length (the parameter binds again when the length changes).
    const std::vector<std::string> blobs = {std::string(5000, 'x'), "", std::string(3, '\0'), "ab"};
    for (size_t i = 0; i < blobs.size(); ++i) {
        Value n;
        n.isNull = false;
        n.number = static_cast<int64_t>(i);
        Value blob = i == 1 ? Value() : Bytes(blobs[i]);
        ASSERT_TRUE(insert->Execute({Kind::Int32, Kind::Text, Kind::Binary},
                                    {n, Bytes("row " + std::to_string(i)), blob}, nullptr, error))
            << error;
    }
    auto select = c.NewStatement(error);
    ASSERT_TRUE(select && select->ExecDirect("SELECT n, s, b FROM t ORDER BY n", error)) << error;
    for (size_t i = 0; i < blobs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(select->Fetch(error)) << error;
        Value n, s, b;
        // Statement columns are numbered from 1 here, in SELECT order.
        ASSERT_TRUE(select->Get(1, Kind::Int32, n, error) && select->Get(2, Kind::Text, s, error)
                    && select->Get(3, Kind::Binary, b, error))
            << error;
        EXPECT_EQ(n.number, static_cast<int64_t>(i));
        EXPECT_EQ(s.bytes, "row " + std::to_string(i));
        EXPECT_EQ(b.isNull, i == 1);
        EXPECT_EQ(b.bytes, i == 1 ? std::string() : blobs[i]);
    }
    // Running past the last row returns false with an empty error. That is how the end of rows is
    // told apart from a failure.
    EXPECT_FALSE(select->Fetch(error));
    EXPECT_EQ(error, "");
    // The same connection runs the ADO-shaped statements.
    std::unique_ptr<OdbcSession::Result> result;
    ASSERT_TRUE(c.Execute("SELECT COUNT(*) FROM t", 0, nullptr, &result, error)) << error;
    std::string text;
    bool isNull = true;
    // Result columns are numbered from 0 and read as text, so the single COUNT(*) column reads "4"
    // for the four inserted rows.
    ASSERT_TRUE(result && result->Fetch(error) && result->Get(0, text, isNull, error)) << error;
    EXPECT_EQ(text, "4");
}

TEST_F(OdbcSessionTest, ErrorsCarryTheirStatesOnlyWhenAsked)
{
    // Each option is tried on a fresh connection and statement.
    for (const bool withStates : {false, true}) {
        SCOPED_TRACE(withStates);
        OdbcSession::Options options;
        options.withStates = withStates;
        OdbcSession::Connection c;
        std::string error;
        ASSERT_TRUE(c.Open(Connect(), options, error)) << error;
        auto s = c.NewStatement(error);
        ASSERT_TRUE(s);
        EXPECT_FALSE(s->ExecDirect("SELECT * FROM no_such_table", error));
        EXPECT_NE(error.find("no_such_table"), std::string::npos) << error;
        // "HY000: ..." with states; the driver's message alone without.
        EXPECT_EQ(error.size() > 7 && error[5] == ':' && error[6] == ' ', withStates) << error;
    }
    // A data source that does not exist is refused, whatever is asked.
    OdbcSession::Connection none;
    std::string error;
    // A DSN that does not exist fails with the IM002 state in the message, and the connection
    // stays closed.
    EXPECT_FALSE(none.Open("DSN=NoSuchSource", OdbcSession::Options{.withStates = true}, error));
    EXPECT_NE(error.find("IM002"), std::string::npos) << error;
    EXPECT_FALSE(none.IsOpen());
}

TEST_F(OdbcSessionTest, AReadOnlyConnectionReadsWhatAnotherWrote)
{
    std::string error;
    OdbcSession::Connection writer;
    ASSERT_TRUE(writer.Open(Connect(), OdbcSession::Options{}, error)) << error;
    ASSERT_TRUE(writer.Execute("CREATE TABLE r (n INTEGER)", 0, nullptr, nullptr, error)) << error;
    ASSERT_TRUE(writer.Execute("INSERT INTO r VALUES (1), (2), (3)", 0, nullptr, nullptr, error)) << error;
    OdbcSession::Connection reader;
    // A second, read-only connection to the same file sees the rows the first one wrote.
    ASSERT_TRUE(reader.Open(Connect(), OdbcSession::Options{.readOnly = true}, error)) << error;
    auto s = reader.NewStatement(error);
    ASSERT_TRUE(s && s->ExecDirect("SELECT n FROM r ORDER BY n", error)) << error;
    int64_t sum = 0;
    Value v;
    // The loop ends at the last row with an empty error, or on a failed Fetch or Get with the
    // error set. The check below tells these apart, and 1+2+3 gives 6.
    while (s->Fetch(error) && s->Get(1, Kind::Int32, v, error))
        sum += v.number;
    EXPECT_EQ(error, "");
    EXPECT_EQ(sum, 6);
}

} // namespace
