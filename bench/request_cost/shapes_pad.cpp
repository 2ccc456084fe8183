// The shapes of the requests that make the pad work: the signing screen's text blocks, the
// selection dialog's fields and the signature's images.
#include <string>

#include "message_text.hpp"
#include "room_for_values.hpp"
#include "shapes.hpp"

namespace request_cost {

namespace {

// A signing screen of `count` blocks like `block`, in TOKEN_PARAM_TEXT_LAYOUT.
std::string layout_of(const std::string& block, int count) {
  // Wraps what repeated() makes of `count` copies of `block` in a text layout whose layout ID is
  // always "1". The result starts with a comma, so it can follow a request's own members.
  return R"(,"TOKEN_PARAM_TEXT_LAYOUT":{"TOKEN_PARAM_LAYOUT_ID":"1","TOKEN_PARAM_TEXT_BLOCKS":[)" + repeated(block, count) +
         "]}";
}

// Every value is a quoted string. `more` is spliced in after the maximum font size and must bring
// its own leading comma, as every caller's extra members do.
std::string block(const std::string& text, const std::string& width, const std::string& height,
                  const std::string& max_font, const std::string& more = "") {
  return R"({"TOKEN_PARAM_TEXT":")" + text + R"(","TOKEN_PARAM_WIDTH":")" + width + R"(","TOKEN_PARAM_HEIGHT":")" +
         height + R"(","TOKEN_PARAM_MAX_FONT_SIZE":")" + max_font + "\"" + more + "}";
}

// Of `values` values, how many items of `per_item` values fit, and how long each item's text
// may be for all of them to fill `size` bytes with `overhead` bytes of each item beside it.
struct items {
  int count;
  std::size_t text;
};
items fitting(int values, int per_item, std::size_t size, std::size_t overhead) {
  // Twenty values are set aside, and the rest go `per_item` to an item.
  const int count = (values - 20) / per_item;
  const std::size_t each = size / static_cast<std::size_t>(count);
  // With 1,020 values, 5 to an item, 1,000,000 bytes and an overhead of 120: count is 200, each is
  // 5,000 and the text is 4,879 bytes. When an item's share is no more than overhead + 1, the text
  // falls back to one byte instead of taking an unsigned subtraction below zero.
  return {count, each > overhead + 1 ? each - overhead - 1 : 1};
}

// A message of many short values, made up with spaces to the size that may hold `values` values.
std::string in_room(const std::string& message, int values) {
  return test_support::with_room_for(message, static_cast<std::size_t>(values));
}

// Repeats a 27-character phrase until the text holds at least `n` characters, then cuts it to
// exactly `n`. The last append may pass `n` before resize trims it, and an `n` of 0 gives an empty
// string.
std::string letters(std::size_t n) {
  std::string text;
  text.reserve(n);
  while (text.size() < n) text += "lorem ipsum dolor sit amet ";
  text.resize(n);
  return text;
}

}  // namespace

