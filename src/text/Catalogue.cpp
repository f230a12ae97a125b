// The catalogue: every text of the program's own, in English as the code writes it, and in
// Russian. A text is looked up by its exact English form, "{}" standing for what is put in;
// the Russian one must have as many "{}", in the same order. To translate a new text, add a
// line here: the catalogue test lists each text of the sources that has none.
#include <span>

#include "text/Text.h"

namespace keydec::text {

namespace {

constexpr Entry kEntries[] = {
#include "text/CatalogueEntries.inc"
};

}  // namespace

std::span<const Entry> CatalogueEntries() { return kEntries; }

}  // namespace keydec::text
