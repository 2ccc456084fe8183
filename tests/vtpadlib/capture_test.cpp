// Sensor and capture: points inside the signing rectangle become type-4 events and SignData,
// hot spots raise type-1 events, the capture state machine, bounds and scaling.
#include <array>
#include <cmath>

#include "data/signature_data.h"
#include "pad_fixture.h"

namespace {

// Each test starts with the pad already open and the recorder listening, so calls such as
// VTSignatureStart succeed without any setup of their own and every event the test raises is
// recorded.
class vtpadlib_capture : public pad_test {
 protected:
  // The base fixture's SetUp runs first, then the pad is opened, then the recorder is attached.
  void SetUp() override {
    pad_test::SetUp();
    open_pad();
    recorder_.attach();
  }
  // Events are read back by type number. These tests use 0 for a disconnect, 1 for a hot spot id,
  // 3 for a scroll and 4 for a signature point.
  event_recorder recorder_;
};

// Group B: 640 x 480 pixels over a sensor of 5461 x 4096; a position becomes the first sensor
// unit at or after it.
int32_t sensor(double pixels) { return static_cast<int32_t>(std::ceil(pixels * 5461.0 / 640.0)); }

// SignData read back by the signature utilities.
void import_sign_data(const std::vector<uint8_t>& data, CSignatureData& imported) {
  // Allocate sizes the buffer to exactly the data length before CopyIn fills it, so ImportSignData
  // reads only the bytes the pad delivered.
  CByteBuffer bytes;
  ASSERT_TRUE(bytes.Allocate(static_cast<DWORD>(data.size())));
  ASSERT_TRUE(bytes.CopyIn(data.data(), static_cast<DWORD>(data.size())));
  imported.ImportSignData(&bytes);
}

TEST_F(vtpadlib_capture, points_in_the_signing_rectangle_are_sent_in_order_while_capturing) {
  // Only the top edge is set (56 pixels). The point at y 20 in the stroke lies above it and must
  // be dropped.
  ASSERT_EQ(VTSensorSetSignRect(0, 56, 0, 0), 0);
  const std::array<vtpadsim_pen_point, 2> before{pen_at(100, 100, 300, 1), pen_at(100, 100, 0, 2)};
  // These points arrive before the capture starts and must raise no type-4 event. Only the three
  // points of the stroke below are counted.
  ASSERT_EQ(vtpadsim_inject_pen(before.data(), 2), 0);

  ASSERT_EQ(VTSignatureStart(), 0);
  const std::vector<vtpadsim_pen_point> stroke{pen_at(100, 100, 300, 10), pen_at(110.5, 120, 400, 14),
                                               pen_at(120, 20, 400, 18) /* above the rectangle */,
                                               pen_at(130, 140, 0, 22)};
  ASSERT_EQ(vtpadsim_inject_pen(stroke.data(), 4), 0);
  const auto points = recorder_.of_type(4);
  // Four points are injected but only three are expected: the one above the rectangle is left out
  // and the order of the others is kept.
  ASSERT_EQ(points.size(), 3u);
  const std::vector<std::vector<int32_t>> expected{{sensor(100), sensor(100), 300, 10},
                                                   {sensor(110.5), sensor(120), 400, 14},
                                                   {sensor(130), sensor(140), 0, 22}};
  for (std::size_t i = 0; i < points.size(); ++i) {
    // A point event is 16 bytes: four 32-bit values for x, y, pressure and time. For example
    // sensor(100) = ceil(100 * 5461 / 640) = ceil(853.28) = 854.
    EXPECT_EQ(points[i].size, 16);
    EXPECT_EQ(points[i].values, expected[i]);
  }
  EXPECT_EQ(vtpadsim_captured_points(), 3);

  ASSERT_EQ(VTSignatureStop(), 0);
  ASSERT_EQ(vtpadsim_inject_pen(before.data(), 2), 0);
  // The same two points injected after the stop add nothing, so the count stays at 3.
  EXPECT_EQ(recorder_.of_type(4).size(), 3u) << "no points once the capture stopped";
}

TEST_F(vtpadlib_capture, hot_spots_count_from_zero_and_raise_their_id) {
  EXPECT_EQ(VTSensorAddHotSpot(82, 4, 48, 48), 0);
  EXPECT_EQ(VTSensorAddHotSpot(296, 4, 48, 48), 1);
  EXPECT_EQ(VTSensorAddHotSpot(509, 4, 48, 48), 2);
  EXPECT_EQ(VTSensorAddHotSpot(0, 100, 0, 30), 3) << "width 0 reaches the right edge";
  // x 640 is one past the last pixel of a 640-wide display, so the spot is refused with -3, as is
  // a negative x.
  EXPECT_EQ(VTSensorAddHotSpot(640, 4, 48, 48), -3) << "outside the display";
  EXPECT_EQ(VTSensorAddHotSpot(-1, 4, 48, 48), -3);

  // (520, 20) lies in spot 2 (x 509 to 557), the tap at (300, 10) in spot 1 (x 296 to 344), and
  // (630, 110) in spot 3, whose width 0 stretches it to the right edge.
  ASSERT_EQ(vtpadsim_press(520, 20), 0);
  const std::array<vtpadsim_pen_point, 3> tap{pen_at(300, 10, 200, 1), pen_at(301, 11, 200, 2), pen_at(301, 11, 0, 3)};
  ASSERT_EQ(vtpadsim_inject_pen(tap.data(), 3), 0);
  ASSERT_EQ(vtpadsim_press(630, 110), 0);
  EXPECT_EQ(vtpadsim_press(10, 400), -3) << "no hot spot there";

  ASSERT_EQ(VTSensorSetHotspotMode(0, 1), 0);
  ASSERT_EQ(vtpadsim_inject_pen(tap.data(), 3), 0);
  EXPECT_EQ(VTSensorSetHotspotMode(0, 17), -3);

  std::vector<int32_t> ids;
  for (const auto& event : recorder_.of_type(1)) ids.push_back(event.values.at(0));
  // The tap injected after changing the mode adds no id, so only the three presses above appear,
  // in the order they were made.
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 1, 3}));

  ASSERT_EQ(VTSensorClearHotSpots(), 0);
  EXPECT_EQ(VTSensorAddHotSpot(10, 10, 10, 10), 0) << "ids start again after clearing";
}

