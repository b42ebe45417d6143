/*
 * Loads prepared test modules through CApplicationQuery and checks the configuration each one
 * reports. Each module must be mapped while its query lives and unmapped once the query is gone,
 * on success and on every failure. Load and lookup failures throw the query's own exception
 * subclasses, while configuration errors arrive as API exceptions. A response field or
 * configuration still held after the query ends keeps its module mapped.
 */
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ApplicationQuery.h"
#include "TestPrefix.h"
#include "ZarnErrors.h"
#include "ZarnPrefix.h"

using VantrellZarn::CApplicationQuery;
using VantrellZarn::CZarnApiException;

using ztest::IsMapped;
using ztest::Module;

namespace {

// Collects a map's keys and also asserts that every value stored with them is null.
std::set<std::string> Keys(const CMapStringToPtr& map)
{
    std::set<std::string> keys;
    POSITION pos = map.GetStartPosition();
    while (pos) {
        CString key;
        void* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        EXPECT_EQ(value, nullptr);
        keys.insert(key.str());
    }
    return keys;
}

using Fields = std::vector<std::pair<std::string, int>>;

// Walks the response fields from position 1 until the position returns to 0 or an empty holder
// comes back.
Fields ResponseFields(const CApplicationConfiguration& config)
{
    Fields fields;
    int p = 1;
    while (p != 0) {
        CRCPtr<CAppResponseField> field = config.GetNextResponseField(p);
        if (!field.Get())
            break;
        fields.emplace_back(field->m_strName.str(), field->m_nType);
    }
    return fields;
}

struct Answer {
    const char* file;
    const char* version;
    bool noQuery;
    bool production;
    bool final;
    std::set<std::string> crypto;
    std::set<std::string> readers;
    Fields fields;
};

// All 3.x test modules report these same three fields.
const Fields k3xFields = {{"Field1", 0}, {"Field2", 3}, {"Field3", 1}};

TEST(ApplicationQuery, EachModuleVersionAnswers)
{
    // Version 1.0 modules, including the one whose version text is empty, count as no-query and
    // report an empty configuration. Only 3.x modules report response fields.
    const Answer answers[] = {
        {"AppVersion10.dll", "1.0", true, false, false, {}, {}, {}},
        {"AppEmptyVersion.dll", "1.0", true, false, false, {}, {}, {}},
        {"AppVersion11.dll", "1.1", false, true, true, {"HSM1", "HSM2"}, {"Reader A", "Reader B"}, {}},
        {"AppVersion12.dll", "1.2", false, false, false, {"HSM1"}, {}, {}},
        {"AppVersion30.dll", "3.0", false, true, true, {"HSM-A", "EZIRK"}, {"Reader 1", "Reader 2"}, k3xFields},
        {"AppVersion31.dll", "3.1", false, true, true, {"HSM-A", "EZIRK"}, {"Reader 1", "Reader 2"}, k3xFields},
        {"AppVersion32.dll", "3.2", false, true, true, {"HSM-A", "EZIRK"}, {"Reader 1", "Reader 2"}, k3xFields},
        {"AppVersion33.dll", "3.3", false, true, true, {"HSM-A", "EZIRK"}, {"Reader 1", "Reader 2"}, k3xFields},
        {"AppWithDependency.dll", "3.0", false, false, false, {"HSM-FROM-HELPER"}, {}, {}},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.file);
        const std::string path = Module(a.file);
        {
            // The inner block ends the query's life before the unmap check below.
            CApplicationQuery query(path.c_str());
            EXPECT_TRUE(IsMapped(path));
            const CApplicationConfiguration& config = *query.GetConfiguration();
            std::string name = a.file;
            // The configuration name is the file name without its 4-character ".dll" suffix, for
            // example "AppVersion31".
            name.resize(name.size() - 4);
            EXPECT_EQ(query.GetFileName(), a.file);
            EXPECT_EQ(config.GetName(), name.c_str());
            EXPECT_EQ(config.GetVersion(), a.version);
            EXPECT_EQ(query.IsNoQuery(), a.noQuery);
            EXPECT_EQ(config.m_bProduction, a.production);
            EXPECT_EQ(config.m_bFinal, a.final);
            EXPECT_EQ(config.m_uReserved, 0u);
            EXPECT_EQ(Keys(config.m_mapCryptoDevices), a.crypto);
            EXPECT_EQ(Keys(config.m_mapKeyReaders), a.readers);
            // The shared name map must be exactly the union of the crypto devices and the key
            // readers.
            std::set<std::string> all = a.crypto;
            all.insert(a.readers.begin(), a.readers.end());
            EXPECT_EQ(Keys(config.m_mapAllResourceNames), all);
            EXPECT_EQ(ResponseFields(config), a.fields);
        }
        EXPECT_FALSE(IsMapped(path)) << "the module stayed loaded";
    }
    // The helper module that AppWithDependency pulled in must be unloaded as well.
    EXPECT_FALSE(IsMapped(Module("AppHelper.dll")));
}

