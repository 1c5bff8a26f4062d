// SPDX-License-Identifier: Apache-2.0
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cp866.h"
#include "machine/machine.h"
#include "tests/support/machine_fixture.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

class DosFilesTest : public testing::MachineTest {
 protected:
  // Gives each test an empty folder of its own; the destructor removes it with whatever the test
  // left there.
  DosFilesTest() : root_(testing::MakeTempFolder()) { SetCurrentFolder(root_); }
  ~DosFilesTest() override { fs::remove_all(root_); }

  // The stream is a temporary that closes at the end of its statement, so the bytes are in the
  // file before the next call opens it.
  void Put(const fs::path& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  // A file that cannot be opened also gives an empty string, so an empty result alone does not
  // show that the file exists.
  std::string Get(const fs::path& relative) {
    std::ifstream file(root_ / relative, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path root_;
};

// A device is recognised by the last name in the path, with case, extension and a closing colon
// ignored. This holds even on drive E:, which is not set up. PRN and LPT1 share the standing
// printer handle, while the other devices take a number from the table.
TEST_F(DosFilesTest, DeviceNamesOpenDevices) {
  struct Case {
    const char* name;
    bool printer;
  };
  for (const Case c :
       {Case{"PRN", true}, Case{"lpt1", true}, Case{"Prn.TXT", true}, Case{"E:\\OUT\\PRN", true},
        Case{"PRN:", true}, Case{"con", false}, Case{"NUL.DAT", false}, Case{"aux", false},
        Case{"COM3", false}, Case{"LPT2", false}, Case{"sub/Com1.x", false}}) {
    for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
      const std::int16_t handle = OpenFile(c.name, mode);
      if (c.printer) {
        EXPECT_EQ(handle, kPrinterHandle) << c.name;
      } else {
        EXPECT_GE(handle, 5) << c.name;
      }
      EXPECT_TRUE(IsCharacterDevice(handle)) << c.name;
      // Closing the printer handle also reports success, though the handle stays usable.
      EXPECT_EQ(CloseHandle(handle), 0);
    }
    EXPECT_EQ(CreateFile(c.name, kArchiveAttribute) == kPrinterHandle, c.printer) << c.name;
  }
  EXPECT_TRUE(fs::is_empty(root_));  // no file was made for any of them

  // Names that only look like devices are files.
  for (const char* name : {"CONFIG", "PRN1", "COM5", "LPT4", "con.d/x", "NULL"}) {
    // These names lie just outside the device rules: a longer word, a port number too high, or a
    // device name used only as a folder. They are looked up as files, and none exists here.
    EXPECT_EQ(OpenFile(name, OpenMode::ReadOnly), -1) << name;
  }
}

TEST_F(DosFilesTest, DevicesActAsTheirDevice) {
  const std::int16_t con = OpenFile("CON", OpenMode::ReadWrite);
  // Handles opened on CON and the standing handles 1 and 2 all end in the same console stream, in
  // the order of the writes. The bytes sent to handle 3 and to NUL count as written but must not
  // show up there.
  EXPECT_EQ(WriteHandle(con, "to screen", 9), 9);
  EXPECT_EQ(WriteHandle(kStdOutHandle, "|1", 2), 2);
  EXPECT_EQ(WriteHandle(2, "|2", 2), 2);
  EXPECT_EQ(WriteHandle(3, "aux", 3), 3);
  const std::int16_t nul = OpenFile("NUL", OpenMode::ReadWrite);
  EXPECT_EQ(WriteHandle(nul, "gone", 4), 4);
  EXPECT_EQ(console(), "to screen|1|2");

  char byte = 'x';
  // A result of 0 means end of file, not failure: standard input and NUL have nothing to give.
  EXPECT_EQ(ReadHandle(0, &byte, 1), 0);
  EXPECT_EQ(ReadHandle(nul, &byte, 1), 0);

  // The standard printer's handle survives being closed.
  pc().printer.SetDestination((root_ / "printer.out").string());
  const std::int16_t prn = OpenFile("PRN", OpenMode::WriteOnly);
  EXPECT_EQ(CloseHandle(prn), 0);
  EXPECT_EQ(WriteHandle(kPrinterHandle, "page", 4), 4);
  // The page is in the destination file right after the write, with no close in between.
  EXPECT_EQ(Get("printer.out"), "page");
  EXPECT_TRUE(IsCharacterDevice(kPrinterHandle));

  // A second port with no printer behind it takes nothing.
  const std::int16_t lpt2 = OpenFile("LPT2", OpenMode::WriteOnly);
  // Opening the port succeeds; the failure shows only when something is written.
  EXPECT_EQ(WriteHandle(lpt2, "x", 1), -1);
}

TEST_F(DosFilesTest, PathsResolveWithoutRegardToCaseAndWithDrives) {
  Put("Data/Sub/File.TXT", "f");
  Put("Data/Both.txt", "lower");
  Put("Data/BOTH.TXT", "upper");
  SetDrive('d', root_ / "Data");
  struct Case {
    std::string dos;
    fs::path host;
  };
  // A path is matched one name at a time. Where several names differ only in case and none is
  // exact, the first in byte order wins: both.TXT finds BOTH.TXT, because capital O sorts before
  // small o. Names with no match are kept as given, so a path to a new file still resolves. A step
  // up from the top of a drive stays at the top, which makes D:\..\..\SUB the same as D:\SUB.
  for (const Case& c : {
           Case{"data\\SUB\\file.txt", root_ / "Data/Sub/File.TXT"},
           Case{"DATA/sub\\\\FILE.txt", root_ / "Data/Sub/File.TXT"},
           Case{".\\Data\\.\\sub\\..\\Sub\\file.txt", root_ / "Data/Sub/File.TXT"},
           Case{"D:\\SUB\\FILE.TXT", root_ / "Data/Sub/File.TXT"},
           Case{"d:sub/file.txt", root_ / "Data/Sub/File.TXT"},
           Case{"D:\\..\\..\\SUB\\FILE.TXT", root_ / "Data/Sub/File.TXT"},
           // The exact name first, else the first match in name order.
           Case{"data\\Both.txt", root_ / "Data/Both.txt"},
           Case{"data\\both.TXT", root_ / "Data/BOTH.TXT"},
           Case{"DATA\\SUB\\New.Txt", root_ / "Data/Sub/New.Txt"},  // last name as given
           Case{"data\\NoSuch\\x.txt", root_ / "Data/NoSuch/x.txt"},
           Case{root_.string() + "/DATA/Sub/file.TXT", root_ / "Data/Sub/File.TXT"},
       }) {
    EXPECT_EQ(ResolveDosPath(c.dos), c.host) << c.dos;
  }
  // No result at all means the drive is unknown; a file that is merely missing still resolves to a
  // path.
  EXPECT_EQ(ResolveDosPath("E:\\SUB\\FILE.TXT"), std::nullopt);

  const std::int16_t handle = OpenFile("D:\\SUB\\FILE.TXT", OpenMode::ReadOnly);
  char byte = 0;
  EXPECT_EQ(ReadHandle(handle, &byte, 1), 1);
  EXPECT_EQ(byte, 'f');
  EXPECT_EQ(OpenFile("E:\\SUB\\FILE.TXT", OpenMode::ReadOnly), -1);
  EXPECT_EQ(CreateFile("E:\\NEW.TXT", kArchiveAttribute), -1);

  // A path far longer than DOS's own limit, beside the program for instance.
  const std::string deep = "Data/" + std::string(120, 'a') + "/" + std::string(100, 'b') + ".txt";
  Put(deep, "deep");
  // The path has 230 characters, while each name in it stays below the host's usual limit of 255
  // bytes.
  EXPECT_GE(OpenFile(deep.c_str(), OpenMode::ReadOnly), 5);

  // Reset forgets the drives.
  ResetFiles();
  EXPECT_EQ(ResolveDosPath("D:\\SUB\\FILE.TXT"), std::nullopt);
}

// Nothing outside the drives is reached: not through the root, not through
// "..", not by a host path.
// Host names in UTF-8 are the station's names in code page 866; a name
// whose bytes exist is still that file.
TEST_F(DosFilesTest, HostNamesInUtf8AreFoundByTheirCodePage866Names) {
  Put("общая.cfg", "utf8");
  Put("Папка/Отчёт.RES", "nested");
  Put("\xAE\xA1\xE9\xA0\xEF.cfg", "bytes");  // "общая.cfg" as CP866 bytes on the host
  Put("\xAE\xA1\xE9\xA0\xEF"
      "2.cfg",
      "raw only");
  const struct {
    const char* dos_name;  // CP866
    const char* content;
  } cases[] = {
      {"\xAE\xA1\xE9\xA0\xEF.cfg", "bytes"},  // the bytes first, as before
      {"\xAE\xA1\xE9\xA0\xEF"
       "2.CFG",
       "raw only"},  // and without regard to Latin case
      {"\x8F\x80\x8F\x8A\x80\\\x8E\x92\x97\xF0\x92.res", "nested"},  // ПАПКА\ОТЧЁТ: any case
      {"\x8F\xA0\xAF\xAA\xA0\\\x8E\xE2\xE7\xF1\xE2.res", "nested"},  // Папка\Отчёт.res
  };
  for (const auto& c : cases) {
    const std::int16_t handle = OpenFile(c.dos_name, OpenMode::ReadOnly);
    ASSERT_GE(handle, 0) << c.content;
    char buffer[16] = {};
    EXPECT_EQ(std::string(buffer, ReadHandle(handle, buffer, sizeof buffer)), c.content);
    CloseHandle(handle);
  }
  fs::remove(root_ / "\xAE\xA1\xE9\xA0\xEF.cfg");
  for (const char* name : {"\xAE\xA1\xE9\xA0\xEF.cfg", "\x8E\x81\x99\x80\x9F.CFG"}) {
    const std::optional<fs::path> utf8 = ResolveDosPath(name);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->filename(), "общая.cfg");
  }

  // New files keep their bytes as host names unless told otherwise.
  const std::int16_t bytes = CreateFile("\xAD\xAE\xA2.res", kArchiveAttribute);  // нов.res
  ASSERT_GE(bytes, 0);
  CloseHandle(bytes);
  EXPECT_TRUE(fs::exists(root_ / "\xAD\xAE\xA2.res"));
  SetHostNames(HostNames::Utf8);
  const std::int16_t named = CreateFile("\x8D\xAE\xA2\xEB\xA9.res", kArchiveAttribute);  // Новый
  ASSERT_GE(named, 0);
  CloseHandle(named);
  EXPECT_TRUE(fs::exists(root_ / "Новый.res"));
  // An existing file is still the file of its bytes.
  const std::int16_t again = CreateFile("\xAD\xAE\xA2.res", kArchiveAttribute);
  CloseHandle(again);
  EXPECT_FALSE(fs::exists(root_ / "нов.res"));

  // A drive's own folder in UTF-8, spelled out in code page 866.
  const std::optional<fs::path> spelled =
      ResolveDosPath(text::Utf8ToCp866((root_ / "Папка" / "Отчёт.RES").string()).value());
  ASSERT_TRUE(spelled);
  EXPECT_EQ(*spelled, root_ / "Папка" / "Отчёт.RES");
}

TEST_F(DosFilesTest, PathsNeverLeaveTheirDrive) {
  const fs::path outside = testing::MakeTempFolder();
  const fs::path program = testing::MakeTempFolder();
  std::ofstream(outside / "secret.txt") << "s";
  Put("In/File.txt", "f");
  SetDrive('d', root_ / "In");
  SetProgramFolder(program);
  const std::string away = outside.filename().string();
  struct Case {
    std::string dos;
    fs::path host;
  };
  for (const Case& c : {
           Case{"..\\" + away + "\\secret.txt", root_ / away / "secret.txt"},
           Case{"in\\..\\..\\..\\x", root_ / "x"},
           Case{"\\tmp\\x", root_ / "tmp/x"},
           Case{"\\etc\\os-release", root_ / "etc/os-release"},
           Case{"\\IN\\file.txt", root_ / "In/File.txt"},
           Case{"D:..\\x", root_ / "In/x"},
           Case{outside.string() + "/secret.txt", root_ / outside.relative_path() / "secret.txt"},
           Case{program.string() + "/../KVALCONF", program / "KVALCONF"},
       }) {
    EXPECT_EQ(ResolveDosPath(c.dos), c.host) << c.dos;
  }
  EXPECT_EQ(OpenFile(("..\\" + away + "\\secret.txt").c_str(), OpenMode::ReadOnly), -1);
  EXPECT_EQ(CreateFile(("..\\" + away + "\\new.txt").c_str(), kArchiveAttribute), -1);
  EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "secret.txt");
  fs::remove_all(outside);
  fs::remove_all(program);
}

