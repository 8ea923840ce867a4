// The public adapter operations that forward to the adapter's function table
// (oxl_function_table.h), in the table's order.
//
// Unless its line says otherwise, an operation tests the handle first and
// answers an invalid one with "Adapter handle is invalid" (0x2001); then it
// checks its arguments in the order its line gives; then, when the adapter's
// module left the slot empty, it answers "Not Implemented" (3); otherwise it
// calls the slot with the handle and its arguments unchanged and returns the
// slot's own result. BOOLEAN, UINT8 and UINT16 arguments reach the slot cut
// to their width. Debug lines are written after the slot returns.
//
// Slots whose operations add logic of their own around the slot (events,
// reset delays, flash ownership, the EEPROM and flash fallbacks, the LED
// blink, offload mode, link modes, OTP) have no operation here; those
// operations are built on the forwarder's parts in oxl_forward.h.
#pragma once

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

OXL_STATUS OxlStopAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlSetIoMode(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE ioMode, OXL_IO_MODE flashMode);
OXL_STATUS OxlToggleAdapterLed(OXL_ADAPTER_HANDLE handle, BOOLEAN on);
// 1 for queueSize 0.
OXL_STATUS OxlInitializeAdminQ(OXL_ADAPTER_HANDLE handle, UINT32 queueSize);
OXL_STATUS OxlShutdownAdminQ(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlClearSendAdminQ(OXL_ADAPTER_HANDLE handle);
// NULL for an invalid handle or an empty slot.
void* OxlGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical);
// 1 for an invalid handle; 1 for a NULL value; logged under mask OXL_DEBUG_MAC_READ.
OXL_STATUS OxlReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
// 1 for an invalid handle; 1 for a NULL value; logged under mask OXL_DEBUG_MAC_READ.
OXL_STATUS OxlReadMacRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);
// 1 for an invalid handle; 1 for a NULL value; logged under mask OXL_DEBUG_MAC_READ.
OXL_STATUS OxlReadMacRegister8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8* value);
// Logged under mask OXL_DEBUG_MAC_WRITE.
OXL_STATUS OxlWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
// Logged under mask OXL_DEBUG_MAC_WRITE.
OXL_STATUS OxlWriteMacRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);
// Logged under mask OXL_DEBUG_MAC_WRITE.
OXL_STATUS OxlWriteMacRegister8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8 value);
// 0 for an invalid handle or an empty slot.
PORT_ADDR OxlGetRegisterSetIoAddress(OXL_ADAPTER_HANDLE handle);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetMsixMemorySize(OXL_ADAPTER_HANDLE handle);
// 0xFFFFFFFF for an invalid handle or an empty slot.
UINT32 OxlGetPhyAddress(OXL_ADAPTER_HANDLE handle);
// 1 for an invalid handle; 1 for a NULL id.
OXL_STATUS OxlGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id);
// 1 for a NULL value; logged under mask OXL_DEBUG_PHY_READ.
OXL_STATUS OxlReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);
// 1 for a NULL value; logged under mask OXL_DEBUG_PHY_READ.
OXL_STATUS OxlReadPhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value);
// Logged under mask OXL_DEBUG_PHY_WRITE.
OXL_STATUS OxlWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);
// Logged under mask OXL_DEBUG_PHY_WRITE.
OXL_STATUS OxlWritePhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16 value);
// 1 for a NULL value; logged under mask OXL_DEBUG_PHY_READ.
OXL_STATUS OxlReadMphyRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
// Logged under mask OXL_DEBUG_PHY_WRITE.
OXL_STATUS OxlWriteMphyRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
// 1 for an invalid handle; 1 for a NULL version.
OXL_STATUS OxlGetPhyFirmwareVersion(OXL_ADAPTER_HANDLE handle, UINT16* version);
// 1 for a NULL value.
OXL_STATUS OxlReadI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8* value);
OXL_STATUS OxlWriteI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 value);
// A byte of the I2C device at deviceAddress (0xA0, 0xF8, ...), the byte's
// offset first. 1 for a NULL value.
OXL_STATUS OxlReadI2CByte(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 deviceAddress, UINT8* value);
OXL_STATUS OxlWriteI2CByte(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 deviceAddress, UINT8 value);
// 1 for a NULL value.
OXL_STATUS OxlReadAnalogReg8(OXL_ADAPTER_HANDLE handle, UINT32 page, UINT32 reg, UINT8* value);
OXL_STATUS OxlWriteAnalogReg8(OXL_ADAPTER_HANDLE handle, UINT32 page, UINT32 reg, UINT8 value);
// 1 for an invalid handle; an entry line first, under OXL_DEBUG_ENTRY.
OXL_STATUS OxlSetMphyGbeMode(OXL_ADAPTER_HANDLE handle);
// 1 for an invalid handle; an entry line first, under OXL_DEBUG_ENTRY.
OXL_STATUS OxlSetMphySapisMode(OXL_ADAPTER_HANDLE handle);
// 1 for an invalid handle; an entry line first, under OXL_DEBUG_ENTRY.
OXL_STATUS OxlSetMphyLoopbackInSapisMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlAllocateTransmitResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources);
// Room for *count packets of up to maxPacketSize bytes; *count becomes the
// number made. 0x2001 for a NULL count.
OXL_STATUS OxlAllocateTxBlastResources(OXL_ADAPTER_HANDLE handle, UINT32 maxPacketSize, UINT32* count);
OXL_STATUS OxlAllocateReceiveResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources);
OXL_STATUS OxlFreeTransmitResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlFreeReceiveResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlReleaseReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
// Moves the receive resources of fromQueue to toQueue, the target first.
OXL_STATUS OxlMoveAndSetupRxResourcesToQueue(OXL_ADAPTER_HANDLE handle, UINT32 toQueue, UINT32 fromQueue);
OXL_STATUS OxlDisableRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS OxlSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// 0x2001 for a queue not below the transmit-queue count.
OXL_STATUS OxlTransmitDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size, UINT32* flags);
// On the current transmit queue.
OXL_STATUS OxlTransmitData(OXL_ADAPTER_HANDLE handle, void* data, UINT32 size, UINT32* flags);
// 0x2001 for a queue not below the transmit-queue count; a time-out of 0 goes to the module as 500.
OXL_STATUS OxlTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size,
                                            UINT32 timeoutMs, UINT32* sent);
