// The six firmware status registers (from the host-interface function's
// configuration space, or from SMBIOS when that function is not visible),
// their decoding into text, and the small tests built on them.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kStatusRegistersUnreadable = 542;
inline constexpr int kStatusQorDisabled = 369;
inline constexpr int kStatusQorTemporarilyDisabled = 395;
inline constexpr int kStatusQorUnsecured = 394;
inline constexpr int kStatusQorRecovery = 543;
inline constexpr int kStatusQorNotAlive = 544;
// The decoded text is built in this much room.
inline constexpr size_t kDecodedTextSize = 1024;

// Registers 1 to 6 (all outs set to 0 first); with print, shows them.
//   0; 3 a null out; 542 register 1 reads 0 or all ones (the values are
//   still given); else the failing configuration read's or the SMBIOS
//   reader's status (7 when SMBIOS has no status record).
int ReadFwStatus(uint32_t* register1, uint32_t* register2, uint32_t* register3, uint32_t* register4,
                 uint32_t* register5, uint32_t* register6, int print);
// The labelled lines of registers 1-4 and 6. The text's length when it was
// copied to text (it fits with its NUL), else 0.
unsigned DecodeFWStatus(uint32_t register1, uint32_t register2, uint32_t register3, uint32_t register4,
                        uint32_t register6, char* text, size_t size);
// Register 1-6 (the number's low 8 bits). 0; 3 a null out or another
// number; else ReadFwStatus's failure.
int ReadSpecificFwStatusRegValue(uint32_t number, uint32_t* value);
// Register 2's phase and phase status (0 after a failed read); with print,
// names the phase (verbose). ReadFwStatus's status, or 3 for a null out.
int GetQorState(uint8_t* phase, uint8_t* phaseStatus, int print);
// 0 alive; 395 temporarily disabled; 394 unsecured; 543 in recovery with
// register 2 bit 0 set; 544 otherwise not alive; else the read's failure.
int IsQorAlive();
// 0 when the firmware takes normal requests; 369 otherwise; else the read's failure.
int IsOpCodeNormal();
// *enabled = register 1 bit 4. The read's status, or 3 for a null out.
int ManufacturingModeEnabled(bool* enabled);
// *absent = 0 when 0:22.0 answers with the platform vendor's id, else 1.
// The read's status, or 3 for a null out.
int CheckKeltoStatus(int* absent);
// A hook of the variable code; does nothing.
void DisplayDebugMCAStatus(int unused);
