/*
 * Turns image declarations into bytes. buildImage starts from 0x1000 zeroed bytes, has
 * buildPartition make one partition after another, and fills in each table entry once that
 * partition's place is known; buildPartition gets its manifest from manifest(). A partition's
 * length is worked out before its bytes are written, because the manifest records it. Overrides
 * change what the image claims, while the data stays where it was laid out.
 */
#include "sim/images/image_builder.h"

#include <algorithm>
#include <cstring>

#include "sim/models/bytes.h"

namespace sim {

uint32_t tagValue(const std::string& tag) {
  uint32_t v = 0;
  // The cast to uint8_t keeps a character above 0x7F from being sign-extended over the other
  // bytes. "FTPR" gives 0x52505446; a shorter tag leaves the high bytes zero.
  for (size_t i = 0; i < 4 && i < tag.size(); ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(tag[i])) << (8 * i);
  return v;
}

namespace {

constexpr size_t kDirectoryHead = 16;
constexpr size_t kDirectoryEntry = 24;
constexpr size_t kTableOffset = 16;
constexpr size_t kTableEntry = 32;
constexpr size_t kFirstPartition = 0x1000;

void putText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t width) {
  // Only grows the buffer. Longer text is cut at width with no terminator, and shorter text leaves
  // the rest of the field as it was.
  if (out.size() < at + width) out.resize(at + width, 0);
  std::memcpy(out.data() + at, text.data(), std::min(text.size(), width));
}

std::vector<uint8_t> manifest(const PartitionDecl& p, uint32_t partitionLength) {
  const ManifestDecl& m = p.manifest;
  std::vector<uint8_t> out(static_cast<size_t>(m.sizeDwords) * 4, 0);
  putLeAt(out, 4, m.headerDwords, 4);
  putLeAt(out, 24, m.sizeDwords, 4);
  if (m.marker) putText(out, 28, "$MN2", 4);
  putLeAt(out, 36, m.version.major, 2);
  putLeAt(out, 38, m.version.minor, 2);
  putLeAt(out, 40, m.version.hotfix, 2);
  putLeAt(out, 42, m.version.build, 2);
  // Extensions follow the header: with 32 header dwords the information extension takes bytes 128
  // to 191 and the platform-class one 192 to 239.
  size_t at = static_cast<size_t>(m.headerDwords) * 4;
  if (m.info) {
    const PartitionInfo& i = *m.info;
    putLeAt(out, at, 3, 4);
    putLeAt(out, at + 4, 64, 4);
    putLeAt(out, at + 8, tagValue(i.tag.value_or(p.tag)), 4);
    putLeAt(out, at + 12, i.length.value_or(partitionLength), 4);
    putLeAt(out, at + 52, i.versionWord, 4);
    putLeAt(out, at + 56, i.dataFormatVersion, 4);
    putLeAt(out, at + 60, i.instanceId, 4);
    at += 64;
  }
  // Unset leaves the extension out altogether; false still writes it, with the flag clear.
  if (m.platformClass) {
    putLeAt(out, at, 12, 4);
    putLeAt(out, at + 4, 48, 4);
    putLeAt(out, at + 41, *m.platformClass ? 0x04 : 0x00, 1);
    at += 48;
  }
  // Keep the declared size even when the extensions ran past it.
  out.resize(std::max(out.size(), static_cast<size_t>(m.sizeDwords) * 4));
  return out;
}

}  // namespace

std::vector<uint8_t> buildPartition(const PartitionDecl& p) {
  size_t manifestAt = kDirectoryHead + kDirectoryEntry;
  size_t manifestSize = static_cast<size_t>(p.manifest.sizeDwords) * 4;
  size_t payloadAt = manifestAt + manifestSize;
  // With the default declaration this is 40 + 648 + 256 = 944 bytes.
  uint32_t length = static_cast<uint32_t>(payloadAt + p.payloadBytes);

  std::vector<uint8_t> out;
  if (p.directory) putText(out, 0, "$CPD", 4);
  putLeAt(out, 4, 1, 4);
  putText(out, 12, p.tag, 4);
  putText(out, kDirectoryHead, p.manifestName.value_or(p.tag + ".man"), 12);
  putLeAt(out, kDirectoryHead + 12, manifestAt, 4);
  std::vector<uint8_t> m = manifest(p, length);
  out.resize(manifestAt, 0);
  // Extensions that ran past the declared size are cut here, so the payload starts at payloadAt,
  // as the length above assumes.
  out.insert(out.end(), m.begin(), m.begin() + std::min(m.size(), manifestSize));
  out.resize(payloadAt, 0);
  for (size_t i = 0; i < p.payloadBytes; ++i) out.push_back(static_cast<uint8_t>(p.pattern + i));
  return out;
}

std::vector<uint8_t> buildImage(const ImageDecl& image, ImageLayout* layout) {
  ImageLayout placed;
  std::vector<uint8_t> out(kFirstPartition, 0);
  if (image.table) {
    putText(out, kTableOffset, "$VAZ", 4);
    putLeAt(out, kTableOffset + 4, image.entryCount.value_or(static_cast<uint32_t>(image.partitions.size())), 4);
  }
  size_t at = kFirstPartition;
  for (size_t i = 0; i < image.partitions.size(); ++i) {
    std::vector<uint8_t> bytes = buildPartition(image.partitions[i]);
    // Rounds up to the next 0x1000 boundary: a 944-byte partition at 0x1000 ends at 0x13B0, so the
    // next one starts at 0x2000.
    at = (at + 0xFFF) & ~static_cast<size_t>(0xFFF);
    out.resize(at, 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    uint32_t offset = static_cast<uint32_t>(at);
    uint32_t length = static_cast<uint32_t>(bytes.size());
    placed.partitions.push_back({offset, length});
    if (i < image.entryOverrides.size()) {
      offset = image.entryOverrides[i].offset.value_or(offset);
      length = image.entryOverrides[i].length.value_or(length);
    }
    if (image.table) {
      // Entry 0 is at byte 48, entry 1 at 80. The table has room for 127 entries before it reaches
      // the first partition at 0x1000.
      size_t entry = kTableOffset + kTableEntry * (i + 1);
      putText(out, entry, image.partitions[i].tag, 4);
      putLeAt(out, entry + 8, offset, 4);
      putLeAt(out, entry + 12, length, 4);
    }
    at += bytes.size();
  }
  // The trailing partitions start right at the table's highest end.
  out.resize(at, 0);
  for (const PartitionDecl& p : image.trailing) {
    std::vector<uint8_t> bytes = buildPartition(p);
    placed.trailing.push_back({static_cast<uint32_t>(out.size()), static_cast<uint32_t>(bytes.size())});
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.insert(out.end(), image.tail.begin(), image.tail.end());
  // Only shortens. The layout handed back still gives the places from before the cut, so they can
  // lie past the end of the bytes.
  if (image.truncateTo && *image.truncateTo < out.size()) out.resize(*image.truncateTo);
  if (layout != nullptr) *layout = placed;
  return out;
}

std::vector<uint8_t> concatenate(const std::vector<uint8_t>& image, const std::vector<Placed>& pieces) {
  std::vector<uint8_t> out;
  // Each piece must lie inside the image; pieces are copied in the order given, repeats included.
  for (const Placed& p : pieces) out.insert(out.end(), image.begin() + p.offset, image.begin() + p.offset + p.length);
  return out;
}

}  // namespace sim