// On the current transmit queue; a time-out of 0 goes to the module as 500.
OXL_STATUS OxlTransmitDataAndConfirm(OXL_ADAPTER_HANDLE handle, void* data, UINT32 size, UINT32 timeoutMs,
                                     UINT32* sent);
// 0x2001 for a queue not below the transmit-queue count; a time-out of 0 goes to the module as 500.
OXL_STATUS OxlTransmitDataAndDescOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size,
                                                   UINT32 timeoutMs, UINT32* sent, void* descriptor);
// 0x2001 for a queue not below the transmit-queue count.
OXL_STATUS OxlTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* descriptor);
// On the current transmit queue.
OXL_STATUS OxlTransmitDescriptor(OXL_ADAPTER_HANDLE handle, void* descriptor);
// 0x2001 for a queue not below the receive-queue count.
OXL_STATUS OxlReceiveDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32* size, UINT32* flags);
// On the current receive queue.
OXL_STATUS OxlReceiveData(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32* size, UINT32* flags);
// 0x2001 for a queue not below the receive-queue count.
OXL_STATUS OxlReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32* size,
                                              UINT32* flags, void* descriptor);
// On the current receive queue.
OXL_STATUS OxlReceiveDataAndDescriptor(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32* size, UINT32* flags,
                                       void* descriptor);
// 0x2001 for a queue not below the transmit-queue count.
OXL_STATUS OxlGetTransmitResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
// On the current transmit queue.
OXL_STATUS OxlGetTransmitResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count);
// 1 for an invalid handle; 1 for a queue not below the receive-queue count; 1 for a NULL count.
OXL_STATUS OxlGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
// On the current receive queue; 1 for an invalid handle; 1 for a NULL count.
OXL_STATUS OxlGetReceiveResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count);
// 0x2001 for a queue not below the transmit-queue count.
OXL_STATUS OxlTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size,
                                               UINT32* flags, void* descriptor);
