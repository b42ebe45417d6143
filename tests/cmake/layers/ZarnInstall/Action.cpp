// Returns 2 on every call, takes no arguments and touches no state.
int InstallAction() { return 2; }
