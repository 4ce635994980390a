// SPDX-License-Identifier: MIT
#include "bulletin/bulletin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/testutil.h"

namespace bulletin {
namespace {

// The bulletin of a record the scan never changed (the golden file that the
// end-to-end tests compare with too).
const std::string kEmptyBulletin = testutil::Golden("empty.bbs");

// The blocks a bulletin hands to its sink.
struct Blocks {
  // One element for each call of the sink, so a test can check where the blocks are cut as well as
  // their bytes.
  std::vector<std::string> written;
};

// The sink keeps a pointer to the caller's `blocks`, which must outlive the bulletin. Returning
// the bulletin by value does not disturb that pointer.
Bulletin InMemory(Blocks& blocks) {
  Bulletin bulletin;
  bulletin.sink = {&blocks, [](void* self, const char* bytes, size_t size) {
                     // Copies the bytes, because the bulletin's one buffer is filled again after a
                     // block has gone out.
                     static_cast<Blocks*>(self)->written.emplace_back(bytes, size);
                   }};
  return bulletin;
}

// The bytes of the bulletin for `record`.
std::string BulletinFor(const scan::TallyRecord& record) {
  Blocks blocks;
  Bulletin bulletin = InMemory(blocks);
  WriteBulletin(bulletin, record);
  // Without the flush the end of the text would be missing: of 879 bytes, 512 go out while writing
  // and 367 wait in the buffer.
  FlushBulletin(bulletin);
  std::string bytes;
  for (const std::string& block : blocks.written) bytes += block;
  return bytes;
}

TEST(WriteBulletin, EmptyRecordGivesThe879ByteBulletin) {
  const std::string bytes = BulletinFor(scan::TallyRecord{});
  EXPECT_EQ(bytes, kEmptyBulletin);
  EXPECT_EQ(bytes.size(), 879u);
  EXPECT_EQ(bytes.substr(bytes.size() - 9), "@PAUSE@\r\n");
}

// The values sit at the edges of the number format. 9999999 has seven digits and prints in full,
// 10000000 turns into 1E+07, and 16777216 is rounded to seven digits as 1.677722E+07.
// `last_netmail` keeps all ten of its digits. A blank stands where a minus would be, and another
// follows each number.
TEST(WriteBulletin, NumbersInPrintFormAndStampsAsTheyAre) {
  scan::TallyRecord r;
  r.since_stamp = std::string_view("20-Dec-26 02:00:04");
  r.stop_stamp = std::string_view("22-Dec-26 14:30:22");
  r.total_tossed = 10000000;
  r.total_netmail = 16777216;
  r.total_outbound = 12345678;
  r.total_duplicates = -2.5f;
  r.last_tossed = 9999999;
  r.last_netmail = 2147483647;
  r.last_outbound = 0.5f;
  r.last_duplicates = 25;
  const std::string bytes = BulletinFor(r);
  const std::string indent(26, ' ');
  for (const std::string& line : {
           "@0A@" + std::string(22, ' ') + "Totals since 20-Dec-26 02:00:04\r\n",
           "@0B@" + indent + "Messages Tossed    :  1E+07 \r\n",
           indent + "Netmail Imported   :  1.677722E+07 \r\n",
           indent + "Messages Outbound  :  1.234568E+07 \r\n",
           indent + "Duplicates Trashed : -2.5 \r\n",
           "@0A@" + std::string(11, ' ') + "Totals For Last Mail Session On 22-Dec-26 14:30:22\r\n",
           "@0B@" + indent + "Messages Tossed    :  9999999 \r\n",
           indent + "Netmail Imported   :  2147483647 \r\n",
           indent + "Messages Outbound  :  .5 \r\n",
           indent + "Duplicates Trashed :  25 \r\n",
       }) {
    // Finds each line anywhere in the text, so the order of the lines is not checked here; the
    // comparison with the golden file covers that.
    EXPECT_NE(bytes.find(line), std::string::npos) << line;
  }
}

TEST(WriteBulletin, SessionsAreHalfTheSeparatorsRoundedDown) {
  // 3 is the telling case: half of it is 1.5, shown as 1, where rounding to nearest would show 2.
  const std::pair<float, const char*> cases[] = {{0, " 0 "}, {1, " 0 "}, {3, " 1 "}, {5, " 2 "}, {6, " 3 "}};
  for (const auto& [separators, shown] : cases) {
    scan::TallyRecord r;
    r.separator_count = separators;
    const std::string line = std::string(26, ' ') + "Total Mail Sessions: " + shown + "\r\n";
    EXPECT_NE(BulletinFor(r).find(line), std::string::npos) << separators;
  }
}

TEST(Bulletin, WholeBlocksWhileWritingAndTheRestWhenFlushed) {
  Blocks blocks;
  Bulletin bulletin = InMemory(blocks);
  WriteBulletin(bulletin, scan::TallyRecord{});
  EXPECT_EQ(blocks.written, std::vector<std::string>{kEmptyBulletin.substr(0, 512)}) << "one whole block";
  FlushBulletin(bulletin);
  EXPECT_EQ(blocks.written, (std::vector<std::string>{kEmptyBulletin.substr(0, 512), kEmptyBulletin.substr(512)}));
  // The first flush must leave the buffer empty, or the last 367 bytes would be sent twice.
  FlushBulletin(bulletin);
  EXPECT_EQ(blocks.written.size(), 2u) << "a second flush sends nothing";
}

TEST(Bulletin, NothingWrittenSendsNothing) {
  Blocks blocks;
  Bulletin bulletin = InMemory(blocks);
  FlushBulletin(bulletin);
  EXPECT_TRUE(blocks.written.empty());
}

}  // namespace
}  // namespace bulletin
