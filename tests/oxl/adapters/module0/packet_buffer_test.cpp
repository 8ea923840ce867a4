// Packet-buffer FIFO and descriptor-cache diagnostics through the public
// API on opened adapters of each family: sizes and ranges from the
// allocation registers, dwords through the window and through 16-byte
// lines, the descriptor caches' pages and the receive-address load; and the
// chicken bits, which no slot holds, through the routine itself.
#include <cstring>
#include <vector>

#include "oxl/adapters/module0/gxm_pbd.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"
#include "tests/oxl/adapters/module0/server_nvm.h"

namespace oxltest {
namespace {

// The low half holds the receive size in KB and the high half the transmit size. 0x00200010 is
// 0x10 = 16 KB of receive and 0x20 = 32 KB of transmit.
constexpr UINT32 kAllocation = 0x01000;
// How this register is read depends on the family. Type 62 adds its two halves, so 0x00080008 is 8
// + 8 = 16 KB. Types 64-67 take the whole value as a table code, and type 68 splits it into fields
// of KB.
constexpr UINT32 kRxSize = 0x02404;
constexpr UINT32 kTxSize = 0x03404;
constexpr UINT32 kSwitchSize = 0x03004;
// Type 60's window shows 4 KB at a time, and this register picks which 4 KB.
constexpr UINT32 kPage = 0x03400;
// The model logs each line access as select and address ORed with one of these two direction bits.
constexpr UINT32 kRead = 0x40000000;
constexpr UINT32 kWrite = 0x80000000;

// Both ends count dwords, not bytes, and `end` is the first dword past the buffer. 16 KB from the
// start is {0, 4096}, and an empty buffer has equal ends.
struct Range {
  UINT32 start, end;
  bool operator==(const Range&) const = default;
};

class PacketBuffer : public GxnSideBySideTest {
 protected:
  // It returns a value, so it can't use ASSERT, which needs a void function. If the call fails,
  // the test goes on and compares whatever the range holds, {0, 0} if nothing was written.
  static Range fifoRange(OXL_ADAPTER_HANDLE h, OXL_FIFO_TYPE type) {
    Range r{};
    EXPECT_EQ(OxlGetFifoRange(h, type, &r.start, &r.end), 0u);
    return r;
  }
  // A dword written and read back through one line access each: `access` is
  // the line register's select and address, `at` the byte in `buffer`.
  struct LineCase {
    const char* what;
    UINT32 byte;
    UINT32 access;
    unsigned buffer;
    UINT32 at;
  };
  // A dword write has to read its 16-byte line first and then write the line back, so the other
  // three dwords survive. The log must show exactly that read and write, in that order, while a
  // dword read logs a single read. An ASSERT here leaves only this helper, so the caller's loop
  // still runs its next case.
  static void checkLine(OXL_ADAPTER_HANDLE h, sim::GxnPacketBuffer& pb, const LineCase& c) {
    SCOPED_TRACE(c.what);
    pb.lineAccesses.clear();
    // The API counts dwords, so the byte offset is divided by 4. The value carries that offset in
    // its low bits, so a dword that lands in the wrong place shows which one it was.
    ASSERT_EQ(OxlWriteFifo32(h, c.byte / 4, 0xB0000000 | c.byte), 0u);
    EXPECT_EQ(pb.lineAccesses, (std::vector<uint32_t>{c.access | kRead, c.access | kWrite}));
    EXPECT_EQ(pb.dword(c.buffer, c.at), 0xB0000000 | c.byte);
    // The model's memory is changed behind the library's back. The new top digit proves that the
    // read below fetches the buffer and doesn't return what was written above.
    pb.setDword(c.buffer, c.at, 0xD0000000 | c.byte);
    pb.lineAccesses.clear();
    UINT32 v = 0;
    ASSERT_EQ(OxlReadFifo32(h, c.byte / 4, &v), 0u);
    EXPECT_EQ(v, 0xD0000000 | c.byte);
    EXPECT_EQ(pb.lineAccesses, (std::vector<uint32_t>{c.access | kRead}));
  }
};

// Each row gets its own adapter, and its registers are set after the open, so the sizes and ranges
// must follow the registers as they stand at the call. The type 62 row adds up to 16 + 8 + 4 = 28
// KB, with ranges ending at dwords 4096, 6144 and 7168. In the first qoxb row the halves give 26
// KB, which is 26624 bytes and above 23551. The size is therefore capped at 22 KB, while the
// ranges still run to dword 6656, the full 26 KB.
TEST_F(PacketBuffer, SizesAndRangesFollowTheAllocationRegisters) {
  struct Case {
    const char* what;
    unsigned type;
    // Register and value pairs written before the checks. `size` below is in bytes, while the
    // ranges are in dwords.
    std::vector<std::pair<UINT32, UINT32>> set;
    UINT32 size;
    Range rx, tx, sw, rxMng;
  } cases[] = {
      {"chipset LAN, 16 + 32 KB", 19, {{kAllocation, 0x00200010}}, 48 * 1024, {0, 4096}, {4096, 12288}, {4096, 12288},
       {4096, 12288}},
      {"qoxb above 23551 bytes is 22 KB", 20, {{kAllocation, 0x000A0010}}, 0x5800, {0, 4096}, {4096, 6656},
       {4096, 6656}, {4096, 6656}},
      {"qoxb below the bound", 20, {{kAllocation, 0x00080008}}, 16 * 1024, {0, 2048}, {2048, 4096}, {2048, 4096},
       {2048, 4096}},
      {"type 60", 25, {{kAllocation, 0x00140020}}, 52 * 1024, {0, 8192}, {8192, 13312}, {8192, 13312},
       {8192, 13312}},
      {"type 62: receive, transmit, switch",
       26,
       {{kRxSize, 0x00080008}, {kTxSize, 0x00040004}, {kSwitchSize, 0x00020002}},
       28 * 1024,
       {0, 4096},
       {4096, 6144},
       {6144, 7168},
       {4096, 6144}},
      {"type 64: codes 1 and 2", 27, {{kRxSize, 1}, {kTxSize, 2}, {0x05B30, 0}}, 152 * 1024, {0, 18432}, {18432, 38912},
       {18432, 38912}, {0, 0x9200}},
      {"type 64: transmit code 0x11 is 0", 27, {{kRxSize, 10}, {kTxSize, 0x11}, {0x05B30, 0}}, 140 * 1024, {0, 35840},
       {35840, 35840}, {35840, 35840}, {0, 0x9200}},
      {"type 67: codes 8 and 9", 29, {{kRxSize, 8}, {kTxSize, 9}, {0x05B30, 0}}, 73 * 1024, {0, 8960}, {8960, 18688},
       {8960, 18688}, {0, 0x9200}},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) options.push_back(gxnOf(c.type));
  const auto handles = openEach(options);
  // The index ties a row to its device and its handle, so the options must be pushed in the order
  // of the rows.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    for (auto [reg, value] : c.set) devices[i].adapter.registers->set(reg, value);
    EXPECT_EQ(OxlGetFifoSize(handles[i]), c.size);
    EXPECT_EQ(fifoRange(handles[i], OXL_FIFO_TYPE_RX), c.rx);
    EXPECT_EQ(fifoRange(handles[i], OXL_FIFO_TYPE_TX), c.tx);
    // Type 62 is the one family here with a switch buffer of its own. The other rows expect the
    // transmit range again.
    EXPECT_EQ(fifoRange(handles[i], OXL_FIFO_TYPE_SWITCH), c.sw);
    EXPECT_EQ(fifoRange(handles[i], OXL_FIFO_TYPE_TX_MNG), c.tx);
    // Up to type 62 this is the transmit range once more. On types 64 and 67 it ends at 0x9200 and
    // starts after the combined receive size, which is 0 here because 0x05B30 selects no port.
    EXPECT_EQ(fifoRange(handles[i], OXL_FIFO_TYPE_RX_MNG), c.rxMng);
    UINT32 start = 0;
    // Both ends are required, so a null pointer for one of them is answered with 1.
    EXPECT_EQ(OxlGetFifoRange(handles[i], OXL_FIFO_TYPE_RX, &start, nullptr), 1u);
  }
}

// Types 64-67 read each size register whole as a code: every row of both
// tables, and the first code past them (0), each with the other buffer 0.
TEST_F(PacketBuffer, QebcSizeCodesFollowTheirTables) {
  // The index is the code and the entry is its size in KB. Code 3, for example, is 1 KB in both
  // tables, while code 0 is 36 KB of receive but 20 KB of transmit.
  const UINT32 rxKb[] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140, 0};
  const UINT32 txKb[] = {20, 40, 80, 1, 2, 4, 8, 16, 19, 38, 76, 0};
  const auto h = openEach({gxnOf(27)})[0];
  sim::NicRegisters& r = *devices[0].adapter.registers;
  // Giving one buffer this code makes its size 0, so the total is the other buffer's size alone.
  // On the last pass both registers hold it and the total is 0.
  constexpr UINT32 kNone = 11;
  for (UINT32 code = 0; code < std::size(rxKb); ++code) {
    SCOPED_TRACE(code);
    r.set(kRxSize, code);
    r.set(kTxSize, kNone);
    EXPECT_EQ(OxlGetFifoSize(h), rxKb[code] * 1024);
    r.set(kRxSize, kNone);
    r.set(kTxSize, code);
    EXPECT_EQ(OxlGetFifoSize(h), txKb[code] * 1024);
  }
}

