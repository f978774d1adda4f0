// The copy check as a module the command line loads only when --check asks
// for it: Qt WebEngine is large, and linking it into the program would slow
// every start.
#include <string>

#include "check/copy_check.h"

extern "C" __attribute__((visibility("default"))) bool VantorelCheckCopy(const std::string& page_path,
                                                                         const std::string& save_folder,
                                                                         vantorel::CopyCheckSummary* out) {
  vantorel::PrepareCopyCheckEnvironment();
  *out = vantorel::CheckCopy(page_path, save_folder);
  return true;
}