// A symbolic link is followed only while the way stays beneath the drive's
// folder: a link out of the drive, or an absolute one, is refused as a
// file that cannot be opened, and nothing is read or made beyond it. The
// same with openat2 and by the walk that stands in for it.
TEST_F(DosFilesTest, LinksAreFollowedOnlyInsideTheirDrive) {
  const fs::path outside = testing::MakeTempFolder();
  std::ofstream(outside / "secret.txt") << "s";
  std::ofstream(outside / "results.res") << "theirs";
  const std::string away = "../" + outside.filename().string();
  Put("In/File.txt", "f");
  Put("Lib/lib.tsk", "L");
  fs::create_directory_symlink(outside, root_ / "shared");            // absolute, out
  fs::create_symlink(away + "/results.res", root_ / "results.res");   // relative, out
  fs::create_symlink(away + "/none.res", root_ / "dangling.res");     // to nothing, out
  fs::create_directory_symlink("..", root_ / "up");                   // the root's parent
  fs::create_symlink(root_ / "In/File.txt", root_ / "absolute.txt");  // absolute, in
  fs::create_symlink("In/File.txt", root_ / "alias.txt");             // relative, in
  fs::create_symlink("alias.txt", root_ / "alias2.txt");              // a chain, in
  fs::create_directory_symlink("../In", root_ / "In/again");  // a folder, in; out of D: and back
  fs::create_symlink("In/made.res", root_ / "made.res");      // to nothing, in
  fs::create_directory_symlink("../Lib", root_ / "In/lib");   // in the current drive, out of D:
  fs::create_symlink("loop", root_ / "loop");
  SetDrive('d', root_ / "In");
  struct Case {
    const char* dos;
    bool follows;
    const char* content;  // what a read gives, for a link that is followed
  };
  const Case cases[] = {
      {"shared\\secret.txt", false, ""},  {"RESULTS.RES", false, ""},
      {"dangling.res", false, ""},        {"up\\secret.txt", false, ""},
      {"absolute.txt", false, ""},        {"alias.txt", true, "f"},
      {"Alias2.TXT", true, "f"},          {"in\\again\\again\\file.txt", true, "f"},
      {"D:\\again\\FILE.TXT", false, ""}, {"in\\lib\\lib.tsk", true, "L"},
      {"D:\\lib\\lib.tsk", false, ""},    {"loop", false, ""},
  };
  for (const bool openat2 : {true, false}) {
    UseOpenat2(openat2);
    for (const Case& c : cases) {
      const std::string what = std::string(c.dos) + (openat2 ? " (openat2)" : " (walk)");
      const bool out = c.dos != std::string("loop") && !c.follows;
      EXPECT_EQ(LeadsOutOfItsDrive(c.dos), out) << what;
      const std::int16_t reader = OpenFile(c.dos, OpenMode::ReadOnly);
      EXPECT_EQ(reader >= 0, c.follows) << what;
      if (reader >= 0) {
        char byte = 0;
        EXPECT_EQ(ReadHandle(reader, &byte, 1), 1) << what;
        EXPECT_EQ(std::string(1, byte), c.content) << what;
        EXPECT_EQ(CloseHandle(reader), 0);
      }
      if (!c.follows) {
        EXPECT_EQ(OpenFile(c.dos, OpenMode::ReadWrite), -1) << what;
        EXPECT_EQ(CreateFile(c.dos, kArchiveAttribute), -1) << what;
        EXPECT_EQ(CreateNewFile(c.dos, kArchiveAttribute), -1) << what;
      }
    }
    EXPECT_EQ(CreateFile("shared\\new.txt", kArchiveAttribute), -1);
    EXPECT_TRUE(LeadsOutOfItsDrive("shared\\new.txt"));
    EXPECT_TRUE(LeadsOutOfItsDrive("shared\\missing\\new.txt"));
    EXPECT_FALSE(LeadsOutOfItsDrive("missing\\new.txt"));
    EXPECT_FALSE(LeadsOutOfItsDrive("NUL"));
    // A link to nothing inside the drive: created through it, but never
    // by create-new, which takes the link for a file that is there.
    EXPECT_EQ(CreateNewFile("made.res", kArchiveAttribute), -1);
    const std::int16_t made = CreateFile("made.res", kArchiveAttribute);
    ASSERT_GE(made, 5);
    EXPECT_EQ(WriteHandle(made, "x", 1), 1);
    EXPECT_EQ(CloseHandle(made), 0);
    EXPECT_EQ(Get("In/made.res"), "x");
    fs::remove(root_ / "In/made.res");
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(outside))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"results.res", "secret.txt"}));
  std::string theirs;
  std::ifstream(outside / "results.res") >> theirs;
  EXPECT_EQ(theirs, "theirs");
  fs::remove_all(outside);
}

