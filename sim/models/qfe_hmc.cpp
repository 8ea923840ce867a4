/*
 * Keeps the table that maps the device's FPM space onto host memory, and reads objects back
 * through it. The host writes the two SD data registers and then the command register, whose hook
 * checks the values and stores the descriptor. To decode a queue context, the object's base
 * register gives an FPM address, each byte of it is translated through the SD table, and the field
 * list picks the values out of the collected bytes. Nothing translated is cached, so each lookup
 * sees the host's current tables.
 */
#include "sim/models/qfe_hmc.h"

#include "sim/models/bytes.h"
#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kWrite = 0x80000000;
constexpr uint32_t kValid = 0x1;
constexpr uint32_t kDirect = 0x2;
// The page count sits in bits 2-11 of data low, so the required 512 appears there as 0x800.
constexpr uint32_t kBpCountField = 0xFFC;
constexpr uint32_t kBpCount = 512u << 2;
constexpr uint32_t kPage = 4096;
constexpr uint32_t kPdsPerSd = 512;

// Each type has a block of 0x200 bytes, with bases from its start and counts 0x100 above them. Tx
// is type 1, so the subtraction wraps, but unsigned arithmetic still lands on 0xC6200; Rx gives
// 0xC6400 and FcoeFilter 0xC6800.
uint32_t baseRegister(HmcObject type, uint32_t fn) {
  return 0xC6400 + 0x200 * (static_cast<uint32_t>(type) - 2) + 4 * fn;
}

// Both numbers are in bits, with lsb counted from the start of the context, so a field may begin
// inside a byte and span several.
struct Field {
  const char* name;
  unsigned width;
  unsigned lsb;
};

// The contexts' layouts as the hardware reads them.
const std::vector<Field>& rxFields() {
  // Values come out in the hardware's own units: LanQueues shifts base and dbuff left by 7 to get
  // bytes. The last field ends at bit 201, inside the 256 bits of a default 32-byte context.
  static const std::vector<Field> fields = {
      {"head", 13, 0},         {"cpuid", 8, 13},        {"base", 57, 32},        {"qlen", 13, 89},
      {"dbuff", 7, 102},       {"hbuff", 5, 109},       {"dtype", 2, 114},       {"dsize", 1, 116},
      {"crcstrip", 1, 117},    {"fc_ena", 1, 118},      {"l2tsel", 1, 119},      {"hsplit_0", 4, 120},
      {"hsplit_1", 2, 124},    {"showiv", 1, 127},      {"recipe", 4, 128},      {"larch0", 16, 132},
      {"larch1", 16, 148},     {"rxmax", 14, 174},      {"tphrdesc_ena", 1, 193}, {"tphwdesc_ena", 1, 194},
      {"tphdata_ena", 1, 195}, {"tphhead_ena", 1, 196}, {"lrxqthresh", 3, 198},  {"prefena", 1, 201},
  };
  return fields;
}

const std::vector<Field>& txFields() {
  // The highest field is bit 990, so all of them fit the 1024 bits of a default 128-byte context.
  static const std::vector<Field> fields = {
      {"head", 13, 0},           {"ttail", 13, 13},         {"tlan_mal_detect", 1, 26}, {"lan_lso", 1, 27},
      {"qena_req", 1, 28},       {"qena_stat", 1, 29},      {"new_context", 1, 30},     {"base", 57, 32},
      {"fc_ena", 1, 89},         {"timesync_ena", 1, 90},   {"fd_ena", 1, 91},          {"alt_vlan_ena", 1, 92},
      {"cpuid", 8, 96},          {"thead_wb", 13, 128},     {"head_wb_ena", 1, 160},    {"qlen", 13, 161},
      {"tphrdesc_ena", 1, 174},  {"tphrpacket_ena", 1, 175}, {"tphwdesc_ena", 1, 176},  {"head_wb_addr", 64, 192},
      {"eiplen", 7, 384},        {"eipt", 2, 391},          {"natt", 2, 393},           {"natlen", 4, 395},
      {"l2tag2", 16, 399},       {"l2tag3", 16, 415},       {"tsvn", 1, 453},           {"il2tag2", 1, 454},
      {"swtch", 2, 456},         {"swpe", 1, 458},          {"tlen", 18, 478},          {"mss_vsi", 14, 498},
      {"wait_sos", 1, 512},      {"wait_sop", 1, 513},      {"wait_sor", 1, 514},       {"frst_seg", 1, 515},
      {"dur_head", 1, 516},      {"dur_diff", 1, 517},      {"head_bc", 10, 518},       {"tot_bc", 18, 528},
      {"head_num", 3, 546},      {"chead_num", 3, 549},     {"pay_bc", 16, 552},        {"last_off", 16, 568},
      {"seq_cnt", 8, 584},       {"lso_bc", 22, 592},       {"lso_seg", 16, 614},       {"hdr_addr0", 64, 640},
      {"hdr_addr1", 64, 704},    {"hdr_addr2", 64, 768},    {"hdr_size0", 10, 832},     {"hdr_size1", 10, 842},
      {"hdr_size2", 10, 852},    {"crc", 32, 896},          {"rdylist_nextp", 52, 928}, {"rdylist", 10, 980},
      {"rdylist_act", 1, 990},
  };
  return fields;
}

