// Reading the simulators' settings from the environment, as UTF-8 text on
// every system.
#ifndef SIM_ENVIRONMENT_H
#define SIM_ENVIRONMENT_H

// Returns the value of an environment variable as UTF-8 text, or nullptr
// when it is unset or empty, or sim_unreadable when it is set but cannot be
// read whole (on Windows, 32,768 UTF-16 units or more). As with getenv, the
// text may be overwritten by the next call.
const char *sim_getenv(const char *name);

// What sim_getenv returns for a value that cannot be read whole: the
// setting is refused, never taken as unset or cut short.
extern const char sim_unreadable[];

#endif