TEST_F(vtpadlib_capture, a_tap_on_a_hot_spot_during_capture_is_no_signature_point) {
  // A rectangle of all zeros covers the whole display, so the hot spot lies inside the signing
  // area. The press must still count as a hot spot press only.
  ASSERT_EQ(VTSensorSetSignRect(0, 0, 0, 0), 0);
  ASSERT_EQ(VTSensorAddHotSpot(509, 4, 48, 48), 0);
  ASSERT_EQ(VTSignatureStart(), 0);
  ASSERT_EQ(vtpadsim_press(520, 20), 0);
  EXPECT_EQ(recorder_.of_type(1).size(), 1u);
  EXPECT_TRUE(recorder_.of_type(4).empty());
}

TEST_F(vtpadlib_capture, scroll_hot_spots_and_pen_scrolling_raise_scroll_events) {
  ASSERT_EQ(VTDisplaySetScrollSpeed(15), 0);
  ASSERT_EQ(VTSensorAddScrollHotSpot(0, 400, 100, 80, 1), 0);
  // 7 is refused as the last argument while 1 is accepted.
  EXPECT_EQ(VTSensorAddScrollHotSpot(0, 400, 100, 80, 7), -3);
  ASSERT_EQ(vtpadsim_press(50, 450), 0);
  ASSERT_EQ(VTSensorSetScrollArea(200, 100, 400, 300), 0);
  ASSERT_EQ(VTSensorSetPenScrollingEnabled(1), 0);
  const std::array<vtpadsim_pen_point, 3> drag{pen_at(300, 300, 200, 1), pen_at(300, 280, 200, 2), pen_at(300, 280, 0, 3)};
  ASSERT_EQ(vtpadsim_inject_pen(drag.data(), 3), 0);
  const auto scrolls = recorder_.of_type(3);
  ASSERT_EQ(scrolls.size(), 2u);
  // The press on the scroll hot spot gives 15, the speed set above.
  EXPECT_EQ(scrolls[0].values, (std::vector<int32_t>{0, 15}));
  // The drag moves 20 pixels, from y 300 to 280. The second value, 35, is the first event's 15
  // plus those 20.
  EXPECT_EQ(scrolls[1].values, (std::vector<int32_t>{0, 35}));
}

