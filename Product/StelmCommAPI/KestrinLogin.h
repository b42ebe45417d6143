// The product database as the setup configured it for Kestrin: the data
// source, the login and its password, values of Kestrin's own MORL key that
// the installer's registry settings store writes.
#pragma once

#include <string>

namespace KestrinLogin {

struct Login {
    std::string dataSource;
    std::string userName;
    std::string password;
};

// The configured login. The password is the stored one deciphered, or the
// product's default password when none is stored or it cannot be read; it is
// never logged.
Login Configured();

// The ODBC connection string of a login, each value quoted as ODBC quotes it.
std::string ConnectionString(const Login& login);

} // namespace KestrinLogin
