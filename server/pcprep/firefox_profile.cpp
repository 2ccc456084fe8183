/*
 * Finds the Firefox folder from APPDATA or the home folder, then reads profiles.ini there to build
 * the path of the first listed profile. If profiles.ini is missing or unreadable, the tree stays
 * empty and the profile path comes out empty, so the caller's folder is left unchanged.
 */
#include "pcprep/firefox_profile.hpp"

#include <exception>
#include <fstream>
#include <string>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "pcprep/native_path.hpp"
#include "protocol/trace.hpp"
#include "utilities/ansi.hpp"
#include "utilities/environment.hpp"
#include "utilities/replace_all.hpp"
#include "utilities/utf.hpp"

namespace utilities {

tstring get_mozilla_firefox_folder() {
  const tstring app_data = get_environment_variable(L"APPDATA");
  if (!app_data.empty()) return app_data + L"\\Mozilla\\Firefox";
  const tstring home = home_folder();
  if (home.empty()) return {};
  return home + L"/.mozilla/firefox";
}

void get_mozilla_firefox_security_database(tstring& folder) {
  const tstring firefox = get_mozilla_firefox_folder();
  if (firefox.empty()) return;
  tstring profile;
  try {
    boost::property_tree::ptree profiles;
    std::ifstream file(native_path(firefox + L"\\profiles.ini"));
    if (file.is_open()) boost::property_tree::ini_parser::read_ini(file, profiles);
    // A missing key gives the empty default instead of throwing; only a malformed file reaches the
    // catch.
    profile = from_utf8(profiles.get<std::string>("Profile0.Path", ""));
  } catch (const std::exception& e) {
    trace_formed_by(
        [&] { return L"EXCEPTION: in utilities::get_mozilla_firefox_security_database() what: " + ansi_to_wide(e.what()); });
    return;
  }
  if (profile.empty()) return;
  // For example, "Profiles/abc.default" becomes "Profiles\abc.default", matching the backslashes
  // of the rest of the path.
  replace_all(profile, L"/", L"\\");
  folder = firefox + L"\\" + profile;
}

}  // namespace utilities
