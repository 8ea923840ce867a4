// The firmware variables every platform's firmware kernel holds: the rules
// file's records, the secure-boot settings, the NFC pins, the port
// configurations, the OEM id, a customizable certificate, the host names
// and the hashed password. One table of values the scenarios share.
#include <string>

#include "sim/scenarios/platform_parts.h"

namespace sim {

namespace {

std::vector<uint8_t> le32s(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) putLe(out, w, 4);
  return out;
}

std::vector<uint8_t> bytes(const std::string& text, size_t size) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.resize(size, 0);
  return out;
}

std::vector<uint8_t> hashOf(const std::string& text) {
  return kernelHash(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A certificate record: flags, 32-byte friendly name, its length, the hash
// algorithm and 64 hash bytes.
std::vector<uint8_t> certificate(bool active, const std::string& name, uint8_t algorithm, uint8_t seed) {
  std::vector<uint8_t> r(99, 0);
  r[0] = active ? 0x02 : 0x00;
  for (size_t i = 0; i < name.size() && i < 32; ++i) r[1 + i] = static_cast<uint8_t>(name[i]);
  r[33] = static_cast<uint8_t>(name.size());
  r[34] = algorithm;
  for (size_t i = 0; i < 64; ++i) r[35 + i] = static_cast<uint8_t>(seed + 3 * i);
  return r;
}

}  // namespace

void addStandardVariables(FirmwareKernelState& s) {
  // The rules file: the rules the rule reads answer, and the variable records.
  std::map<uint32_t, std::vector<uint8_t>> records;
  for (const auto& [id, rule] : s.rules) records[id] = rule.data;
  records[7] = {0x01};                      // qorflash: enabled
  records[15] = {0x02};                     // LAN power well: QOR Well
  records[16] = {0x83};                     // WLAN power well: QOR Well
  records[17] = {0xFF};                     // no onboard glue logic
  records[28] = {0x15, 0x10, 0x34, 0x80};   // SKU rule: full manageability, ORVIX, touch, SARNEL, KVM, Tevra, TLS, NFC
  records[33] = {0x04, 0x00, 0x00, 0x20};   // ship state: ORVIX and BRAVIK on at power-up
  records[38] = {0x01};                     // CLINK signal enabled
  records[40] = {0x00};                     // no processor emulation
  s.files["/home/policy/cfgmgr/cfg_rules"] = rulesFile(records);

  // Secure boot: measured and verified boot, CPU debugging disabled, BIOS
  // environment protected, enforcement 1 (the "VME" profile), key manifest 5.
  s.files["/home/secureboot/bootpoltype"] = {{0x03, 0x00}};
  s.files["/home/secureboot/bootpolres"] = {{0x0A, 0x00}};
  s.files["/home/secureboot/enfpolicy"] = {{0x01, 0x00}};
  s.files["/home/secureboot/kmid"] = {{0x14, 0x00}};
  // The same key hashes as the fuses.
  s.files["/home/secureboot/pubkeyhash"] = s.files["/fpf/OemCred"];
  s.files["/home/sarnel/vorl_hash"] = s.files["/fpf/VorlHash"];

  s.files["/home/policy/skumgr/ftpm_enable"] = {{0x01}};
  s.files["/home/policy/skumgr/bravik_owr"] = {{0x00}};
  s.files["/home/policy/Bist/auto_config"] = {{0x01}};
  s.files["/home/mca/eom"] = {{0x01}};
  s.files["/home/brell/dbg_dam_req"] = {{0x00}};
  s.files["/home/fwupdate/fwuhmrfpo"] = {{0x00}};

  // NFC pins: reset GPP_B_14, interrupt GPP_D_9, firmware download GPD_2.
  std::vector<uint8_t> pins = le32s({0, 1, 14, 0, 0, 1, 3, 9, 0, 0, 8, 9, 2, 0, 0});
  pins.resize(80, 0);
  s.files["/home/gpio/vantrel_pins"] = {pins};
  s.files["/home/nfc/SlaveAddress"] = {{0x29}};

  // Port configurations, kept hashed: LSPCON on port B, eDP on ports B and C.
  std::vector<uint8_t> lspcon(32, 0), edp(32, 0);
  lspcon[0] = 0x02;
  edp[0] = 0x06;
  s.files["/home/sarnel/lspcon_port"] = {lspcon, 0, true};
  s.files["/home/sarnel/hdcp_ports"] = {edp, 0, true};

  s.files["/home/fwupdate/fwuoemid"] = {
      {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  s.files["/home/orvix/skip_rtfd/hshStr.crt20"] = {certificate(true, "QorSim Provisioning Root", 2, 0x40)};
  std::vector<uint8_t> names = bytes("qorsim-host", 64);
  std::vector<uint8_t> domain = bytes("lab.qorsim.test", 192);
  names.insert(names.end(), domain.begin(), domain.end());
  s.files["/home/orvix/rtfd/host.fqdn"] = {names};
  s.files["/home/orvix/rtfd/prv.srv.adr"] = {bytes(std::string("\x02\x00\xC0\xA8\x00\x0A", 6), 60)};
  s.files["/home/orvix/rtfd/UC.Config"] = {{0x01, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  s.files["/home/orvix/rtfd/rcfg.state"] = {{0x01}};

  s.files["/home/policy/pwdmgr/segreto"] = {hashOf("QorSim-Admin-2026"), 0, true};
}

}  // namespace sim
