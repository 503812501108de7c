// The agents' files made ready before a launch (launch_plan's FileEdit):
// read, edited, and written beside themselves and renamed into place with
// their mode, again on the new text when another writer changed them in
// between. A file behind a link is edited where the link leads; one that
// belongs to another user, or is no regular file, is left alone.
#pragma once

#include <string>
#include <vector>

#include "launch/launch_plan.hpp"

namespace launch {

// Makes the edits; the lines to print for those that could not be made.
std::vector<std::string> prepareFiles(const std::vector<FileEdit>& files);

}  // namespace launch
