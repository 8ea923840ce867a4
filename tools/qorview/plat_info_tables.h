// The wireless cards and the firmware's language ids the information tool
// knows. The cards are our own (id, name, codename, a flag not read by the
// tool, and whether the platform supports the card); the simulator's
// scenarios put cards of this table on their buses.
#pragma once

#include <cstdint>

// One wireless card, matched by its PCI device id. The 50- and 12-byte names include their
// terminating NUL, so a codename may have at most 11 characters; a longer literal in the table
// does not compile.
struct WCOD_INSTANCE_ENTRY {
  uint16_t DeviceId;
  char Name[50];
  char Codename[12];
  uint32_t Flag;
  uint32_t Supported;
};
static_assert(sizeof(WCOD_INSTANCE_ENTRY) == 72);

// Counts the 42 cards plus the end row, so a new card raises it by one. Too small a count does not
// compile; too large a count compiles and adds zeroed rows, with device id 0 and empty names,
// behind the end row.
inline constexpr unsigned NumKnownWcodId = 43;

// In lookup order; the row with device id 0 ends the table.
inline constexpr WCOD_INSTANCE_ENTRY WcodInstanceIds[NumKnownWcodId] = {
    {0x5A10, "Korva(R) Airlink N Q100", "Brisk", 0, 0},
    {0x5A11, "Korva(R) Airlink N Q101", "Brisk", 0, 0},
    {0x5A12, "Korva(R) Airlink N Q102", "Brisk", 0, 0},
    {0x5A13, "Korva(R) Airlink N Q103", "Brisk", 0, 0},
    {0x5A14, "Korva(R) Airlink N Q104", "Brisk", 0, 0},
    {0x5A15, "Korva(R) Airlink N Q105", "Brisk", 0, 0},
    {0x5A20, "Korva(R) Airlink AC Q200", "Calder", 0, 1},
    {0x5A21, "Korva(R) Airlink AC Q201", "Calder", 0, 1},
    {0x5A22, "Korva(R) Airlink AC Q202", "Calder", 0, 1},
    {0x5A23, "Korva(R) Airlink AC Q203", "Calder", 0, 1},
    {0x5A24, "Korva(R) Airlink AC Q204", "Calder", 0, 1},
    {0x5A25, "Korva(R) Airlink AC Q205", "Calder", 0, 1},
    {0x5A26, "Korva(R) Airlink AC Q206", "Calder", 0, 1},
    {0x5A27, "Korva(R) Airlink AC Q207", "Calder", 0, 1},
    {0x5A28, "Korva(R) Airlink AC Q208", "Calder", 0, 1},
    {0x5A29, "Korva(R) Airlink AC Q209", "Calder", 0, 1},
    {0x5A2A, "Korva(R) Airlink AC Q210", "Calder", 0, 1},
    {0x5A2B, "Korva(R) Airlink AC Q211", "Calder", 0, 1},
    {0x5A40, "Korva(R) Airlink AX Q300", "Dunmore", 0, 1},
    {0x5A41, "Korva(R) Airlink AX Q301", "Dunmore", 0, 1},
    {0x5A42, "Korva(R) Airlink AX Q302", "Dunmore", 0, 1},
    {0x5A43, "Korva(R) Airlink AX Q303", "Dunmore", 0, 1},
    {0x5A44, "Korva(R) Airlink AX Q304", "Dunmore", 0, 1},
    {0x5A45, "Korva(R) Airlink AX Q305", "Dunmore", 0, 1},
    {0x5A46, "Korva(R) Airlink AX Q306", "Dunmore", 0, 1},
    {0x5A47, "Korva(R) Airlink AX Q307", "Dunmore", 0, 1},
    {0x5A60, "Korva(R) Airlink AXE Q400", "Elmstead", 0, 1},
    {0x5A61, "Korva(R) Airlink AXE Q401", "Elmstead", 0, 1},
    {0x5A62, "Korva(R) Airlink AXE Q402", "Elmstead", 0, 1},
    {0x5A63, "Korva(R) Airlink AXE Q403", "Elmstead", 0, 1},
    {0x5A64, "Korva(R) Airlink AXE Q404", "Elmstead", 0, 1},
    {0x5A65, "Korva(R) Airlink AXE Q405", "Elmstead", 0, 1},
    {0x5A80, "Korva(R) Airlink BE Q500", "Farrow", 0, 1},
    {0x5A81, "Korva(R) Airlink BE Q501", "Farrow", 0, 1},
    {0x5A82, "Korva(R) Airlink BE Q502", "Farrow", 0, 1},
    {0x5A83, "Korva(R) Airlink BE Q503", "Farrow", 0, 1},
    {0x5A84, "Korva(R) Airlink BE Q504", "Farrow", 0, 1},
    {0x5A85, "Korva(R) Airlink BE Q505", "Farrow", 0, 1},
    {0x5A86, "Korva(R) Airlink BE Q506", "Farrow", 0, 1},
    {0x5A87, "Korva(R) Airlink BE Q507", "Farrow", 0, 1},
    {0x5A88, "Korva(R) Airlink BE Q508", "Farrow", 0, 1},
    {0x5A89, "Korva(R) Airlink BE Q509", "Farrow", 0, 1},
    {0x0000, "Unknown", "", 0, 0},
};

// One firmware language: its id and its name, at most 51 characters and the NUL.
struct LOCL_INSTANCE_ENTRY {
  uint32_t LanguageId;
  char Name[52];
};
// 4 + 52 = 56 bytes, again without padding.
static_assert(sizeof(LOCL_INSTANCE_ENTRY) == 56);

// Ids 0 to 27, "Unknown" included. Raising it without adding a row would leave a zeroed row at the
// end, a second id 0 with an empty name.
inline constexpr unsigned NumLoclId = 28;

// The rows are in id order without gaps, so a row's index equals its LanguageId: row 10 is Korean,
// id 10. Unlike the card table it has no end row; id 0 is an ordinary entry here, so a search has
// to stop at NumLoclId.
inline constexpr LOCL_INSTANCE_ENTRY LoclInstanceIdMap[NumLoclId] = {
    {0, "Unknown"},
    {1, "English"},
    {2, "French"},
    {3, "German"},
    {4, "Chinese Traditional"},
    {5, "Japanese"},
    {6, "Russian"},
    {7, "Italian"},
    {8, "Spanish"},
    {9, "Brazilian Portuguese"},
    {10, "Korean"},
    {11, "Chinese Simplified"},
    {12, "Arabic"},
    {13, "Czech"},
    {14, "Danish"},
    {15, "Greek"},
    {16, "Finnish"},
    {17, "Hebrew"},
    {18, "Hungarian"},
    {19, "Dutch"},
    {20, "Norwegian"},
    {21, "Polish"},
    {22, "Portuguese"},
    {23, "Slovak"},
    {24, "Slovenian"},
    {25, "Swedish"},
    {26, "Thai"},
    {27, "Turkish"},
};
