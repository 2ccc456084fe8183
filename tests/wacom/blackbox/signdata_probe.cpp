// For the black-box tests, which speak to the server from another process: reads SignData from
// a file through the signature utilities library, found in the registry named by the
// environment, and prints its properties and points as one JSON object ("import FILE").
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../signature_import.hpp"

namespace {

int import_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto imported = wacom_test::import_sign_data(bytes);
  if (!imported) return 1;
  std::printf("{\"sensor_width\":%g,\"sensor_height\":%g,\"resolution\":%g,\"max_pressure\":%g,\"sample_rate\":%g,"
              "\"points\":[",
              imported->sensor_width, imported->sensor_height, imported->x_resolution, imported->max_pressure,
              imported->sample_rate);
  for (std::size_t i = 0; i < imported->points.size(); ++i) {
    const auto& [x, y, p, t] = imported->points[i];
    std::printf("%s[%g,%g,%g,%g]", i == 0 ? "" : ",", x, y, p, t);
  }
  std::printf("]}\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "import" && argc == 3) return import_file(argv[2]);
  std::fprintf(stderr, "usage: wacom_signdata_probe import FILE\n");
  return 2;
}