// Gathers the field bit by bit, lowest first. For the receive qlen (13 bits at 89), bit 2 of byte
// 12 is context bit 98, hence value bit 9, or 512. Bits past the end of a shorter context read as
// zero.
uint64_t bits(const std::vector<uint8_t>& bytes, unsigned lsb, unsigned width) {
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    const unsigned bit = lsb + i;
    if (bit / 8 < bytes.size() && (bytes[bit / 8] >> (bit % 8) & 1)) value |= uint64_t{1} << i;
  }
  return value;
}

std::map<std::string, uint64_t> decode(const std::vector<uint8_t>& bytes, const std::vector<Field>& fields) {
  std::map<std::string, uint64_t> out;
  // An empty map tells callers that the context is not backed; a backed one holds every field,
  // even those that are zero.
  if (bytes.empty()) return out;
  for (const Field& f : fields) out[f.name] = bits(bytes, f.lsb, f.width);
  return out;
}

}  // namespace

HmcRegisters::HmcRegisters(Machine& machine, NicRegisters& registers, HmcOptions options)
    : machine_(machine), registers_(registers), options_(options) {
  const RegisterTraits fixed{0, 0xFFFFFFFF};
  auto report = [&](uint32_t offset, uint32_t value) {
    registers_.define(offset, fixed);
    registers_.set(offset, value);
  };
  report(0xC2004, options.txSizeLog2);
  report(0xC2008, options.lanQueueMax);
  report(0xC200C, options.rxSizeLog2);
  report(0xC2010, options.fcoeContextSizeLog2);
  report(0xC2014, options.fcoeContextMax);
  report(0xC2018, options.fcoeFilterSizeLog2);
  report(0xC20D0, options.fcoeFilterMax);
  report(0xC2048, options.peFilterMax);

  for (uint32_t reg : {kHmcSdDataHigh, kHmcSdDataLow, kHmcSdCommand, kHmcPdInvalidate}) registers_.define(reg);
  // The data registers are read at the moment of the command, so the host has to fill them first.
  // Indexing the map creates an entry even when the command is then refused, which is why lookups
  // test valid and not just presence.
  registers_.onWrite(kHmcSdCommand, [this](uint32_t command) {
    sdCommand(command, registers_.value(kHmcSdDataHigh), registers_.value(kHmcSdDataLow),
              &sds[command & ~kWrite], "SD");
  });
  // The value is logged before the check, so an invalidation that is reported as a violation still
  // appears in the list.
  registers_.onWrite(kHmcPdInvalidate, [this](uint32_t value) {
    pdInvalidations.push_back(value);
    invalidate(value, &sds);
  });
  for (uint32_t fn = 0; fn < options.functions; ++fn) {
    const uint32_t at = 4 * fn;
    for (uint32_t reg : {kHmcVfSdDataHigh + at, kHmcVfSdDataLow + at, kHmcVfSdCommand + at, kHmcVfPdInvalidate + at})
      registers_.define(reg);
    registers_.onWrite(kHmcVfSdCommand + at, [this, fn, at](uint32_t command) {
      sdCommand(command, registers_.value(kHmcVfSdDataHigh + at), registers_.value(kHmcVfSdDataLow + at),
                &functionSds[{fn, command & ~kWrite}], "function " + std::to_string(fn) + " SD");
    });
    // The per-function form is only recorded; its descriptors are not looked at.
    registers_.onWrite(kHmcVfPdInvalidate + at,
                       [this, fn](uint32_t value) { functionPdInvalidations.push_back({fn, value}); });
    for (uint32_t type = 1; type <= 4; ++type) {
      registers_.define(baseRegister(static_cast<HmcObject>(type), fn));
      registers_.define(baseRegister(static_cast<HmcObject>(type), fn) + 0x100);
    }
  }
}

