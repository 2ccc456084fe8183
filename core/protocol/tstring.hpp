// Text and tree types of the protocol core. Texts are wide strings inside the
// system; they become UTF-8 only on the wire and UTF-16 only at the driver.
#pragma once

#include <string>

#include <boost/property_tree/ptree.hpp>

using tstring = std::wstring;
using tptree = boost::property_tree::wptree;
