#pragma once
// The texts beside the settlement markers. A town is labelled with its
// civilisation's name, so two towns of one civilisation would read alike:
// those carry their id as well, as the report's chooser writes it.

#include <string>
#include <vector>

#include "halvane/src/bin/snapshot/view_snapshot.hpp"

namespace halvane::viewer {

// One label per settlement view, in snapshot order: "{name}{ [DEAD]}", and
// " — #{id}" after it when another view has the same name.
std::vector<std::string> marker_labels(const ViewSnapshot& snapshot);

}  // namespace halvane::viewer
