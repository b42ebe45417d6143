/*
 * Records an instance's host:port in the instance map file, and lists the plain rules behind each
 * engine's translation rules.
 */
#include "OdbcTestSeam.h"

#include "OdbcEnvironment.h"
#include "OdbcIni.h"

namespace OdbcEnvironment {

bool SetInstance(const std::string& instance, const std::string& host, int port)
{
    // An empty name or host, or a port outside 1 to 65535, is refused before the file is read.
    if (instance.empty() || host.empty() || port <= 0 || port > 65535)
        return false;
    OdbcIni::File map = OdbcIni::Read(InstanceMapPath());
    map.Add("Instances").Set(instance, host + ":" + std::to_string(port));
    return OdbcIni::Write(InstanceMapPath(), map);
}

} // namespace OdbcEnvironment

namespace OdbcTranslate {

namespace {

std::vector<Rule> Listed(Engine engine)
{
    std::vector<Rule> rules;
    for (const RuleImpl& r : RulesOf(engine))
        rules.push_back(r.rule);
    return rules;
}

} // namespace

const std::vector<Rule>& PostgreSqlRules()
{
    // Built once, on the first call; every later call returns the same vector.
    static const std::vector<Rule> rules = Listed(Engine::PostgreSql);
    return rules;
}

const std::vector<Rule>& SqliteRules()
{
    static const std::vector<Rule> rules = Listed(Engine::Sqlite);
    return rules;
}

} // namespace OdbcTranslate