TEST_F(vtpadlib_capture, state_machine) {
  struct step {
    const char* name;
    // A plain function pointer: the cancel step's lambda captures nothing, so it converts to one.
    int32_t (*call)();
    int32_t result;
    int32_t state_after;
  };
  const std::vector<step> steps = {
      {"stop before start", VTSignatureStop, -9, 0},
      {"confirm before start", VTSignatureConfirm, -9, 0},
      {"retry before start", VTSignatureRetry, -9, 0},
      {"start", VTSignatureStart, 0, 1},
      {"start again", VTSignatureStart, 0, 1},
      {"stop", VTSignatureStop, 0, 2},
      {"stop twice", VTSignatureStop, -9, 2},
      {"retry", VTSignatureRetry, 0, 1},
      {"confirm", VTSignatureConfirm, 0, 3},
      {"confirm twice", VTSignatureConfirm, -9, 3},
      {"cancel", [] { return VTSignatureCancel(0); }, 0, 0},
  };
  // The steps run in table order, and each expectation depends on the state left by the step
  // before it. States used here: 0 idle, 1 capturing, 2 stopped, 3 confirmed. A call that is wrong
  // for the current state returns -9 and leaves the state unchanged.
  for (const auto& s : steps) {
    EXPECT_EQ(s.call(), s.result) << s.name;
    EXPECT_EQ(VTSignatureGetState(), s.state_after) << s.name;
  }
  // 2 is out of range for VTSignatureCancel, while 0 and 1 are accepted elsewhere in this file.
  EXPECT_EQ(VTSignatureCancel(2), -3);
  ASSERT_EQ(VTDeviceClose(0), 0);
  // Once the pad is closed, both the call and the state query return -5 instead of a state.
  EXPECT_EQ(VTSignatureStart(), -5);
  EXPECT_EQ(VTSignatureGetState(), -5);
}

TEST_F(vtpadlib_capture, retry_and_cancel_remove_the_ink) {
  ASSERT_EQ(VTSignatureStart(), 0);
  const std::array<vtpadsim_pen_point, 3> stroke{pen_at(100, 200, 300, 1), pen_at(300, 200, 300, 2), pen_at(300, 200, 0, 3)};
  ASSERT_EQ(vtpadsim_inject_pen(stroke.data(), 3), 0);
  // (200, 200) lies on the stroke from x 100 to 300, so it is inked, not white (0xFFFFFF), until
  // retry clears it.
  EXPECT_NE(vtpadsim_pixel(-1, 0, 200, 200), 0xFFFFFF);
  ASSERT_EQ(VTSignatureRetry(), 0);
  EXPECT_EQ(vtpadsim_pixel(-1, 0, 200, 200), 0xFFFFFF);
  EXPECT_EQ(vtpadsim_captured_points(), 0);
  ASSERT_EQ(vtpadsim_inject_pen(stroke.data(), 3), 0);
  ASSERT_EQ(VTSignatureCancel(1), 0);
  EXPECT_EQ(vtpadsim_pixel(-1, 0, 200, 200), 0xFFFFFF);
}