// On the current transmit queue.
OXL_STATUS OxlTransmitDataAndDescriptor(OXL_ADAPTER_HANDLE handle, void* data, UINT32 size, UINT32* flags,
                                        void* descriptor);
OXL_STATUS OxlSetRxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);
OXL_STATUS OxlSetTxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);
// OXL_DESC_LEGACY for an invalid handle or an empty slot.
OXL_DESCRIPTOR_TYPE OxlGetRxDescriptorType(OXL_ADAPTER_HANDLE handle);
// OXL_DESC_LEGACY for an invalid handle or an empty slot.
OXL_DESCRIPTOR_TYPE OxlGetTxDescriptorType(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlSetResourceCalculationMethod(OXL_ADAPTER_HANDLE handle, OXL_RESOURCE_METHOD method, BOOLEAN transmit);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetSupportedResourceMethods(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit);
// 1 for a NULL state.
OXL_STATUS OxlGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state);
// 1 for a NULL settings.
OXL_STATUS OxlGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
// 1 for a NULL pauseTime.
OXL_STATUS OxlGetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime);
OXL_STATUS OxlSetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime);
// 0x2001 for a NULL capabilities.
OXL_STATUS OxlGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities);
// FALSE for an invalid handle or an empty slot.
BOOLEAN OxlHasLinkChanged(OXL_ADAPTER_HANDLE handle);
// 1 for a NULL address.
OXL_STATUS OxlReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address);
// 1 for a NULL words.
OXL_STATUS OxlGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words);
// 1 for a NULL sizeWord.
OXL_STATUS OxlCalculateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* sizeWord);
OXL_STATUS OxlUpdateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN* updated);
OXL_STATUS OxlVerifyEepromSizeWord(OXL_ADAPTER_HANDLE handle);
// FALSE for an invalid handle or an empty slot.
BOOLEAN OxlIsEepromSizeWordReadOnly(OXL_ADAPTER_HANDLE handle);
// 1 for a NULL value; logged under mask OXL_DEBUG_EEPROM.
OXL_STATUS OxlReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);
// 1 for a NULL buffer; 1 for count 0; logged under mask OXL_DEBUG_EEPROM.
OXL_STATUS OxlReadEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 count, UINT16* buffer);
// Logged under mask OXL_DEBUG_EEPROM.
OXL_STATUS OxlWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);
// 1 for a NULL buffer; 1 for count 0; logged under mask OXL_DEBUG_EEPROM.
OXL_STATUS OxlWriteEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 count, UINT16* buffer);
OXL_STATUS OxlUpdateEepromChecksum(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlValidateEepromChecksum(OXL_ADAPTER_HANDLE handle);
// 1 for a NULL checksum.
OXL_STATUS OxlCalculateEepromChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum);
// The slot gets FALSE as its last argument.
OXL_STATUS OxlValidateManageabilityCrcs(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);
// The slot gets TRUE as its last argument.
OXL_STATUS OxlUpdateManageabilityCrcs(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);
// OXL_ASF_SUPPORT_NOT_SUPPORTED for an invalid handle or an empty slot.
OXL_ASF_SUPPORT OxlGetAsfEepromSupport(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);
// 1 for a NULL image.
OXL_STATUS OxlWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                               UINT16* current);
// 1 for a NULL image.
OXL_STATUS OxlWriteEepromImageKeepConfig(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                         BOOLEAN writeToEeprom, UINT16* current, UINT32 keepCount, void* keepList,
                                         UINT16 keepMask);