// DOS drops the blanks at the end of a name and of its extension, and
// refuses wildcards: no host file is made with such a name.
TEST_F(DosFilesTest, TrailingBlanksAreDroppedAndWildcardsRefused) {
  Put("lib.tsk", "L");
  for (const char* name : {"lib.tsk ", "LIB .TSK", "lib  .tsk   "}) {
    const std::int16_t handle = OpenFile(name, OpenMode::ReadOnly);
    char byte = 0;
    EXPECT_EQ(ReadHandle(handle, &byte, 1), 1) << name;
    EXPECT_EQ(CloseHandle(handle), 0) << name;
  }
  // The listing at the end shows that this file was stored without its trailing blanks.
  EXPECT_EQ(CloseHandle(CreateFile("kvaler.res   ", kArchiveAttribute)), 0);
  // The blanks go before device names are compared, so this is still the printer.
  EXPECT_EQ(OpenFile("prn  ", OpenMode::WriteOnly), kPrinterHandle);
  for (const char* name : {"*.res", "a?.txt", "lib.ts?", "sub\\*"}) {
    EXPECT_EQ(OpenFile(name, OpenMode::ReadOnly), -1) << name;
    EXPECT_EQ(CreateFile(name, kArchiveAttribute), -1) << name;
    EXPECT_EQ(CreateNewFile(name, kArchiveAttribute), -1) << name;
  }
  // The host lists a folder in no fixed order, hence the sort. Comparing the whole list also
  // proves that the refused names left no file behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kvaler.res", "lib.tsk"}));
}

