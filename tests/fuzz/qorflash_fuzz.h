// What qorflash's fuzz targets share: update images for the simulated
// desktop's firmware (16.1.25.1865, with its WCOD instance 0x3A2 and LOCL
// instance 1), built from declarations like the tests' images, and a few
// damaged ones: the image target's seeds and the files the update flows of
// the replies target send.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorfuzz {

// FTPR, NFTP and the desktop's WCOD and LOCL instances, version 16.1.30.2000.
std::vector<uint8_t> DesktopFullImage();
std::vector<uint8_t> DesktopWcodPartition();
// An FTPR partition: a restore-point image.
std::vector<uint8_t> DesktopRestorePoint();

// Every seed image by name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedImages();

}  // namespace qorfuzz
