// The selection dialog on the simulated pad: the font search and the first page, from the
// request to its answer. Long fields, target 1,000 in under 1 s; one-letter fields, which
// make the search try nearly every group size, target 30,000 in under 0.5 s and a time that
// grows in proportion to the number of fields from 3,000 on; and uneven lists (long fields with
// a tall one that leaves one field per group, blocks of lines two to a group, texts of every
// length and height), whose groups each fit up to a size of their own: target 33,000 fields of
// each shape in under 2 s, since the server answers every page on one thread and holds all of
// them up while it searches. Each message is made up with spaces to a size that may hold its values.
// usage: bench_selection_dialog [--short]; --short runs a tenth of the fields, which shows that
// it runs to its end; its figures measure nothing, so it judges no target.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "room_for_values.hpp"
#include "session/session.hpp"
#include "test_folders.hpp"
#include "vtpadsim_control.h"

namespace vt = websocket::applications::vtpadserver;

namespace {

struct last_answer : vt::server_interface {
  void to_client(const vt::dataframe& frame, boost::system::error_code&) override {
    text.assign(frame.payload.begin(), frame.payload.end());
  }
  std::string text;
};

std::string request(const std::string& cmd, const std::string& params = "") {
  return R"({"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":")" + cmd + "\"" + params + "}";
}

std::string field_list(int count, const std::function<std::string(int)>& text_of) {
  std::string json = R"(,"TOKEN_PARAM_FIELD_LIST":[)";
  for (int i = 0; i < count; ++i) {
    json += (i ? "," : "") + std::string(R"({"TOKEN_PARAM_FIELD_ID":"f)") + std::to_string(i) +
            R"(","TOKEN_PARAM_FIELD_TEXT":")" + text_of(i) + "\"}";
  }
  return json + "]";
}

// Long texts of varying length, as terms and consents are.
std::string long_text(int i) {
  static const std::string clause =
      " I confirm that I have read the terms and conditions of the contract, including the clauses on data"
      " protection, cancellation and the delivery of goods.";
  return "Field " + std::to_string(i + 1) + ":" + clause.substr(0, 60 + static_cast<std::size_t>((i * 37) % 80));
}

std::string one_letter(int i) { return std::string(1, static_cast<char>('A' + i % 26)); }

// A sentence of 200 characters.
const std::string& sentence() {
  static const std::string text =
      "I agree that the company may store and process my personal data for the purposes of this contract and "
      "that I may revoke this consent at any time in writing, with effect for the future only, thank you.";
  return text;
}

// 33 lines: alone it fits the pad's display at size 12 only, and with any other field not at all.
std::string tall_text() {
  std::string text;
  for (int line = 0; line < 32; ++line) text += "x\\n";
  return text + "x";
}

// Long fields, the tall one first or last.
std::function<std::string(int)> long_with_tall_at(int tall) {
  return [tall](int i) { return i == tall ? tall_text() : sentence(); };
}

// Blocks of 12 or 13 short lines: two fields share a group, which then fits up to a size well
// above 12, so every field is measured at that size too.
std::string lines_of_address(int i) {
  std::string text = "Delivery address " + std::to_string(i + 1) + ":";
  for (int line = 0; line < 11 + i % 2; ++line)
    text += "\\nMusterstrasse " + std::to_string(line + 1) + ", Musterstadt";
  return text;
}

// Texts of every length from one word to several sentences, some with line breaks, a few tall;
// the same list on every run.
std::string mixed(int i) {
  const auto step = static_cast<uint32_t>(i) * 2654435761u;
  const uint32_t kind = step >> 28;
  if (kind == 0 && (step & 0xFF) < 8) return tall_text();
  std::string text = "Item " + std::to_string(i + 1) + ": " + sentence().substr(0, (step >> 8) % 200);
  if (kind == 1) text += "\\n" + sentence().substr(0, (step >> 16) % 120);
  if (kind == 2) text = sentence() + " " + sentence() + " " + text;
  return text;
}