// The lambdas capture only the command, counts and sizes, so each message is built when its
// shape's generator is called, not when the shape is registered.
void add_layout_shapes(std::vector<shape>& shapes, const limits& l) {
  const std::string cmd = "TOKEN_CMD_SIGNATURE_START";
  const std::size_t size = l.message;
  // Five values to a block after the twenty set aside; with 1,020 values that makes 200 blocks.
  const int narrow_blocks = (l.values - 20) / 5;
  // This shape is registered once for each of the pad types 11, 21 and 31. Every other shape here
  // uses type 11 alone.
  for (const int type : {11, 21, 31}) {
    shapes.push_back({cmd, std::to_string(narrow_blocks) + " narrow blocks, largest font, type " + std::to_string(type),
                      setting::default_pad, type,
                      [cmd, narrow_blocks, values = l.values] {
                        return in_room(request(cmd, layout_of(block(" ", "0.0001", "100", "2500"), narrow_blocks)), values);
                      },
                      ""});
  }
  // A sixth value to a block, for the font size ID member that each of these blocks adds.
  const int shared_blocks = (l.values - 20) / 6;
  shapes.push_back({cmd, std::to_string(shared_blocks) + " blocks sharing a font size", setting::default_pad, 11,
                    [cmd, shared_blocks, values = l.values] {
                      return in_room(request(cmd, layout_of(block("Text", "1", "1", "2500", R"(,"TOKEN_PARAM_FONT_SIZE_ID":"1")"),
                                                            shared_blocks)),
                                     values);
                    },
                    ""});
  // These blocks are not made up with in_room: fitting() sizes their letters() texts so that
  // `count` blocks share `size` bytes.
  const items long_blocks = fitting(l.values, 5, size, 120);
  shapes.push_back({cmd, std::to_string(long_blocks.count) + " blocks of long texts", setting::default_pad, 11,
                    [cmd, long_blocks] {
                      return request(cmd, layout_of(block(letters(long_blocks.text), "10", "10", "2500"), long_blocks.count));
                    },
                    ""});
  // Unlike layout_of, this layout carries no layout ID and puts the text member last. That lets
  // filled() repeat "word " inside the open text before the given tail closes the string, the
  // block and the message.
  shapes.push_back({cmd, "one block of a long text, largest font", setting::default_pad, 11, [cmd, size] {
                      return filled(head(cmd) + R"(,"TOKEN_PARAM_TEXT_LAYOUT":{"TOKEN_PARAM_TEXT_BLOCKS":[{"TOKEN_PARAM_WIDTH":"100","TOKEN_PARAM_HEIGHT":"100","TOKEN_PARAM_MAX_FONT_SIZE":"2500","TOKEN_PARAM_TEXT":")",
                                    "word ", "\"}]}}", size);
                    },
                    ""});
  // Every value after the twenty set aside goes into one block's font style array, as an "ITALIC"
  // entry each.
  const int styles = l.values - 20;
  shapes.push_back({cmd, "one block of " + std::to_string(styles) + " font styles", setting::default_pad, 11,
                    [cmd, styles, values = l.values] {
                      return in_room(request(cmd, layout_of(block("Text", "50", "50", "100",
                                                                  R"(,"TOKEN_PARAM_FONT_STYLE":[)" + repeated("\"ITALIC\"", styles) + "]"),
                                                            1)),
                                     values);
                    },
                    ""});
}

void add_selection_shapes(std::vector<shape>& shapes, const limits& l) {
  const std::string cmd = "TOKEN_CMD_SELECTION_DIALOG";
  const std::size_t size = l.message;
  // Field IDs are "f" followed by the index, so the fields in a list never share an ID. As with
  // the text blocks, `more` brings its own leading comma.
  const auto field = [](int i, const std::string& text, const std::string& more = "") {
    return R"({"TOKEN_PARAM_FIELD_ID":"f)" + std::to_string(i) + R"(","TOKEN_PARAM_FIELD_TEXT":")" + text + "\"" + more + "}";
  };
  const auto fields = [field](int count, const std::string& text, const std::string& more = "") {
    std::string list = R"(,"TOKEN_PARAM_FIELD_LIST":[)";
    // The comma goes before every field except the first, so the list is valid JSON for any count,
    // including zero.
    for (int i = 0; i < count; ++i) list += (i ? "," : "") + field(i, text, more);
    return list + "]";
  };
  // Three values to a field. With 1,020 values and 1,000,000 bytes this makes 333 fields, each
  // 3,003 bytes, of which 2,932 are text at an overhead of 70.
  const items most = fitting(l.values, 3, size, 70);
  shapes.push_back({cmd, std::to_string(most.count) + " fields of long texts", setting::default_pad, 11,
                    [cmd, most, fields] { return request(cmd, fields(most.count, letters(most.text))); }, ""});
  // These have the same count as the long fields but one letter each, so in_room makes up the size
  // rather than the texts.
  shapes.push_back({cmd, std::to_string(most.count) + " one-letter fields", setting::default_pad, 11,
                    [cmd, most, fields, values = l.values] { return in_room(request(cmd, fields(most.count, "A")), values); }, ""});
  // Five values to a field, to cover the two flag members, and a larger overhead for their bytes.
  const items flagged = fitting(l.values, 5, size, 130);
  shapes.push_back({cmd, std::to_string(flagged.count) + " fields checked and required", setting::default_pad, 11,
                    [cmd, flagged, fields] {
                      return request(cmd, fields(flagged.count, letters(flagged.text),
                                                 R"(,"TOKEN_PARAM_FIELD_CHECKED":"TRUE","TOKEN_PARAM_FIELD_REQUIRED":"TRUE")"));
                    },
                    ""});
  // The second piece is the JSON escape for a line break: a backslash and an n, two characters in
  // the message.
  for (const auto& [name, piece] : {std::pair<std::string, std::string>{"one field of a long text", "word "},
                                    {"one field of line breaks", "\\n"}}) {
    // A copy is made because a lambda cannot capture a structured binding before C++20.
    const std::string p = piece;
    shapes.push_back({cmd, name, setting::default_pad, 11, [cmd, size, p] {
                        return filled(head(cmd) + R"(,"TOKEN_PARAM_FIELD_LIST":[{"TOKEN_PARAM_FIELD_ID":"f","TOKEN_PARAM_FIELD_TEXT":")",
                                      p, "\"}]}", size);
                      },
                      ""});
  }
}