// 1 for a NULL image.
OXL_STATUS OxlWriteSharedEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                     BOOLEAN writePointers, UINT16* current);
// 1 for a NULL image.
OXL_STATUS OxlWriteEepromImageToBuffer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                       UINT16* destination, UINT32 destinationWords);
OXL_STATUS OxlManuallyDetectEeprom(OXL_ADAPTER_HANDLE handle);
// 1 for a NULL text.
OXL_STATUS OxlReadPartNumberString(OXL_ADAPTER_HANDLE handle, CHAR* text, UINT32* length);
OXL_STATUS OxlGetFlashAddress(OXL_ADAPTER_HANDLE handle, void** mapped, OXL_PHYSICAL_ADDRESS* physical);
// OXL_UNPROTECTED_FLASH_MODE for an invalid handle, OXL_FLASH_SECURITY_NOT_SUPPORTED when the slot is empty.
OXL_FLASH_MODE OxlGetFlashProgrammingMode(OXL_ADAPTER_HANDLE handle);
// FALSE for a module above 16; FALSE for an invalid handle or an empty slot.
BOOLEAN OxlIsFlashModuleSupported(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module);
// 1 for a module above 16.
OXL_STATUS OxlGetFlashModuleSize(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* size);
// 1 for a module above 16.
OXL_STATUS OxlGetFlashModuleSizeFromBuffer(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                           UINT32 imageSize, UINT32* size);
// 1 for a NULL image.
OXL_STATUS OxlGetModuleFromComboImage(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                      UINT32 imageSize, UINT8** moduleData, UINT32* moduleSize);
// 1 for a NULL value.
OXL_STATUS OxlReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
// 1 for a NULL value.
OXL_STATUS OxlReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);
// 1 for a NULL value.
OXL_STATUS OxlReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value);
OXL_STATUS OxlReadFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32* size,
                             OXL_WRITE_FLASH_CALLBACK progress);
// 1 for a module above 16; 1 for a NULL buffer; 1 for size 0.
OXL_STATUS OxlReadFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                              UINT32 size);
OXL_STATUS OxlFlashWriteEnable(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlFlashWriteDisable(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlWriteFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
OXL_STATUS OxlWriteFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);
OXL_STATUS OxlWriteFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value);
OXL_STATUS OxlEraseFlashImage(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlEraseFlashRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size);
// 1 for a module above 16; 1 for a NULL image; 1 for size 0; the slot gets offset 0.
OXL_STATUS OxlUpdateFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image, UINT32 size);
// 1 for a NULL image.
OXL_STATUS OxlWriteFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                              OXL_WRITE_FLASH_CALLBACK progress);
// 1 for a NULL image.
OXL_STATUS OxlWriteFlashRegion(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size, UINT32 offset,
                               OXL_WRITE_FLASH_CALLBACK progress);
// 1 for a NULL image.
OXL_STATUS OxlWriteSharedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                    OXL_WRITE_FLASH_CALLBACK progress);
// 1 for a NULL percentage.
OXL_STATUS OxlGetFlashWritePercentage(OXL_ADAPTER_HANDLE handle, UINT32* percentage);
OXL_STATUS OxlSelectFlashChip(OXL_ADAPTER_HANDLE handle, UINT32 chip);
// 1 for a NULL image; an entry line first, under OXL_DEBUG_ENTRY.
OXL_STATUS OxlVerifyFlash(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* image, UINT32 size, UINT32* failedOffset,
                          OXL_WRITE_FLASH_CALLBACK progress);
