/*
 * quillon: core driver library for the Arrowdisk USB adapter and the
 * Arrowreel tape adapter behind it.
 *
 * A program opens the driver once, passes the handle to every tape
 * operation and closes it once. The tape operations return 1 when the call
 * went through and write a tape status through their second argument.
 */
#ifndef QUILLON_H
#define QUILLON_H

#include <stdint.h>

#if defined(_WIN32) && !defined(QUILLON_STATIC)
#ifdef QUILLON_BUILD
#define QUILLON_EXPORT __declspec(dllexport)
#else
#define QUILLON_EXPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define QUILLON_EXPORT __attribute__((visibility("default")))
#else
#define QUILLON_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An opened driver. Only the library looks inside it. */
typedef struct quill_driver quill_driver;

/* Tape status values the tape operations write. */
#define QUILL_TAPE_VERSION         1 /* tape firmware version this API speaks */
#define QUILL_TAPE_MOTOR_ON        8
#define QUILL_TAPE_MOTOR_OFF       9
#define QUILL_TAPE_WRONG_VERSION   246
#define QUILL_TAPE_EXTERNAL_BREAK  247
#define QUILL_TAPE_RECV_FAILED     248
#define QUILL_TAPE_SEND_FAILED     249
#define QUILL_TAPE_WRITE_STOPPED   250
#define QUILL_TAPE_NOT_ON_PLAY     251
#define QUILL_TAPE_NOT_ON_RECORD   252
#define QUILL_TAPE_NOT_CONFIGURED  253
#define QUILL_TAPE_DISCONNECTED    254
#define QUILL_TAPE_GENERAL_ERROR   255
#define QUILL_TAPE_NO_SUPPORT      (-100)
#define QUILL_TAPE_NOT_INITIALIZED (-101)
#define QUILL_TAPE_NOT_DETECTED    (-102)

/*
 * Opens the adapter whose serial number is serial, or the first adapter
 * found when serial is NULL, and stores its handle in *handle.
 * Returns 0 on success; any other value means failure and *handle is not
 * to be used.
 */
QUILLON_EXPORT int quill_driver_open_ex(quill_driver **handle, const char *serial);

/*
 * Asks for the tape firmware version. Returns 1 when the call went through;
 * *status then holds the version (0 or more) or a negative set-up error.
 * Any other result is a failed call.
 */
QUILLON_EXPORT int quill_tap_get_ver(quill_driver *handle, int32_t *status);

/*
 * Switches the cassette drive's motor on. Returns 1 when the call went
 * through; *status is QUILL_TAPE_MOTOR_ON when the motor runs.
 */
QUILLON_EXPORT int quill_tap_motor_on(quill_driver *handle, int32_t *status);

/*
 * Switches the cassette drive's motor off. Returns 1 when the call went
 * through; *status is QUILL_TAPE_MOTOR_OFF when the motor stopped.
 */
QUILLON_EXPORT int quill_tap_motor_off(quill_driver *handle, int32_t *status);

/* Closes a driver opened by quill_driver_open_ex. Returns 0 on success. */
QUILLON_EXPORT int quill_driver_close(quill_driver *handle);

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_H */
