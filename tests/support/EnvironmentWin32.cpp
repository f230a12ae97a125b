#include <stdlib.h>

#include "tests/support/Environment.h"
// Last: its macros would replace names declared above.
#include "platform/fs/Utf16Win32.h"

namespace keydec::test {

void SetEnvironment(const std::string& name, const std::string& value) {
    ::_wputenv_s(fs::WideFromUtf8(name).c_str(), fs::WideFromUtf8(value).c_str());
}

}  // namespace keydec::test
