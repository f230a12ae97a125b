#include "report/PadNumber.h"

namespace keydec {

std::string PadNumber(std::uint64_t value, unsigned digits) {
    std::string text = std::to_string(value);
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

}  // namespace keydec