TEST_F(PacketBuffer, QebcCombinedReceiveSizeAddsTheSelectedPortsEepromSizes) {
  sim::GxnOptions o = gxnOf(27);
  // Ports 0-3: 72 KB, 1 KB, 140 KB (not selected) and an unknown code.
  o.server.nvm = nvmImageOf(1024, {{0x13, 0x0100}, {0x93, 0x0300}, {0xD3, 0x0A00}, {0x113, 0x0F00}});
  // The receive sizes come from the EEPROM words, so this open asks for the NVM.
  const auto h = openEach({o}, GXM_INIT_NVM)[0];
  sim::NicRegisters& r = *devices[0].adapter.registers;
  // The three bits select ports 0, 1 and 3. Their words carry the codes 1, 3 and 15 from bit 8 up,
  // which gives 72 + 1 + 0 = 73 KB.
  r.set(0x05B30, (1u << 2) | (1u << 8) | (1u << 16));
  EXPECT_EQ(_OxlQebcGetCombinedRxFifoSize(h), 73u * 1024);
  // The combined size becomes the start of the range: 73 KB is 73 * 256 = 18688 dwords.
  EXPECT_EQ(fifoRange(h, OXL_FIFO_TYPE_RX_MNG), (Range{73 * 256, 0x9200}));
  // Decoding a single port doesn't look at the selection, so port 2 still gives its 140 KB.
  EXPECT_EQ(_OxlQebcDecodeRxFifoSizeFromEeprom(h, 2), 140u * 1024);
  EXPECT_EQ(_OxlQebcDecodeRxFifoSizeFromEeprom(h, 7), 36u * 1024);  // word 0 of the image: code 0
}

