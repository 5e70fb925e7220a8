#include "image_seeds.h"

#include <cstdint>
#include <string_view>

#include "png_builder.h"

namespace vistrel::fuzz {

namespace {

using png::Header;
using namespace std::string_literals;

struct Form {
  std::uint8_t colour, depth;
};

// The colour types and bit depths a PNG file may have.
constexpr Form kTakenForms[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
// Pairs next to them that are not: depths a type lacks, types that are none.
constexpr Form kRefusedForms[] = {{0, 0}, {0, 3}, {0, 32}, {2, 1}, {2, 4}, {3, 16},
                                  {4, 4}, {6, 1}, {1, 8},  {5, 8}, {7, 8}, {8, 8}};

// Entry 0 black, entry 1 white.
const std::string kPalette("\0\0\0\xff\xff\xff", 6);

std::string form_name(const Form& form) {
  return "c" + std::to_string(form.colour) + "-d" + std::to_string(form.depth);
}

// The chunks of a picture's data: IDATs of its rows, deflated.
std::string data_of(const Header& header, const png::Lit& lit) {
  return png::idats(png::deflate(png::scanlines(header, lit)));
}

// A whole file: IHDR, `extra`, PLTE for a palette, the data, IEND.
std::string whole(const Header& header, const png::Lit& lit, const std::string& extra = "") {
  return png::file({png::ihdr(header), extra, header.colour == 3 ? png::chunk("PLTE", kPalette) : "",
                    data_of(header, lit), png::iend()});
}

// The same structures at any size: each colour type and bit depth taken,
// plain and interlaced; those refused; and a picture broken, or given other
// chunks, in each way the reader meets.
std::vector<Seed> png_seeds(std::uint32_t width, std::uint32_t height, const png::Lit& lit) {
  std::vector<Seed> seeds;
  const auto add = [&](const std::string& name, std::string bytes) {
    seeds.push_back({"png-" + name + ".png", std::move(bytes)});
  };
  for (const Form& form : kTakenForms) {
    add(form_name(form), whole({width, height, form.depth, form.colour}, lit));
    add(form_name(form) + "-adam7", whole({width, height, form.depth, form.colour, 1}, lit));
  }

  const Header grey{width, height, 8, 0};
  const Header palette{width, height, 8, 3};
  const Header rgb{width, height, 8, 2};
  const std::string rows = png::deflate(png::scanlines(grey, lit));
  const std::string data = png::idats(rows);
  const std::string head = png::ihdr(grey);
  const std::string plte = png::chunk("PLTE", kPalette);
  const std::string tail = png::iend();
  // the grey picture with `chunks` before its data
  const auto grey_with = [&](const std::string& chunks) { return png::file({head, chunks, data, tail}); };
  // the grey picture's header and end around `middle`
  const auto grey_around = [&](const std::string& middle) { return png::file({head, middle, tail}); };
  const auto header_of = [&](Header header) { return png::file({png::ihdr(header), data, tail}); };
  const auto with_filters = [&](const Header& header, std::string_view filters) {
    return png::file({png::ihdr(header), png::idats(png::deflate(png::scanlines(header, lit, filters))), tail});
  };
  const std::string all_filters("\0\1\2\3\4", 5);

  for (const Form& form : kRefusedForms)
    add("refused-" + form_name(form), header_of({width, height, form.depth, form.colour}));
  add("width-0", header_of({0, height, 8, 0}));
  add("height-0", header_of({width, 0, 8, 0}));
  add("width-2p31", header_of({0x80000000, height, 8, 0}));
  add("compression-1", header_of({width, height, 8, 0, 0, 1}));
  add("filter-method-1", header_of({width, height, 8, 0, 0, 0, 1}));
  add("interlace-2", header_of({width, height, 8, 0, 2}));
  add("ihdr-short", png::file({png::chunk("IHDR", png::ihdr_data(grey).substr(0, 12)), data, tail}));
  add("ihdr-long", png::file({png::chunk("IHDR", png::ihdr_data(grey) + '\0'), data, tail}));
  add("ihdr-bad-crc", png::file({png::chunk_with_bad_crc("IHDR", png::ihdr_data(grey)), data, tail}));
  add("ihdr-twice", grey_with(head));
  add("ihdr-missing", png::file({data, tail}));

  const std::string palette_data = data_of(palette, lit);
  const std::string palette_head = png::ihdr(palette);
  const auto palette_with = [&](const std::string& chunks) {
    return png::file({palette_head, chunks, palette_data, tail});
  };
  add("palette-without-plte", palette_with(""));
  add("plte-empty", palette_with(png::chunk("PLTE", "")));
  add("plte-256", palette_with(png::chunk("PLTE", std::string(768, '\x80'))));
  add("plte-257", palette_with(png::chunk("PLTE", std::string(771, '\x80'))));
  add("plte-4-bytes", palette_with(png::chunk("PLTE", kPalette.substr(0, 4))));
  add("plte-1-entry", palette_with(png::chunk("PLTE", kPalette.substr(0, 3))));
  add("plte-twice", palette_with(plte + plte));
  add("plte-bad-crc", palette_with(png::chunk_with_bad_crc("PLTE", kPalette)));
  add("plte-after-idat", png::file({palette_head, palette_data, plte, tail}));
  add("plte-in-rgb", whole(rgb, lit, plte));
  add("plte-in-grey", grey_with(plte));

  add("trns-grey", grey_with(png::chunk("tRNS", "\0\0"s)));
  add("trns-grey-1-byte", grey_with(png::chunk("tRNS", "\0"s)));
  add("trns-grey-twice", grey_with(png::chunk("tRNS", "\0\0"s) + png::chunk("tRNS", "\0\0"s)));
  add("trns-grey16", whole({width, height, 16, 0}, lit, png::chunk("tRNS", "\xff\xff")));
  add("trns-grey-d1", whole({width, height, 1, 0}, lit, png::chunk("tRNS", "\0\1"s)));
  add("trns-rgb", whole(rgb, lit, png::chunk("tRNS", std::string(6, '\0'))));
  add("trns-rgb16", whole({width, height, 16, 2}, lit, png::chunk("tRNS", std::string(6, '\xff'))));
  add("trns-grey-alpha", whole({width, height, 8, 4}, lit, png::chunk("tRNS", "\0\0"s)));
  add("trns-rgba", whole({width, height, 8, 6}, lit, png::chunk("tRNS", std::string(6, '\0'))));
  add("trns-palette", palette_with(plte + png::chunk("tRNS", "\0"s)));
  add("trns-palette-half", palette_with(plte + png::chunk("tRNS", "\x80\xff")));
  add("trns-palette-longer", palette_with(plte + png::chunk("tRNS", "\x80\xff\xff")));
  add("trns-before-plte", palette_with(png::chunk("tRNS", "\0"s) + plte));
  add("trns-after-idat", png::file({head, data, png::chunk("tRNS", "\0\0"s), tail}));

  const std::string first = rows.substr(0, rows.size() / 2), second = rows.substr(rows.size() / 2);
  add("idat-by-bytes", grey_around(png::idats(rows, 1)));
  add("idat-empty-between",
      grey_around(png::chunk("IDAT", first) + png::chunk("IDAT", "") + png::chunk("IDAT", second)));
  add("idat-interrupted",
      grey_around(png::chunk("IDAT", first) + png::chunk("tEXt", "Comment\0x"s) + png::chunk("IDAT", second)));
  add("idat-missing", grey_around(""));
  add("idat-empty", grey_around(png::chunk("IDAT", "")));
  add("idat-bad-crc", grey_around(png::chunk_with_bad_crc("IDAT", rows)));
  add("zlib-cut-short", grey_around(png::chunk("IDAT", first)));
  add("zlib-extra-stream", grey_around(png::idats(rows + rows)));
  std::string bad_adler = rows;
  bad_adler.back() = static_cast<char>(bad_adler.back() ^ 0xFF);
  add("zlib-bad-adler", grey_around(png::idats(bad_adler)));
  // zlib headers: a bad check, a window over 32 KiB, a preset dictionary,
  // a method other than deflate; then a deflate block of the reserved type
  add("zlib-bad-check", grey_around(png::idats("\x78\x00"s + rows.substr(2))));
  add("zlib-window-64k", grey_around(png::idats("\x88\x1c" + rows.substr(2))));
  add("zlib-dictionary", grey_around(png::idats("\x78\x20\0\0\0\1"s + rows.substr(2))));
  add("zlib-method-7", grey_around(png::idats("\x77\x09" + rows.substr(2))));
  add("deflate-reserved-block", grey_around(png::idats("\x78\x01\x07\0\0\0\0"s)));
  add("deflate-stored", grey_around(png::idats(png::deflate(png::scanlines(grey, lit), 0))));
  add("rows-missing", grey_around(data_of({width, height - 1, 8, 0}, lit)));
  add("rows-extra", grey_around(data_of({width, height + 1, 8, 0}, lit)));
  add("filters", with_filters(grey, all_filters));
  add("filters-adam7", with_filters({width, height, 8, 0, 1}, all_filters));
  add("filters-rgba16", with_filters({width, height, 16, 6}, all_filters));
  add("filters-d1", with_filters({width, height, 1, 0}, all_filters));
  add("filter-5", with_filters(grey, "\5"));

  add("iend-missing", png::file({head, data}));
  add("iend-with-data", png::file({head, data, png::chunk("IEND", "\0\0\0\0"s)}));
  add("iend-bad-crc", png::file({head, data, png::chunk_with_bad_crc("IEND", "")}));
  add("after-iend", grey_with("") + "trailing bytes");
  add("cut-in-idat", png::file({head, data.substr(0, data.size() / 2)}));
  add("cut-in-length", png::file({head, "\0\0"s}));
  std::string ascii_converted = grey_with("");
  ascii_converted[4] = '\n';
  add("signature-ascii-converted", ascii_converted);
  add("signature-short", png::file({}).substr(0, 4));
  add("signature-only", png::file({}));
  add("empty", "");

  const auto be32 = png::be32;
  add("gama", grey_with(png::chunk("gAMA", be32(45455))));
  add("gama-0", grey_with(png::chunk("gAMA", be32(0))));
  add("gama-1", grey_with(png::chunk("gAMA", be32(100000))));
  add("gama-over-2p31", grey_with(png::chunk("gAMA", be32(0x80000000))));
  add("gama-bad-crc", grey_with(png::chunk_with_bad_crc("gAMA", be32(45455))));
  add("gama-rgba16", whole({width, height, 16, 6}, lit, png::chunk("gAMA", be32(45455))));
  add("gama-grey-alpha", whole({width, height, 8, 4}, lit, png::chunk("gAMA", be32(220000))));
  add("gama-palette-trns", palette_with(png::chunk("gAMA", be32(45455)) + plte + png::chunk("tRNS", "\x80")));
  add("srgb", grey_with(png::chunk("sRGB", "\0"s)));
  add("srgb-intent-3", whole(rgb, lit, png::chunk("sRGB", "\3")));
  add("srgb-intent-4", grey_with(png::chunk("sRGB", "\4")));
  add("srgb-gama-differ", grey_with(png::chunk("sRGB", "\0"s) + png::chunk("gAMA", be32(100000))));
  const std::string srgb_primaries =
      be32(31270) + be32(32900) + be32(64000) + be32(33000) + be32(30000) + be32(60000) + be32(15000) + be32(6000);
  add("chrm", whole(rgb, lit, png::chunk("cHRM", srgb_primaries)));
  add("chrm-zero", whole(rgb, lit, png::chunk("cHRM", std::string(32, '\0'))));
  add("chrm-short", whole(rgb, lit, png::chunk("cHRM", srgb_primaries.substr(0, 31))));
  const std::string profile = png::deflate(std::string(132, '\0'));
  add("iccp", whole(rgb, lit, png::chunk("iCCP", "icc\0\0"s + profile)));
  add("iccp-method-1", whole(rgb, lit, png::chunk("iCCP", "icc\0\1"s + profile)));
  add("iccp-and-srgb", whole(rgb, lit, png::chunk("sRGB", "\0"s) + png::chunk("iCCP", "icc\0\0"s + profile)));
  add("sbit", grey_with(png::chunk("sBIT", "\5")));
  add("sbit-0", grey_with(png::chunk("sBIT", "\0"s)));
  add("sbit-rgb", whole(rgb, lit, png::chunk("sBIT", "\5\6\5")));
  add("bkgd-grey", grey_with(png::chunk("bKGD", "\0\x80"s)));
  add("bkgd-rgb", whole(rgb, lit, png::chunk("bKGD", "\0\xff\0\0\0\0"s)));
  add("bkgd-palette", palette_with(plte + png::chunk("bKGD", "\1")));
  add("bkgd-palette-outside", palette_with(plte + png::chunk("bKGD", "\7")));
  add("hist", palette_with(plte + png::chunk("hIST", "\0\1\0\2"s)));
  add("hist-before-plte", palette_with(png::chunk("hIST", "\0\1\0\2"s) + plte));
  add("phys", grey_with(png::chunk("pHYs", "\0\0\x0b\x13\0\0\x0b\x13\1"s)));
  add("time", grey_with(png::chunk("tIME", "\x07\xea\x0c\x1f\x17\x3b\x3c"s)));
  add("time-bad-month", grey_with(png::chunk("tIME", "\x07\xea\x0d\x1f\x17\x3b\x3c"s)));
  add("text", grey_with(png::chunk("tEXt", "Comment\0a picture"s)));
  add("text-bad-crc", grey_with(png::chunk_with_bad_crc("tEXt", "Comment\0a picture"s)));
  add("text-no-keyword", grey_with(png::chunk("tEXt", "\0a picture"s)));
  add("ztxt", grey_with(png::chunk("zTXt", "Comment\0\0"s + png::deflate("a picture"))));
  add("ztxt-bad-stream", grey_with(png::chunk("zTXt", "Comment\0\0\x78\x01\x07"s)));
  add("itxt", grey_with(png::chunk("iTXt", "Comment\0\0\0en\0Comment\0a picture"s)));
  add("itxt-compressed", grey_with(png::chunk("iTXt", "Comment\0\1\0en\0\0"s + png::deflate("a picture"))));
  add("splt", grey_with(png::chunk("sPLT", "colours\0\x08\0\0\0\xff\0\1\xff\xff\xff\xff\0\1"s)));
  add("offs", grey_with(png::chunk("oFFs", "\0\0\0\1\0\0\0\2\0"s)));
  add("pcal", grey_with(png::chunk("pCAL",
                                   "calibration\0\0\0\0\0\0\0\0\xff\0\2m\0"
                                   "0\0"
                                   "1"s)));
  add("scal", grey_with(png::chunk("sCAL",
                                   "\1"
                                   "1.5\0"
                                   "2.5"s)));
  add("exif", grey_with(png::chunk("eXIf", "MM\0\x2a\0\0\0\x08\0\0"s)));
  add("unknown-ancillary", grey_with(png::chunk("prVt", "x")));
  add("unknown-critical", grey_with(png::chunk("CRIT", "x")));
  add("bad-chunk-name", grey_with(png::chunk("a#b!", "")));
  add("length-over-2p31", grey_around(be32(0x80000000) + "tEXt"));
  add("length-past-end", grey_around(be32(1000) + "tEXtComment"));
  return seeds;
}

// Rows of a plain PBM file, `separator` between dots.
std::string plain_raster(std::uint32_t width, std::uint32_t height, const png::Lit& lit, const std::string& separator) {
  std::string raster;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) raster += (x > 0 ? separator : "") + (lit(x, y) ? "1" : "0");
    raster += '\n';
  }
  return raster;
}

// Rows of a raw PBM file, eight dots a byte, the bits after a row's last dot set.
std::string raw_raster(std::uint32_t width, std::uint32_t height, const png::Lit& lit) {
  std::string raster;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; x += 8) {
      unsigned byte = 0;
      for (std::uint32_t bit = 0; bit < 8; ++bit)
        if (x + bit >= width || lit(x + bit, y)) byte |= 0x80u >> bit;
      raster += static_cast<char>(byte);
    }
  return raster;
}

