/*
 * Reads a file into lines, telling a missing file from an unreadable one, and writes lines back
 * with CR LF ends through vtpad_files::replace_file.
 */
#include "pcprep/text_lines.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "system_files.h"

namespace utilities {

text_lines read_text_lines(const std::string& path) {
  text_lines result;
  struct stat info {};
  // stat separates "does not exist" (ENOENT) from every other failure, such as a denied path.
  if (::stat(path.c_str(), &info) != 0) {
    result.failure = errno == ENOENT ? read_failure::missing : read_failure::unreadable;
    return result;
  }
  std::ifstream in;
  // Only regular files are opened; a directory or device stays unopened and is reported
  // unreadable.
  if (S_ISREG(info.st_mode)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    result.failure = read_failure::unreadable;
    return result;
  }
  std::string line;
  while (std::getline(in, line)) {
    // The CR is dropped only when a line feed followed; getline sets eof for a last line without
    // one, so that line keeps its CR.
    if (!line.empty() && line.back() == '\r' && !in.eof()) line.pop_back();
    result.lines.push_back(line);
  }
  // A read error drops the lines already read, so callers never see part of a file.
  if (in.bad()) {
    result.lines.clear();
    result.failure = read_failure::unreadable;
  }
  return result;
}

bool replace_text_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return vtpad_files::replace_file(path, text, 0644);
}

}  // namespace utilities
