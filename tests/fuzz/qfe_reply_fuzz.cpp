// libFuzzer target: firmware answers from the fuzzer reach the 40-gigabit
// module's decoders (capability lists, the switch configuration, VSI
// parameters, events through the layer and slot 12, link status, the
// version). The machine and the open adapter are made once; an input only
// sets what the firmware answers. A read outside a buffer, or a host access
// outside what the driver handed out, stops the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "oxl/adapters/module5/qfe_common.h"
#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/adapters/oxl_module_table.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_status.h"
#include "sim/machine.h"
#include "sim/models/oxl_driver.h"
#include "sim/scenarios/builders.h"
#include "sim/scenarios/qfe.h"
#include "tests/fuzz/qfe_reply_input.h"

namespace {

// The machine pointer does not own anything: sim::install takes the machine over and hands back a
// reference. The adapter handle is the one opened on platform.pf0, so commands sent through it
// meet the firmware that an input scripts.
struct Rig {
  sim::Machine* machine = nullptr;
  sim::QfePlatform platform;
  OXL_ADAPTER_HANDLE adapter = nullptr;
};

// The lambda runs on the first call only, and later calls return the same Rig, which is never
// freed. Its order matters: the devices are in place before the OS layer starts, and the modules
// are installed before the adapter is opened. Any failure aborts, so no input runs on a half-made
// rig.
Rig& rig() {
  static Rig* made = [] {
    auto* r = new Rig;
    sim::Machine& m = sim::install(std::make_unique<sim::Machine>());
    m.addDevMem();
    m.memory().addRam(0, 0x100000);
    sim::addOxlPlatform(m);
    r->machine = &m;
    r->platform = sim::addQfePlatform(m);
    if (OxlInitializeOs() != OXL_SUCCESS) std::abort();
    OxlInstallAdapterModules();
    const sim::PciAddress& p = r->platform.pf0.adapter.function->address;
    if (OxlInitializeAdapter(OxlPciLocation(p.segment, p.bus, p.device, p.function), nullptr, &r->adapter,
                             QFE_INIT_SHADOW_RAM) != OXL_SUCCESS)
      std::abort();
    return r;
  }();
  return *made;
}

// The firmware answers `opcode` with the input's descriptor and buffer.
void answerWith(sim::AdminQueueFirmware& firmware, uint16_t opcode, const qfefuzz::Reply& reply) {
  // Copies are needed because the reply's spans point into the fuzzer's input, which is valid only
  // during the current call, while the handler may stay registered with the firmware for longer.
  std::vector<uint8_t> params(reply.params.begin(), reply.params.end());
  std::vector<uint8_t> buffer(reply.buffer.begin(), reply.buffer.end());
  const uint16_t retval = reply.retval;
  const uint16_t datalen = reply.datalen;
  firmware.on(opcode, [params, buffer, retval, datalen](const sim::AqCommand&, sim::AqReply& r) {
    // Turns the 16 parameter bytes into four dwords, so i = 1 takes bytes 4 to 7. parse guarantees
    // the 16 bytes.
    for (unsigned i = 0; i < 4; ++i) std::memcpy(&r.desc.params[i], &params[4 * i], 4);
    r.desc.retval = retval;
    // The length comes from the input and is not tied to buffer.size(): a descriptor may claim
    // 4096 bytes while the buffer holds 10.
    r.desc.datalen = datalen;
    r.buffer = buffer;
    r.writesBuffer = true;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qfefuzz::Reply reply;
  // Inputs over 8192 bytes or shorter than the 23-byte header return before the rig is built.
  if (size > 8192 || !qfefuzz::parse({data, size}, &reply)) return 0;
  Rig& r = rig();
  qfe_hw* hw = _OxlQfeHw(r.adapter);
  sim::AdminQueueFirmware& firmware = *r.platform.pf0.firmware;
  firmware.received.clear();
  // Both capability sets are zeroed so that an input's result does not depend on what an earlier
  // list left in hw.
  hw->func_caps = qfe_hw_capabilities{};
  hw->dev_caps = qfe_hw_capabilities{};
  // Gives 0 to 4096: 4096 stays as it is, 4097 becomes 0 and 65535 becomes 4080.
  const UINT16 hostSize = reply.hostSize % 4097;
  // At least one byte is allocated so that host.data() points at real storage even when the
  // decoder is told a size of 0.
  std::vector<UINT8> host(hostSize != 0 ? hostSize : 1);
  UINT16 returned = 0;
  // The decoders' return values are ignored, since refusing a bad answer is a normal outcome.
  switch (reply.decoder) {
    case qfefuzz::Decoder::FunctionCapabilities:
    case qfefuzz::Decoder::DeviceCapabilities: {
      // One value serves as the opcode to answer and as the list to ask for, so the two cannot
      // drift apart.
      const UINT16 list = reply.decoder == qfefuzz::Decoder::FunctionCapabilities ? 0x000A : 0x000B;
      answerWith(firmware, list, reply);
      qfe_aq_discover_capabilities(hw, host.data(), hostSize, &returned, list, nullptr);
      break;
    }
    case qfefuzz::Decoder::SwitchConfiguration:
      answerWith(firmware, 0x0200, reply);
      _OxlQfeGetSwitchConfiguration(r.adapter);
      break;
    case qfefuzz::Decoder::VsiParameters: {
      answerWith(firmware, 0x0212, reply);
      qfe_vsi_context vsi{};
      qfe_aq_get_vsi_params(hw, &vsi, nullptr);
      break;
    }
    case qfefuzz::Decoder::Event:
    case qfefuzz::Decoder::EventSlot: {
      const UINT16 retval = reply.retval;
      // Events are posted rather than answered, so the input's parameter block goes unused here.
      // Event takes it straight from the queue, EventSlot through the adapter call.
      firmware.postEvent(sim::kAqToolsRegisters, 0x0703, reply.buffer, retval, reply.datalen);
      if (reply.decoder == qfefuzz::Decoder::Event) {
        qfe_arq_event_info event{};
        event.msg_buf = host.data();
        event.msg_size = hostSize;
        UINT16 pending = 0;
        qfe_clean_arq_element(hw, &event, &pending);
      } else {
        UINT8 descriptor[32];
        UINT32 pending = 0;
        OxlReceiveAdminQCmd(r.adapter, descriptor, sizeof descriptor, host.data(), hostSize, &pending);
      }
      break;
    }
    case qfefuzz::Decoder::LinkStatus:
      answerWith(firmware, 0x0607, reply);
      qfe_aq_get_link_info(hw, true, nullptr, nullptr);
      qfe_get_link_speed(hw);
      qfe_get_media_type(hw);
      break;
    case qfefuzz::Decoder::Version: {
      answerWith(firmware, 0x0001, reply);
      CHAR text[32];
      OxlGetFirmwareVersion(r.adapter, text);
      break;
    }
    // parse reduces the decoder modulo Count, so this case is not reached; it completes the switch
    // over the enum.
    case qfefuzz::Decoder::Count:
      break;
  }
  // The list is not cleared between inputs: the first entry aborts the run, so none carries over
  // to a later input.
  if (!r.machine->violations().empty()) {
    std::fprintf(stderr, "simulator violation: %s\n", r.machine->violations().front().c_str());
    std::abort();
  }
  return 0;
}
