// Text files read and written line by line as the C runtime's text mode does on Windows:
// a carriage return before a line feed is part of the line end, and every line written ends
// in a carriage return and a line feed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace utilities {

enum class read_failure { missing, unreadable };

struct text_lines {
  std::vector<std::string> lines;
  std::optional<read_failure> failure;
};

// Lines without their ends; a last line without a line feed counts.
text_lines read_text_lines(const std::string& path);

// Replaces the file as a whole: the lines go to a new file beside it, which then takes the
// old one's place, so a failure on the way leaves the old file as it was. A symbolic link
// stays and the file it leads to is replaced; the file keeps its permissions. False on failure.
bool replace_text_lines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace utilities
