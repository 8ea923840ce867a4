// Firmware variables: the table gNvars of every supported variable (where
// it lives, how long it is, how it is decoded), the value names some
// variables accept, the value handlers with their five presentation modes,
// and the variable messages of the firmware-kernel client (read,
// attribute, write, commit) with the operations by name.
//
// An operation looks its row up by name or alias, reads the variable and
// hands the value to the row's handler with a copy of the row; handlers may
// change the copy, never the table. The password variable "QorBxPassword"
// is never shown, logged or handed out: only a comparison's match or
// mismatch is reported for it.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr unsigned kNvarRowCount = 104;
inline constexpr unsigned kNvarPathSize = 64;
inline constexpr unsigned kNvarNameSize = 85;
inline constexpr uint32_t kNvarNoRecord = 999;  // the record id of rows that are whole files
inline constexpr const char* kNvarEndName = "End_Of_NVAR_List";
inline constexpr const char* kNvarPasswordName = "QorBxPassword";

// Flags A.
inline constexpr uint8_t NVAR_A_WRITABLE = 0x01;  // listed when only writable variables are
inline constexpr uint8_t NVAR_A_ENCRYPTED = 0x02;
inline constexpr uint8_t NVAR_A_TEXT = 0x10;
inline constexpr uint8_t NVAR_A_RECORD = 0x40;  // a record of the rules file (8-byte header)
// Flags B.
inline constexpr uint8_t NVAR_B_HASHED = 0x01;  // the firmware returns a 32-byte hash
inline constexpr uint8_t NVAR_B_HIDDEN = 0x02;  // left out of the listing
inline constexpr uint8_t NVAR_B_BY_NAME = 0x04;
inline constexpr uint8_t NVAR_B_COUNTED = 0x08;
inline constexpr uint8_t NVAR_B_WRITE_ONCE = 0x10;

inline constexpr unsigned kNvarHashSize = 32;

// Presentation modes.
enum NvarMode : uint32_t {
  NVAR_MODE_SHOW = 0,
  NVAR_MODE_FILE = 1,  // no variable output file is ever opened
  NVAR_MODE_COMPARE_BYTES = 2,
  NVAR_MODE_COMPARE_TEXT = 3,
  NVAR_MODE_RETRIEVE = 4,
};

// Handler results.
enum NvarHandlerResult : int {
  NVAR_NOTHING = 0,  // nothing done (or a record for another id)
  NVAR_BAD_INPUT = 1,
  NVAR_SHOWN = 2,
  NVAR_EQUAL = 3,
  NVAR_DIFFERENT = 4,
  NVAR_RETRIEVED = 5,
};

struct NVAR_SUPPORT_ENTRY;

// (row copy, value bytes, length, mode, text, extra) -> NvarHandlerResult.
// text is the mode's argument: expected bytes (mode 2, extra = their
// length), expected text (mode 3) or the NVAR_RESULT to fill (mode 4).
using NVAR_VALUE_HANDLER = int (*)(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode,
                                   void* text, uint32_t extra);

// One row of gNvars.
struct NVAR_SUPPORT_ENTRY {
  uint32_t Filled;  // 0 in the table; 1 in a copy the lookup handed out
  char Path[kNvarPathSize];
  char Name[kNvarNameSize];
  char Alias[kNvarNameSize];
  uint32_t RecordId;  // inside the rules file; 999 for whole files
  uint8_t FlagsA;
  uint8_t FlagsB;
  uint32_t AccessMask;  // bits 24-31; 0 there: not readable
  uint32_t ValueSize;   // bytes the read asks for (without a record header)
  const uint32_t* ValueList;  // indexes into gStringSupportTable, or none
  uint8_t ValueMask;          // ANDed with the first value byte before matching names
  NVAR_VALUE_HANDLER Handler;
  uint32_t FileOffset;  // of the value, or of the record
  uint8_t Reserved[16];
};

extern const NVAR_SUPPORT_ENTRY gNvars[kNvarRowCount];