TEST_F(PacketBuffer, WindowDwordsReadAndWriteBackAndStopAtTheFifoEnd) {
  // Chipset LAN and type 60's paged window; 16 + 32 KB.
  const auto handles = openEach({gxnOf(19), gxnOf(25)});
  for (size_t i = 0; i < handles.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "chipset LAN" : "type 60");
    OXL_ADAPTER_HANDLE h = handles[i];
    sim::GxnPacketBuffer& pb = *devices[i].packetBuffer;
    devices[i].adapter.registers->set(kAllocation, 0x00200010);
    // A receive dword and a transmit dword 12 KB into its buffer.
    ASSERT_EQ(OxlWriteFifo32(h, 7, 0x11223344), 0u);
    // This is byte 0x7008 of the whole FIFO. Taking off the 16 KB of receive leaves byte 0x3008 of
    // the transmit buffer, and on type 60 the access goes through page 7.
    ASSERT_EQ(OxlWriteFifo32(h, (16 * 1024 + 12 * 1024 + 8) / 4, 0x55667788), 0u);
    EXPECT_EQ(pb.dword(0, 28), 0x11223344u);
    EXPECT_EQ(pb.dword(1, 12 * 1024 + 8), 0x55667788u);
    pb.setDword(1, 4, 0xCAFEF00D);
    UINT32 v = 0;
    ASSERT_EQ(OxlReadFifo32(h, (16 * 1024 + 4) / 4, &v), 0u);
    EXPECT_EQ(v, 0xCAFEF00Du);
    // Dword 48 * 256 = 12288 is the first one past the 48 KB, so both directions must refuse it.
    EXPECT_EQ(OxlReadFifo32(h, 48 * 256, &v), 1u);
    EXPECT_EQ(OxlWriteFifo32(h, 48 * 256, 0), 1u);
    EXPECT_EQ(OxlReadFifo32(h, 0, nullptr), 1u);
  }
  // Byte 0x4004 lies in page 4. The refused dword 12288 would need page 12 and the read with no
  // result pointer page 0, so the value also shows that rejected calls leave the page register
  // alone.
  EXPECT_EQ(devices[1].adapter.registers->value(kPage), 4u);  // byte 0x4004 was the last
}