enum class Kind { LoadLibraryFailed, UnknownVersion, NoQueryConfig, Api };

struct Failure {
    const char* file;
    Kind kind;
    const char* message; // of the query exception
    DWORD apiCode;
};

TEST(ApplicationQuery, FailuresUnloadTheModuleAndSayWhy)
{
    // Load failures carry the loader's error number in their message. The 2.0 version is rejected
    // because 2.x texts do not parse. API failures are checked by code only.
    const Failure failures[] = {
        {"NoSuchModule.dll", Kind::LoadLibraryFailed, "LoadLibrary returned error 126", 0},
        {"NotAModule.dll", Kind::LoadLibraryFailed, "LoadLibrary returned error 193", 0},
        {"AppMissingDependency.dll", Kind::LoadLibraryFailed, "LoadLibrary returned error 126", 0},
        {"AppUnknownVersion.dll", Kind::UnknownVersion, "The application version \"2.0\" is invalid.", 0},
        {"AppNoQueryConfig.dll", Kind::NoQueryConfig, "Unable to find QueryAppConfig() in AppNoQueryConfig.dll.", 0},
        {"AppNoQueryConfig11.dll", Kind::NoQueryConfig, "Unable to find QueryAppConfig() in AppNoQueryConfig11.dll.",
         0},
        {"AppDuplicateName.dll", Kind::Api, nullptr, 0x2221},
        {"AppReservedName.dll", Kind::Api, nullptr, 0x2222},
        {"AppReservedKeyReader.dll", Kind::Api, nullptr, 0x2222},
        {"AppReservedZirk.dll", Kind::Api, nullptr, 0x2222},
        // Thrown by the module's own code after it added response fields.
        {"AppThrowsAfterFields.dll", Kind::Api, nullptr, 0x2221},
        // An exception type of the module's own becomes an internal error.
        {"AppThrowsForeign.dll", Kind::Api, nullptr, 0x2000},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.file);
        const std::string path = Module(f.file);
        bool thrown = false;
        try {
            // Only the constructor runs, so any failure has to come from loading and querying.
            CApplicationQuery query(path.c_str());
        } catch (const CApplicationQuery::CApplicationQueryException& e) {
            thrown = true;
            EXPECT_EQ(e.m_strMessage, f.message);
            switch (f.kind) {
            case Kind::LoadLibraryFailed:
                // The dynamic_cast checks the concrete subclass behind the common query exception
                // base.
                EXPECT_NE(dynamic_cast<const CApplicationQuery::CLoadLibraryFailed*>(&e), nullptr);
                break;
            case Kind::UnknownVersion:
                EXPECT_NE(dynamic_cast<const CApplicationQuery::CUnknownVersion*>(&e), nullptr);
                break;
            case Kind::NoQueryConfig:
                EXPECT_NE(dynamic_cast<const CApplicationQuery::CNoQueryConfig*>(&e), nullptr);
                break;
            case Kind::Api:
                // Rows of this kind expect an API exception, so reaching this branch is a failure.
                ADD_FAILURE() << "expected an API exception";
            }
            EXPECT_FALSE(IsMapped(path));
        } catch (const CRCPtr<CZarnApiException>& e) {
            thrown = true;
            ASSERT_EQ(f.kind, Kind::Api);
            ASSERT_NE(e.Get(), nullptr);
            EXPECT_EQ(e->m_dwErrorCode, f.apiCode);
            EXPECT_FALSE(IsMapped(path));
            // The copy is ours: describing it after the unload is safe.
            const CString text = e->Describe();
            // The text starts with "Zarn API [0x00002222] ", which is 22 characters, so the
            // message must begin at index 22.
            EXPECT_EQ(text.Find(VantrellZarn::GetZarnApiErrorMessage(f.apiCode)), 22) << text.GetString();
            // The 0x2000 internal error wraps a foreign exception type, so it does not name the
            // configuration file.
            if (f.apiCode != 0x2000) {
                EXPECT_EQ(e->m_strFile, "CommonLib\\ApplicationConfiguration");
            }
        }
        EXPECT_TRUE(thrown);
        EXPECT_FALSE(IsMapped(path));
    }
}