// A value name and the value it stands for.
struct NVAR_STRING_SUPPORT {
  char Name[80];
  uint8_t Value;
};
inline constexpr unsigned kStringSupportRows = 96;
// Rows 0-94 are names; row 95 (empty) ends every list.
inline constexpr uint32_t kStringListEnd = 95;
extern const NVAR_STRING_SUPPORT gStringSupportTable[kStringSupportRows];

// The value lists: indexes into gStringSupportTable ended by the first
// index above 94.
extern const uint32_t gLd1_Ud0[], gHex0_F[], gEnfPolicy[], gAcmMinVersion[], gNfcSmbusAdd[], gPrivLevel[], gPptr[],
    gTfAn[], gEd23b[], gTfEd[], gTfCnc[], gBootProfile[], gProcEmu[], gProcMis[], gWpwc[], gLpwc[], gFwu[], gM3Pwr[],
    gYes0_No1[], gYes1_No0[], gEd0_Dd1[], gEd1_Dd0[], gTrueFalse0[];

// GPIO groups (name, pin count) and the pin-name table built from them.
struct GPIO_GROUP {
  char Name[80];
  int32_t Pins;
};
inline constexpr unsigned kGpioGroupRows = 11;
extern const GPIO_GROUP gGpioGppStr[kGpioGroupRows];
struct GPIO_PIN {
  char Name[80];
  uint8_t Index;
};
inline constexpr unsigned kGpioPinRows = 255;
extern GPIO_PIN gGpioStr[kGpioPinRows];
// Bytes of one GPIO selection record.
inline constexpr uint32_t kGpioRecordSize = 20;

// The result a variable read hands its caller through mode 4. Callers
// clear it first.
struct NVAR_RESULT {
  uint8_t Kind;    // 2 text, 3 bytes, 0 none set
  uint8_t Length;  // the value length handed to the mode (at most 255)
  uint8_t Value[4];
  char Text[512];
};
static_assert(sizeof(NVAR_RESULT) == 518);
inline constexpr uint8_t NVAR_KIND_TEXT = 2;
inline constexpr uint8_t NVAR_KIND_BYTES = 3;

// ---------------------------------------------------------------------------
// Lookup, presentation and handlers

// Copies the first row (up to the terminator) that may be found by name
// and whose name or alias equals name, ignoring case; the copy's filled flag
// becomes 1. A copy already filled is left alone. 0 found (or already
// filled), 1 not found or bad argument.
int GetNvarInfoByName(const char* name, NVAR_SUPPORT_ENTRY* copy);
// With a nonempty path: the first row of that path (ignoring case) whose
// name or alias, where it has one, equals a given name. Without a path: as
// GetNvarInfoByName. 0 found, 1 not.
int GetNvarFileInfo(const char* name, const char* path, NVAR_SUPPORT_ENTRY* copy);
// Whether a row is the password variable.
bool IsSecretNvar(const NVAR_SUPPORT_ENTRY& row);

// Hands a decoded value to its mode. 0 for a null row or value, 1 for a
// mode above 4 (or a mode that would show or hand out the password), else
// the mode's result.
int VarDisplayCompare(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, uint32_t mode, void* text,
                      uint32_t extra);
// Mode 0: "Value: " and the value as names, text, bytes or a hex dump. 2
// (1 for the password: nothing shown).
int VarDisplayToScreen(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length);
// Mode 1: no variable output file is open in this system: nothing is written. 0.
int VarWriteToFile(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length);
// Mode 2: against expected bytes. 3 equal, 4 different (with the report).
int VarCompareData(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, const uint8_t* expected,
                   uint32_t expectedLength);
// Mode 3: against a text (a value name, a text value, or 32 zero bytes for
// a hashed row). 3 equal, 4 different (with the report).
int VarCompareString(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, const char* text);
// Mode 4: into the caller's result. 5, or 1 for a null argument or the password.
int VarRetrieveData(NVAR_SUPPORT_ENTRY* row, const uint8_t* value, uint32_t length, NVAR_RESULT* result);

