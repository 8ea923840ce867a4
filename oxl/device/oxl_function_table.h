// The per-adapter function table: one slot per adapter operation, in the
// order the modules fill them. Every slot is NULL after an adapter is opened;
// the module's initialisation fills exactly the slots its family offers, and
// a caller takes NULL as "not provided". Apart from slots 0, 172 and 174
// every slot takes the adapter handle first. The comment of each slot is its
// number.
#pragma once

#include "oxl/device/oxl_device_types.h"

// Declares a dispatch table of plain function pointers through which one set of callers can drive
// different adapter families. A caller tests a slot, calls through it with the adapter handle, and
// reads the outcome from the return value and, for many slots, from pointer arguments. There is no
// context argument besides the handle, so per-adapter state has to be reached through it. A
// second, smaller table with its own numbering holds virtual function and e-track id operations.
// The two constants tie each structure's size to its slot count at compile time, so slots cannot
// be added or dropped unnoticed.
inline constexpr UINT32 OXL_NDI_FUNCTION_COUNT = 291;
// This counts the private table separately. Its slots restart at 0, so a number such as 18 names
// different operations in the two tables and is only meaningful together with its table.
inline constexpr UINT32 OXL_NDI_PRIVATE_FUNCTION_COUNT = 20;

// The position of a member is its slot number, so its byte offset is the number times the pointer
// size: with 8-byte pointers slot 174 lies at 1392. Inserting, removing or moving a member shifts
// the slots behind it, and code built against the older layout would then call the wrong function.
// Members are grouped by topic only loosely; let the number, not the topic, decide where one
// stands.
struct OXL_NDI_FUNCTION_TABLE {
  // No handle exists before this call, so the adapter is named by location and device, and the
  // handle comes back through the pointer. Use the handle only after checking the returned status.
  OXL_STATUS (*OxlFuncInitializeAdapter)(OXL_DEVICE_LOCATION location, void* device,
      OXL_ADAPTER_HANDLE* handle, UINT32 initFlags);  // 0
  // The handle is passed by value, so this call cannot clear the caller's copy. The caller has to
  // drop that copy itself and not pass it to other slots afterwards.
  OXL_STATUS (*OxlFuncReleaseAdapter)(OXL_ADAPTER_HANDLE handle);  // 1
  OXL_STATUS (*OxlFuncStartAdapter)(OXL_ADAPTER_HANDLE handle);  // 2
  OXL_STATUS (*OxlFuncStopAdapter)(OXL_ADAPTER_HANDLE handle);  // 3
  OXL_STATUS (*OxlFuncResetAdapter)(OXL_ADAPTER_HANDLE handle);  // 4
  OXL_STATUS (*OxlFuncResetPhy)(OXL_ADAPTER_HANDLE handle);  // 5
  // Both modes have the same type, so the compiler accepts them in either order. The general I/O
  // mode comes first and the flash mode second.
  OXL_STATUS (*OxlFuncSetIoMode)(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE ioMode, OXL_IO_MODE flashMode);  // 6
  OXL_STATUS (*OxlFuncToggleAdapterLed)(OXL_ADAPTER_HANDLE handle, BOOLEAN on);  // 7
  OXL_STATUS (*OxlFuncOxlInitializeAdminQ)(OXL_ADAPTER_HANDLE handle, UINT32 queueSize);  // 8
  OXL_STATUS (*OxlFuncOxlShutdownAdminQ)(OXL_ADAPTER_HANDLE handle);  // 9
  // The descriptor and the data buffer are separate areas, each followed by its own size. This
  // slot and slot 12 agree up to bufferSize and differ in the last argument: a flag here, an
  // output pointer there.
  OXL_STATUS (*OxlFuncOxlSendAdminQCmd)(OXL_ADAPTER_HANDLE handle, UINT8* descriptor, UINT32 descriptorSize,
      UINT8* buffer, UINT32 bufferSize, BOOLEAN noWait);  // 10
  OXL_STATUS (*OxlFuncOxlClearSendAdminQ)(OXL_ADAPTER_HANDLE handle);  // 11
  // The buffer size goes in by value, so the caller's capacity stays unchanged, and the amount
  // received is reported separately through returned.
  OXL_STATUS (*OxlFuncOxlReceiveAdminQCmd)(OXL_ADAPTER_HANDLE handle, UINT8* descriptor,
      UINT32 descriptorSize, UINT8* buffer, UINT32 bufferSize, UINT32* returned);  // 12
  // This returns the mapped address itself and no status, so a failure has no error code to
  // explain it. The physical address is a second result, delivered through the pointer.
  void* (*OxlFuncGetRegisterSetAddress)(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical);  // 13
  // Slots 14 to 19 come as three reads and three writes, one per access width. A read returns its
  // status and stores the value through the pointer, so check the status before using the value.
  // The width is part of the operation: a 16-bit read delivers 16 bits even if the register is
  // wider, and hardware can react differently to accesses of different widths.
  OXL_STATUS (*OxlFuncReadMacRegister32)(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);  // 14
  OXL_STATUS (*OxlFuncReadMacRegister16)(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);  // 15
  OXL_STATUS (*OxlFuncReadMacRegister8)(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8* value);  // 16
  OXL_STATUS (*OxlFuncWriteMacRegister32)(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);  // 17
  OXL_STATUS (*OxlFuncWriteMacRegister16)(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);  // 18
  OXL_STATUS (*OxlFuncWriteMacRegister8)(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8 value);  // 19
  // The result is a port address, not a pointer, so it must not be dereferenced. Slot 13 is the
  // one that returns a memory address.
  PORT_ADDR (*OxlFuncGetRegisterSetIoAddress)(OXL_ADAPTER_HANDLE handle);  // 20
  // The position is a plain UINT32 index here, not an OXL_REGISTER as in slots 14 to 19, so a
  // register constant does not belong in this argument.
  OXL_STATUS (*OxlFuncReadMsixMemory32)(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);  // 21
  OXL_STATUS (*OxlFuncWriteMsixMemory32)(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value);  // 22
  UINT32 (*OxlFuncGetMsixMemorySize)(OXL_ADAPTER_HANDLE handle);  // 23
  UINT32 (*OxlFuncGetPhyAddress)(OXL_ADAPTER_HANDLE handle);  // 24
  OXL_STATUS (*OxlFuncGetPhyId)(OXL_ADAPTER_HANDLE handle, UINT32* id);  // 25
  OXL_STATUS (*OxlFuncReadPhyRegister16)(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);  // 26
  // The Ex forms, slots 27 and 29, take the page as a separate argument ahead of the register.
  // Slots 26 and 28 have no page argument, so a page has to be conveyed some other way there.
  OXL_STATUS (*OxlFuncReadPhyRegister16Ex)(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg,
      UINT16* value);  // 27
  OXL_STATUS (*OxlFuncWritePhyRegister16)(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);  // 28
  OXL_STATUS (*OxlFuncWritePhyRegister16Ex)(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg,
      UINT16 value);  // 29
  OXL_STATUS (*OxlFuncReadMphyRegister32)(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);  // 30
  OXL_STATUS (*OxlFuncWriteMphyRegister32)(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);  // 31
  // The BOOLEAN result and the page are two separate answers, so test the result before relying on
  // page. The register goes in by value, which means the caller's copy still holds whatever it
  // held before the call.
  BOOLEAN (*OxlFuncExtractPhyPage)(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT16* page);  // 32
  OXL_STATUS (*OxlFuncGetPhyFirmwareVersion)(OXL_ADAPTER_HANDLE handle, UINT16* version);  // 33
  OXL_STATUS (*OxlFuncReadI2CEeprom8)(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8* value);  // 34
  OXL_STATUS (*OxlFuncWriteI2CEeprom8)(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 value);  // 35
  // Offset comes before device address and both are UINT8, so swapped arguments compile without
  // complaint. To read offset 0x10 of device 0x50, pass 0x10 first and 0x50 second. Slots 34 and
  // 35 take no device address at all.
  OXL_STATUS (*OxlFuncReadI2CByte)(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 deviceAddress,
      UINT8* value);  // 36
  OXL_STATUS (*OxlFuncWriteI2CByte)(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 deviceAddress,
      UINT8 value);  // 37
  // Page and register are both UINT32 here, so their order is not checked by the compiler. The
  // page comes first, as in slots 27 and 29.
  OXL_STATUS (*OxlFuncReadAnalogReg8)(OXL_ADAPTER_HANDLE handle, UINT32 page, UINT32 reg, UINT8* value);  // 38
  OXL_STATUS (*OxlFuncWriteAnalogReg8)(OXL_ADAPTER_HANDLE handle, UINT32 page, UINT32 reg, UINT8 value);  // 39
  // Slots 40 to 42 each select one fixed mode and take no enable flag, so a mode cannot be left by
  // calling the same slot with FALSE.
  OXL_STATUS (*OxlFuncSetMphyGbeMode)(OXL_ADAPTER_HANDLE handle);  // 40
  OXL_STATUS (*OxlFuncSetMphySapisMode)(OXL_ADAPTER_HANDLE handle);  // 41
  OXL_STATUS (*OxlFuncSetMphyLoopbackInSapisMode)(OXL_ADAPTER_HANDLE handle);  // 42
  OXL_STATUS (*OxlFuncAllocateTransmitResources)(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources);  // 43
  // Unlike slots 43 and 45, which take the count by value, this one takes a pointer, so the count
  // can change during the call. Read it again afterwards instead of reusing the number passed in.
  OXL_STATUS (*OxlFuncAllocateTxBlastResources)(OXL_ADAPTER_HANDLE handle, UINT32 maxPacketSize, UINT32* count);  // 44
  OXL_STATUS (*OxlFuncAllocateReceiveResources)(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources);  // 45
  OXL_STATUS (*OxlFuncFreeTransmitResources)(OXL_ADAPTER_HANDLE handle);  // 46
  OXL_STATUS (*OxlFuncFreeReceiveResources)(OXL_ADAPTER_HANDLE handle);  // 47
  // This names a single queue, whereas slot 47 takes only the adapter handle and so cannot be
  // limited to one queue.
  OXL_STATUS (*OxlFuncReleaseReceiveResourcesPerQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue);  // 48
  // The destination queue comes first and the source second. Moving resources from queue 0 to
  // queue 3 is therefore written with 3 before 0, and the reverse order compiles just as well.
  OXL_STATUS (*OxlFuncMoveAndSetupRxResourcesToQueue)(OXL_ADAPTER_HANDLE handle, UINT32 toQueue,
      UINT32 fromQueue);  // 49
  OXL_STATUS (*OxlFuncDisableRxQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue);  // 50
  // Transmit, receive and interrupts are switched by three separate slots, so one can be turned
  // off while the others are left alone. TRUE and FALSE go through the same slot, so there is no
  // separate disable slot to look for.
  OXL_STATUS (*OxlFuncSetTransmitUnit)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 51
  OXL_STATUS (*OxlFuncSetReceiveUnit)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 52
  OXL_STATUS (*OxlFuncSetInterrupts)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 53
  // The size is an input only and no sent count comes back, so the status and flags are what the
  // caller learns. Slots 55 and 56 are the forms with a timeout and a sent count.
  OXL_STATUS (*OxlFuncTransmitDataOnQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size,
      UINT32* flags);  // 54
  // The timeout is in milliseconds, so two seconds is 2000. The bytes or units actually sent are
  // reported through sent, separately from the status.
  OXL_STATUS (*OxlFuncTransmitDataOnQueueAndConfirm)(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
      UINT32 size, UINT32 timeoutMs, UINT32* sent);  // 55
  // The descriptor is the last argument, after sent. In slot 62 it also comes last but follows
  // flags, and there is no timeout, so the two argument lists are not interchangeable.
  OXL_STATUS (*OxlFuncTransmitDataAndDescOnQueueAndConfirm)(OXL_ADAPTER_HANDLE handle, UINT32 queue,
      void* data, UINT32 size, UINT32 timeoutMs, UINT32* sent, void* descriptor);  // 56
  OXL_STATUS (*OxlFuncTransmitDescriptorOnQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* descriptor);  // 57
  // The size is a pointer, unlike in the transmit slots, so the call can change it. In a receive
  // loop set it again before each call, or a short frame could shrink the capacity announced for
  // the next one.
  OXL_STATUS (*OxlFuncReceiveDataOnQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32* size,
      UINT32* flags);  // 58
  OXL_STATUS (*OxlFuncReceiveDataAndDescriptorOnQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer,
      UINT32* size, UINT32* flags, void* descriptor);  // 59
  OXL_STATUS (*OxlFuncGetTransmitResourceCountOnQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue,
      UINT32* count);  // 60
  OXL_STATUS (*OxlFuncGetReceiveResourceCountOnQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);  // 61
  // This is the form of slot 54 with a descriptor added. It stands after the resource count slots,
  // away from its relatives, and has to stay there because its number is its position.
  OXL_STATUS (*OxlFuncTransmitDataAndDescriptorOnQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
      UINT32 size, UINT32* flags, void* descriptor);  // 62
  OXL_STATUS (*OxlFuncSetRxDescriptorType)(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);  // 63
  OXL_STATUS (*OxlFuncSetTxDescriptorType)(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type);  // 64
  OXL_DESCRIPTOR_TYPE (*OxlFuncGetRxDescriptorType)(OXL_ADAPTER_HANDLE handle);  // 65
  OXL_DESCRIPTOR_TYPE (*OxlFuncGetTxDescriptorType)(OXL_ADAPTER_HANDLE handle);  // 66
  // One slot serves both directions and the transmit flag picks which, so setting up both takes
  // two calls. Slot 68 uses the same flag, and a method should be looked up for the same direction
  // it is then set for.
  OXL_STATUS (*OxlFuncSetResourceCalculationMethod)(OXL_ADAPTER_HANDLE handle, OXL_RESOURCE_METHOD method,
      BOOLEAN transmit);  // 67
  UINT32 (*OxlFuncGetSupportedResourceMethods)(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit);  // 68
  // Settings and state are separate structures, both passed by pointer. Slots 70 and 71 fetch each
  // of them on its own, without the reset.
  OXL_STATUS (*OxlFuncResetLink)(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings,
      OXL_LINK_STATE* state);  // 69
  OXL_STATUS (*OxlFuncGetLinkState)(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state);  // 70
  OXL_STATUS (*OxlFuncGetLinkSettings)(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);  // 71
  OXL_STATUS (*OxlFuncGetFlowControlPauseTime)(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime);  // 72
  OXL_STATUS (*OxlFuncSetFlowControlPauseTime)(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime);  // 73
  OXL_STATUS (*OxlFuncGetLinkCapabilities)(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities);  // 74
  // A BOOLEAN result leaves no room for an error code, so FALSE cannot tell "no change" from
  // "could not find out". The same holds for the other slots that return only a BOOLEAN, such as
  // 131 and 138.
  BOOLEAN (*OxlFuncHasLinkChanged)(OXL_ADAPTER_HANDLE handle);  // 75
  // No length is passed. An Ethernet MAC address has six bytes, so the buffer must have room for
  // at least that many.
  OXL_STATUS (*OxlFuncReadAdapterMacAddress)(OXL_ADAPTER_HANDLE handle, UINT8* address);  // 76
  // EEPROM sizes are counted in 16-bit words, not bytes, and the image arguments further down
  // follow the same unit. A size of 2048 words is 4096 bytes, so convert before allocating a byte
  // buffer or comparing with a file length.
  OXL_STATUS (*OxlFuncGetEepromSize)(OXL_ADAPTER_HANDLE handle, UINT32* words);  // 77
  OXL_STATUS (*OxlFuncCalculateEepromSizeWord)(OXL_ADAPTER_HANDLE handle, UINT16* sizeWord);  // 78
  // The status tells whether the call worked and updated is a second, independent answer. A
  // successful call can still leave updated FALSE.
  OXL_STATUS (*OxlFuncUpdateEepromSizeWord)(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
      BOOLEAN* updated);  // 79
  OXL_STATUS (*OxlFuncVerifyEepromSizeWord)(OXL_ADAPTER_HANDLE handle);  // 80
  BOOLEAN (*OxlFuncIsEepromSizeWordReadOnly)(OXL_ADAPTER_HANDLE handle);  // 81
  OXL_STATUS (*OxlFuncReadEeprom16)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);  // 82
  // The arguments run offset, count, buffer, and offset and count share a type, so exchanging them
  // compiles. Slot 85 keeps the same order for writing.
  OXL_STATUS (*OxlFuncReadEepromBuffer16)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 count,
      UINT16* buffer);  // 83
  OXL_STATUS (*OxlFuncWriteEeprom16)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);  // 84
  OXL_STATUS (*OxlFuncWriteEepromBuffer16)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 count,
      UINT16* buffer);  // 85
  // The three checksum slots answer in different ways: this one gives only a status, slot 87 gives
  // its verdict as the status, and slot 88 hands the computed value back through a pointer. Code
  // that changes words through slots 84 or 85 should consider the checksum afterwards, since it
  // covers stored content.
  OXL_STATUS (*OxlFuncUpdateEepromChecksum)(OXL_ADAPTER_HANDLE handle);  // 86
  OXL_STATUS (*OxlFuncValidateEepromChecksum)(OXL_ADAPTER_HANDLE handle);  // 87
  OXL_STATUS (*OxlFuncCalculateEepromChecksum)(OXL_ADAPTER_HANDLE handle, UINT16* checksum);  // 88
  // The update flag makes one slot serve two purposes, so a caller that only wants an evaluation
  // must pass FALSE. The image pointer is not const, and the type therefore does not promise that
  // the image stays unchanged.
  OXL_STATUS (*OxlFuncEvaluateManageabilityCrcs)(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
      BOOLEAN update);  // 89
  OXL_ASF_SUPPORT (*OxlFuncGetAsfEepromSupport)(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);  // 90
  OXL_STATUS (*OxlFuncWriteEepromImage)(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
      BOOLEAN writeMac, UINT16* current);  // 91
  // Here the BOOLEAN in fourth place concerns writing to the EEPROM, while in slots 91, 93 and 94
  // the same place holds writeMac. A call copied from one of those slots compiles but means
  // something else. The keep list is untyped and is described by keepCount, so the two must agree.
  OXL_STATUS (*OxlFuncWriteEepromImageKeepConfig)(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
      BOOLEAN writeToEeprom, UINT16* current, UINT32 keepCount, void* keepList, UINT16 keepMask);  // 92
  // Two BOOLEAN arguments stand side by side, first for the MAC address and then for the pointers,
  // and the compiler cannot tell them apart.
  OXL_STATUS (*OxlFuncWriteSharedEepromImage)(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
      BOOLEAN writeMac, BOOLEAN writePointers, UINT16* current);  // 93
  // Source and destination each carry their own word count, so the destination can be checked
  // against the image. Both counts are in 16-bit words: a destination of 8192 bytes is passed as
  // 4096.
  OXL_STATUS (*OxlFuncWriteEepromImageToBuffer)(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
      BOOLEAN writeMac, UINT16* destination, UINT32 destinationWords);  // 94
  OXL_STATUS (*OxlFuncManuallyDetectEeprom)(OXL_ADAPTER_HANDLE handle);  // 95
  OXL_STATUS (*OxlFuncEraseEepromImage)(OXL_ADAPTER_HANDLE handle);  // 96
  OXL_STATUS (*OxlFuncReadPartNumber)(OXL_ADAPTER_HANDLE handle, UINT32* number);  // 97
  // The length is a pointer, so it can be changed by the call. Load it with the buffer's capacity
  // before each call and do not reuse the value left by an earlier one.
  OXL_STATUS (*OxlFuncReadPartNumberString)(OXL_ADAPTER_HANDLE handle, CHAR* text, UINT32* length);  // 98
  // Two addresses come back: a pointer the processor can use and the physical address of the
  // device memory. Only the mapped one may be dereferenced.
  OXL_STATUS (*OxlFuncGetFlashAddress)(OXL_ADAPTER_HANDLE handle, void** mapped,
      OXL_PHYSICAL_ADDRESS* physical);  // 99
  OXL_STATUS (*OxlFuncGetFlashSize)(OXL_ADAPTER_HANDLE handle, UINT32* size);  // 100
  OXL_STATUS (*OxlFuncGetFlashChipId)(OXL_ADAPTER_HANDLE handle, UINT16* id);  // 101
  OXL_STATUS (*OxlFuncGetFlashChipIdString)(OXL_ADAPTER_HANDLE handle, CHAR* text, UINT32* length);  // 102
  OXL_STATUS (*OxlFuncGetFlashInfoStructure)(OXL_ADAPTER_HANDLE handle, OXL_FLASH_INFORMATION* info);  // 103
  OXL_FLASH_MODE (*OxlFuncGetFlashProgrammingMode)(OXL_ADAPTER_HANDLE handle);  // 104
  BOOLEAN (*OxlFuncIsFlashModuleSupported)(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module);  // 105
  OXL_STATUS (*OxlFuncGetFlashModuleSize)(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* size);  // 106
  // The size is taken from an image the caller supplies, whereas slot 106 has no image argument.
  // The two can differ when the image is not the one in the flash.
  OXL_STATUS (*OxlFuncGetFlashModuleSizeFromBuffer)(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module,
      UINT8* image, UINT32 imageSize, UINT32* size);  // 107
  // The caller supplies no destination buffer: the module comes back as a pointer and a size. Keep
  // the image in memory while that pointer is in use, as it may point into the image.
  OXL_STATUS (*OxlFuncGetModuleFromComboImage)(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module,
      UINT8* image, UINT32 imageSize, UINT8** moduleData, UINT32* moduleSize);  // 108
  OXL_STATUS (*OxlFuncReadFlash32)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);  // 109
  OXL_STATUS (*OxlFuncReadFlash16)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);  // 110
  OXL_STATUS (*OxlFuncReadFlash8)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value);  // 111
  // The size is a pointer here but a plain value in slot 113, which reads a single module. Only
  // this one can report a different size back to the caller.
  OXL_STATUS (*OxlFuncReadFlashImage)(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32* size,
      OXL_WRITE_FLASH_CALLBACK progress);  // 112
  OXL_STATUS (*OxlFuncReadFlashModule)(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset,
      UINT8* buffer, UINT32 size);  // 113
  // Enabling and disabling are two slots without a flag. Code that enables writing should reach
  // slot 115 on its error paths as well, otherwise an early return leaves writing enabled.
  OXL_STATUS (*OxlFuncFlashWriteEnable)(OXL_ADAPTER_HANDLE handle);  // 114
  OXL_STATUS (*OxlFuncFlashWriteDisable)(OXL_ADAPTER_HANDLE handle);  // 115
  OXL_STATUS (*OxlFuncWriteFlash32)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);  // 116
  OXL_STATUS (*OxlFuncWriteFlash16)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);  // 117
  OXL_STATUS (*OxlFuncWriteFlash8)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value);  // 118
  OXL_STATUS (*OxlFuncEraseFlashImage)(OXL_ADAPTER_HANDLE handle);  // 119
  OXL_STATUS (*OxlFuncEraseFlashRegion)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size);  // 120
  // The offset comes before the image here, but after the size in slot 123. Check the argument
  // order when changing a call from one to the other.
  OXL_STATUS (*OxlFuncUpdateFlashModule)(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset,
      UINT8* image, UINT32 size);  // 121
  OXL_STATUS (*OxlFuncWriteFlashImage)(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
      OXL_WRITE_FLASH_CALLBACK progress);  // 122
  // Size comes before offset, the reverse of slot 120. For 4096 bytes at offset 65536 this slot
  // takes 4096 and then 65536, while slot 120 takes 65536 and then 4096. Both are UINT32, so the
  // compiler does not catch a mix-up.
  OXL_STATUS (*OxlFuncWriteFlashRegion)(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size, UINT32 offset,
      OXL_WRITE_FLASH_CALLBACK progress);  // 123
  OXL_STATUS (*OxlFuncWriteSharedFlashImage)(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
      OXL_WRITE_FLASH_CALLBACK progress);  // 124
  OXL_STATUS (*OxlFuncGetFlashWritePercentage)(OXL_ADAPTER_HANDLE handle, UINT32* percentage);  // 125
  OXL_STATUS (*OxlFuncSelectFlashChip)(OXL_ADAPTER_HANDLE handle, UINT32 chip);  // 126
  // Ownership is a pair with slot 128. The acquire call states whether writing is intended, while
  // the release takes no flag, so the same release ends either kind. Release only after an acquire
  // that succeeded.
  OXL_STATUS (*OxlFuncAcquireFlashOwnership)(OXL_ADAPTER_HANDLE handle, BOOLEAN write);  // 127
  OXL_STATUS (*OxlFuncReleaseFlashOwnership)(OXL_ADAPTER_HANDLE handle);  // 128
  // The position of a mismatch has its own output, failedOffset, so the status need not carry it.
  // Read it only when the call reports a failure.
  OXL_STATUS (*OxlFuncVerifyFlash)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* image, UINT32 size,
      UINT32* failedOffset, OXL_WRITE_FLASH_CALLBACK progress);  // 129
  OXL_STATUS (*OxlFuncGetFlashVerifyStartOffset)(OXL_ADAPTER_HANDLE handle, UINT32* offset);  // 130
  BOOLEAN (*OxlFuncHasInterruptOccurred)(OXL_ADAPTER_HANDLE handle);  // 131
  OXL_STATUS (*OxlFuncInitializeInterrupts)(OXL_ADAPTER_HANDLE handle);  // 132
  OXL_STATUS (*OxlFuncUninitializeInterrupts)(OXL_ADAPTER_HANDLE handle);  // 133
  // The buffer is untyped and only its size goes with it, so caller and module must agree on the
  // layout. Pass the size of the structure actually supplied, not the size of a pointer to it.
  OXL_STATUS (*OxlFuncGetAdapterStatistics)(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size);  // 134
  OXL_STATUS (*OxlFuncClearAdapterStatistics)(OXL_ADAPTER_HANDLE handle);  // 135
  // The two flags choose the directions independently, transmit first. TRUE and FALSE updates
  // transmit only, and swapping them updates receive instead.
  OXL_STATUS (*OxlFuncUpdateTxRxStatistics)(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive);  // 136
  UINT32 (*OxlFuncGetHwStatFailures)(OXL_ADAPTER_HANDLE handle);  // 137
  BOOLEAN (*OxlFuncIsDeviceDriverLoaded)(OXL_ADAPTER_HANDLE handle);  // 138
  OXL_STATUS (*OxlFuncUnloadDeviceDriver)(OXL_ADAPTER_HANDLE handle);  // 139
  OXL_STATUS (*OxlFuncReloadDeviceDriver)(OXL_ADAPTER_HANDLE handle);  // 140
  UINT32 (*OxlFuncGetLanPort)(OXL_ADAPTER_HANDLE handle);  // 141
  OXL_MEDIA_TYPE (*OxlFuncGetMediaType)(OXL_ADAPTER_HANDLE handle);  // 142
  OXL_STATUS (*OxlFuncGetSupportedPhysicalLayerType)(OXL_ADAPTER_HANDLE handle,
      OXL_PHYSICAL_LAYER_TYPE* types);  // 143
  OXL_SFP_TYPE (*OxlFuncGetSfpType)(OXL_ADAPTER_HANDLE handle);  // 144
  // Slots 145 to 148 take an untyped pointer and no size. The caller has to supply the structure
  // that belongs to the adapter's family, because neither the compiler nor the callee can check it
  // from the arguments.
  OXL_STATUS (*OxlFuncGetRxControlStructure)(OXL_ADAPTER_HANDLE handle, void* structure);  // 145
  OXL_STATUS (*OxlFuncGetRxControlStructureForQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue,
      void* structure);  // 146
  OXL_STATUS (*OxlFuncGetTxControlStructure)(OXL_ADAPTER_HANDLE handle, void* structure);  // 147
  OXL_STATUS (*OxlFuncGetTxControlStructureForQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue,
      void* structure);  // 148
  // Slots 149 and 150 return a pointer directly, without a status. Test it before use.
  void* (*OxlFuncGetCurrentTxHwBuffer)(OXL_ADAPTER_HANDLE handle, UINT32 queue);  // 149
  void* (*OxlFuncGetCurrentRxHwBuffer)(OXL_ADAPTER_HANDLE handle, UINT32 queue);  // 150
  OXL_STATUS (*OxlFuncGiveCurrentRxResourceBackToHw)(OXL_ADAPTER_HANDLE handle, UINT32 queue);  // 151
  // Slots 152 and 153 set a current queue for each direction, and slots 155 and 156 read it back.
  // This is state kept between calls, so code that changes it for a while should read the old
  // queue first and restore it.
  OXL_STATUS (*OxlFuncSetCurrentTxQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue);  // 152
  OXL_STATUS (*OxlFuncSetCurrentRxQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue);  // 153
  OXL_STATUS (*OxlFuncEnableTxRoundRobinQueue)(OXL_ADAPTER_HANDLE handle);  // 154
  UINT32 (*OxlFuncGetCurrentTxQueue)(OXL_ADAPTER_HANDLE handle);  // 155
  UINT32 (*OxlFuncGetCurrentRxQueue)(OXL_ADAPTER_HANDLE handle);  // 156
  UINT32 (*OxlFuncGetTxQueueCount)(OXL_ADAPTER_HANDLE handle);  // 157
  UINT32 (*OxlFuncGetRxQueueCount)(OXL_ADAPTER_HANDLE handle);  // 158
  UINT32 (*OxlFuncGetFilterCount)(OXL_ADAPTER_HANDLE handle, OXL_HW_FILTER_TYPE type);  // 159
  BOOLEAN (*OxlFuncIsQueueEnabled)(OXL_ADAPTER_HANDLE handle, UINT32 queue, BOOLEAN transmit);  // 160
  OXL_STATUS (*OxlFuncGetTxResourceAllocation)(OXL_ADAPTER_HANDLE handle, UINT32* amount);  // 161
  OXL_STATUS (*OxlFuncGetRxResourceAllocation)(OXL_ADAPTER_HANDLE handle, UINT32* amount);  // 162
  // The two numbers use different units: the duration is in seconds and the interval in
  // milliseconds. Blinking for 5 seconds at half-second intervals is 5 and 500.
  OXL_STATUS (*OxlFuncBlinkAdapterLed)(OXL_ADAPTER_HANDLE handle, UINT32 seconds, UINT32 intervalMs);  // 163
  OXL_STATUS (*OxlFuncBlinkAdapterLeds)(OXL_ADAPTER_HANDLE handle, UINT32 seconds, UINT32 intervalMs);  // 164
  // The total buffer size comes before the size of one packet. With packets of 1500 bytes laid end
  // to end, a buffer of 6000 bytes holds 4; reversing the two arguments would describe a buffer
  // smaller than its packet.
  OXL_STATUS (*OxlFuncLoadPackets)(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32 totalSize,
      UINT32 packetSize, UINT32* count);  // 165
  OXL_STATUS (*OxlFuncLoadBlastPacket)(OXL_ADAPTER_HANDLE handle, UINT8* packet, UINT32 size);  // 166
  OXL_STATUS (*OxlFuncTransmitPackets)(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* packets,
      UINT32 bufferSize, UINT32 packetSize, UINT32* count);  // 167
  // No packet is passed, so what is to be sent must be in place before the call. Slot 166 takes
  // the packet for this purpose, and count is a pointer and can change.
  OXL_STATUS (*OxlFuncBlastTransmitPackets)(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);  // 168
  // The address comes first and the index second, while slots 170 and 217 take the index first.
  // The types differ, so a swapped call is rejected by the compiler.
  OXL_STATUS (*OxlFuncSetRarEntry)(OXL_ADAPTER_HANDLE handle, UINT8* address, UINT32 index);  // 169
  // One read gives three results: the address, a 64-bit pools value and a valid flag. Check valid
  // as well as the status, since an entry can be read successfully and still not be in use.
  OXL_STATUS (*OxlFuncGetRarEntry)(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT8* address, UINT64* pools,
      BOOLEAN* valid);  // 170
  OXL_STATUS (*OxlFuncLoadMicroCode)(OXL_ADAPTER_HANDLE handle, UINT8* microCode);  // 171
  OXL_STATUS (*OxlFuncReadMicroCodeInstruction)(UINT32 index, OXL_ADAPTER_HANDLE handle,
      UINT64* instruction);  // 172
  OXL_STATUS (*OxlFuncGetMicroCodeDiagnosticResults)(OXL_ADAPTER_HANDLE handle, UINT16* results);  // 173
  // This takes the adapter structure itself instead of a handle and returns nothing, so it cannot
  // report failure. A caller has to look at the resulting state, for example at whether a needed
  // slot is non-NULL.
  void (*OxlFuncInitializeAdapterFunctions)(OXL_ADAPTER_STRUCTURE* adapter, UINT32 mode);  // 174
  OXL_STATUS (*OxlFuncSetPhyDevice)(OXL_ADAPTER_HANDLE handle, UINT32 device);  // 175
  OXL_STATUS (*OxlFuncSetPhyAddress)(OXL_ADAPTER_HANDLE handle, UINT32 address);  // 176
  OXL_STATUS (*OxlFuncGetConfigurationByteMap)(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size);  // 177
  // The size is a pointer even though this is the setting direction, so a literal cannot be
  // passed. Slot 177 has the same argument list, and a map can be fetched, edited and written back
  // with the same two variables.
  OXL_STATUS (*OxlFuncSetConfigurationByteMap)(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size);  // 178
  UINT32 (*OxlFuncGetFifoSize)(OXL_ADAPTER_HANDLE handle);  // 179
  UINT32 (*OxlFuncCalculateMaxPacketSize)(OXL_ADAPTER_HANDLE handle);  // 180
  OXL_STATUS (*OxlFuncReadFifo32)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);  // 181
  OXL_STATUS (*OxlFuncWriteFifo32)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);  // 182
  OXL_STATUS (*OxlFuncReadSelectedFifo32)(OXL_ADAPTER_HANDLE handle, UINT32 offset, OXL_FIFO_TYPE type,
      UINT32* value);  // 183
  // The range depends on the FIFO type, so fetch it anew for each type instead of reusing start
  // and end from another.
  OXL_STATUS (*OxlFuncGetFifoRange)(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* start,
      UINT32* end);  // 184
  // MSI-X is an optional PCI capability, so look at present before using the other four outputs.
  // In the PCI layout the table lies at an offset inside a BAR: a base of 0xF0000000 with an
  // offset of 0x2000 puts it at 0xF0002000. The capability offset is something else, a position in
  // configuration space.
  OXL_STATUS (*OxlFuncGetMsiXCapabilities)(OXL_ADAPTER_HANDLE handle, UINT32* mask,
      OXL_PHYSICAL_ADDRESS* tableBar, UINT32* tableOffset, UINT32* capabilityOffset, BOOLEAN* present);  // 185
  OXL_STATUS (*OxlFuncGetMsiCapabilities)(OXL_ADAPTER_HANDLE handle, UINT32* capabilityOffset,
      BOOLEAN* present);  // 186
  OXL_STATUS (*OxlFuncGetUltData)(OXL_ADAPTER_HANDLE handle, OXL_ULT_DATA* data);  // 187
  OXL_STATUS (*OxlFuncInitializeOffloadCapabilities)(OXL_ADAPTER_HANDLE handle);  // 188
  OXL_STATUS (*OxlFuncSetOffloadMode)(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES mode);  // 189
  // The argument is 32 bits wide, but a VLAN id has 12 bits, so meaningful values lie within 0 to
  // 4095. Strip the priority bits from a full tag before passing it.
  BOOLEAN (*OxlFuncIsVlanIdEnabled)(OXL_ADAPTER_HANDLE handle, UINT32 vlanId);  // 190
  OXL_STATUS (*OxlFuncSetupVlanFiltering)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 191
  OXL_STATUS (*OxlFuncSetHwMacAddressPacketClassification)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 192
  OXL_STATUS (*OxlFuncSetHwDceArbiterConfiguration)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable,
      UINT32* configuration);  // 193
  UINT32 (*OxlFuncGetAdapterMsiXInterruptMask)(OXL_ADAPTER_HANDLE handle);  // 194
  UINT32 (*OxlFuncGetNumberOfRarEntries)(OXL_ADAPTER_HANDLE handle);  // 195
  BOOLEAN (*OxlFuncIsLinkSecCapable)(OXL_ADAPTER_HANDLE handle);  // 196
  UINT32 (*OxlFuncGetIpSecMaxSaCount)(OXL_ADAPTER_HANDLE handle);  // 197
  BOOLEAN (*OxlFuncIsRscCapable)(OXL_ADAPTER_HANDLE handle);  // 198
  UINT32 (*OxlFuncGetUsedSaCount)(OXL_ADAPTER_HANDLE handle);  // 199
  // The count and the enable flag are separate arguments, so disabling is expressed by FALSE and
  // not by a count of zero.
  OXL_STATUS (*OxlFuncEnableVirtualDevices)(OXL_ADAPTER_HANDLE handle, UINT32 count, BOOLEAN enable);  // 200
  // The caller supplies the array and count is a pointer, so it can carry a number in both
  // directions. Set it to the array's capacity before the call and read it again afterwards.
  OXL_STATUS (*OxlFuncScanForEnabledVirtualDevices)(OXL_ADAPTER_HANDLE handle,
      OXL_DEVICE_LOCATION* locations, UINT32* count);  // 201
  OXL_STATUS (*OxlFuncSendVirtualMail)(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);  // 202
  OXL_STATUS (*OxlFuncRcvVirtualMail)(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message);  // 203
  OXL_DEVICE_FAMILY (*OxlFuncGetAdapterFamily)(OXL_ADAPTER_HANDLE handle);  // 204
  OXL_STATUS (*OxlFuncSetStoreBadPacket)(OXL_ADAPTER_HANDLE handle, BOOLEAN store);  // 205
  OXL_STATUS (*OxlFuncGetVfDeviceCount)(OXL_ADAPTER_HANDLE handle, UINT32* count);  // 206
  OXL_STATUS (*OxlFuncSetLineLoopback)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 207
  // Queue and filter index are both UINT8, queue first, so exchanging them compiles. The EtherType
  // is the 16-bit protocol number of the Ethernet header, for example 0x88F7 for PTP.
  OXL_STATUS (*OxlFuncEnableEth2FilterRx)(OXL_ADAPTER_HANDLE handle, UINT8 queue, UINT8 filter,
      UINT16 etherType, BOOLEAN enable);  // 208
  OXL_STATUS (*OxlFuncUpdatePacketContextInfo)(OXL_ADAPTER_HANDLE handle, OXL_PACKET_CONTEXT_INFO* context);  // 209
  UINT32 (*OxlFuncGetDescriptorCacheSize)(OXL_ADAPTER_HANDLE handle);  // 210
  OXL_STATUS (*OxlFuncGetDescriptorCacheRange)(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_CACHE_TYPE type,
      UINT32* start, UINT32* end);  // 211
  OXL_STATUS (*OxlFuncReadDescriptorCache32)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);  // 212
  OXL_STATUS (*OxlFuncGetTransmitDescriptorCountOnQueue)(OXL_ADAPTER_HANDLE handle, UINT32 queue,
      UINT32* count);  // 213
  // Pools and queues per pool are separate results. With 8 pools of 4 queues there are 32 queues,
  // and contiguous is the further answer needed before computing a queue number as pool times 4
  // plus offset.
  OXL_STATUS (*OxlFuncGetNoOfVmdqPoolsSupported)(OXL_ADAPTER_HANDLE handle, UINT32* pools,
      UINT32* queuesPerPool, BOOLEAN* contiguous);  // 214
  OXL_STATUS (*OxlFuncCheckValidTimeStamp)(OXL_ADAPTER_HANDLE handle);  // 215
  OXL_STATUS (*OxlFuncSetPromiscuousMode)(OXL_ADAPTER_HANDLE handle, OXL_PROMISCUOUS_MODE mode);  // 216
  OXL_STATUS (*OxlFuncSetMacAddress)(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT8* address);  // 217
  OXL_STATUS (*OxlFuncStartInterruptThrottleTimer)(OXL_ADAPTER_HANDLE handle, UINT32 vector, UINT32 value);  // 218
  UINT32 (*OxlFuncGetNumOfSupportedVfs)(OXL_ADAPTER_HANDLE handle);  // 219
  // Two sizes come back: how many queues there are and how many table entries. They are different
  // limits, so an index for slot 222 must be checked against the entries, not the queues.
  OXL_STATUS (*OxlFuncGetRssHwSpecs)(OXL_ADAPTER_HANDLE handle, UINT32* queueCount, UINT32* tableEntries);  // 220
  OXL_STATUS (*OxlFuncConfigureRssForTest)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 221
  UINT32 (*OxlFuncGetQueueFromRDTable)(OXL_ADAPTER_HANDLE handle, UINT32 index);  // 222
  BOOLEAN (*OxlFuncCheckMacAdrForQueue)(OXL_ADAPTER_HANDLE handle, UINT8* address, UINT32 queue);  // 223
  OXL_LINK_MODE (*OxlFuncGetLinkMode)(OXL_ADAPTER_HANDLE handle);  // 224
  OXL_STATUS (*OxlFuncSetLinkMode)(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE mode);  // 225
  // As in slot 201, the array belongs to the caller and count is a pointer. Its capacity has to be
  // known to the call, so set count before calling.
  OXL_STATUS (*OxlFuncGetSupportedLinkModes)(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE* modes, UINT32* count);  // 226
  OXL_STATUS (*OxlFuncEnableRxFcoeFiltering)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 227
  OXL_STATUS (*OxlFuncSetLegacyRxFcoeFiltering)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 228
  // The type selects which stored address is read, and slot 230 takes the same argument for
  // writing. Use the same type in both to change an address in place.
  OXL_STATUS (*OxlFuncReadMacAddressFromEeprom)(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type,
      UINT8* address);  // 229
  OXL_STATUS (*OxlFuncWriteMacAddressToEeprom)(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type,
      UINT8* address);  // 230
  // The write comes before the read in this pair, opposite to slots 14 to 19. The signatures
  // differ in the last argument, a value here and a pointer in slot 232.
  OXL_STATUS (*OxlFuncWriteIndexedMacRegister32)(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value);  // 231
  OXL_STATUS (*OxlFuncReadIndexedMacRegister32)(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);  // 232
  // Only the text buffer is passed, without a length as in slots 98 and 102. Its size therefore
  // has to be settled between caller and module outside the call; slots 234 and 264 have the same
  // form.
  OXL_STATUS (*OxlFuncGetEepromVersion)(OXL_ADAPTER_HANDLE handle, CHAR* version);  // 233
  OXL_STATUS (*OxlFuncGetOtpVersion)(OXL_ADAPTER_HANDLE handle, CHAR* version);  // 234
  BOOLEAN (*OxlFuncIsEepromWordPointer)(OXL_ADAPTER_HANDLE handle, UINT32 word);  // 235
  OXL_STATUS (*OxlFuncTimesyncGetSystemTime)(OXL_ADAPTER_HANDLE handle, UINT64* time);  // 236
  OXL_STATUS (*OxlFuncTimesyncGetTxPacketTimestamp)(OXL_ADAPTER_HANDLE handle, UINT64* timestamp);  // 237
  OXL_STATUS (*OxlFuncTimesyncGetRxPacketTimestamp)(OXL_ADAPTER_HANDLE handle, UINT64* timestamp);  // 238
  // Transmit and receive timestamps are cleared by separate slots, so clearing one leaves the
  // other to be handled on its own.
  OXL_STATUS (*OxlFuncTimesyncClearTxPacketTimestamp)(OXL_ADAPTER_HANDLE handle);  // 239
  OXL_STATUS (*OxlFuncTimesyncClearRxPacketTimestamp)(OXL_ADAPTER_HANDLE handle);  // 240
  OXL_STATUS (*OxlFuncTimesyncGetRxSequenceId)(OXL_ADAPTER_HANDLE handle, UINT16* sequenceId);  // 241
  // The interval is unsigned but the error is signed, since a clock can run fast or slow. Keep the
  // sign when converting: a negative error passed through an unsigned variable of 32 bits would
  // arrive as a large positive one.
  OXL_STATUS (*OxlFuncTimesyncAdjustForClockRateError)(OXL_ADAPTER_HANDLE handle, UINT64 interval,
      INT64 error);  // 242
  OXL_STATUS (*OxlFuncTimesyncUpdateTargetTimeClock)(OXL_ADAPTER_HANDLE handle);  // 243
  OXL_STATUS (*OxlFuncTimesyncSetupSystemTimer)(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD period);  // 244
  OXL_STATUS (*OxlFuncTimesyncWriteTimeAdjustment)(OXL_ADAPTER_HANDLE handle, INT64 adjustment);  // 245
  OXL_STATUS (*OxlFuncSetWakeUpFilters)(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_FILTERS filters);  // 246
  OXL_STATUS (*OxlFuncClearWakeUpStatus)(OXL_ADAPTER_HANDLE handle);  // 247
  OXL_STATUS (*OxlFuncGetWakeUpStatus)(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_STATUS* status);  // 248
  // Five outputs of the same type follow each other, so only their order tells them apart: low,
  // high, then the skip, GRE and nibble offsets. Low and high have the same names and types as the
  // inputs of slot 251.
  OXL_STATUS (*OxlFuncGetCtsSiaHeaderInfo)(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES offload,
      UINT32* low, UINT32* high, UINT32* skipOffset, UINT32* greOffset, UINT32* nibbleOffset);  // 249
  OXL_STATUS (*OxlFuncEnableDoubleVlanTag)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 250
  OXL_STATUS (*OxlFuncUpdateSiaHeaderInfo)(OXL_ADAPTER_HANDLE handle, UINT32 low, UINT32 high);  // 251
  BOOLEAN (*OxlFuncIsPciCsrSupported)(OXL_ADAPTER_HANDLE handle);  // 252
  // One slot covers several settings, with the parameter saying which. The value has a single type
  // for all of them, so its meaning depends on the parameter chosen.
  OXL_STATUS (*OxlFuncSetEeeParameter)(OXL_ADAPTER_HANDLE handle, OXL_EEE_PARAMS parameter, UINT32 value);  // 253
  OXL_STATUS (*OxlFuncGetEeeParameter)(OXL_ADAPTER_HANDLE handle, OXL_EEE_PARAMS parameter, UINT32* value);  // 254
  OXL_STATUS (*OxlFuncGetEeeStatus)(OXL_ADAPTER_HANDLE handle, BOOLEAN* enabled);  // 255
  OXL_STATUS (*OxlFuncSetEeeParametersDefaults)(OXL_ADAPTER_HANDLE handle);  // 256
  OXL_STATUS (*OxlFuncSetEeeSupport)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 257
  OXL_STATUS (*OxlFuncConfigureK1)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 258
  // The leading underscore is part of this member's name although it stands in the public table,
  // so code that fills or calls the slot must spell it that way.
  OXL_STATUS (*_OxlFuncConfigureEcc)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 259
  OXL_STATUS (*OxlFuncConfigureJumboFrames)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 260
  // The temperature verdict is in overheated and the status only covers the call. Do not take a
  // successful status to mean the adapter is cool.
  OXL_STATUS (*OxlFuncCheckOverheating)(OXL_ADAPTER_HANDLE handle, BOOLEAN* overheated);  // 261
  OXL_STATUS (*OxlFuncGetOverheatingMitigation)(OXL_ADAPTER_HANDLE handle,
      OXL_OVH_MITIGATION_TYPES* mitigation);  // 262
  // The image comes with its size here. Slot 171 takes only a pointer to its microcode, so it has
  // no length argument to check against.
  OXL_STATUS (*OxlFuncLoadFirmware)(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size);  // 263
  OXL_STATUS (*OxlFuncGetFirmwareVersion)(OXL_ADAPTER_HANDLE handle, CHAR* version);  // 264
  OXL_STATUS (*OxlFuncGetFirmwareStatus)(OXL_ADAPTER_HANDLE handle, OXL_FIRMWARE_STATUS* firmwareStatus);  // 265
  BOOLEAN (*OxlFuncCheckIfPhyResetIsBlocked)(OXL_ADAPTER_HANDLE handle);  // 266
  OXL_STATUS (*OxlFuncInitializeOtp)(OXL_ADAPTER_HANDLE handle);  // 267
  // Despite a name that reads like a question, the returned value is a status. The answer is in
  // available, so using the return value as a BOOLEAN would be wrong.
  OXL_STATUS (*OxlFuncIsOtpAvailable)(OXL_ADAPTER_HANDLE handle, BOOLEAN* available);  // 268
  OXL_STATUS (*OxlFuncGetOtpSize)(OXL_ADAPTER_HANDLE handle, UINT32* size);  // 269
  // The data and the lock bits are two arrays, each with its own count passed by pointer. Set both
  // counts before the call and keep them apart, as they need not be equal.
  OXL_STATUS (*OxlFuncReadOtp)(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32* size, BOOLEAN* lockBits,
      UINT32* lockBitCount);  // 270
  // This has the same argument list as slot 270, so exchanging the two compiles. OTP memory is
  // programmed once and cannot be restored afterwards, which makes a mistaken write here
  // permanent.
  OXL_STATUS (*OxlFuncWriteOtp)(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32* size, BOOLEAN* lockBits,
      UINT32* lockBitCount);  // 271
  OXL_STATUS (*OxlFuncWriteOtpToShadowRam)(OXL_ADAPTER_HANDLE handle, UINT8* data, UINT32 size);  // 272
  OXL_STATUS (*OxlFuncReadOtp32)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);  // 273
  OXL_STATUS (*OxlFuncWriteOtp32)(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);  // 274
  OXL_STATUS (*OxlFuncGetOtpLockBit)(OXL_ADAPTER_HANDLE handle, UINT32 offset, BOOLEAN* locked);  // 275
  OXL_STATUS (*OxlFuncSetOtpLockBit)(OXL_ADAPTER_HANDLE handle, UINT32 offset, BOOLEAN lock);  // 276
  // The parameter has a trailing underscore because protected is a C++ keyword and cannot be used
  // as a name.
  OXL_STATUS (*OxlFuncGetOtpProtectionStatus)(OXL_ADAPTER_HANDLE handle, BOOLEAN* protected_);  // 277
  OXL_STATUS (*OxlFuncGetAvailableOtpSize)(OXL_ADAPTER_HANDLE handle, UINT32* size);  // 278
  OXL_STATUS (*OxlFuncReadThermalData)(OXL_ADAPTER_HANDLE handle, OXL_THERMAL_DATA* data);  // 279
  // A mode is set for one event at a time, so configuring several events takes one call each. Slot
  // 283 reads the mode back for the same event.
  OXL_STATUS (*OxlFuncSetBypassMode)(OXL_ADAPTER_HANDLE handle, OXL_BYPASS_EVENT event,
      OXL_BYPASS_MODE mode);  // 280
  // The timeout and the running state are set by two slots, this one and slot 282, while slot 284
  // reads both together. Setting a timeout is thus not the same request as enabling the timer.
  OXL_STATUS (*OxlFuncSetBypassWatchdogTimer)(OXL_ADAPTER_HANDLE handle, OXL_BYPASS_WD_TIMEOUT timeout);  // 281
  OXL_STATUS (*OxlFuncEnableBypassWatchdogTimer)(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);  // 282
  OXL_STATUS (*OxlFuncGetBypassMode)(OXL_ADAPTER_HANDLE handle, OXL_BYPASS_EVENT event,
      OXL_BYPASS_MODE* mode);  // 283
  OXL_STATUS (*OxlFuncGetBypassWatchdogSettings)(OXL_ADAPTER_HANDLE handle, BOOLEAN* enabled,
      OXL_BYPASS_WD_TIMEOUT* timeout);  // 284
  OXL_STATUS (*OxlFuncClearBypassLog)(OXL_ADAPTER_HANDLE handle);  // 285
  OXL_STATUS (*OxlFuncReadAltRam32)(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32* value);  // 286
  OXL_STATUS (*OxlFuncWriteAltRam32)(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32 value);  // 287
  // Address and count are both UINT32 and stand side by side, address first. The buffer holds
  // 32-bit elements, so allocate it in those and not in bytes.
  OXL_STATUS (*OxlFuncReadAltRam)(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32 count, UINT32* buffer);  // 288
  OXL_STATUS (*OxlFuncWriteAltRam)(OXL_ADAPTER_HANDLE handle, UINT32 address, UINT32 count, UINT32* buffer);  // 289
  // This is the last slot, number 290, one less than the count because numbering starts at 0. A
  // slot appended after it gets number 291 and requires the count to become 292.
  OXL_STATUS (*OxlFuncGetAltRamSize)(OXL_ADAPTER_HANDLE handle, UINT32* size);  // 290
};
// The size must be exactly 291 pointers, 2328 bytes with 8-byte pointers, so a missing or extra
// member stops the build. The check sees only the total: two exchanged members, or one removed and
// another added elsewhere, still pass, so the slot numbers have to be compared by hand.
static_assert(sizeof(OXL_NDI_FUNCTION_TABLE) == OXL_NDI_FUNCTION_COUNT * sizeof(void (*)()));

