// The Zarn MORL service: serves the Kestrin calls of other machines' clients
// for this machine (its registry and its product database) on its prefix's
// own loopback address.
#include "KestrinRemote.h"
#include "ServiceProgram.h"

namespace {

void Run(const std::function<bool()>& stop, int listener)
{
    AcceptUntilStopped(listener, stop, KestrinRemote::ServeConnection);
}

} // namespace

int main(int argc, char** argv)
{
    return RunServiceProgram({"ZarnMorlService", "Zarn MORL Service", true, "{16CBBE9D-E79B-459A-B23E-8AD8EF59FA4C}",
                              "{76D2EEDC-0F1E-4816-A770-18443299F2F5}", "ZarnMorl Class", KestrinRemote::kServicePort,
                              Run},
                             argc, argv);
}