TEST_F(vtpadlib_capture, sign_data_two_calls_and_bounds) {
  int32_t size = -1;
  // With a null buffer the call only reports the size it needs. Before any signature that size is
  // 0.
  ASSERT_EQ(VTSignatureGetSignData(nullptr, &size), 0);
  EXPECT_EQ(size, 0) << "no signature yet";
  int32_t l = 0, t = 0, r = 0, b = 0;
  // -85 is returned while there is no signature to measure.
  EXPECT_EQ(VTSignatureGetBounds(&l, &t, &r, &b, 0), -85);

  ASSERT_EQ(VTSignatureStart(), 0);
  std::vector<vtpadsim_pen_point> stroke;
  // Fifty points plus a pen-up point. x runs from 100 to 100 + 49 * 4 = 296 and y from 200 to 200
  // + 9 * 5 = 245, which are the bounds expected below.
  for (int i = 0; i < 50; ++i) stroke.push_back(pen_at(100 + i * 4, 200 + (i % 10) * 5, 400 + i, i * 4));
  stroke.push_back(pen_at(296, 245, 0, 200));
  ASSERT_EQ(vtpadsim_inject_pen(stroke.data(), static_cast<int32_t>(stroke.size())), 0);
  ASSERT_EQ(VTSignatureGetSignData(nullptr, &size), 0);
  EXPECT_EQ(size, 0) << "available once the capture is stopped or confirmed";
  ASSERT_EQ(VTSignatureConfirm(), 0);

  ASSERT_EQ(VTSignatureGetSignData(nullptr, &size), 0);
  ASSERT_GT(size, 28);
  std::vector<uint8_t> small(static_cast<std::size_t>(size - 1));
  int32_t small_size = size - 1;
  // A buffer one byte short is refused with -21 rather than filled in part.
  EXPECT_EQ(VTSignatureGetSignData(small.data(), &small_size), -21);
  std::vector<uint8_t> data(static_cast<std::size_t>(size));
  ASSERT_EQ(VTSignatureGetSignData(data.data(), &size), 0);
  EXPECT_EQ(VTSignatureGetSignData(nullptr, nullptr), -2);

  CSignatureData imported;
  import_sign_data(data, imported);
  // The pen-up point is kept as well, so 51 points are imported.
  EXPECT_EQ(imported.Points().size(), stroke.size());
  EXPECT_EQ(imported.m_wModelType, 111);

  ASSERT_EQ(VTSignatureGetBounds(&l, &t, &r, &b, 0), 0);
  EXPECT_EQ(l, sensor(100));
  EXPECT_EQ(t, sensor(200));
  EXPECT_EQ(r, sensor(296));
  EXPECT_EQ(b, sensor(245));
  // Mode 0 gives the bounds in sensor units and mode 1 in display pixels. 5 is refused with -3.
  ASSERT_EQ(VTSignatureGetBounds(&l, &t, &r, &b, 1), 0);
  EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({100, 200, 296, 245}));
  EXPECT_EQ(VTSignatureGetBounds(&l, &t, &r, &b, 5), -3);
  EXPECT_EQ(VTSignatureGetBounds(nullptr, &t, &r, &b, 0), -2);
}

// The signature's pad id holds 16 characters of one byte each (Windows-1252): fifteen accented
// letters take 30 bytes of UTF-8 and still fit. The SignData a caller gets has no place for the
// pad id; the serial comes back through the caller's buffer as it was configured, and signs.
TEST_F(vtpadlib_capture, a_serial_of_accented_letters_reads_back_as_it_is_and_signs) {
  configure("{\"pads\": [{\"serial\": \"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"
            "\xC3\x96\xC3\x96\xC3\x96\xC3\x96\xC3\x96\xC3\xA9\"}]}");
  ASSERT_EQ(VTDeviceGetCount(), 1);
  // Sixteen zero-initialised units: the fifteen characters plus a terminator, so the u16string
  // stops where the serial ends.
  std::array<char16_t, 16> serial{};
  int32_t type = 0;
  ASSERT_EQ(VTDeviceGetInfo(serial.data(), &type, 0), 0);
  EXPECT_EQ(std::u16string(serial.data()), u"\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00C4\u00D6\u00D6\u00D6\u00D6\u00D6\u00E9");

  open_pad();
  ASSERT_EQ(VTSignatureStart(), 0);
  const std::array<vtpadsim_pen_point, 3> stroke{pen_at(100, 200, 500, 0), pen_at(150, 220, 500, 8),
                                                 pen_at(200, 200, 0, 16)};
  ASSERT_EQ(vtpadsim_inject_pen(stroke.data(), 3), 0);
  ASSERT_EQ(VTSignatureConfirm(), 0);

  int32_t size = 0;
  ASSERT_EQ(VTSignatureGetSignData(nullptr, &size), 0);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> data(static_cast<std::size_t>(size));
  ASSERT_EQ(VTSignatureGetSignData(data.data(), &size), 0);
  CSignatureData imported;
  import_sign_data(data, imported);
  EXPECT_EQ(imported.Points().size(), stroke.size());

  // File type 1 is PNG, as the magic numbers in the next test show. Only the size is asked for
  // here.
  ASSERT_EQ(VTSignatureSaveAsStreamEx(nullptr, &size, 300, 0, 0, 1, 2, 0, 0x1400), 0);
  EXPECT_GT(size, 0) << "the image is made from the same signature data";
}