// Only the families sized by 0x01000 map their buffers at 0x10000; the later
// ones reach them by lines and keep registers of their own up there (type
// 68 its FLSW interface at 0x12048, which its flash reads poll).
TEST_F(PacketBuffer, OnlyTheFamiliesBelowType62MapTheirBuffersAt0x10000) {
  struct Case {
    const char* what;
    unsigned type;
    uint32_t window;  // bytes mapped from 0x10000
  };
  const Case cases[] = {
      {"chipset LAN", 19, 0x10000}, {"type 60, one page", 25, 0x1000}, {"type 62", 26, 0},
      {"type 64", 27, 0},           {"type 68", gxn_qebf, 0},
  };
  // No adapter is opened here. The test asks the model directly which addresses it defines, so it
  // guards the model that the other tests rely on.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const sim::NicRegisters& r = *addGxn(gxnAt(i, c.type)).adapter.registers;
    EXPECT_EQ(r.defined(0x10000), c.window != 0);
    if (c.window != 0) {
      // The last dword of the window must be defined as well as the first, so a window that is too
      // short fails.
      EXPECT_TRUE(r.defined(0x10000 + c.window - 4));
    }
    // The address is 0x2048 past the start of the window. The chipset LAN's 0x10000 bytes cover
    // it, while type 60's 0x1000 bytes end before it.
    EXPECT_EQ(r.defined(0x12048), c.window > 0x2048);
  }
}

// Dword 5 is byte 0x14, in the line from 0x10 to 0x1F. The write must store all four dwords of
// that line, three of them with the values they already had, and leave the neighbouring line
// alone.
TEST_F(PacketBuffer, Type60WriteRewritesTheWholeLineInItsPage) {
  const auto h = openEach({gxnOf(25)})[0];
  sim::NicRegisters& r = *devices[0].adapter.registers;
  sim::GxnPacketBuffer& pb = *devices[0].packetBuffer;
  for (UINT32 i = 0; i < 8; ++i) pb.setDword(0, 4 * i, 0xA0 + i);
  // The counts are taken first and compared as differences, so earlier writes to these addresses
  // don't matter.
  const uint64_t before[] = {r.writes(0x10010), r.writes(0x10014), r.writes(0x10018), r.writes(0x1001C)};
  ASSERT_EQ(OxlWriteFifo32(h, 5, 0x12345678), 0u);
  EXPECT_EQ(r.value(kPage), 0u);
  const UINT32 expected[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0x12345678, 0xA6, 0xA7};
  for (UINT32 i = 0; i < 8; ++i) EXPECT_EQ(pb.dword(0, 4 * i), expected[i]) << i;
  for (UINT32 i = 0; i < 4; ++i) EXPECT_EQ(r.writes(0x10010 + 4 * i), before[i] + 1) << i;
  // This count is absolute: nothing has written the first line through the window since the device
  // was made.
  EXPECT_EQ(r.writes(0x10000), 0u);
}