void add_signature_image_shapes(std::vector<shape>& shapes, const limits& l) {
  {
    const std::string cmd = "TOKEN_CMD_SIGNATURE_IMAGE";
    // image() returns a generator rather than a message; file type and pen go in as text exactly
    // as given.
    const auto image = [cmd](const std::string& file_type, const std::string& pen) {
      return [cmd, file_type, pen] { return request(cmd, member(token("FILE_TYPE"), file_type) + member(token("PEN_WIDTH"), pen)); };
    };
    for (const char* pen : {"0", "8000", "-3000", "100000000", "-100000000"})
      shapes.push_back({cmd, std::string("pen ") + pen, setting::default_pad_signed, 11, image("1", pen), "plain"});
    for (const char* type : {"0", "2", "3", "4"})
      shapes.push_back({cmd, std::string("file type ") + type, setting::default_pad_signed, 11, image(type, "1"), "plain"});
  }
  const std::string cmd = "TOKEN_CMD_API_SIGNATURE_SAVE_AS_STREAM_EX";
  // Every field is an int turned into text. The resolution defaults to 300, and the pen colour is
  // always "0".
  const auto image = [cmd](int width, int height, int file_type, int pen, int options, int resolution = 300) {
    return [=] {
      return request(cmd, member(token("RESOLUTION"), std::to_string(resolution)) + member(token("WIDTH"), std::to_string(width)) +
                              member(token("HEIGHT"), std::to_string(height)) + member(token("FILE_TYPE"), std::to_string(file_type)) +
                              member(token("PEN_WIDTH"), std::to_string(pen)) + member(token("PEN_COLOR"), "0") +
                              member(token("OPTIONS"), std::to_string(options)));
    };
  };
  const int side = l.image_side;
  // The product is taken in 64 bits so that side * side cannot overflow int before the division.
  // With side 2,700 it is 7,290,000, so tall is 1,041,428, and the narrow image has almost as many
  // pixels as the square one.
  const int tall = static_cast<int>(int64_t{side} * side / 7);
  const std::string square = std::to_string(side) + " x " + std::to_string(side);
  const std::string narrow = "7 x " + std::to_string(tall);
  struct kind {
    std::string name;
    int width, height, file_type, options;
    std::vector<int> pens;
  };
  const kind kinds[] = {
      {square + ", 1 bit", side, side, 1, 0x01, {0, 8000, -3000, 100000000, -100000000}},
      {square + ", anti-aliased", side, side, 1, 0x81, {0, -3000, 100000000, -100000000}},
      {square + ", anti-aliased, width by pressure", side, side, 1, 0x281, {0, -3000, 100000000}},
      {square + ", 32 bits BMP", side, side, 2, 0x181, {-3000}},
      // TIFF: PNG takes no side of more than a million pixels.
      {narrow + ", anti-aliased TIFF", 7, tall, 0, 0x81, {0, 500, -3000}},
      {std::to_string(int64_t{side} * side) + " x 1, anti-aliased TIFF", side * side, 1, 0, 0x81, {0, -3000}},
  };
  // Each kind first gets a pen-1 shape whose last field is its own name, then one shape for each
  // listed pen that carries that same name.
  for (const kind& k : kinds) {
    const std::string baseline = k.name + ", pen 1";
    shapes.push_back({cmd, baseline, setting::api_pad_signed, 11, image(k.width, k.height, k.file_type, 1, k.options), baseline});
    for (const int pen : k.pens)
      shapes.push_back({cmd, k.name + ", pen " + std::to_string(pen), setting::api_pad_signed, 11,
                        image(k.width, k.height, k.file_type, pen, k.options), baseline});
  }
  // This name is that of the square anti-aliased kind's pen-1 shape, which the four file-type
  // variants below carry as their last field.
  const std::string anti_aliased = square + ", anti-aliased, pen 1";
  for (const auto& [type, name] : {std::pair<int, const char*>{0, "TIFF"}, {2, "BMP"}, {3, "JPEG"}, {4, "GIF"}})
    shapes.push_back({cmd, square + ", anti-aliased " + name + ", pen 1", setting::api_pad_signed, 11,
                      image(side, side, type, 1, 0x81), anti_aliased});
  // Zero width and height, options 0, and the largest int as the resolution.
  shapes.push_back({cmd, "resolution 2147483647", setting::api_pad_signed, 11, image(0, 0, 1, 1, 0, 2147483647), "plain"});
}

}  // namespace request_cost