void send(vt::session& session, const std::string& text) {
  vt::dataframe frame;
  frame.payload.assign(text.begin(), text.end());
  session.from_client(frame);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure shows as it is measured
  const bool short_run = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  const int scale = short_run ? 10 : 1;
  if (short_run) std::printf("short run: a tenth of the fields, the figures measure nothing\n");
  // The session reads its configuration from these folders: never the machine's own.
  const auto folder = test_support::fresh_temporary_folder("vtpad-selection-bench");
  if (folder.empty()) return 1;
  ::setenv("PROGRAMDATA", folder.c_str(), 1);
  ::setenv("APPDATA", folder.c_str(), 1);
  if (vtpadsim_configure_json(R"({"pads":[{"type":11}]})") != 0) return 1;

  last_answer writer;
  HINSTANCE module = nullptr;
  vt::opened_device_slot slot{nullptr};
  vt::session session(&writer, &module, &slot);
  send(session, request("TOKEN_CMD_SET_INTERFACE_VERSION", R"(,"TOKEN_PARAM_VERSION":"3.1.0.0")"));
  send(session, request("TOKEN_CMD_SEARCH_FOR_PADS", R"(,"TOKEN_PARAM_PAD_SUBSET":"")"));
  send(session, request("TOKEN_CMD_OPEN_PAD", R"(,"TOKEN_PARAM_PAD_INDEX":"0")"));

  // A short run's figures measure nothing, so it judges no target by them.
  const auto verdict = [&](const char* target, bool met) {
    if (!short_run) std::printf("%s: %s\n", target, met ? "met" : "MISSED");
  };

  // The best of three rounds, in seconds (one round when it took over 5 s); a dialog that is not
  // answered 0 fails the benchmark.
  int status = 0;
  // A message holds only as many values as its size allows (three a field, four more): a dialog
  // is made up with spaces to the least size that may hold it, or to `bytes_a_field` for each
  // field, where dialogs of different lengths are held against each other.
  const auto time_dialog = [&](const char* kind, int count, const std::function<std::string(int)>& text_of,
                               std::size_t bytes_a_field = 0) {
    count /= scale;
    const std::size_t fields = static_cast<std::size_t>(count);
    const std::string dialog = test_support::made_up_to(
        test_support::with_room_for(request("TOKEN_CMD_SELECTION_DIALOG", field_list(count, text_of)), 3 * fields + 4),
        bytes_a_field * fields);
    std::vector<double> seconds;
    for (int round = 0; round < 3 && (seconds.empty() || seconds.front() < 5.0); ++round) {
      vtpadsim_clear_call_log();
      const auto begin = std::chrono::steady_clock::now();
      send(session, dialog);
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const bool answered = writer.text.find(R"("TOKEN_PARAM_RETURN_CODE": "0")") != std::string::npos;
    std::printf("selection dialog, %5d %s fields: %.3f s (best of %zu), %d driver calls, %s\n", count, kind,
                seconds.front(), seconds.size(), vtpadsim_call_log_size(),
                answered ? "answered 0" : writer.text.c_str());
    if (!answered) status = 1;
    return seconds.front();
  };

  for (const int count : {100, 400, 1000}) {
    const double seconds = time_dialog("long", count, long_text);
    if (count == 1000) verdict("target for 1,000 long fields: under 1 s", seconds < 1.0);
  }
  // As many bytes a field as three values take beyond those any message may hold, so that ten
  // times the fields are ten times the message, whose reading then grows in proportion too.
  constexpr std::size_t bytes_a_field = 3 * 128;
  const double three_thousand = time_dialog("one-letter", 3000, one_letter, bytes_a_field);
  time_dialog("one-letter", 10000, one_letter, bytes_a_field);
  const double thirty_thousand = time_dialog("one-letter", 30000, one_letter, bytes_a_field);
  verdict("target for 30,000 one-letter fields: under 0.5 s", thirty_thousand < 0.5);
  // Ten times the fields may take ten times as long, with a quarter more for the machine's noise.
  const double growth = thirty_thousand / three_thousand;
  std::printf("%d against %d one-letter fields: %.1f times as long (linear: about 10)\n", 30000 / scale, 3000 / scale,
              growth);
  verdict("target for that growth: under 12.5 times", growth < 12.5);

  for (const int count : {2000, 8000}) time_dialog("long, the last tall,", count, long_with_tall_at(count / scale - 1));
  const double uneven[] = {time_dialog("long, the last tall,", 33000, long_with_tall_at(33000 / scale - 1)),
                           time_dialog("long, the first tall,", 33000, long_with_tall_at(0)),
                           time_dialog("address", 33000, lines_of_address),
                           time_dialog("mixed", 33000, mixed)};
  verdict("target for 33,000 fields of each uneven list: under 2 s",
          *std::max_element(std::begin(uneven), std::end(uneven)) < 2.0);
  std::filesystem::remove_all(folder);
  return status;
}