// Each buffer has its own select bits and its own addresses from 0. Byte 0x4238 less 16 KB of
// receive is transmit byte 0x238, whose line is 0x230, ORed with 0x80000. Switch byte 0x6024
// becomes 0x24 and goes out as it is, with 0x100000.
TEST_F(PacketBuffer, Type62LinesSelectTheBufferAndLeaveSwitchAddressesUnrounded) {
  const auto h = openEach({gxnOf(26)})[0];
  sim::NicRegisters& r = *devices[0].adapter.registers;
  sim::GxnPacketBuffer& pb = *devices[0].packetBuffer;
  r.set(kRxSize, 0x00080008);      // 16 KB
  r.set(kTxSize, 0x00040004);      // 8 KB
  r.set(kSwitchSize, 0x00020002);  // 4 KB
  const LineCase cases[] = {
      {"receive", 0x0124, 0x0120, 0, 0x0124},
      {"transmit", 0x4000 + 0x0238, 0x80000 | 0x0230, 1, 0x0238},
      {"switch, unrounded", 0x6000 + 0x0024, 0x100000 | 0x0024, 2, 0x0024},
  };
  for (const LineCase& c : cases) checkLine(h, pb, c);
  UINT32 v = 0;
  // The three buffers end at 28 KB = 0x7000, so this is the first dword that doesn't exist.
  EXPECT_EQ(OxlReadFifo32(h, 0x7000 / 4, &v), 1u);
  EXPECT_EQ(OxlWriteFifo32(h, 0x7000 / 4, 0), 1u);
}

TEST_F(PacketBuffer, QebcLinesUseThePortsBaseAndTheTransmitSelect) {
  // Two adapters are opened so that the second one is port 1 and has bases other than 0.
  const auto h = openEach({gxnOf(27), gxnOf(27)})[1];  // port 1
  sim::GxnPacketBuffer& pb = *devices[1].packetBuffer;
  // Codes 0: receive 36 KB, transmit 20 KB a port.
  constexpr UINT32 R = 36 * 1024, T = 20 * 1024;
  const LineCase cases[] = {
      {"receive", 0x0104, R + 0x0100, 0, R + 0x0104},
      {"transmit", R + 0x0218, 0x80000 | (T + 0x0210), 1, T + 0x0218},
  };
  for (const LineCase& c : cases) checkLine(h, pb, c);
  // Type 4 reads every port's receive buffer from its start.
  pb.setDword(0, 0x0300, 0x0BADCAFE);
  pb.lineAccesses.clear();
  UINT32 v = 0;
  ASSERT_EQ(OxlReadSelectedFifo32(h, 0x0300 / 4, OXL_FIFO_TYPE_RX_MNG, &v), 0u);
  EXPECT_EQ(v, 0x0BADCAFEu);
  // The address carries no port base, although the handle is port 1's.
  EXPECT_EQ(pb.lineAccesses, (std::vector<uint32_t>{0x0300 | kRead}));
  EXPECT_EQ(OxlReadFifo32(h, (R + T) / 4, &v), 1u);
  EXPECT_EQ(OxlWriteFifo32(h, (R + T) / 4, 0), 1u);
  EXPECT_EQ(OxlReadSelectedFifo32(h, (R + T) / 4, OXL_FIFO_TYPE_RX, &v), 1u);
}

// Ports 2 and 3 of a four-port card: their receive bases (72 KB, 108 KB)
// and, with 40 KB transmit buffers, port 3's transmit base (120 KB) lie past
// 64 KB, so the line address keeps all its bits.
TEST_F(PacketBuffer, QebcPortsBeyondSixtyFourKilobytesKeepTheWholeLineAddress) {
  struct Port {
    uint8_t function;
    UINT32 txCode;
  };
  const Port ports[] = {{2, 0}, {3, 1}};
  for (const Port& p : ports) {
    sim::GxnOptions o = gxnOf(27);
    o.function = p.function;  // functions 2 and 3 alone on the bus take its two BAR slots
    devices.push_back(addGxn(o));
  }
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < std::size(ports); ++i) {
    const Port& p = ports[i];
    SCOPED_TRACE(p.function);
    // This is set before the open, and the expected transmit size below is derived from the same
    // code.
    devices[i].adapter.registers->set(kTxSize, p.txCode);
    OXL_ADAPTER_HANDLE h = openGxn(devices[i]);
    ASSERT_NE(h, nullptr);
    // The expected bases are computed from the function number, so it has to equal the library's
    // port number first.
    ASSERT_EQ(OxlGetLanPort(h), p.function);
    sim::GxnPacketBuffer& pb = *devices[i].packetBuffer;
    constexpr UINT32 R = 36 * 1024;
    const UINT32 T = (p.txCode == 0 ? 20 : 40) * 1024;
    const LineCase cases[] = {
        {"receive", 0x0104, R * p.function + 0x0100, 0, R * p.function + 0x0104},
        {"transmit", R + 0x0218, 0x80000 | (T * p.function + 0x0210), 1, T * p.function + 0x0218},
    };
    for (const LineCase& c : cases) checkLine(h, pb, c);
    EXPECT_TRUE(machine.violations().empty());
  }
}

