// The environment as DOS programs see it.
#include <cstdlib>
#include <string>

#include "base/ascii.h"
#include "dos/dos.h"

namespace mivo {

CountedString EnvValue(const CountedString& name) {
  std::string upper(name.view());
  if (upper.empty() || upper.find('=') != std::string::npos) return {};
  for (char& c : upper) c = AsciiUpper(c);
  const char* value = std::getenv(upper.c_str());
  return value ? CountedString(value) : CountedString();
}

}  // namespace mivo
