// Returns 3 on every call, takes no arguments and touches no state.
int QuarvelViews() { return 3; }