// Type 68's packet buffer is one linear space sized by the four fields.
TEST_F(PacketBuffer, QebfBuffersInOrderAndAnOffsetBeyondThemAnswersOne) {
  const auto h = openEach({gxnOf(gxn_qebf)})[0];
  ASSERT_EQ(h->OxlMacType, GXM_QEBF);
  sim::NicRegisters& r = *devices[0].adapter.registers;
  sim::GxnPacketBuffer& pb = *devices[0].packetBuffer;
  ASSERT_EQ(pb.sizing, sim::GxnPacketBuffer::Sizing::kFields);
  // The fields are six bits apart, each in KB.
  r.set(kRxSize, 2u << 6 | 8);                                  // receive 8 KB, management 2 KB
  // The four lower fields add up to the transmit size, 1 + 1 + 1 + 2 = 5 KB, and the field at bit
  // 24 is management's 3 KB. With 8 + 2 KB of receive the total is 18 KB.
  r.set(kTxSize, 3u << 24 | 1u << 18 | 1u << 12 | 1u << 6 | 2);  // transmit 5 KB, management 3 KB
  EXPECT_EQ(OxlGetFifoSize(h), 18u * 1024);
  struct Case {
    OXL_FIFO_TYPE type;
    Range range;
  } ranges[] = {{OXL_FIFO_TYPE_RX, {0, 2048}},
                {OXL_FIFO_TYPE_RX_MNG, {2048, 2560}},
                {OXL_FIFO_TYPE_TX, {2560, 3840}},
                {OXL_FIFO_TYPE_TX_MNG, {3840, 4608}},
                {OXL_FIFO_TYPE_SWITCH, {4608, 4608}}};
  // The buffers follow one another without gaps: 8, 2, 5 and 3 KB end at dwords 2048, 2560, 3840
  // and 4608. No switch buffer is left, so its range is empty at the end.
  for (const Case& c : ranges) EXPECT_EQ(fifoRange(h, c.type), c.range) << c.type;
  const UINT32 last = 18 * 256 - 1;  // byte 0x47FC
  EXPECT_EQ(OxlWriteFifo32(h, last, 0x600DF00D), 0u);
  // The log wasn't cleared before this, so it also shows that the size and range queries made no
  // line access.
  EXPECT_EQ(pb.lineAccesses, (std::vector<uint32_t>{0x47F0 | kRead, 0x47F0 | kWrite}));
  EXPECT_EQ(pb.dword(0, 0x47FC), 0x600DF00Du);
  UINT32 v = 0;
  EXPECT_EQ(OxlReadFifo32(h, last, &v), 0u);
  EXPECT_EQ(v, 0x600DF00Du);
  v = 0;
  // The buffer type doesn't shift the index in the linear space, so even the empty switch buffer's
  // type returns the same dword.
  EXPECT_EQ(OxlReadSelectedFifo32(h, last, OXL_FIFO_TYPE_SWITCH, &v), 0u);
  EXPECT_EQ(v, 0x600DF00Du);
  pb.lineAccesses.clear();
  EXPECT_EQ(OxlReadFifo32(h, last + 1, &v), 1u);
  EXPECT_EQ(OxlWriteFifo32(h, last + 1, 0), 1u);
  EXPECT_EQ(OxlReadSelectedFifo32(h, last + 1, OXL_FIFO_TYPE_RX, &v), 1u);
  // The offset is checked before the hardware is touched, so refused calls log nothing.
  EXPECT_TRUE(pb.lineAccesses.empty());
}