TEST_F(vtpadlib_capture, signature_image_for_every_file_type) {
  int32_t size = -1;
  ASSERT_EQ(VTSignatureSaveAsStreamEx(nullptr, &size, 300, 0, 0, 1, 2, 0, 0x1400), 0);
  EXPECT_EQ(size, 0) << "no signature yet";
  ASSERT_EQ(VTSignatureStart(), 0);
  std::vector<vtpadsim_pen_point> stroke;
  for (int i = 0; i < 40; ++i) stroke.push_back(pen_at(100 + i * 5, 200 + (i % 8) * 6, 500, i * 4));
  stroke.push_back(pen_at(295, 242, 0, 160));
  ASSERT_EQ(vtpadsim_inject_pen(stroke.data(), static_cast<int32_t>(stroke.size())), 0);
  ASSERT_EQ(VTSignatureConfirm(), 0);

  // File types 0 to 4 in order: TIFF, PNG, BMP, JPEG and GIF. Only the first bytes of each file
  // are compared.
  const std::vector<std::string> magic{"II*", "\x89PNG", "BM", "\xFF\xD8\xFF", "GIF"};
  for (int32_t type = 0; type <= 4; ++type) {
    ASSERT_EQ(VTSignatureSaveAsStreamEx(nullptr, &size, 300, 0, 0, type, 2, 0, 0x1400), 0) << type;
    ASSERT_GT(size, 0) << type;
    std::vector<uint8_t> file(static_cast<std::size_t>(size));
    ASSERT_EQ(VTSignatureSaveAsStreamEx(file.data(), &size, 300, 0, 0, type, 2, 0, 0x1400), 0) << type;
    const std::string& expected = magic[static_cast<std::size_t>(type)];
    EXPECT_EQ(std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected) << type;
    // The PNG is kept in the test output so the rendered signature can be looked at.
    if (type == 1) std::ofstream(test_output("vtpadsim_signature.png"), std::ios::binary).write(
        reinterpret_cast<const char*>(file.data()), size);
  }
  // 7 is not a file type and is refused with -3. A null size pointer gives -2.
  EXPECT_EQ(VTSignatureSaveAsStreamEx(nullptr, &size, 300, 0, 0, 7, 2, 0, 0x1400), -3);
  EXPECT_EQ(VTSignatureSaveAsStreamEx(nullptr, nullptr, 300, 0, 0, 1, 2, 0, 0x1400), -2);
}

