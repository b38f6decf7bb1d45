// A render never writes over what it reads: the output is checked against every input file
// (the footage, the layer, the shot file, path files, and every file of their frame
// patterns) as files, by device and inode, whatever the names say.
#pragma once

#include <string>
#include <vector>

#include "renderer/shot.h"

namespace mst {

// Throws UsageError naming the output and the input when one of `outputs` is an input file.
void checkOutputsSpareInputs(const Shot& shot, const std::vector<std::string>& outputs);

}  // namespace mst