// Hex dump of count bytes from data + start, 16 to a line.
void NvarDisplayBuffer(const uint8_t* data, uint32_t count, uint32_t start);
// Prints a 16-byte UUID (first three groups byte-reversed) and "\n\n".
void DisplayOemId(const uint8_t uuid[16]);
// Builds the pin-name table gGpioStr from the groups.
void CreateGpioList();
uint32_t GpioNvarStructureSize();

// The value handlers (NVAR_VALUE_HANDLER). A value shorter than what the
// handler decodes prints the size line (verbose) and gives 0.
int Field_SecureBootCommit(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_KmId(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Enf(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_PerformVerifiedBootEnabled(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_PerformMeasuredBootEnabled(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_ProtectBiosEnvEnabled(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_DisableBspInit(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_DisableCpuDebug(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_ForceBootPolicyEnabled(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_QorAutoBistEnable(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_BiosSecure(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_BiosPause(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_BiosSetup(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_BiosReflash(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Bravik(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_MngApps(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Touch(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Nfc(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_mDNSProxy(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Tls(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Kvm(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Ipv6(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Sarnel(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Orvix(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_MngFull(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Hap(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int Field_Pembry(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
// GPIO pins as read (mode 4) or shown, at most 80 bytes.
int ProcessGpio(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
// The pin name of the row's NFC function among the 20-byte GPIO records.
int ProcessGpioSelect(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
// (byte 4 bit 0) * 16 + low four bits of byte 0.
int ProcessOptInPolicy(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
// An IPv4 or IPv6 address record as text.
int ProcessIpaddress(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
// The parts of a 99-byte certificate record: active flag, friendly name,
// hash stream (a hash algorithm without a known size is refused: 1).
int ProcessCertActive(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int ProcessCertFriendlyName(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
int ProcessCertStream(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
// The three parts in turn; compares are refused (4, with the report).
int RetrieveCertData(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
// The boot profile from this value and two further variables (1 when they
// cannot be read).
int RetrieveCastineProfile(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);
// A 16-byte UUID: shown, compared with 16 bytes or with its text form.
int ProcessUuId(NVAR_SUPPORT_ENTRY*, const uint8_t*, uint32_t, uint32_t, void*, uint32_t);

// ---------------------------------------------------------------------------
// Variable messages and operations (firmware-kernel client)

inline constexpr unsigned kNvarReplySize = 512;
// Raw value bytes a 512-byte reply holds.
inline constexpr unsigned kNvarMaxRawBytes = kNvarReplySize - 8;
inline constexpr unsigned kNvarMaxWrite = 512;

inline constexpr int kStatusNvarOutOfMemory = 5;
inline constexpr int kStatusNvarNotFound = 10;
inline constexpr int kStatusNvarBadReadArgument = 25;
inline constexpr int kStatusNvarUnknownAttribute = 41;
inline constexpr int kStatusNvarMessageTooLong = 43;
inline constexpr int kStatusNvarUnreadable = 57;
inline constexpr int kStatusNvarComplex = 58;
inline constexpr int kStatusNvarCommunication = 83;
inline constexpr int kStatusNvarNotFoundByFirmware = 129;
inline constexpr int kStatusNvarEmpty = 252;
inline constexpr int kStatusNvarCompareFailed = 344;
inline constexpr int kStatusNvarAttributeCommunication = 397;
inline constexpr int kStatusNvarNoAccess = 508;
inline constexpr int kStatusNvarNoFile = 509;
inline constexpr int kStatusNvarCannotRead = 511;
inline constexpr int kStatusNvarNoAttributes = 513;
inline constexpr int kStatusNvarNothingToCommit = 514;
inline constexpr int kStatusNvarCommitRefused = 516;
inline constexpr int kStatusNvarBadParameter = 517;
inline constexpr int kStatusNvarNoPermission = 528;
inline constexpr int kStatusNvarGeneral = 529;
inline constexpr int kStatusNvarNotDisplayable = 551;

// Reads a row's variable into the caller's reply (replySize at least 512).
// *status gets the mapped firmware result, *length the value length (the
// data length less the record header, bounded by what was received).
//   0 read; 3 null argument or a short reply buffer (error 25 reported
//   when report is set); 369 the firmware is not in normal operation; 83
//   the client's message length could not be learnt; 5 no memory; a Kelto
//   status, or 43 when the connection's messages are shorter than the
//   request, which is then not sent (both with error 83 reported); else the
//   firmware's result mapped: 508, 509, 511, 513, 517, 528, 529 (also for a
//   reply that is not the answer).
int GetNvarValue(NVAR_SUPPORT_ENTRY* row, uint8_t extraFlag, uint8_t* reply, uint32_t replySize, uint32_t* length,
                 int* status, int report);
// The attribute query of a row's file; the reply is received whole and its
// first replySize bytes (at least the 9 used) kept in reply.
//   0; 3; 397 an empty reply; a Kelto status, or 43 when the request does
//   not fit the connection's messages (all reported as error 397); else the
//   result mapped (508, 509, 513, 41).
int GetNvarAttribute(NVAR_SUPPORT_ENTRY* row, uint8_t* reply, uint32_t replySize);
// Writes 1-512 bytes to a row's variable (record header added for rules
// records; plain rows take the file's size from the attribute query).
//   0 (also for an empty reply, *status untouched); 3; 369; 43 the message
//   would exceed the client's length; 5; the attribute's or Kelto's
//   failure; else the result mapped (508, 509, 511, 513, 517, 529).
int SetNvarValue(NVAR_SUPPORT_ENTRY* row, uint8_t flagByte, const uint8_t* data, uint32_t length, int* status);
// Commits written variables; *committed becomes 1 when the firmware says so.
//   0 (also with the 514 warning for nothing to commit); 516 refused; 529
//   any other answer; a Kelto status or 43 (error 83 reported).
int CommitNvarValues(int* committed);

// 0 found; 2 not found (verbose line); 3 null argument.
int NvarRetrievePreProcess(const char* name, NVAR_SUPPORT_ENTRY* row);
// Hands a 512-byte reply's value to the row's handler: its result (0 for a
// record of another id; 1 for bad input or a record shorter than the row).
int NvarRetrievePostProcess(NVAR_SUPPORT_ENTRY* row, const uint8_t* reply, uint32_t length, uint32_t mode, void* text,
                            uint32_t extra);

// Reads and decodes a variable by name (the information tool: mode 4 into
// an NVAR_RESULT). report selects the error printing.
//   0; 3 null argument; 57 unknown name or a decoding that failed; 551 a
//   variable that is not readable (or the password); GetNvarValue's failure.
int RetrieveNvarValue(const char* name, void* result, uint32_t mode, int report);
// Copies the first n (at most 504) raw data bytes of a variable (for a
// rules record, from its header on). Reports its own failures.
//   0; 3; 10 unknown name (reported); 252 no value; 551 the password; a
//   read failure's status.
int RetrieveNvarValueSize(const char* name, uint8_t* buffer, uint32_t n);
// Writes a variable by name.
//   0; 3; 10 unknown name; 369; SetNvarValue's failures.
int ModifyNvarValue(const char* name, const uint8_t* data, uint32_t length);
// Compares a variable with expected bytes or (asText) an expected text.
// second must not be null. Messages as warnings when asWarning is set.
//   0 equal; 3; 344 different; 57 not read.
int CompareNvarValue(const char* name, const void* second, const void* expected, uint32_t expectedLength, int asText,
                     int asWarning);
// The value names a row accepts, in 95 slots of slotSize bytes (freed by
// the caller with free()); first (slotSize bytes) gets the first name.
//   0; 3; 5 no memory; a compose or copy failure.
int RetrieveStringListForNvar(const NVAR_SUPPORT_ENTRY* row, char** list, uint32_t* count, uint32_t slotSize,
                              char* first);
// Prints the sorted names (and aliases) of the variables.
void DisplaySupportedNvars(int writableOnly);