// A caller asks for an image's size, then for its bytes: one render serves both calls, and only
// while the signature and every parameter stay the same. What the bytes call delivers is always
// the image of the signature and request it names.
TEST_F(vtpadlib_capture, an_image_is_rendered_once_for_its_size_and_its_bytes) {
  const auto sign = [](int32_t y) {
    ASSERT_EQ(VTSignatureStart(), 0);
    std::vector<vtpadsim_pen_point> stroke;
    for (int i = 0; i < 30; ++i) stroke.push_back(pen_at(100 + i * 6, y + (i % 5) * 9, 500, i * 4));
    stroke.push_back(pen_at(280, y, 0, 120));
    ASSERT_EQ(vtpadsim_inject_pen(stroke.data(), static_cast<int32_t>(stroke.size())), 0);
    ASSERT_EQ(VTSignatureConfirm(), 0);
  };
  const auto size_of = [](int32_t pen) {
    int32_t size = 0;
    EXPECT_EQ(VTSignatureSaveAsStreamEx(nullptr, &size, 300, 0, 0, 1, pen, 0, 0x1400), 0);
    return size;
  };
  const auto bytes_of = [](int32_t pen, int32_t size) {
    // The buffer is 4096 bytes larger than the reported size, and room is passed in and out: the
    // call writes the actual length back, and the vector is cut to it.
    std::vector<uint8_t> image(static_cast<std::size_t>(size) + 4096);
    int32_t room = static_cast<int32_t>(image.size());
    EXPECT_EQ(VTSignatureSaveAsStreamEx(image.data(), &room, 300, 0, 0, 1, pen, 0, 0x1400), 0);
    image.resize(static_cast<std::size_t>(room));
    return image;
  };
  const auto renders_of = [](auto&& calls) {
    // The simulator counts the images it renders. The difference across the calls is how many
    // renders they cost.
    const int32_t before = vtpadsim_signature_images_rendered();
    calls();
    return vtpadsim_signature_images_rendered() - before;
  };
  sign(200);
  std::vector<uint8_t> pen_2, pen_9, again;
  EXPECT_EQ(renders_of([&] { pen_2 = bytes_of(2, size_of(2)); }), 1);
  // Repeating the same size-then-bytes pair still costs one render, and the bytes are identical.
  EXPECT_EQ(renders_of([&] { again = bytes_of(2, size_of(2)); }), 1);
  EXPECT_EQ(again, pen_2);
  EXPECT_EQ(renders_of([&] { pen_9 = bytes_of(9, size_of(9)); }), 1);
  EXPECT_NE(pen_9, pen_2);
  // Another request, or another signature, between the two calls: the image of what the bytes
  // call names.
  EXPECT_EQ(renders_of([&] { again = bytes_of(2, size_of(9)); }), 2);
  // The size call for pen 9 and the bytes call for pen 2 each render, and the bytes are pen 2's
  // image, not pen 9's.
  EXPECT_EQ(again, pen_2);
  const int32_t size = size_of(2);
  ASSERT_EQ(VTSignatureRetry(), 0);
  sign(300);
  // The size was taken for the old signature. The bytes still show the new one, drawn at y 300,
  // and the 4096 spare bytes leave room if it is larger.
  const std::vector<uint8_t> other = bytes_of(2, size);
  EXPECT_NE(other, pen_2);
  EXPECT_EQ(renders_of([&] { again = bytes_of(2, size_of(2)); }), 1);
  EXPECT_EQ(again, other);
}

TEST_F(vtpadlib_capture, scale_to_display_is_the_inverse_of_the_sensor_ratio) {
  EXPECT_EQ(VTSignatureScaleToDisplay(5461), 640);
  EXPECT_EQ(VTSignatureScaleToDisplay(0), 0);
  // 1000 * 640 / 5461 = 117.19 gives 117, and -1000 gives -117.
  EXPECT_EQ(VTSignatureScaleToDisplay(1000), 117);
  EXPECT_EQ(VTSignatureScaleToDisplay(3 * 1000), 351);
  EXPECT_EQ(VTSignatureScaleToDisplay(-1000), -117);
  // Each pixel survives the round trip through sensor(). For example sensor(100) = 854, and 854 *
  // 640 / 5461 = 100.08 gives 100. Three times 854 gives 300.
  for (const int32_t pixel : {0, 1, 100, 333, 479, 639}) {
    EXPECT_EQ(VTSignatureScaleToDisplay(sensor(pixel)), pixel) << pixel;
    EXPECT_EQ(VTSignatureScaleToDisplay(3 * sensor(pixel)), 3 * pixel) << pixel;
  }
}

// The last sensor unit lies on the last pixel, also for a caller that asks for three units a
// pixel: 639.999 of 640 pixels is unit 5460 of 5461, which is 1919 of 1920, not 1920.
TEST_F(vtpadlib_capture, the_display_edge_stays_on_the_display) {
  ASSERT_EQ(VTSignatureStart(), 0);
  const std::array<vtpadsim_pen_point, 2> corner{pen_at(639.999, 479.999, 500, 0), pen_at(639.999, 479.999, 0, 4)};
  ASSERT_EQ(vtpadsim_inject_pen(corner.data(), 2), 0);
  const auto points = recorder_.of_type(4);
  ASSERT_EQ(points.size(), 2u);
  // sensor(639.999) would be 5461, one past the last unit, yet the point arrives as 5460. Likewise
  // y arrives as 4095, the last of 4096.
  EXPECT_EQ(points[0].values, (std::vector<int32_t>{5460, 4095, 500, 0}));
  EXPECT_EQ(VTSignatureScaleToDisplay(5460), 639);
  EXPECT_EQ(VTSignatureScaleToDisplay(3 * 5460), 1919);
  EXPECT_EQ(VTSignatureScaleToDisplay(3 * 4095), 1439);
}