// A FIFO, a socket and a device are refused at once, never waited for.
TEST_F(DosFilesTest, SpecialFilesAreNotFiles) {
  // A plain blocking open of a FIFO for reading would wait for a writer that never comes, so a
  // wrong open would hang the test here.
  ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0666), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (root_ / "sock").string();
  // The address holds the path in a fixed array. The strict comparison leaves room for the ending
  // zero, which the zeroed structure supplies.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // Binding is what makes the socket appear as a file in the folder.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The link is judged by its target, a character device, and is refused like one.
  fs::create_symlink("/dev/zero", root_ / "zero");
  for (const char* name : {"pipe", "sock", "zero"}) {
    EXPECT_EQ(OpenFile(name, OpenMode::ReadOnly), -1) << name;
    EXPECT_EQ(OpenFile(name, OpenMode::ReadWrite), -1) << name;
    EXPECT_EQ(CreateFile(name, kArchiveAttribute), -1) << name;
    EXPECT_EQ(CreateNewFile(name, kArchiveAttribute), -1) << name;
  }
  // Creating must not have replaced the FIFO with an ordinary file.
  EXPECT_TRUE(fs::is_fifo(root_ / "pipe"));
  close(listener);
}

TEST_F(DosFilesTest, CreateReadWriteAndTruncate) {
  Put("old.txt", "a long old content");
  // The name matches old.txt despite its case, so that file is cut and no second one appears. The
  // old text had 18 bytes and the new one has 6; any leftover would show in the check of the
  // content.
  const std::int16_t handle = CreateFile("OLD.TXT", kArchiveAttribute);
  ASSERT_GE(handle, 5);
  EXPECT_FALSE(IsCharacterDevice(handle));
  EXPECT_EQ(WriteHandle(handle, "new\r\n\x1A", 6), 6);
  // A count of zero returns 0, which is distinct from the -1 of a failed write.
  EXPECT_EQ(WriteHandle(handle, "", 0), 0);
  EXPECT_EQ(SeekHandle(handle, 0, SeekOrigin::Start), 0);
  char bytes[16] = {};
  // Asking for 16 bytes returns the 6 that are there, and the next read returns 0 at the end of
  // the file.
  EXPECT_EQ(ReadHandle(handle, bytes, sizeof bytes), 6);  // raw: CR LF and 0x1A kept
  EXPECT_EQ(std::string(bytes, 6), "new\r\n\x1A");
  EXPECT_EQ(ReadHandle(handle, bytes, sizeof bytes), 0);
  EXPECT_EQ(CloseHandle(handle), 0);
  EXPECT_EQ(Get("old.txt"), "new\r\n\x1A");

  const std::int16_t reader = OpenFile("old.txt", OpenMode::ReadOnly);
  // The handle is valid but was opened for reading only, so the write fails and the file keeps its
  // bytes.
  EXPECT_EQ(WriteHandle(reader, "x", 1), -1);
  EXPECT_EQ(CloseHandle(reader), 0);
  EXPECT_EQ(Get("old.txt"), "new\r\n\x1A");

  // Opening never makes a file, not even for writing; that is left to the create calls.
  EXPECT_EQ(OpenFile("missing.txt", OpenMode::ReadOnly), -1);
  EXPECT_EQ(OpenFile("missing.txt", OpenMode::ReadWrite), -1);
  EXPECT_FALSE(fs::exists(root_ / "missing.txt"));
  // A folder is found by name but cannot be opened or created as a file.
  fs::create_directory(root_ / "Folder");
  EXPECT_EQ(OpenFile("folder", OpenMode::ReadOnly), -1);
  EXPECT_EQ(OpenFile("folder", OpenMode::ReadWrite), -1);
  EXPECT_EQ(CreateFile("folder", kArchiveAttribute), -1);
}

