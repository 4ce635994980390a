// SPDX-License-Identifier: MIT
#include "bulletin/bulletin.h"

#include <cmath>
#include <string>

#include "numtext/numform.h"

namespace bulletin {

using numtext::PrintForm;

namespace {

// Turns a tally record into the bulletin's lines and passes them on in blocks. WriteBulletin
// formats the numbers and calls Line for each line, and Line sends its items and the CR LF through
// Put into the shared buffer. Put empties a full buffer only when more text is waiting, so the
// tail stays behind and FlushBulletin has to follow WriteBulletin.
constexpr std::string_view kMakerNotice = "(c) Nadro Project 555-0142";
// 49 blanks, these 26 characters and the 5 of " @07@" make 80.
static_assert(kMakerNotice.size() == 26, "the footer line is 80 characters");

// Hands `size` bytes to the sink; the buffer is empty first, so that a
// failing write leaves nothing to be written again.
void WriteOut(Bulletin& bulletin, size_t size) {
  bulletin.used = 0;
  bulletin.sink.write(bulletin.sink.self, bulletin.buffer, size);
}

void Put(Bulletin& bulletin, std::string_view text) {
  while (!text.empty()) {
    if (bulletin.used == kBlockSize) WriteOut(bulletin, kBlockSize);
    // With 500 bytes used, a text of 30 is split: 12 fill the block, and the next pass sends it
    // and stores the other 18.
    const size_t n = std::min(text.size(), kBlockSize - bulletin.used);
    text.copy(bulletin.buffer + bulletin.used, n);
    bulletin.used += n;
    text.remove_prefix(n);
  }
}

// One output statement: the items, then the line end.
template <typename... Items>
void Line(Bulletin& bulletin, const Items&... items) {
  (Put(bulletin, items), ...);
  Put(bulletin, "\r\n");
}

}  // namespace

void WriteBulletin(Bulletin& bulletin, const scan::TallyRecord& r) {
  const std::string rule = "@09@" + std::string(75, '\xC4');
  const std::string indent(26, ' ');
  // Only this label has a colour code. The three rows after it carry none, so they rely on
  // following it.
  const std::string tossed = "@0B@" + indent + "Messages Tossed    : ";
  const std::string netmail = indent + "Netmail Imported   : ";
  const std::string outbound = indent + "Messages Outbound  : ";
  const std::string duplicates = indent + "Duplicates Trashed : ";
  // Two separators make one session and an odd one is dropped: 5 / 2.0 is 2.5, shown as 2.
  const float sessions = static_cast<float>(std::floor(static_cast<double>(r.separator_count) / 2.0));

  Line(bulletin, "@CLS@");
  Line(bulletin, "@0A@Net & Echomail Activity For @0F@ @BBS@ @0A@:");
  Line(bulletin, rule);
  Line(bulletin, "@0A@" + std::string(22, ' ') + "Totals since ", r.since_stamp);
  Line(bulletin, tossed, PrintForm(r.total_tossed));
  Line(bulletin, netmail, PrintForm(r.total_netmail));
  Line(bulletin, outbound, PrintForm(r.total_outbound));
  Line(bulletin, duplicates, PrintForm(r.total_duplicates));
  Line(bulletin, indent + "Total Mail Sessions: ", PrintForm(sessions));
  Line(bulletin, " ");
  Line(bulletin, "@0A@" + std::string(11, ' ') + "Totals For Last Mail Session On ", r.stop_stamp);
  Line(bulletin, tossed, PrintForm(r.last_tossed));
  Line(bulletin, netmail, PrintForm(r.last_netmail));
  Line(bulletin, outbound, PrintForm(r.last_outbound));
  Line(bulletin, duplicates, PrintForm(r.last_duplicates));
  Line(bulletin, rule);
  Line(bulletin, std::string(49, ' '), kMakerNotice, " @07@");
  Line(bulletin, "@PAUSE@");
}

void FlushBulletin(Bulletin& bulletin) {
  // The size is passed by value, so it survives WriteOut setting `used` to 0.
  if (bulletin.used > 0) WriteOut(bulletin, bulletin.used);
}

}  // namespace bulletin
