/* Link layer: the status of the terminal's network links.
 *
 * Link identifiers and the status word each reports while it can carry
 * traffic:
 *    9  pcl0   0x03000A00
 *   30  eth0   0x01000701
 *   41  gprs0  0x03000500
 *   50  wlan0  0x03000801
 * A link that is down reports its kind (the high byte) alone.
 *
 * The status comes from links.json in the settings directory when that file
 * exists ({"eth0":"up","wlan0":"down",...}; a link not named is down),
 * otherwise from the operating system's link state. */
#ifndef ZELPLATFORM_LL_NETWORK_H
#define ZELPLATFORM_LL_NETWORK_H

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when the status was read; -1 for an unknown link or an unreadable
 * links.json. */
int LL_Network_GetStatus(int network, unsigned int* status);

#ifdef __cplusplus
}
#endif

#endif