// Slots of the gigabit, 10-gigabit and 40-gigabit modules that no operation
// of the device layer calls: virtual functions and the e-track id.
struct OXL_NDI_PRIVATE_FUNCTION_TABLE {
  // Two handles are involved: the existing adapter's goes in, and a new one for the virtual
  // function numbered vfNumber comes out through vfHandle. Keep them in separate variables, since
  // both have the same type and the first is still needed.
  OXL_STATUS (*_OxlFuncVfInitializeAdapter)(OXL_ADAPTER_HANDLE handle, UINT32 vfNumber,
      OXL_ADAPTER_HANDLE* vfHandle, UINT32 initFlags);  // 0
  OXL_STATUS (*_OxlFuncVfReleaseAdapter)(OXL_ADAPTER_HANDLE handle);  // 1
  // From here the argument is mostly an OXL_VF_ADAPTER_HANDLE instead of an OXL_ADAPTER_HANDLE.
  // The admin queue slots 2 to 6 otherwise mirror slots 8 to 12 of the public table, argument for
  // argument.
  OXL_STATUS (*_OxlFuncVfInitializeAdminQ)(OXL_VF_ADAPTER_HANDLE vf, UINT32 queueSize);  // 2
  OXL_STATUS (*_OxlFuncVfShutdownAdminQ)(OXL_VF_ADAPTER_HANDLE vf);  // 3
  OXL_STATUS (*_OxlFuncVfSendAdminQCmd)(OXL_VF_ADAPTER_HANDLE vf, UINT8* descriptor, UINT32 descriptorSize,
      UINT8* buffer, UINT32 bufferSize, BOOLEAN noWait);  // 4
  OXL_STATUS (*_OxlFuncVfClearSendAdminQ)(OXL_VF_ADAPTER_HANDLE vf);  // 5
  OXL_STATUS (*_OxlFuncVfReceiveAdminQCmd)(OXL_VF_ADAPTER_HANDLE vf, UINT8* descriptor, UINT32 descriptorSize,
      UINT8* buffer, UINT32 bufferSize, UINT32* returned);  // 6
  OXL_STATUS (*_OxlFuncVfReset)(OXL_VF_ADAPTER_HANDLE vf);  // 7
  // The queue number alone does not identify a queue; the type has to go with it. Use the same
  // pair in slot 9 to disable what was enabled here.
  OXL_STATUS (*_OxlFuncVfEnableQueue)(OXL_VF_ADAPTER_HANDLE vf, UINT32 queue, OXL_QUEUE_TYPE type);  // 8
  OXL_STATUS (*_OxlFuncVfDisableQueue)(OXL_VF_ADAPTER_HANDLE vf, UINT32 queue, OXL_QUEUE_TYPE type);  // 9
  // Slots 10 to 12 take the general adapter handle, while slot 13 and the freeing slots 14 to 17
  // take the virtual function handle. Check the handle type at each call instead of carrying it
  // over from the neighbouring slot.
  OXL_STATUS (*_OxlFuncVfAllocateTransmitResources)(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources);  // 10
  // The queue is the last argument, after the resources, and not directly after the handle as in
  // the public table's queue slots. Count and queue are both UINT32, so watch their places.
  OXL_STATUS (*_OxlFuncVfAllocateTransmitResourcesPerQueue)(OXL_ADAPTER_HANDLE handle, UINT32 count,
      void* resources, UINT32 queue);  // 11
  OXL_STATUS (*_OxlFuncVfAllocateReceiveResources)(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources);  // 12
  OXL_STATUS (*_OxlFuncVfAllocateReceiveResourcesPerQueue)(OXL_VF_ADAPTER_HANDLE vf, UINT32 count,
      void* resources, UINT32 queue);  // 13
  OXL_STATUS (*_OxlFuncVfFreeTransmitResources)(OXL_VF_ADAPTER_HANDLE vf);  // 14
  OXL_STATUS (*_OxlFuncVfFreeTransmitResourcesPerQueue)(OXL_VF_ADAPTER_HANDLE vf, UINT32 queue);  // 15
  OXL_STATUS (*_OxlFuncVfFreeReceiveResources)(OXL_VF_ADAPTER_HANDLE vf);  // 16
  OXL_STATUS (*_OxlFuncVfFreeReceiveResourcesPerQueue)(OXL_VF_ADAPTER_HANDLE vf, UINT32 queue);  // 17
  // Slots 18 and 19 return to the general adapter handle. The id is a full 32 bits, read through a
  // pointer and written by value.
  OXL_STATUS (*_OxlFuncReadETrackId)(OXL_ADAPTER_HANDLE handle, UINT32* id);  // 18
  OXL_STATUS (*_OxlFuncWriteETrackId)(OXL_ADAPTER_HANDLE handle, UINT32 id);  // 19
};
// This is the same size check for the private table: 20 pointers, or 160 bytes with 8-byte
// pointers. It is independent of the public one, so adding a slot here changes only the private
// count.
static_assert(sizeof(OXL_NDI_PRIVATE_FUNCTION_TABLE) == OXL_NDI_PRIVATE_FUNCTION_COUNT * sizeof(void (*)()));
