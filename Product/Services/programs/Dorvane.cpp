/*
 * Dorvane: an -i/-u service that only waits until stopped.
 */
#include "ServiceProgram.h"

int main(int argc, char** argv)
{
    return RunServiceProgram({"Dorvane", "Dorvane", false, "", "", "", 0, {}}, argc, argv);
}
