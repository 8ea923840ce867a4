/*
 * Sends each port access to the device whose range holds the port, with the port turned into an
 * offset from the range's base.
 */
#include "sim/ports.h"

namespace sim {

void PortSpace::addDevice(uint16_t base, uint16_t count, std::shared_ptr<PortDevice> device) {
  ranges_.push_back({base, count, std::move(device)});
}

// Ranges are searched in the order added, so where two overlap the earlier one answers.
PortSpace::Range* PortSpace::rangeAt(uint16_t port) {
  for (Range& r : ranges_)
    if (port >= r.base && port - r.base < r.count) return &r;
  return nullptr;
}

uint32_t PortSpace::read(uint16_t port, unsigned size) {
  if (Range* r = rangeAt(port)) return r->device->read(static_cast<uint16_t>(port - r->base), size);
  return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
}

void PortSpace::write(uint16_t port, unsigned size, uint32_t value) {
  if (Range* r = rangeAt(port)) r->device->write(static_cast<uint16_t>(port - r->base), size, value);
}

}  // namespace sim
