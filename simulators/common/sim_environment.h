// Reading the simulators' settings from the environment, as UTF-8 text on
// every system.
#ifndef SIM_ENVIRONMENT_H
#define SIM_ENVIRONMENT_H

// Returns the value of an environment variable as UTF-8 text, or nullptr
// when it is unset or empty. As with getenv, the text may be overwritten by
// the next call.
const char *sim_getenv(const char *name);

#endif