// A cache is read through pages of 1024 dwords, receive and transmit each with a page register. An
// index past the receive range counts into the transmit cache: on type 62, 2048 + 1952 is transmit
// dword 1952, which is page 1, dword 928. On type 64 port 1 starts 768 dwords in, so receive index
// 300 is dword 1068, which is page 1, dword 44.
TEST_F(PacketBuffer, DescriptorCacheDwordsComeFromTheirPage) {
  const auto handles = openEach({gxnOf(25), gxnOf(26), gxnOf(27), gxnOf(27)});  // the last on port 1
  struct Case {
    const char* what;
    size_t device;
    UINT32 size;
    Range rx, tx;
    UINT32 index;
    unsigned cache;
    UINT32 page, dword;
  } cases[] = {
      {"type 60, receive", 0, 8192, {0, 1024}, {1024, 2048}, 1023, 0, 0, 1023},
      {"type 60, transmit", 0, 8192, {0, 1024}, {1024, 2048}, 1024 + 5, 1, 0, 5},
      {"type 62, transmit page 1", 1, 16384, {0, 2048}, {2048, 4096}, 2048 + 1952, 1, 1, 928},
      {"type 64, port 1", 3, 5120, {0, 512}, {512, 1280}, 300, 0, 1, 44},
      {"type 64, port 1, transmit", 3, 5120, {0, 512}, {512, 1280}, 512 + 10, 1, 0, 778},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[c.device];
    sim::GxnPacketBuffer& pb = *devices[c.device].packetBuffer;
    sim::NicRegisters& r = *devices[c.device].adapter.registers;
    EXPECT_EQ(OxlGetDescriptorCacheSize(h), c.size);
    Range rx{}, tx{};
    EXPECT_EQ(OxlGetDescriptorCacheRange(h, OXL_DESCRIPTOR_CACHE_TYPE_RX, &rx.start, &rx.end), 0u);
    EXPECT_EQ(OxlGetDescriptorCacheRange(h, OXL_DESCRIPTOR_CACHE_TYPE_TX, &tx.start, &tx.end), 0u);
    EXPECT_EQ(rx, c.rx);
    EXPECT_EQ(tx, c.tx);
    const UINT32 pageRegister = c.cache == 0 ? 0x025FC : 0x035FC;
    // A read may replace only the page bits. Starting from 0xF0, page 1 must leave 0xF1.
    r.set(pageRegister, 0xF0);  // bits above the page are kept
    pb.caches[c.cache][c.page * 1024 + c.dword] = 0x5EED0000 | c.index;
    UINT32 v = 0;
    ASSERT_EQ(OxlReadDescriptorCache32(h, c.index, &v), 0u);
    EXPECT_EQ(v, 0x5EED0000 | c.index);
    EXPECT_EQ(r.value(pageRegister), 0xF0 | c.page);
    // The size is in bytes and the index in dwords, so size / 4 is the first index past the
    // caches.
    EXPECT_EQ(OxlReadDescriptorCache32(h, c.size / 4, &v), 1u);
  }
}

// Below type 60 no slot holds them: the routines themselves, on the chipset LAN.
TEST_F(PacketBuffer, DescriptorCacheIsNotImplementedBelowType60) {
  const auto h = openEach({gxnOf(19)})[0];
  UINT32 start = 0, end = 0, v = 0;
  // The three routines report the lack in different ways: a size of 0, the not-implemented code
  // for the range, and a plain 1 for the read.
  EXPECT_EQ(_OxlGxmGetDescriptorCacheSize(h), 0u);
  EXPECT_EQ(_OxlGxmGetDescriptorCacheRange(h, OXL_DESCRIPTOR_CACHE_TYPE_RX, &start, &end),
            OxlCode(OXL_CODE_NOT_IMPLEMENTED));
  EXPECT_EQ(_OxlGxmReadDescriptorCache32(h, 0, &v), 1u);
}