// Create-new never cuts a file that is there, whatever the case of its
// name, so two stations creating one results file keep both tables.
TEST_F(DosFilesTest, CreateNewMakesOnlyMissingFiles) {
  Put("results.res", "a table\x1A");
  // The match without regard to case is made before creating; the host alone would accept
  // RESULTS.RES as a second file next to results.res.
  EXPECT_EQ(CreateNewFile("RESULTS.RES", kArchiveAttribute), -1);
  EXPECT_EQ(Get("results.res"), "a table\x1A");

  const std::int16_t handle = CreateNewFile("new.res", kArchiveAttribute);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(WriteHandle(handle, "x", 1), 1);
  EXPECT_EQ(CloseHandle(handle), 0);
  EXPECT_EQ(Get("new.res"), "x");
  // The file made a moment ago now counts as existing, so the same call fails and its content
  // stays.
  EXPECT_EQ(CreateNewFile("new.res", kArchiveAttribute), -1);
  EXPECT_EQ(Get("new.res"), "x");
  EXPECT_GE(CreateNewFile("nul", kArchiveAttribute), 5);  // a device opens
}

// The read-only attribute holds for every user, root included: such a
// file is read but never opened for writing or cut. A file created with it
// is written through the handle that created it.
TEST_F(DosFilesTest, ReadOnlyFilesAreNeverWritten) {
  Put("locked.res", "kept\x1A");
  // The missing host write permission stands for the DOS attribute. The host lets root write in
  // spite of it, so the refusal cannot be left to the host's own open.
  fs::permissions(root_ / "locked.res", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(OpenFile("locked.res", OpenMode::ReadWrite), -1);
  EXPECT_EQ(OpenFile("LOCKED.RES", OpenMode::WriteOnly), -1);
  EXPECT_EQ(CreateFile("locked.res", kArchiveAttribute), -1);
  EXPECT_EQ(CreateNewFile("locked.res", kArchiveAttribute), -1);
  EXPECT_EQ(Get("locked.res"), "kept\x1A");
  const std::int16_t reader = OpenFile("locked.res", OpenMode::ReadOnly);
  EXPECT_GE(reader, 5);
  EXPECT_EQ(CloseHandle(reader), 0);

  // The attribute takes effect for later opens: this handle still writes its three bytes, and the
  // open for writing after the close is refused.
  const std::int16_t created = CreateFile("made.res", 0x01 | kArchiveAttribute);  // read-only
  ASSERT_GE(created, 5);
  EXPECT_EQ(WriteHandle(created, "new", 3), 3);
  EXPECT_EQ(CloseHandle(created), 0);
  EXPECT_EQ(Get("made.res"), "new");
  EXPECT_EQ(OpenFile("made.res", OpenMode::ReadWrite), -1);
}

TEST_F(DosFilesTest, SeekAndLengthUseThirtyTwoBits) {
  const std::int16_t handle = CreateFile("big.dat", kArchiveAttribute);
  ASSERT_GE(handle, 5);
  // 70,000 does not fit in 16 bits. Seeking past the end of the empty file is allowed and does not
  // lengthen it; the one byte written there does, to 70,001.
  EXPECT_EQ(SeekHandle(handle, 70'000, SeekOrigin::Start), 70'000);
  EXPECT_EQ(WriteHandle(handle, "Z", 1), 1);
  EXPECT_EQ(FileLength(handle), 70'001);
  // The write left the position at 70,001, so two back is 69,999.
  EXPECT_EQ(SeekHandle(handle, -2, SeekOrigin::Current), 69'999);
  EXPECT_EQ(FileLength(handle), 70'001);  // the position stays
  EXPECT_EQ(SeekHandle(handle, 0, SeekOrigin::Current), 69'999);
  // One before the end is offset 70,000, where the Z lies.
  EXPECT_EQ(SeekHandle(handle, -1, SeekOrigin::End), 70'000);
  char byte = 0;
  EXPECT_EQ(ReadHandle(handle, &byte, 1), 1);
  EXPECT_EQ(byte, 'Z');
  EXPECT_EQ(SeekHandle(handle, 0x7FFF'0000, SeekOrigin::Start), 0x7FFF'0000);
  // A seek to before the start fails and leaves the position alone, as the next line confirms.
  EXPECT_EQ(SeekHandle(handle, -1, SeekOrigin::Start), -1);
  EXPECT_EQ(SeekHandle(handle, 0, SeekOrigin::Current), 0x7FFF'0000);
  EXPECT_EQ(SeekHandle(handle, 0, SeekOrigin::End), 70'001);
  EXPECT_EQ(CloseHandle(handle), 0);
  // Nothing was written at the far position, so the length has not changed.
  EXPECT_EQ(fs::file_size(root_ / "big.dat"), 70'001u);
}

TEST_F(DosFilesTest, BadHandlesFailWithoutHarm) {
  char byte = 0;
  // The values cover both kinds of bad handle: numbers the table could hold but nobody has opened,
  // such as 5 and 254, and numbers outside it, including negative ones.
  for (const std::int16_t handle : {-1, 5, 200, 254, 255, 300, 32767, -32768}) {
    EXPECT_EQ(ReadHandle(handle, &byte, 1), -1) << handle;
    EXPECT_EQ(WriteHandle(handle, "x", 1), -1) << handle;
    EXPECT_EQ(SeekHandle(handle, 0, SeekOrigin::Start), -1) << handle;
    EXPECT_EQ(FileLength(handle), -1) << handle;
    EXPECT_FALSE(IsCharacterDevice(handle)) << handle;
    EXPECT_EQ(CloseHandle(handle), -1) << handle;
  }
  const std::int16_t handle = CreateFile("once.txt", kArchiveAttribute);
  EXPECT_EQ(CloseHandle(handle), 0);
  // A second close fails instead of reporting success again, and the number can no longer be
  // written to.
  EXPECT_EQ(CloseHandle(handle), -1);
  EXPECT_EQ(WriteHandle(handle, "x", 1), -1);
}

TEST_F(DosFilesTest, TheHandleTableEndsAtHandle254) {
  Put("shared.txt", "s");
  std::vector<std::int16_t> opened;
  for (;;) {
    const std::int16_t handle = OpenFile("shared.txt", OpenMode::ReadOnly);
    if (handle < 0) break;
    opened.push_back(handle);
    // Stops the loop if opening never starts to fail.
    ASSERT_LE(opened.size(), 300u);
  }
  // Handles 5 to 254 make 250 entries.
  ASSERT_EQ(opened.size(), 250u);
  EXPECT_EQ(opened.front(), 5);
  EXPECT_EQ(opened.back(), 254);
  // A device other than the printer takes an entry too, so it cannot open when the table is full.
  EXPECT_EQ(OpenFile("CON", OpenMode::ReadWrite), -1);
  EXPECT_EQ(CloseHandle(100), 0);
  EXPECT_EQ(OpenFile("shared.txt", OpenMode::ReadOnly), 100);  // the lowest free number
}

TEST_F(DosFilesTest, TheSameProcessMayOpenAFileForWritingTwice) {
  Put("list.txt", "");
  // Only this process could release the first handle, so if the second open waited for it the test
  // would never finish.
  const std::int16_t first = OpenFile("list.txt", OpenMode::ReadWrite);
  const std::int16_t second = OpenFile("LIST.TXT", OpenMode::WriteOnly);  // must not wait
  EXPECT_GE(first, 5);
  EXPECT_GE(second, 5);
  EXPECT_EQ(CloseHandle(second), 0);
  EXPECT_EQ(CloseHandle(first), 0);
}

// Two stations appending to one results file: the second waits until the
// first has closed it, so neither table is lost.
TEST_F(DosFilesTest, AFileOpenForWritingMakesAnotherProcessWait) {
  Put("results.txt", "");
  // The pipe fixes the order: the child blocks on it until the parent holds the file. The fork
  // comes before the parent's open, so the child inherits no copy of that handle.
  int ready[2] = {-1, -1};
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second station: waits for the first to hold the file, then appends.
    char signal = 0;
    // The child leaves by _exit on every path, which skips the fixture's destructor; otherwise it
    // would remove the folder while the parent still uses it. The separate codes tell which step
    // failed.
    if (read(ready[0], &signal, 1) != 1) _exit(10);
    const std::int16_t handle = OpenFile("results.txt", OpenMode::WriteOnly);
    if (handle < 0) _exit(11);
    // The end is looked up only after the open has returned. By then the first station has written
    // its 6 bytes, so the append starts behind them.
    if (SeekHandle(handle, 0, SeekOrigin::End) < 0) _exit(12);
    if (WriteHandle(handle, "second;", 7) != 7) _exit(13);
    CloseHandle(handle);
    _exit(0);
  }
  const std::int16_t handle = OpenFile("results.txt", OpenMode::ReadWrite);
  ASSERT_GE(handle, 5);
  ASSERT_EQ(write(ready[1], "go", 1), 1);
  // Gives the child time to reach its open. Had that open not waited, "second;" would already be
  // in the file.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Get("results.txt"), "");  // the other station is still waiting
  EXPECT_EQ(WriteHandle(handle, "first;", 6), 6);
  // Closing is what lets the waiting station go on.
  EXPECT_EQ(CloseHandle(handle), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Get("results.txt"), "first;second;");
  close(ready[0]);
  close(ready[1]);
}

TEST_F(DosFilesTest, ReadingNeverWaitsForAWriter) {
  Put("lib.dat", "library");
  const std::int16_t writer = OpenFile("lib.dat", OpenMode::ReadWrite);
  ASSERT_GE(writer, 5);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(5);  // a wait would end the child here
    const std::int16_t reader = OpenFile("lib.dat", OpenMode::ReadOnly);
    char bytes[7] = {};
    // Success needs the open and all 7 bytes. If the alarm ends the child instead, WIFEXITED is
    // false in the parent.
    _exit(reader >= 0 && ReadHandle(reader, bytes, 7) == 7 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(CloseHandle(writer), 0);
}

// A read-only handle reads through a sector buffer; a read-write handle on
// the same file reads straight from the host. Both must give the same
// results and bytes for any mix of small and large reads and seeks, across
// sector boundaries and the end of the file.
TEST_F(DosFilesTest, BufferedReadsGiveWhatDirectReadsGive) {
  std::string content(1300, '\0');
  // The pattern repeats every 251 bytes, which does not divide 512, so the sectors differ: byte 0
  // is 0 and byte 512 is 70. Data taken from the wrong sector is noticed.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  Put("data.bin", content);
  const std::int16_t buffered = OpenFile("data.bin", OpenMode::ReadOnly);
  const std::int16_t direct = OpenFile("data.bin", OpenMode::ReadWrite);
  ASSERT_GE(buffered, 5);
  ASSERT_GE(direct, 5);
  // The fixed seed makes each run take the same steps, so a failing step number can be reached
  // again.
  std::mt19937 random(20);
  // The counts lie on and around the 512-byte sector, and 2000 is more than the whole file. The
  // offsets do the same for sector edges and the end at 1300, and include seeks to before the
  // start, which both handles must refuse alike.
  const std::uint16_t counts[] = {1, 2, 7, 100, 511, 512, 513, 1000, 2000};
  const std::int32_t offsets[] = {0, 1, -1, 511, 512, -512, -513, 1299, 1300, 1301, 2000, -5000};
  const SeekOrigin origins[] = {SeekOrigin::Start, SeekOrigin::Current, SeekOrigin::End};
  for (int step = 0; step < 3000; ++step) {
    if (random() % 3 == 0) {
      const std::int32_t offset = offsets[random() % std::size(offsets)];
      const SeekOrigin origin = origins[random() % std::size(origins)];
      // An assertion that stops the test is needed: once the two positions differ, every later
      // comparison would be meaningless.
      ASSERT_EQ(SeekHandle(buffered, offset, origin), SeekHandle(direct, offset, origin))
          << "step " << step;
    } else {
      const std::uint16_t count = counts[random() % std::size(counts)];
      // Both arrays start out filled with x and are compared whole, so a short read must also
      // leave the bytes beyond its result the same.
      std::vector<char> got(count, 'x');
      std::vector<char> want(count, 'x');
      ASSERT_EQ(ReadHandle(buffered, got.data(), count), ReadHandle(direct, want.data(), count))
          << "step " << step;
      ASSERT_EQ(got, want) << "step " << step;
    }
  }
  EXPECT_EQ(CloseHandle(buffered), 0);
  EXPECT_EQ(CloseHandle(direct), 0);
}

// What the file holds now is read, not what a buffer kept: bytes written
// through another handle, bytes another program appended, a file cut by
// being created afresh.
TEST_F(DosFilesTest, AReadOnlyHandleSeesTheFileChange) {
  Put("list.nam", "abcdef");
  const std::int16_t reader = OpenFile("list.nam", OpenMode::ReadOnly);
  ASSERT_GE(reader, 5);
  char bytes[8] = {};
  // Two bytes are taken so that the rest of the file may already sit in the reader's buffer when
  // it changes.
  ASSERT_EQ(ReadHandle(reader, bytes, 2), 2);

  const std::int16_t writer = OpenFile("LIST.NAM", OpenMode::ReadWrite);
  ASSERT_EQ(SeekHandle(writer, 1, SeekOrigin::Start), 1);
  // The file becomes aXYZef. The reader stands at offset 2, so its next read must give YZef.
  ASSERT_EQ(WriteHandle(writer, "XYZ", 3), 3);
  EXPECT_EQ(CloseHandle(writer), 0);
  EXPECT_EQ(ReadHandle(reader, bytes, 8), 4);
  EXPECT_EQ(std::string(bytes, 4), "YZef");
  EXPECT_EQ(SeekHandle(reader, 0, SeekOrigin::Start), 0);
  EXPECT_EQ(ReadHandle(reader, bytes, 3), 3);
  EXPECT_EQ(std::string(bytes, 3), "aXY");

  EXPECT_EQ(SeekHandle(reader, 0, SeekOrigin::End), 6);
  EXPECT_EQ(ReadHandle(reader, bytes, 1), 0);
  // The append goes round the handle layer, as another program's would. The reader has already met
  // the end of the file once and must not remember it.
  std::ofstream(root_ / "list.nam", std::ios::binary | std::ios::app) << "gh";
  EXPECT_EQ(ReadHandle(reader, bytes, 8), 2);
  EXPECT_EQ(std::string(bytes, 2), "gh");

  // Creating the file afresh cuts it to nothing while the reader is still open, so reading from
  // the start gives 0 bytes.
  const std::int16_t created = CreateFile("list.nam", kArchiveAttribute);
  ASSERT_GE(created, 5);
  EXPECT_EQ(SeekHandle(reader, 0, SeekOrigin::Start), 0);
  EXPECT_EQ(ReadHandle(reader, bytes, 1), 0);
  EXPECT_EQ(CloseHandle(created), 0);
  EXPECT_EQ(CloseHandle(reader), 0);
}

}  // namespace
}  // namespace kv::platform
