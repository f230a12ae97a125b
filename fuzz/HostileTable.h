#pragma once
// A report table chosen by a fuzz input: its size, its header rows and its cell texts, built
// from raw bytes and from fragments that a writer's escaping and encoding must survive.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "report/ReportTable.h"

namespace keydec::fuzz {

ReportTable HostileTable(FuzzInput& in);

}  // namespace keydec::fuzz
