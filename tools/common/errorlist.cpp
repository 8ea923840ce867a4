// errorStrings, one row a line in code order.
#include "tools/common/errorlist.h"

namespace {
// Codes that belong to the suite's other tools; neither program prints them.
constexpr const char* kUnlisted = "Reserved status code";

// A row's position is its status code, and the numbers at the line ends are only labels the
// compiler does not check. Inserting or deleting a row in the middle would shift the text of every
// code after it, so give an unlisted code its message by replacing kUnlisted in place. Several
// rows are printf formats and need matching arguments: 7 takes an int, 310 a string, 232 two
// strings and 333 an unsigned value. Line ends are not uniform either, as some rows carry their
// own newline and others none. Texts may repeat, as in 88 and 108, so a text does not identify its
// code.
constexpr const char* kRows[] = {
    "\n",  // 0
    "",  // 1
    "Failure. Unexpected error occurred",  // 2
    "Internal Error. Unexpected error occurred",  // 3
    "Unsupported OS",  // 4
    "Memory allocation error occurred",  // 5
    "Error accessing the function \"GetSystemFirmwareTable\" from \"kernel32.dll\"\n",  // 6
    "The function \"GetSystemFirmwareTable\" failed with Windows Error Code: %d \n",  // 7
    "Error accessing the \"kernel32.dll\" \n",  // 8
    "Error log is not created because tool is likely running on a read-only media",  // 9
    "Error occurred while reading the file \"%s\"",  // 10
    "Error getting current working directory path:",  // 11
    "Error getting current working directory permissions:",  // 12
    "An unknown error occurred while opening the file",  // 13
    "An unknown error occured while working with the file \"%s\".\n",  // 14
    "Error occurred while writing to the file \"%s\"",  // 15
    "NVAR not found",  // 16
    "QOR Access Denied",  // 17
    "QOR Access Denied",  // 18
    "Invalid Parameters",  // 19
    "Invalid Command",  // 20
    "General error",  // 21
    "Cannot locate QOR device",  // 22
    "Memory access failure",  // 23
    "Write register failure",  // 24
    "OS failed to allocate memory",  // 25
    "Circular buffer overflow",  // 26
    kUnlisted,  // 27
    "Communication error between application and Korva(R) QOR module",  // 28
    kUnlisted,  // 29
    "Unexpected interrupt reason",  // 30
    "ORVIX device unavailable",  // 31
    "Unexpected result in command response",  // 32
    "Unsupported message type",  // 33
    "Cannot find host client",  // 34
    kUnlisted,  // 35
    "Failure occurred during QOR disconnect",  // 36
    "Client already connected",  // 37
    kUnlisted,  // 38
    "Illegal parameter",  // 39
    kUnlisted,  // 40
    "No message",  // 41
    "Requesting Korva(R) QZR recieve buffer size is too large",  // 42
    "Application or driver internal error",  // 43
    kUnlisted,  // 44
    "Command is not supported",  // 45
    "Invalid command line option(s)",  // 46
    "The following Parameter is not a valid option: %s \n",  // 47
    "Internal Error (DORVAN is not supported)",  // 48
    "Internal Error (Safe function wrapper error: Invalid size)",  // 49
    "Internal Error (Safe function wrapper error: compose string from list)",  // 50
    "Internal Error (Safe function wrapper error: compose string)",  // 51
    "Internal Error (Safe function wrapper error: memncpy)",  // 52
    "Internal Error (Safe function wrapper error: strncpy)",  // 53
    "Internal Error (Safe function wrapper error: strncat)",  // 54
    "Internal Error (Safe function wrapper error: strtok)",  // 55
    "Printf function failed",  // 56
    "Failed getting variable \"%s\",\nPlease make sure you are running on appropriate SKU\n\n\n",  // 57
    "You cannot do a compare on a complex structure such as \n       \"%s\". \n",  // 58
    "Unable to find matching LOCL",  // 59
    "Korva(R) Gbe was not found",  // 60
    "Interal Error (Plat info general failure)",  // 61
    "Could not access PCI device",  // 62
    "Operation is not supported",  // 63
    "Internal Error (OS interace: Illegal Param)",  // 64
    kUnlisted,  // 65
    kUnlisted,  // 66
    kUnlisted,  // 67
    "Unable to perform request due to permission failure",  // 68
    kUnlisted,  // 69
    kUnlisted,  // 70
    kUnlisted,  // 71
    "Retrieving the FPF Data failed",  // 72
    kUnlisted,  // 73
    kUnlisted,  // 74
    "The FPF is not currently supported by the QOR",  // 75
    "Communication error between application and Korva(R) QOR module (ORVIX client)",  // 76
    "Communication error between application and Korva(R) ORVIX module (OSTRA client)",  // 77
    "Communication error between application and Korva(R) QOR module (LUMIC client)",  // 78
    "Fail to read FW Status Register value",  // 79
    "Fail to create verbose log file %s",  // 80
    "Internal error (Could not determine FW features information)",  // 81
    "Unknown or unsupported hardware platform",  // 82
    "Communication error between application and Korva(R) QOR module (VYX client)",  // 83
    "Communication error between application and Korva(R) QOR module (FPF client)",  // 84
    "Communication error between application and Korva(R) QOR module (NFC client)",  // 85
    "Communication error between application and Korva(R) QOR module (FWU client)",  // 86
    kUnlisted,  // 87
    "Fail to load driver (PCI access for Windows).\nTool needs to run with an administrator priviledge account.",  // 88
    "%s feature was not found.\n",  // 89
    "%s feature was not available.\n",  // 90
    "%s actual value is - %s.\n",  // 91
    "Error reporting revenue share information - Invalid index used",  // 92
    "Error reporting revenue share information - Index already in use",  // 93
    "This slot is unused",  // 94
    "%s feature was not available because QOR is not in manufacturing mode.",  // 95
    "Failed to locate DATA manifest marker",  // 96
    "Failed to locate PID module entry",  // 97
    "End of file encountered when reading first record",  // 98
    "Invalid PID Section Data Marker",  // 99
    "This PID cannot be used since the PID matches the known PID for Pre-Production DORVANs",  // 100
    "Non-Korva chipset found in first record",  // 101
    "No PID list marker found",  // 102
    kUnlisted,  // 103
    " ",  // 104
    "Internal Error (Failed to initialize platinfo)",  // 105
    "Error occurred while communicating with SPI device",  // 106
    "Failed to create dependency list for features",  // 107
    "Fail to load driver (PCI access for Windows).\nTool needs to run with an administrator priviledge account.",  // 108
    "Unsupported QOR Firmware Version",  // 109
    "Failed to retrieve feature",  // 110
    "Received Status from QOR: FPF File Invalid",  // 111
    "Internal Error (Failed to check eligility)",  // 112
    "Internal Error (Unexpected error occured)",  // 113
    "Failed to retrieve Korva (R) FIT version",  // 114
    kUnlisted,  // 115
    kUnlisted,  // 116
    kUnlisted,  // 117
    kUnlisted,  // 118
    kUnlisted,  // 119
    kUnlisted,  // 120
    "Communication error between application and Korva(R) QOR module (ORVIX client)",  // 121
    "Fail to read FW Status Register value",  // 122
    "Qorprobe End-Of-Line Test Failed",  // 123
    "Fail to retrieve error list",  // 124
    "Internal error (Could not determine FW features information)",  // 125
    "Access to SPI Flash device(s) failed",  // 126
    "Failed to create dependency list for features",  // 127
    "Korva(R) test failed to start, error 0x%X returned",  // 128
    kUnlisted,  // 129
    kUnlisted,  // 130
    kUnlisted,  // 131
    kUnlisted,  // 132
    kUnlisted,  // 133
    kUnlisted,  // 134
    kUnlisted,  // 135
    kUnlisted,  // 136
    kUnlisted,  // 137
    kUnlisted,  // 138
    kUnlisted,  // 139
    kUnlisted,  // 140
    kUnlisted,  // 141
    kUnlisted,  // 142
    kUnlisted,  // 143
    kUnlisted,  // 144
    kUnlisted,  // 145
    kUnlisted,  // 146
    kUnlisted,  // 147
    kUnlisted,  // 148
    kUnlisted,  // 149
    kUnlisted,  // 150
    kUnlisted,  // 151
    kUnlisted,  // 152
    kUnlisted,  // 153
    kUnlisted,  // 154
    kUnlisted,  // 155
    kUnlisted,  // 156
    kUnlisted,  // 157
    kUnlisted,  // 158
    kUnlisted,  // 159
    kUnlisted,  // 160
    kUnlisted,  // 161
    kUnlisted,  // 162
    kUnlisted,  // 163
    kUnlisted,  // 164
    kUnlisted,  // 165
    kUnlisted,  // 166
    kUnlisted,  // 167
    "Internal error - Illegal data length",  // 168
    kUnlisted,  // 169
    kUnlisted,  // 170
    kUnlisted,  // 171
    kUnlisted,  // 172
    kUnlisted,  // 173
    kUnlisted,  // 174
    kUnlisted,  // 175
    kUnlisted,  // 176
    kUnlisted,  // 177
    kUnlisted,  // 178
    kUnlisted,  // 179
    kUnlisted,  // 180
    kUnlisted,  // 181
    kUnlisted,  // 182
    kUnlisted,  // 183
    kUnlisted,  // 184
    kUnlisted,  // 185
    kUnlisted,  // 186
    kUnlisted,  // 187
    kUnlisted,  // 188
    kUnlisted,  // 189
    kUnlisted,  // 190
    kUnlisted,  // 191
    kUnlisted,  // 192
    kUnlisted,  // 193
    kUnlisted,  // 194
    kUnlisted,  // 195
    kUnlisted,  // 196
    kUnlisted,  // 197
    kUnlisted,  // 198
    kUnlisted,  // 199
    kUnlisted,  // 200
    kUnlisted,  // 201
    kUnlisted,  // 202
    kUnlisted,  // 203
    kUnlisted,  // 204
    kUnlisted,  // 205
    kUnlisted,  // 206
    kUnlisted,  // 207
    kUnlisted,  // 208
    kUnlisted,  // 209
    kUnlisted,  // 210
    kUnlisted,  // 211
    kUnlisted,  // 212
    kUnlisted,  // 213
    kUnlisted,  // 214
    kUnlisted,  // 215
    kUnlisted,  // 216
    kUnlisted,  // 217
    kUnlisted,  // 218
    kUnlisted,  // 219
    kUnlisted,  // 220
    kUnlisted,  // 221
    kUnlisted,  // 222
    kUnlisted,  // 223
    kUnlisted,  // 224
    kUnlisted,  // 225
    kUnlisted,  // 226
    kUnlisted,  // 227
    kUnlisted,  // 228
    kUnlisted,  // 229
    kUnlisted,  // 230
    kUnlisted,  // 231
    "Variable %s mismatch, actual value is - %s",  // 232
    kUnlisted,  // 233
    kUnlisted,  // 234
    kUnlisted,  // 235
    kUnlisted,  // 236
    kUnlisted,  // 237
    kUnlisted,  // 238
    kUnlisted,  // 239
    "FPFs are not committed",  // 240
    kUnlisted,  // 241
    kUnlisted,  // 242
    kUnlisted,  // 243
    kUnlisted,  // 244
    kUnlisted,  // 245
    "Qorprobe Operation Passed (with warnings)",  // 246
    kUnlisted,  // 247
    kUnlisted,  // 248
    kUnlisted,  // 249
    kUnlisted,  // 250
    kUnlisted,  // 251
    "File size is zero",  // 252
    kUnlisted,  // 253
    kUnlisted,  // 254
    "Invalid XML error code conversion",  // 255
    "XML parser - out of memory error",  // 256
    kUnlisted,  // 257
    kUnlisted,  // 258
    kUnlisted,  // 259
    kUnlisted,  // 260
    kUnlisted,  // 261
    kUnlisted,  // 262
    kUnlisted,  // 263
    kUnlisted,  // 264
    kUnlisted,  // 265
    kUnlisted,  // 266
    kUnlisted,  // 267
    kUnlisted,  // 268
    kUnlisted,  // 269
    kUnlisted,  // 270
    kUnlisted,  // 271
    kUnlisted,  // 272
    kUnlisted,  // 273
    kUnlisted,  // 274
    kUnlisted,  // 275
    kUnlisted,  // 276
    kUnlisted,  // 277
    kUnlisted,  // 278
    kUnlisted,  // 279
    kUnlisted,  // 280
    kUnlisted,  // 281
    kUnlisted,  // 282
    kUnlisted,  // 283
    kUnlisted,  // 284
    kUnlisted,  // 285
    kUnlisted,  // 286
    kUnlisted,  // 287
    kUnlisted,  // 288
    kUnlisted,  // 289
    kUnlisted,  // 290
    kUnlisted,  // 291
    kUnlisted,  // 292
    kUnlisted,  // 293
    kUnlisted,  // 294
    kUnlisted,  // 295
    kUnlisted,  // 296
    kUnlisted,  // 297
    kUnlisted,  // 298
    "",  // 299
    kUnlisted,  // 300
    kUnlisted,  // 301
    kUnlisted,  // 302
    kUnlisted,  // 303
    kUnlisted,  // 304
    kUnlisted,  // 305
    kUnlisted,  // 306
    kUnlisted,  // 307
    "The 2 SPI flash devices do not have compatible command sets.",  // 308
    "No SPI flash device could be identified. Please verify if Fparts.txt has support",  // 309
    "\"%s\" file not found.",  // 310
    "Access was denied opening the file \"%s\"",  // 311
    "An unknown error occurred while opening the file \"%s\"",  // 312
    "Failed to allocate memory for the flash part definition file \"%s\"",  // 313
    "Failed to read the entire file \"%s\" into memory.",  // 314
    "Parsing of file \"%s\" failed.",  // 315
    "Protected Range Registers are currently set by BIOS, preventing flash access.\nPlease contact the target system BIOS vendor for an option to disable Protected Range Registers.",  // 316
    "Hardware sequencing failed. Make sure that you have access to target flash area!",  // 317
    "The host CPU does not have read access to the target flash area. To enable read access for this operation you must modify the descriptor settings to give host access to this region.",  // 318
    "An attempt was made to read beyond the end of flash memory",  // 319
    "Software sequencing failed. Make sure that you have access to target flash area!",  // 320
    "Invalid Block Erase Size value in \"%s\".",  // 321
    "Invalid Write Granularity value in \"%s\".",  // 322
    "Invalid Enable Write Status Register Command value in \"%s\".",  // 323
    kUnlisted,  // 324
    "Internal Error.",  // 325
    "The supplied zero-based index of the SPI Device is out of range.",  // 326
    kUnlisted,  // 327
    "Invalid descriptor region.",  // 328
    "Region does not exist.",  // 329
    "An attempt was made to write beyond the end of flash memory",  // 330
    "An attempt was made to erase beyond the end of flash memory",  // 331
    "General Erase failure.",  // 332
    "The address 0x%08X of the block to erase is not aligned correctly.",  // 333
    "The host CPU does not have erase access to the target flash area.  To enable erase access for this operation you must modify the descriptor settings to give host access to this region.",  // 334
    kUnlisted,  // 335
    kUnlisted,  // 336
    "Hardware timeout occurred in SPI device.",  // 337
    "There are no supported SPI flash devices installed. Please check connectivity",  // 338
    "Unrecognized value in the HSFSTS register.",  // 339
    "AEL is not equal to zero.",  // 340
    "FCERR is not equal to zero.",  // 341
    kUnlisted,  // 342
    kUnlisted,  // 343
    "Checking variable \"%s\" failed.",  // 344
    kUnlisted,  // 345
    kUnlisted,  // 346
    kUnlisted,  // 347
    kUnlisted,  // 348
    kUnlisted,  // 349
    kUnlisted,  // 350
    kUnlisted,  // 351
    kUnlisted,  // 352
    kUnlisted,  // 353
    kUnlisted,  // 354
    kUnlisted,  // 355
    kUnlisted,  // 356
    kUnlisted,  // 357
    kUnlisted,  // 358
    kUnlisted,  // 359
    kUnlisted,  // 360
    kUnlisted,  // 361
    "Not able to open the file \"%s\".",  // 362
    kUnlisted,  // 363
    kUnlisted,  // 364
    kUnlisted,  // 365
    kUnlisted,  // 366
    kUnlisted,  // 367
    kUnlisted,  // 368
    "QOR disabled",  // 369
    kUnlisted,  // 370
    kUnlisted,  // 371
    kUnlisted,  // 372
    kUnlisted,  // 373
    kUnlisted,  // 374
    kUnlisted,  // 375
    kUnlisted,  // 376
    kUnlisted,  // 377
    kUnlisted,  // 378
    kUnlisted,  // 379
    kUnlisted,  // 380
    kUnlisted,  // 381
    kUnlisted,  // 382
    kUnlisted,  // 383
    kUnlisted,  // 384
    kUnlisted,  // 385
    kUnlisted,  // 386
    kUnlisted,  // 387
    kUnlisted,  // 388
    kUnlisted,  // 389
    kUnlisted,  // 390
    kUnlisted,  // 391
    kUnlisted,  // 392
    kUnlisted,  // 393
    kUnlisted,  // 394
    kUnlisted,  // 395
    kUnlisted,  // 396
    "There was a communications error between VAZ and the QOR.",  // 397
    kUnlisted,  // 398
    kUnlisted,  // 399
    kUnlisted,  // 400
    kUnlisted,  // 401
    kUnlisted,  // 402
    kUnlisted,  // 403
    kUnlisted,  // 404
    kUnlisted,  // 405
    kUnlisted,  // 406
    kUnlisted,  // 407
    kUnlisted,  // 408
    kUnlisted,  // 409
    kUnlisted,  // 410
    kUnlisted,  // 411
    kUnlisted,  // 412
    kUnlisted,  // 413
    kUnlisted,  // 414
    kUnlisted,  // 415
    kUnlisted,  // 416
    kUnlisted,  // 417
    kUnlisted,  // 418
    kUnlisted,  // 419
    kUnlisted,  // 420
    kUnlisted,  // 421
    kUnlisted,  // 422
    kUnlisted,  // 423
    kUnlisted,  // 424
    kUnlisted,  // 425
    kUnlisted,  // 426
    kUnlisted,  // 427
    kUnlisted,  // 428
    kUnlisted,  // 429
    kUnlisted,  // 430
    kUnlisted,  // 431
    kUnlisted,  // 432
    kUnlisted,  // 433
    kUnlisted,  // 434
    "Keybox file open failed.",  // 435
    "Keybox file size invalid.",  // 436
    "Invalid keybox API version in provisioning response.",  // 437
    "Invalid keybox command id in provisioning response.",  // 438
    "Invalid keybox buffer length in provisioning response.",  // 439
    "CEK is invalid.",  // 440
    "CEK is not available.",  // 441
    "Cannot provision after EOM.",  // 442
    "Unknown error for provisioning status.",  // 443
    "Bad CRC.",  // 444
    "Bad Magic.",  // 445
    "Invalid keybox status in provisioning response.",  // 446
    "Invalid keybox API version in provisioning response.",  // 447
    "Invalid keybox command id in provisioning response.",  // 448
    "Invalid keybox buffer length in provisioning response.",  // 449
    "Keybox is not provisioned.",  // 450
    kUnlisted,  // 451
    kUnlisted,  // 452
    kUnlisted,  // 453
    "Confirmation is not received from the user to perform operation.",  // 454
    "User response was invalid. Please select from the correct responses. \n",  // 455
    kUnlisted,  // 456
    kUnlisted,  // 457
    kUnlisted,  // 458
    kUnlisted,  // 459
    "Error determining possible system states.\n",  // 460
    kUnlisted,  // 461
    kUnlisted,  // 462
    kUnlisted,  // 463
    kUnlisted,  // 464
    kUnlisted,  // 465
    kUnlisted,  // 466
    kUnlisted,  // 467
    kUnlisted,  // 468
    kUnlisted,  // 469
    kUnlisted,  // 470
    kUnlisted,  // 471
    kUnlisted,  // 472
    kUnlisted,  // 473
    kUnlisted,  // 474
    kUnlisted,  // 475
    kUnlisted,  // 476
    "Attempt to communicate to VYQ library failed\n",  // 477
    kUnlisted,  // 478
    "VYQ error. Unexpected Failure. Please make sure to use correct DLL version.",  // 479
    kUnlisted,  // 480
    kUnlisted,  // 481
    kUnlisted,  // 482
    "Communication error between application and Korva(R) QOR module (Korva(R) Ludra client).",  // 483
    kUnlisted,  // 484
    kUnlisted,  // 485
    kUnlisted,  // 486
    kUnlisted,  // 487
    kUnlisted,  // 488
    kUnlisted,  // 489
    kUnlisted,  // 490
    kUnlisted,  // 491
    kUnlisted,  // 492
    kUnlisted,  // 493
    kUnlisted,  // 494
    kUnlisted,  // 495
    kUnlisted,  // 496
    kUnlisted,  // 497
    kUnlisted,  // 498
    kUnlisted,  // 499
    kUnlisted,  // 500
    kUnlisted,  // 501
    kUnlisted,  // 502
    kUnlisted,  // 503
    kUnlisted,  // 504
    kUnlisted,  // 505
    kUnlisted,  // 506
    kUnlisted,  // 507
    "Cannot access the NVAR file.",  // 508
    "Cannot find the NVAR file; the system maybe in EOM.",  // 509
    kUnlisted,  // 510
    "Cannot read the NVAR file.",  // 511
    kUnlisted,  // 512
    "Cannot access the NVAR file attributes.",  // 513
    "Cannot access the CVAR file; No CVAR files to commit.",  // 514
    kUnlisted,  // 515
    "Cannot access the CVAR file; file is not allowed to be changed after EOM.",  // 516
    "Used an invalid input parameter to access the NVAR file.",  // 517
    "Firmware reset failed.",  // 518
    kUnlisted,  // 519
    kUnlisted,  // 520
    kUnlisted,  // 521
    kUnlisted,  // 522
    kUnlisted,  // 523
    kUnlisted,  // 524
    kUnlisted,  // 525
    kUnlisted,  // 526
    kUnlisted,  // 527
    "No Permission to access the NVAR file; the system maybe in EOM.",  // 528
    "NVAR access in the system caused a general error.",  // 529
    "Some platform eligible tests have been skipped:",  // 530
    "HDCP file invalid.",  // 531
    kUnlisted,  // 532
    kUnlisted,  // 533
    kUnlisted,  // 534
    kUnlisted,  // 535
    kUnlisted,  // 536
    kUnlisted,  // 537
    kUnlisted,  // 538
    kUnlisted,  // 539
    kUnlisted,  // 540
    kUnlisted,  // 541
    "Fail to read FW Status Register value",  // 542
    kUnlisted,  // 543
    "Detected undefined QOR state.",  // 544
    kUnlisted,  // 545
    kUnlisted,  // 546
    kUnlisted,  // 547
    "Detected invalid data size.",  // 548
    "Detected invalid hex value.",  // 549
    kUnlisted,  // 550
    "Variable \"%s\" found, but unable to display by design.\n\n",  // 551
    kUnlisted,  // 552
    kUnlisted,  // 553
    kUnlisted,  // 554
    kUnlisted,  // 555
    kUnlisted,  // 556
    kUnlisted,  // 557
    "Display Partition Version failed.",  // 558
    "Failed to retrieve Korva (R) Internal Build Version",  // 559
    kUnlisted,  // 560
    kUnlisted,  // 561
    kUnlisted,  // 562
    "Failed to retrieve OEM ID",  // 563
    kUnlisted,  // 564
};
}  // namespace
// kRows has no written size, so its length is the number of rows actually listed, here 565 for
// codes 0 to 564. With a written size, missing rows would silently become null pointers; this way
// a lost row stops the build. It also catches a comma forgotten between two quoted rows, which the
// compiler would join into one string. Only the count is checked: two swapped rows pass unnoticed.
// Adding code 565 means a new row at the end and a kErrorStringCount of 566 in the same change.
static_assert(std::size(kRows) == kErrorStringCount);

// Only the pointers are copied; the texts stay the same string literals. The copy is made at
// compile time, so the table can be used even by code that runs before main. The element count is
// part of the std::array type, so this line too compiles only while the rows and kErrorStringCount
// agree.
constexpr std::array<const char*, kErrorStringCount> errorStrings = std::to_array(kRows);

// Codes past the table share row 2, the general failure text: 564 still reads its own row, while
// 565 gives row 2, and so does a status of -1, which turns into the largest unsigned value. A
// reserved code inside the range gives the placeholder text instead. The result is never null and
// points to a string literal, so it must not be freed or changed. It comes back unformatted: for a
// row such as 310 the caller has to supply the file name, and passing the row as the argument of
// "%s" would print its own "%s" literally.
const char* GetErrorString(unsigned code) { return errorStrings[code < kErrorStringCount ? code : 2]; }
