// PHYs on a MAC's management bus. A PHY answers at its address (the
// chipset LAN's PHY at two), keeps its clause-22 registers by (page,
// register) and its clause-45 registers by (MMD, register), and reaches
// further registers through the windows of its kind: the wake-up page 800,
// address/data pairs of page-0 registers (EMI and debug registers) and
// registers 13/14 onto the MMDs. Unless its page rule pages every register,
// a PHY's registers 0-15 are the same on every page and a page select moves
// registers 16-31 only.
//
// Reset (register 0 bit 15) restores the clause-22 registers of every page
// and the page selects, an MMD's (bit 15 of its register 0) that MMD's; the
// bit reads set until the reset has run its time. Restart of
// auto-negotiation (bit 9) clears itself. The link bits follow a link
// partner a scenario plugs in, and register 1's link bit keeps a loss until
// it is read. What the product does wrong (a page where the PHY has none, a
// direct access to the wake-up page, the wake-up page with its access off)
// is a violation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/models/i2c_bus.h"
#include "sim/models/mdio_bus.h"

namespace sim {

// Which registers select the page.
enum class PageRule {
  kNone,            // one page
  kRegister22,      // register 22 takes the page number
  kRegister31,      // register 31 takes the page shifted to bit 5 (bits 0-4 do not count)
  kRegister22Or31,  // either; the last one written holds
  // Pages 768 and up answer at the upper address through register 31
  // (shifted; a select of 0 there is page 768), the lower pages at the
  // PHY's own address through register 22.
  kSplitAt768,
  // Every register is paged: register 22 takes the page of registers 0-29,
  // register 29 the page of registers 30 and 31.
  kRegister22And29,
};

// An address/data pair of page-0 registers onto a register space of its own.
// The pair's hooks still run, so a scenario can give a register that is also
// PHY-specific control or status (register 16 or 17) that meaning.
struct PhyWindow {
  uint8_t addressRegister = 16;
  uint8_t dataRegister = 17;
};

inline constexpr uint16_t kWakeupPage = 800;
inline constexpr uint16_t kPortControlPage = 769;
inline constexpr uint16_t kWakeupAccessEnable = 0x0004;  // page 769 register 17

// Who is at the other end of the cable.
struct LinkPartner {
  uint16_t abilities = 0x05E1;  // its advertisement as register 5 shows it: 10/100 half and full, pause
  uint16_t gigabit = 0x0300;    // its 1000BASE-T half and full, in register 9's bits 8-9
};

struct PhyOptions {
  uint32_t id = 0;  // registers 2 and 3, and registers 2 and 3 of MMD 1
  PageRule pages = PageRule::kNone;
  uint8_t upperAddress = 1;  // kSplitAt768
  // kSplitAt768: register 22 at the lower address selects the page (else it
  // is an ordinary register and the lower address has page 0 only).
  bool lowerPageSelect = true;
  // Page 800 behind registers 17 (address) and 18 (data) of that page, open
  // while bit 2 of page 769 register 17 is set.
  bool wakeupPage = false;
  std::vector<PhyWindow> windows;
  bool xmdio = false;     // registers 13 and 14 reach the MMDs
  bool clause22 = true;   // answers clause-22 frames
  bool clause45 = false;  // answers clause-45 frames
  // Reset values besides the built-in ones (control 0x1140, status 0x7949,
  // advertisement 0x01E1, 1000BASE-T control 0x0300, MMD 7 control
  // 0x1000), by (page, register) and by (MMD, register).
  std::map<std::pair<uint16_t, uint16_t>, uint16_t> registers;
  std::map<std::pair<uint8_t, uint16_t>, uint16_t> mmdRegisters;
  uint64_t resetNs = kMillisecond;  // how long a reset bit reads set
  // A reset through the control register keeps the other bits written with
  // it (the m88 PHYs take speed, duplex and loopback that way).
  bool resetKeepsControl = false;
  uint64_t autonegNs = 0;           // from a restart to auto-negotiation complete
};

// The register access of the PHY families as the product drives them.
enum class PhyKind {
  kPlain,       // registers 0-31 (fast-Ethernet PHYs, an SGMII PHY)
  kM88,         // register 22 pages
  kQyga,        // register 31 pages
  kQygc2,       // registers 22 and 31 page; wake-up page 800
  kChipsetLan,  // pages split at 768 over addresses 2 and 1; wake-up page; EMI and debug port on 16/17
  kQypd,        // kChipsetLan with its debug port on registers 29/30
  kQygg,        // register 22 pages; registers 13/14 reach the MMDs
  kQygf,        // registers 22 and 29 page every register
  kClause45,    // MMDs over clause-45 frames only (10-gigabit PHYs)
};
PhyOptions phyOptions(PhyKind kind, uint32_t id);

class Phy {
 public:
  Phy(Machine& machine, uint8_t address, PhyOptions options);

