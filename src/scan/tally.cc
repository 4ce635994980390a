#include "scan/tally.h"

#include <cfloat>
#include <cmath>

#include "host/error.h"

namespace scan {

// The sums need a 64-bit significand: x86's long double is exactly that.
static_assert(LDBL_MANT_DIG == 64, "the tally arithmetic needs an 80-bit long double");

void AddToField(float& field, double addend) {
  const long double sum = static_cast<long double>(field) + static_cast<long double>(addend);
  const float stored = static_cast<float>(sum);
  if (std::isinf(stored)) host::Raise(host::kOverflow);
  field = stored;
}

void ResetSession(TallyRecord& record) {
  record.SessionTossed = 0;
  record.SessionOutbound = 0;
  record.SessionDuplicates = 0;
  record.SessionNetmail = 0;
}

int32_t ToInt32(double value) {
  const double rounded = std::nearbyint(value);  // default mode: nearest, ties to even
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) host::Raise(host::kOverflow);
  return static_cast<int32_t>(rounded);
}

void TakeSnapshot(TallyRecord& record) {
  const long double test = static_cast<long double>(record.SessionTossed) +
                           static_cast<long double>(record.SessionNetmail);
  if (!(test > 0)) return;
  record.LastTossed = record.SessionTossed;
  record.LastOutbound = record.SessionOutbound;
  record.LastDuplicates = record.SessionDuplicates;
  record.LastNetmail = ToInt32(record.SessionNetmail);
}

}  // namespace scan
