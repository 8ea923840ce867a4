/*
 * Builds a callable that answers one form of modinfo query from a table, reporting through the
 * status, output and error text of its result.
 */
#include "sim/models/programs.h"

namespace sim {

Program modinfoProgram(std::map<std::string, std::string> versions) {
  // Captured by copy, so the program keeps its own table after this function returns.
  return [versions](const std::vector<std::string>& argv) {
    ProgramOutput result;
    if (argv.size() != 4 || argv[1] != "-F" || argv[2] != "version") {
      result.status = 1;
      result.err = "modinfo: unsupported arguments in this model\n";
      return result;
    }
    auto it = versions.find(argv[3]);
    if (it == versions.end()) {
      result.status = 1;
      result.err = "modinfo: ERROR: Module " + argv[3] + " not found.\n";
      return result;
    }
    result.out = it->second + "\n";
    return result;
  };
}

}  // namespace sim