  uint8_t address() const { return address_; }
  bool answersAt(uint8_t address) const;
  // Powered off behind its power-cycle line: it answers no frame.
  bool asleep = false;
  // What a read of a page select gives for the page it holds (a flawed
  // management interface reads back another value); empty: the page.
  std::function<uint16_t(uint16_t page)> pageReadBack;
  bool clause45() const { return options_.clause45; }

  // Frames from the bus, at one of the PHY's addresses.
  bool read22(uint8_t address, uint8_t reg, uint16_t& value);
  bool write22(uint8_t address, uint8_t reg, uint16_t value);
  void address45(uint8_t device, uint16_t address) { mmdAddress_[device] = address; }
  uint16_t read45(uint8_t device);
  void write45(uint8_t device, uint16_t value);

  // The registers as the PHY holds them (no hooks, no side effects);
  // registers 0-15 are page 0's, the wake-up registers page 800's by their
  // full register number.
  uint16_t value(uint16_t page, uint16_t reg) const;
  void set(uint16_t page, uint16_t reg, uint16_t value) { registers_[{page, reg}] = value; }
  uint16_t mmd(uint8_t device, uint16_t reg) const;
  void setMmd(uint8_t device, uint16_t reg, uint16_t value) { mmdRegisters_[{device, reg}] = value; }
  // The register space behind options.windows[index].
  std::map<uint16_t, uint16_t>& window(size_t index) { return windows_.at(index).space; }
  // The page a select last chose at that address.
  uint16_t page(uint8_t address) const;

  // PHY-specific registers. A read hook gives what the product reads from
  // the value the PHY holds; a write hook runs after the write was kept.
  using ReadHook = std::function<uint16_t(uint16_t stored)>;
  using WriteHook = std::function<void(uint16_t value)>;
  void onRead(uint16_t page, uint16_t reg, ReadHook hook) { readHooks_[{page, reg}].push_back(std::move(hook)); }
  void onWrite(uint16_t page, uint16_t reg, WriteHook hook) { writeHooks_[{page, reg}].push_back(std::move(hook)); }
  void onReadMmd(uint8_t device, uint16_t reg, ReadHook hook);
  void onWriteMmd(uint8_t device, uint16_t reg, WriteHook hook);

  // The cable: a partner plugged in, or none.
  void connect(LinkPartner partner = {});
  void disconnect();
  bool linkUp() const;
  const std::optional<LinkPartner>& partner() const { return partner_; }
  bool autonegComplete() const;
  // A reset of the whole PHY, as the MAC's PHY reset line gives it.
  void reset();

 private:
  // (page, register), or (MMD, register).
  using Key = std::pair<uint16_t, uint16_t>;
  struct View {
    uint16_t page = 0;
    uint16_t select22 = 0;
    uint16_t select29 = 0;  // the page of registers 30 and 31 (kRegister22And29)
    uint16_t select31 = 0;
  };
  struct Window {
    PhyWindow registers;
    uint16_t address = 0;
    std::map<uint16_t, uint16_t> space;
  };

