/*
 * Checks the server's command-line handling: splitting a raw line into arguments, reading address,
 * port and the certificate option from an argument list, and the fixed usage text. Each case runs
 * through the same call, so a failing case is told apart only by the line or argument count
 * streamed after it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program/command_line.hpp"

namespace vt = websocket::applications::vtpadserver;
using texts = std::vector<std::wstring>;

TEST(ServerCommandLine, SplitsAtSingleBlanks) {
  const struct {
    const wchar_t* line;
    texts parts;
  } cases[] = {
      {L"", {}},
      {L"50000", {L"50000"}},
      {L"0.0.0.0 50000", {L"0.0.0.0", L"50000"}},
      {L"0.0.0.0  50000", {L"0.0.0.0", L"", L"50000"}},
      {L" 50000", {L"", L"50000"}},
      {L"50000  ", {L"50000", L""}},
      {L"a\tb", {L"a\tb"}},
  };
  // Each single blank is a separator, so two blanks in a row give an empty part between them, and
  // a blank at either end gives an empty part there; a tab is not a separator.
  for (const auto& c : cases) EXPECT_EQ(vt::split_command_line(c.line), c.parts) << c.line;
}

TEST(ServerCommandLine, AddressPortAndOption) {
  const std::wstring program = L"dummy argumen";
  const struct {
    texts arguments;
    std::wstring address, port;
    bool keep_old_ca, usage;
  } cases[] = {
      {{program}, L"127.0.0.1", L"49494", false, true},
      {{program, L"50000"}, L"127.0.0.1", L"50000", false, false},
      {{program, L"0.0.0.0", L"50000"}, L"0.0.0.0", L"50000", false, false},
      {{program, L"DontRemoveOldCACert", L"50000"}, L"127.0.0.1", L"50000", true, false},
      {{program, L"50000", L"dontremoveoldcacert"}, L"127.0.0.1", L"50000", true, false},
      {{program, L"DONTREMOVEOLDCACERT"}, L"127.0.0.1", L"49494", true, true},
      {{program, L"a", L"", L"b"}, L"", L"", false, false},
  };
  for (const auto& c : cases) {
    const auto settings = vt::read_arguments(c.arguments);
    EXPECT_EQ(settings.address, c.address) << c.arguments.size();
    EXPECT_EQ(settings.port, c.port) << c.arguments.size();
    EXPECT_EQ(settings.keep_old_ca_certificate, c.keep_old_ca) << c.arguments.size();
    EXPECT_EQ(settings.show_usage, c.usage) << c.arguments.size();
  }
}

TEST(ServerCommandLine, UsageText) {
  EXPECT_EQ(vt::usage_text(),
            L"Usage: VTPadServer <port>\n  For IPv4, try:\n    VTPadServer 49494\n  For IPv6, try:\n"
            L"    VTPadServer 49494\n");
}
