/* The link's pins as the build chose them: VISTREL_SCL, VISTREL_SDA and
 * VISTREL_BUSY each name a pin PA0 to PD15 (-DVISTREL_SCL=PA5), by default
 * PB11, PB10 and PB7. A name that is no such pin, or a pin given twice, stops
 * the build. */
#include "vistrel_port.h"

#ifndef VISTREL_SCL
#define VISTREL_SCL PB11
#endif
#ifndef VISTREL_SDA
#define VISTREL_SDA PB10
#endif
#ifndef VISTREL_BUSY
#define VISTREL_BUSY PB7
#endif

#define VISTREL_TEXT(name) #name
#define VISTREL_NAME(name) VISTREL_TEXT(name)

namespace {

constexpr VistrelPin kNoPin = {0, 0xFF};

/* "P", a port letter A to D, then the pin number 0 to 15 without leading zero. */
constexpr VistrelPin pin_named(const char *name) {
  if (name[0] != 'P' || name[1] < 'A' || name[1] > 'D' || name[2] < '0' || name[2] > '9') return kNoPin;
  const int pin = name[3] == 0 ? name[2] - '0' : (name[2] - '0') * 10 + (name[3] - '0');
  const bool two_digits = name[3] != 0;
  if (two_digits && (name[2] == '0' || name[3] < '0' || name[3] > '9' || name[4] != 0 || pin > 15)) return kNoPin;
  return VistrelPin{static_cast<uint8_t>(name[1]), static_cast<uint8_t>(pin)};
}

constexpr bool valid(VistrelPin pin) { return pin.pin <= 15; }
constexpr bool same(VistrelPin a, VistrelPin b) { return a.port == b.port && a.pin == b.pin; }

constexpr VistrelPin kScl = pin_named(VISTREL_NAME(VISTREL_SCL));
constexpr VistrelPin kSda = pin_named(VISTREL_NAME(VISTREL_SDA));
constexpr VistrelPin kBusy = pin_named(VISTREL_NAME(VISTREL_BUSY));
static_assert(valid(kScl), "VISTREL_SCL names no pin PA0 to PD15");
static_assert(valid(kSda), "VISTREL_SDA names no pin PA0 to PD15");
static_assert(valid(kBusy), "VISTREL_BUSY names no pin PA0 to PD15");
static_assert(!same(kScl, kSda) && !same(kScl, kBusy) && !same(kSda, kBusy), "the link's three pins must differ");

}  // namespace

extern "C" __attribute__((used)) const VistrelLink vistrel_link = {{'V', 'L', 'N', 'K'}, kScl, kSda, kBusy};