TEST_F(PacketBuffer, ReceiveAddressIndexBoundByFamily) {
  const auto handles = openEach({gxnOf(25), gxnOf(26)});
  UINT8 address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  // Type 60 takes indexes up to 7, while type 62 accepts 8 as well.
  EXPECT_EQ(OxlSetMacAddress(handles[0], 8, address), 1u);
  EXPECT_EQ(OxlSetMacAddress(handles[0], 7, address), 0u);
  EXPECT_EQ(OxlSetMacAddress(handles[1], 8, address), 0u);
  sim::NicRegisters& r = *devices[1].adapter.registers;
  // Index 8 lands at 0x05400 + 8 * 8. The address goes in low byte first, so 02 11 22 33 reads as
  // 0x33221102 and 44 55 as 0x5544. The upper half of the second register isn't part of the
  // address and is masked off.
  EXPECT_EQ(r.value(0x05440), 0x33221102u);
  EXPECT_EQ(r.value(0x05444) & 0xFFFF, 0x5544u);
}

// Nothing calls the chicken bits: the routine itself, on an adapter of each type.
TEST_F(PacketBuffer, ChickenBitsByType) {
  constexpr UINT32 kT0 = 0x03828, kA0 = 0x03840, kT1 = 0x03928, kA1 = 0x03940;
  struct Case {
    const char* what;
    unsigned type;
    UINT16 deviceId;  // 0: the type's first
    // Presets bit 28 of register 0x00400 before the call. With it clear, type 50 ends with
    // 0x15000000 in kA1; with it set, type 52 ends with 0x05000000.
    bool t28;
    UINT32 t0, a0, t1, a1, ctrlExt, ctrl;
  } cases[] = {
      {"type 20", gxn_qoma, 0, false, 0x00400000, 0x03A00000, 0x00400000, 0x17000000, 0x00800000, 0x20000000},
      {"type 30", gxn_qomc, 0, false, 0x00400000, 0x00000000, 0, 0, 0x00400000, 0},
      {"type 31", gxn_qomd, 0, false, 0x00400000, 0x00000000, 0, 0, 0x00400000, 0},
      {"type 40, copper", gxn_qomf, 0, false, 0x00404000, 0x00000000, 0x00400000, 0x10000000, 0x00800000, 0x20000000},
      {"type 40, SerDes", gxn_qomf, GXN_DEV_ID_QOMF_SERDES, false, 0x00404000, 0x00100000, 0x00400000, 0x10000000,
       0x00800000, 0x20000000},
      {"type 50", gxn_qoxa, 0, false, 0x00400000, 0x05800000, 0x00400000, 0x15000000, 0x00C00000, 0x20000000},
      {"type 52", gxn_qoxc, 0, true, 0x00400000, 0x05800000, 0x00400000, 0x05000000, 0x00C00000, 0x20000000},
      {"type 53", gxn_qoxd, 0, false, 0x00400000, 0x00000000, 0, 0, 0x00800000, 0x20000000},
      {"type 60", gxn_qeba, 0, false, 0, 0x78000000, 0, 0, 0x00800000, 0x20000000},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(c.type);
    // The second type 40 row needs its own device ID because the medium changes the result: kA0
    // ends as 0x00100000 on SerDes and as 0 on copper.
    o.deviceId = c.deviceId;
    options.push_back(o);
  }
  const auto handles = openEach(options);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::NicRegisters& r = *devices[i].adapter.registers;
    // The registers are set after the open, so nothing the open did shows in the results. Some
    // start at 0 to show which bits get set. The others start with bits on to show which get
    // cleared: kA0 loses 0x78000000 on each type but 60, and register 0 loses bit 29 on types 30
    // and 31.
    for (UINT32 reg : {kT0, kT1, kA1}) r.set(reg, 0);
    r.set(kA0, 0x78000000);
    r.set(0x00018, 0x00800000);
    r.set(0x00000, 0x20000000);
    r.set(0x00400, c.t28 ? 1u << 28 : 0);
    _OxlGxmInitializeChickenBits(handles[i]);
    EXPECT_EQ(r.value(kT0), c.t0);
    EXPECT_EQ(r.value(kA0), c.a0);
    EXPECT_EQ(r.value(kT1), c.t1);
    EXPECT_EQ(r.value(kA1), c.a1);
    EXPECT_EQ(r.value(0x00018), c.ctrlExt);
    EXPECT_EQ(r.value(0x00000), c.ctrl);
  }
}

}  // namespace
}  // namespace oxltest