// 1 for a NULL buffer.
OXL_STATUS OxlGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size);
OXL_STATUS OxlClearAdapterStatistics(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetHwStatFailures(OXL_ADAPTER_HANDLE handle);
// FALSE for an invalid handle or an empty slot.
BOOLEAN OxlIsDeviceDriverLoaded(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlUnloadDeviceDriver(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlReloadDeviceDriver(OXL_ADAPTER_HANDLE handle);
// OXL_MEDIA_TYPE_NONE for an invalid handle or an empty slot.
OXL_MEDIA_TYPE OxlGetMediaType(OXL_ADAPTER_HANDLE handle);
// 1 for an invalid handle.
OXL_STATUS OxlGetSupportedPhysicalLayerType(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_LAYER_TYPE* types);
// OXL_SFP_TYPE_NOT_PRESENT for an invalid handle or an empty slot.
OXL_SFP_TYPE OxlGetSfpType(OXL_ADAPTER_HANDLE handle);
// 1 for a NULL structure.
OXL_STATUS OxlGetRxControlStructure(OXL_ADAPTER_HANDLE handle, void* structure);
// 1 for a NULL structure.
OXL_STATUS OxlGetTxControlStructure(OXL_ADAPTER_HANDLE handle, void* structure);
// NULL for an invalid handle or an empty slot.
void* OxlGetCurrentTxHwBuffer(OXL_ADAPTER_HANDLE handle, UINT32 queue);
// NULL for an invalid handle or an empty slot.
void* OxlGetCurrentRxHwBuffer(OXL_ADAPTER_HANDLE handle, UINT32 queue);
// 1 for an invalid handle.
OXL_STATUS OxlGiveCurrentRxResourceBackToHw(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS OxlEnableTxRoundRobinQueue(OXL_ADAPTER_HANDLE handle);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetCurrentTxQueue(OXL_ADAPTER_HANDLE handle);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetCurrentRxQueue(OXL_ADAPTER_HANDLE handle);
// 0 for an invalid handle, 1 when the slot is empty.
UINT32 OxlGetTxQueueCount(OXL_ADAPTER_HANDLE handle);
// 0 for an invalid handle, 1 when the slot is empty.
UINT32 OxlGetRxQueueCount(OXL_ADAPTER_HANDLE handle);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetFilterCount(OXL_ADAPTER_HANDLE handle, OXL_HW_FILTER_TYPE type);
// FALSE for an invalid handle or an empty slot.
BOOLEAN OxlIsQueueEnabled(OXL_ADAPTER_HANDLE handle, UINT32 queue, BOOLEAN transmit);
// 0x2001 for a NULL amount.
OXL_STATUS OxlGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* amount);
// 0x2001 for a NULL amount.
OXL_STATUS OxlGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* amount);
// 1 for an invalid handle.
OXL_STATUS OxlBlinkAdapterLeds(OXL_ADAPTER_HANDLE handle, UINT32 seconds, UINT32 intervalMs);
// 1 for an invalid handle.
OXL_STATUS OxlLoadBlastPacket(OXL_ADAPTER_HANDLE handle, UINT8* packet, UINT32 size);
// 1 for an invalid handle; 1 for a queue not below the transmit-queue count; 1 for a NULL count.
OXL_STATUS OxlTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* packets, UINT32 bufferSize,
                              UINT32 packetSize, UINT32* count);
// 1 for an invalid handle.
OXL_STATUS OxlBlastTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
// 1 for an invalid handle; 1 for a NULL address.
OXL_STATUS OxlSetRarEntry(OXL_ADAPTER_HANDLE handle, UINT8* address, UINT32 index);
// 1 for an invalid handle; 1 for a NULL address.
OXL_STATUS OxlGetRarEntry(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT8* address, UINT64* pools, BOOLEAN* valid);
OXL_STATUS OxlSetPhyDevice(OXL_ADAPTER_HANDLE handle, UINT32 device);
OXL_STATUS OxlSetPhyAddress(OXL_ADAPTER_HANDLE handle, UINT32 address);
OXL_STATUS OxlGetConfigurationByteMap(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size);
OXL_STATUS OxlSetConfigurationByteMap(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetFifoSize(OXL_ADAPTER_HANDLE handle);
// 1 for an invalid handle; 1 for a NULL value.
OXL_STATUS OxlReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
// 1 for an invalid handle.
OXL_STATUS OxlWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
// 1 for an invalid handle; 1 for a NULL value.
OXL_STATUS OxlReadSelectedFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, OXL_FIFO_TYPE type, UINT32* value);
// 1 for an invalid handle; 1 for a NULL start; 1 for a NULL end.
OXL_STATUS OxlGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* start, UINT32* end);
// 1 for an invalid handle; 1 for a NULL data; the record is zeroed first.
OXL_STATUS OxlGetUltData(OXL_ADAPTER_HANDLE handle, OXL_ULT_DATA* data);
// 1 for an invalid handle.
OXL_STATUS OxlInitializeOffloadCapabilities(OXL_ADAPTER_HANDLE handle);
// FALSE for an invalid handle or an empty slot.
BOOLEAN OxlIsVlanIdEnabled(OXL_ADAPTER_HANDLE handle, UINT32 vlanId);
// 1 for an invalid handle.
OXL_STATUS OxlSetupVlanFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// 1 for an invalid handle.
OXL_STATUS OxlSetHwMacAddressPacketClassification(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE handle);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetNumberOfRarEntries(OXL_ADAPTER_HANDLE handle);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetIpSecMaxSecurityAssociations(OXL_ADAPTER_HANDLE handle);
// 1 for an invalid handle.
OXL_STATUS OxlEnableVirtualDevices(OXL_ADAPTER_HANDLE handle, UINT32 count, BOOLEAN enable);
// 1 for an invalid handle; 1 for a NULL count.
OXL_STATUS OxlScanForEnabledVirtualDevices(OXL_ADAPTER_HANDLE handle, OXL_DEVICE_LOCATION* locations, UINT32* count);
// 1 for an invalid handle.
OXL_STATUS OxlSendVirtualMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);
// 1 for an invalid handle.
OXL_STATUS OxlReceiveVirtualMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);
// 0xFFFFFFFF for an invalid handle or an empty slot.
OXL_DEVICE_FAMILY OxlGetAdapterFamily(OXL_ADAPTER_HANDLE handle);
// 0x2001 for an invalid handle; 0 when the slot is empty.
OXL_STATUS OxlSetStoreBadPacket(OXL_ADAPTER_HANDLE handle, BOOLEAN store);
// 1 for a NULL count.
OXL_STATUS OxlGetVfDeviceCount(OXL_ADAPTER_HANDLE handle, UINT32* count);
OXL_STATUS OxlSetLineLoopback(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS OxlEnableEth2FilterRx(OXL_ADAPTER_HANDLE handle, UINT8 queue, UINT8 filter, UINT16 etherType,
                                 BOOLEAN enable);
OXL_STATUS OxlUpdatePacketContextInfo(OXL_ADAPTER_HANDLE handle, OXL_PACKET_CONTEXT_INFO* context);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetDescriptorCacheSize(OXL_ADAPTER_HANDLE handle);
// 1 for a NULL start; 1 for a NULL end.
OXL_STATUS OxlGetDescriptorCacheRange(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_CACHE_TYPE type, UINT32* start,
                                      UINT32* end);
// 1 for a NULL value.
OXL_STATUS OxlReadDescriptorCache32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
OXL_STATUS OxlCheckValidTimeStamp(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlSetPromiscuousMode(OXL_ADAPTER_HANDLE handle, OXL_PROMISCUOUS_MODE mode);
OXL_STATUS OxlSetMacAddress(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT8* address);
// 0 for an invalid handle or an empty slot.
UINT32 OxlGetNoOfVfsSupported(OXL_ADAPTER_HANDLE handle);
// FALSE for an invalid handle or an empty slot.
BOOLEAN OxlCheckMacAdrForQueue(OXL_ADAPTER_HANDLE handle, UINT8* address, UINT32 queue);
OXL_STATUS OxlEnableRxFcoeFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlSetLegacyRxFcoeFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// 1 for an invalid handle.
OXL_STATUS OxlWriteIndexedMacRegister32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value);
// 1 for an invalid handle; 1 for a NULL value.
OXL_STATUS OxlReadIndexedMacRegister32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);
OXL_STATUS OxlGetEepromVersion(OXL_ADAPTER_HANDLE handle, CHAR* version);
OXL_STATUS OxlGetOtpVersion(OXL_ADAPTER_HANDLE handle, CHAR* version);
// FALSE for an invalid handle or an empty slot.
BOOLEAN OxlIsEepromWordPointer(OXL_ADAPTER_HANDLE handle, UINT32 word);
// 1 for an invalid handle.
OXL_STATUS OxlTimesyncGetSystemTime(OXL_ADAPTER_HANDLE handle, UINT64* time);
// 1 for an invalid handle.
OXL_STATUS OxlTimesyncGetTxPacketTimestamp(OXL_ADAPTER_HANDLE handle, UINT64* timestamp);
// 1 for an invalid handle.
OXL_STATUS OxlTimesyncGetRxPacketTimestamp(OXL_ADAPTER_HANDLE handle, UINT64* timestamp);
// 1 for an invalid handle.
OXL_STATUS OxlTimesyncClearTxPacketTimestamp(OXL_ADAPTER_HANDLE handle);
// 1 for an invalid handle.
OXL_STATUS OxlTimesyncClearRxPacketTimestamp(OXL_ADAPTER_HANDLE handle);
// 1 for an invalid handle.
OXL_STATUS OxlTimesyncGetRxSequenceId(OXL_ADAPTER_HANDLE handle, UINT16* sequenceId);
// 1 for an invalid handle.
OXL_STATUS OxlTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE handle, UINT64 interval, INT64 error);
// 1 for an invalid handle.
OXL_STATUS OxlTimesyncIncrementTargetTimeClock(OXL_ADAPTER_HANDLE handle);
// 1 for an invalid handle.
OXL_STATUS OxlTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD period);
// 1 for an invalid handle.
OXL_STATUS OxlTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE handle, INT64 adjustment);
OXL_STATUS OxlSetWakeUpFilters(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_FILTERS filters);
OXL_STATUS OxlClearWakeUpStatus(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlGetWakeUpStatus(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_STATUS* status);
OXL_STATUS OxlGetCtsSiaHeaderInfo(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES offload, UINT32* low,
                                  UINT32* high, UINT32* skipOffset, UINT32* greOffset, UINT32* nibbleOffset);
OXL_STATUS OxlEnableDoubleVlanTag(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS OxlUpdateSiaHeaderInfo(OXL_ADAPTER_HANDLE handle, UINT32 low, UINT32 high);
// FALSE for an invalid handle or an empty slot.
BOOLEAN OxlIsPciCsrSupported(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlSetEeeParameter(OXL_ADAPTER_HANDLE handle, OXL_EEE_PARAMS parameter, UINT32 value);
OXL_STATUS OxlGetEeeParameter(OXL_ADAPTER_HANDLE handle, OXL_EEE_PARAMS parameter, UINT32* value);
OXL_STATUS OxlGetEeeStatus(OXL_ADAPTER_HANDLE handle, BOOLEAN* enabled);
OXL_STATUS OxlSetEeeParametersDefaults(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlSetEeeSupport(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS OxlConfigureK1(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS OxlConfigureJumboFrames(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// 1 for a NULL overheated.
OXL_STATUS OxlCheckOverheating(OXL_ADAPTER_HANDLE handle, BOOLEAN* overheated);
OXL_STATUS OxlGetOverheatingMitigation(OXL_ADAPTER_HANDLE handle, OXL_OVH_MITIGATION_TYPES* mitigation);
// 1 for a NULL version; logged under mask OXL_DEBUG_ENTRY.
OXL_STATUS OxlGetFirmwareVersion(OXL_ADAPTER_HANDLE handle, CHAR* version);
// 1 for a NULL firmwareStatus; logged under mask OXL_DEBUG_ENTRY.
OXL_STATUS OxlGetFirmwareStatus(OXL_ADAPTER_HANDLE handle, OXL_FIRMWARE_STATUS* firmwareStatus);
// FALSE for an invalid handle or an empty slot.
BOOLEAN OxlCheckIfPhyResetIsBlocked(OXL_ADAPTER_HANDLE handle);
// 1 for an invalid handle; 1 for a NULL data; an entry line first, under OXL_DEBUG_ENTRY.
OXL_STATUS OxlReadThermalData(OXL_ADAPTER_HANDLE handle, OXL_THERMAL_DATA* data);
// 1 for an invalid handle; 1 for a NULL size.
OXL_STATUS OxlGetAltRamSize(OXL_ADAPTER_HANDLE handle, UINT32* size);

// ---- Operations with forms of their own

// Admin-queue commands: 1 for a NULL descriptor or a descriptor size of 0,
// or when exactly one of buffer and buffer size is NULL or 0 (a NULL buffer
// of size 0 is accepted).
OXL_STATUS OxlSendAdminQCmd(OXL_ADAPTER_HANDLE handle, UINT8* descriptor, UINT32 descriptorSize, UINT8* buffer,
                            UINT32 bufferSize, BOOLEAN noWait);
OXL_STATUS OxlReceiveAdminQCmd(OXL_ADAPTER_HANDLE handle, UINT8* descriptor, UINT32 descriptorSize, UINT8* buffer,
                               UINT32 bufferSize, UINT32* returned);
// Dword `index` of the MSI-X table: 1 when its byte offset (4 x index,
// without wrapping) is not below OxlGetMsixMemorySize, or for a NULL value.
OXL_STATUS OxlReadMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);
OXL_STATUS OxlWriteMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value);
// The adapter's LAN port: 0 for an invalid handle; the PCI function number of
// its location when the slot is empty.
UINT32 OxlGetLanPort(OXL_ADAPTER_HANDLE handle);
// 1 for a NULL structure; when the slot answers "Not Implemented" for queue 0
// the answer of OxlGetRxControlStructure (OxlGetTxControlStructure) instead.
OXL_STATUS OxlGetRxControlStructureForQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* structure);
OXL_STATUS OxlGetTxControlStructureForQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* structure);
// Selecting queue 0 on an adapter whose slot is empty succeeds (0).
OXL_STATUS OxlSetCurrentTxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS OxlSetCurrentRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
// 1 for a total size or packet size of 0, a total below the packet size or not
// a multiple of it, a packet size above OxlGetMaxPacketSize's (0 when that
// fails), a queue not below the transmit-queue count, a NULL buffer or count,
// or an invalid handle.
OXL_STATUS OxlLoadPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32 totalSize, UINT32 packetSize,
                          UINT32* count);
// The record's MaxPacketSize, recomputed first by the module when it offers
// that: 0, or "Adapter handle is invalid" for an invalid handle or NULL size.
OXL_STATUS OxlGetMaxPacketSize(OXL_ADAPTER_HANDLE handle, UINT32* size);
// MSI capability: 1 for a NULL pointer (before the handle test); "Not
// Implemented" (with the outputs 0 and FALSE) when the module has none.
OXL_STATUS OxlGetMsiCapabilities(OXL_ADAPTER_HANDLE handle, UINT32* capabilityOffset, BOOLEAN* present);
// MSI-X capability: 1 for a NULL pointer or an invalid handle; "Not
// Implemented" (with every output 0 or FALSE) when the module has none.
OXL_STATUS OxlGetMsiXCapabilities(OXL_ADAPTER_HANDLE handle, UINT32* mask, OXL_PHYSICAL_ADDRESS* tableBar,
                                  UINT32* tableOffset, UINT32* capabilityOffset, BOOLEAN* present);
// Every non-NULL output is 1 (TRUE) first; then the slot's status, or 0 when
// the slot is empty; "Adapter handle is invalid" for an invalid handle.
OXL_STATUS OxlGetNoOfVmdqPoolsSupported(OXL_ADAPTER_HANDLE handle, UINT32* pools, UINT32* queuesPerPool,
                                        BOOLEAN* contiguous);
// ALT RAM: 1 for a NULL buffer or when the units accessed (one, or count)
// do not all lie below OxlGetAltRamSize's size (0 when that fails); an entry
// line first (masks 0x2 reads, 0x4 writes).
OXL_STATUS OxlReadAltRam32(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32* value);
OXL_STATUS OxlWriteAltRam32(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32 value);
OXL_STATUS OxlReadAltRam(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32 count, UINT32* buffer);
OXL_STATUS OxlWriteAltRam(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32 count, UINT32* buffer);
