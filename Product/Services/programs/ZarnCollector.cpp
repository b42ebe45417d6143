/*
 * Zarn Collector: an -i/-u service with no port that only waits until stopped.
 */
#include "ServiceProgram.h"

int main(int argc, char** argv)
{
    return RunServiceProgram({"ZarnCollector", "Zarn Collector", false, "", "", "", 0, {}}, argc, argv);
}