std::vector<Seed> pbm_seeds(const png::Lit& lit) {
  const auto plain = [&](std::uint32_t width, std::uint32_t height) { return plain_raster(width, height, lit, " "); };
  const auto raw = [&](std::uint32_t width, std::uint32_t height) { return raw_raster(width, height, lit); };
  const auto size = [](std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + " " + std::to_string(height) + "\n";
  };
  std::vector<Seed> seeds = {
      {"p1-comments", "P1\n# a comment\n9 # the width\n# the height next\n5\n" + plain(9, 5)},
      {"p1-crlf-tabs", "P1\r\n9\t5\r\n" + plain_raster(9, 5, lit, "\t")},
      {"p1-vertical-tab-form-feed", "P1\v9\f5\n" + plain(9, 5)},
      {"p1-no-separators", "P1 9 5 " + plain_raster(9, 5, lit, "")},
      {"p1-comment-in-raster", "P1\n9 5\n# between the rows\n" + plain(9, 5) + "# after them\n"},
      {"p1-1x1", "P1\n1 1\n1\n"},
      {"p1-7x3", "P1\n7 3\n" + plain(7, 3)},
      {"p1-17x2", "P1\n17 2\n" + plain(17, 2)},
      {"p1-0x0", "P1\n0 0\n"},
      {"p1-0x5", "P1\n0 5\n"},
      {"p1-cut-in-raster", "P1\n9 5\n" + plain(9, 5).substr(0, 40)},
      {"p1-cut-in-header", "P1\n9"},
      {"p1-magic-only", "P1"},
      {"p1-digit-2", "P1\n3 1\n1 2 1\n"},
      {"p1-letter", "P1\n3 1\n1 x 1\n"},
      {"p1-negative-width", "P1\n-1 5\n"},
      {"p1-plus-width", "P1\n+9 5\n" + plain(9, 5)},
      {"p1-width-overflow", "P1\n99999999999 1\n"},
      {"p1-limit-cut-short", "P1\n4096 4096\n1"},
      {"p1-two-images", "P1\n1 1\n1\nP1\n1 1\n0\n"},
      {"p4-1x1", "P4\n" + size(1, 1) + raw(1, 1)},
      {"p4-7x3", "P4\n" + size(7, 3) + raw(7, 3)},
      {"p4-9x5", "P4\n" + size(9, 5) + raw(9, 5)},
      {"p4-15x2", "P4\n" + size(15, 2) + raw(15, 2)},
      {"p4-17x3", "P4\n" + size(17, 3) + raw(17, 3)},
      {"p4-comments", "P4\n# a comment\n9 5 # not a comment: the rows begin after one space\n" + raw(9, 5)},
      {"p4-raster-hash", "P4\n8 2\n#\n"},
      {"p4-cut-in-raster", "P4\n" + size(9, 5) + raw(9, 5).substr(0, 5)},
      {"p4-no-raster", "P4\n9 5"},
      {"p4-trailing-bytes", "P4\n" + size(9, 5) + raw(9, 5) + "trailing"},
      {"p4-width-only", "P4 9"},
      {"p4-limit", "P4\n" + size(4096, 1) + std::string(512, '\x55')},
      {"p4-width-4097", "P4\n" + size(4097, 1) + std::string(513, '\0')},
      {"p4-height-4097", "P4\n" + size(1, 4097)},
      {"p2-grey", "P2\n2 2\n255\n0 255\n255 0\n"},
      {"p3-colour", "P3\n1 1\n255\n0 0 0\n"},
      {"p5-raw-grey", "P5\n2 1\n255\n\x01\x02"},
      {"p6-raw-colour", "P6\n1 1\n255\n\x01\x02\x03"},
      {"p7-pam", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x01"},
      {"p0-unknown", "P0\n1 1\n1\n"},
      {"p-alone", "P"},
  };
  for (Seed& seed : seeds) seed.name = "pbm-" + seed.name + ".pbm";
  return seeds;
}

}  // namespace

