// Linux: the run of quillon-sim in mount and user namespaces of its own,
// kept apart from the adapters by the kernel rather than by the
// environment.
#ifndef RUNNER_RUN_NAMESPACE_H
#define RUNNER_RUN_NAMESPACE_H

// Puts the calling process, and so every program it starts, in a mount
// namespace of its own in which
//  - the simulated libraries of sim_folder (and those of the other
//    architectures beside it, lib/*/quillon-sim) stand in place of every
//    copy of the platform's libraries that the loader could find: its
//    cache, its default folders and the multiarch folders;
//  - /dev holds what it held, less the USB device nodes (bus/usb, usb/),
//    hidraw*, ttyUSB*, ttyACM* and serial/, and with the run's mark
//    (sim_run_marker);
// and then in a user namespace of its own, which locks those mounts and
// maps the caller's own ids, so that nothing in the run, root or setuid
// programs included, can undo them or gain a privilege it did not have.
// Returns 0, or -1 after one line on standard error that names the step
// the kernel refused.
int run_apart(const char *sim_folder);

#endif