TEST(ApplicationQuery, ReservedNameMessage)
{
    try {
        CApplicationQuery query(Module("AppReservedName.dll").c_str());
        FAIL() << "no exception";
    } catch (const CRCPtr<CZarnApiException>& e) {
        const std::string text = e->Describe().str();
        EXPECT_EQ(
            text.rfind("Zarn API [0x00002222] The device name is reserved. (CommonLib\\ApplicationConfiguration:", 0),
            0u)
            << text;
    }
}

// Releasing a field after the module is gone would run unloaded code, so a
// field or configuration still held when the query goes keeps the module.
TEST(ApplicationQuery, HoldersOutlivingTheQueryKeepTheModule)
{
    // Copies of their own, since they stay loaded in this process.
    ztest::TempDir dir;
    // Copies a module into a temporary folder under a new name. Its mapping then stays in this
    // process without touching the shared test modules.
    auto copy = [&](const char* from, const char* to) {
        std::ifstream in(Module(from), std::ios::binary);
        std::ofstream out(dir.path() + "/" + to, std::ios::binary);
        out << in.rdbuf();
        return dir.path() + "/" + to;
    };
    {
        const std::string path = copy("AppVersion33.dll", "HeldField.dll");
        CRCPtr<CAppResponseField> kept;
        {
            CApplicationQuery query(path.c_str());
            // Position 3 is the last of three fields, so p becomes 0.
            int p = 3;
            kept = query.GetConfiguration()->GetNextResponseField(p);
            EXPECT_EQ(p, 0);
        }
        // The held field keeps the module mapped after the query ends.
        EXPECT_TRUE(IsMapped(path));
        EXPECT_EQ(kept->m_strName, "Field3");
    }
    {
        const std::string path = copy("AppVersion31.dll", "HeldConfiguration.dll");
        CRCPtr<CApplicationConfiguration> kept;
        {
            CApplicationQuery query(path.c_str());
            kept = query.GetConfiguration();
        }
        EXPECT_TRUE(IsMapped(path));
        // The held configuration keeps the module mapped and still has its three fields.
        EXPECT_EQ(kept->m_arrResponseFields.GetSize(), 3);
    }
}

TEST(ApplicationQuery, FieldsReleasedBeforeTheQueryAreFine)
{
    const std::string path = Module("AppVersion32.dll");
    {
        CApplicationQuery query(path.c_str());
        int p = 2;
        CRCPtr<CAppResponseField> field = query.GetConfiguration()->GetNextResponseField(p);
        EXPECT_EQ(field->m_strName, "Field2");
        // From position 2, the call moves to position 3.
        EXPECT_EQ(p, 3);
        // The two holders are the local one and the configuration's array. Both are released
        // before the query ends, so the module can unload.
        EXPECT_EQ(field.UseCount(), 2);
    }
    EXPECT_FALSE(IsMapped(path));
}

class ApplicationQueryPaths : public PrefixTest {};

TEST_F(ApplicationQueryPaths, WindowsPathAndNameBeforeTheLastDot)
{
    // The fixture maps "C:\\" to a native folder, which lets a Windows path with backslashes reach
    // a real file.
    const std::string folder = ZarnPrefix::ToNative("C:\\") + "/Zarn";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    {
        std::ifstream in(Module("AppVersion11.dll"), std::ios::binary);
        std::ofstream out(folder + "/Pay.Card.dll", std::ios::binary);
        out << in.rdbuf();
    }
    {
        CApplicationQuery query("C:\\Zarn\\Pay.Card.dll");
        EXPECT_EQ(query.GetFileName(), "Pay.Card.dll");
        // The name is everything before the last dot, so "Pay.Card.dll" gives "Pay.Card".
        EXPECT_EQ(query.GetConfiguration()->GetName(), "Pay.Card");
        EXPECT_EQ(query.GetConfiguration()->GetVersion(), "1.1");
    }
    EXPECT_FALSE(IsMapped(folder + "/Pay.Card.dll"));
}

} // namespace
