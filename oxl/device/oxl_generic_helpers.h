// Helpers the adapter families share beside the public API: register access
// through the PCI configuration window, small register and PCI Express
// readers, the MSI and MSI-X capabilities, paged PHY access, the TSO and
// IPsec defaults and the forwarders the families call by name.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

// ---- Registers through the configuration window (PciCsrIoInfo): the
// address dword gets the register with the enable bits, the data dword moves
// the value, the address dword gets the enable bits cleared; under the
// window's lock.
//   0; 1 for a NULL handle or value, or when an offset or the enable mask is
//   0 (nothing is touched); the failed configuration access's status (a
//   failed data cycle still clears the enable bits).
OXL_STATUS _OxlGenericReadMacRegister32Pci(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS _OxlGenericWriteMacRegister32Pci(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);

// The register through OxlReadMacRegister32; 0 when that fails.
UINT32 _OxlReadMacReg(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg);
// The register (low half) and the next (high half); a failed half counts 0.
UINT64 _OxlRead64BitMacReg(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg);
// Two bytes of the adapter's configuration space, little-endian; 0 when the
// read fails.
UINT16 _OxlReadPciExWord(OXL_ADAPTER_HANDLE handle, UINT32 offset);
// OxlWritePciExConfig16's status; 1 for a NULL handle.
OXL_STATUS _OxlWritePciExWord(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);

// The MSI capability (id 5) of the adapter's configuration space: 0 with
// *present and *capabilityOffset (0 when absent); 1 for NULL pointers.
OXL_STATUS _OxlGenericGetMsiCapabilities(OXL_ADAPTER_HANDLE handle, UINT32* capabilityOffset, BOOLEAN* present);
// The MSI-X capability (id 0x11): its offset, its table's BAR (with the upper
// half from the next BAR when the BAR is a 64-bit memory BAR; the flag bits as
// read) and offset within it, and the module's interrupt mask: 0; every
// output 0 or FALSE when absent; 1 for NULL pointers.
OXL_STATUS _OxlGenericGetMsiXCapabilities(OXL_ADAPTER_HANDLE handle, UINT32* mask, OXL_PHYSICAL_ADDRESS* tableBar,
                                          UINT32* tableOffset, UINT32* capabilityOffset, BOOLEAN* present);

// Paged PHY access for PHYs without page registers: the flat register
// (page << 5 | the register's low 5 bits, cut to 16 bits) through
// OxlReadPhyRegister16 and OxlWritePhyRegister16, whose status is returned.
OXL_STATUS _OxlGenericReadPhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlGenericWritePhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16 value);

// ---- Offload defaults

inline constexpr UINT32 OXL_DEFAULT_TSO_MSS = 560;
// TSO with an MSS of 560.
void _OxlSetupTsoDefaults(OXL_ADAPTER_HANDLE handle);

// The key and salt the IPsec defaults install when the library user allows
// the test key (for loopback tests): not allowed at start.
struct OXL_IPSEC_TEST_KEY {
  UINT32 Key[4];
  UINT32 Salt;
};
extern const OXL_IPSEC_TEST_KEY OxlIpSecTestKey;
void OxlAllowIpSecTestKey(BOOLEAN allow);
BOOLEAN OxlIsIpSecTestKeyAllowed();
// The 128-bit key the MACsec defaults install for both directions under the
// same setting.
extern const OXL_KEY128 OxlMacSecTestKey;
// The MACsec defaults the families start from, the rest of the record zero:
// both modes 2 with OxlMacSecTestKey in TxKey0 and RxKey0 when the test key
// is allowed (else modes 0 and zero keys), SCI included, no post-LinkSec
// header, threshold 0xFFFFFF, SA 1 with packet numbers 1, replay
// protection on. NULL is ignored.
void _OxlSetMacSecDefaults(OXL_MACSEC_INFO* info);
// One association (row 0: the test key and salt when allowed, address words
// 0-2 zero and word 3 0xFFFFFFFF, SPI 1) in a table of the adapter's size,
// installed through OxlSetIpSecParams; transmit and receive IPsec are enabled
// only when the test key is allowed, so no traffic runs on a known or empty
// key by default. OxlSetIpSecParams's status; 0 with nothing installed when
// the adapter has no associations or the table cannot be had.
OXL_STATUS _OxlSetupIpSecDefaults(OXL_ADAPTER_HANDLE handle);
// Copies the current association to *out when the adapter has an association
// table that holds that row (nothing copied otherwise); the current index (0
// for an invalid handle).
UINT8 _OxlGetCurrentIpSecSa(OXL_ADAPTER_HANDLE handle, OXL_IPSEC_SA_INFO* out);
// 0 with the index stored; 1 for an invalid handle or an index not below the
// adapter's association count.
OXL_STATUS _OxlSetCurrentIpSecSa(OXL_ADAPTER_HANDLE handle, UINT8 index);
// 0 with the packet context copied; "Adapter handle is invalid"; 1 for NULL.
OXL_STATUS _OxlGetPacketContextInfo(OXL_ADAPTER_HANDLE handle, OXL_PACKET_CONTEXT_INFO* out);

// The address of virtual function n: base with byte 2 increased by n modulo
// 256: 0; 1 (nothing written) for n above 254 or a NULL pointer.
OXL_STATUS _OxlComputeMacAddress(const UINT8* base, UINT32 n, UINT8* out);
// a-z to A-Z in place; NULL is ignored.
void _OxlStrUpper(CHAR* text);

// ---- Forwarders the families call by name (the slot's own answer; else as
// each line says)

// 0 for an invalid handle or an empty slot.
UINT32 _OxlGetUsedIpSecSaCount(OXL_ADAPTER_HANDLE handle);
// 0 for an invalid handle or an empty slot.
UINT32 _OxlGetQueueFromRDTable(OXL_ADAPTER_HANDLE handle, UINT32 index);
OXL_STATUS _OxlConfigureEcc(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlConfigureRssForTest(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlGetRssHwSpecs(OXL_ADAPTER_HANDLE handle, UINT32* queueCount, UINT32* tableEntries);
OXL_STATUS OxlStartInterruptThrottleTimer(OXL_ADAPTER_HANDLE handle, UINT32 vector, UINT32 value);
// "Adapter handle is invalid" with the count untouched for an invalid handle.
OXL_STATUS _OxlGetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
// 1 for an invalid handle, 3 for an empty slot.
BOOLEAN _OxlExtractPhyPage(OXL_ADAPTER_HANDLE handle, UINT16 reg, UINT16* page);
// The link reset's "<name> - New specified settings:" block, one line a field,
// under `mask`.
void _OxlPrintLinkSettings(UINT32 mask, const CHAR* name, const OXL_LINK_SETTINGS& settings);
