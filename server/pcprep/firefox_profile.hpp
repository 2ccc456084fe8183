// Where the user's first Firefox profile keeps its files.
#pragma once

#include "protocol/tstring.hpp"

namespace utilities {

// %APPDATA%\Mozilla\Firefox, or ~/.mozilla/firefox when APPDATA is not set.
tstring get_mozilla_firefox_folder();

// The folder of Profile0 in profiles.ini, always taken as relative to the Firefox folder,
// with backslashes; `folder` stays unchanged when there is no such profile.
void get_mozilla_firefox_security_database(tstring& folder);

}  // namespace utilities