std::vector<Seed> bitmap_seeds() {
  const png::Lit lit = [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2 == 0 || x == 0; };
  std::vector<Seed> seeds = png_seeds(9, 5, lit);
  // the reader's limit of 4096 dots a side, and past it
  seeds.push_back({"png-width-4096.png", whole({4096, 1, 1, 0}, lit)});
  seeds.push_back({"png-width-4097.png", whole({4097, 1, 1, 0}, lit)});
  seeds.push_back({"png-height-4097.png", whole({1, 4097, 1, 0}, lit)});
  for (Seed& seed : pbm_seeds(lit)) seeds.push_back(std::move(seed));
  return seeds;
}

std::vector<Seed> expected_png_seeds() {
  const auto panel = [](std::uint32_t scale) -> png::Lit {
    return [scale](std::uint32_t x, std::uint32_t y) {
      x /= scale;
      y /= scale;
      return (x / 4 + y / 4) % 2 == 0 || x == y;
    };
  };
  std::vector<Seed> seeds = png_seeds(128, 64, panel(1));
  // the panel at scale 2, and pictures that are not the panel at a whole scale
  seeds.push_back({"png-scale-2.png", whole({256, 128, 8, 0}, panel(2))});
  seeds.push_back({"png-scale-2-c3-d1-adam7.png", whole({256, 128, 1, 3, 1}, panel(2))});
  seeds.push_back({"png-scale-3-c6-d8.png", whole({384, 192, 8, 6}, panel(3))});
  for (const Header& header : {Header{127, 64, 1, 0}, Header{129, 64, 1, 0}, Header{128, 63, 1, 0},
                               Header{128, 65, 1, 0}, Header{64, 32, 1, 0}, Header{256, 64, 1, 0}, Header{1, 1, 1, 0}})
    seeds.push_back({"png-" + std::to_string(header.width) + "x" + std::to_string(header.height) + ".png",
                     whole(header, panel(1))});
  return seeds;
}

}  // namespace vistrel::fuzz
