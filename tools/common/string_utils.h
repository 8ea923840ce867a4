// Hexadecimal and text utilities, the keyboard line reader and the yes/no
// prompt.
#pragma once

#include <cstddef>
#include <cstdint>

// The n bytes of data as characters, terminated (text holds n + 1). Returns 1.
int HexToString(const uint8_t* data, char* text, int n);
// Each byte as two lower-case hex digits, terminated (text holds 2n + 1). 1.
int xHexToString(const uint8_t* data, char* text, int n);
// The same with the bytes in reverse order; nothing written for n <= 0. 1.
int xHexToStringBigEndian(const uint8_t* data, char* text, int n);
// Copies n characters of text into out. 0, or 2 when the text ends first.
int StringToHex(const char* text, char* out, int n);
// A hex text (optional "0x") into the last bytes of the n-byte out, the last
// digits into the last byte; bytes before those written are left alone.
//   0; 549 empty, or a character that is no hex digit; 548 more than 2n
//   characters (a trailing newline counts); 2 a digit pair did not convert.
int xStringToHex(const char* text, uint8_t* out, int n);
// 1 when, after an optional "0x", every character is a hex digit or a blank
// (a text of exactly 2n + 1 characters must end in a newline), else 0.
int IsValidHexString(const char* text, int n);
// Length without an "0x" prefix, halved into *bytes with the remainder in
// *odd. 0, or 3 for a null argument.
int HexStringLength(const char* text, unsigned* bytes, unsigned* odd);
// Copies length bytes in reverse order. 0, or 2 for a null pointer.
int SwitchEndian(const uint8_t* source, uint8_t* destination, size_t length);
enum StringCase : int { CASE_UPPER = 1, CASE_LOWER = 2 };
// Changes the case of text in place. 0, or 2 for a null or empty text or
// another mode.
int ChangeStrCase(char* text, int mode);
// Cuts trailing runs of the character (white space for a blank) by writing
// terminators, never the first character, and returns a pointer past the
// leading run.
char* Trim(char* text, char character);
// One line of standard input: "" for an empty line, else the characters up
// to and including the newline, as many as fit in size - 1, terminated; the
// rest of a longer line is dropped. 0, or 3 for no buffer.
int GetKeyboardInput(char* buffer, size_t size);
// Reads the rest of the current line of standard input and drops it; "\r",
// "\n" and "\r\n" each end a line.
void DropRestOfLine();

enum PromptAnswer : int { ANSWER_YES = 1, ANSWER_NO = 2, ANSWER_QUIT = 3 };
// Asks question as a warning "… Y/<N> or q to quit : " until the answer is
// y, n, q or an empty line (No); the end of input answers No. With autoYes
// the answer is Yes without asking. 0, or 2 for a null argument.
int PromptUser(const char* question, int* answer, int autoYes);
// Hex dump of limit bytes when limit is nonzero, else of count bytes.
void DisplayBuffer(const uint8_t* data, size_t count, size_t limit);
// A hook the firmware-variable code calls; nothing to do.
void DbgDisplayDumpBuffer(const uint8_t* data, size_t length);
