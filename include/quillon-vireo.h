/*
 * quillon-vireo: plug-in library for the vireo USB adapter.
 *
 * A program initialises the plug-in, opens the adapter, sends control
 * requests, then closes the adapter and shuts the plug-in down.
 */
#ifndef QUILLON_VIREO_H
#define QUILLON_VIREO_H

#if defined(_WIN32) && !defined(QUILLON_VIREO_STATIC)
#ifdef QUILLON_VIREO_BUILD
#define QUILLON_VIREO_EXPORT __declspec(dllexport)
#else
#define QUILLON_VIREO_EXPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define QUILLON_VIREO_EXPORT __attribute__((visibility("default")))
#else
#define QUILLON_VIREO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An opened vireo adapter. Only the library looks inside it. */
typedef struct quillon_plugin_driver quillon_plugin_driver;

/* Control request that makes the adapter restart into its bootloader. */
#define VIREO_REQUEST_ENTER_BOOTLOADER 4

/* Starts the plug-in. Returns 0 when it is ready. */
QUILLON_VIREO_EXPORT int quillon_plugin_init(void);

/*
 * Opens the vireo adapter whose serial number is serial, or the first one
 * found when serial is NULL, and stores its handle in *handle.
 * Returns 0 on success; any other value means failure.
 */
QUILLON_VIREO_EXPORT int quillon_plugin_driver_open(quillon_plugin_driver **handle, const char *serial);

/* Sends control request `request` to the adapter. Returns 0 when accepted. */
QUILLON_VIREO_EXPORT int vireo_plugin_control_msg(quillon_plugin_driver *handle, int request);

/* Closes an adapter opened by quillon_plugin_driver_open. Returns 0 on success. */
QUILLON_VIREO_EXPORT int quillon_plugin_driver_close(quillon_plugin_driver *handle);

/* Shuts the plug-in down. Returns 0 on success. */
QUILLON_VIREO_EXPORT int quillon_plugin_uninit(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLON_VIREO_H */
