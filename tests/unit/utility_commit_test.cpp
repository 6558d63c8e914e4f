// A forced import over an existing problem at a fault in every counted call
// (reading the table, writing, fsyncing and closing every file, the commit's
// links, renames and removals): the old problem stays whole, byte for byte,
// or the new one is complete; the message names the file and the reason; a
// new name leaves nothing behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "files/file_services.h"
#include "platform/keyboard.h"
#include "platform/pcommit.h"
#include "platform/pfile.h"
#include "utility/common.h"
#include "utility/import.h"
#include "velnor_test.h"

namespace {

using Folder = FolderContents;
Folder folder() { return folder_contents(); }
void set_folder(const Folder& f) { set_folder_contents(f); }

std::vector<std::string> messages;  // what the import said, errors marked "!"
void collect(int error, const char* text) { messages.push_back((error ? "!" : "") + std::string(text)); }

std::string rows(int count, int shift) {
  std::string text = "width,height,kind\n";
  for (int i = 0; i < count; i++)
    text += std::to_string(i % 7 + shift) + "," + std::to_string(i % 5) + "," + (i % 3 ? "tall" : "short") + "\n";
  return text;
}

class ImportCommit : public ::testing::Test {
 protected:
  TempDir dir;
  ImportOptions options{"new.csv", "p", {}, 20.0, 1, 0, 1, 0, 0};
  void SetUp() override {
    reset_program_state();
    reset_utility();
    utility_output.line = collect;
    messages.clear();
  }
  void TearDown() override {
    pf_fault_clear();
    utility_output.line = nullptr;
  }
  // Runs the import with Esc ready for any box it shows.
  int import() {
    kb_script_clear();
    kb_script_text("\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b");
    return run_import(options);
  }
};

}  // namespace

TEST_F(ImportCommit, EveryFaultLeavesTheOldProblemOrTheNewOne) {
  // The old problem: from another table, without a holdout, with a network.
  write_file("old.csv", rows(40, 10));
  write_file("new.csv", rows(30, 0));
  options.data = "old.csv";
  options.holdout = 0.0;
  ASSERT_EQ(import(), 1);
  write_file("p.net", "a network learned on the old cases");
  const Folder old_set = folder();
  options.data = "new.csv";
  options.holdout = 20.0;
  ASSERT_EQ(import(), 1);
  const Folder new_set = folder();
  ASSERT_EQ(new_set.count("p.net"), 0u);  // removed with the old problem
  ASSERT_EQ(new_set.count("p.tst"), 1u);
  ASSERT_EQ(new_set.at(".p.source"), "new.csv\n");

  int faults = 0, failed = 0;
  for (int persistent : {0, 1})
    for (int err : {EIO, ENOSPC, EACCES}) {
      for (long n = 1;; n++) {
        set_folder(old_set);
        messages.clear();
        pf_fault_at(n, err, persistent);
        int ok = import();
        int hit = pf_fault_hit();
        pf_fault_clear();
        if (!hit) {
          EXPECT_EQ(ok, 1);
          EXPECT_EQ(folder(), new_set);
          break;
        }
        faults++;
        if (!ok) {
          failed++;
          ASSERT_FALSE(messages.empty());
          const std::string& said = messages.back();
          EXPECT_EQ(said[0], '!') << said;
          EXPECT_TRUE(said.find("p.") != std::string::npos || said.find("new.csv") != std::string::npos ||
                      said.find("the folder") != std::string::npos)
              << "call " << n << ": " << said;
          if (!persistent) {
            EXPECT_EQ(folder(), old_set) << "fault at call " << n << ": " << said;
          }
        }
        // What any program does first when it opens the problem.
        EXPECT_EQ(pf_recover("p"), 1) << n;
        EXPECT_EQ(folder(), ok ? new_set : old_set) << "fault at call " << n << (persistent ? " and after" : "");
      }
    }
  EXPECT_GT(faults, 100);
  std::printf("[ import ] %d faults injected into forced imports, %d imports failed\n", faults, failed);
}

// On a new name a failed import leaves nothing (no lone configuration
// file, no lock file), so that the same import can simply be run again.
TEST_F(ImportCommit, AFailureOnANewNameLeavesNothingBehind) {
  write_file("new.csv", rows(30, 0));
  const Folder before = folder();
  options.force = 0;
  int faults = 0;
  for (long n = 1;; n++) {
    pf_fault_at(n, ENOSPC, 0);
    int ok = import();
    int hit = pf_fault_hit();
    pf_fault_clear();
    if (!hit) break;
    faults++;
    if (ok) {
      set_folder(before);
      continue;
    }
    EXPECT_EQ(folder(), before) << "fault at call " << n << ": " << messages.back();
    ASSERT_EQ(import(), 1) << "the retry after call " << n << ": " << messages.back();
    set_folder(before);
  }
  EXPECT_GT(faults, 30);
}