// Checks everything before storing, so a refused command leaves the earlier descriptor in place.
// The write is counted either way.
void HmcRegisters::sdCommand(uint32_t command, uint32_t high, uint32_t low, Sd* target, const std::string& where) {
  ++sdWrites;
  const std::string name = where + " " + std::to_string(command & ~kWrite);
  if ((command & kWrite) == 0) {
    machine_.violation("host memory cache: " + name + " command without the write bit");
    return;
  }
  // This applies to commands that clear an SD as well: they too must carry the page count.
  if ((low & kBpCountField) != kBpCount) {
    machine_.violation("host memory cache: " + name + " data low " + hexText(low) + " without the page count");
    return;
  }
  Sd sd;
  sd.valid = (low & kValid) != 0;
  sd.direct = (low & kDirect) != 0;
  // High 0x1 with low 0x23456803 is a valid, direct SD at 0x123456000; the low 12 bits hold flags
  // and count, not address.
  sd.address = uint64_t{high} << 32 | (low & ~0xFFFu);
  // Only a valid SD needs backing, and only its first page is tested: the start of the memory for
  // a direct SD, the page of descriptors for a paged one.
  if (sd.valid && machine_.memory().ram(sd.address, kPage) == nullptr) {
    machine_.violation("host memory cache: " + name + " backed outside DMA memory at " + hexText(sd.address));
    return;
  }
  *target = sd;
}

// The host must clear a page descriptor in memory before invalidating it. Value 0x02050001 means
// SD 1 and PD 517, which is entry 5 of that SD's page, at byte 40. An SD that is absent, invalid
// or direct has no descriptor page to check, so the value passes without complaint.
void HmcRegisters::invalidate(uint32_t value, const std::map<uint32_t, Sd>* table) {
  const uint32_t sdIndex = value & 0xFFF;
  const uint32_t pd = value >> 16;
  const auto sd = table->find(sdIndex);
  if (sd == table->end() || !sd->second.valid || sd->second.direct) return;
  uint64_t descriptor = 0;
  machine_.memory().readBytes(sd->second.address + 8 * (pd % kPdsPerSd), &descriptor, sizeof descriptor);
  if (descriptor & 1)
    machine_.violation("host memory cache: PD " + std::to_string(pd) + " invalidated while still valid in its page");
}

// The register counts units of 512 bytes: 3 means FPM address 0x600.
uint64_t HmcRegisters::objectBase(HmcObject type, uint32_t fn) const {
  return uint64_t{registers_.value(baseRegister(type, fn))} << 9;
}

uint32_t HmcRegisters::objectCount(HmcObject type, uint32_t fn) const {
  return registers_.value(baseRegister(type, fn) + 0x100);
}

uint64_t HmcRegisters::objectSize(HmcObject type) const {
  switch (type) {
    case HmcObject::Tx:
      return uint64_t{1} << options_.txSizeLog2;
    case HmcObject::Rx:
      return uint64_t{1} << options_.rxSizeLog2;
    case HmcObject::FcoeContext:
      return uint64_t{1} << options_.fcoeContextSizeLog2;
    case HmcObject::FcoeFilter:
      return uint64_t{1} << options_.fcoeFilterSizeLog2;
  }
  return 0;
}

// Each SD covers 2 MiB and each PD 4 KiB. FPM 0x403010 falls in SD 2, PD 3, offset 0x10: a direct
// SD adds 0x3010 to its address, while a paged one reads the descriptor at byte 24 of its page and
// adds 0x10 to the page found there.
std::optional<uint64_t> HmcRegisters::hostAddress(uint64_t fpm) const {
  const auto sd = sds.find(static_cast<uint32_t>(fpm >> 21));
  if (sd == sds.end() || !sd->second.valid) return std::nullopt;
  if (sd->second.direct) return sd->second.address + (fpm & 0x1FFFFF);
  uint64_t descriptor = 0;
  machine_.memory().readBytes(sd->second.address + 8 * ((fpm >> 12) & 0x1FF), &descriptor, sizeof descriptor);
  if ((descriptor & 1) == 0) return std::nullopt;
  // The low 12 bits of a descriptor are not part of the page address, and bit 0 is known to be set
  // here, so they must be masked off.
  return (descriptor & ~uint64_t{0xFFF}) + (fpm & 0xFFF);
}

// Translates every byte by itself, because neighbouring FPM pages may lie far apart in host
// memory. A single unbacked byte empties the whole result, so a partly mapped object is never
// decoded.
std::vector<uint8_t> HmcRegisters::objectBytes(HmcObject type, uint32_t index, uint32_t fn) const {
  const uint64_t size = objectSize(type);
  const uint64_t first = objectBase(type, fn) + size * index;
  std::vector<uint8_t> bytes(size);
  for (uint64_t i = 0; i < size; ++i) {
    const auto host = hostAddress(first + i);
    if (!host) return {};
    machine_.memory().readBytes(*host, &bytes[i], 1);
  }
  return bytes;
}

std::map<std::string, uint64_t> HmcRegisters::rxContext(uint32_t queue, uint32_t fn) const {
  return decode(objectBytes(HmcObject::Rx, queue, fn), rxFields());
}

std::map<std::string, uint64_t> HmcRegisters::txContext(uint32_t queue, uint32_t fn) const {
  return decode(objectBytes(HmcObject::Tx, queue, fn), txFields());
}

}  // namespace sim
