// The reg program as a function: its source with main named ZarnRegMain.
#define main ZarnRegMain
#include "../../../../tools/reg/RegTool.cpp"
