// The control socket named by VTPADSIM_CONTROL: one JSON object per line, one answer per line.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>

#include "pad_fixture.h"

namespace {

// One socket per process, so that test processes running side by side do not meet.
const std::string& socket_path() {
  // Built once on first use, so every client and the variable set in SetUp name the same path.
  static const std::string path = std::string(VTPADSIM_TEST_SOCKET_DIR) + "/vtpadsim_" + std::to_string(::getpid()) + ".sock";
  return path;
}

// A blocking stream client for the simulator's line protocol: one request line out, one reply line
// back.
class control_client {
 public:
  control_client() {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed first and strncpy copies at most one byte less than sun_path, so the
    // path stays terminated even when it is cut.
    std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
    // A failed connect is recorded, not thrown. Each test checks connected() before sending.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~control_client() { ::close(fd_); }
  control_client(const control_client&) = delete;
  control_client& operator=(const control_client&) = delete;

  bool connected() const { return connected_; }

  // A short write fails the current test through ASSERT_EQ. That works here only because the
  // method returns void.
  void send_raw(const std::string& bytes) { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // Reads one byte at a time up to the newline, which is dropped. If the peer closes or read
  // fails, what arrived so far is returned, possibly empty.
  std::string request(const std::string& line) {
    send_raw(line + "\n");
    std::string reply;
    char c = 0;
    while (::read(fd_, &c, 1) == 1 && c != '\n') reply += c;
    return reply;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class vtpadlib_socket : public pad_test {
 protected:
  void SetUp() override {
    // Set before the first driver call, which starts the simulator and so its socket.
    setenv("VTPADSIM_CONTROL", socket_path().c_str(), 1);
    pad_test::SetUp();
    open_pad();
    recorder_.attach();
    // A capture must run for pen lines to be accepted. A later test stops it to see such lines
    // refused.
    ASSERT_EQ(VTSensorSetSignRect(0, 56, 0, 0), 0);
    ASSERT_EQ(VTSignatureStart(), 0);
  }
  event_recorder recorder_;
};

TEST_F(vtpadlib_socket, pen_reaches_the_callback_as_point_events_in_order) {
  control_client client;
  ASSERT_TRUE(client.connected());
  // The expected values are pad units, not pixels. 100 and 100.5 land on 854 and 858, so the
  // fraction of a pixel is kept through the conversion. Pressure and time pass through as sent, in
  // line order.
  EXPECT_EQ(client.request(R"({"cmd":"pen","points":[[100,100,500,0],[100.5,101.25,600,4],[102,103,0,8]]})"),
            R"({"ok":true})");
  const auto points = recorder_.of_type(4);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].values, (std::vector<int32_t>{854, 854, 500, 0}));
  EXPECT_EQ(points[1].values, (std::vector<int32_t>{858, 864, 600, 4}));
  EXPECT_EQ(points[2].values, (std::vector<int32_t>{871, 879, 0, 8}));
}

TEST_F(vtpadlib_socket, bad_lines_are_refused_and_change_nothing) {
  control_client client;
  ASSERT_TRUE(client.connected());
  // Each line breaks one rule: not JSON; not an object; no cmd; an unknown cmd; a short point;
  // empty points; a point off the 640 x 480 display after a valid one; an unknown key; a text
  // where a number belongs; a press off any hot spot; a fractional or unknown index; a dump with
  // no file.
  for (const char* line : {"no json at all", "[1,2]", R"({"points":[]})", R"({"cmd":"fly"})",
                           R"({"cmd":"pen","points":[[1,2]]})", R"({"cmd":"pen","points":[]})",
                           R"({"cmd":"pen","points":[[100,100,500,0],[9999,100,500,4]]})",
                           R"({"cmd":"pen","points":[[100,100,500,0]],"extra":1})", R"({"cmd":"press","x":"left","y":1})",
                           R"({"cmd":"press","x":10,"y":400})", R"({"cmd":"disconnect","index":1.5})",
                           R"({"cmd":"disconnect","index":9})", R"({"cmd":"dump","memory":0})"}) {
    const std::string reply = client.request(line);
    // rfind from position 0 matches only at the start, so this is a starts-with check on the
    // refusal prefix.
    EXPECT_EQ(reply.rfind(R"({"ok":false,"error":")", 0), 0u) << line << " -> " << reply;
  }
  // The line with a valid point before the bad one shows that a refused line delivers none of its
  // points.
  EXPECT_TRUE(recorder_.of_type(4).empty());
  EXPECT_EQ(VTDisplayGetWidth(), 640) << "the pad is still there";
}

// Each refusal names what was wrong, down to the value: a page developer reads it, not a code.
TEST_F(vtpadlib_socket, refusals_give_the_reason) {
  control_client client;
  ASSERT_TRUE(client.connected());
  // Each reason is searched as a substring of the reply. The \" in the reasons are quotes as they
  // appear escaped inside the JSON error text.
  const struct {
    std::string line;
    std::string reason;
  } cases[] = {
      {R"({"cmd":"press","x":10,"y":400})", "no active hot spot at (10, 400)"},
      {R"({"cmd":"pen","points":[[100,100,500,0],[9999,100.5,500,4]]})",
       "pen point (9999, 100.5) lies outside the 640 x 480 display"},
      {R"({"cmd":"pen","points":[[100,100,1024,0]]})", "pressure 1024 lies outside 0 to 1023"},
      {R"({"cmd":"dump","memory":0,"file":"/nonexistent-folder/out.png"})",
       "/nonexistent-folder/out.png cannot be written: No such file or directory"},
      {R"({"cmd":"dump","memory":99,"file":"out.png"})", "image memory 99 does not exist on this pad"},
      {R"({"cmd":"disconnect","index":9})", "pad index 9 is not among the 1 counted pads"},
      // Kinds are as the JSON gives them: a text that looks like a number is still a text.
      {R"({"cmd":"pen","points":[["1","2","3","4"]]})", R"(\"x\" must be a number, not a text)"},
      {R"({"cmd":"press","x":"1","y":1})", R"(\"x\" must be a number, not a text)"},
      {R"({"cmd":1})", R"(\"cmd\" must be a text, not a number)"},
      {R"({"cmd":"press","cmd":"fly","x":1,"y":1})", R"(the key \"cmd\" appears twice)"},
      {R"({"cmd":"press","x":true,"y":1})", R"(\"x\" must be a number, not true or false)"},
      {R"({"cmd":"pen","points":{"a":[1,2,3,4]}})", R"(\"points\" must be a non-empty array)"},
      {R"({"cmd":"dump","memory":0,"file":["out.png"]})", R"(\"file\" must be a text, not an array)"},
      // A whole number that no 32-bit field holds is out of range, not a fraction.
      {R"({"cmd":"pen","points":[[100,100,500,3000000000]]})",
       R"(\"time_ms\" 3000000000 lies outside -2147483648 to 2147483647)"},
      {R"({"cmd":"pen","points":[[100,100,500,-2147483649]]})",
       R"(\"time_ms\" -2147483649 lies outside -2147483648 to 2147483647)"},
      {R"({"cmd":"pen","points":[[100,100,500,1.5]]})", R"(\"time_ms\" must be a whole number, not 1.5)"},
      {R"({"cmd":"disconnect","index":1e10})", R"(\"index\" 10000000000.0 lies outside -2147483648 to 2147483647)"},
  };
  for (const auto& [line, reason] : cases) {
    const std::string reply = client.request(line);
    EXPECT_EQ(reply.rfind(R"({"ok":false,"error":")", 0), 0u) << line << " -> " << reply;
    EXPECT_NE(reply.find(reason), std::string::npos) << line << " -> " << reply;
  }
  EXPECT_TRUE(recorder_.of_type(4).empty());
}

// Blank lines ask for nothing and get no answer: the next answer is that of the next request.
TEST_F(vtpadlib_socket, blank_lines_are_passed_over) {
  control_client client;
  ASSERT_TRUE(client.connected());
  // Three lines: a bare newline, a CR before the newline, and spaces with a tab. None is answered;
  // otherwise the next reply read would be one of theirs instead of the answer to "fly".
  client.send_raw("\n\r\n  \t\n");
  EXPECT_EQ(client.request(R"({"cmd":"fly"})"), R"({"ok":false,"error":"unknown command \"fly\""})");
  EXPECT_EQ(client.request(R"({"cmd":"pen","points":[[100,100,500,0]]})"), R"({"ok":true})");
}

// A signature's times run forward from its start: a line that goes back, within itself or
// behind what the capture already holds, would make a signature no pen can write.
TEST_F(vtpadlib_socket, pen_times_must_run_forward) {
  control_client client;
  ASSERT_TRUE(client.connected());
  // Puts two points into the capture, at times 0 and 8. The lines below are judged against 8.
  ASSERT_EQ(client.request(R"({"cmd":"pen","points":[[100,100,500,0],[101,100,500,8]]})"), R"({"ok":true})");
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {R"({"cmd":"pen","points":[[100,100,500,-1]]})", "time_ms -1 lies before the capture's start"},
      {R"({"cmd":"pen","points":[[100,100,500,12],[101,100,500,10]]})", "time_ms 10 goes back behind 12"},
      {R"({"cmd":"pen","points":[[102,100,500,4]]})", "time_ms 4 goes back behind 8"},
  };
  // The cases are judged as follows. -1 lies before the start at 0. 12 then 10 goes back within
  // one line. 4 goes back behind the 8 the capture already holds.
  for (const auto& [line, reason] : cases) {
    const std::string reply = client.request(line);
    EXPECT_EQ(reply.rfind(R"({"ok":false,"error":")", 0), 0u) << line << " -> " << reply;
    EXPECT_NE(reply.find(reason), std::string::npos) << line << " -> " << reply;
  }
  EXPECT_EQ(vtpadsim_captured_points(), 2) << "refused lines add nothing";
  EXPECT_EQ(client.request(R"({"cmd":"pen","points":[[102,100,500,8],[103,100,0,9]]})"), R"({"ok":true})")
      << "the same time again is no step back";
  EXPECT_EQ(vtpadsim_captured_points(), 4);
}

// Without a capture pen points reach nobody, unless they touch a button.
TEST_F(vtpadlib_socket, pen_without_a_capture_is_refused_unless_it_taps_a_button) {
  // The hot spot spans x 509 to 556 and y 4 to 51. (520, 20) lies inside it, (100, 100) does not.
  ASSERT_EQ(VTSensorAddHotSpot(509, 4, 48, 48), 0);
  ASSERT_EQ(VTSignatureStop(), 0);
  control_client client;
  ASSERT_TRUE(client.connected());
  // The first point lies outside the hot spot, so the whole line is refused even though its second
  // point is inside.
  const std::string reply = client.request(R"({"cmd":"pen","points":[[100,100,500,0],[520,20,0,4]]})");
  EXPECT_NE(reply.find("no capture runs and the pen touches no active hot spot"), std::string::npos) << reply;
  EXPECT_EQ(client.request(R"({"cmd":"pen","points":[[520,20,500,0],[520,20,0,4]]})"), R"({"ok":true})");
  const auto received = recorder_.events();
  ASSERT_EQ(received.size(), 1u);
  // The refused line delivered nothing, so the single event is the press from the second line.
  EXPECT_EQ(received[0].type, 1u) << "the tap pressed the button";
}

TEST_F(vtpadlib_socket, a_client_leaving_mid_line_does_no_harm) {
  {
    control_client leaving;
    ASSERT_TRUE(leaving.connected());
    // The line is cut inside a number and never ended with a newline. Leaving the scope closes the
    // socket before the next client connects.
    leaving.send_raw(R"({"cmd":"pen","points":[[100,100,5)");
  }
  control_client client;
  ASSERT_TRUE(client.connected());
  // The new client's line is taken alone. Had the leftover bytes been joined to it, the line would
  // not parse and no point would arrive.
  EXPECT_EQ(client.request(R"({"cmd":"pen","points":[[100,100,500,0]]})"), R"({"ok":true})");
  EXPECT_EQ(recorder_.of_type(4).size(), 1u);
}

TEST_F(vtpadlib_socket, press_disconnect_and_dump) {
  ASSERT_EQ(VTSensorAddHotSpot(509, 4, 48, 48), 0);
  control_client client;
  // (520, 20) lies in the hot spot added above, so the press gives the first event.
  EXPECT_EQ(client.request(R"({"cmd":"press","x":520,"y":20})"), R"({"ok":true})");
  const std::string file = test_output("vtpadsim_socket_dump.png");
  // The path is spliced into the JSON as is, so the output path must hold no quote or backslash.
  EXPECT_EQ(client.request(R"({"cmd":"dump","memory":0,"file":")" + file + "\"}"), R"({"ok":true})");
  EXPECT_TRUE(std::ifstream(file).good());
  EXPECT_EQ(client.request(R"({"cmd":"disconnect","index":0})"), R"({"ok":true})");
  const auto received = recorder_.events();
  // The dump adds no event of its own. Only the press and the disconnect are received, the latter
  // carrying the single value 0.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].type, 1u);
  EXPECT_EQ(received[1].type, 0u);
  EXPECT_EQ(received[1].values, std::vector<int32_t>{0});
}

}  // namespace
