/*
 * Brantock as a COM server: /service registers it, with one identifier as both class and AppID;
 * with no port and no run function it only waits until stopped.
 */
#include "ServiceProgram.h"

int main(int argc, char** argv)
{
    return RunServiceProgram({"Brantock",
                              "Brantock",
                              true,
                              "{D839D228-0EC9-4A0E-AEB0-CCF31FE68F9F}",
                              "{D839D228-0EC9-4A0E-AEB0-CCF31FE68F9F}",
                              "Brantock Class",
                              0,
                              {}},
                             argc, argv);
}
