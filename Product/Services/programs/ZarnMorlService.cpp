#include "ServiceProgram.h"

int main(int argc, char** argv)
{
    return RunServiceProgram({"ZarnMorlService",
                              "Zarn MORL Service",
                              true,
                              "{16CBBE9D-E79B-459A-B23E-8AD8EF59FA4C}",
                              "{76D2EEDC-0F1E-4816-A770-18443299F2F5}",
                              "ZarnMorl Class",
                              0,
                              {}},
                             argc, argv);
}
