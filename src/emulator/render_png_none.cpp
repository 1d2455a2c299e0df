// The PNG picture where the build has no libpng (the Windows build): asking
// for one is an error the command line reports.
#include <stdexcept>

#include "emulator/render_png.h"

namespace mivo {

std::string WindowPng(const Screen&, int) {
  throw std::runtime_error("PNG pictures are not in this build (use --format=html)");
}

}  // namespace mivo
