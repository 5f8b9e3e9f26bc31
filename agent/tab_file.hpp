#pragma once

#include <string>

// replaces the task's selected tables with the names of the file, one a line; a file that is
// missing, no regular file, too large or not a list of names ends the process through
// fatal_exit
void process_tab_file(const std::string& path);
