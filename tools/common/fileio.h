// File helpers over standard buffered streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum FileStatus : int {
  FILE_NULL_ARGUMENT = 3,
  FILE_CWD_PATH_UNREADABLE = 11,
  FILE_CWD_STATUS_UNREADABLE = 12,
  FILE_OPEN_FAILED = 13,
  FILE_SEEK_FAILED = 14,
  FILE_WRITE_FAILED = 15,
};

// Opens path with an fopen mode; null when path or mode is null or the open
// fails. A mode that writes ("w", "a" or "+") never follows a symbolic link
// at the last component, creates the file with mode 0644 (less the umask)
// and refuses anything but a regular file with one link (a hard link would
// write another file); "w" truncates only after that.
FILE* FileOpen(const char* path, const char* mode);
// Closes a file that is not null.
void FileClose(FILE* file);
// Appends length bytes. 0; 3 no file or data; 14 seeking to the end failed;
// 15 not every byte was written.
int FileAppend(FILE* file, const void* data, size_t length);
// Writes length bytes at the start and flushes them. 0; 3; 14 seeking to the
// start failed; 15 not every byte reached the file.
int FileWrite(FILE* file, const void* data, size_t length);
// Reads up to length bytes; *count the bytes read. 0, or 3 for a null argument.
int FileRead(FILE* file, void* buffer, size_t length, size_t* count);
// The file's size from its end position, then rewinds. 0; 3; 14 a seek failed.
int FileGetSize(FILE* file, size_t* size);
// Replaces path with the data ("wb" when asBytes is 1, else "w"). 0; 3 null
// path or data; 13 cannot be opened; 14 seeking failed; 15 not every byte was
// written or the file did not close cleanly.
int FileWritePath(const char* path, const void* data, size_t length, int asBytes);
// Reads up to length bytes of path ("rb" when asBytes is 1, else "r").
// 0; 3 null path or buffer; 13 cannot be opened.
int FileReadToBuffer(const char* path, void* buffer, size_t length, int asBytes);
// The whole file in a block from malloc that the caller frees, its size in
// *size (an empty block and 0 when the length cannot be found). Null for a
// null argument or a file that cannot be opened.
uint8_t* FileReadAllToBuffer(const char* path, size_t* size, int asBytes);
// Whether the working directory is writable by its owner: 0 it is; -1 it is
// not (or is no directory); 11 its path cannot be read; 12 its status cannot.
int CheckWritePermission();
// Nothing to suppress on this platform.
void SurpressFileAccessError(int on);
