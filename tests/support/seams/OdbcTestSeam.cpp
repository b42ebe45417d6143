#include "OdbcTestSeam.h"

#include "OdbcEnvironment.h"
#include "OdbcIni.h"

namespace OdbcEnvironment {

bool SetInstance(const std::string& instance, const std::string& host, int port)
{
    if (instance.empty() || host.empty() || port <= 0 || port > 65535)
        return false;
    OdbcIni::File map = OdbcIni::Read(InstanceMapPath());
    map.Add("Instances").Set(instance, host + ":" + std::to_string(port));
    return OdbcIni::Write(InstanceMapPath(), map);
}

} // namespace OdbcEnvironment