  size_t view(uint8_t address) const { return address == address_ ? 0 : 1; }
  bool selects(size_t view, uint8_t reg) const;
  uint16_t pageOf(size_t view, uint8_t reg) const;
  void select(size_t view, uint8_t reg, uint16_t value);
  // A wake-up page register: false (a violation) when it is not 17 or 18 or
  // wake-up access is off.
  bool wakeupAccess(uint8_t reg);
  Window* windowAt(size_t view, uint16_t page, uint8_t reg);
  uint16_t readCommon(uint8_t reg);
  void writeCommon(uint8_t reg, uint16_t value);
  void writeControl(uint16_t value);
  uint16_t readXmdioData();
  void writeXmdioData(uint16_t value);
  uint16_t load(Key key);
  void store(Key key, uint16_t value);
  uint16_t loadMmd(uint8_t device, uint16_t reg);
  void storeMmd(uint8_t device, uint16_t reg, uint16_t value);
  uint16_t hooked(const std::map<Key, std::vector<ReadHook>>& hooks, Key key, uint16_t value) const;
  void wrote(const std::map<Key, std::vector<WriteHook>>& hooks, Key key, uint16_t value) const;
  bool autonegEnabled() const;
  bool poweredDown() const;
  bool resetting() const;
  void restartAutoneg();
  // Runs a change of the link's conditions, latching a link loss.
  void changeLink(const std::function<void()>& change);
  std::string name() const;

  Machine& machine_;
  uint8_t address_;
  PhyOptions options_;
  std::map<Key, uint16_t> resetRegisters_;
  std::map<Key, uint16_t> resetMmd_;
  std::map<Key, uint16_t> registers_;
  std::map<Key, uint16_t> mmdRegisters_;
  std::map<Key, std::vector<ReadHook>> readHooks_;
  std::map<Key, std::vector<WriteHook>> writeHooks_;
  std::map<Key, std::vector<ReadHook>> mmdReadHooks_;
  std::map<Key, std::vector<WriteHook>> mmdWriteHooks_;
  View views_[2];
  std::vector<Window> windows_;
  uint16_t wakeupAddress_ = 0;
  std::map<uint8_t, uint16_t> mmdAddress_;
  std::map<uint8_t, uint64_t> mmdResetUntil_;
  std::optional<LinkPartner> partner_;
  uint64_t resetUntil_ = 0;
  uint64_t autonegDoneAt_ = 0;
  bool linkLost_ = false;  // register 1's link bit latches a loss until read
};

// One transaction on the bus, as the PHYs saw it.
struct MdioAccess {
  enum Kind { kRead22, kWrite22, kAddress45, kRead45, kWrite45 };
  Kind kind = kRead22;
  uint8_t phy = 0;  // the address, or the port of a clause-45 frame
  uint8_t reg = 0;  // the register, or the MMD of a clause-45 frame
  uint16_t value = 0;
  bool answered = true;
  // "r 2.1 = 0x7949", "w 1.31 = 0x6020", "a 0.1 = 0x2", "r45 0.1 = 0x141",
  // with " (no PHY)" when nothing answered.
  std::string text() const;
};

class PhyBus : public MdioBus, public Model {
 public:
  explicit PhyBus(Machine& machine) : machine_(machine) {}

  // A PHY answering at `address` (and, with pages split at 768, also at
  // options.upperAddress); the bus keeps it.
  Phy& add(uint8_t address, PhyOptions options);
  Phy* at(uint8_t address) const;

  bool read22(uint8_t phy, uint8_t reg, uint16_t& value) override;
  bool write22(uint8_t phy, uint8_t reg, uint16_t value) override;
  bool address45(uint8_t port, uint8_t device, uint16_t address) override;
  bool read45(uint8_t port, uint8_t device, uint16_t& value) override;
  bool write45(uint8_t port, uint8_t device, uint16_t value) override;

  std::vector<MdioAccess> accesses;
  // The accesses as text, from index `from` on.
  std::vector<std::string> accessTexts(size_t from = 0) const;

 private:
  Phy* clause45At(uint8_t port) const;
  bool logged(MdioAccess::Kind kind, uint8_t phy, uint8_t reg, uint16_t value, bool answered);

  Machine& machine_;
  std::vector<std::unique_ptr<Phy>> phys_;
};

// A PHY reached over the two-wire bus (an SGMII PHY): the offset is the
// register number and each register moves as two bytes, high byte first.
// It answers whole registers only, so single-byte accesses are refused.
class PhyOverI2c : public I2cTarget {
 public:
  explicit PhyOverI2c(Phy& phy) : phy_(phy) {}
  bool readByte(uint8_t, uint8_t&) override { return false; }
  bool writeByte(uint8_t, uint8_t) override { return false; }
  bool read(uint8_t offset, std::span<uint8_t> bytes) override;
  bool write(uint8_t offset, std::span<const uint8_t> bytes) override;

 private:
  Phy& phy_;
};

}  // namespace sim
