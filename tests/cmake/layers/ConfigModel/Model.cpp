// Returns 1 on every call, takes no arguments and touches no state.
int QuarvelModel() { return 1; }
