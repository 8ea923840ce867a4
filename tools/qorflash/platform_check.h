// The host-interface PCI function (0000:00:16.0) seen through its sysfs
// configuration file: the platform check and the status-register reads.
#pragma once

#include <cstdint>

// Reads 4 bytes of the function's configuration space at offset into
// buffer, continuing after short reads and trying an interrupted open or
// read again.
//   4 read; fewer at the end of the file; the system error number when the
//   file cannot be opened or a read fails.
int pci_sysfs_read_config(uint8_t buffer[4], uint32_t offset = 0);

// Whether the platform carries a supported host-interface function: the
// platform vendor's PCI vendor id and a device id that, masked with
// kHostInterfaceDeviceIdMask, is on the allow-list.
//   0 supported; 1 not. *deviceId is the device id whenever the vendor
//   matched, else 0.
int CheckKeltoBasedPlatformId(uint16_t* deviceId);

// Firmware status register n (1 to 6; only the low 8 bits of n count).
//   0 and the value; 3 for another n or a read of fewer than 4 bytes.
int ReadFwStatusRegValue(unsigned n, uint32_t* value);