TEST_F(vtpadlib_capture, auto_sign_draws_a_signature_and_presses_ok) {
  ASSERT_EQ(VTSensorSetSampleRateMode(2), 0);
  ASSERT_EQ(VTSensorAddHotSpot(82, 4, 48, 48), 0);
  ASSERT_EQ(VTSensorAddHotSpot(509, 4, 48, 48), 1);
  ASSERT_EQ(VTSensorAddHotSpot(296, 4, 48, 48), 2);
  ASSERT_EQ(VTSensorSetSignRect(0, 56, 0, 0), 0);
  // With auto sign on, starting the capture makes the simulator draw a signature and press a hot
  // spot by itself, so the test only waits for the type-1 event.
  ASSERT_EQ(vtpadsim_set_auto_sign(1), 0);
  ASSERT_EQ(VTSignatureStart(), 0);
  ASSERT_TRUE(recorder_.wait_for(1, std::chrono::seconds(20)));
  const auto presses = recorder_.of_type(1);
  ASSERT_EQ(presses.size(), 1u);
  // Of the spots at x 82, 509 and 296, the one at 509 is right-most and was added second, so its
  // id is 1.
  EXPECT_EQ(presses[0].values.at(0), 1) << "the right-most hot spot is OK";
  const auto points = recorder_.of_type(4);
  EXPECT_GT(points.size(), 200u);
  // Every drawn point lies at or below the rectangle's top: sensor(56) = ceil(477.84) = 478.
  for (const auto& point : points) EXPECT_GE(point.values.at(1), sensor(56));
  ASSERT_EQ(VTSignatureConfirm(), 0);
  int32_t size = 0;
  ASSERT_EQ(VTSignatureGetSignData(nullptr, &size), 0);
  EXPECT_GT(size, 0);
}

TEST_F(vtpadlib_capture, stopping_ends_the_replay) {
  ASSERT_EQ(VTSensorAddHotSpot(509, 4, 48, 48), 0);
  ASSERT_EQ(vtpadsim_set_auto_sign(1), 0);
  ASSERT_EQ(VTSignatureStart(), 0);
  ASSERT_EQ(VTSignatureCancel(0), 0);
  ASSERT_EQ(VTDeviceClose(0), 0);
  // After the cancel and close, the replay delivers nothing within 1000 ms, and no press event
  // appears.
  EXPECT_EQ(vtpadsim_wait_events(1000), 0);
  EXPECT_TRUE(recorder_.of_type(1).empty());
}

TEST_F(vtpadlib_capture, exit_closes_the_pad_and_the_library_can_be_used_again) {
  ASSERT_EQ(VTControlExit(), 0);
  // After VTControlExit no pad is open, so display calls return -5. The pad is still counted and
  // can be opened again.
  EXPECT_EQ(VTDisplayGetWidth(), -5);
  ASSERT_EQ(VTDeviceGetCount(), 1);
  ASSERT_EQ(VTDeviceOpen(0, 0), 0);
  // The recorder is attached again on the reopened pad before the disconnect, which then raises
  // exactly one type-0 event.
  recorder_.attach();
  ASSERT_EQ(vtpadsim_disconnect(0), 0);
  EXPECT_EQ(recorder_.of_type(0).size(), 1u);
}

TEST_F(vtpadlib_capture, sample_rate_mode_is_checked) {
  EXPECT_EQ(VTSensorSetSampleRateMode(3), 0);
  EXPECT_EQ(VTSensorGetSampleRateMode(), 3);
  // Mode 3 is accepted and read back, 4 is refused with -3. Pen scrolling accepts 1 (used above)
  // but not 2.
  EXPECT_EQ(VTSensorSetSampleRateMode(4), -3);
  EXPECT_EQ(VTSensorSetPenScrollingEnabled(2), -3);
  EXPECT_EQ(VTSensorClearSignRect(), 0);
}

}  // namespace
