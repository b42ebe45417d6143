#include "ServiceProgram.h"

int main(int argc, char** argv)
{
    return RunServiceProgram({"ZarnCollector", "Zarn Collector", false, "", "", "", {}}, argc, argv);
}
